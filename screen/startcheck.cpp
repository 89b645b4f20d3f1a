// startcheck.cpp -- row 25 after the check of the contest files at start-up: what was
// repaired, or what is damaged and left alone.
#include "screen/program.h"

namespace kavrin {

void repairAtStartUp(Program& p) {
  std::string notice = checkAtStartUp(p.platform);
  if (notice.empty()) return;
  showRowNotice(p, notice);
}

} // namespace kavrin
