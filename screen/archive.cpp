// archive.cpp -- F1 for the logger: the log appended to the archive kavrin.log with its
// message, and the contest files emptied together with what the lookup keeps of them.
#include "screen/program.h"

namespace kavrin {

void extendArchiveLog(Program& p) {
  showMessage(p, "EXTEND KAVRIN.LOG... AS    ");
  appendLogToArchive(p.platform);
}

void resetContestFiles(Program& p) {
  p.lookup.lookupDxcc.clear();
  emptyContestFiles(p.platform);
}

} // namespace kavrin
