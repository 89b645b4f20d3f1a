// terminal.h -- the parts of the terminal mirror that need no terminal: how a cell is shown
// in the colours a terminal has, which cells must be sent, and the too-small message.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace kavrin {

// Sixteen: 16 colours in 255 pairs. Eight: 8 colours, bright foregrounds in bold, bright
// backgrounds shown dark. Mono: no colours, a light background shown reversed.
enum class ColourMode { Mono, Eight, Sixteen };

ColourMode chooseColourMode(bool hasColours, int colours, int pairs);
int cursesColour(int pcColour); // PC colour 0-15 to the curses colour number (blue and red swap)

struct CellLook {
  uint8_t ch = ' '; // CP437 character to show
  int pair = 0;     // colour pair; 0 only in Mono
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  bool operator==(const CellLook&) const = default;
};

// A cell's look; a character in its own background colour cannot be seen, so it is a blank.
CellLook cellLook(const Cell& c, ColourMode mode);

// Pairs 1..pairCount(mode) are used; pair n stands for PC foreground n / base and background
// n % base (base 16 or 8).
int pairCount(ColourMode mode);
struct PairColours {
  int fg;
  int bg;
  bool operator==(const PairColours&) const = default;
};
PairColours pairColours(int pair, ColourMode mode); // PC colours of a pair

// What the terminal shows, so that only changed cells are sent.
struct ScreenMirror {
  std::array<Cell, screenRows * screenCols> shown{};
  bool valid = false; // false: the terminal shows something else, every cell is sent
};

struct CellRun {
  int row; // 1-25
  int col; // 1-80
  int length;
  bool operator==(const CellRun&) const = default;
};

std::vector<CellRun> changedRuns(const ScreenMirror& m, const Console& c); // row by row
void markShown(ScreenMirror& m, const Console& c);

// The character shown for a CP437 byte where the terminal cannot show Unicode.
char asciiGlyph(uint8_t cp437char);

// How a CP437 character reaches the terminal. Unicode: the character itself, through the
// locale. LineDrawing: the terminal's line-drawing set, `ch` being its VT100 letter ('q' a
// line, 'x' a bar ...), which curses shows as plain ASCII where the terminal has none. Ascii:
// a stand-in.
enum class GlyphKind { Unicode, LineDrawing, Ascii };
struct Glyph {
  GlyphKind kind = GlyphKind::Ascii;
  char32_t ch = ' ';
  bool operator==(const Glyph&) const = default;
};
using GlyphTable = std::array<Glyph, 256>;

// The VT100 line-drawing letter of a CP437 box or block character (double lines become single
// ones), or 0.
char lineDrawingLetter(uint8_t cp437char);
// The glyphs for a terminal, chosen once at start: in a UTF-8 locale every character is shown
// as itself; otherwise what the locale's character set holds (`encodable`) is shown as itself,
// the box characters by line drawing, and the rest by ASCII stand-ins.
GlyphTable chooseGlyphs(bool utf8, bool (*encodable)(char32_t));

// The message for a terminal smaller than the screen, cut into lines of at most `cols`.
std::vector<std::string> tooSmallMessage(int cols, int rows);

// How long poll() may wait: the time left (< 0: no limit), cut short so that pending input
// (msUntilExpiry, < 0: none) is settled on time.
int pollWait(int leftMs, double untilExpiryMs);

} // namespace kavrin
