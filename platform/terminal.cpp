// terminal.cpp -- the real terminal behind the grid: the cells that changed are handed to
// ncursesw, which sends them with the codes of the terminal's description; input bytes are
// read from fd 0 and decoded here (curses never reads), resizes redraw, and the terminal can
// be handed to an editor and taken back.
//
// The terminal runs raw: ^C, ^Z, ^S and ^Q arrive as bytes and do nothing, so a stray key
// cannot kill or freeze the logger in the middle of a contest; it is left with Esc.
#include "platform/terminal.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cwchar>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#if __has_include(<ncursesw/curses.h>)
#include <ncursesw/curses.h>
#else
#include <curses.h>
#endif

namespace kavrin {

// ---- the pure parts ---------------------------------------------------------------------

ColourMode chooseColourMode(bool hasColours, int colours, int pairs) {
  if (!hasColours) return ColourMode::Mono;
  if (colours >= 16 && pairs >= 256) return ColourMode::Sixteen;
  if (colours >= 8 && pairs >= 64) return ColourMode::Eight;
  return ColourMode::Mono;
}

int cursesColour(int pcColour) {
  // PC order: black blue green cyan red magenta brown grey; curses swaps blue/red, cyan/brown.
  static constexpr int dark[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return dark[pcColour & 7] + (pcColour & 8);
}

int pairCount(ColourMode mode) {
  switch (mode) {
    case ColourMode::Sixteen: return 16 * 16 - 1;
    case ColourMode::Eight: return 8 * 8 - 1;
    case ColourMode::Mono: break;
  }
  return 0;
}

PairColours pairColours(int pair, ColourMode mode) {
  const int base = mode == ColourMode::Sixteen ? 16 : 8;
  return {pair / base, pair % base};
}

CellLook cellLook(const Cell& c, ColourMode mode) {
  const int fg = c.fg & 15;
  const int bg = c.bg & 15;
  CellLook look;
  look.ch = c.ch;
  look.blink = (c.fg & 16) != 0;
  // A blank's foreground only has to differ from the background (pair 0 is never used).
  auto blankOn = [&](int background, int base) {
    look.ch = ' ';
    look.blink = false;
    look.bold = false;
    look.pair = (background == 7 ? 0 : 7) * base + background;
  };
  switch (mode) {
    case ColourMode::Sixteen:
      if (fg == bg) blankOn(bg, 16);
      else look.pair = fg * 16 + bg;
      break;
    case ColourMode::Eight:
      if (fg == bg) {
        blankOn(bg & 7, 8);
      } else if ((fg & 7) == (bg & 7)) {
        // e.g. white on light grey: the same dark colour twice; grey or black shows the text
        look.pair = ((bg & 7) == 7 ? 0 : 7) * 8 + (bg & 7);
      } else {
        look.bold = fg >= 8;
        look.pair = (fg & 7) * 8 + (bg & 7);
      }
      break;
    case ColourMode::Mono:
      look.reverse = (bg & 7) != 0;
      if (fg == bg) {
        look.ch = ' ';
        look.blink = false;
      } else {
        look.bold = fg >= 8;
      }
      break;
  }
  return look;
}

std::vector<CellRun> changedRuns(const ScreenMirror& m, const Console& c) {
  static_assert(sizeof(Cell) == 3, "a row of cells is compared as bytes");
  std::vector<CellRun> runs;
  for (int row = 0; row < screenRows; ++row) {
    const size_t rowStart = static_cast<size_t>(row * screenCols);
    if (m.valid && std::memcmp(&m.shown[rowStart], &c.cells[rowStart], screenCols * sizeof(Cell)) == 0) continue;
    int start = -1;
    for (int col = 0; col <= screenCols; ++col) {
      const size_t i = static_cast<size_t>(row * screenCols + col);
      const bool changed = col < screenCols && (!m.valid || m.shown[i] != c.cells[i]);
      if (changed && start < 0) start = col;
      if (!changed && start >= 0) {
        runs.push_back({row + 1, start + 1, col - start});
        start = -1;
      }
    }
  }
  return runs;
}

void markShown(ScreenMirror& m, const Console& c) {
  m.shown = c.cells;
  m.valid = true;
}

char asciiGlyph(uint8_t ch) {
  // The letters 0x80-0xA7 without their accents: Ç ü é â ... ñ Ñ ª º.
  static constexpr char letters[] = "CueaaaaceeeiiiAAEaAooouuyOUcLYPfaiounNao";
  static_assert(sizeof letters - 1 == 0xA8 - 0x80);
  if (ch >= 32 && ch < 127) return static_cast<char>(ch);
  if (ch == 0 || ch == 0xFF) return ' ';
  if (ch >= 0x80 && ch < 0xA8) return letters[ch - 0x80];
  if (ch == 0xB3 || ch == 0xBA) return '|';
  if (ch == 0xC4) return '-';
  if (ch == 0xCD) return '=';
  if ((ch >= 0xB0 && ch <= 0xB2) || (ch >= 0xDB && ch <= 0xDF) || ch == 0xFE) return '#';
  if (ch >= 0xB4 && ch <= 0xDA) return '+';
  switch (ch) {
    case 0x18: case 0x1E: return '^'; // arrows and triangles
    case 0x19: case 0x1F: return 'v';
    case 0x1A: case 0x10: case 0xAF: return '>'; // and the guillemets
    case 0x1B: case 0x11: case 0xAE: return '<';
    case 0x07: case 0xFB: return '*'; // bullet, tick
    case 0xF9: case 0xFA: return '.';
    case 0xF1: return '+'; // plus-minus
    case 0xF8: return 'o';
    case 0xFD: return '2';
    case 0xE1: return 's';
    case 0xA8: return '?';
    case 0xAD: return '!';
    case 0xF6: return '/';
    default: return '?';
  }
}

char lineDrawingLetter(uint8_t ch) {
  // 0xB3 to 0xDA: the single, double and mixed lines, by the shape of each.
  static constexpr char lines[] = "xuuukkuxkjjjkmvwtqnttmlvwtqnvvwwmmllnnjl";
  static_assert(sizeof lines - 1 == 0xDB - 0xB3);
  if (ch >= 0xB3 && ch <= 0xDA) return lines[ch - 0xB3];
  if (ch >= 0xB0 && ch <= 0xB2) return 'a'; // shades: the checker board
  if (ch == 0xDB) return '0';               // the full block (the cursor)
  return 0;
}

GlyphTable chooseGlyphs(bool utf8, bool (*encodable)(char32_t)) {
  GlyphTable table;
  for (int i = 0; i < 256; ++i) {
    const auto ch = static_cast<uint8_t>(i);
    const char32_t u = cp437Table()[ch];
    Glyph& g = table[ch];
    if (utf8) {
      g = {GlyphKind::Unicode, u};
    } else if (ch >= 32 && ch < 127) {
      g = {GlyphKind::Ascii, u};
    } else if (ch != 0 && ch != 0xFF && encodable(u)) {
      g = {GlyphKind::Unicode, u};
    } else if (char letter = lineDrawingLetter(ch)) {
      g = {GlyphKind::LineDrawing, static_cast<char32_t>(letter)};
    } else {
      g = {GlyphKind::Ascii, static_cast<char32_t>(asciiGlyph(ch))};
    }
  }
  return table;
}

std::vector<std::string> tooSmallMessage(int cols, int rows) {
  const std::string text = "Kavrin needs a terminal of at least " + std::to_string(screenCols) +
                           " columns and " + std::to_string(screenRows) + " rows; this one has " +
                           std::to_string(cols) + "x" + std::to_string(rows) + ". Please enlarge it.";
  const size_t width = static_cast<size_t>(std::max(cols, 1));
  std::vector<std::string> lines;
  std::string line;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find(' ', pos);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(pos, end - pos);
    pos = end + 1;
    while (word.size() > width) { // a word wider than the terminal is cut
      if (!line.empty()) lines.push_back(std::move(line)), line.clear();
      lines.push_back(word.substr(0, width));
      word.erase(0, width);
    }
    if (line.empty()) {
      line = word;
    } else if (line.size() + 1 + word.size() <= width) {
      line += ' ' + word;
    } else {
      lines.push_back(std::move(line));
      line = word;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

int pollWait(int leftMs, double untilExpiryMs) {
  if (untilExpiryMs < 0) return leftMs;
  const int expiry = static_cast<int>(std::ceil(untilExpiryMs));
  return leftMs < 0 ? expiry : std::min(leftMs, expiry);
}

// ---- the terminal -----------------------------------------------------------------------

struct Terminal {
  SCREEN* screen = nullptr;
  bool open = false;
  bool suspended = false;
  GlyphTable glyphs{}; // chosen from the locale at the first start
  bool xterm = false;  // can be asked to send Esc before Alt keys
  ColourMode colourMode = ColourMode::Mono;
  ScreenMirror mirror;
  int messageCols = -1; // size the too-small message was drawn for; -1: not shown
  int messageRows = -1;
  struct sigaction oldWinch {};
  struct sigaction oldTerm {};
  struct sigaction oldHup {};
};

namespace {

Terminal theTerminal; // curses has one screen per process, and so has the logger
volatile sig_atomic_t resized = 0;
termios shellModes{};

void onWinch(int) { resized = 1; }

// Killed from outside: give the shell back a usable line discipline, then die as asked.
void onFatal(int sig) {
  tcsetattr(STDIN_FILENO, TCSANOW, &shellModes);
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

void catchFatal(int sig, struct sigaction& old) {
  sigaction(sig, nullptr, &old);
  if (old.sa_handler != SIG_DFL) return; // the program has its own plans for it
  struct sigaction sa {};
  sa.sa_handler = onFatal;
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, nullptr);
}

void releaseFatal(int sig, const struct sigaction& old) {
  struct sigaction now {};
  sigaction(sig, nullptr, &now);
  if (now.sa_handler == onFatal) sigaction(sig, &old, nullptr);
}

bool utf8Locale() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset && std::strcmp(codeset, "UTF-8") == 0;
}

// The user's character type decides what the terminal is sent: a terminal in a locale without
// UTF-8 (LANG=C, a Latin-1 locale) is sent no UTF-8.
bool useUserLocale() {
  if (utf8Locale()) return true;
  std::setlocale(LC_CTYPE, "");
  return utf8Locale();
}

bool encodableInLocale(char32_t u) {
  char bytes[MB_LEN_MAX];
  std::mbstate_t state{};
  return std::wcrtomb(bytes, static_cast<wchar_t>(u), &state) != static_cast<size_t>(-1);
}

// xterm's metaSendsEscape: Alt-1 as Esc 1 rather than an 8-bit character. The user's own
// setting is saved and restored.
void setMetaSendsEscape(const Terminal& t, bool on) {
  if (t.xterm) putp(on ? "\x1b[?1036s\x1b[?1036h" : "\x1b[?1036r");
}

pid_t openerPid = 0; // a forked child that calls exit() must not restore our terminal

void closeAtExit() {
  if (getpid() == openerPid) closeTerminal(&theTerminal);
}

void initColours(Terminal& t) {
  t.colourMode = ColourMode::Mono;
  if (!has_colors() || start_color() == ERR) return;
  t.colourMode = chooseColourMode(true, COLORS, COLOR_PAIRS);
  for (int pair = 1; pair <= pairCount(t.colourMode); ++pair) {
    const PairColours pc = pairColours(pair, t.colourMode);
    init_pair(static_cast<short>(pair), static_cast<short>(cursesColour(pc.fg)),
              static_cast<short>(cursesColour(pc.bg)));
  }
}

void takeNewSize(Terminal& t) {
  resized = 0;
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
    resizeterm(ws.ws_row, ws.ws_col);
  t.mirror.valid = false;
  t.messageCols = t.messageRows = -1;
  clearok(curscr, TRUE);
}

void showTooSmall(Terminal& t) {
  t.mirror.valid = false;
  if (t.messageCols == COLS && t.messageRows == LINES) return;
  t.messageCols = COLS;
  t.messageRows = LINES;
  werase(stdscr);
  wattrset(stdscr, A_NORMAL);
  const std::vector<std::string> lines = tooSmallMessage(COLS, LINES);
  const int top = std::max(0, (LINES - static_cast<int>(lines.size())) / 2);
  for (size_t i = 0; i < lines.size() && top + static_cast<int>(i) < LINES; ++i) {
    const int col = std::max(0, (COLS - static_cast<int>(lines[i].size())) / 2);
    mvwaddnstr(stdscr, top + static_cast<int>(i), col, lines[i].c_str(), COLS - col);
  }
  wrefresh(stdscr);
}

// A cell as curses's complex character: the glyph chosen for the locale, the look's attributes
// and colour pair.
cchar_t cursesCell(const Terminal& t, const Cell& cell) {
  const CellLook look = cellLook(cell, t.colourMode);
  attr_t attrs = A_NORMAL;
  if (look.bold) attrs |= A_BOLD;
  if (look.blink) attrs |= A_BLINK;
  if (look.reverse) attrs |= A_REVERSE;
  const Glyph& glyph = t.glyphs[look.ch];
  wchar_t text[CCHARW_MAX] = {static_cast<wchar_t>(glyph.ch), 0};
  if (glyph.kind == GlyphKind::LineDrawing) {
    // curses's own line-drawing character for the letter: the terminal's set, or its ASCII
    // stand-in where the description has no such letter.
    attr_t lineAttrs = 0;
    short unusedPair = 0;
    getcchar(NCURSES_WACS(static_cast<unsigned char>(glyph.ch)), text, &lineAttrs, &unusedPair, nullptr);
    attrs |= lineAttrs;
  }
  cchar_t cc{};
  setcchar(&cc, text, attrs, static_cast<short>(look.pair), nullptr);
  return cc;
}

} // namespace

Terminal* openTerminal() {
  Terminal& t = theTerminal;
  if (t.open) return &t;
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return nullptr;
  t.glyphs = chooseGlyphs(useUserLocale(), encodableInLocale);
  tcgetattr(STDIN_FILENO, &shellModes);
  t.screen = newterm(nullptr, stdout, stdin);
  if (!t.screen) return nullptr;
  set_term(t.screen);
  raw();
  noecho();
  nonl();
  keypad(stdscr, FALSE);
  intrflush(stdscr, FALSE);
  typeahead(-1); // curses must not hold back output because input is waiting: it never reads
  leaveok(stdscr, TRUE);
  curs_set(0);   // the logger draws its own block cursor
  initColours(t);
  // Until its screen has been left and taken back once, curses flushes its output at every
  // cursor move: a redraw would reach the terminal in a write per jump. Once taken back, a
  // redraw goes out in one write.
  endwin();
  wrefresh(stdscr);
  const char* term = std::getenv("TERM");
  t.xterm = term && std::strncmp(term, "xterm", 5) == 0;
  setMetaSendsEscape(t, true);

  struct sigaction sa {};
  sa.sa_handler = onWinch;
  sa.sa_flags = SA_RESTART; // other waits (an editor's end, a pipe) go on; poll() still wakes
  sigemptyset(&sa.sa_mask);
  sigaction(SIGWINCH, &sa, &t.oldWinch);
  catchFatal(SIGTERM, t.oldTerm);
  catchFatal(SIGHUP, t.oldHup);

  openerPid = getpid();
  static bool atExitSet = false;
  if (!atExitSet) atExitSet = std::atexit(closeAtExit) == 0;

  t.open = true;
  t.suspended = false;
  t.mirror.valid = false;
  t.messageCols = t.messageRows = -1;
  resized = 1; // take the real size before the first drawing
  return &t;
}

void closeTerminal(Terminal* t) {
  if (!t || !t->open) return;
  t->open = false;
  sigaction(SIGWINCH, &t->oldWinch, nullptr);
  releaseFatal(SIGTERM, t->oldTerm);
  releaseFatal(SIGHUP, t->oldHup);
  if (!t->suspended) {
    setMetaSendsEscape(*t, false);
    endwin();
  }
  t->suspended = false;
  delscreen(t->screen);
  t->screen = nullptr;
}

void presentScreen(Platform& p) {
  if (p.presenting) p.presenting();
  Terminal* t = p.terminal;
  if (!t || !t->open || t->suspended) return;
  if (resized) takeNewSize(*t);
  if (LINES < screenRows || COLS < screenCols) {
    showTooSmall(*t);
    return;
  }
  t->messageCols = t->messageRows = -1;
  const std::vector<CellRun> runs = changedRuns(t->mirror, p.console);
  if (runs.empty()) return;
  // Only the changed runs reach curses's window, each in one call; curses then compares them
  // with what the terminal shows and sends the difference in one write.
  if (!t->mirror.valid) werase(stdscr);
  std::array<cchar_t, screenCols> line{};
  for (const CellRun& run : runs) {
    const size_t first = static_cast<size_t>((run.row - 1) * screenCols + run.col - 1);
    for (size_t i = 0; i < static_cast<size_t>(run.length); ++i) line[i] = cursesCell(*t, p.console.cells[first + i]);
    mvwadd_wchnstr(stdscr, run.row - 1, run.col - 1, line.data(), run.length);
  }
  markShown(t->mirror, p.console);
  wnoutrefresh(stdscr);
  doupdate();
}

void suspendTerminal(Terminal* t) {
  if (!t || !t->open || t->suspended) return;
  setMetaSendsEscape(*t, false);
  endwin();
  t->suspended = true;
}

void resumeTerminal(Terminal* t) {
  if (!t || !t->open || !t->suspended) return;
  t->suspended = false;
  clearok(curscr, TRUE);
  wrefresh(stdscr); // back to the program's terminal modes, the old picture redrawn
  curs_set(0);
  setMetaSendsEscape(*t, true);
  t->mirror.valid = false;
  resized = 1; // the size may have changed meanwhile
}

void readTerminalKeys(Platform& p, int timeoutMs, std::span<const DeviceWait> devices) {
  Terminal* t = p.terminal;
  if (!t || !t->open || t->suspended) return;
  KeyDecoder& decoder = p.keyboard.decoder;
  const double start = hostMonotonicMs();
  std::vector<KeyCode> keys;
  // The terminal first, then the devices' descriptors: one poll for all of them.
  std::vector<pollfd> fds{{STDIN_FILENO, POLLIN, 0}};
  for (const DeviceWait& d : devices)
    if (d.fd >= 0) fds.push_back({d.fd, d.events, 0});
  for (;;) {
    if (resized) presentScreen(p);
    double now = hostMonotonicMs();
    expireKeys(decoder, now, keys);
    if (!keys.empty()) break;
    const int left = timeoutMs < 0 ? -1 : std::max(0, timeoutMs - static_cast<int>(now - start));
    for (pollfd& f : fds) f.revents = 0;
    const int ready = poll(fds.data(), fds.size(), pollWait(left, msUntilExpiry(decoder, now)));
    if (ready < 0 && errno != EINTR)
      throw PlatformError(std::string("terminal input: ") + std::strerror(errno));
    bool deviceReady = false;
    for (size_t i = 1; i < fds.size(); ++i) deviceReady = deviceReady || fds[i].revents != 0;
    if (ready > 0 && fds[0].revents != 0) {
      char bytes[512];
      const ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
      if (n > 0) {
        decodeKeys(decoder, std::string_view(bytes, static_cast<size_t>(n)), hostMonotonicMs(), keys);
        if (!keys.empty()) break;
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        throw EndRequest{}; // the terminal is gone: no key can ever come
      }
    }
    if (deviceReady) break; // the device's turn comes now; a half sequence waits on
    if (left == 0 || (left > 0 && hostMonotonicMs() - start >= timeoutMs)) break;
  }
  // While the terminal is too small the operator cannot see what the keys would do.
  if (t->messageCols >= 0) keys.clear();
  p.keyboard.buffer.insert(p.keyboard.buffer.end(), keys.begin(), keys.end());
}

} // namespace kavrin
