// screen.h -- the main screen, start-up and the key loop, the QSO entry line, and the
// operator's settings (colours, tones, UTC offset, suffix).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/analysis.h"
#include "logstore/logstore.h"
#include "platform/platform.h"
#include "reports/reports.h"

namespace kavrin {

struct Program;
struct Config;

// ---- the layout: where the areas and the fields of a QSO stand ------------------------------

// A QSO's fields have the same columns on the entry line and on the window rows.
struct QsoColumns {
  int call, dxcc, date, utc, qrg, mode, rstSent, rstRcvd, county, suffix;
};
inline constexpr QsoColumns qsoColumn{3, 17, 25, 36, 44, 50, 55, 61, 67, 75};
inline constexpr int entryRow = 18;                          // the entry line (and the edit line)
inline constexpr int windowTopRow = 4, windowBottomRow = 13; // the last ten QSOs, the newest at the bottom
inline constexpr int modeTagRow = 17, modeTagColumn = 7;     // "«EDIT»" / "«DEL»" in the frame
// The message area: row 23 from column 54 to the end, on cyan.
inline constexpr int messageRow = 23, messageColumn = 54, messageWidth = 27, messageBackground = 11;
// Below the frame: row 24 holds the worked-before line (columns 1-58) and the keyer's state
// (60-80); row 25 the known calls, or a notice.
inline constexpr int liveRow = 24, callsRow = 25;
// The totals panel: its six counts (QSOs, entities, their multiplier, counties, theirs, points)
// each in a place blanked before the count is written, so a shorter number leaves no digit.
inline constexpr int totalsRow = 15;
struct TotalsPlace {
  int col, width;
};
inline constexpr TotalsPlace totalsPlaces[6] = {{6, 6}, {22, 6}, {31, 5}, {50, 7}, {60, 6}, {70, 10}};
// The widths of a QSO's fields, as in the record. A field's block cursor stands at most one
// column past its end, so blanks as wide as the field behind it clear every place it had.
inline constexpr QsoColumns qsoWidth{11, 5, 8, 5, 3, 2, 3, 3, 5, 4};
// The frame's dividers between the fields (rows 3-18): two columns before each field but the call.
inline constexpr int dividerColumns[9] = {qsoColumn.dxcc - 2,    qsoColumn.date - 2,    qsoColumn.utc - 2,
                                          qsoColumn.qrg - 2,     qsoColumn.mode - 2,    qsoColumn.rstSent - 2,
                                          qsoColumn.rstRcvd - 2, qsoColumn.county - 2, qsoColumn.suffix - 2};

// ---- the modes of the loop --------------------------------------------------------------
//
// One loop waits for every key (runKavrin: waitForTurn, then loopTurn). The program is always
// in one mode, the top of a small stack: the error box stands over anything, a question over
// the mode it asks in. Every turn, in every mode: the entry line's clock fields where the mode
// shows them (the entry line only), the keyer's turn (its replies; its state on row 24
// wherever the main screen stands, the texts queued behind it, the CQ's repeat), Esc while
// a message is keyed, queued or repeated (it stops all of it and goes no further; typed CW
// takes its Esc itself), any other key ending the CQ's repeat, then the key to the mode's own
// table. A mode's handler returns what happens next; nothing is thrown to restart or end.
//
// The modes and what moves between them [the function that does it]:
//   EntryLine -> EditLine            Enter on a call found in the edit mode     [startEditLine]
//   EditLine -> EntryLine            Enter on the ADD field (stored), Esc       [editLineKey]
//   EntryLine -> DeleteConfirm       Enter on a call found in the delete mode   [enterCall]
//   DeleteConfirm -> EntryLine       Enter (deleted), Esc (kept)                [deleteConfirmKey]
//   EntryLine -> LogList             F7 with more than ten QSOs                 [listLog]
//   LogList -> EntryLine             Esc                                        [logListKey]
//   EntryLine -> NewContestQuestion  F1                                         [newContestKey]
//   NewContestQuestion -> EntryLine  any key; Y archives and empties the files  [newContestAnswer]
//   EntryLine -> Printing            F6 with a log                              [printContestLog]
//   Printing -> PrintQuestion        the last line of the result page or the control log [printingWork]
//   PrintQuestion -> Printing        Y to the control log                       [printQuestionKey]
//   Printing, PrintQuestion -> restart  Esc while printing; not Y to a question [printingKey, printQuestionKey]
//   PrintQuestion -> end             Y to "Exit kavrin ?"                       [printQuestionKey]
//   EntryLine -> TypedCw             Alt-K, Ctrl-K with a keyer set             [startTypedCw]
//   TypedCw -> EntryLine             Enter, Alt-K, Ctrl-K (the last word keyed), Esc (the keying stopped) [typedCwKey]
//   any -> ErrorBox                  a failure of the platform                  [showErrorBox]
//   ErrorBox -> restart, end         Enter, Esc                                 [errorBoxKey]
//   EntryLine -> restart, end        Alt-H; Esc in the empty call field         [helpKey, leaveProgram]
//
// Inside the entry line, the entry's fields (EntryField) and the F2 selection (SelectMode):
//   Call -> RstSent          Enter on a call with an entity          [enterCall, checkNewDxcc]
//   RstSent -> RstRcvd       Enter on a complete report              [enterRstSent]
//   RstRcvd -> County        Enter on a complete report; the entity listed [enterRstRcvd]
//   County -> Call           Enter: the QSO stored                   [enterCounty]
//   RstSent..County -> Call  Esc: the entry abandoned, its listing taken back [escapeKey, fieldEscape]
//   Off -> Edit -> Delete -> Edit   F2 on an empty entry line        [selectKey, showSelectPrompt]
//   Edit, Delete -> Off      Esc; the end of an edit or a delete     [escapeKey, editLineKey, deleteConfirmKey]
//
// The entry's state has a part per mode (below), each reset with `= {}` where it begins and
// where it ends [the function that does it]:
//   EntryState (the QSO typed)  ends at its commit, its Esc, F1's Y, the end of an F2 delete
//                               or edit; the next begins there [enterCounty, resetEntry,
//                               newContestAnswer, deleteConfirmKey, editLineKey: clearEntry]
//   SelectState (F2)            begins at F2 with the mode off; ends at Esc, an empty log, the
//                               end of the delete or the edit [selectKey, showSelectPrompt,
//                               escapeKey, deleteConfirmKey, editLineKey]
//   EditState (the edit line)   begins when the search has found the QSO, ends at its commit
//                               or Esc                    [startEditLine, editLineKey]
//   all three                   a start, a restart        [clearAllState]
// What lives on across them on purpose: the F3 cycle's place (Program::suffixIndex) outlives
// an abandoned entry; the entry line's record (its clock fields, an ADD value F3 set) stands
// through the F2 prompt and a search that found nothing, and Esc there blanks only its ADD
// value; the call the edit search typed is the edit line's call.
enum class Mode {
  EntryLine, EditLine, DeleteConfirm, LogList, NewContestQuestion, Printing, PrintQuestion, TypedCw, ErrorBox
};
// What a mode's key handler says happens next.
enum class Next {
  Stay,     // the mode goes on (or has itself entered another)
  Leave,    // the mode ends; the one below takes the keys again
  Restart,  // the start-up again, in this process
  End,      // the run ends (exit status 0)
  BreakOff, // the run ends after a failure (exit status 1)
};
struct Modes {
  std::array<Mode, 4> stack{Mode::EntryLine}; // the entry line at the bottom
  int depth = 1;
};

// F7: the log list's place in the log.
struct LogListState {
  std::unique_ptr<RecordFile> log; // 160.txt, open while the list stands
  long count = 0;                  // QSOs when the list began
  long bottom = 0;                 // the record on the bottom window row
};

// F6: how far the printout has come.
enum class PrintStage { LogPages, ControlQuestion, ControlLog, ExitQuestion };
struct PrintoutRun {
  PrintStage stage = PrintStage::LogPages;
  std::unique_ptr<RecordFile> file; // 160.txt for the log pages, 160sort.txt for the control log
  long count = 0;                   // records of that file
  long next = 1;                    // the record the next turn prints
  LogPager logPager;
  ControlPager controlPager;
  std::chrono::steady_clock::time_point shown{}; // the screen last handed to the terminal
};

// ---- state of the entry line and the loop ----------------------------------------------

// The field of the entry line (or of the edit line) that takes the keys.
enum class EntryField { Call = 1, RstSent, RstRcvd, County, Suffix }; // Suffix: the ADD field of an edit
// F2 selection: off, choosing a QSO to edit, choosing one to delete.
enum class SelectMode { Off, Edit, Delete };
// The field of the edit line that takes the keys, in the order it visits them; the date, the
// time and the report sent all stand in the entry line's second field (EntryField::RstSent).
enum class EditField { Call, Date, Time, RstSent, RstRcvd, County, Suffix };
constexpr EntryField entryFieldOf(EditField f) { // the entry line's field it stands in
  constexpr EntryField of[] = {EntryField::Call,    EntryField::RstSent, EntryField::RstSent, EntryField::RstSent,
                               EntryField::RstRcvd, EntryField::County,  EntryField::Suffix};
  return of[static_cast<size_t>(f)];
}

// The state of the QSO on the entry line, in three parts, one per mode that owns it; each is
// reset with `= {}` where its mode begins and where it ends, so that nothing of one QSO reaches
// the next.
// The entry line: the QSO being typed, from the empty call field to its commit or its Esc
// [clearEntry]. The F2 search types its call into `callText`, and the edit line types into
// the same fields of row 18 with the entry line's editors: `entryField`, `callText`, the
// reports, the county and `typingColumn` serve all three, and the end of an F2 delete or edit
// is the end of an entry too.
struct EntryState {
  EntryField entryField = EntryField::Call;
  std::string callText;    // the call as typed, upper case
  std::string rstSentText; // report sent as typed
  std::string rstRcvdText; // report received as typed
  std::string countyText;  // county as typed or proposed from base.txt
  bool countyProposed = false; // countyText is the program's proposal, not yet typed over
  int typingColumn = qsoColumn.call; // column of the next character of the call or date field
  QsoRecord work;          // the QSO being entered: the clock's fields each turn, F3's ADD
  EntityNews entityNews = EntityNews::Listed; // checkNewDxcc's verdict: a new one is listed at the report's Enter
  bool dxccListed = false;   // this entry appended its entity to dxcc.txt; its QSO is not stored yet
};
// F2: from the first F2 on an empty entry line to Esc, the end of the delete or of the edit
// [selectKey, escapeKey, deleteConfirmKey, editLineKey]; the edit line stands inside it.
struct SelectState {
  SelectMode selectMode = SelectMode::Off;
  int selectedRecord = 0;  // record found by the F2 search, 0 = none
  Field<11> searchKey;     // the call of the F2 search and of the delete
  QsoRecord foundQso;      // the QSO the search found, as the log holds it
};
// The edit line: from the found QSO taken to row 18 to its commit or Esc [startEditLine,
// editLineKey].
struct EditState {
  std::string dateText;    // date typed in the edit line
  std::string utcText;     // time typed in the edit line
  int utcColumn = qsoColumn.utc; // column of the next character of the time field
  std::string suffixText;  // ADD value typed in the edit line
  bool suffixProposed = false; // suffixText is the stored one, not yet typed over
  EditField editField = EditField::Call; // the entry line's `entryField` follows it (editFieldEntry)
  QsoRecord old;           // the QSO as 160.txt holds it: an untyped field keeps its value
  QsoRecord editRecord;    // new values collected by the edit line
};

// ColourSettings, the only record of farbe.set, 4 bytes, little-endian:
//   offset width field        content
//   0      2     logColour    signed 16-bit, colour of logged QSOs
//   2      2     frameColour  signed 16-bit, colour of the frame, source of derived colours
struct ColourSettings {
  int16_t logColour = 0;
  int16_t frameColour = 0;
  bool operator==(const ColourSettings&) const = default;
};
constexpr int colourRecordLength = 4;
// The colour of logged QSOs: the stored one when it is a colour (0-31, blinking included), else 7.
inline int logColourOf(const ColourSettings& c) { return c.logColour >= 0 && c.logColour <= 31 ? c.logColour : 7; }
std::array<uint8_t, 4> encodeColours(const ColourSettings& c);
ColourSettings decodeColours(const uint8_t* bytes);

// The beep frequencies every beep names; all 0 while the tone is off.
struct ToneTable {
  double signal = 4000;
  double notCall = 3000;
  double wrongCall = 2000;
  double no = 500;
  double morse = 700;
  double high = 1000;
  double middle = 800;
  double low = 600;
  double noMatch = 400;
};

// ---- mainscreen.cpp -- the main screen and its areas --------------------------------------

struct FrameColours {
  int clear, head, help, mult, points;
};
FrameColours frameColoursFor(int frameColour);

void putText(Program& p, int row, int col, std::string_view utf8, int fg, int bg);  // UTF-8 text
void putBytes(Program& p, int row, int col, std::string_view cp437, int fg, int bg); // CP437 bytes
void showMessage(Program& p, std::string_view text, int fg = 0); // the message area, on 11
void blankMessage(Program& p, int width = messageWidth);
void putEntryText(Program& p, int col, std::string_view cp437); // the entry line, in 15 on 0
void drawBlockCursor(Program& p, int col, int blanksAfter = 0); // the entry line, "█" in 30 on 0
void showEmptyCallField(Program& p);     // the cursor at the start of the call field, blanks behind
int frameBackground(const Program& p);   // the frame colour where it stands as a background
int frameForeground(const Program& p);   // the frame colour where it stands as a foreground
void eraseModeTag(Program& p, int width); // blanks over the F2 mode tag
void drawMainScreen(Program& p);
void showRecentQsos(Program& p);   // the last ten QSOs, the newest on the bottom row
void blankWindow(Program& p);      // the window rows as empty frame rows
void blankWindowRow(Program& p, int row);
void blankEntryLine(Program& p);
void showQsoRow(Program& p, int row, const QsoRecord& r, int colour); // window row format
// A QSO's fields on a window row: the entity and the county in colours of their own, or left
// undrawn with fieldNotShown.
constexpr int fieldNotShown = -1;
void showQsoFields(Program& p, int row, const QsoRecord& r, int colour, int dxccColour, int countyColour);
void loadTotals(Program& p);       // result.txt into the current result
void showTotals(Program& p);       // row 15
std::string utcOffsetText(int offset);
void showUtcOffset(Program& p);
void showToneMark(Program& p);

// ---- settings.cpp -- colours, tones, UTC offset, suffix ------------------------------------

void readColours(Program& p);
void colourKey(Program& p, KeyCode key); // Alt-1..7, Alt-F1..F7: set, save and redraw
void saveAndRedraw(Program& p);
void setToneTable(Program& p);           // the frequencies, or zeros while the tone is off
void toggleTone(Program& p);             // F8
void stepUtcOffset(Program& p);          // F5
void nextSuffix(Program& p);             // F3
// A tone at once; behind the tones still queued, when there are any, so that the order stays.
void beep(Program& p, double hz, double ticks);
// Plays a sequence of (tone, ticks) pairs with the given silences between: even positions
// sound at hz, odd positions are silences.
void beepPattern(Program& p, double hz, std::initializer_list<double> ticks);
// The same sequence, sounded by the loop one tone a turn: the keyer's and the rig's turns go
// on between them, and an Esc that stops a message being keyed acts at once. Every other key
// waits until the last tone has sounded. For a sequence that is the last thing a key does.
void queueTones(Program& p, double hz, std::initializer_list<double> ticks);
void queueTones(Program& p, std::initializer_list<Tone> tones); // each at its own pitch
bool tonesPending(const Program& p);
void playNextTone(Program& p);     // the next queued tone, if any
void playPendingTones(Program& p); // all of them, before a restart or the end

// ---- entry.cpp -- the QSO entry line -----------------------------------------------------

inline constexpr std::string_view usualReport = "599"; // proposed for both reports

void callFieldKey(Program& p, char ch);
void callFieldBackspace(Program& p);
void rstRcvdKey(Program& p, char ch);
void rstRcvdBackspace(Program& p);
void rstSentBackspace(Program& p);
void countyFieldKey(Program& p, char ch);
void countyFieldBackspace(Program& p);
void dateFieldKey(Program& p, char ch);
void dateFieldBackspace(Program& p);
void fieldKey(Program& p, char ch);      // a character for the field `entryField`
void fieldBackspace(Program& p);         // Backspace for the field `entryField`
void enterKey(Program& p);               // Enter for the field `entryField`
Next fieldEscape(Program& p);            // Esc for the field `entryField` outside the F2 modes
void enterCall(Program& p);
void enterRstSent(Program& p);
void enterRstRcvd(Program& p);
void enterCounty(Program& p);            // the commit
void showTypedCall(Program& p);          // the call as typed, the block cursor behind it
void resetEntry(Program& p);             // the entry abandoned: an empty entry line, the window redrawn
// The entry line's state as at the start (the F3 cycle keeps its place): an entry stored or
// abandoned, an F2 delete or edit ended.
void clearEntry(Program& p);
void refusalTones(Program& p, double hz); // a typed value refused: four short tones

// ---- lookup.cpp -- the entity of the call on the entry line, and the report-sent keys -------

void resolvePrefix(Program& p, std::string_view call); // into p.lookup, emptied first
void reportSentKey(Program& p, char key);              // digits, and P/N browsing

// ---- totals.cpp -- the score recounted from the files into p.result and result.txt ----------

void updateScore(Program& p);   // recount, show (row 15), store
void showScore(Program& p);     // recount and show, storing nothing
void recountResult(Program& p); // recount and store

// ---- entrywrites.cpp -- the writes of an entry and their undo ----------------------------

void appendNewDxcc(Program& p); // lookupDxcc into dxcc.txt when the new-DXCC flag is set
// Takes back the entity an entry under way has listed before its QSO was stored, when Esc, a
// restart or the end of the run drops the entry. Acts once: a failure is not tried again.
void takeBackUnstoredEntry(Program& p);

// ---- select.cpp, delete.cpp, edit.cpp -- F2: a logged QSO found, deleted or edited ----------

void showSelectPrompt(Program& p); // the mode tag and prompt; an empty log leaves the mode off
bool findSelectedQso(Program& p);  // the call typed: the found QSO shown (true), or "NO MATCH FOR"
// The delete confirmation: Enter deletes the found QSO and hands its marks on, Esc keeps it.
Next deleteConfirmKey(Program& p, KeyCode key);
// After the search of the edit: the edit line takes the keys until the last Enter stores the
// edited QSO (its marks repaired) or Esc leaves it as it was.
void startEditLine(Program& p);
Next editLineKey(Program& p, KeyCode key);

// ---- liverows.cpp -- rows 24 and 25 while a call is typed: worked before, super check partial

// Row 24, columns 1-58: the earlier QSO of a dupe, or the county base.txt will propose.
// Row 25: the known calls holding the typed call (from three characters on), or those one
// character away; a notice (a failure's reason, a failed backup) holds the row instead.
constexpr int workedLineWidth = 58;

// The greyline on row 24: the places of cty.dat, read in the first pause after the start, and
// the sunrise and sunset worked out for them (in the pauses, as far as no key waits).
struct Greyline {
  bool looked = false;              // the country file was looked for
  CountryPlaces places;             // not read: nothing of the greyline is shown
  std::optional<GeoPosition> home;  // the grid locator's centre, else the own call's place
  std::map<std::pair<double, double>, SunTimes> sun; // by latitude and longitude
  // A whole pass over the places found all of them fresh from `allFrom` until `allUntil`: the
  // pauses in between pass over none.
  double allFrom = 0, allUntil = -1;
  // The last text made, kept while its times hold: the next key of the same call costs no
  // formatting.
  struct Made {
    std::string entity, text;
    GeoPosition position;
    bool shortForm = false;
    double from = 0, until = -1;
    double checkedMs = -1e9; // the loop's monotonic clock when the times were last found holding
  } made;
};

struct LiveRows {
  bool checked = false;    // the rows were drawn for `shownCall`
  std::string shownCall;   // the call the rows show, "" = blank
  bool workedShown = false;  // row 24 holds a line of ours
  bool callsShown = false;   // row 25 holds a list of ours
  bool notice = false;       // a notice holds row 25
  bool noticeSawCall = false; // a call was typed while the notice stood
  bool prepared = false;     // the indexes were read ahead since the last key
};

// Row 25 in 15 on 4: the text (CP437). It stands until a call has been typed and the entry
// line is empty again; the super check partial list waits meanwhile.
void showRowNotice(Program& p, std::string_view cp437text);
// A notice made to fit `width` columns: the contest directory's files by their own names, and
// a path too long for the row cut at its start, so that the cause after it always shows.
std::string fittedNotice(std::string_view text, std::string_view contestDir, size_t width);
void refreshLiveRows(Program& p);   // after every key of the main loop
bool liveRowsStale(const Program& p); // the rows differ from what refreshLiveRows would draw
void clearLiveRows(Program& p);     // rows 24 (columns 1-58) and 25 blank, notice kept
void prepareLiveChecks(Program& p); // read the indexes ahead, while no key waits
// The long form of the greyline, "JA SR 21:32 SS 07:41  HOME SR 07:05 SS 15:21", or the short
// one beside a BASE line, "JA 2132/0741 HM 0705/1521"; "" without a country file or a place.
std::string greylineText(Program& p, std::string_view call, bool shortForm);
std::string activeScpFile(Program& p); // the MASTER.SCP in use, "" for none
bool scpEnabled(Program& p);

// ---- keyer.cpp -- the CW keys and the keyer's state on row 24 -----------------------------

// What Enter keys with `esm = on`: calling CQ (run) or answering one (search and pounce).
enum class RunMode { Run, SearchAndPounce };
// The keyer's work beyond the one text it keys: the texts waiting behind it, the CQ's repeat.
// It lives across restarts, as the link does.
struct KeyerRun {
  RunMode runMode = RunMode::Run;
  std::deque<std::string> queued; // texts to key, in order, once the one keyed has ended
  bool repeating = false;         // cw-repeat: the CQ goes again after its pause
  std::optional<double> repeatAt; // when the next CQ goes; none while the CQ is keyed
};
// How a text reaches the keyer: cutting in (the F-keys: what is keyed and queued is dropped),
// or behind what is keyed, as an operator keys the next step (Enter's messages, typed CW).
enum class KeyWay { CutIn, Queued };

bool keyerOn(const Program& p);         // a keyer is set (cw = cwdaemon:...)
void startKeyer(Program& p);            // opens the link to cwdaemon once a run, when set
void stopKeyer(Program& p);             // stops a message being keyed and closes the link
void keyerTurn(Program& p);             // each loop turn: cwdaemon's replies, row 24
DeviceWait keyerDeviceWait(const Program& p); // what the loop's wait watches for the keyer
void cwMessageKey(Program& p, KeyCode key); // F9-F12, Shift-F9, Insert, Shift-F11, Shift-F12: key the message
void cwSpeedKey(Program& p, KeyCode key);   // PgUp faster, PgDn slower
// Esc while a message is keyed, queued or the CQ repeats: all of it stopped, true.
bool escapeStopsSending(Program& p);
bool keyerBusy(const Program& p);       // a text keyed or queued, or the CQ repeating
bool keyCq(Program& p, KeyWay way);     // F9's message; with cw-repeat it repeats
std::string keyerStateText(const Program& p); // the 21 cells of row 24, columns 60-80
// A message of the settings with its placeholders filled from `v`, keyed the given way. False
// when nothing went out: a message keying {call} without one, an empty text (both shown), a
// keyer that failed (shown).
// The placeholders' values, held: the entry line they come from may be cleared before they key.
struct MessageValues {
  std::string myCall, call, exchange, rst;
  CwValues view() const { return {myCall, call, exchange, rst}; }
};
bool keyMessage(Program& p, std::string_view tmpl, const MessageValues& v, KeyWay way);
bool keyText(Program& p, std::string_view text, KeyWay way); // a text as it is, no placeholders
MessageValues entryValues(const Program& p); // the placeholders' values from the entry line
void stopCqRepeat(Program& p);          // any key: the CQ is not sent again
void noteRigCwReply(Program& p, const RigReply& reply); // cw = rig: rigctld's answer to a CW request
void showKeyerState(Program& p);

// ---- run.cpp -- the run from the entry line: Enter's messages, RUN and S&P, typed CW -------

// Alt-K: the text typed to the keyer, from Alt-K to its end [startTypedCw, typedCwKey]. It is
// given to the keyer a word at a time, at each blank and at the end.
struct TypedCw {
  std::string shown; // typed since Alt-K: what went to the keyer, then `word`
  std::string word;  // typed and not yet given to the keyer: Backspace takes it back
  size_t keyed = 0;  // the characters of `shown` the keyer has echoed as keyed (the WinKeyer)
  std::array<Cell, messageWidth> under{}; // the message area as it stood at Alt-K
};

bool esmOn(const Program& p);         // esm = on with a keyer set
// Enter in the entry line: the field's step as always; with esm, then the step's message.
void enterSendsMessage(Program& p);
void runModeKey(Program& p);          // Alt-R, Ctrl-R with esm: RUN and S&P in turn
void startTypedCw(Program& p);        // Alt-K, Ctrl-K with a keyer set: the typed-CW mode
Next typedCwKey(Program& p, KeyCode key);
// The typed text in the message area: "CW:" and its end. A keyer that echoes what it has
// keyed (the WinKeyer) redraws it here as the echo comes.
void showTypedCw(Program& p);
void noteTypedCwEcho(Program& p, std::string_view echo); // the WinKeyer keyed these: shown as keyed

// ---- station.cpp -- row 2: the rig through rigctld, the operating time left, the rate -------

// Row 2 between the title and the frame's end (columns 16-69): the rig's state on the left,
// the rate on the right, and with an operating limit the time left between them, the rate
// then in its short form. Cells of none stay as the main screen drew them.
inline constexpr int stationRow = 2;
inline constexpr int rigColumn = 16;
enum class StationParts { RigRate, RigLeftRate };
struct StationLayout {
  int rigWidth;              // "RIG 1832.50 CW" or "NO RIG", from rigColumn
  int leftColumn, leftWidth; // "LEFT  4:48"; width 0: no such part
  int rateColumn, rateWidth; // ends at column 69
  bool shortRate;            // "R 112/h H   45 L    7'" rather than "RATE 112/h HOUR   45 LAST    7'"
};
inline constexpr StationLayout stationLayouts[] = {
    {22, 0, 0, 39, 31, false},  // RigRate: no operating limit
    {19, 36, 10, 47, 23, true}, // RigLeftRate
};
static_assert(static_cast<int>(StationParts::RigLeftRate) == 1);
static_assert(stationLayouts[1].rateColumn + stationLayouts[1].rateWidth - 1 == 69);
static_assert(stationLayouts[0].rateColumn + stationLayouts[0].rateWidth - 1 == 69);
inline constexpr int rigWidth = stationLayouts[0].rigWidth; // the widest rig text

struct StationLine {
  LoggedTimes logged;        // the QSOs' times for the rate, kept between readings of 160.txt
  std::string rigShown;      // what the rig's cells show, "" = nothing of ours
  std::string rateShown;     // the same for the rate
  std::string leftShown;     // the same for the time left
  long leftChanges = -1;     // logChanges and the clock's minute of `operating`
  long leftMinute = 0;
  OperatingTime operating;   // the operating time as last computed
  bool qrgWide = false;      // the QRG field shows four digits (column 47 is ours)
  bool frequencyOwed = false; // a QSO's frequency is written, not yet synced
  double frequencyOwedAt = 0; // since when (the loop's monotonic clock)
};
// An owed frequency is synced in the next turn without a key, and this long after its QSO at
// the latest, whatever is typed: after the key's echo has gone out.
inline constexpr double frequencySyncMs = 500;

bool rigOn(const Program& p);          // a rig is set (rig = rigctld:...)
void startRig(Program& p);             // opens the link to rigctld once a run, when set
void stopRig(Program& p);              // closes it; an owed frequency is synced first
void rigTurn(Program& p);              // each loop turn: rigctld's answers, the CW through the rig
void syncOwedFrequencyFile(Program& p); // the owed frequency synced (a turn without a key, or due)
double frequencySyncDueAt(const Program& p); // when the owed frequency must be synced; neverDue
DeviceWait rigDeviceWait(const Program& p);  // what the loop's wait watches for the rig
long long qsoFrequency(Program& p);    // the rig's frequency for a QSO stored now; 0 = none
void noteFrequencyWritten(Program& p); // a QSO's frequency went to 160frq.txt unsynced
void showStation(Program& p);          // row 2 and the QRG field of the entry line
void showStationRow(Program& p);       // row 2 only: the modes over the entry line keep row 18
void showEntryQrg(Program& p);         // the QRG field: the rig's kHz, else the record's "1.8"
// Enter on a call field holding a frequency (1832 kHz, or 18325 in tenths): the rig is tuned
// there and the field emptied. False (nothing done) without a rig or outside the band.
bool tuneFromCallField(Program& p);
std::string rigStateText(const Rig& r); // the rig's cells: "RIG 1832.50 CW", "NO RIG"
std::string rateText(const OperatorRate& r, bool shortForm = false); // the rate's cells, "" for an empty log
std::string timeLeftText(const OperatingTime& t); // "LEFT  4:48", "OVER  0:12"; "" without a QSO or a limit
StationParts stationParts(const Program& p);      // the parts the settings give row 2
double clockNow(Program& p); // the clock's UTC in fractional minutes (clockMinute), whole seconds

// ---- maintenance.cpp -- F4 on the screen, the F1 screen reset -----------------------------

// The window blanked; outside the F2 modes also the totals and the call field, with the
// tones and messages of the reset.
void showContestReset(Program& p);
// F4 (not in the edit mode, and only for a log that is not empty): the merge and the sorted
// log with their messages and tones, each call on row 22; what the core did, or nothing when
// F4 did not write.
struct BaseAndSort {
  MergeResult merged;
  SortResult sorted;
};
std::optional<BaseAndSort> writeBaseAndSort(Program& p);
MergeResult mergeBaseShowingCalls(Program& p); // the core's mergeIntoBase, each call on row 22, the clock kept running
SortResult sortLogShowingCalls(Program& p);    // the core's buildSortedLog, each call on row 22

// ---- announce.cpp -- the checks of an entry, shown and sounded ---------------------------

bool checkDuplicate(Program& p);  // a dupe of the typed call: "ALREADY WORKED", back to the call; true
EditedCall checkEditedCall(Program& p); // the edit line's call: too short or a dupe is refused and shown
EntityNews checkNewDxcc(Program& p); // the entity's mark set; a new one is announced; the verdict
// Rows 7-9: the country box in 15 on `bg`, the name centred or "... is an ALL TIME NEW COUNTRY".
void showNewCountryBox(Program& p, std::string_view country, int bg, bool centred);
void proposeBaseCounty(Program& p); // the county base.txt knows for the call, into the county field
// The county's mark set, a new one announced; true when the commit lists the county in county.txt.
bool checkNewCounty(Program& p);

// ---- loop.cpp -- start-up, the loop and its modes, the error box --------------------------

void startUp(Program& p);
std::optional<KeyCode> waitForTurn(Program& p); // the mode's wait: a poll while printing
std::vector<DeviceWait> deviceWaits(const Program& p); // what each device asks of the wait
// How long the loop's wait may last: until the clock's next second (or the read-ahead of the
// indexes), a device's timer or the owed frequency's sync, whichever is first.
int loopWaitMs(const Program& p, std::span<const DeviceWait> devices);
Next loopTurn(Program& p, std::optional<KeyCode> key); // one turn of the loop in the current mode
Next dispatchKey(Program& p, KeyCode key);   // the entry line's key table
Mode currentMode(const Program& p);
void enterMode(Program& p, Mode m);          // on top of the current one
void leaveMode(Program& p);                  // back to the one below
bool mainScreenShown(const Program& p);      // no printout owns the screen
void refreshClockFields(Program& p);    // date and time into the work record and row 18
void newContestKey(Program& p);         // F1: the question
Next escapeKey(Program& p);             // Esc in the entry line
Next leaveProgram(Program& p);          // the end of the run, the screen cleared
void clearAllState(Program& p);
void showErrorBox(Program& p);          // the box, and its mode: Enter restarts, Esc ends
int runKavrin(Program& p);              // the whole run: start-up, loop, restarts; exit status
Next restartProgram(Program& p);        // closes what is open; the start-up follows

// ---- loglist.cpp -- F7: paging through the log in the window --------------------------------

bool listLog(Program& p);                       // false: ten QSOs or fewer, nothing shown
Next logListKey(Program& p, KeyCode key);       // Up, Down, PgUp, PgDn move; Esc ends

// ---- printout.cpp -- F6: the pages sent to the screen and the printer, the questions ----------

void printContestLog(Program& p);               // nothing for an empty log, else the printing mode
Next printingKey(Program& p, KeyCode key);      // Esc stops the printout: restart
Next printingWork(Program& p);                  // the next QSO between two polls of the keyboard
Next printQuestionKey(Program& p, KeyCode key); // Y goes on, any other key restarts

// ---- archive.cpp -- F1: kavrin.log extended and the contest files emptied --------------------

void extendArchiveLog(Program& p);
void resetContestFiles(Program& p);

// ---- startcheck.cpp -- the contest files checked at start-up --------------------------------

// Repairs what a stop in the middle of an operation left (checkAtStartUp) and says on row 25
// what it did; a sound contest is left untouched and row 25 blank.
void repairAtStartUp(Program& p);

// ---- statecheck.cpp -- the promises of the state table and the entry's state, checked -------

// Each promise of the state table and of EntryState, SelectState and EditState that the state
// breaks, named; empty when all hold.
std::vector<std::string> entryStateFaults(const Program& p);
// At the end of every loop turn in a debug build, and where Program::checkState asks (the test
// harness): a broken promise is a broken invariant, named on stderr before the program aborts.
void assertEntryState(const Program& p);

} // namespace kavrin
