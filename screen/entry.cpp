// entry.cpp -- the QSO entry line: the field editors, the steps of each Enter, and the
// commit that stores a QSO.
#include <cctype>

#include "screen/program.h"

namespace kavrin {

namespace {

bool isCallCharacter(char ch) {
  return ch == '/' || (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
}

// A field's text from its column, the block cursor behind it and blanks over the rest of the
// field: each place the cursor had is cleared.
void showFieldText(Program& p, int col, const std::string& text, int width) {
  putEntryText(p, col, text);
  int n = static_cast<int>(text.size());
  drawBlockCursor(p, col + n, width - n);
}

// A field's text after a Backspace: the cursor and one blank over the character taken away.
void showShortenedText(Program& p, int col, const std::string& text) {
  putEntryText(p, col, text);
  drawBlockCursor(p, col + static_cast<int>(text.size()), 1);
}

// A report as typed, shown at once.
void writeReport(Program& p, int col, int width, const std::string& text) {
  showFieldText(p, col, text, width);
  writeText(console(p), "", true);
}

// Backspace in a report field.
void shortenReport(Program& p, std::string& text, int col, int width) {
  if (text.empty()) return;
  text.pop_back();
  writeReport(p, col, width, text);
}

// A field's text takes no more characters.
bool isFull(const std::string& text, int width) { return text.size() >= static_cast<size_t>(width); }

// The call and the date are typed at `typingColumn`, which starts at the field's column.
void typeAtColumn(Program& p, std::string& text, int fieldColumn, char ch) {
  EntryState& e = p.entry;
  if (text.empty()) e.typingColumn = fieldColumn;
  putEntryText(p, e.typingColumn, std::string(1, ch));
  drawBlockCursor(p, e.typingColumn + 1);
  text += ch;
  ++e.typingColumn;
}

// Backspace in the call or the date field; it blanks `messageBlanks` of the message area too.
void backspaceAtColumn(Program& p, std::string& text, int fieldColumn, int messageBlanks) {
  if (text.empty()) return;
  blankMessage(p, messageBlanks);
  text.pop_back();
  showShortenedText(p, fieldColumn, text);
  --p.entry.typingColumn;
}

constexpr std::string_view logFullMessage = "LOG FULL: QSO NOT STORED...";
static_assert(logFullMessage.size() == messageWidth);

} // namespace

void refusalTones(Program& p, double hz) { queueTones(p, hz, {0.5, 0.8, 0.5, 0.8, 0.5, 0.8, 0.5}); }

void callFieldKey(Program& p, char ch) {
  EntryState& e = p.entry;
  if (isFull(e.callText, qsoWidth.call)) return;
  blankMessage(p);
  if (!isCallCharacter(ch)) return;
  typeAtColumn(p, e.callText, qsoColumn.call, upperAscii(ch));
}

void callFieldBackspace(Program& p) { backspaceAtColumn(p, p.entry.callText, qsoColumn.call, messageWidth); }

void rstRcvdKey(Program& p, char ch) {
  EntryState& e = p.entry;
  if (ch < '1' || ch > '9') return;
  if (isFull(e.rstRcvdText, qsoWidth.rstRcvd)) e.rstRcvdText.clear();
  e.rstRcvdText += ch;
  writeReport(p, qsoColumn.rstRcvd, qsoWidth.rstRcvd, e.rstRcvdText);
}

void rstRcvdBackspace(Program& p) { shortenReport(p, p.entry.rstRcvdText, qsoColumn.rstRcvd, qsoWidth.rstRcvd); }

void rstSentBackspace(Program& p) { shortenReport(p, p.entry.rstSentText, qsoColumn.rstSent, qsoWidth.rstSent); }

void countyFieldKey(Program& p, char ch) {
  EntryState& e = p.entry;
  if (!isCallCharacter(ch)) return;
  if (e.countyProposed) { // the first character typed replaces a proposed county as a whole
    e.countyText.clear();
    e.countyProposed = false;
  }
  if (isFull(e.countyText, qsoWidth.county)) return;
  e.countyText += upperAscii(ch);
  showFieldText(p, qsoColumn.county, e.countyText, qsoWidth.county);
}

void countyFieldBackspace(Program& p) {
  EntryState& e = p.entry;
  e.countyProposed = false; // Backspace edits a proposal like a typed county
  if (e.countyText.empty()) return;
  e.countyText.pop_back();
  showShortenedText(p, qsoColumn.county, e.countyText);
}

void dateFieldKey(Program& p, char ch) {
  std::string& date = p.edit.dateText; // only the edit line has a date to type
  if (!(ch == '.' || (ch >= '0' && ch <= '9')) || isFull(date, qsoWidth.date)) return;
  blankMessage(p, 26);
  typeAtColumn(p, date, qsoColumn.date, ch);
}

void dateFieldBackspace(Program& p) { backspaceAtColumn(p, p.edit.dateText, qsoColumn.date, 26); }

namespace {

void ignoreCharacter(Program&, char) {}
void ignoreKey(Program&) {}
Next ignoreEscape(Program&) { return Next::Stay; }

// Esc before the county: nothing of the entry is stored or listed yet.
Next abandonEntry(Program& p) {
  p.lookup.prefixRecord = 1;
  resetEntry(p);
  return Next::Stay;
}

// Esc in the county field: the list entries the flags say are new are taken back.
Next abandonListedEntry(Program& p) {
  takeBackUnstoredEntry(p); // what this entry listed, not what its flags say it would list
  resetEntry(p);
  return Next::Stay;
}

// Esc in the call field: a typed call is cleared as Esc in a later field clears the entry (a
// habitual Esc after a message must not end a run); in the empty call field it ends the run.
Next escapeCallField(Program& p) {
  if (p.entry.callText.empty()) return leaveProgram(p);
  return abandonEntry(p);
}

// What each key does in each field of the entry line; a row per field, in the order of
// EntryField. The ADD field is the edit line's: the entry line has no keys for it.
struct FieldKeys {
  EntryField field;
  void (*character)(Program&, char);
  void (*backspace)(Program&);
  void (*enter)(Program&);
  Next (*escape)(Program&); // outside the F2 modes
};

constexpr FieldKeys entryLineKeys[] = {
    {EntryField::Call, callFieldKey, callFieldBackspace, enterCall, escapeCallField},
    {EntryField::RstSent, reportSentKey, rstSentBackspace, enterRstSent, abandonEntry},
    {EntryField::RstRcvd, rstRcvdKey, rstRcvdBackspace, enterRstRcvd, abandonEntry},
    {EntryField::County, countyFieldKey, countyFieldBackspace, enterCounty, abandonListedEntry},
    {EntryField::Suffix, ignoreCharacter, ignoreKey, ignoreKey, ignoreEscape},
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
Next fieldEscape(Program& p) { return keysOf(p.entry.entryField).escape(p); }

namespace {

// Enter in the delete mode: the QSO of the typed call is found and waits for the operator's
// confirmation (deleteConfirmKey); nothing found, the delete mode stays.
void enterCallToDelete(Program& p) {
  if (!findSelectedQso(p)) {
    updateScore(p);
    return;
  }
  enterMode(p, Mode::DeleteConfirm);
}

// Enter in the edit mode: the QSO of the typed call is found and taken to the edit line.
void enterCallToEdit(Program& p) {
  if (findSelectedQso(p))
    startEditLine(p);
  else
    p.entry.entryField = EntryField::Call;
}

// A field as confirmed: its text and one blank, which takes the block cursor away.
void showConfirmed(Program& p, int col, const std::string& text) { putEntryText(p, col, text + " "); }

// A text that fills its field exactly: a report is confirmed with all its three digits.
bool isComplete(const std::string& text, int width) { return text.size() == static_cast<size_t>(width); }

} // namespace

void enterCall(Program& p) {
  EntryState& e = p.entry;
  blankMessage(p);
  if (p.select.selectMode == SelectMode::Delete) return enterCallToDelete(p);
  if (p.select.selectMode == SelectMode::Edit) return enterCallToEdit(p);

  if (tuneFromCallField(p)) return; // a frequency: QSY, nothing logged
  // The checks of the call, in this order: the duplicate (shown at once), the too-short call,
  // then the refusal of a dupe, the full log, the entity.
  bool dupe = !e.callText.empty() && checkDuplicate(p);
  if (callTooShort(e.callText)) {
    showMessage(p, "THIS IS NOT A CALL, HI...  ");
    refusalTones(p, p.tones.notCall);
    return;
  }
  if (dupe) return;
  // A QSO the score could not count is refused before anything of it is stored.
  if (!scoreLimitAfter(p.platform, 0, 0).empty()) {
    showMessage(p, logFullMessage);
    refusalTones(p, p.tones.wrongCall);
    return;
  }
  showConfirmed(p, qsoColumn.call, e.callText);
  resolvePrefix(p, e.callText);
  if (p.lookup.lookupDxcc.empty()) {
    showTypedCall(p);
    showMessage(p, "WRONG CALLSIGN...         ");
    refusalTones(p, p.tones.wrongCall);
    return;
  }
  e.work.dxcc = p.lookup.lookupDxcc;
  putEntryText(p, qsoColumn.dxcc, e.work.dxcc.view());
  e.entityNews = checkNewDxcc(p);
  proposeBaseCounty(p);
  putEntryText(p, qsoColumn.rstSent, usualReport);
  drawBlockCursor(p, qsoColumn.rstSent + qsoWidth.rstSent);
  e.work.call = e.callText;
  putEntryText(p, qsoColumn.suffix, e.work.suffix.view());
  e.rstSentText = usualReport;
}

void enterRstSent(Program& p) {
  EntryState& e = p.entry;
  if (!isComplete(e.rstSentText, qsoWidth.rstSent)) return;
  showConfirmed(p, qsoColumn.rstSent, e.rstSentText);
  putEntryText(p, qsoColumn.rstRcvd, usualReport);
  drawBlockCursor(p, qsoColumn.rstRcvd + qsoWidth.rstRcvd);
  e.work.rstSent = e.rstSentText;
  e.rstSentText.clear();
  e.rstRcvdText = usualReport;
  if (p.lookup.manualDxccPending) {
    e.work.dxcc = p.lookup.manualDxcc;
    e.entityNews = checkNewDxcc(p);
    p.lookup.manualDxccPending = false;
  }
  e.entryField = EntryField::RstRcvd;
}

void enterRstRcvd(Program& p) {
  EntryState& e = p.entry;
  if (!isComplete(e.rstRcvdText, qsoWidth.rstRcvd)) return;
  appendNewDxcc(p);
  showConfirmed(p, qsoColumn.rstRcvd, e.rstRcvdText);
  putEntryText(p, qsoColumn.county, e.countyText);
  drawBlockCursor(p, qsoColumn.county + static_cast<int>(e.countyText.size()));
  e.work.rstRcvd = e.rstRcvdText;
  e.rstRcvdText.clear();
  e.entryField = EntryField::County;
}

void enterCounty(Program& p) {
  EntryState& e = p.entry;
  showConfirmed(p, qsoColumn.county, e.countyText);
  e.work.county = e.countyText;
  const bool listCounty = checkNewCounty(p);
  EntryCommit done = commitEntry(p.platform, p.indexes, e.work, listCounty, qsoFrequency(p));
  if (done.frequencyWritten) noteFrequencyWritten(p);
  if (!done.stored) { // Esc abandons the entry and takes back its entity
    showMessage(p, logFullMessage);
    refusalTones(p, p.tones.wrongCall);
    return;
  }
  e.dxccListed = false; // the QSO holds its multipliers now
  // The QSO is on disk (file rule 1): the entry line is free for the next call at once, the
  // window and the totals follow, and what follows from the log (result.txt, row 2's rate) is
  // written and drawn after that.
  blankEntryLine(p);
  clearEntry(p);
  p.lookup.lookupDxcc.clear();
  showEmptyCallField(p);
  p.suffixIndex = 0;
  presentScreen(p.platform);
  blankWindow(p);
  showRecentQsos(p);
  showScore(p);
  presentScreen(p.platform);
  storeResult(p.platform, p.result);
}

void showTypedCall(Program& p) {
  putEntryText(p, qsoColumn.call, p.entry.callText);
  drawBlockCursor(p, qsoColumn.call + static_cast<int>(p.entry.callText.size()));
}

void resetEntry(Program& p) {
  clearEntry(p);
  p.lookup.lookupDxcc.clear();
  blankEntryLine(p);
  showEmptyCallField(p);
  blankMessage(p);
  blankWindow(p);
  showRecentQsos(p);
}

void clearEntry(Program& p) { p.entry = {}; }

} // namespace kavrin
