// terminal_test.cpp -- the terminal mirror's pure parts: colours and pairs, cells that cannot
// be seen, the cells sent after a change, the too-small message, the input wait and the glyphs
// for a terminal with or without UTF-8.
#include <gtest/gtest.h>

#include <set>

#include "platform/terminal.h"

namespace kavrin {
namespace {

TEST(TerminalColours, PcColoursMapToCursesNumbers) {
  // curses: 0 black, 1 red, 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan, 7 white; +8 bright
  const int expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int pc = 0; pc < 16; ++pc) EXPECT_EQ(cursesColour(pc), expected[pc]) << pc;
}

TEST(TerminalColours, ModeFollowsWhatTheTerminalHas) {
  struct Case {
    bool hasColours;
    int colours, pairs;
    ColourMode mode;
  };
  const Case cases[] = {
      {true, 256, 65536, ColourMode::Sixteen}, {true, 16, 256, ColourMode::Sixteen},
      {true, 16, 255, ColourMode::Eight},      {true, 8, 64, ColourMode::Eight},
      {true, 8, 63, ColourMode::Mono},         {true, 256, 32767, ColourMode::Sixteen},
      {false, 0, 0, ColourMode::Mono},         {false, 256, 65536, ColourMode::Mono},
  };
  for (const Case& c : cases)
    EXPECT_EQ(chooseColourMode(c.hasColours, c.colours, c.pairs), c.mode) << c.colours << "/" << c.pairs;
}

TEST(TerminalColours, CellLooks) {
  struct Case {
    const char* name;
    Cell cell;
    ColourMode mode;
    CellLook look;
  };
  const Case cases[] = {
      {"16: white on blue", {'A', 15, 1}, ColourMode::Sixteen, {'A', 15 * 16 + 1}},
      {"16: blinking yellow on black", {0xDB, 30, 0}, ColourMode::Sixteen, {0xDB, 14 * 16, false, true}},
      {"16: black on light cyan", {'x', 0, 11}, ColourMode::Sixteen, {'x', 11}},
      {"16: unseen text is a blank", {'Q', 3, 3}, ColourMode::Sixteen, {' ', 7 * 16 + 3}},
      {"16: unseen blinking text", {'Q', 16, 0}, ColourMode::Sixteen, {' ', 7 * 16}},
      {"16: unseen on grey", {'Q', 7, 7}, ColourMode::Sixteen, {' ', 7}},
      {"8: bright foreground in bold", {'A', 14, 1}, ColourMode::Eight, {'A', 6 * 8 + 1, true}},
      {"8: bright background shown dark", {'A', 0, 11}, ColourMode::Eight, {'A', 3}},
      {"8: blinking", {'A', 20, 2}, ColourMode::Eight, {'A', 4 * 8 + 2, false, true}},
      {"8: dark grey on black", {'A', 8, 0}, ColourMode::Eight, {'A', 7 * 8}},
      {"8: white on light grey", {'A', 15, 7}, ColourMode::Eight, {'A', 7}},
      {"8: unseen text is a blank", {'A', 15, 15}, ColourMode::Eight, {' ', 7}},
      {"mono: light background reversed", {'A', 0, 11}, ColourMode::Mono, {'A', 0, false, false, true}},
      {"mono: bright text bold", {'A', 15, 0}, ColourMode::Mono, {'A', 0, true}},
      {"mono: unseen text is a blank", {'A', 1, 1}, ColourMode::Mono, {' ', 0, false, false, true}},
  };
  for (const Case& c : cases) EXPECT_EQ(cellLook(c.cell, c.mode), c.look) << c.name;
}

// Grey text on blue, red and light cyan (the error box, the message area) keeps its
// character and its own foreground in every mode: it is neither a blank nor bold.
TEST(TerminalColours, GreyOnColouredBackgrounds) {
  for (int bg : {1, 4, 11}) {
    const Cell grey{'A', 7, static_cast<uint8_t>(bg)};
    EXPECT_EQ(cellLook(grey, ColourMode::Sixteen), (CellLook{'A', 7 * 16 + bg})) << bg;
    EXPECT_EQ(cellLook(grey, ColourMode::Eight), (CellLook{'A', 7 * 8 + (bg & 7)})) << bg;
    EXPECT_EQ(cellLook(grey, ColourMode::Mono), (CellLook{'A', 0, false, false, true})) << bg;
  }
}

// Every cell of every colour gets a pair that exists (1..count, never the terminal's own
// pair 0) and stands for the colours it is shown in.
TEST(TerminalColours, PairsFitAndMatchTheirColours) {
  for (ColourMode mode : {ColourMode::Sixteen, ColourMode::Eight}) {
    std::set<int> used;
    for (int fg = 0; fg < 32; ++fg)
      for (int bg = 0; bg < 16; ++bg) {
        const Cell cell{'A', static_cast<uint8_t>(fg), static_cast<uint8_t>(bg)};
        const CellLook look = cellLook(cell, mode);
        ASSERT_GE(look.pair, 1);
        ASSERT_LE(look.pair, pairCount(mode));
        const PairColours pc = pairColours(look.pair, mode);
        EXPECT_NE(pc.fg, pc.bg);
        if (look.ch == ' ') continue;
        if (mode == ColourMode::Sixteen) {
          EXPECT_EQ(pc, (PairColours{fg & 15, bg})) << fg << " on " << bg;
        } else {
          EXPECT_EQ(pc.bg, bg & 7);
          if ((fg & 7) != (bg & 7)) {
            EXPECT_EQ(pc.fg, fg & 7);
          }
        }
        used.insert(look.pair);
      }
    if (mode == ColourMode::Sixteen) {
      EXPECT_EQ(used.size(), 16u * 15u); // each visible pair its own
    }
  }
  EXPECT_EQ(pairCount(ColourMode::Sixteen), 255); // fits a terminal with 256 pairs
  EXPECT_EQ(pairCount(ColourMode::Eight), 63);    // and one with 64
}

TEST(TerminalMirror, SendsOnlyChangedCellsRowByRow) {
  Console c;
  ScreenMirror m;
  std::vector<CellRun> all;
  for (int row = 1; row <= screenRows; ++row) all.push_back({row, 1, screenCols});
  EXPECT_EQ(changedRuns(m, c), all); // nothing shown yet
  markShown(m, c);
  EXPECT_TRUE(changedRuns(m, c).empty());

  auto at = [&](int row, int col) -> Cell& { return c.cells[static_cast<size_t>((row - 1) * screenCols + col - 1)]; };
  at(1, 80).ch = 'X'; // end of one row and start of the next are separate runs
  at(2, 1).ch = 'Y';
  at(5, 10).fg = 30;  // a colour change alone counts
  at(5, 11).ch = 'Z';
  at(5, 13).bg = 4;
  at(25, 80).ch = 0xDB;
  at(7, 7).ch = 'W';
  at(7, 7).ch = ' ';  // changed back: nothing to send
  EXPECT_EQ(changedRuns(m, c), (std::vector<CellRun>{{1, 80, 1}, {2, 1, 1}, {5, 10, 2}, {5, 13, 1}, {25, 80, 1}}));
  markShown(m, c);
  EXPECT_TRUE(changedRuns(m, c).empty());
  m.valid = false; // after a resize or an editor run
  EXPECT_EQ(changedRuns(m, c), all);
}

TEST(TerminalMessage, TooSmallMessageFitsAndNamesTheSize) {
  for (auto [cols, rows] : {std::pair{79, 25}, {80, 24}, {40, 10}, {20, 5}, {9, 3}, {1, 1}}) {
    const std::vector<std::string> lines = tooSmallMessage(cols, rows);
    std::string joined;
    for (const std::string& line : lines) {
      EXPECT_LE(line.size(), static_cast<size_t>(cols)) << line;
      EXPECT_FALSE(line.empty());
      joined += line;
    }
    if (cols >= 20) {
      std::string text;
      for (const std::string& line : lines) text += (text.empty() ? "" : " ") + line;
      EXPECT_EQ(text, "Kavrin needs a terminal of at least 80 columns and 25 rows; this one has " +
                          std::to_string(cols) + "x" + std::to_string(rows) + ". Please enlarge it.");
    }
    EXPECT_NE(joined.find(std::to_string(cols) + "x" + std::to_string(rows)), std::string::npos);
  }
}

TEST(TerminalInput, WaitIsCutShortForPendingInput) {
  struct Case {
    int left;
    double expiry;
    int wait;
  };
  const Case cases[] = {{1000, -1, 1000}, {-1, -1, -1}, {1000, 12.2, 13}, {-1, 50, 50},
                        {5, 30, 5},       {0, 20, 0},   {1000, 0, 0}};
  for (const Case& c : cases) EXPECT_EQ(pollWait(c.left, c.expiry), c.wait) << c.left << " " << c.expiry;
}

TEST(TerminalGlyphs, AsciiStandIns) {
  const std::pair<uint8_t, char> cases[] = {
      {'A', 'A'},  {0xB3, '|'}, {0xC4, '-'}, {0xC9, '+'}, {0xDB, '#'}, {0x81, 'u'}, {0x8E, 'A'},
      {0xA5, 'N'}, {0x18, '^'}, {0x19, 'v'}, {0xAE, '<'}, {0xAF, '>'}, {0xFB, '*'}, {0xF9, '.'},
      {0xF1, '+'}, {0x00, ' '}, {0xFF, ' '}, {0xE0, '?'}, {0x01, '?'},
  };
  for (auto [ch, ascii] : cases) EXPECT_EQ(asciiGlyph(ch), ascii) << int{ch};
}

bool nothingEncodable(char32_t) { return false; }
bool latin1(char32_t u) { return u < 256; }

TEST(TerminalGlyphs, Utf8LocaleShowsEveryCharacterAsItself) {
  const GlyphTable glyphs = chooseGlyphs(true, nothingEncodable);
  for (int ch = 0; ch < 256; ++ch)
    EXPECT_EQ(glyphs[static_cast<size_t>(ch)], (Glyph{GlyphKind::Unicode, cp437Table()[static_cast<size_t>(ch)]})) << ch;
}

// In the C locale nothing above 127 is sent: the frame is drawn in the terminal's line-drawing
// set, the rest in ASCII.
TEST(TerminalGlyphs, WithoutUtf8NothingButAsciiAndLineDrawing) {
  const GlyphTable glyphs = chooseGlyphs(false, nothingEncodable);
  for (int ch = 0; ch < 256; ++ch) {
    const Glyph& g = glyphs[static_cast<size_t>(ch)];
    EXPECT_NE(g.kind, GlyphKind::Unicode) << ch;
    EXPECT_TRUE(g.ch >= 32 && g.ch < 127) << ch;
  }
  // the characters of the main screen's frame, by the shape of each
  const std::pair<const char*, char> frame[] = {
      {"╔", 'l'}, {"╗", 'k'}, {"╚", 'm'}, {"╝", 'j'}, {"═", 'q'}, {"║", 'x'}, {"╠", 't'}, {"╣", 'u'},
      {"╤", 'w'}, {"╟", 't'}, {"╢", 'u'}, {"╙", 'm'}, {"╜", 'j'}, {"─", 'q'}, {"│", 'x'}, {"┬", 'w'},
      {"┴", 'v'}, {"┐", 'k'}, {"┌", 'l'}, {"└", 'm'}, {"┘", 'j'}, {"├", 't'}, {"┤", 'u'}, {"┼", 'n'},
      {"╬", 'n'}, {"█", '0'}, {"▒", 'a'},
  };
  for (auto [box, letter] : frame) {
    const auto ch = static_cast<uint8_t>(cp437(box)[0]);
    EXPECT_EQ(glyphs[ch], (Glyph{GlyphKind::LineDrawing, static_cast<char32_t>(letter)})) << box;
  }
  const std::pair<const char*, char> symbols[] = {{"«", '<'}, {"»", '>'}, {"√", '*'}, {"∙", '.'},
                                                  {"±", '+'}, {"ü", 'u'}, {"\x18", '^'}, {"\x19", 'v'}};
  for (auto [symbol, ascii] : symbols) {
    const auto ch = static_cast<uint8_t>(cp437(symbol)[0]);
    EXPECT_EQ(glyphs[ch], (Glyph{GlyphKind::Ascii, static_cast<char32_t>(ascii)})) << symbol;
  }
  EXPECT_EQ(glyphs['A'], (Glyph{GlyphKind::Ascii, 'A'}));
}

// A locale whose character set has a character (Latin-1: « » ü) shows it as itself.
TEST(TerminalGlyphs, CharactersOfTheLocaleAreShownAsThemselves) {
  const GlyphTable glyphs = chooseGlyphs(false, latin1);
  EXPECT_EQ(glyphs[0xAE], (Glyph{GlyphKind::Unicode, U'«'}));
  EXPECT_EQ(glyphs[0x81], (Glyph{GlyphKind::Unicode, U'ü'}));
  EXPECT_EQ(glyphs[0xC9], (Glyph{GlyphKind::LineDrawing, 'l'}));
  EXPECT_EQ(glyphs[0xFB], (Glyph{GlyphKind::Ascii, '*'}));
  EXPECT_EQ(glyphs[0x00], (Glyph{GlyphKind::Ascii, ' '}));
  EXPECT_EQ(glyphs[0xFF], (Glyph{GlyphKind::Ascii, ' '}));
}

} // namespace
} // namespace kavrin
