// delete.cpp -- F2 F2 on the screen: once the QSO is found, the delete confirmation is a mode of
// the loop that waits for Enter (or Esc); the log's files are then rebuilt without the QSO by
// the core's delete.
#include "screen/program.h"

namespace kavrin {

namespace {

// The QSO fields of the work record as after clearing it: what the search put there must not
// reach the next QSO (its ADD value above all).
void forgetFoundQso(Program& p) { p.entry.work = QsoRecord{}; }

// Enter: the found QSO is deleted and its marks handed on.
void deleteFoundQso(Program& p) {
  EntryState& e = p.entry;
  showMessage(p, "QSO WILL BE DELETED...    ");
  // The screen shows the delete only after the directory sync that ends it.
  deleteQso(p.platform, p.indexes, FoundQso{e.selectedRecord, e.work});
  e.searchKey = "";
  if (e.selectedRecord == 1) blankWindowRow(p, windowBottomRow);
  forgetFoundQso(p);
  updateScore(p);
  showEmptyCallField(p);
  showRecentQsos(p);
  eraseModeTag(p, 8);
  e.selectMode = SelectMode::Off;
  e.selectedRecord = 0;
  beep(p, p.tones.signal, 1);
  showMessage(p, "O.K. QSO DELETED ...      ");
  e.callText.clear();
  e.work.suffix = "";
}

// Esc: nothing is written; the found QSO is forgotten as after a delete.
void keepFoundQso(Program& p) {
  EntryState& e = p.entry;
  e.selectMode = SelectMode::Off;
  e.searchKey = "";
  forgetFoundQso(p);
  updateScore(p);
  e.selectedRecord = 0;
  e.callText.clear();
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
