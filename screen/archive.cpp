// archive.cpp -- F1 for the logger: the log appended to the archive kavrin.log with its
// message, and the contest files emptied together with what the lookup keeps of them.
#include "screen/program.h"

namespace kavrin {

namespace {
constexpr std::string_view archivedAlreadyNotice =
    "kavrin.log held this log already (an F1 cut short): it was not appended again";
} // namespace

void extendArchiveLog(Program& p) {
  showMessage(p, "EXTEND KAVRIN.LOG... AS    ");
  if (appendLogToArchive(p.platform).archivedAlready) showRowNotice(p, archivedAlreadyNotice);
}

void resetContestFiles(Program& p) {
  p.lookup.lookupDxcc.clear();
  emptyContestFiles(p.platform);
}

} // namespace kavrin
