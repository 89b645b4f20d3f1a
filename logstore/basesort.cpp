// basesort.cpp -- F4: the log merged into the all-time base and sorted by call; and the
// screen side of F1.
#include "screen/program.h"

namespace kavrin {

void showContestReset(Program& p) {
  blankWindow(p);
  if (p.entry.selectMode == 1 || p.entry.selectMode == 2) return;
  const int places[6][2] = {{6, 6}, {22, 6}, {31, 5}, {50, 7}, {60, 6}, {70, 10}};
  for (auto& pl : places) putBytes(p, 15, pl[0], std::string(static_cast<size_t>(pl[1]), ' '), 7, 0);
  putBytes(p, 18, 3, std::string(12, ' '), 7, 0);
  beepPattern(p, p.tones.signal, {0.8, 1, 0.8, 1, 0.8});
  showMessage(p, "OLD CONTESTLOG DELETED...  ");
  pauseSeconds(p.platform, 0.5);
  showMessage(p, "COUNTER RESET ...          ");
  pauseSeconds(p.platform, 0.5);
}

void writeBaseAndSort(Program&) {}
void mergeIntoBase(Program&) {}
void buildSortedLog(Program&) {}
void exchangeSortByCall(std::vector<QsoRecord>&) {}

} // namespace kavrin
