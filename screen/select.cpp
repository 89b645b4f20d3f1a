// select.cpp -- F2 on the screen: the edit and delete prompts, and the QSO the search found
// (or the message that it found none).
#include "screen/program.h"

namespace kavrin {

namespace {

// The found QSO on the bottom window row; its multiplier fields stand out in colour 13.
void showFoundQso(Program& p, const QsoRecord& r, int c) {
  showQsoFields(p, windowBottomRow, r, c, r.dxccMark.view() == "2" ? 13 : c, r.countyMark.view() == "1" ? 13 : c);
}

} // namespace

void showSelectPrompt(Program& p) {
  if (logIsEmpty(p.platform)) {
    p.select = {}; // nothing to select: the mode ends as it began
    return;
  }
  beep(p, p.tones.signal, 1);
  int bg = frameBackground(p);
  putText(p, modeTagRow, modeTagColumn, "─«", 0, bg);
  if (p.select.selectMode == SelectMode::Edit) {
    putText(p, modeTagRow, modeTagColumn + 2, "EDIT", 14, bg);
    putText(p, modeTagRow, modeTagColumn + 6, "»┐", 0, bg);
    showMessage(p, "EDIT QSO ...              ");
  } else {
    putText(p, modeTagRow, modeTagColumn + 2, "DEL", 10, bg);
    putText(p, modeTagRow, modeTagColumn + 5, "»─┐", 0, bg);
    showMessage(p, "DELETE QSO ...            ");
  }
  showEmptyCallField(p);
}

bool findSelectedQso(Program& p) {
  EntryState& e = p.entry;
  SelectState& s = p.select;
  s.selectedRecord = 0;
  s.searchKey = e.callText;
  FoundQso found = findQsoOfCall(p.platform, s.searchKey);
  s.selectedRecord = static_cast<int>(found.record);

  if (found.record == 0) {
    putText(p, messageRow, messageColumn, "NO MATCH FOR ", 0, messageBackground);
    putBytes(p, messageRow, messageColumn + 13, e.callText, 4, messageBackground);
    beepPattern(p, p.tones.noMatch, {0.8, 1, 0.8});
    showEmptyCallField(p);
    e.callText.clear();
    s.searchKey = "";
    return false;
  }

  s.foundQso = found.qso;
  blankWindow(p);
  bool edit = s.selectMode == SelectMode::Edit;
  showFoundQso(p, s.foundQso, edit ? 14 : 10);
  if (edit) {
    blankEntryLine(p);
    putEntryText(p, qsoColumn.call, e.callText);
    drawBlockCursor(p, qsoColumn.call + static_cast<int>(e.callText.size()));
  }
  blankMessage(p, messageWidth - 1);
  showMessage(p, std::string(edit ? "EDIT QSO ... NO." : "DELETE QSO ... NO.") + numberText(s.selectedRecord));
  queueTones(p, p.tones.morse, {0.5, 0.8, 1.5, 2, 0.5, 0.8, 0.5, 0.8, 0.5}); // sounds in the confirmation or the edit line
  return true;
}

} // namespace kavrin
