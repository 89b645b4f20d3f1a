// platform.h -- what the logger needs of the machine: the 25x80 cell screen, the keyboard,
// tones, the printer, the clock and the file housekeeping of the contest directory.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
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
// Run the start-up again in this process (help text, printout, error box).
struct RestartRequest {};
// Leave the program; `code` is the process exit status.
struct EndRequest {
  int code = 0;
  std::string farewell; // text for the terminal once it is restored
};
// A scripted keyboard (tests) has no key left for a wait.
struct ScriptExhausted {};

// ---- cp437.cpp -- code page 437 text ---------------------------------------------------

std::string cp437(std::string_view utf8);        // UTF-8 to CP437 bytes; '?' where none fits
std::u32string_view cp437Table();                // the 256 Unicode characters of CP437
std::string cp437ToUtf8(std::string_view bytes); // CP437 bytes to UTF-8 (controls as glyphs)
std::string cp437ToUtf8Text(std::string_view bytes); // the same, but tab/FF/CR/LF stay bytes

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
constexpr KeyCode keyAltH = 290;
constexpr KeyCode keyF1 = 314; // F1-F8 are 314-321
constexpr KeyCode keyUp = 327;
constexpr KeyCode keyPgUp = 328;
constexpr KeyCode keyDown = 335;
constexpr KeyCode keyPgDn = 336;
constexpr KeyCode keyAltF1 = 359; // Alt-F1 to Alt-F7 are 359-365
constexpr KeyCode keyAlt1 = 375;  // Alt-1 to Alt-7 are 375-381
constexpr KeyCode keyF(int n) { return keyF1 + n - 1; }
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

// ---- the parts of the platform, and Platform itself -------------------------------------

// One step of a scripted keyboard: a key, or a hook run when the step is reached (tests use
// it to read the screen or move the clock in the middle of a run).
struct ScriptStep {
  KeyCode key = 0;
  std::function<void()> hook;
  bool typeAhead = false; // already typed while an operation runs (seen by a poll without wait)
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
  int fd = -1;          // open file, device or pipe
  int child = -1;       // pid of the command
};

// The clock is the host's local time plus an offset the program keeps; the host clock is
// never set. Tests use a fake host time that only moves when told.
struct Clock {
  bool fake = false;
  double fakeLocal = 0;  // fake host local time, seconds since 1970 in local-time reckoning
  long offset = 0;       // seconds added to the host's local time
};

// Faults injected by tests: the n-th write, rename, open or flush from now on fails (0 =
// never). Flushes are the syncs of the directory after a rename and of the printer file.
struct FaultPlan {
  int failWriteAt = 0;
  int failRenameAt = 0;
  int failOpenAt = 0;
  int failSyncAt = 0;
  int writes = 0;
  int renames = 0;
  int opens = 0;
  int syncs = 0;
};

struct Platform {
  Console console;
  Keyboard keyboard;
  Speaker speaker;
  Printer printer;
  Clock clock;
  FaultPlan faults;
  std::string dir = ".";    // the contest directory; every data file lives here
  Terminal* terminal = nullptr;
  std::vector<std::string> editorCalls; // help editor runs, in tests (no terminal)
};

// ---- terminal.cpp -- mirroring the grid to the terminal, reading its keys ---------------

Terminal* openTerminal();                  // ncursesw; nullptr when stdin/stdout is no tty
void closeTerminal(Terminal* t);           // restores the terminal
void presentScreen(Platform& p);           // send the cells that changed since the last time
void suspendTerminal(Terminal* t);         // hand the terminal to another program
void resumeTerminal(Terminal* t);          // and take it back, redrawing everything
// Wait up to timeoutMs for terminal input and decode it into p.keyboard.buffer.
void readTerminalKeys(Platform& p, int timeoutMs);

// ---- keyboard.cpp -- taking keys ---------------------------------------------------------

std::optional<KeyCode> pollKey(Platform& p);           // at once: a key already typed, or none
std::optional<KeyCode> waitKey(Platform& p, int timeoutMs); // a key, or none after the time
KeyCode waitAnyKey(Platform& p);                        // until a key comes

// ---- sound.cpp -- tones -------------------------------------------------------------------

void openSound(Speaker& s, SoundMode mode);
void closeSound(Speaker& s);
void playTone(Platform& p, double hz, double ticks); // returns when the tone has ended

// ---- printer.cpp -- the line printer -----------------------------------------------------

void printLine(Platform& p, std::string_view cp437text); // the text, then CR LF
void closePrinter(Platform& p);                          // flush and close; fails loudly
PrinterSettings parsePrinterSetting(std::string_view value); // "file:PATH", "device:PATH", "command:CMD"

// ---- clock.cpp -- date and time ----------------------------------------------------------

std::string clockDate(Platform& p);            // mm-dd-yyyy
std::string clockTime(Platform& p);            // hh:mm:ss
double secondsSinceMidnight(Platform& p);
void setTimeOfDay(Platform& p, std::string_view hmmss); // "h:mm:ss"; the date stays
void moveClockHours(Platform& p, int hours);   // the date moves along when midnight is crossed
void pauseSeconds(Platform& p, double seconds);
void setFakeTime(Platform& p, int year, int month, int day, int hour, int minute, int second);

// ---- files.cpp -- file housekeeping in the contest directory -----------------------------

std::string dataPath(const Platform& p, std::string_view name); // name inside the directory
// True for a name of the contest directory (relative, or under p.dir). Its files are never
// opened through a symbolic link; supplied data elsewhere (an installed share/ may be links) is.
bool inContestDirectory(const Platform& p, std::string_view name);
// Opens a file; with noFollow a symbolic link in its place fails as "a symbolic link, not a
// file". Returns the descriptor, or -1 with errno set for every other failure.
int openFile(const std::string& path, int flags, bool noFollow, unsigned mode = 0644);
void removeFile(Platform& p, std::string_view name);            // "del": a missing file is fine
void replaceFile(Platform& p, std::string_view from, std::string_view to); // atomic "ren" over
void syncDirectory(Platform& p); // flushes the directory's entries; a failure is reported
std::vector<std::string> listDirectory(Platform& p, unsigned long long& freeBytes);
// Run the user's editor on a file with the terminal handed over; no shell is involved.
void runEditor(Platform& p, const std::string& path);
// Count one write or rename against the fault plan; throws the injected failure.
void checkFault(Platform& p, int FaultPlan::*counter, int FaultPlan::*failAt, std::string_view what);

} // namespace kavrin
