// loop.cpp -- start-up, the key loop with its key table, the new-contest question, Esc and
// leaving, and the error box that every platform failure ends in.
#include <sys/stat.h>

#include "screen/program.h"

namespace kavrin {

namespace {

bool noSelection(const Program& p) { return p.entry.selectMode == SelectMode::Off; }
bool always(const Program&) { return true; }
// The colour keys wait for an empty entry line outside the F2 modes.
bool colourAllowed(const Program& p) { return p.entry.selectMode == SelectMode::Off && p.entry.entryField == EntryField::Call; }

// The editor opens the directory's own copy: a slip in it must never change the supplied
// help that every later contest shows. A directory without one gets a copy first.
void helpKey(Program& p, KeyCode) {
  supplyMissingFile(p.platform, helpFile, p.config.dataDir);
  std::string local = dataPath(p.platform, helpFile);
  struct stat st{};
  std::string path = ::stat(local.c_str(), &st) == 0 ? local : p.config.dataDir + "/" + helpFile;
  runEditor(p.platform, path);
  restartProgram(p);
}

// F2 waits for an empty entry line. Once the call of an entry is accepted its entity may
// already be in dxcc.txt; an armed mode would make the checks of the rest of the entry act as
// in an edit, and its Esc would skip the undo of the list additions. Abandoning the entry
// instead would throw away a QSO in the middle of a contact, so F2 is refused until the entry
// is stored or abandoned with Esc; nothing of the entry changes.
void selectKey(Program& p, KeyCode) {
  if (p.entry.selectMode == SelectMode::Off && p.entry.entryField != EntryField::Call) {
    showMessage(p, "FINISH OR ESC THE QSO...   ");
    beep(p, p.tones.no, 2);
    return;
  }
  // Off and Delete go to Edit, Edit to Delete.
  p.entry.selectMode = p.entry.selectMode == SelectMode::Edit ? SelectMode::Delete : SelectMode::Edit;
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

void listKey(Program& p, KeyCode) {
  listLog(p);
  p.entry.work.suffix = "";
}

void characterKey(Program& p, KeyCode k) { fieldKey(p, static_cast<char>(k)); }

struct KeyEntry {
  KeyCode first, last;
  bool (*when)(const Program&);
  void (*action)(Program&, KeyCode);
};

// Keys not in the table do nothing; an entry whose condition fails does nothing either.
constexpr KeyEntry keyTable[] = {
    {keyEsc, keyEsc, always, [](Program& p, KeyCode) { if (!escapeStopsSending(p)) escapeKey(p); }},
    {keyBackspace, keyBackspace, always, [](Program& p, KeyCode) { fieldBackspace(p); }},
    {'/', 'Z', always, characterKey}, // '/', the digits, the capitals and the signs between them
    {'a', 'z', always, characterKey},
    {keyEnter, keyEnter, always, [](Program& p, KeyCode) { enterKey(p); }},
    {keyAltH, keyAltH, always, helpKey},
    {keyF(1), keyF(1), always, [](Program& p, KeyCode) { newContestKey(p); }},
    {keyF(2), keyF(2), always, selectKey},
    {keyF(3), keyF(3), always, [](Program& p, KeyCode) { nextSuffix(p); }},
    {keyF(4), keyF(4), always, baseKey},
    {keyF(5), keyF(5), always, [](Program& p, KeyCode) { stepUtcOffset(p); }},
    {keyF(6), keyF(6), always, [](Program& p, KeyCode) { printContestLog(p); }},
    {keyF(7), keyF(7), noSelection, listKey},
    {keyF(8), keyF(8), always, [](Program& p, KeyCode) { toggleTone(p); }},
    {keyF9, keyF10, always, cwMessageKey},
    {keyF11, keyF12, always, cwMessageKey},
    // Second keys of the CW messages: Shift-F9, Insert (GTK takes Shift-F10), Shift-F11, Shift-F12.
    {keyShiftF(9), keyShiftF(9), always, cwMessageKey},
    {keyInsert, keyInsert, always, cwMessageKey},
    {keyShiftF11, keyShiftF12, always, cwMessageKey},
    {keyPgUp, keyPgUp, always, cwSpeedKey},
    {keyPgDn, keyPgDn, always, cwSpeedKey},
    {keyAltDigit(1), keyAltDigit(7), colourAllowed, colourKey},
    {keyAltF(1), keyAltF(7), colourAllowed, colourKey},
    // Second keys, for desktops that keep the Alt keys or F1 for themselves: Shift-F1..F7 are
    // Alt-F1..F7, Ctrl-F1..F7 are Alt-1..7, Shift-F8 is F1 and Ctrl-F8 is Alt-H.
    {keyShiftF(1), keyShiftF(7), colourAllowed,
     [](Program& p, KeyCode k) { colourKey(p, keyAltF(k - keyShiftF1 + 1)); }},
    {keyCtrlF(1), keyCtrlF(7), colourAllowed,
     [](Program& p, KeyCode k) { colourKey(p, keyAltDigit(k - keyCtrlF1 + 1)); }},
    {keyShiftF(8), keyShiftF(8), always, [](Program& p, KeyCode) { newContestKey(p); }},
    {keyCtrlF(8), keyCtrlF(8), always, helpKey},
};

} // namespace

void dispatchKey(Program& p, KeyCode key) {
  for (const KeyEntry& e : keyTable) {
    if (key < e.first || key > e.last) continue;
    if (e.when(p)) e.action(p, key);
    return;
  }
}

void refreshClockFields(Program& p) {
  std::string d = clockDate(p.platform); // mm-dd-yyyy
  std::string t = clockTime(p.platform); // hh:mm:ss
  p.entry.work.date = d.substr(3, 2) + "." + d.substr(0, 2) + "." + d.substr(8, 2);
  p.entry.work.utc = t.substr(0, 5);
  putEntryText(p, qsoColumn.date, p.entry.work.date.view());
  putEntryText(p, qsoColumn.utc, p.entry.work.utc.view());
}

void loopTurn(Program& p, std::optional<KeyCode> key) {
  refreshClockFields(p);
  p.entry.work.qrg = "1.8";
  p.entry.work.mode = "CW";
  putEntryText(p, qsoColumn.qrg, p.entry.work.qrg.view());
  putEntryText(p, qsoColumn.mode, p.entry.work.mode.view());
  putEntryText(p, qsoColumn.suffix, p.entry.work.suffix.view());
  keyerTurn(p);
  rigTurn(p);
  if (key) {
    dispatchKey(p, *key);
    refreshLiveRows(p);
  } else {
    idleTurn(p);
  }
  showKeyerState(p); // a key that redrew the screen has blanked row 24
  showStation(p);    // and row 2
}

// The state starts as a new run or clearAllState leaves it: only what the start itself sets.
void startUp(Program& p) {
  setToneTable(p);
  readColours(p);
  drawMainScreen(p);
  showStartUpCheck(p);
  loadTotals(p);
  showTotals(p);
  showRecentQsos(p);
  drawBlockCursor(p, qsoColumn.call);
  keepBackup(p);
}

void newContestKey(Program& p) {
  beep(p, p.tones.signal, 5);
  showMessage(p, "DELETE OLD CONTEST ? (Y/N)");
  KeyCode k = waitAnyKey(p.platform);
  if (k != 'Y' && k != 'y') {
    beep(p, p.tones.no, 2);
    blankMessage(p);
    return;
  }
  extendArchiveLog(p);
  showContestReset(p);
  resetContestFiles(p);
  clearWorkRecord(p);
  p.lookup.manualDxccPending = false; // a browsed entity of the old contest is gone too
  loadTotals(p);
  showTotals(p);
  showMessage(p, "O.K. READY ...             ");
  p.entry.entryField = EntryField::Call;
  showEmptyCallField(p);
}

void escapeKey(Program& p) {
  EntryState& e = p.entry;
  p.lookup.manualDxccPending = false;
  e.selectedRecord = 0;
  if (e.selectMode != SelectMode::Off) {
    showRecentQsos(p);
    e.work.suffix = "";
    e.selectMode = SelectMode::Off;
    e.entryField = EntryField::Call;
    e.callText.clear();
    eraseModeTag(p, 9);
    showEmptyCallField(p);
    blankMessage(p);
    beep(p, p.tones.signal, 1);
  } else {
    fieldEscape(p); // in the empty call field it ends the run
  }
  beep(p, p.tones.signal, 0.2);
  e.work.suffix = "";
}

void clearAllState(Program& p) {
  closePrinter(p.platform);
  p.entry = {};
  p.lookup = {};
  p.result = {};
  p.indexes = {}; // the files may change before the next start: it reads them afresh
  p.liveRows = {};
  p.colours = {};
  p.tones = {};
  p.toneOn = true;
  // utcOffset and the clock stay: a restart keeps the offset the operator has set.
}

void leaveProgram(Program& p) {
  stopKeyer(p);
  clearWorkRecord(p);
  clearAllState(p); // the host clock was never set: nothing to put back
  Console& c = console(p);
  setColour(c, 7, 0);
  clearScreen(c);
  throw EndRequest{0, ""};
}

void restartProgram(Program& p) {
  // The entry under way is dropped; runKavrin takes back what it listed (dropUnstoredEntry).
  closePrinter(p.platform);
  throw RestartRequest{};
}

void showErrorBox(Program& p) {
  std::string rule;
  for (int i = 0; i < 65; ++i) rule += "═";
  putText(p, 11, 7, "╔" + rule + "╗", 15, 1);
  putText(p, 12, 7, "║ < An error occurs...  please check all and start kavrind again > ║", 15, 1);
  putText(p, 13, 7, "║             Retry: <ENTER>        Stop kavrind: <ESC>            ║", 15, 1);
  putText(p, 14, 7, "╚" + rule + "╝", 15, 1);
  for (;;) {
    KeyCode k = waitAnyKey(p.platform);
    if (k == keyEnter) return;
    if (k == keyEsc && escapeStopsSending(p)) continue;
    if (k == keyEsc) {
      Console& c = console(p);
      setColour(c, 4, 0);
      clearScreen(c);
      writeText(c, "break-off", true);
      setColour(c, 1, 0);
      writeText(c, "Check all parts and try again", true);
      throw EndRequest{1, "break-off\nCheck all parts and try again\n"};
    }
  }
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

} // namespace

int runKavrin(Program& p) {
  // A file that is no log is never taken for a damaged one: its score would be rewritten and
  // the next QSO appended to it. Nothing is written, no backup made.
  if (std::string why = notALogReason(p.platform); !why.empty()) {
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
    try {
      try {
        startUp(p);
        loopTurn(p, std::nullopt); // the clock fields too, before the first wait for a key
        for (;;) {
          std::optional<KeyCode> key = waitKey(p.platform, keyerWaitMs(p));
          loopTurn(p, key);
          // A wait that ended without a key: the screen is complete, read the indexes ahead.
          if (!key) prepareLiveChecks(p);
        }
      } catch (const RestartRequest&) {
        dropUnstoredEntry(p);
        clearAllState(p);
      } catch (const PlatformError& err) {
        forgetCheckedFiles(p.platform); // the operation may have stopped half done
        try {
          closePrinter(p.platform);
        } catch (const PlatformError&) {
        }
        showRowNotice(p, err.what());
        showErrorBox(p);
        dropUnstoredEntry(p);
        clearAllState(p);
      }
    } catch (const EndRequest& end) {
      dropUnstoredEntry(p); // the printout's exit, or Esc in the error box
      try {
        syncPendingFiles(p.platform); // file rule 2
      } catch (const PlatformError&) {
        // Left to the check at the next start (file rule 6): there is no screen to tell it.
        forgetCheckedFiles(p.platform);
      }
      sealCheckpoint(p.platform);
      p.platform.keyboard.buffer.clear();
      if (!end.farewell.empty()) p.farewell = end.farewell;
      return end.code;
    }
  }
}

} // namespace kavrin
