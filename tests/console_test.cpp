// console_test.cpp -- the cell grid: writing, the column-80 rule, scrolling, numbers.
#include <gtest/gtest.h>

#include "platform/platform.h"

namespace kavrin {
namespace {

TEST(Console, WritesInCurrentColoursAndStaysBehindText) {
  Console c;
  setColour(c, 14, 1);
  locate(c, 3, 10);
  writeText(c, "AB");
  EXPECT_EQ(cellAt(c, 3, 10), (Cell{'A', 14, 1}));
  EXPECT_EQ(cellAt(c, 3, 11), (Cell{'B', 14, 1}));
  EXPECT_EQ(c.row, 3);
  EXPECT_EQ(c.col, 12);
  writeText(c, "C", true);
  EXPECT_EQ(c.row, 4);
  EXPECT_EQ(c.col, 1);
}

TEST(Console, TextEndingInColumn80WithLineEndAdvancesOneRow) {
  Console c;
  locate(c, 5, 79);
  writeText(c, "XY", true);
  EXPECT_EQ(cellAt(c, 5, 80).ch, 'Y');
  EXPECT_EQ(c.row, 6);
  EXPECT_EQ(c.col, 1);
  locate(c, 7, 80);
  writeText(c, "ZW"); // W wraps to the next row
  EXPECT_EQ(cellAt(c, 8, 1).ch, 'W');
}

TEST(Console, WritingPastRow25ScrollsUp) {
  Console c;
  locate(c, 1, 1);
  writeText(c, "top");
  locate(c, 25, 1);
  writeText(c, "bottom", true);
  EXPECT_EQ(screenRow(c, 24).substr(0, 6), "bottom");
  EXPECT_EQ(cellAt(c, 1, 1).ch, ' '); // "top" scrolled away
  EXPECT_EQ(c.row, 25);
}

TEST(Console, NumberFormHasSignPlaceAndTrailingBlank) {
  EXPECT_EQ(numberText(0), " 0 ");
  EXPECT_EQ(numberText(5500), " 5500 ");
  EXPECT_EQ(numberText(-3), "-3 ");
}

TEST(Console, ClearFillsBackgroundAndHomesCursor) {
  Console c;
  setColour(c, 7, 4);
  locate(c, 10, 10);
  clearScreen(c);
  EXPECT_EQ(cellAt(c, 25, 80).bg, 4);
  EXPECT_EQ(c.row, 1);
  EXPECT_EQ(c.col, 1);
}

TEST(Console, BadColoursAndPositionsAreFailures) {
  Console c;
  EXPECT_THROW(setForeground(c, 32), PlatformError);
  EXPECT_THROW(setBackground(c, 16), PlatformError);
  EXPECT_THROW(locate(c, 26, 1), PlatformError);
}

TEST(Cp437, RoundTripsBoxCharacters) {
  std::string bytes = cp437("╔═╗║█√±«»∙");
  EXPECT_EQ(bytes, "\xC9\xCD\xBB\xBA\xDB\xFB\xF1\xAE\xAF\xF9");
  EXPECT_EQ(cp437ToUtf8(bytes), "╔═╗║█√±«»∙");
}

} // namespace
} // namespace kavrin
