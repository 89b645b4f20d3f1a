// mainscreen_test.cpp -- the main screen as drawn at start-up, in its frame colours.
#include <optional>

#include "tests/golden.h"

namespace kavrin::test {
namespace {

TEST(MainScreen, StartUpDrawsTheWholeScreen) {
  Harness h;
  h.run();
  expectGolden("main_screen.txt", screenDump(h.p.platform.console));
  EXPECT_EQ(h.text(2, 2, 14), "  Kavrin v1.5 ");
  EXPECT_EQ(h.cell(2, 3).fg, 15);
  EXPECT_EQ(h.cell(1, 1).fg, 4); // frame colour
  EXPECT_EQ(h.text(20, 78, 1), "√");
  EXPECT_EQ(h.text(22, 42, 3), "- 1");
  EXPECT_EQ(h.cell(22, 42).fg, 4);
  EXPECT_EQ(h.cell(18, 3).ch, 0xDB);
  EXPECT_EQ(h.cell(18, 3).fg, 30);
  for (int col : {6, 22, 30, 50, 59, 69}) EXPECT_EQ(h.text(15, col, 3), " 0 ") << col;
}

struct FrameCase {
  int frame, clear, head, help, mult, points;
};
void PrintTo(const FrameCase& c, std::ostream* os) { *os << "Frame" << c.frame; }

class FrameColourTest : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FrameColourTest, DerivedColoursFollowTheFrame) {
  FrameCase c = GetParam();
  Harness h;
  h.put("farbe.set", std::string{'\x0F', '\x00', static_cast<char>(c.frame), '\x00'});
  h.run();
  EXPECT_EQ(h.cell(24, 1).bg, c.clear);      // rows 24-25 keep the clear colour
  EXPECT_EQ(h.cell(2, 40).bg, c.clear);      // columns 16-69 of row 2 are not drawn
  EXPECT_EQ(h.cell(15, 3).fg, c.head);       // "QSO"
  EXPECT_EQ(h.cell(14, 68).fg, c.help);      // "ALT∙H"
  EXPECT_EQ(h.cell(16, 30).fg, c.mult);      // "MULT"
  EXPECT_EQ(h.cell(16, 70).fg, c.points);    // "POINTS"
  EXPECT_EQ(h.cell(17, 3).bg, c.frame);      // the column heads stand on the frame colour
  EXPECT_EQ(h.cell(1, 1).fg, c.frame);
  EXPECT_EQ(h.cell(22, 80).fg, c.frame);     // the menu rows are frame-coloured blanks on 11
  EXPECT_EQ(h.cell(22, 80).bg, 11);
}

INSTANTIATE_TEST_SUITE_P(Table, FrameColourTest,
                         ::testing::Values(FrameCase{4, 4, 12, 3, 12, 12}, FrameCase{1, 1, 3, 1, 12, 12},
                                           FrameCase{3, 14, 6, 6, 6, 12}, FrameCase{10, 10, 7, 10, 12, 12},
                                           FrameCase{11, 7, 7, 3, 12, 12}, FrameCase{7, 7, 3, 3, 12, 12},
                                           FrameCase{6, 6, 6, 6, 12, 12}, FrameCase{2, 2, 0, 0, 0, 0},
                                           FrameCase{0, 0, 0, 0, 0, 0}),
                         ::testing::PrintToStringParamName());

TEST(MainScreen, MissingColourFileDrawsBlackOnBlack) {
  Harness h;
  std::filesystem::remove(h.path("farbe.set"));
  h.run();
  EXPECT_TRUE(h.exists("farbe.set"));
  EXPECT_EQ(h.file("farbe.set"), "");
  EXPECT_EQ(h.cell(1, 1).fg, 0);
  EXPECT_EQ(h.cell(1, 1).bg, 0);
}

// A new directory gets the supplied colours, written as a file of its own; a colour file that
// is there, even an empty one, stays as it is.
TEST(MainScreen, MissingColourFileComesFromTheSuppliedOne) {
  const std::string supplied("\x0F\x00\x04\x00", 4);
  const std::optional<std::string> present[] = {std::nullopt, std::string(), std::string("\x03\x00\x01\x00", 4)};
  for (const auto& before : present) {
    Harness h;
    writeFile(h.path("supplied") / "farbe.set", supplied);
    std::filesystem::remove(h.path("farbe.set"));
    if (before) h.put("farbe.set", *before);
    h.run();
    EXPECT_EQ(h.file("farbe.set"), before.value_or(supplied)) << before.has_value();
    EXPECT_EQ(h.cell(1, 1).fg, before ? (before->empty() ? 0 : 1) : 4);
    EXPECT_FALSE(h.exists("farbe.set.new"));
  }
}

TEST(MainScreen, WindowShowsTheLastTenQsosNewestAtTheBottom) {
  Harness h;
  std::vector<QsoRecord> log;
  for (int i = 1; i <= 12; ++i) log.push_back(qso("DL" + std::to_string(i) + "AA", "DL", i == 1 ? '2' : '0'));
  log[11].dxccMark = "2";
  log[11].county = "B01";
  log[11].countyMark = "1";
  log[10].dxccMark = "7"; // a mark that is neither 0 nor 2: the entity is not shown
  // Drawn from a log put in place after the start-up check, which would set the marks right.
  h.at([&] {
    h.put("160.txt", qsoBytes(log));
    showRecentQsos(h.p);
  });
  h.run();
  EXPECT_EQ(h.text(13, 3, 11), "DL12AA     ");
  EXPECT_EQ(h.text(4, 3, 11), "DL3AA      ");
  EXPECT_EQ(h.cell(13, 17).fg, 14); // a new entity stands out
  EXPECT_EQ(h.cell(13, 67).fg, 11); // a new county too
  EXPECT_EQ(h.cell(12, 3).fg, 15);  // logColour
  EXPECT_EQ(h.text(12, 17, 5), "     ");
}

TEST(MainScreen, FewQsosFillOnlyTheBottomRows) {
  Harness h;
  h.put("160.txt", qsoBytes({qso("OK1AB", "OK", '2'), qso("G4XY", "G", '2')}));
  h.run();
  EXPECT_EQ(h.text(12, 3, 5), "OK1AB");
  EXPECT_EQ(h.text(13, 3, 4), "G4XY");
  EXPECT_EQ(h.text(11, 3, 11), "           ");
}

TEST(MainScreen, TotalsComeFromResultFile) {
  Harness h;
  // 100 QSOs of 20 entities; the first 15 bring a county each.
  std::vector<QsoRecord> log;
  for (int i = 0; i < 100; ++i)
    log.push_back(qso("K" + std::to_string(i) + "A", "E" + std::to_string(i % 20), '0',
                      i < 15 ? "C" + std::to_string(i) : ""));
  install(h, contestOf(log));
  ASSERT_EQ(h.file("result.txt"), resultBytes(computeResult(100, 20, 15)));
  h.run();
  EXPECT_EQ(h.text(15, 6, 5), " 100 ");
  EXPECT_EQ(h.text(15, 22, 4), " 20 ");
  EXPECT_EQ(h.text(15, 30, 4), " 40 ");
  EXPECT_EQ(h.text(15, 50, 4), " 15 ");
  EXPECT_EQ(h.text(15, 59, 4), " 15 ");
  EXPECT_EQ(h.text(15, 69, 6), " 5500 ");
  EXPECT_EQ(h.cell(15, 70).fg, 15);
  EXPECT_EQ(h.cell(15, 23).fg, 14);
  EXPECT_EQ(h.cell(15, 51).fg, 11);
}

} // namespace
} // namespace kavrin::test
