// loop.cpp -- start-up, the one key loop and its modes, the entry line's key table, the
// new-contest question, Esc and leaving, and the error box that every platform failure ends in.
#include <sys/stat.h>

#include <algorithm>
#include <cassert>
#include <cmath>

#include "screen/program.h"

namespace kavrin {

namespace {

#ifdef NDEBUG
constexpr bool stateChecked = false; // only where Program::checkState asks
#else
constexpr bool stateChecked = true;  // a debug build checks the state at every turn
#endif

bool noSelection(const Program& p) { return p.select.selectMode == SelectMode::Off; }
bool always(const Program&) { return true; }
// The colour keys wait for an empty entry line outside the F2 modes.
bool colourAllowed(const Program& p) { return p.select.selectMode == SelectMode::Off && p.entry.entryField == EntryField::Call; }

// The editor opens the directory's own copy: a slip in it must never change the supplied
// help that every later contest shows. A directory without one gets a copy first.
Next helpKey(Program& p, KeyCode) {
  supplyMissingFile(p.platform, helpFile, p.config.dataDir);
  std::string local = dataPath(p.platform, helpFile);
  struct stat st{};
  std::string path = ::stat(local.c_str(), &st) == 0 ? local : p.config.dataDir + "/" + helpFile;
  runEditor(p.platform, path);
  return restartProgram(p);
}

// F2 waits for an empty entry line. Once the call of an entry is accepted its entity may
// already be in dxcc.txt; an armed mode would make the checks of the rest of the entry act as
// in an edit, and its Esc would skip the undo of the list additions. Abandoning the entry
// instead would throw away a QSO in the middle of a contact, so F2 is refused until the entry
// is stored or abandoned with Esc; nothing of the entry changes.
void selectKey(Program& p, KeyCode) {
  SelectState& s = p.select;
  if (s.selectMode == SelectMode::Off && p.entry.entryField != EntryField::Call) {
    showMessage(p, "FINISH OR ESC THE QSO...   ");
    beep(p, p.tones.no, 2);
    return;
  }
  if (s.selectMode == SelectMode::Off) s = {}; // a new selection
  // Off and Delete go to Edit, Edit to Delete.
  s.selectMode = s.selectMode == SelectMode::Edit ? SelectMode::Delete : SelectMode::Edit;
  showSelectPrompt(p);
  p.entry.callText.clear();
  showEmptyCallField(p);
}

// A dated copy of the contest files. One that cannot be written is shown, and the logger
// goes on: a full backup disk must not stop the contest.
void keepBackup(Program& p) {
  try {
    backupContestFiles(p.platform);
  } catch (const PlatformError& err) {
    showMessage(p, "BACKUP FAILED! SEE ROW 25  ", 4);
    showRowNotice(p, err.what());
    beep(p, p.tones.wrongCall, 2);
  }
}

void baseKey(Program& p, KeyCode) {
  writeBaseAndSort(p);
  keepBackup(p);
}

// With ten QSOs or fewer the list does nothing; else the suffix is blanked when it ends.
void listKey(Program& p, KeyCode) {
  if (!listLog(p)) p.entry.work.suffix = "";
}

void characterKey(Program& p, KeyCode k) { fieldKey(p, static_cast<char>(k)); }

// A key of the entry line that always stays in the loop.
template <void (*action)(Program&, KeyCode)>
Next staying(Program& p, KeyCode k) {
  action(p, k);
  return Next::Stay;
}
template <void (*action)(Program&)>
Next stayingPlain(Program& p, KeyCode) {
  action(p);
  return Next::Stay;
}

void colour(Program& p, KeyCode k) { colourKey(p, k); }
void shiftColour(Program& p, KeyCode k) { colourKey(p, keyAltF(k - keyShiftF1 + 1)); }
void ctrlColour(Program& p, KeyCode k) { colourKey(p, keyAltDigit(k - keyCtrlF1 + 1)); }
void cwMessage(Program& p, KeyCode k) { cwMessageKey(p, k); }
void cwSpeed(Program& p, KeyCode k) { cwSpeedKey(p, k); }
void backspaceKey(Program& p) { fieldBackspace(p); }
void enter(Program& p) { enterSendsMessage(p); }
void runMode(Program& p) { runModeKey(p); }
void typedCw(Program& p) { startTypedCw(p); }
void printKey(Program& p) { printContestLog(p); }

struct KeyEntry {
  KeyCode first, last;
  bool (*when)(const Program&);
  Next (*action)(Program&, KeyCode);
};

// The entry line's keys. Keys not in the table do nothing; an entry whose condition fails
// does nothing either. (Esc while a message is keyed never gets here: the loop stops it.)
constexpr KeyEntry keyTable[] = {
    {keyEsc, keyEsc, always, [](Program& p, KeyCode) { return escapeKey(p); }},
    {keyBackspace, keyBackspace, always, stayingPlain<backspaceKey>},
    {'/', 'Z', always, staying<characterKey>}, // '/', the digits, the capitals and the signs between them
    {'a', 'z', always, staying<characterKey>},
    {keyEnter, keyEnter, always, stayingPlain<enter>},
    {keyAltH, keyAltH, always, helpKey},
    {keyAltR, keyAltR, always, stayingPlain<runMode>}, // with esm: RUN and S&P
    {keyCtrlR, keyCtrlR, always, stayingPlain<runMode>},
    {keyAltK, keyAltK, always, stayingPlain<typedCw>}, // with a keyer: typed CW
    {keyCtrlK, keyCtrlK, always, stayingPlain<typedCw>},
    {keyF(1), keyF(1), always, stayingPlain<newContestKey>},
    {keyF(2), keyF(2), always, staying<selectKey>},
    {keyF(3), keyF(3), always, stayingPlain<nextSuffix>},
    {keyF(4), keyF(4), always, staying<baseKey>},
    {keyF(5), keyF(5), always, stayingPlain<stepUtcOffset>},
    {keyF(6), keyF(6), always, stayingPlain<printKey>},
    {keyF(7), keyF(7), noSelection, staying<listKey>},
    {keyF(8), keyF(8), always, stayingPlain<toggleTone>},
    {keyF9, keyF10, always, staying<cwMessage>},
    {keyF11, keyF12, always, staying<cwMessage>},
    // Second keys of the CW messages: Shift-F9, Insert (GTK takes Shift-F10), Shift-F11, Shift-F12.
    {keyShiftF(9), keyShiftF(9), always, staying<cwMessage>},
    {keyInsert, keyInsert, always, staying<cwMessage>},
    {keyShiftF11, keyShiftF12, always, staying<cwMessage>},
    {keyPgUp, keyPgUp, always, staying<cwSpeed>},
    {keyPgDn, keyPgDn, always, staying<cwSpeed>},
    {keyAltDigit(1), keyAltDigit(7), colourAllowed, staying<colour>},
    {keyAltF(1), keyAltF(7), colourAllowed, staying<colour>},
    // Second keys, for desktops that keep the Alt keys or F1 for themselves: Shift-F1..F7 are
    // Alt-F1..F7, Ctrl-F1..F7 are Alt-1..7, Shift-F8 is F1 and Ctrl-F8 is Alt-H.
    {keyShiftF(1), keyShiftF(7), colourAllowed, staying<shiftColour>},
    {keyCtrlF(1), keyCtrlF(7), colourAllowed, staying<ctrlColour>},
    {keyShiftF(8), keyShiftF(8), always, stayingPlain<newContestKey>},
    {keyCtrlF(8), keyCtrlF(8), always, helpKey},
};

// ---- the F1 question and the error box: modes of their own

// Y archives the contest and empties its files; any other key keeps them.
Next newContestAnswer(Program& p, KeyCode k) {
  if (k != 'Y' && k != 'y') {
    beep(p, p.tones.no, 2);
    blankMessage(p);
    return Next::Leave;
  }
  extendArchiveLog(p);
  showContestReset(p);
  resetContestFiles(p);
  clearEntry(p);
  p.lookup.lookupDxcc.clear();
  p.lookup.manualDxccPending = false; // a browsed entity of the old contest is gone too
  loadTotals(p);
  showTotals(p);
  showMessage(p, "O.K. READY ...             ");
  showEmptyCallField(p);
  return Next::Leave;
}

// Enter starts afresh, Esc ends the run; every other key is passed over.
Next errorBoxKey(Program& p, KeyCode k) {
  if (k == keyEnter) return Next::Restart;
  if (k != keyEsc) return Next::Stay;
  Console& c = console(p);
  setColour(c, 4, 0);
  clearScreen(c);
  writeText(c, "break-off", true);
  setColour(c, 1, 0);
  writeText(c, "Check all parts and try again", true);
  p.farewell = "break-off\nCheck all parts and try again\n";
  return Next::BreakOff;
}

// ---- the modes

// What each mode does in a turn of the loop; a row per mode, in the order of Mode.
struct ModeEntry {
  Mode mode;
  bool entryClock; // the date, time, band, mode and ADD of the entry line are refreshed each turn
  bool mainScreen; // the main screen stands (row 24 shows the keyer); the printout owns the screen
  bool polls;      // the loop polls for a key without waiting: the mode works between the polls
  bool ownEscape;  // Esc goes to the mode's keys even while CW is keyed (they stop it themselves)
  Next (*key)(Program&, KeyCode);
  Next (*work)(Program&); // after the key of each turn; nullptr: nothing
};

constexpr ModeEntry modeTable[] = {
    {Mode::EntryLine, true, true, false, false, dispatchKey, nullptr},
    {Mode::EditLine, false, true, false, false, editLineKey, nullptr},
    {Mode::DeleteConfirm, false, true, false, false, deleteConfirmKey, nullptr},
    {Mode::LogList, false, true, false, false, logListKey, nullptr},
    {Mode::NewContestQuestion, false, true, false, false, newContestAnswer, nullptr},
    {Mode::Printing, false, false, true, false, printingKey, printingWork},
    {Mode::PrintQuestion, false, false, false, false, printQuestionKey, nullptr},
    {Mode::TypedCw, true, true, false, true, typedCwKey, nullptr},
    {Mode::ErrorBox, false, true, false, false, errorBoxKey, nullptr},
};

constexpr bool inModeOrder() {
  int expected = 0;
  for (const ModeEntry& row : modeTable)
    if (static_cast<int>(row.mode) != expected++) return false;
  return expected == static_cast<int>(Mode::ErrorBox) + 1;
}
static_assert(inModeOrder(), "a row per mode, in the order of Mode");

const ModeEntry& entryOf(Mode m) { return modeTable[static_cast<size_t>(m)]; }

} // namespace

Mode currentMode(const Program& p) { return p.modes.stack[static_cast<size_t>(p.modes.depth - 1)]; }

void enterMode(Program& p, Mode m) {
  assert(p.modes.depth < static_cast<int>(p.modes.stack.size())); // no mode nests deeper
  p.modes.stack[static_cast<size_t>(p.modes.depth++)] = m;
}

void leaveMode(Program& p) {
  if (p.modes.depth > 1) --p.modes.depth; // the entry line stays at the bottom
}

bool mainScreenShown(const Program& p) {
  for (int i = 0; i < p.modes.depth; ++i)
    if (!entryOf(p.modes.stack[static_cast<size_t>(i)]).mainScreen) return false;
  return true;
}

Next dispatchKey(Program& p, KeyCode key) {
  for (const KeyEntry& e : keyTable) {
    if (key < e.first || key > e.last) continue;
    return e.when(p) ? e.action(p, key) : Next::Stay;
  }
  return Next::Stay;
}

void refreshClockFields(Program& p) {
  std::string d = clockDate(p.platform); // mm-dd-yyyy
  std::string t = clockTime(p.platform); // hh:mm:ss
  p.entry.work.date = d.substr(3, 2) + "." + d.substr(0, 2) + "." + d.substr(8, 2);
  p.entry.work.utc = t.substr(0, 5);
  putEntryText(p, qsoColumn.date, p.entry.work.date.view());
  putEntryText(p, qsoColumn.utc, p.entry.work.utc.view());
}

namespace {

// The devices the loop's wait watches, a row each: its descriptor and its next timer.
constexpr DeviceWait (*deviceTable[])(const Program&) = {
    rigDeviceWait,
    keyerDeviceWait,
};

constexpr int readAheadWaitMs = 200; // a pause this long with the indexes unread: they are read
constexpr int longestWaitMs = 1000;

double msToNextSecond(const Program& p) {
  double into = std::fmod(hostUtc(p.platform), 1.0);
  return std::clamp((1.0 - into) * 1000 + 2, 1.0, 1000.0);
}

} // namespace

std::vector<DeviceWait> deviceWaits(const Program& p) {
  std::vector<DeviceWait> waits;
  for (auto wait : deviceTable)
    if (DeviceWait w = wait(p); w.fd >= 0 || w.dueAtMs != neverDue) waits.push_back(w);
  return waits;
}

int loopWaitMs(const Program& p, std::span<const DeviceWait> devices) {
  const double now = monotonicMs(p.platform);
  // Idle with the indexes read ahead, the loop wakes for the clock's second.
  double due = now + (p.liveRows.prepared ? msToNextSecond(p) : readAheadWaitMs);
  for (const DeviceWait& d : devices) due = std::min(due, d.dueAtMs);
  due = std::min(due, frequencySyncDueAt(p));
  return static_cast<int>(std::clamp(std::ceil(due - now), 0.0, static_cast<double>(longestWaitMs)));
}

std::optional<KeyCode> waitForTurn(Program& p) {
  if (tonesPending(p)) {
    // Keys typed while a key's tones sound wait for their end, as they always have; only an
    // Esc that stops a message being keyed is taken at once.
    if (peekKey(p.platform) == keyEsc && keyerBusy(p)) return pollKey(p.platform);
    return std::nullopt;
  }
  if (entryOf(currentMode(p)).polls) return pollKey(p.platform);
  const std::vector<DeviceWait> devices = deviceWaits(p);
  return waitKey(p.platform, loopWaitMs(p, devices), devices);
}

Next loopTurn(Program& p, std::optional<KeyCode> key) {
  const Mode mode = currentMode(p);
  const ModeEntry& m = entryOf(mode);
  if (m.entryClock) {
    refreshClockFields(p);
    p.entry.work.qrg = "1.8";
    p.entry.work.mode = "CW";
    showEntryQrg(p); // the rig's kHz stays, also in a mode this turn's key enters
    putEntryText(p, qsoColumn.mode, p.entry.work.mode.view());
    putEntryText(p, qsoColumn.suffix, p.entry.work.suffix.view());
  }
  const bool sounding = tonesPending(p); // a key's tones: this turn sounds the next of them
  keyerTurn(p);
  rigTurn(p);
  const bool pause = !key && !m.polls && !sounding;
  if (pause) syncOwedFrequencyFile(p);
  Next next = Next::Stay;
  std::optional<KeyTurnLooks> keyLooks;
  if (key) keyLooks.emplace(p.platform.idleLooks); // the files as at the key's start
  if (key) {
    // Any other key ends the CQ's repeat and then does what it does; Esc while a message is
    // keyed, queued or repeated stops all of it in every mode, and does nothing else.
    if (*key != keyEsc) stopCqRepeat(p);
    const bool stopped = *key == keyEsc && !m.ownEscape && escapeStopsSending(p);
    if (!stopped && sounding) {
      // Any other key that comes while tones sound waits for their end (waitForTurn).
      p.platform.keyboard.buffer.push_front(*key);
      key.reset();
    } else if (!stopped) {
      next = m.key(p, *key);
    }
  }
  if (key) {
    if (next == Next::Leave) {
      leaveMode(p);
      next = Next::Stay;
    }
    if (currentMode(p) == Mode::EntryLine) {
      // The key's echo goes to the terminal before rows 24 and 25 are checked and drawn.
      if (liveRowsStale(p)) presentScreen(p.platform);
      refreshLiveRows(p);
    }
  }
  // A mode entered by this turn's key starts its work in the next turn.
  if (next == Next::Stay && m.work && currentMode(p) == mode) next = m.work(p);
  showKeyerState(p); // a key that redrew the screen has blanked row 24
  // Row 2 and the entry line's band: the modes over the entry line keep row 18 as they drew it.
  if (currentMode(p) == Mode::EntryLine) showStation(p);
  else if (mainScreenShown(p) && currentMode(p) != Mode::ErrorBox) showStationRow(p); // the box reads no file
  // Typing that never pauses: the owed frequency is synced once due, after the key's echo.
  if (!pause && monotonicMs(p.platform) >= frequencySyncDueAt(p)) {
    presentScreen(p.platform);
    syncOwedFrequencyFile(p);
  }
  // The tones of a key sound after what it drew; a restart or the end comes after all of them.
  if (next == Next::Stay)
    playNextTone(p);
  else
    playPendingTones(p);
  if (stateChecked || p.checkState) assertEntryState(p);
  return next;
}

// The state starts as a new run or clearAllState leaves it: only what the start itself sets.
void startUp(Program& p) {
  setToneTable(p);
  readColours(p);
  drawMainScreen(p);
  repairAtStartUp(p);
  loadTotals(p);
  showTotals(p);
  showRecentQsos(p);
  drawBlockCursor(p, qsoColumn.call);
  keepBackup(p);
}

void newContestKey(Program& p) {
  beep(p, p.tones.signal, 5);
  showMessage(p, "DELETE OLD CONTEST ? (Y/N)");
  enterMode(p, Mode::NewContestQuestion);
}

Next escapeKey(Program& p) {
  EntryState& e = p.entry;
  p.lookup.manualDxccPending = false;
  if (p.select.selectMode != SelectMode::Off) {
    // The selection ends; the entry line keeps its record but for the ADD value.
    showRecentQsos(p);
    e.work.suffix = "";
    p.select = {};
    e.entryField = EntryField::Call;
    e.callText.clear();
    eraseModeTag(p, 9);
    showEmptyCallField(p);
    blankMessage(p);
    beep(p, p.tones.signal, 1);
  } else if (fieldEscape(p) == Next::End) { // in the empty call field it ends the run
    return Next::End;
  }
  beep(p, p.tones.signal, 0.2);
  e.work.suffix = "";
  return Next::Stay;
}

void clearAllState(Program& p) {
  closePrinter(p.platform);
  p.modes = {};
  p.entry = {};
  p.select = {};
  p.edit = {};
  p.suffixIndex = 0;
  p.lookup = {};
  p.result = {};
  p.indexes = {}; // the files may change before the next start: it reads them afresh
  p.liveRows = {};
  p.greyline = {};
  p.logList = {};
  p.printout = {};
  p.colours = {};
  p.tones = {};
  p.toneOn = true;
  p.pendingTones.clear(); // a restart or the end has sounded them
  // utcOffset and the clock stay: a restart keeps the offset the operator has set.
}

Next leaveProgram(Program& p) {
  stopKeyer(p);
  clearAllState(p); // the host clock was never set: nothing to put back
  Console& c = console(p);
  setColour(c, 7, 0);
  clearScreen(c);
  return Next::End;
}

Next restartProgram(Program& p) {
  // The entry under way is dropped; runKavrin takes back what it listed (dropUnstoredEntry).
  closePrinter(p.platform);
  return Next::Restart;
}

void showErrorBox(Program& p) {
  std::string rule;
  for (int i = 0; i < 65; ++i) rule += "═";
  putText(p, 11, 7, "╔" + rule + "╗", 15, 1);
  putText(p, 12, 7, "║ < An error occurs...  please check all and start kavrind again > ║", 15, 1);
  putText(p, 13, 7, "║             Retry: <ENTER>        Stop kavrind: <ESC>            ║", 15, 1);
  putText(p, 14, 7, "╚" + rule + "╝", 15, 1);
  if (currentMode(p) != Mode::ErrorBox) enterMode(p, Mode::ErrorBox);
}

namespace {

// A restart or the end drops an entry under way: its list additions go first, so that no
// multiplier stays without its QSO. When that fails too, the files are left to the check at
// the next start-up; the way out never loops on it.
void dropUnstoredEntry(Program& p) {
  try {
    takeBackUnstoredEntry(p);
  } catch (const PlatformError&) {
    forgetCheckedFiles(p.platform);
  }
}

// A failure of the platform stops what was under way and shows the error box over it; the
// printer is closed first, so that a page it held is not lost.
void showFailure(Program& p, const PlatformError& err) {
  forgetCheckedFiles(p.platform); // the operation may have stopped half done
  try {
    closePrinter(p.platform);
  } catch (const PlatformError&) {
  }
  showRowNotice(p, err.what());
  showErrorBox(p);
}

// One turn, or the start-up and the first turn; a platform failure becomes the error box.
template <typename Step>
Next guarded(Program& p, Step step) {
  try {
    return step();
  } catch (const PlatformError& err) {
    showFailure(p, err);
    return Next::Stay;
  }
}

} // namespace

int runKavrin(Program& p) {
  // A file that is no log is never taken for a damaged one: its score would be rewritten and
  // the next QSO appended to it. Nothing is written, no backup made.
  std::string why;
  try {
    why = notALogReason(p.platform);
  } catch (const PlatformError& e) { // a log that cannot be read at all (a FIFO, a link in its place)
    p.farewell = std::string("kavrind: ") + e.what() + "\nNothing was written.\n";
    return 1;
  }
  if (!why.empty()) {
    p.farewell = std::string("kavrind: ") + logFile + " holds no QSO record, so this is no contest log (" + why +
                 ").\nNothing was written. Move " + logFile + " away to start a new contest here, or run\n"
                 "  kavrind repair --drop-damaged\nwhich keeps it in a backup and empties the log.\n";
    return 1;
  }
  // Only a new run starts from the host's offset; the restarts below keep the one set.
  p.utcOffset = startProgramClock(p.platform, p.config.utcOffset);
  // However the run ends, a message being keyed is stopped and the socket closed.
  struct KeyerGuard {
    Program& p;
    ~KeyerGuard() {
      stopKeyer(p);
      stopRig(p);
    }
  } keyerGuard{p};
  startRig(p);
  startKeyer(p);
  for (;;) {
    Next next = Next::Stay;
    try {
      next = guarded(p, [&p] {
        startUp(p);
        return loopTurn(p, std::nullopt); // the clock fields too, before the first wait for a key
      });
      while (next == Next::Stay) {
        std::optional<KeyCode> key = waitForTurn(p);
        next = guarded(p, [&p, key] { return loopTurn(p, key); });
        // A wait that ended without a key: the screen is complete, read the indexes ahead.
        if (!key && next == Next::Stay && currentMode(p) == Mode::EntryLine && !tonesPending(p))
          guarded(p, [&p] {
            prepareLiveChecks(p);
            return Next::Stay;
          });
      }
    } catch (const EndRequest&) {
      // No key can come any more: the printer keeps what it was given, and the run ends.
      try {
        closePrinter(p.platform);
      } catch (const PlatformError&) {
      }
      next = Next::BreakOff;
    }
    dropUnstoredEntry(p);
    if (next == Next::Restart) {
      clearAllState(p);
      continue;
    }
    try {
      syncPendingFiles(p.platform); // file rule 2
    } catch (const PlatformError&) {
      // Left to the check at the next start (file rule 6): there is no screen to tell it.
      forgetCheckedFiles(p.platform);
    }
    sealCheckpoint(p.platform);
    p.platform.keyboard.buffer.clear();
    return next == Next::End ? 0 : 1;
  }
}

} // namespace kavrin
