// startcheck.cpp -- row 25 after the check of the contest files at start-up: what was
// repaired, or what is damaged and left alone.
#include "app/commands.h"
#include "screen/program.h"

namespace kavrin {

void showStartUpCheck(Program& p) {
  std::string notice = checkAtStartUp(p);
  if (notice.empty()) return;
  putBytes(p, 25, 1, std::string(80, ' '), 15, 4);
  putBytes(p, 25, 1, notice.substr(0, 80), 15, 4);
}

} // namespace kavrin
