// select.cpp -- F2: the edit and delete modes, and the search of a logged QSO by its call.
#include "screen/program.h"

namespace kavrin {

namespace {

// The found QSO on row 13; its multiplier fields stand out in colour 13.
void showFoundQso(Program& p, const QsoRecord& r, int c) {
  putBytes(p, 13, 3, r.call.view(), c, 0);
  putBytes(p, 13, 17, r.dxcc.view(), r.dxccMark.view() == "2" ? 13 : c, 0);
  putBytes(p, 13, 25, r.date.view(), c, 0);
  putBytes(p, 13, 36, r.utc.view(), c, 0);
  putBytes(p, 13, 44, r.qrg.view(), c, 0);
  putBytes(p, 13, 50, r.mode.view(), c, 0);
  putBytes(p, 13, 55, r.rstSent.view(), c, 0);
  putBytes(p, 13, 61, r.rstRcvd.view(), c, 0);
  putBytes(p, 13, 67, r.county.view(), r.countyMark.view() == "1" ? 13 : c, 0);
  putBytes(p, 13, 75, r.suffix.view(), c, 0);
}

} // namespace

void showSelectPrompt(Program& p) {
  EntryState& e = p.entry;
  RecordFile log(p.platform, logFile, qsoRecordLength);
  bool empty = log.byteLength() == 0;
  log.close();
  if (empty) {
    e.selectMode = SelectMode::Off;
    return;
  }
  beep(p, p.tones.signal, 1);
  int bg = frameBackground(p);
  if (e.selectMode == SelectMode::Edit) {
    putText(p, 17, 7, "─«", 0, bg);
    putText(p, 17, 9, "EDIT", 14, bg);
    putText(p, 17, 13, "»┐", 0, bg);
    showMessage(p, "EDIT QSO ...              ");
  } else {
    putText(p, 17, 7, "─«", 0, bg);
    putText(p, 17, 9, "DEL", 10, bg);
    putText(p, 17, 12, "»─┐", 0, bg);
    showMessage(p, "DELETE QSO ...            ");
  }
  drawBlockCursor(p, 3, 11);
}

void findSelectedQso(Program& p) {
  EntryState& e = p.entry;
  e.selectedRecord = 0;
  e.searchKey = e.callText;
  // The search reads into a record of its own: a search that ends on the NUL record past the
  // end must leave the work record as it was.
  QsoImage img;
  RecordFile log(p.platform, logFile, qsoRecordLength);
  log.seek(1);
  do {
    log.readNext(img.data());
    if (!log.atEnd() && std::memcmp(img.data() + 1, e.searchKey.b.data(), 11) == 0) {
      e.selectedRecord = static_cast<int>(log.position() - 1);
      break;
    }
  } while (!log.atEnd());
  log.close();

  if (e.selectedRecord == 0) {
    putText(p, 23, 54, "NO MATCH FOR ", 0, 11);
    putBytes(p, 23, 67, e.callText, 4, 11);
    beepPattern(p, p.tones.noMatch, {0.8, 1, 0.8});
    drawBlockCursor(p, 3, 11);
    e.callText.clear();
    e.searchKey = "";
    return;
  }

  e.work = decodeQso(img.data());
  blankWindow(p);
  bool edit = e.selectMode == SelectMode::Edit;
  showFoundQso(p, e.work, edit ? 14 : 10);
  if (edit) {
    blankEntryLine(p);
    putBytes(p, 18, 3, e.callText, 15, 0);
    drawBlockCursor(p, 3 + static_cast<int>(e.callText.size()));
  }
  blankMessage(p, 26);
  showMessage(p, std::string(edit ? "EDIT QSO ... NO." : "DELETE QSO ... NO.") + numberText(e.selectedRecord));
  beepPattern(p, p.tones.morse, {0.5, 0.8, 1.5, 2, 0.5, 0.8, 0.5, 0.8, 0.5});
}

} // namespace kavrin
