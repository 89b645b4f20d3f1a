// loglist_test.cpp -- F7: paging through the log in the window, its counter, label, colours,
// Morse words and the restore on Esc.
#include "tests/harness.h"

namespace kavrin::test {
namespace {

// QSO i of a fixture log has the call "K" and i, so a window row tells which record it shows.
std::vector<QsoRecord> fixtureLog(int n) {
  std::vector<QsoRecord> v;
  for (int i = 1; i <= n; ++i) v.push_back(qso("K" + std::to_string(i), "K", '0', "", '0'));
  return v;
}

// The records shown on rows 4 to 13, by their numbers.
std::vector<int> shownRecords(const Harness& h) {
  std::vector<int> out;
  for (int row = 4; row <= 13; ++row) {
    std::string call = h.text(row, 3, 11);
    out.push_back(call[0] == 'K' ? std::stoi(call.substr(1)) : 0);
  }
  return out;
}
std::vector<int> records(int bottom) {
  std::vector<int> out;
  for (int r = bottom - 9; r <= bottom; ++r) out.push_back(r);
  return out;
}

const std::vector<Tone> morseList = {{700, 0.5}, {0, 0.8}, {700, 1.5}, {0, 0.8}, {700, 0.5}, {0, 0.8}, {700, 0.5},
                                     {0, 2},     {700, 0.5}, {0, 0.8}, {700, 0.5}, {0, 2},   {700, 0.5}, {0, 0.8},
                                     {700, 0.5}, {0, 0.8}, {700, 0.5}, {0, 2},   {700, 1.5}};
const std::vector<Tone> morseCl = {{700, 1.5}, {0, 0.8}, {700, 0.5}, {0, 0.8}, {700, 1.5}, {0, 0.8}, {700, 0.5}, {0, 2},
                                   {700, 0.5}, {0, 0.8}, {700, 1.5}, {0, 0.8}, {700, 0.5}, {0, 0.8}, {700, 0.5}};

TEST(ListLog, TenQsosShowNothingAndPlayNothing) {
  Harness h;
  h.put("160.txt", qsoBytes(fixtureLog(10)));
  std::string before;
  size_t tones = 0;
  h.key(keyUp).at([&] {
    before = screenDump(h.p.platform.console);
    tones = h.tones().size();
  });
  h.key(keyF(7)).at([&] {
    EXPECT_TRUE(screenDump(h.p.platform.console) == before);
    EXPECT_EQ(h.tones().size(), tones);
  });
  h.run();
}

TEST(ListLog, StartShowsLabelCounterMessageAndPlaysList) {
  Harness h;
  h.put("160.txt", qsoBytes(fixtureLog(11)));
  size_t tones = 0;
  h.key(keyUp).at([&] { tones = h.tones().size(); }).key(keyF(7)).at([&] {
    EXPECT_EQ(h.text(23, 54, 20), "LIST YOUR QSO's ... ");
    EXPECT_EQ(h.cell(23, 54).fg, 0);
    EXPECT_EQ(h.text(23, 74, 4), " 11 ");
    EXPECT_EQ(h.cell(23, 75).fg, 4);
    EXPECT_EQ(h.cell(23, 75).bg, 11);
    EXPECT_EQ(h.text(14, 4, 6), "«LIST»");
    EXPECT_EQ(h.cell(14, 4).fg, 14);
    EXPECT_EQ(h.cell(14, 5).fg, 13);
    EXPECT_EQ(h.cell(14, 9).fg, 14);
    EXPECT_EQ(shownRecords(h), records(11)); // the window as it was
    EXPECT_EQ(std::vector<Tone>(h.tones().begin() + static_cast<long>(tones), h.tones().end()), morseList);
  });
  h.run();
}

struct MoveCase {
  const char* name;
  int qsos;
  std::vector<KeyCode> keys;
  int bottom;
};

class ListMoveTest : public ::testing::TestWithParam<MoveCase> {};

TEST_P(ListMoveTest, BottomRecordStaysBetweenTenAndTheLast) {
  const MoveCase& c = GetParam();
  Harness h;
  h.put("160.txt", qsoBytes(fixtureLog(c.qsos)));
  h.key(keyF(7));
  for (KeyCode k : c.keys) h.key(k);
  h.at([&] {
    EXPECT_EQ(shownRecords(h), records(c.bottom));
    EXPECT_EQ(h.text(23, 74, 4), " " + std::to_string(c.bottom) + " ");
  });
  h.run();
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ListMoveTest,
    ::testing::Values(MoveCase{"UpFrom11", 11, {keyUp}, 10}, MoveCase{"UpUpFrom11", 11, {keyUp, keyUp}, 10},
                      MoveCase{"UpUpDownFrom11", 11, {keyUp, keyUp, keyDown}, 11},
                      MoveCase{"PgUpFrom15", 15, {keyPgUp}, 10}, MoveCase{"PgUpFrom30", 30, {keyPgUp}, 20},
                      MoveCase{"PgDnFromThreeBelowTheEnd", 20, {keyUp, keyUp, keyUp, keyPgDn}, 20},
                      MoveCase{"DownAtTheEnd", 20, {keyDown}, 20},
                      MoveCase{"OtherKeysChangeNothing", 20, {keyUp, 'a', keyEnter, keyF(1), keyF(7), keyAltH, keyPgUp + 1}, 19}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(ListLog, MarksColourTheirFields) {
  Harness h;
  h.put("farbe.set", std::string("\x03\x00\x04\x00", 4)); // QSOs in cyan
  std::vector<QsoRecord> log = fixtureLog(11);
  log[0] = qso("K1", "K", '2', "B01", '1');  // new DXCC and new county
  log[1] = qso("K2", "K", ' ', "B02", ' ');  // blank marks count as 0
  log[2] = qso("K3", "K", '0', "B03", '0');
  log[3] = qso("K4", "W", '7', "B04", '5');  // neither: the fields are not written
  h.at([&] { // after the start-up check, which would set the marks right
    h.put("160.txt", qsoBytes(log));
    showRecentQsos(h.p);
  });
  h.key(keyF(7)).key(keyUp).at([&] {
    EXPECT_EQ(h.cell(4, 17).fg, 14);
    EXPECT_EQ(h.cell(4, 67).fg, 11);
    for (int row : {5, 6}) {
      EXPECT_EQ(h.cell(row, 17).fg, 3) << row;
      EXPECT_EQ(h.cell(row, 67).fg, 3) << row;
    }
    EXPECT_EQ(h.cell(5, 3).fg, 3);
    // Row 7 showed K5 before the move; its entity and county cells keep what K5 put there.
    EXPECT_EQ(h.text(7, 3, 2), "K4");
    EXPECT_EQ(h.text(7, 17, 1), "K");
    EXPECT_EQ(h.text(7, 67, 5), "     ");
    EXPECT_EQ(h.text(6, 67, 3), "B03");
  });
  h.run();
}

TEST(ListLog, EscRestoresFrameMessageAndWindowAndPlaysCl) {
  Harness h;
  h.put("160.txt", qsoBytes(fixtureLog(25)));
  size_t tones = 0;
  h.key(keyF(7)).key(keyPgUp).key(keyPgUp).at([&] { tones = h.tones().size(); });
  h.key(keyEsc).at([&] {
    EXPECT_EQ(h.text(14, 4, 6), "──────");
    for (int col = 4; col <= 9; ++col) EXPECT_EQ(h.cell(14, col).fg, 4) << col;
    EXPECT_EQ(h.message(), std::string(27, ' '));
    EXPECT_EQ(h.cell(23, 74).bg, 11);
    EXPECT_EQ(shownRecords(h), records(25));
    EXPECT_EQ(std::vector<Tone>(h.tones().begin() + static_cast<long>(tones), h.tones().end()), morseCl);
    EXPECT_EQ(h.p.entry.entryField, EntryField::Call);
  });
  h.type("dl1abc"); // the main loop takes keys again
  h.run();
  EXPECT_EQ(h.p.entry.callText, "DL1ABC");
  EXPECT_EQ(h.exitStatus, -1);
}

TEST(ListLog, IgnoredInTheSelectModes) {
  Harness h;
  h.put("160.txt", qsoBytes(fixtureLog(20)));
  h.at([&] { h.p.select.selectMode = SelectMode::Edit; }).key(keyF(7)).at([&] {
    EXPECT_EQ(h.text(14, 4, 6), "──────");
    EXPECT_EQ(h.message(), std::string(27, ' '));
  });
  h.run();
}

} // namespace
} // namespace kavrin::test
