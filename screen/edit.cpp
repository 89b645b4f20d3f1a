// edit.cpp -- the edit line, a mode of the loop: a logged QSO rewritten field by field on row
// 18, then stored by the core's commit. The fields are visited in a fixed order (call, date,
// time, report sent, report received, county, ADD); an untyped field keeps its old value. The
// county and the ADD column show the stored value as a proposal: Enter keeps it, Backspace
// edits it, typing replaces it. Nothing is written before the last Enter, so Esc leaves every
// file as it was.
#include "screen/program.h"

namespace kavrin {

namespace {

// A field as confirmed: its value and one blank, which takes the block cursor away.
template <size_t N>
void writeConfirmed(Program& p, int col, const Field<N>& f) {
  putEntryText(p, col, f.text() + " ");
}

// The typed text, or the old value when nothing was typed.
template <size_t N>
Field<N> typedOrOld(const std::string& typed, const Field<N>& old) {
  return typed.empty() ? old : Field<N>(typed);
}

// A stored value offered in a field: the text, the block cursor, and blanks over the rest of
// the field when there is a text (an empty field shows the cursor alone).
void showStoredValue(Program& p, int col, const std::string& text, int width) {
  putEntryText(p, col, text);
  int n = static_cast<int>(text.size());
  drawBlockCursor(p, col + n, n == 0 ? 0 : width - n);
}

// The edit line moves on to field `f`; the entry line's editors it types with follow.
void moveEditTo(Program& p, EditField f) {
  p.edit.editField = f;
  p.entry.entryField = entryFieldOf(f);
}

// Enter moves on to the next field, which proposes the QSO's stored value: Enter keeps it, the
// first typed character replaces it.
template <size_t N>
void proposeStored(Program& p, EditField next, std::string& text, bool& proposed, const Field<N>& stored, int col,
                   int width) {
  text = stored.text();
  proposed = !text.empty();
  showStoredValue(p, col, text, width);
  moveEditTo(p, next);
}

// ---- the field editors of the edit line's own fields: the time and the ADD column

void timeFieldKey(Program& p, char ch) {
  EditState& e = p.edit;
  if (ch < '0' || ch > ':' || e.utcText.size() >= qsoWidth.utc) return;
  blankMessage(p, messageWidth);
  if (e.utcText.empty()) e.utcColumn = qsoColumn.utc;
  putEntryText(p, e.utcColumn, std::string(1, ch));
  drawBlockCursor(p, e.utcColumn + 1);
  e.utcText += ch;
  ++e.utcColumn;
}

void timeFieldBackspace(Program& p) {
  EditState& e = p.edit;
  if (e.utcText.empty()) return;
  blankMessage(p, messageWidth);
  e.utcText.pop_back();
  putEntryText(p, qsoColumn.utc, e.utcText);
  drawBlockCursor(p, qsoColumn.utc + static_cast<int>(e.utcText.size()), 1);
  --e.utcColumn;
}

void addFieldKey(Program& p, char ch) {
  EditState& e = p.edit;
  if (e.suffixProposed) { // the first character typed replaces the stored ADD value
    e.suffixText.clear();
    e.suffixProposed = false;
  }
  if (e.suffixText.size() >= qsoWidth.suffix) return;
  e.suffixText += upperAscii(ch);
  int n = static_cast<int>(e.suffixText.size());
  putEntryText(p, qsoColumn.suffix, e.suffixText);
  drawBlockCursor(p, qsoColumn.suffix + n, qsoWidth.suffix - n);
}

void addFieldBackspace(Program& p) {
  EditState& e = p.edit;
  e.suffixProposed = false;
  if (e.suffixText.empty()) return;
  e.suffixText.pop_back();
  putEntryText(p, qsoColumn.suffix, e.suffixText);
  drawBlockCursor(p, qsoColumn.suffix + static_cast<int>(e.suffixText.size()), 1);
}

// ---- the end of the edit: the commit, or Esc

// The end of the edit line, after the commit or on Esc: the edit, the selection it stands in
// and the entry whose fields it typed into all end, so that nothing of the edited QSO or of
// what was typed (a county above all: it would be proposed) reaches the next entry.
void closeEditLine(Program& p, bool committed) {
  p.edit = {};
  p.select = {};
  clearEntry(p);
  blankEntryLine(p);
  blankWindow(p);
  if (committed) updateScore(p);
  showRecentQsos(p);
  eraseModeTag(p, 9);
  showEmptyCallField(p);
  blankMessage(p, messageWidth);
  beep(p, p.tones.signal, 1);
}

void commitEdit(Program& p) {
  showMessage(p, "WAIT A MOMENT...           ");
  // A new entity goes to dxcc.txt as the last lookup gave it; the score is counted again
  // once an old county mark is handed on.
  commitEditedQso(p.platform, p.indexes, p.select.selectedRecord, p.edit.old, p.edit.editRecord, p.lookup.lookupDxcc,
                  [&p] { recountResult(p); });
  closeEditLine(p, true);
  showMessage(p, "O.K. QSO/CONTEST CORRECTED");
}

void abandonEdit(Program& p) {
  closeEditLine(p, false);
  p.lookup.manualDxccPending = false;
}

// ---- Enter in each field: the value confirmed, the next field offered

bool enterEditedCall(Program& p) {
  EntryState& e = p.entry;
  QsoRecord& n = p.edit.editRecord;
  n.call = e.callText;
  if (checkEditedCall(p) != EditedCall::Fine) return false;
  resolvePrefix(p, e.callText);
  n.dxcc = p.lookup.lookupDxcc;
  putEntryText(p, qsoColumn.call, e.callText + " ");
  putEntryText(p, qsoColumn.dxcc, n.dxcc.view());
  drawBlockCursor(p, qsoColumn.date);
  p.edit.dateText.clear();
  moveEditTo(p, EditField::Date);
  return false;
}

// A date or time that the exports could not carry is refused: the message, the refusal
// tones, and the field stays for Backspace and a new value.
constexpr std::string_view noDateMessage = "NO SUCH DATE (DD.MM.YY)... ";
constexpr std::string_view noTimeMessage = "NO SUCH TIME (HH:MM)...    ";
static_assert(noDateMessage.size() == messageWidth && noTimeMessage.size() == messageWidth);

bool enterEditedDate(Program& p) {
  EditState& e = p.edit;
  Field<8> date = typedOrOld(e.dateText, e.old.date);
  QsoTime t;
  std::string why;
  if (!parseQsoDate(date, t, why)) {
    showMessage(p, noDateMessage);
    refusalTones(p, p.tones.notCall);
    return false;
  }
  e.editRecord.date = date;
  writeConfirmed(p, qsoColumn.date, e.editRecord.date);
  drawBlockCursor(p, qsoColumn.utc);
  moveEditTo(p, EditField::Time);
  return false;
}

bool enterEditedTime(Program& p) {
  EditState& e = p.edit;
  QsoRecord& n = e.editRecord;
  Field<5> utc = typedOrOld(e.utcText, e.old.utc);
  QsoTime t;
  std::string why;
  if (!parseQsoUtc(utc, t, why)) {
    showMessage(p, noTimeMessage);
    refusalTones(p, p.tones.notCall);
    return false;
  }
  n.utc = utc;
  writeConfirmed(p, qsoColumn.utc, n.utc);
  n.qrg = "1.8";
  putEntryText(p, qsoColumn.qrg, n.qrg.view());
  n.mode = "CW";
  putEntryText(p, qsoColumn.mode, n.mode.view());
  drawBlockCursor(p, qsoColumn.rstSent);
  moveEditTo(p, EditField::RstSent);
  return false;
}

bool enterEditedRstSent(Program& p) {
  EntryState& e = p.entry;
  QsoRecord& n = p.edit.editRecord;
  n.rstSent = typedOrOld(e.rstSentText, p.edit.old.rstSent);
  writeConfirmed(p, qsoColumn.rstSent, n.rstSent);
  drawBlockCursor(p, qsoColumn.rstRcvd);
  if (p.lookup.manualDxccPending) { // an entity browsed with P/N replaces the looked-up one
    n.dxcc = p.lookup.manualDxcc;
    p.lookup.manualDxccPending = false;
  }
  moveEditTo(p, EditField::RstRcvd);
  return false;
}

bool enterEditedRstRcvd(Program& p) {
  EntryState& e = p.entry;
  EditState& d = p.edit;
  d.editRecord.rstRcvd = typedOrOld(e.rstRcvdText, d.old.rstRcvd);
  writeConfirmed(p, qsoColumn.rstRcvd, d.editRecord.rstRcvd);
  proposeStored(p, EditField::County, e.countyText, e.countyProposed, d.old.county, qsoColumn.county, qsoWidth.county);
  return false;
}

bool enterEditedCounty(Program& p) {
  EntryState& e = p.entry;
  EditState& d = p.edit;
  d.editRecord.county = e.countyText;
  writeConfirmed(p, qsoColumn.county, d.editRecord.county);
  proposeStored(p, EditField::Suffix, d.suffixText, d.suffixProposed, d.old.suffix, qsoColumn.suffix, qsoWidth.suffix);
  return false;
}

bool enterEditedSuffix(Program& p) {
  EditState& d = p.edit;
  d.editRecord.suffix = d.suffixText;
  writeConfirmed(p, qsoColumn.suffix, d.editRecord.suffix);
  moveEditTo(p, EditField::Call);
  commitEdit(p);
  return true;
}

// ---- the key table of the edit line

// What a character, Backspace and Enter do in one field of the edit line. Enter returns true
// when the edit has ended.
struct EditFieldKeys {
  EditField field;
  void (*key)(Program&, char);
  void (*backspace)(Program&);
  bool (*enter)(Program&);
};

constexpr EditFieldKeys editFieldKeys[] = {
    {EditField::Call, callFieldKey, callFieldBackspace, enterEditedCall},
    {EditField::Date, dateFieldKey, dateFieldBackspace, enterEditedDate},
    {EditField::Time, timeFieldKey, timeFieldBackspace, enterEditedTime},
    {EditField::RstSent, reportSentKey, rstSentBackspace, enterEditedRstSent},
    {EditField::RstRcvd, rstRcvdKey, rstRcvdBackspace, enterEditedRstRcvd},
    {EditField::County, countyFieldKey, countyFieldBackspace, enterEditedCounty},
    {EditField::Suffix, addFieldKey, addFieldBackspace, enterEditedSuffix},
};
constexpr bool rowsInFieldOrder() {
  for (size_t i = 0; i < std::size(editFieldKeys); ++i)
    if (static_cast<size_t>(editFieldKeys[i].field) != i) return false;
  return std::size(editFieldKeys) == static_cast<size_t>(EditField::Suffix) + 1;
}
static_assert(rowsInFieldOrder(), "one row per edit field, in the enum's order");

const EditFieldKeys& currentEditField(const Program& p) { return editFieldKeys[static_cast<size_t>(p.edit.editField)]; }

bool isEditCharacter(KeyCode key) { // "." to ":" and the letters
  return (key >= '.' && key <= ':') || (key >= 'A' && key <= 'Z') || (key >= 'a' && key <= 'z');
}

} // namespace

void startEditLine(Program& p) {
  EntryState& e = p.entry;
  clearLiveRows(p); // they told of the search; the edit line checks its call on Enter
  p.lookup.lookupDxcc.clear();
  p.edit = {};
  // The entry line's fields the edit line types into start empty but for the call the search
  // typed: an untyped report or county keeps its old value like every other field.
  e.countyText.clear();
  e.countyProposed = false;
  e.rstSentText.clear();
  e.rstRcvdText.clear();
  p.lookup.manualDxccPending = false;
  e.entryField = EntryField::Call;
  p.edit.old = readLoggedQso(p.platform, p.select.selectedRecord);
  enterMode(p, Mode::EditLine);
}

Next editLineKey(Program& p, KeyCode key) {
  if (isExtendedKey(key)) return Next::Stay;
  const EditFieldKeys& field = currentEditField(p);
  if (isEditCharacter(key)) {
    field.key(p, static_cast<char>(key));
  } else if (key == keyBackspace) {
    field.backspace(p);
  } else if (key == keyEnter) {
    if (field.enter(p)) return Next::Leave;
  } else if (key == keyEsc) {
    abandonEdit(p);
    return Next::Leave;
  }
  return Next::Stay;
}

} // namespace kavrin
