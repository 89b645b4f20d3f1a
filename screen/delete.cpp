// delete.cpp -- F2 F2 on the screen: the delete waits for Enter (or Esc) once the QSO is
// found, and the log's files are then rebuilt without it by the core's delete.
#include "screen/program.h"

namespace kavrin {

namespace {

// The QSO fields of the work record as after clearing it: what the search put there must not
// reach the next QSO (its ADD value above all).
void forgetFoundQso(Program& p) { p.entry.work = QsoRecord{}; }

// Enter deletes, Esc keeps the QSO; every other key is passed over.
bool deleteConfirmed(Program& p) {
  for (;;) {
    std::optional<KeyCode> k = waitKey(p.platform, 200);
    if (!k) continue;
    if (*k == keyEsc) return false;
    if (*k == keyEnter) return true;
  }
}

} // namespace

void deleteSelectedQso(Program& p) {
  EntryState& e = p.entry;
  if (e.callText.empty()) return; // the search found nothing
  if (!deleteConfirmed(p)) { // nothing is written; the found QSO is forgotten as after a delete
    e.selectMode = SelectMode::Off;
    e.searchKey = "";
    forgetFoundQso(p);
    return;
  }
  showMessage(p, "QSO WILL BE DELETED...    ");
  // The screen shows the delete only after the directory sync that ends it.
  deleteQso(p.platform, p.indexes, FoundQso{e.selectedRecord, e.work});
  e.searchKey = "";
  if (e.selectedRecord == 1) blankWindowRow(p, windowBottomRow);
  forgetFoundQso(p);
}

} // namespace kavrin
