// run.cpp -- the run from the entry line: Enter keys the message of each step (esm), RUN and
// S&P switched with Alt-R, and typed CW, the mode of Alt-K that keys what the operator types.
#include "screen/program.h"

namespace kavrin {

namespace {

bool inRun(const Program& p) { return p.keyerRun.runMode == RunMode::Run; }

// The message of a step, behind what is keyed; an empty setting keys nothing.
void keyStep(Program& p, const std::string& tmpl, const MessageValues& v) {
  if (!tmpl.empty()) keyMessage(p, tmpl, v, KeyWay::Queued);
}

// The verdict of Enter on a call was the dupe refusal ("ALREADY WORKED"): a call long enough
// that the log holds already. The call checks run in that order.
bool refusedAsDupe(Program& p, const std::string& call) {
  return !call.empty() && p.entry.callText == call && !callTooShort(call) &&
         findDuplicate(p.platform, p.indexes, call) != 0;
}

// Enter on the call: RUN calls CQ in the empty field; a call the checks pass gets the
// exchange (RUN) or the own call (S&P); a dupe in a run gets cw-dupe.
void enterCallSends(Program& p) {
  const Config& c = p.config;
  EntryState& e = p.entry;
  if (e.callText.empty() && inRun(p)) { // the CQ in place of the refusal of no call
    blankMessage(p);
    keyCq(p, KeyWay::Queued);
    return;
  }
  const std::string call = e.callText;
  enterCall(p);
  if (e.entryField == EntryField::RstSent)
    keyStep(p, c.cwMessages[inRun(p) ? 1 : 3], entryValues(p));
  else if (inRun(p) && !c.cwDupe.empty() && refusedAsDupe(p, call))
    keyStep(p, c.cwDupe, entryValues(p));
}

// The Enter that stores the QSO: TU (RUN) or the report and exchange (S&P), filled from the
// QSO as stored, keyed once it is on disk.
void enterCountySends(Program& p) {
  const MessageValues stored = entryValues(p);
  enterCounty(p);
  if (p.entry.entryField != EntryField::Call) return; // refused: nothing stored, nothing keyed
  keyStep(p, inRun(p) ? p.config.cwMessages[2] : p.config.cwSp, stored);
}

} // namespace

bool esmOn(const Program& p) { return keyerOn(p) && p.config.esm; }

void enterSendsMessage(Program& p) {
  // The F2 search's Enter searches; its modes key nothing.
  if (!esmOn(p) || p.select.selectMode != SelectMode::Off) return enterKey(p);
  switch (p.entry.entryField) {
    case EntryField::Call: return enterCallSends(p);
    case EntryField::County: return enterCountySends(p);
    default: return enterKey(p); // the reports: nothing is keyed
  }
}

void runModeKey(Program& p) {
  if (!esmOn(p)) return;
  RunMode& m = p.keyerRun.runMode;
  m = m == RunMode::Run ? RunMode::SearchAndPounce : RunMode::Run;
  showKeyerState(p);
}

// ---- typed CW

namespace {

constexpr std::string_view typedPrompt = "CW:";
constexpr int typedWidth = messageWidth - static_cast<int>(typedPrompt.size()); // the end of the text shown
constexpr size_t typedWordMax = 24; // a word this long goes to the keyer as it is
constexpr int typedColour = 0;      // what went to the keyer, as a message
constexpr int typedWordColour = 1;  // what Backspace can still take back
constexpr int typedKeyedColour = 4; // what the keyer has keyed, by its echo: red, as on the air

Cell& messageCell(Program& p, int i) { return cellAt(console(p), messageRow, messageColumn + i); }

// The word typed goes to the keyer behind what it keys.
void giveWord(Program& p, bool blankAfter) {
  TypedCw& t = p.typedCw;
  std::string text = t.word;
  if (blankAfter) text += ' ';
  t.word.clear();
  if (text.find_first_not_of(' ') != std::string::npos) keyText(p, text, KeyWay::Queued);
}

// The mode ends; the message area shows again what it showed at Alt-K.
Next endTypedCw(Program& p) {
  for (int i = 0; i < messageWidth; ++i) messageCell(p, i) = p.typedCw.under[static_cast<size_t>(i)];
  p.typedCw = {};
  return Next::Leave;
}

Next typedCharacter(Program& p, KeyCode key) {
  TypedCw& t = p.typedCw;
  const char ch = upperAscii(static_cast<char>(key));
  t.word += ch;
  t.shown += ch;
  if (t.word.size() >= typedWordMax) giveWord(p, false);
  showTypedCw(p);
  return Next::Stay;
}

Next typedBlank(Program& p, KeyCode) {
  TypedCw& t = p.typedCw;
  if (t.shown.empty() || t.shown.back() == ' ') return Next::Stay; // one blank between words
  t.shown += ' ';
  giveWord(p, true);
  showTypedCw(p);
  return Next::Stay;
}

Next typedBackspace(Program& p, KeyCode) {
  TypedCw& t = p.typedCw;
  if (t.word.empty()) return Next::Stay; // gone to the keyer already
  t.word.pop_back();
  t.shown.pop_back();
  showTypedCw(p);
  return Next::Stay;
}

Next typedEnd(Program& p, KeyCode) {
  giveWord(p, false);
  return endTypedCw(p);
}

Next typedEscape(Program& p, KeyCode) {
  p.typedCw.word.clear();
  escapeStopsSending(p);
  return endTypedCw(p);
}

Next typedMessage(Program& p, KeyCode key) {
  cwMessageKey(p, key);
  return Next::Stay;
}

Next typedSpeed(Program& p, KeyCode key) {
  cwSpeedKey(p, key);
  return Next::Stay;
}

struct TypedKey {
  KeyCode first, last;
  Next (*action)(Program&, KeyCode);
};

// The keys of typed CW: the signs of the keyer (letters, digits, / ? = . , and the blank),
// Backspace, the ends, and the keys that work while CW is keyed from the entry line.
constexpr TypedKey typedKeys[] = {
    {' ', ' ', typedBlank},
    {',', ',', typedCharacter},
    {'.', '9', typedCharacter}, // '.', '/', the digits
    {'=', '=', typedCharacter},
    {'?', '?', typedCharacter},
    {'A', 'Z', typedCharacter},
    {'a', 'z', typedCharacter},
    {keyBackspace, keyBackspace, typedBackspace},
    {keyEnter, keyEnter, typedEnd},
    {keyAltK, keyAltK, typedEnd},
    {keyCtrlK, keyCtrlK, typedEnd},
    {keyEsc, keyEsc, typedEscape},
    {keyF9, keyF10, typedMessage},
    {keyF11, keyF12, typedMessage},
    {keyShiftF(9), keyShiftF(9), typedMessage},
    {keyInsert, keyInsert, typedMessage},
    {keyShiftF11, keyShiftF12, typedMessage},
    {keyPgUp, keyPgUp, typedSpeed},
    {keyPgDn, keyPgDn, typedSpeed},
};

} // namespace

void startTypedCw(Program& p) {
  if (!keyerOn(p)) return;
  p.typedCw = {};
  for (int i = 0; i < messageWidth; ++i) p.typedCw.under[static_cast<size_t>(i)] = messageCell(p, i);
  enterMode(p, Mode::TypedCw);
  showTypedCw(p);
}

Next typedCwKey(Program& p, KeyCode key) {
  for (const TypedKey& k : typedKeys)
    if (key >= k.first && key <= k.last) return k.action(p, key);
  return Next::Stay;
}

void noteTypedCwEcho(Program& p, std::string_view echo) {
  TypedCw& t = p.typedCw;
  const size_t given = t.shown.size() - t.word.size();
  // An echo of another text (a message key's) matches nothing typed and moves nothing.
  for (char c : echo) {
    size_t at = t.keyed;
    while (at < given && t.shown[at] == ' ' && c != ' ') ++at;
    if (at < given && t.shown[at] == c) t.keyed = at + 1;
  }
  showTypedCw(p);
}

void showTypedCw(Program& p) {
  const TypedCw& t = p.typedCw;
  const size_t width = static_cast<size_t>(typedWidth);
  // The end of the text, scrolled left as it fills.
  const size_t from = t.shown.size() > width ? t.shown.size() - width : 0;
  std::string text = t.shown.substr(from);
  const size_t wordAt = t.shown.size() - t.word.size(); // where the word not yet keyed begins
  putBytes(p, messageRow, messageColumn, typedPrompt, typedColour, messageBackground);
  for (size_t i = 0; i < width; ++i) {
    const size_t at = from + i;
    const char ch = i < text.size() ? text[i] : ' ';
    const int fg = at >= wordAt && at < t.shown.size() ? typedWordColour
                   : at < t.keyed                        ? typedKeyedColour
                                                         : typedColour;
    putBytes(p, messageRow, messageColumn + static_cast<int>(typedPrompt.size() + i), std::string(1, ch), fg,
             messageBackground);
  }
}

} // namespace kavrin
