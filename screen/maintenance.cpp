// maintenance.cpp -- what the operator sees of F4 (the base and the sorted log being written,
// each call on row 22, the clock kept running) and of the new-contest reset of F1.
#include <chrono>

#include "screen/program.h"

namespace kavrin {

namespace {

// The progress line stands just above the message area, as wide and on the same background.
constexpr int progressRow = messageRow - 1;

void showProgress(Program& p, std::string_view call, int fg) {
  putBytes(p, progressRow, messageColumn, call, fg, messageBackground);
}
void blankProgress(Program& p) {
  putBytes(p, progressRow, messageColumn, std::string(messageWidth, ' '), 0, messageBackground);
}

} // namespace

void showContestReset(Program& p) {
  blankWindow(p);
  if (p.select.selectMode != SelectMode::Off) return;
  for (const TotalsPlace& pl : totalsPlaces) putBytes(p, totalsRow, pl.col, std::string(static_cast<size_t>(pl.width), ' '), 7, 0);
  putBytes(p, entryRow, qsoColumn.call, std::string(12, ' '), 7, 0);
  beepPattern(p, p.tones.signal, {0.8, 1, 0.8, 1, 0.8});
  showMessage(p, "OLD CONTESTLOG DELETED...  ");
  pauseSeconds(p.platform, 0.5);
  showMessage(p, "COUNTER RESET ...          ");
  pauseSeconds(p.platform, 0.5);
}

MergeResult mergeBaseShowingCalls(Program& p) {
  auto shown = std::chrono::steady_clock::now();
  MergeWatch watch;
  // The clock on row 18 keeps running during a long merge; it shows minutes, so a few
  // refreshes a second are as good as one per record.
  watch.record = [&](long i) {
    if (auto now = std::chrono::steady_clock::now(); i == 1 || now - shown >= std::chrono::milliseconds(20)) {
      refreshClockFields(p);
      shown = now;
    }
  };
  // A new call in blue, a new county of a known call in red.
  watch.step = [&](const QsoRecord& r, MergeStep step) {
    showProgress(p, r.call.view(), step == MergeStep::Appended ? 1 : 4);
  };
  dropBaseIndexes(p.indexes); // the merge needs their memory, and changes base.txt anyway
  return mergeIntoBase(p.platform, watch);
}

SortResult sortLogShowingCalls(Program& p) {
  return buildSortedLog(p.platform, [&](const QsoRecord& r) { showProgress(p, r.call.view(), 4); });
}

std::optional<BaseAndSort> writeBaseAndSort(Program& p) {
  if (p.select.selectMode == SelectMode::Edit || logIsEmpty(p.platform)) return std::nullopt;
  BaseAndSort done;
  blankMessage(p);
  showMessage(p, "PLEASE WAIT ....           ");
  done.merged = mergeBaseShowingCalls(p);
  blankProgress(p);
  showMessage(p, "READY WITH BASE.TXT....!   ");
  showMessage(p, "SORT 160.TXT > 160SORT.TXT");
  beep(p, p.tones.wrongCall, 1);
  done.sorted = sortLogShowingCalls(p);
  blankProgress(p);
  showMessage(p, "BASE.TXT/160SORT.TXT  O.K.");
  queueTones(p, p.tones.morse, {1.5, 0.8, 1.5, 0.8, 1.5, 2, 1.5, 0.8, 0.5, 0.8, 1.5});
  return done;
}

} // namespace kavrin
