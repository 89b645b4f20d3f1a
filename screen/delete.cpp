// delete.cpp -- F2 F2 on the screen: once the QSO is found, the delete confirmation is a mode of
// the loop that waits for Enter (or Esc); the log's files are then rebuilt without the QSO by
// the core's delete.
#include <algorithm>

#include "screen/program.h"

namespace kavrin {

namespace {

// The delete took the log's first QSO with it (the only one, say): the window below the found
// QSO's row may hold nothing to draw there any more.
bool firstQsoLeft(const DeletedQsos& done) {
  return std::any_of(done.removed.begin(), done.removed.end(), [](const FoundQso& r) { return r.record == 1; });
}

// Enter: the found QSO is deleted and its marks handed on. The selection ends, and with it the
// entry: nothing of the found QSO reaches the next one (its ADD value above all).
void deleteFoundQso(Program& p) {
  showMessage(p, "QSO WILL BE DELETED...    ");
  // The screen shows the delete only after the directory sync that ends it.
  const bool timesInStep = loggedTimesInStep(p.platform, p.station.logged);
  DeletedQsos done = deleteQso(p.platform, p.indexes, FoundQso{p.select.selectedRecord, p.select.foundQso});
  // The rate's times follow the delete as the indexes do, without a pass over the log.
  if (timesInStep) forgetRemovedTimes(p.platform, p.station.logged, done.removed);
  if (firstQsoLeft(done)) blankWindowRow(p, windowBottomRow);
  p.select = {};
  clearEntry(p);
  updateScore(p);
  showEmptyCallField(p);
  showRecentQsos(p);
  eraseModeTag(p, 8);
  beep(p, p.tones.signal, 1);
  showMessage(p, "O.K. QSO DELETED ...      ");
}

// Esc: nothing is written; the found QSO is forgotten as after a delete.
void keepFoundQso(Program& p) {
  p.select = {};
  clearEntry(p);
  updateScore(p);
  eraseModeTag(p, 8);
  blankMessage(p, 26);
  showEmptyCallField(p);
  showRecentQsos(p);
  beep(p, p.tones.signal, 1);
}

} // namespace

Next deleteConfirmKey(Program& p, KeyCode k) {
  if (k == keyEnter) deleteFoundQso(p);
  else if (k == keyEsc) keepFoundQso(p);
  else return Next::Stay; // every other key is passed over
  return Next::Leave;
}

} // namespace kavrin
