// entry.cpp -- the QSO entry line: the field editors, the steps of each Enter, and the
// commit that stores a QSO.
#include <cctype>

#include "screen/program.h"

namespace kavrin {

namespace {

bool isCallCharacter(char ch) {
  return ch == '/' || (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
}

void writeTyped(Program& p, int col, const std::string& text) { putBytes(p, 18, col, text, 15, 0); }

// Writes a report from its column with the cursor and blanks up to three places behind it.
void writeReport(Program& p, int col, const std::string& text) {
  writeTyped(p, col, text);
  drawBlockCursor(p, col + static_cast<int>(text.size()), 3 - static_cast<int>(text.size()));
  writeText(console(p), "", true);
}

constexpr std::string_view logFullMessage = "LOG FULL: QSO NOT STORED...";
static_assert(logFullMessage.size() == 27);

void refusalTones(Program& p, double hz) {
  beepPattern(p, hz, {0.5, 0.8, 0.5, 0.8, 0.5, 0.8, 0.5});
}

} // namespace

void callFieldKey(Program& p, char ch) {
  EntryState& e = p.entry;
  if (e.callText.size() >= 11) return;
  blankMessage(p);
  if (!isCallCharacter(ch)) return;
  if (e.callText.empty()) e.typingColumn = 3;
  writeTyped(p, e.typingColumn, std::string(1, upperAscii(ch)));
  drawBlockCursor(p, e.typingColumn + 1);
  e.callText += upperAscii(ch);
  ++e.typingColumn;
}

void callFieldBackspace(Program& p) {
  EntryState& e = p.entry;
  if (e.callText.empty()) return;
  blankMessage(p);
  e.callText.pop_back();
  writeTyped(p, 3, e.callText);
  drawBlockCursor(p, 3 + static_cast<int>(e.callText.size()), 1);
  --e.typingColumn;
}

void rstRcvdKey(Program& p, char ch) {
  EntryState& e = p.entry;
  if (ch < '1' || ch > '9') return;
  if (e.rstRcvdText.size() >= 3) e.rstRcvdText.clear();
  e.rstRcvdText += ch;
  writeReport(p, 61, e.rstRcvdText);
}

void rstRcvdBackspace(Program& p) {
  EntryState& e = p.entry;
  if (e.rstRcvdText.empty()) return;
  e.rstRcvdText.pop_back();
  writeReport(p, 61, e.rstRcvdText);
}

void rstSentBackspace(Program& p) {
  EntryState& e = p.entry;
  if (e.rstSentText.empty()) return;
  e.rstSentText.pop_back();
  writeReport(p, 55, e.rstSentText);
}

void countyFieldKey(Program& p, char ch) {
  EntryState& e = p.entry;
  if (!isCallCharacter(ch)) return;
  if (e.countyProposed) { // the first character typed replaces a proposed county as a whole
    e.countyText.clear();
    e.countyProposed = false;
  }
  if (e.countyText.size() >= 5) return;
  e.countyText += upperAscii(ch);
  writeTyped(p, 67, e.countyText);
  drawBlockCursor(p, 67 + static_cast<int>(e.countyText.size()), 5 - static_cast<int>(e.countyText.size()));
}

void countyFieldBackspace(Program& p) {
  EntryState& e = p.entry;
  e.countyProposed = false; // Backspace edits a proposal like a typed county
  if (e.countyText.empty()) return;
  e.countyText.pop_back();
  writeTyped(p, 67, e.countyText);
  drawBlockCursor(p, 67 + static_cast<int>(e.countyText.size()), 1);
}

void dateFieldKey(Program& p, char ch) {
  EntryState& e = p.entry;
  if (!(ch == '.' || (ch >= '0' && ch <= '9')) || e.dateText.size() >= 8) return;
  blankMessage(p, 26);
  if (e.dateText.empty()) e.typingColumn = 25;
  writeTyped(p, e.typingColumn, std::string(1, ch));
  drawBlockCursor(p, e.typingColumn + 1);
  e.dateText += ch;
  ++e.typingColumn;
}

void dateFieldBackspace(Program& p) {
  EntryState& e = p.entry;
  if (e.dateText.empty()) return;
  blankMessage(p, 26);
  e.dateText.pop_back();
  writeTyped(p, 25, e.dateText);
  drawBlockCursor(p, 25 + static_cast<int>(e.dateText.size()), 1);
  --e.typingColumn;
}

namespace {

void ignoreCharacter(Program&, char) {}
void ignoreKey(Program&) {}

// Esc before the county: nothing of the entry is stored or listed yet.
void abandonEntry(Program& p) {
  p.lookup.prefixRecord = 1;
  resetEntry(p);
}

// Esc in the county field: the list entries the flags say are new are taken back.
void abandonListedEntry(Program& p) {
  dropLastDxccEntry(p);
  dropLastCountyEntry(p);
  resetEntry(p);
}

// What each key does in each field of the entry line; a row per field, in the order of
// EntryField. The ADD field belongs to the edit line: there the entry line does nothing.
struct FieldKeys {
  EntryField field;
  void (*character)(Program&, char);
  void (*backspace)(Program&);
  void (*enter)(Program&);
  void (*escape)(Program&); // outside the F2 modes
};

constexpr FieldKeys entryLineKeys[] = {
    {EntryField::Call, callFieldKey, callFieldBackspace, enterCall, leaveProgram},
    {EntryField::RstSent, reportSentKey, rstSentBackspace, enterRstSent, abandonEntry},
    {EntryField::RstRcvd, rstRcvdKey, rstRcvdBackspace, enterRstRcvd, abandonEntry},
    {EntryField::County, countyFieldKey, countyFieldBackspace, enterCounty, abandonListedEntry},
    {EntryField::Suffix, ignoreCharacter, ignoreKey, ignoreKey, ignoreKey},
};

constexpr bool inFieldOrder() {
  int expected = static_cast<int>(EntryField::Call);
  for (const FieldKeys& row : entryLineKeys)
    if (static_cast<int>(row.field) != expected++) return false;
  return expected == static_cast<int>(EntryField::Suffix) + 1;
}
static_assert(inFieldOrder(), "a row per entry field, in the order of EntryField");

const FieldKeys& keysOf(EntryField field) {
  return entryLineKeys[static_cast<size_t>(field) - static_cast<size_t>(EntryField::Call)];
}

} // namespace

void fieldKey(Program& p, char ch) { keysOf(p.entry.entryField).character(p, ch); }
void fieldBackspace(Program& p) { keysOf(p.entry.entryField).backspace(p); }
void enterKey(Program& p) { keysOf(p.entry.entryField).enter(p); }
void fieldEscape(Program& p) { keysOf(p.entry.entryField).escape(p); }

void enterCall(Program& p) {
  EntryState& e = p.entry;
  blankMessage(p);
  if (e.selectMode == SelectMode::Delete) {
    findSelectedQso(p);
    deleteSelectedQso(p);
    updateScore(p);
    if (e.callText.empty()) return; // nothing found: the delete mode stays
    if (e.selectMode == SelectMode::Off) {        // the deletion was cancelled
      e.selectedRecord = 0;
      e.callText.clear();
      eraseModeTag(p, 8);
      blankMessage(p, 26);
      drawBlockCursor(p, 3, 11);
      showRecentQsos(p);
      beep(p, p.tones.signal, 1);
    } else {
      drawBlockCursor(p, 3, 11);
      showRecentQsos(p);
      eraseModeTag(p, 8);
      e.selectMode = SelectMode::Off;
      e.selectedRecord = 0;
      beep(p, p.tones.signal, 1);
      showMessage(p, "O.K. QSO DELETED ...      ");
      e.callText.clear();
      e.work.suffix = "";
    }
    return;
  }
  if (e.selectMode == SelectMode::Edit) {
    findSelectedQso(p);
    if (e.callText.empty())
      e.entryField = EntryField::Call;
    else
      editSelectedQso(p);
    return;
  }

  if (!e.callText.empty()) checkDuplicate(p);
  if (e.callText.size() < 3) {
    showMessage(p, "THIS IS NOT A CALL, HI...  ");
    refusalTones(p, p.tones.notCall);
    return;
  }
  if (e.alreadyWorked) {
    e.alreadyWorked = false;
    return;
  }
  // A QSO the score could not count is refused before anything of it is stored.
  if (!scoreLimitAfter(p, 0, 0).empty()) {
    showMessage(p, logFullMessage);
    refusalTones(p, p.tones.wrongCall);
    return;
  }
  writeTyped(p, 3, e.callText + " ");
  resolvePrefix(p, e.callText);
  if (p.lookup.lookupDxcc.empty()) {
    writeTyped(p, 3, e.callText);
    drawBlockCursor(p, 3 + static_cast<int>(e.callText.size()));
    showMessage(p, "WRONG CALLSIGN...         ");
    refusalTones(p, p.tones.wrongCall);
    return;
  }
  e.work.dxcc = p.lookup.lookupDxcc;
  putBytes(p, 18, 17, e.work.dxcc.view(), 15, 0);
  checkNewDxcc(p);
  proposeBaseCounty(p);
  writeTyped(p, 55, "599");
  drawBlockCursor(p, 58);
  e.work.call = e.callText;
  putBytes(p, 18, 75, e.work.suffix.view(), 15, 0);
  e.rstSentText = "599";
}

void enterRstSent(Program& p) {
  EntryState& e = p.entry;
  if (e.rstSentText.size() != 3) return;
  writeTyped(p, 55, e.rstSentText + " ");
  writeTyped(p, 61, "599");
  drawBlockCursor(p, 64);
  e.work.rstSent = e.rstSentText;
  e.rstSentText.clear();
  e.rstRcvdText = "599";
  if (p.lookup.manualDxccPending) {
    e.work.dxcc = p.lookup.manualDxcc;
    checkNewDxcc(p);
    p.lookup.manualDxccPending = false;
  }
  e.entryField = EntryField::RstRcvd;
}

void enterRstRcvd(Program& p) {
  EntryState& e = p.entry;
  if (e.rstRcvdText.size() != 3) return;
  appendNewDxcc(p);
  e.dxccListed = e.newDxccFlag;
  writeTyped(p, 61, e.rstRcvdText + " ");
  writeTyped(p, 67, e.countyText);
  drawBlockCursor(p, 67 + static_cast<int>(e.countyText.size()));
  e.work.rstRcvd = e.rstRcvdText;
  e.rstRcvdText.clear();
  e.entryField = EntryField::County;
}

void enterCounty(Program& p) {
  EntryState& e = p.entry;
  writeTyped(p, 67, e.countyText + " ");
  e.work.county = e.countyText;
  checkNewCounty(p);
  // The lists may have grown since the call was taken (a new entity); nothing is stored
  // unless the score can count it. Esc abandons the entry and takes back its entity.
  if (!scoreLimitAfter(p, 0, e.newCountyFlag ? 1 : 0).empty()) {
    showMessage(p, logFullMessage);
    refusalTones(p, p.tones.wrongCall);
    return;
  }
  appendNewCounty(p);
  if (e.newCountyFlag) e.countyListed = true;
  blankEntryLine(p);
  appendQso(p);
  e.dxccListed = e.countyListed = false; // the QSO holds its multipliers now
  blankWindow(p);
  showRecentQsos(p);
  updateScore(p);
  clearWorkRecord(p);
  drawBlockCursor(p, 3, 11);
  e.suffixIndex = 0;
  e.entryField = EntryField::Call;
}

void resetEntry(Program& p) {
  clearWorkRecord(p);
  blankEntryLine(p);
  drawBlockCursor(p, 3, 11);
  blankMessage(p);
  blankWindow(p);
  showRecentQsos(p);
  p.entry.entryField = EntryField::Call;
}

void clearWorkRecord(Program& p) {
  EntryState& e = p.entry;
  e.work = QsoRecord{};
  e.callText.clear();
  e.countyText.clear();
  e.countyProposed = false;
  p.lookup.lookupDxcc.clear();
  e.newDxccFlag = false;
  e.newCountyFlag = false;
  e.dxccListed = e.countyListed = false;
  e.alreadyWorked = false;
}

} // namespace kavrin
