// totals.cpp -- the score of the files as they stand, into the program's result, the totals
// panel and result.txt.
#include "screen/program.h"

namespace kavrin {

void recountResult(Program& p) {
  p.result = countResult(p.platform);
  storeResult(p.platform, p.result);
}

void updateScore(Program& p) {
  showScore(p); // shown before the store, so a failing write leaves the new totals on screen
  storeResult(p.platform, p.result);
}

void showScore(Program& p) {
  p.result = countResult(p.platform);
  showTotals(p);
}

} // namespace kavrin
