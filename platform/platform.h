// platform.h -- what the logger needs of the machine: the 25x80 cell screen, the keyboard,
// tones, the printer, the clock and the file housekeeping of the contest directory.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kavrin {

// ---- failures and the ways out of the loop ----------------------------------------------

// A failure of the platform (a file or printer that cannot be used); shown in the error box.
struct PlatformError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// No key can ever come (the terminal is gone, or there is no keyboard): the run ends with
// exit status 1. The loop's own ways out (restart, end) are returned by the modes, not thrown.
struct EndRequest : std::runtime_error {
  EndRequest() : std::runtime_error("no keyboard is left") {}
};
// A scripted keyboard (tests) has no key left for a wait.
struct ScriptExhausted : std::runtime_error {
  ScriptExhausted() : std::runtime_error("the script of keys is used up") {}
};

// ---- cp437.cpp -- code page 437 text ---------------------------------------------------

std::string cp437(std::string_view utf8);        // UTF-8 to CP437 bytes; '?' where none fits
std::u32string_view cp437Table();                // the 256 Unicode characters of CP437
std::string cp437ToUtf8(std::string_view bytes); // CP437 bytes to UTF-8 (controls as glyphs)
std::string cp437ToUtf8Text(std::string_view bytes); // the same, but tab/FF/CR/LF stay bytes
// Capitals for "a"-"z" only: calls, codes and stored fields never depend on the locale.
char upperAscii(char c);
std::string upperAscii(std::string_view text);

// ---- console.cpp -- the screen as a grid of cells ---------------------------------------

constexpr int screenRows = 25;
constexpr int screenCols = 80;

struct Cell {
  uint8_t ch = ' '; // CP437 character
  uint8_t fg = 7;   // 0-15, 16-31 blinking
  uint8_t bg = 0;   // 0-15
  bool operator==(const Cell&) const = default;
};

struct Console {
  std::array<Cell, screenRows * screenCols> cells{}; // row-major, row 1 column 1 first
  int row = 1;                                       // cursor row 1-25
  int col = 1;                                       // cursor column 1-80; 81 = past column 80
  int fg = 7;                                        // current foreground 0-31
  int bg = 0;                                        // current background 0-15
};

void setScreenMode(Console& c);                       // 25 rows of 80 columns
void locate(Console& c, int row, int col);            // place the cursor
void setColour(Console& c, int fg, int bg);           // both colours
void setForeground(Console& c, int fg);
void setBackground(Console& c, int bg);
void writeText(Console& c, std::string_view cp437text, bool lineEnd = false);
void writeNumber(Console& c, long value, bool lineEnd = false); // " 12 " / "-3 "
void clearScreen(Console& c);                         // blanks in the current background
Cell& cellAt(Console& c, int row, int col);
const Cell& cellAt(const Console& c, int row, int col);
std::string numberText(long value);                   // the number form: sign place, digits, blank
std::string screenRow(const Console& c, int row);     // a row as UTF-8 text (for tests and dumps)
std::string screenDump(const Console& c);             // all 25 rows, one per line

// ---- keys.cpp -- key codes and the decoder of terminal input ---------------------------

using KeyCode = int; // a character's code, or 255 + the scan code of an extended key

constexpr KeyCode keyBackspace = 8;
constexpr KeyCode keyEnter = 13;
constexpr KeyCode keyEsc = 27;
constexpr KeyCode keyAltR = 274; // Alt-R: scan code 19
constexpr KeyCode keyAltH = 290;
constexpr KeyCode keyAltK = 292; // Alt-K: scan code 37
constexpr KeyCode keyCtrlK = 0x0B; // the control bytes of Ctrl-K and Ctrl-R, the second keys of Alt-K and Alt-R
constexpr KeyCode keyCtrlR = 0x12;
constexpr KeyCode keyF1 = 314; // F1-F8 are 314-321
constexpr KeyCode keyF9 = 322;  // F9 and F10 follow F8; F11 and F12 have codes of their own
constexpr KeyCode keyF10 = 323;
constexpr KeyCode keyF11 = 388;
constexpr KeyCode keyF12 = 389;
constexpr KeyCode keyUp = 327;
constexpr KeyCode keyPgUp = 328;
constexpr KeyCode keyDown = 335;
constexpr KeyCode keyPgDn = 336;
constexpr KeyCode keyAltF1 = 359; // Alt-F1 to Alt-F7 are 359-365
constexpr KeyCode keyAlt1 = 375;  // Alt-1 to Alt-7 are 375-381
constexpr KeyCode keyShiftF1 = 339; // Shift-F1 to Shift-F9 are 339-347
constexpr KeyCode keyShiftF11 = 390;
constexpr KeyCode keyShiftF12 = 391;
constexpr KeyCode keyInsert = 337;
constexpr KeyCode keyCtrlF1 = 349;  // Ctrl-F1 to Ctrl-F8 are 349-356
constexpr KeyCode keyF(int n) { return keyF1 + n - 1; }
constexpr KeyCode keyShiftF(int n) { return keyShiftF1 + n - 1; }
constexpr KeyCode keyCtrlF(int n) { return keyCtrlF1 + n - 1; }
constexpr KeyCode keyAltF(int n) { return keyAltF1 + n - 1; }
constexpr KeyCode keyAltDigit(int n) { return keyAlt1 + n - 1; }
constexpr bool isExtendedKey(KeyCode k) { return k > 255; }

constexpr double escapeTimeoutMs = 50; // a lone Esc is an Esc after this long

// Bytes from the terminal are decoded into keys; an incomplete sequence waits for more bytes
// until escapeTimeoutMs has passed since its first byte.
struct KeyDecoder {
  std::string pending;     // bytes of a sequence not yet complete
  double pendingSince = 0; // time of its first byte, in ms
};

void decodeKeys(KeyDecoder& d, std::string_view bytes, double nowMs, std::vector<KeyCode>& out);
void expireKeys(KeyDecoder& d, double nowMs, std::vector<KeyCode>& out); // time-outs only
double msUntilExpiry(const KeyDecoder& d, double nowMs); // < 0: nothing pending

// ---- the loop's one wait: what a device asks of it ---------------------------------------

// The loop waits in one poll on the terminal and every device's descriptor, until the first
// of their timers is due: a reply wakes it when it comes, an idle loop sleeps. Each device
// says what it waits for.
constexpr double neverDue = std::numeric_limits<double>::infinity();
struct DeviceWait {
  int fd = -1;               // a socket or port to watch; -1: none
  short events = 0;          // POLLIN, POLLOUT (an error or hang-up wakes the wait anyway)
  double dueAtMs = neverDue; // when its turn is due whatever comes (the loop's monotonic clock)
};

// ---- rigctl.cpp -- the rig through hamlib's rigctld over TCP -------------------------------

// rigctld's extended response protocol: a command sent as "+\\name args" LF is answered by a
// block of lines, the command's name with a colon first, then "Key: value" lines for a get
// command, and last "RPRT n" (0 done, a negative number a hamlib error). Nothing here waits:
// the socket is non-blocking, each request's block is read in a later turn, and a daemon that
// goes away is tried again every rigRetryMs with nothing kept of what it said before.
constexpr int rigDefaultPort = 4532;   // rigctld's own port
constexpr double rigPollMs = 500;      // the frequency and mode are asked at most this often
constexpr double rigRetryMs = 5000;    // a connection tried again after the daemon went away
constexpr double rigAnswerMs = 3000;   // a request unanswered this long: the daemon is gone
constexpr double rigFreshMs = 1000;    // a QSO takes a frequency at most this old
constexpr size_t rigReplyMax = 4096;   // a reply block longer than this is no reply
constexpr size_t rigReadMax = 4096;    // bytes read in one turn at most: a flood never holds the loop

struct RigTarget {
  bool on = false;                // off: no rig at all
  std::string host = "127.0.0.1"; // numeric address or host name
  int port = rigDefaultPort;
  bool operator==(const RigTarget&) const = default;
};
// "off", "rigctld", "rigctld:HOST", "rigctld:HOST:PORT" ("[::1]" for an IPv6 address);
// throws std::invalid_argument with a message for the user.
RigTarget parseRigSetting(std::string_view value);
// The "[:HOST[:PORT]]" after a daemon's name in its setting (rig = rigctld:..., cw =
// cwdaemon:...), "[::1]" for an IPv6 address; what is not given keeps its value. Throws `wrong`
// for a text of another form, and a message for the user, led by `setting`, for an IPv6
// address without brackets (`example` shows the form) or a port that is no number 1-65535.
void parseDaemonAddress(std::string_view rest, std::string_view setting, std::string_view example,
                        const std::invalid_argument& wrong, std::string& host, int& port);
// The sockaddr of a daemon's host and port for sockets of `sockType` (a name looked up here,
// at start only); its IPv4 address where it has both, since cwdaemon and rigctld -T 127.0.0.1
// listen on IPv4. False when the host does not resolve.
bool resolveDaemonAddress(const std::string& host, int port, int sockType, std::vector<uint8_t>& address);

// What the client knows of rigctld.
enum class RigLink {
  Off,        // no rig configured
  NoHost,     // the host name did not resolve at start
  Connecting, // the connection is under way
  Up,         // connected; the daemon answers
  Down,       // refused, closed, silent or garbled: tried again at retryAt
};
// The requests, each answered by one block.
enum class RigAsk { Frequency, Mode, Tune, Morse, StopMorse, Speed };
// The answer of a set request (tune, morse, stop, speed): its RPRT code.
struct RigReply {
  RigAsk ask;
  int code = 0; // 0 done; negative: hamlib's error (-11: the rig cannot do it)
};

struct Rig {
  int fd = -1;
  RigLink link = RigLink::Off;
  std::vector<uint8_t> address; // the resolved sockaddr, kept from start
  std::string out;               // bytes not yet sent
  std::string in;                // bytes of a block not yet whole
  std::deque<RigAsk> asked;      // requests sent or queued, whose blocks have not come
  double askedAt = 0;            // when the oldest of them went out (ms of the loop's monotonic clock)
  double deadline = 0;           // by when its block must come
  double nextPollAt = 0;         // the next question of the frequency and mode
  double retryAt = 0;            // the next connection after Down
  double connectingSince = 0;
  long long hz = 0;              // the last frequency answered, Hz; 0 = none since the connection
  std::string mode;              // the last mode answered, "" = none
  double answeredAt = 0;         // when the frequency was answered
};

// Resolves the host (a name only here, at start) and starts the connection. Never throws.
void openRig(Rig& r, const RigTarget& t, double nowMs);
void closeRig(Rig& r); // the connection closed and everything the daemon said forgotten
// One turn: the connection's progress, the bytes to send, the blocks that came (the
// frequency and mode taken), a request overdue, the next poll. Returns the answers of the
// set requests that came in this turn.
std::vector<RigReply> pollRig(Rig& r, double nowMs);
// The requests (queued; sent by the next pollRig). False when the rig is not connected.
bool tuneRig(Rig& r, long long hz, double nowMs);
bool sendRigMorse(Rig& r, std::string_view text, double nowMs);
bool stopRigMorse(Rig& r, double nowMs);
bool setRigSpeed(Rig& r, int wpm, double nowMs);
bool rigAnswering(const Rig& r);                   // connected and a frequency known
long long rigFrequencyAt(const Rig& r, double nowMs); // the frequency for a QSO: 0 when none or stale
// What the loop's wait watches for the rig: the socket (connecting, answers, bytes to send)
// and the next question, an answer overdue or the next connection.
DeviceWait rigWait(const Rig& r);

// ---- cwkeyer.cpp -- the CW keyer: text and commands for cwdaemon over UDP ----------------

// cwdaemon takes a datagram of plain text to key, or Esc and a letter for a request. It
// answers a reply request (Esc h TEXT, then the text to key in a datagram of its own) with
// "h" TEXT CR LF once that text has been keyed; an abort (Esc 4) it answers with "break".
constexpr int cwSpeedMin = 5;       // the speeds cwdaemon takes, in words per minute
constexpr int cwSpeedMax = 60;
constexpr int cwSpeedDefault = 24;  // cwdaemon's own default
constexpr int cwSpeedStep = 2;      // PgUp / PgDn
constexpr int cwDefaultPort = 6789; // cwdaemon's own port
constexpr size_t cwTextMax = 250;   // cwdaemon reads at most 256 bytes of a datagram

struct CwTarget {
  bool on = false;                // off: no keyer at all
  std::string host = "127.0.0.1"; // numeric address or host name
  int port = cwDefaultPort;
  bool viaRig = false;            // "rig": the rig keys the messages (rigctld's send_morse)
  std::string winkeyer = "";      // "winkeyer:DEVICE": the WinKeyer's serial port; "" for another keyer
  bool operator==(const CwTarget&) const = default;
};
// "off", "rig", "cwdaemon", "cwdaemon:HOST", "cwdaemon:HOST:PORT" ("[::1]" for an IPv6
// address), "winkeyer:DEVICE"; throws std::invalid_argument with a message for the user.
CwTarget parseCwSetting(std::string_view value);

// What the keyer knows of cwdaemon.
enum class CwLink {
  Off,      // no keyer configured
  Unknown,  // the socket is open, cwdaemon has not answered yet
  Ready,    // cwdaemon has answered
  Refused,  // nothing listens on the port (ICMP port unreachable)
  NoAnswer, // a message was not answered in time
  NoHost,   // the host name did not resolve at start
  Failed,   // the socket could not be made or a datagram not sent
  NoRig,    // cw = rig: rigctld does not answer
  RigCannot, // cw = rig: the rig refused a part (CwKeyer::refused says which)
  NoKeyer,  // cw = winkeyer: the port is gone or unusable, or the WinKeyer does not answer
};
// What one poll learned about the message being keyed.
enum class CwNews { None, Ended, Refused, NoAnswer };

// ---- winkeyer.cpp -- the WinKeyer: K1EL's host protocol on its serial port ----------------

// The WinKeyer (WK2, WK3; K1EL's "WinKeyer 2/3 IC Interface & Operation Manual") keys the text
// the host sends it by itself. The host writes commands (a byte below 0x20 and its
// parameters) and characters to key; the WinKeyer answers with single bytes: its version
// after Host Open, a status byte (110xxxxx) whenever its state changes, the speed pot
// (10xxxxxx: the knob over its minimum) when the knob moves or is asked for, and the echo of
// each character as it begins to key it.
constexpr int winkeyerBaud = 1200;          // the host speed: 8 data bits, no parity, 2 stop bits
constexpr int winkeyerPotMin = 10;          // the knob's range with winkeyer-pot = on
constexpr int winkeyerPotMax = 40;
constexpr double winkeyerRetryMs = 5000;    // a port gone or unusable is opened again this often
constexpr double winkeyerAnswerMs = 2000;   // Host Open unanswered this long: no WinKeyer there
constexpr double winkeyerBusyMs = 5000;     // a message neither busy nor echoed this long: no answer
constexpr size_t winkeyerReadMax = 64;      // bytes read in one turn: a flood never holds the keys
constexpr size_t winkeyerFloodBytes = 400;  // more in a second than 1200 baud carries (109/s): a flood
constexpr int winkeyerNonsenseMax = 16;     // bytes of nonsense (less the sound ones) before it is dropped

// One byte of the WinKeyer, as the protocol places it.
enum class WinkeyerEventKind {
  Version,  // the answer to Host Open: 20-29 a WK2, 30-39 a WK3
  Status,   // value: the status bits (busy, break-in, ...)
  Pot,      // value: the knob over the minimum set by Setup Speed Pot
  Echo,     // value: a character the WinKeyer has begun to key
  Nonsense, // value: a byte no WinKeyer sends there
};
struct WinkeyerEvent {
  WinkeyerEventKind kind;
  uint8_t value = 0;
  bool operator==(const WinkeyerEvent&) const = default;
};
struct WinkeyerDecoder {
  bool awaitingVersion = false; // Host Open was sent: the next byte below 0x80 is the version
};
// The WinKeyer's bytes as events; the decoder keeps whether the version is still owed.
std::vector<WinkeyerEvent> decodeWinkeyer(WinkeyerDecoder& d, std::string_view bytes);
bool winkeyerBusy(uint8_t status);        // a status byte's busy bit (a pushbutton report: false)
bool winkeyerPushbutton(uint8_t status);  // WK2 mode's pushbutton report, not the keyer's state

// The host's commands, as bytes.
std::string winkeyerHostOpen();          // Null commands that end any half command, then Host Open
std::string winkeyerSetup(int wpm, bool pot); // after the version: mode (serial echo), speed pot, speed
std::string winkeyerSpeed(int wpm);      // Set WPM Speed, clamped to cwSpeedMin-cwSpeedMax
std::string winkeyerClearBuffer();       // Clear Buffer: the keying stops at once
std::string winkeyerHostClose();         // Admin Host Close: the WinKeyer is left standing alone
// A message: Set WPM Speed, then its characters; cwdaemon's "+" and "-" become Buffered Speed
// Change 2 WPM up and down from the speed at that point (cancelled at the message's end), and
// its prosigns * = < ( ! & > (AR BT SK KN SN AS BK) Merge Letters.
std::string winkeyerMessage(std::string_view text, int wpm);
// The first sign of a message text the WinKeyer has nothing for, or 0 when it keys them all.
char winkeyerUnkeyable(std::string_view text);

// Why the WinKeyer cannot be used.
enum class WinkeyerFault {
  None,
  Missing,    // the device path does not exist
  NoAccess,   // it cannot be opened for want of permission (the dialout group)
  NotSerial,  // it is no character device, or not a terminal
  CannotOpen, // another failure to open or set it up
  Gone,       // unplugged: end of file, EIO, ENXIO, or the path vanished
  NoAnswer,   // Host Open or a message was not answered
  Nonsense,   // it keeps sending bytes no WinKeyer sends
  Flood,      // it sends more than its line can carry
};

struct Winkeyer {
  std::string device;         // the port's path as set
  bool pot = false;           // winkeyer-pot: the knob sets the speed
  WinkeyerFault fault = WinkeyerFault::None; // why it is not in use; None once it answered
  bool faultNew = false;      // the fault has not been told yet (the screen shows it once)
  WinkeyerDecoder decoder;
  int version = 0;            // its answer to Host Open; 0 before it came
  bool busy = false;          // its last status said busy
  bool awaitingBusy = false;  // a message was sent; neither busy nor an echo has come since
  double sentAt = 0;          // when it was sent (ms of the loop's clock)
  double openedAt = 0;        // when Host Open was sent
  double retryAt = 0;         // when the port is opened again after a fault
  double checkedAt = 0;       // when the path was last looked at
  uint64_t rdev = 0;          // the device the path named when it was opened
  std::string out;            // bytes not yet written
  std::string echoed;         // the characters of the current message the WinKeyer has keyed
  int nonsense = 0;           // nonsense bytes less sound ones
  double floodSince = 0;      // the start of the second the bytes are counted in
  size_t floodBytes = 0;      // bytes read in it
};

// What a turn of the WinKeyer brought.
struct WinkeyerNews {
  bool ended = false;         // the message has been keyed (busy, then not busy)
  bool speedChanged = false;  // the knob set a new speed
  std::string echo;           // characters keyed in this turn
};

struct CwKeyer;
// Opens the port (non-blocking, 1200 8N2 raw, DTR and RTS set where the device has them) and
// sends Host Open. Never throws: a failure stands in the fault, retried every winkeyerRetryMs.
void openWinkeyer(CwKeyer& k, std::string_view device, int speed, bool pot, double nowMs);
void closeWinkeyer(CwKeyer& k);  // Clear Buffer when keying, Host Close, the port closed
// One turn: the port opened again when due, the bytes written, at most winkeyerReadMax read
// and taken (version, busy and done, the knob, the echo), a silent or senseless WinKeyer dropped.
WinkeyerNews pollWinkeyer(CwKeyer& k, double nowMs);
bool sendWinkeyerText(CwKeyer& k, std::string_view text, double nowMs); // a message cuts in on one keyed
bool setWinkeyerSpeed(CwKeyer& k, int wpm, double nowMs); // Set WPM Speed, at once
bool clearWinkeyer(CwKeyer& k, double nowMs); // Esc: Clear Buffer, what was not yet written dropped
// What the loop's wait watches for the WinKeyer: its port (its bytes, and room for ours), and
// the next try of a port that went away, an answer overdue or the next look at the path.
DeviceWait winkeyerWait(const CwKeyer& k);

struct CwKeyer {
  int fd = -1;               // UDP socket connected to cwdaemon, or the WinKeyer's port; -1 when there is none
  std::vector<uint8_t> address; // cwdaemon's sockaddr, resolved at the start
  CwLink link = CwLink::Off;
  int speed = cwSpeedDefault; // words per minute
  bool sending = false;      // a message is being keyed: its reply has not come yet
  unsigned serial = 0;       // number of the last reply request
  double sentAt = 0;         // when the message went out, ms of the loop's monotonic clock
  double askedAt = 0;        // when its reply was last asked for
  size_t sentLength = 0;     // its length in characters
  int slowestSpeed = 0;      // the lowest speed while it is keyed
  std::string lastReply;     // the last datagram from cwdaemon, without CR LF
  RigAsk refused = RigAsk::Morse; // cw = rig, link RigCannot: the request the rig refused
  double endsAt = 0;         // cw = rig: when the message has been keyed, by its length
  double probedAt = 0;       // when cwdaemon was last sent the speed while idle
  bool refusedSinceProbe = false; // a refusal came back since that probe
  Winkeyer wk;               // cw = winkeyer: the protocol's state
};

// Resolves the host (a name only here, at start), connects the socket and sends the speed.
// Never throws: a failure stands in `link`.
void openKeyer(CwKeyer& k, const CwTarget& t, int speed, double nowMs);
void closeKeyer(CwKeyer& k);                 // aborts a message being keyed, closes the socket
// Keys a text: abort of the message being keyed, the speed, a reply request, the text.
// false when the datagrams could not be sent (`link` says why).
bool sendCwText(CwKeyer& k, std::string_view text, double nowMs);
bool setCwSpeed(CwKeyer& k, int wpm);        // Esc 2: the speed, clamped to cwdaemon's range
bool abortCw(CwKeyer& k);                    // Esc 4: stops the keying at once
// Reads what cwdaemon sent, without waiting (at most cwReadMax datagrams; a peer that sends
// more in one turn than any request asks for gets a new socket, on a port it does not know);
// ends the message at its reply, or when the reply is overdue. A connected UDP socket learns
// that the port has closed only from a datagram it sends, so while a message is keyed the
// reply is asked for again every cwReplyAskMs, and while none is, cwdaemon is sent the speed
// it has every cwProbeMs: it keys nothing and changes nothing, a port where nothing listens
// refuses it (Refused), and one that refuses it no more has a daemon again (Unknown).
CwNews pollKeyer(CwKeyer& k, double nowMs);
constexpr double cwReplyAskMs = 1000;
constexpr double cwProbeMs = 2000;
constexpr int cwReadMax = 8;
// What the loop's wait watches for the keyer: its socket, and the next request of the reply,
// the reply's deadline or the next probe.
DeviceWait keyerWait(const CwKeyer& k);
double cwReplyDeadline(const CwKeyer& k);    // by when the reply of the message must come
double cwKeyingMs(size_t characters, int wpm); // upper bound of the time to key a text
double morseMs(std::string_view text, int wpm);  // the time to key a text, PARIS timing

// ---- the parts of the platform, and Platform itself -------------------------------------

// One step of a scripted keyboard: a key, or a hook run when the step is reached (tests use
// it to read the screen or move the clock in the middle of a run).
struct ScriptStep {
  KeyCode key = 0;
  std::function<void()> hook;
  bool typeAhead = false; // already typed while an operation runs (seen by a poll without wait);
                          // a hook so marked runs at such a poll
};

struct Terminal; // terminal.cpp: the real terminal behind the grid

struct Keyboard {
  std::deque<KeyCode> buffer;         // decoded keys not yet taken
  KeyDecoder decoder;
  bool scripted = false;              // keys come from `script`, not from the terminal
  std::deque<ScriptStep> script;
};

struct Tone {
  double hz;    // 0 is silence
  double ticks; // 1/18.2 s
  bool operator==(const Tone&) const = default;
};
constexpr double ticksPerSecond = 18.2;

struct Sound; // sound.cpp: the sound device
enum class SoundMode { Record, Device, Silent };
struct Speaker {
  SoundMode mode = SoundMode::Record;
  std::vector<Tone> played; // every tone, in order (kept in every mode; tests read it)
  Sound* device = nullptr;  // open sound device, or none
};

enum class PrinterKind { File, Device, Command, Capture };
struct PrinterSettings {
  PrinterKind kind = PrinterKind::File;
  std::string target = "kavrin.prn"; // file or device path, or the command line
  bool utf8 = false;                  // CP437 bytes, or UTF-8 for a file a person reads
};
struct Printer {
  PrinterSettings settings;
  std::string captured; // bytes sent, in Capture mode
  std::string pending;  // lines not yet sent: they go out a page at a time
  long writeCalls = 0;  // write calls made to the file, device or pipe
  int fd = -1;          // open file, device or pipe
  int child = -1;       // pid of the command
};

// The time zone of the fake host clock: seconds east of UTC, and `summerOffset` from
// `summerFrom` up to `summerUntil` (instants in seconds since 1970).
struct FakeZone {
  long offset = 3600;       // Central European winter time unless a test sets another zone
  long summerOffset = 7200;
  double summerFrom = 0;    // no summer time while the two are equal
  double summerUntil = 0;
};

// The program's clock is the host's UTC plus the seconds the program moves it (the UTC
// offset of F5); the host clock is never set, and its time zone is read only when a run
// starts, so a change of the host's summer time during the night moves nothing. Tests use a
// fake host clock that only moves when told.
struct Clock {
  bool fake = false;
  double fakeUtc = 0;  // fake host clock, seconds since 1970
  FakeZone fakeZone;   // time zone of the fake host
  long offset = 0;     // seconds the program's clock runs ahead of the host's UTC
  // The loop's monotonic clock (the devices' deadlines and timers, the paced looks at the
  // files): the host's, or in tests a fake one that only moves when told.
  bool fakeMonotonic = false;
  double fakeMonotonicMs = 0;
};

// Faults injected by tests. Counted: the n-th write, rename, open or flush from now on fails
// (0 = never); flushes are the syncs of the directory after a rename and of the printer file.
// Named: the n-th write, rename or open of one file fails, however many other files are used
// meanwhile (start-up, the checks and the backups open more files as the program grows).
struct FaultPlan {
  int failWriteAt = 0;
  int failRenameAt = 0;
  int failOpenAt = 0;
  int failSyncAt = 0;
  int writes = 0;
  int renames = 0;
  int opens = 0;
  int syncs = 0;
  struct OnFile {
    int FaultPlan::*kind = nullptr; // &FaultPlan::writes, &FaultPlan::renames or &FaultPlan::opens
    std::string file; // as named in the contest directory ("160.txt", "backup/..."); a
                      // rename is named by the file it replaces, a whole-file write by its target
    int at = 1;       // the at-th of them fails
    int seen = 0;     // those counted so far
  };
  std::vector<OnFile> onFile;
};

// What a file looked like: enough to tell whether anyone wrote to it since (a write moves
// the change time, which no program can set back).
struct FileLook {
  bool exists = false;
  unsigned long long device = 0, inode = 0;
  long long size = 0, mtimeNs = 0, ctimeNs = 0;
  bool regular = false; // a regular file, not a folder or a device
  bool operator==(const FileLook&) const = default;
};

// The idle turns look at the files of the indexes at a pace: the look at a file that is there
// holds for a second, at one that is not for five (a file dropped into the directory is found
// that much later), and none across a change this program made. A key's turn looks at each
// file once: the checks of one key see the files as they were at its start, again short of a
// change of the program's own. Outside these turns every look is fresh, and refreshes what
// the turns hold.
constexpr double pacedLookMs = 1000, pacedMissingLookMs = 5000;
struct PacedLook {
  double atMs = 0;  // when it was looked at (the loop's monotonic clock)
  long changes = 0; // fileChangeCount then
  FileLook look;
  long keyTurn = 0; // the key's turn it was looked at in; 0 for none
};
struct IdleLooks {
  double nowMs = -1; // the idle turn under way; -1 outside one
  long keyTurn = 0;  // the key's turn under way (numbered from 1); 0 outside one
  long keyTurns = 0; // the key's turns so far
  std::map<std::string, PacedLook> seen; // by path
};
// A key's turn from its construction to its end (KeyTurnLooks turn{p.idleLooks};).
struct KeyTurnLooks {
  IdleLooks& looks;
  explicit KeyTurnLooks(IdleLooks& l) : looks(l) { looks.keyTurn = ++looks.keyTurns; }
  ~KeyTurnLooks() { looks.keyTurn = 0; }
  KeyTurnLooks(const KeyTurnLooks&) = delete;
  KeyTurnLooks& operator=(const KeyTurnLooks&) = delete;
};

// A file whose changes by this program are followed from a moment it was known to be sound:
// how it looked after the program's last change, and whether it is still as the program
// left it (false from the moment it was found otherwise before a change of the program's).
struct FollowedFile {
  FileLook look;
  bool asLeft = true;
};

struct Platform {
  Console console;
  Keyboard keyboard;
  Speaker speaker;
  Printer printer;
  Clock clock;
  FaultPlan faults;
  std::string dir = ".";    // the contest directory; every data file lives here
  std::string backupDir;    // the folder of the dated backups, absolute; "" = backup/ in dir
  Terminal* terminal = nullptr;
  std::vector<std::string> editorCalls; // help editor runs, in tests (no terminal)
  // Writes, renames and removals by this program, per file path: an in-memory index of a file
  // knows from it that the program changed the file, however coarse the file's time stamp.
  std::map<std::string, long> fileChanges;
  // The contest files followed since the check at start-up found them sound, by path.
  std::map<std::string, FollowedFile> followed;
  IdleLooks idleLooks;
  // The newest backup copy known to hold the contest files, with how the files and their
  // copies looked when it did (names in the contest directory); "" when none is known.
  std::string sameBackup;
  std::vector<std::pair<std::string, FileLook>> sameBackupLooks;
  // Open DirectorySyncBatch objects, and whether a rename within them awaits its sync.
  int directorySyncBatches = 0;
  bool directorySyncOwed = false;
  // Files written and not yet flushed to disk (paths as dataPath gives them): what follows
  // from the log is flushed by the next operation that needs it whole (syncPendingFiles).
  std::set<std::string> unsyncedFiles;
  long fileSyncs = 0; // files flushed to disk (fdatasync, fsync) by this program, for the tests
  std::function<void()> presenting; // tests: run by each presentScreen, with a terminal or not
};

// Counts a change of the file at `path` (as dataPath gives it) made by this program; called
// just before the change. A followed file that no longer looks as the program left it is no
// longer as left.
void noteFileChange(Platform& p, const std::string& path);
// Just after the change: a followed file looks as the program left it now (the open file
// `fd`, or the path when -1).
void noteFileChanged(Platform& p, const std::string& path, int fd = -1);
// The look of noteFileChange alone, without counting a change: before an open that may create
// the file.
void lookBeforeChange(Platform& p, const std::string& path);
// A look at the file at `path` itself (a link is not followed) by a reader that changes
// nothing: a followed file that no longer looks as the program left it is no longer as left.
FileLook lookAtFileUnchanged(Platform& p, const std::string& path);
long fileChangeCount(const Platform& p, const std::string& path);
FileLook lookAtFile(const std::string& path); // stat; a missing file does not exist
FileLook lookAtOpenFile(int fd);
// lookAtFile, or within an idle turn what an earlier look saw while it holds (IdleLooks).
FileLook lookAtFileAtPace(Platform& p, const std::string& path);

// ---- terminal.cpp -- mirroring the grid to the terminal, reading its keys ---------------

// Why the terminal of type `term` (TERM; null or empty: none given) cannot carry the screen,
// or "" when it can: no description of it in the terminfo database, or one that cannot place
// the cursor (dumb, a hardcopy terminal).
std::string terminalRefusal(const char* term);
Terminal* openTerminal();                  // ncursesw; nullptr when stdin/stdout is no tty
void closeTerminal(Terminal* t);           // restores the terminal
void presentScreen(Platform& p);           // send the cells that changed since the last time
void suspendTerminal(Terminal* t);         // hand the terminal to another program
void resumeTerminal(Terminal* t);          // and take it back, redrawing everything
// Wait up to timeoutMs for terminal input and decode it into p.keyboard.buffer; a device of
// `devices` that is ready ends the wait too.
void readTerminalKeys(Platform& p, int timeoutMs, std::span<const DeviceWait> devices = {});

// ---- keyboard.cpp -- taking keys ---------------------------------------------------------

std::optional<KeyCode> pollKey(Platform& p);           // at once: a key already typed, or none
std::optional<KeyCode> peekKey(Platform& p);           // the key pollKey would take, left in place
// A key, or none after the time or once a device of `devices` is ready.
std::optional<KeyCode> waitKey(Platform& p, int timeoutMs, std::span<const DeviceWait> devices = {});
bool keyWaiting(Platform& p); // a key has been typed and not yet taken (it stays buffered)

// ---- sound.cpp -- tones -------------------------------------------------------------------

void openSound(Speaker& s, SoundMode mode);
void closeSound(Speaker& s);
void playTone(Platform& p, double hz, double ticks); // returns when the tone has ended

// ---- printer.cpp -- the line printer -----------------------------------------------------

// The text, then CR LF. Lines collect until a form feed ends the page (or much has
// collected), and the page is then written at once; a failure is reported by the call that
// writes.
void printLine(Platform& p, std::string_view cp437text);
void flushPrinter(Platform& p);                          // send the collected lines now
void closePrinter(Platform& p);                          // flush and close; fails loudly
PrinterSettings parsePrinterSetting(std::string_view value); // "file:PATH", "device:PATH", "command:CMD"

// ---- clock.cpp -- date and time ----------------------------------------------------------

std::string clockDate(Platform& p);            // mm-dd-yyyy
std::string clockTime(Platform& p);            // hh:mm:ss
double secondsSinceMidnight(Platform& p);
void setTimeOfDay(Platform& p, std::string_view hmmss); // "h:mm:ss"; the date stays
void moveClockHours(Platform& p, int hours);   // the date moves along when midnight is crossed
void pauseSeconds(Platform& p, double seconds);
// The fake host clock shows this local time in its zone (tests).
void setFakeTime(Platform& p, int year, int month, int day, int hour, int minute, int second);
double hostUtc(const Platform& p);      // the host's clock, seconds since 1970
double hostMonotonicMs();               // the host's monotonic clock, ms
double monotonicMs(const Platform& p);  // the loop's monotonic clock, ms: the host's or the fake one
long hostZoneOffset(const Platform& p); // the host's offset from UTC now, seconds east
// The UTC offset of the screen (hours the clock is moved from the host's local time, -11 to
// 12) of a zone that many seconds east of UTC; a zone with a part hour gives its whole hours.
int utcOffsetOfZone(long secondsEast);
// Starts the program's clock for a run and gives the UTC offset it shows. Without a setting
// the clock is the host's true UTC; with one it is the host's local time moved that many
// hours (for a host whose time zone is set wrong).
int startProgramClock(Platform& p, std::optional<int> configuredOffset);

// ---- files.cpp -- file housekeeping in the contest directory -----------------------------

std::string dataPath(const Platform& p, std::string_view name); // name inside the directory
// True for a name of the contest directory (relative, or under p.dir). Its files are never
// opened through a symbolic link; supplied data elsewhere (an installed share/ may be links) is.
bool inContestDirectory(const Platform& p, std::string_view name);
// Opens a file; with noFollow (a file of the contest directory) whatever stands in its place
// that is no regular file fails at once as what it is: "a symbolic link, not a file", "a FIFO,
// not a file", a directory, a socket or a device. Returns the descriptor, or -1 with errno
// set for every other failure.
int openFile(const std::string& path, int flags, bool noFollow, unsigned mode = 0644);
// What stands at `path` when it is no regular file ("a FIFO", "a directory", "a symbolic
// link", "a socket", "a device"), for a refusal; nullptr for a file or for nothing there.
const char* notAFileAt(const std::string& path);
// The same for what a link at `path` leads to: a file outside the contest directory may be
// reached through a link, but is no device, FIFO, socket or directory.
const char* notAFileBehind(const std::string& path);
// The advisory lock of the contest directory (flock on its lock file `lockName`), so that one
// logger or writing command works there at a time; held while the descriptor is open (not
// by the programs it starts). Returns the descriptor, or -1 when another process holds it,
// with `holder` its process id as the lock file names it ("" when unknown). Throws
// PlatformError when the lock file cannot be made.
int lockContestDirectory(Platform& p, std::string_view lockName, std::string& holder);
void unlockContestDirectory(int fd);
void removeFile(Platform& p, std::string_view name);            // "del": a missing file is fine
void replaceFile(Platform& p, std::string_view from, std::string_view to); // atomic "ren" over
void syncDirectory(Platform& p); // flushes the directory's entries; a failure is reported
// Flushes the files written without a flush (unsyncedFiles) to disk; a failure is reported.
void syncPendingFiles(Platform& p);
// The renames made while one lives share one directory sync, made by finish() or, when a
// failure ends the operation early, by the destructor (whose own failure is not reported:
// the first one is). For an operation of several rebuilds where a stop between them is
// repaired by the start-up check anyway: each file is old or new and whole in any case.
class DirectorySyncBatch {
public:
  explicit DirectorySyncBatch(Platform& p) : platform(p) { ++p.directorySyncBatches; }
  DirectorySyncBatch(const DirectorySyncBatch&) = delete;
  DirectorySyncBatch& operator=(const DirectorySyncBatch&) = delete;
  ~DirectorySyncBatch();
  void finish();

private:
  Platform& platform;
  bool finished = false;
};
std::vector<std::string> listDirectory(Platform& p, unsigned long long& freeBytes);
// Run the user's editor on a file with the terminal handed over; no shell is involved.
void runEditor(Platform& p, const std::string& path);
// Count one write, rename or open (of `file`, when it has a name) against the fault plan;
// throws the injected failure.
void checkFault(Platform& p, int FaultPlan::*counter, int FaultPlan::*failAt, std::string_view what,
                std::string_view file = {});

} // namespace kavrin
