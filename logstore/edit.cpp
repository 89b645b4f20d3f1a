// edit.cpp -- the edit line: a logged QSO rewritten field by field, with its marks repaired.
// The fields are visited in a fixed order (call, date, time, report sent, report received,
// county, ADD); an untyped field keeps its old value. The county and the ADD column show the
// stored value as a proposal: Enter keeps it, Backspace edits it, typing replaces it. Nothing
// is written before the last Enter, so Esc leaves every file as it was.
#include <cctype>

#include "screen/program.h"

namespace kavrin {

namespace {

void writeTyped(Program& p, int col, std::string_view text) { putBytes(p, 18, col, text, 15, 0); }

// A field as confirmed: its value and one blank, which takes the block cursor away.
template <size_t N>
void writeConfirmed(Program& p, int col, const Field<N>& f) {
  writeTyped(p, col, f.text() + " ");
}

// The typed text, or the old value when nothing was typed.
template <size_t N>
Field<N> typedOrOld(const std::string& typed, const Field<N>& old) {
  return typed.empty() ? old : Field<N>(typed);
}

void timeFieldKey(Program& p, char ch) {
  EntryState& e = p.entry;
  if (ch < '0' || ch > ':' || e.utcText.size() >= 5) return;
  blankMessage(p, 27);
  if (e.utcText.empty()) e.utcColumn = 36;
  writeTyped(p, e.utcColumn, std::string(1, ch));
  drawBlockCursor(p, e.utcColumn + 1);
  e.utcText += ch;
  ++e.utcColumn;
}

void timeFieldBackspace(Program& p) {
  EntryState& e = p.entry;
  if (e.utcText.empty()) return;
  blankMessage(p, 27);
  e.utcText.pop_back();
  writeTyped(p, 36, e.utcText);
  drawBlockCursor(p, 36 + static_cast<int>(e.utcText.size()), 1);
  --e.utcColumn;
}

// A stored value offered in a field: the text, the block cursor, and blanks over the rest of
// the field when there is a text (an empty field shows the cursor alone).
void showStoredValue(Program& p, int col, const std::string& text, int width) {
  writeTyped(p, col, text);
  int n = static_cast<int>(text.size());
  drawBlockCursor(p, col + n, n == 0 ? 0 : width - n);
}

void addFieldKey(Program& p, char ch) {
  EntryState& e = p.entry;
  if (e.suffixProposed) { // the first character typed replaces the stored ADD value
    e.suffixText.clear();
    e.suffixProposed = false;
  }
  if (e.suffixText.size() >= 4) return;
  e.suffixText += upperAscii(ch);
  writeTyped(p, 75, e.suffixText);
  drawBlockCursor(p, 75 + static_cast<int>(e.suffixText.size()), 4 - static_cast<int>(e.suffixText.size()));
}

void addFieldBackspace(Program& p) {
  EntryState& e = p.entry;
  e.suffixProposed = false;
  if (e.suffixText.empty()) return;
  e.suffixText.pop_back();
  writeTyped(p, 75, e.suffixText);
  drawBlockCursor(p, 75 + static_cast<int>(e.suffixText.size()), 1);
}

void editFieldKey(Program& p, char ch) {
  EntryState& e = p.entry;
  switch (e.entryField) {
  case EntryField::Call: callFieldKey(p, ch); break;
  case EntryField::RstSent:
    if (e.editStep == EditStep::Date) dateFieldKey(p, ch);
    else if (e.editStep == EditStep::Time) timeFieldKey(p, ch);
    else reportSentKey(p, ch);
    break;
  case EntryField::RstRcvd: rstRcvdKey(p, ch); break;
  case EntryField::County: countyFieldKey(p, ch); break;
  case EntryField::Suffix: addFieldKey(p, ch); break;
  default: break;
  }
}

void editFieldBackspace(Program& p) {
  EntryState& e = p.entry;
  switch (e.entryField) {
  case EntryField::Call: callFieldBackspace(p); break;
  case EntryField::RstSent:
    if (e.editStep == EditStep::Date) dateFieldBackspace(p);
    else if (e.editStep == EditStep::Time) timeFieldBackspace(p);
    else rstSentBackspace(p);
    break;
  case EntryField::RstRcvd: rstRcvdBackspace(p); break;
  case EntryField::County: countyFieldBackspace(p); break;
  case EntryField::Suffix: addFieldBackspace(p); break;
  default: break;
  }
}

// The record written when the entity or the county changed: the marks of the old values are
// handed on first, then those of the new values settled, so that they stand on the first QSO
// of each entity and of each pair of entity and county.
void commitWithMarks(Program& p) {
  EntryState& e = p.entry;
  QsoRecord& w = e.work;
  const QsoRecord& n = e.editRecord;
  if (w.dxccMark.view() == "2") passDxccMarkAfterEdit(p.platform, e.selectedRecord, w);
  if (w.countyMark.view() == "1") {
    passCountyMarkAfterEdit(p.platform, e.selectedRecord, w);
    recountResult(p);
  }
  w.call = n.call;
  w.dxcc = n.dxcc;
  w.date = n.date;
  w.utc = n.utc;
  w.qrg = n.qrg;
  w.mode = n.mode;
  w.rstSent = n.rstSent;
  w.rstRcvd = n.rstRcvd;
  w.county = n.county;
  w.suffix = n.suffix;
  checkNewDxcc(p); // in edit mode: sets the mark and the flag, shows nothing
  settleCountyMarkAfterEdit(p);
  e.newDxccFlag = w.dxccMark.view() == "2";
  if (w.dxccMark.view() == "2")
    appendNewDxcc(p);
  else if (w.dxccMark.view() == "0")
    settleDxccMarkAfterEdit(p);
  RecordFile log(p.platform, logFile, qsoRecordLength);
  log.writeQso(e.selectedRecord, w);
  log.close();
}

// The end of the edit line, after the commit or on Esc: the entry line is empty again and
// nothing of the edited QSO or of what was typed reaches the next entry.
void closeEditLine(Program& p, bool committed) {
  EntryState& e = p.entry;
  e.selectMode = SelectMode::Off;
  blankEntryLine(p);
  blankWindow(p);
  if (committed) updateScore(p);
  showRecentQsos(p);
  eraseModeTag(p, 9);
  drawBlockCursor(p, 3, 11);
  blankMessage(p, 27);
  e.callText.clear();
  e.countyText.clear(); // a county typed here is no proposal for the next QSO
  e.countyProposed = false;
  e.suffixText.clear();
  e.suffixProposed = false;
  beep(p, p.tones.signal, 1);
  e.entryField = EntryField::Call;
  e.editStep = EditStep::RstSent;
  e.selectedRecord = 0;
  e.work = QsoRecord{}; // the edited QSO must not reach the next entry
  e.rstSentText.clear();
  e.rstRcvdText.clear();
}

void commitEdit(Program& p) {
  EntryState& e = p.entry;
  showMessage(p, "WAIT A MOMENT...           ");
  if (e.editRecord.dxcc == e.work.dxcc && e.editRecord.county == e.work.county) {
    // Same entity, same county: the marks stay, the lists and the other QSOs are untouched.
    e.editRecord.dxccMark = e.work.dxccMark;
    e.editRecord.countyMark = e.work.countyMark;
    RecordFile log(p.platform, logFile, qsoRecordLength);
    log.writeQso(e.selectedRecord, e.editRecord);
    log.close();
  } else {
    commitWithMarks(p);
  }
  closeEditLine(p, true);
  e.newDxccFlag = false;
  e.newCountyFlag = false;
  showMessage(p, "O.K. QSO/CONTEST CORRECTED");
}

void abandonEdit(Program& p) {
  closeEditLine(p, false);
  p.lookup.manualDxccPending = false;
}

// Enter: confirm the current field. Returns true when the edit has ended.
bool editEnter(Program& p) {
  EntryState& e = p.entry;
  QsoRecord& n = e.editRecord;
  const QsoRecord& old = e.work;
  switch (e.entryField) {
  case EntryField::Call:
    n.call = e.callText;
    checkEditedCall(p);
    if (e.editCallRefused) {
      e.editCallRefused = false;
      return false;
    }
    resolvePrefix(p, e.callText);
    n.dxcc = p.lookup.lookupDxcc;
    writeTyped(p, 3, e.callText + " ");
    writeTyped(p, 17, n.dxcc.view());
    e.entryField = EntryField::RstSent;
    drawBlockCursor(p, 25);
    e.dateText.clear();
    e.editStep = EditStep::Date;
    return false;
  case EntryField::RstSent:
    if (e.editStep == EditStep::Date) {
      n.date = typedOrOld(e.dateText, old.date);
      writeConfirmed(p, 25, n.date);
      drawBlockCursor(p, 36);
      e.editStep = EditStep::Time;
    } else if (e.editStep == EditStep::Time) {
      n.utc = typedOrOld(e.utcText, old.utc);
      writeConfirmed(p, 36, n.utc);
      n.qrg = "1.8";
      writeTyped(p, 44, n.qrg.view());
      n.mode = "CW";
      writeTyped(p, 50, n.mode.view());
      drawBlockCursor(p, 55);
      e.editStep = EditStep::RstSent;
    } else {
      n.rstSent = typedOrOld(e.rstSentText, old.rstSent);
      writeConfirmed(p, 55, n.rstSent);
      drawBlockCursor(p, 61);
      if (p.lookup.manualDxccPending) {
        n.dxcc = p.lookup.manualDxcc;
        p.lookup.manualDxccPending = false;
      }
      e.entryField = EntryField::RstRcvd;
    }
    return false;
  case EntryField::RstRcvd:
    n.rstRcvd = typedOrOld(e.rstRcvdText, old.rstRcvd);
    writeConfirmed(p, 61, n.rstRcvd);
    e.countyText = old.county.text();
    e.countyProposed = !e.countyText.empty();
    showStoredValue(p, 67, e.countyText, 5);
    e.entryField = EntryField::County;
    return false;
  case EntryField::County:
    n.county = e.countyText;
    writeConfirmed(p, 67, n.county);
    e.suffixText = old.suffix.text();
    e.suffixProposed = !e.suffixText.empty();
    showStoredValue(p, 75, e.suffixText, 4);
    e.entryField = EntryField::Suffix;
    return false;
  case EntryField::Suffix:
    n.suffix = e.suffixText;
    writeConfirmed(p, 75, n.suffix);
    e.entryField = EntryField::Call;
    commitEdit(p);
    return true;
  default:
    return false;
  }
}

} // namespace

void editSelectedQso(Program& p) {
  EntryState& e = p.entry;
  clearLiveRows(p); // they told of the search; the edit line checks its call on Enter
  p.lookup.lookupDxcc.clear();
  e.dateText.clear();
  e.utcText.clear();
  e.countyText.clear();
  e.countyProposed = false;
  e.suffixText.clear();
  e.suffixProposed = false;
  // Reports left over from an abandoned entry are no typing of this edit: an untyped report
  // keeps its old value like every other field.
  e.rstSentText.clear();
  e.rstRcvdText.clear();
  p.lookup.manualDxccPending = false;
  e.editStep = EditStep::RstSent;
  e.entryField = EntryField::Call;
  e.editRecord = QsoRecord{};
  {
    RecordFile log(p.platform, logFile, qsoRecordLength);
    e.work = log.readQso(e.selectedRecord);
    log.close();
  }

  for (;;) {
    std::optional<KeyCode> k = waitKey(p.platform, 200);
    if (!k || isExtendedKey(*k)) continue;
    KeyCode key = *k;
    if ((key >= 46 && key <= 58) || (key >= 'A' && key <= 'Z') || (key >= 'a' && key <= 'z')) {
      editFieldKey(p, static_cast<char>(key));
    } else if (key == keyBackspace) {
      editFieldBackspace(p);
    } else if (key == keyEnter) {
      if (editEnter(p)) return;
    } else if (key == keyEsc) {
      abandonEdit(p);
      return;
    }
  }
}

} // namespace kavrin
