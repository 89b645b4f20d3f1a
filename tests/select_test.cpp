// select_test.cpp -- F2: the edit and delete prompts, the search of a QSO by its call, and
// F2 pressed while an entry is under way.
#include "tests/harness.h"

namespace kavrin::test {
namespace {

const double signalHz = ToneTable{}.signal;
const double noMatchHz = ToneTable{}.noMatch;
const double morseHz = ToneTable{}.morse;

// A small log: DL1AB (new DL, county B01), OK1XY (new OK), DL2CD (DL again, county B01).
std::vector<QsoRecord> smallLog() {
  return {qso("DL1AB", "DL", '2', "B01", '1'), qso("OK1XY", "OK", '2'), qso("DL2CD", "DL", '0', "B01", '0')};
}

Harness& withSmallLog(Harness& h) {
  h.put("160.txt", qsoBytes(smallLog()));
  h.put("dxcc.txt", entries({"DL", "OK"}));
  h.put("county.txt", entries({"B01"}));
  return h;
}

TEST(Select, F2OnAnEmptyLogArmsNothing) {
  Harness h;
  std::string tag, message;
  h.at([&] {
    tag = h.text(17, 7, 9);
    message = h.message();
    h.tones().clear();
  });
  h.key(keyF(2));
  h.run();
  EXPECT_EQ(h.p.select.selectMode, SelectMode::Off);
  EXPECT_EQ(h.text(17, 7, 9), tag);
  EXPECT_EQ(h.message(), message);
  EXPECT_TRUE(h.tones().empty());
  EXPECT_EQ(h.cell(18, 3).ch, 0xDB);
  EXPECT_EQ(h.text(18, 4, 11), std::string(11, ' '));
}

TEST(Select, F2StepsBetweenEditAndDeleteAndEscEndsTheMode) {
  Harness h;
  withSmallLog(h);
  struct Seen {
    SelectMode mode;
    std::string tag, message;
    int wordColour;
  };
  std::vector<Seen> seen;
  auto look = [&] { seen.push_back({h.p.select.selectMode, h.text(17, 7, 8), h.message(), h.cell(17, 9).fg}); };
  h.at([&] { h.tones().clear(); });
  h.key(keyF(2)).at(look).key(keyF(2)).at(look).key(keyF(2)).at(look);
  h.at([&] { EXPECT_EQ(h.tones(), std::vector<Tone>(3, Tone{signalHz, 1})); });
  h.key(keyEsc);
  h.run();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].mode, SelectMode::Edit);
  EXPECT_EQ(seen[0].tag, "─«EDIT»┐");
  EXPECT_EQ(seen[0].message, "EDIT QSO ...               ");
  EXPECT_EQ(seen[0].wordColour, 14);
  EXPECT_EQ(seen[1].mode, SelectMode::Delete);
  EXPECT_EQ(seen[1].tag, "─«DEL»─┐");
  EXPECT_EQ(seen[1].message, "DELETE QSO ...             ");
  EXPECT_EQ(seen[1].wordColour, 10);
  EXPECT_EQ(seen[2].mode, SelectMode::Edit);
  EXPECT_EQ(seen[2].tag, "─«EDIT»┐");
  EXPECT_EQ(h.cell(17, 7).bg, 4); // the tag stands on the frame colour
  EXPECT_EQ(h.p.select.selectMode, SelectMode::Off);
  EXPECT_EQ(h.text(17, 7, 9), std::string(9, ' '));
  EXPECT_EQ(h.cell(17, 7).bg, 4);
}

struct SearchCase {
  const char* name;
  const char* logged;
  const char* typed;
  bool found;
};
void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.name; }


class SearchTest : public ::testing::TestWithParam<SearchCase> {};

// The search compares the whole call field: a designator is part of the call.
TEST_P(SearchTest, ComparesTheWholeCallField) {
  const SearchCase& c = GetParam();
  Harness h;
  h.put("160.txt", qsoBytes({qso("G4XY", "G", '2'), qso(c.logged, "DL", '2')}));
  h.key(keyF(2)).type(c.typed).key(keyEnter);
  h.run();
  if (c.found) {
    EXPECT_EQ(h.p.select.selectedRecord, 2);
    EXPECT_EQ(h.message(), "EDIT QSO ... NO. 2         ");
  } else {
    EXPECT_EQ(h.p.select.selectedRecord, 0);
    EXPECT_EQ(h.text(23, 54, 13), "NO MATCH FOR ");
    EXPECT_EQ(h.p.select.selectMode, SelectMode::Edit);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, SearchTest,
                         ::testing::Values(SearchCase{"Same", "DL1AB", "DL1AB", true},
                                           SearchCase{"LowerCaseTyped", "DL1AB", "dl1ab", true},
                                           SearchCase{"LoggedPortable", "DL1AB/P", "DL1AB", false},
                                           SearchCase{"TypedPortable", "DL1AB", "DL1AB/P", false},
                                           SearchCase{"Prefix", "DL1ABC", "DL1AB", false}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(Select, FoundQsoStandsAloneOnRow13WithItsMultipliersInColour13) {
  for (int mode : {1, 2}) {
    Harness h;
    withSmallLog(h);
    h.key(keyF(2));
    if (mode == 2) h.key(keyF(2));
    h.type("dl1ab").at([&] { h.tones().clear(); }).key(keyEnter);
    std::string rows[10], message, callField;
    std::vector<Tone> tones;
    QsoRecord work;
    h.at([&] {
      for (int r = 4; r <= 13; ++r) rows[r - 4] = h.text(r, 2, 78);
      message = h.message();
      callField = h.text(18, 3, 7);
      tones = h.tones();
      work = h.p.select.foundQso;
      EXPECT_EQ(h.cell(13, 3).fg, mode == 1 ? 14 : 10) << mode;
      EXPECT_EQ(h.cell(13, 17).fg, 13) << mode;
      EXPECT_EQ(h.cell(13, 25).fg, mode == 1 ? 14 : 10) << mode;
      EXPECT_EQ(h.cell(13, 67).fg, 13) << mode;
      EXPECT_EQ(h.cell(13, 75).fg, mode == 1 ? 14 : 10) << mode;
    });
    h.key(keyEsc);
    h.run();
    for (int r = 0; r < 9; ++r) EXPECT_EQ(rows[r].find_first_not_of(" │"), std::string::npos) << "row " << r + 4;
    EXPECT_EQ(rows[9].substr(1, 11), "DL1AB      ");
    EXPECT_NE(rows[9].find("B01"), std::string::npos);
    EXPECT_EQ(message, mode == 1 ? "EDIT QSO ... NO. 1         " : "DELETE QSO ... NO. 1       ");
    if (mode == 1) {
      EXPECT_EQ(callField, "DL1AB█ ");
    }
    EXPECT_EQ(tones, (std::vector<Tone>{{morseHz, 0.5}, {0, 0.8}, {morseHz, 1.5}, {0, 2}, {morseHz, 0.5},
                                        {0, 0.8}, {morseHz, 0.5}, {0, 0.8}, {morseHz, 0.5}}));
    EXPECT_EQ(work, smallLog()[0]) << "the selection holds the found QSO";
  }
}

TEST(Select, ACallLoggedTwiceSelectsTheLowerRecord) {
  Harness h;
  h.put("160.txt", qsoBytes({qso("G4XY", "G", '2'), qso("DL1AB", "DL", '2'), qso("OK1XY", "OK", '2'),
                             qso("DL1AB", "DL", '0', "", '0', "23.12.26", "12:30")}));
  h.key(keyF(2)).type("DL1AB").key(keyEnter);
  h.run();
  EXPECT_EQ(h.p.select.selectedRecord, 2);
  EXPECT_EQ(h.p.select.foundQso.utc.text(), "12:00");
}

TEST(Select, FailedSearchLeavesTheWorkRecordAndTheModeAsTheyWere) {
  for (const char* typed : {"", "XX9XX"}) {
    Harness h;
    withSmallLog(h);
    QsoRecord before;
    h.key(keyF(3)).key(keyF(2)).key(keyF(2)).type(typed).at([&] {
      before = h.p.entry.work;
      h.tones().clear();
    });
    h.key(keyEnter);
    h.run();
    EXPECT_EQ(h.p.entry.work, before) << typed;
    EXPECT_EQ(h.p.entry.work.suffix.text(), "/P");
    EXPECT_EQ(h.text(23, 54, 13), "NO MATCH FOR ");
    EXPECT_EQ(h.cell(23, 54).fg, 0);
    EXPECT_EQ(h.text(23, 67, std::string(typed).size()), typed);
    if (*typed) {
      EXPECT_EQ(h.cell(23, 67).fg, 4);
    }
    EXPECT_EQ(h.tones(), (std::vector<Tone>{{noMatchHz, 0.8}, {0, 1}, {noMatchHz, 0.8}}));
    EXPECT_EQ(h.p.select.selectMode, SelectMode::Delete) << "the delete mode stays";
    EXPECT_EQ(h.p.select.selectedRecord, 0);
    EXPECT_TRUE(h.p.entry.callText.empty());
    EXPECT_EQ(h.p.select.searchKey, Field<11>());
    EXPECT_EQ(h.text(18, 3, 12), "█" + std::string(11, ' '));
    EXPECT_EQ(h.file("160.txt"), qsoBytes(smallLog()));
  }
}

TEST(Select, AfterAFailedSearchAnotherCallCanBeTyped) {
  Harness h;
  withSmallLog(h);
  h.key(keyF(2)).type("XX9XX").key(keyEnter).type("OK1XY").key(keyEnter);
  h.run();
  EXPECT_EQ(h.p.select.selectedRecord, 2);
  EXPECT_EQ(h.message(), "EDIT QSO ... NO. 2         ");
}

// F2 waits for an empty entry line: pressed once the call of an entry is accepted it is
// refused with a message and a tone, and the entry goes on as if it had not been pressed.
TEST(Select, F2InTheMiddleOfAnEntryIsRefusedAndTheEntryGoesOn) {
  for (int field : {2, 3, 4}) {
    Harness h;
    withSmallLog(h);
    h.type("g4abc").key(keyEnter);
    if (field >= 3) h.key(keyEnter);
    if (field >= 4) h.key(keyEnter).type("c07");
    h.at([&] { h.tones().clear(); }).key(keyF(2));
    h.at([&, field] {
      EXPECT_EQ(h.p.select.selectMode, SelectMode::Off) << field;
      EXPECT_EQ(h.p.entry.entryField, static_cast<EntryField>(field));
      EXPECT_EQ(h.message(), "FINISH OR ESC THE QSO...   ");
      EXPECT_EQ(h.tones(), (std::vector<Tone>{{ToneTable{}.no, 2}}));
      EXPECT_EQ(h.text(17, 7, 8), std::string(8, ' ')) << "no mode tag";
    });
    if (field <= 2) h.key(keyEnter);
    if (field <= 3) h.key(keyEnter).type("c07");
    h.key(keyEnter);
    h.run();
    std::vector<QsoRecord> log = smallLog();
    log.push_back(qso("G4ABC", "G", '2', "C07", '1', "23.12.26", "12:05"));
    EXPECT_EQ(h.file("160.txt"), qsoBytes(log)) << field;
    EXPECT_EQ(h.file("dxcc.txt"), entries({"DL", "OK", "G"}));
    EXPECT_EQ(h.file("county.txt"), entries({"B01", "C07"}));
  }
}

TEST(Select, EscAfterARefusedF2StillTakesBackTheNewEntity) {
  Harness h;
  withSmallLog(h);
  h.type("g4abc").keys({keyEnter, keyEnter, keyEnter}).key(keyF(2)).key(keyEsc);
  h.run();
  EXPECT_EQ(h.file("dxcc.txt"), entries({"DL", "OK"}));
  EXPECT_EQ(h.file("160.txt"), qsoBytes(smallLog()));
  EXPECT_EQ(h.p.entry.entryField, EntryField::Call);
  EXPECT_EQ(h.p.select.selectMode, SelectMode::Off);
}

TEST(Select, F2WithACallTypedButNotConfirmedEmptiesTheCallField) {
  Harness h;
  withSmallLog(h);
  h.type("g4").key(keyF(2));
  h.run();
  EXPECT_EQ(h.p.select.selectMode, SelectMode::Edit);
  EXPECT_TRUE(h.p.entry.callText.empty());
  EXPECT_EQ(h.text(18, 3, 12), "█" + std::string(11, ' '));
}

} // namespace
} // namespace kavrin::test
