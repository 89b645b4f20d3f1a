// edit_test.cpp -- F2: the edit line walks a logged QSO field by field; the commit rewrites it
// in place and moves the multiplier marks and list entries; Esc changes no file.
#include <map>

#include "tests/harness.h"

namespace kavrin::test {
namespace {

using Files = ContestFiles;

// Every file of the contest directory with its bytes.
std::map<std::string, std::string> snapshot(const Harness& h) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(h.dir.path))
    if (entry.is_regular_file()) files[entry.path().filename().string()] = readFile(entry.path());
  return files;
}

// What is typed into the edit line, field by field; an empty text types nothing.
struct EditInput {
  std::string call = "";   // typed over the searched call
  std::string date = "", time = "";
  std::string browse = ""; // P and N keys in the report-sent field
  std::string rstSent = "", rstRcvd = "", county = "", add = "";
};

Harness& editKeys(Harness& h, std::string_view searched, const EditInput& in) {
  h.key(keyF(2)).type(searched).key(keyEnter);
  if (!in.call.empty()) {
    for (size_t i = 0; i < searched.size(); ++i) h.key(keyBackspace);
    h.type(in.call);
  }
  h.key(keyEnter).type(in.date).key(keyEnter).type(in.time).key(keyEnter);
  h.type(in.browse).type(in.rstSent).key(keyEnter).type(in.rstRcvd).key(keyEnter);
  return h.type(in.county).key(keyEnter).type(in.add).key(keyEnter);
}

// Enter through every field without typing: everything stays but band and mode, which are
// set. The county and the ADD column are offered as stored and kept, so the commit takes the
// short path: the marks, the lists and the score stay as they were.
TEST(Edit, EnterThroughEveryFieldKeepsWhatWasNotTyped) {
  Harness h;
  QsoRecord old = qso("DL1AB", "DL", '2', "B01", '1', "22.12.26", "11:11", "579", "589", "/P");
  old.qrg = "3.5";
  old.mode = "SS";
  Files before{{qso("OK1XY", "OK", '2'), old}, {"DL", "OK"}, {"B01"}};
  install(h, before);
  struct Step {
    int cursor; // column of the block cursor after the Enter
    int col;    // a confirmed value on row 18
    std::string shown;
  };
  const Step steps[] = {{25, 17, "DL   "},      {36, 25, "22.12.26 "}, {55, 36, "11:11 "}, {55, 44, "1.8"},
                        {55, 50, "CW"},         {61, 55, "579 "},      {70, 61, "589 "},  {70, 67, "B01█  "},
                        {77, 67, "B01   █ /P█ "}}; // column 73 is a divider of the entry line
  h.key(keyF(2)).type("DL1AB").key(keyEnter);
  for (const Step& s : steps) {
    if (s.col != 44 && s.col != 50 && s.shown != "B01█  ") h.key(keyEnter); // several looks at one Enter
    h.at([&h, s] {
      EXPECT_EQ(h.cell(18, s.cursor).ch, 0xDB) << "cursor at " << s.cursor;
      int cells = 0;
      for (unsigned char ch : s.shown) cells += (ch & 0xC0) != 0x80;
      EXPECT_EQ(h.text(18, s.col, cells), s.shown) << s.col;
      EXPECT_EQ(h.cell(18, s.col).fg, 15);
    });
  }
  h.at([&] { h.tones().clear(); }).key(keyEnter);
  h.run();
  Files after = before;
  after.log[1].qrg = "1.8";
  after.log[1].mode = "CW";
  expectFiles(h, after, "Enter through");
  EXPECT_EQ(h.message(), "O.K. QSO/CONTEST CORRECTED ");
  EXPECT_EQ(h.text(17, 7, 9), std::string(9, ' '));
  EXPECT_EQ(h.text(18, 3, 12), "█" + std::string(11, ' '));
  EXPECT_EQ(h.text(18, 75, 4), "    ");
  EXPECT_EQ(h.tones(), (std::vector<Tone>{{ToneTable{}.signal, 1}}));
  EXPECT_EQ(h.text(15, 69, 4), " 10 ") << "the score keeps the county";
  EXPECT_EQ(h.p.select.selectMode, SelectMode::Off);
  EXPECT_EQ(h.p.select.selectedRecord, 0);
  EXPECT_EQ(h.p.entry.entryField, EntryField::Call);
  EXPECT_EQ(h.p.edit.editField, EditField::Call);
  EXPECT_EQ(h.p.entry.work.suffix, Field<4>());
}

// Same entity and county: the record is rewritten in place and nothing else is touched, not
// even the order of the lists.
TEST(Edit, OnlyTheTimeChangedTakesTheShortPath) {
  Harness h;
  Files f{{qso("DL1AB", "DL", '2', "K", '1'), qso("OK1XY", "OK", '2', "K", '1'), qso("DL2CD", "DL", '0', "K", '0')},
          {"OK", "DL"},
          {"K", "K"}};
  install(h, f);
  int renames = -1;
  h.at([&] { renames = h.p.platform.faults.renames; }); // after the backup of the start
  editKeys(h, "DL1AB", {.time = "17:30", .county = "K"});
  h.at([&] { renames = h.p.platform.faults.renames - renames; });
  h.run();
  Files after = f;
  after.log[0].utc = "17:30";
  expectFiles(h, after, "time only");
  EXPECT_EQ(renames, 0) << "no file was rebuilt";
}

struct EditCase {
  const char* name;
  Files before;
  const char* searched;
  EditInput input;
  Files after;
};

void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

class EditMarksTest : public ::testing::TestWithParam<EditCase> {};

TEST_P(EditMarksTest, MarksAndListsFollowTheEdit) {
  const EditCase& c = GetParam();
  Harness h;
  install(h, c.before);
  editKeys(h, c.searched, c.input);
  h.run();
  expectFiles(h, c.after, c.name);
  EXPECT_EQ(h.message(), "O.K. QSO/CONTEST CORRECTED ") << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, EditMarksTest,
    ::testing::Values(
        EditCase{"CallToANewEntityHandsTheOldMarkOn",
                 {{qso("DL1AB", "DL", '2'), qso("OK1XY", "OK", '2'), qso("DL2CD", "DL", '0')}, {"DL", "OK"}, {}},
                 "DL1AB",
                 {.call = "G4ABC"},
                 {{qso("G4ABC", "G", '2'), qso("OK1XY", "OK", '2'), qso("DL2CD", "DL", '2')}, {"DL", "OK", "G"}, {}}},
        EditCase{"CallToANewEntityOldEntityLeavesTheList",
                 {{qso("DL1AB", "DL", '2'), qso("OK1XY", "OK", '2')}, {"DL", "OK"}, {}},
                 "DL1AB",
                 {.call = "G4ABC"},
                 {{qso("G4ABC", "G", '2'), qso("OK1XY", "OK", '2')}, {"OK", "G"}, {}}},
        // The entity is listed through a later QSO: the edited one comes first and takes the mark.
        EditCase{"CallToAnEntityListedLater",
                 {{qso("DL1AB", "DL", '2'), qso("OK1XY", "OK", '2'), qso("G4XY", "G", '2')}, {"DL", "OK", "G"}, {}},
                 "OK1XY",
                 {.call = "G4ABC"},
                 {{qso("DL1AB", "DL", '2'), qso("G4ABC", "G", '2'), qso("G4XY", "G", '0')}, {"DL", "G"}, {}}},
        EditCase{"CallToAnEntityListedEarlier",
                 {{qso("G4XY", "G", '2'), qso("DL1AB", "DL", '2')}, {"G", "DL"}, {}},
                 "DL1AB",
                 {.call = "G4ABC"},
                 {{qso("G4XY", "G", '2'), qso("G4ABC", "G", '0')}, {"G"}, {}}},
        // The first QSO needs no look at earlier ones; the next QSO of its new entity gives up the mark.
        EditCase{"FirstQsoToAListedEntity",
                 {{qso("OK1XY", "OK", '2'), qso("DL1AB", "DL", '2'), qso("DL2CD", "DL", '0')}, {"OK", "DL"}, {}},
                 "OK1XY",
                 {.call = "DL3EF"},
                 {{qso("DL3EF", "DL", '2'), qso("DL1AB", "DL", '0'), qso("DL2CD", "DL", '0')}, {"DL"}, {}}},
        // The later QSO takes the DXCC mark for a moment and gives it back in the same commit.
        EditCase{"OnlyTheCountyChangedTheMarksEndWhereTheyWere",
                 {{qso("DL1AB", "DL", '2', "K", '1'), qso("OK1XY", "OK", '2'), qso("DL2CD", "DL", '0')}, {"DL", "OK"}, {"K"}},
                 "DL1AB",
                 {.county = "M"},
                 {{qso("DL1AB", "DL", '2', "M", '1'), qso("OK1XY", "OK", '2'), qso("DL2CD", "DL", '0')}, {"DL", "OK"}, {"M"}}},
        EditCase{"CountyMarkPassesToALaterQso",
                 {{qso("DL1AB", "DL", '2', "K", '1'), qso("DL2CD", "DL", '0', "K", '0')}, {"DL"}, {"K"}},
                 "DL1AB",
                 {.county = "M"},
                 {{qso("DL1AB", "DL", '2', "M", '1'), qso("DL2CD", "DL", '0', "K", '1')}, {"DL"}, {"K", "M"}}},
        EditCase{"TheOnlyQsoGetsANewCounty",
                 {{qso("DL1AB", "DL", '2')}, {"DL"}, {}},
                 "DL1AB",
                 {.county = "B01"},
                 {{qso("DL1AB", "DL", '2', "B01", '1')}, {"DL"}, {"B01"}}},
        // QSO 5 gets the pair of QSO 2: QSO 2 keeps the mark.
        EditCase{"LaterQsoToAPairWorkedEarlier",
                 {{qso("G4XY", "G", '2'), qso("DL1AB", "DL", '2', "C", '1'), qso("OK1XY", "OK", '2'), qso("F5AA", "F", '2'),
                   qso("OK2ZZ", "OK", '0')},
                  {"G", "DL", "OK", "F"},
                  {"C"}},
                 "OK2ZZ",
                 {.call = "DL2ZZ", .county = "C"},
                 {{qso("G4XY", "G", '2'), qso("DL1AB", "DL", '2', "C", '1'), qso("OK1XY", "OK", '2'), qso("F5AA", "F", '2'),
                   qso("DL2ZZ", "DL", '0', "C", '0')},
                  {"G", "DL", "OK", "F"},
                  {"C"}}},
        // QSO 2 gets the entity and the pair of QSO 5: both marks move to QSO 2, the lists keep
        // their entries (only OK, which no other QSO has, leaves).
        EditCase{"EarlierQsoToAPairWorkedLater",
                 {{qso("G4XY", "G", '2'), qso("OK1XY", "OK", '2'), qso("F5AA", "F", '2'), qso("G3ZZ", "G", '0'),
                   qso("DL1AB", "DL", '2', "C", '1')},
                  {"G", "OK", "F", "DL"},
                  {"C"}},
                 "OK1XY",
                 {.call = "DL2CD", .county = "C"},
                 {{qso("G4XY", "G", '2'), qso("DL2CD", "DL", '2', "C", '1'), qso("F5AA", "F", '2'), qso("G3ZZ", "G", '0'),
                   qso("DL1AB", "DL", '0', "C", '0')},
                  {"G", "F", "DL"},
                  {"C"}}},
        EditCase{"CountyChangedToBlank",
                 {{qso("DL1AB", "DL", '2', "C", '1'), qso("OK1XY", "OK", '2', "C", '1'), qso("DL2CD", "DL", '0', "C", '0')},
                  {"DL", "OK"},
                  {"C", "C"}},
                 "OK1XY",
                 {.county = "\b"}, // Backspace empties the stored county
                 {{qso("DL1AB", "DL", '2', "C", '1'), qso("OK1XY", "OK", '2'), qso("DL2CD", "DL", '0', "C", '0')},
                  {"DL", "OK"},
                  {"C"}}},
        // N in the report-sent field chooses the next entity of the table; the call stays.
        EditCase{"NewEntityByBrowsing",
                 {{qso("DL1AB", "DL", '2', "B01", '1'), qso("OK1XY", "OK", '2')}, {"DL", "OK"}, {"B01"}},
                 "DL1AB",
                 {.browse = "n", .county = "B01"},
                 {{qso("DL1AB", "EA", '2', "B01", '1'), qso("OK1XY", "OK", '2')}, {"OK", "EA"}, {"B01"}}},
        EditCase{"CallWithoutAnEntityGetsABlankOne",
                 {{qso("DL1AB", "DL", '2'), qso("OK1XY", "OK", '2')}, {"DL", "OK"}, {}},
                 "DL1AB",
                 {.call = "QQ1AB"},
                 {{qso("QQ1AB", "", '2'), qso("OK1XY", "OK", '2')}, {"OK", ""}, {}}},
        // X51AA's county came when A01 was listed already: editing it away leaves DL1AA's entry.
        EditCase{"InvalidEntityCountyEditedAway",
                 {{qso("DL1AA", "DL", '2', "A01", '1'), qso("X51AA", "X5", '2', "A01", '1')}, {"DL", "X5"}, {"A01"}},
                 "X51AA",
                 {.county = "\b\b\b"},
                 {{qso("DL1AA", "DL", '2', "A01", '1'), qso("X51AA", "X5", '2')}, {"DL", "X5"}, {"A01"}}},
        EditCase{"ValidPairEditedAwayLeavesTheInvalidPairItsEntry",
                 {{qso("DL1AA", "DL", '2', "A01", '1'), qso("X51AA", "X5", '2', "A01", '1')}, {"DL", "X5"}, {"A01"}},
                 "DL1AA",
                 {.county = "\b\b\b"},
                 {{qso("DL1AA", "DL", '2'), qso("X51AA", "X5", '2', "A01", '1')}, {"X5", "DL"}, {"A01"}}},
        // Backspace edits the stored county as typed text.
        EditCase{"BackspaceEditsTheStoredCounty",
                 {{qso("DL1AB", "DL", '2', "B01", '1')}, {"DL"}, {"B01"}},
                 "DL1AB",
                 {.county = "\b2"},
                 {{qso("DL1AB", "DL", '2', "B02", '1')}, {"DL"}, {"B02"}}},
        EditCase{"AllFieldsTyped",
                 {{qso("DL1AB", "DL", '2', "B01", '1')}, {"DL"}, {"B01"}},
                 "DL1AB",
                 {.date = "24.12.26", .time = "17:30", .rstSent = "559", .rstRcvd = "449", .county = "b01", .add = "qrp"},
                 {{qso("DL1AB", "DL", '2', "B01", '1', "24.12.26", "17:30", "559", "449", "QRP")}, {"DL"}, {"B01"}}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(Edit, TimeEditorTakesDigitsAndColonUpToFiveCharactersAndExtendedKeysNothing) {
  Harness h;
  install(h, {{qso("DL1AB", "DL", '2')}, {"DL"}, {}});
  h.key(keyF(2)).type("DL1AB").keys({keyEnter, keyEnter, keyEnter});
  h.type("17aZ;/").at([&] {
    EXPECT_EQ(h.p.edit.utcText, "17") << "letters and the signs beside the digits are ignored";
    EXPECT_EQ(h.text(18, 36, 3), "17█");
  });
  h.type(":30").at([&] {
    EXPECT_EQ(h.text(18, 36, 6), "17:30█");
    for (int col = 36; col <= 40; ++col) EXPECT_EQ(h.cell(18, col).fg, 15) << col;
  });
  h.keys({keyF(2), keyF(3), keyUp, keyAltDigit(1)}).type("5aZ./").at([&] {
    EXPECT_EQ(h.p.select.selectMode, SelectMode::Edit) << "function and cursor keys do nothing in the edit line";
    EXPECT_EQ(h.p.edit.utcText, "17:30") << "a sixth character and letters are ignored";
    EXPECT_EQ(h.text(18, 36, 6), "17:30█");
  });
  h.key(keyBackspace).at([&] { EXPECT_EQ(h.text(18, 36, 6), "17:3█ "); });
  h.type("0").key(keyEnter).at([&] { EXPECT_EQ(h.text(18, 36, 6), "17:30 "); });
  h.keys({keyEnter, keyEnter, keyEnter, keyEnter});
  h.run();
  expectFiles(h, {{qso("DL1AB", "DL", '2', "", '0', "23.12.26", "17:30")}, {"DL"}, {}}, "time editor");
}

struct DateTimeCase {
  const char* name;
  std::string date, time; // typed; the field keeps its old value when the typing is refused
  bool dateRefused, timeRefused;
};

void PrintTo(const DateTimeCase& c, std::ostream* os) { *os << c.name; }

class EditDateTimeTest : public ::testing::TestWithParam<DateTimeCase> {};

// A date that is no day of the calendar or a time that is no hh:mm would drop the QSO out of
// the exports: Enter refuses it with the refusal tones and the field stays for Backspace.
TEST_P(EditDateTimeTest, ImpossibleValuesAreRefusedInTheirField) {
  const DateTimeCase& c = GetParam();
  Harness h;
  QsoRecord old = qso("DL1AB", "DL", '2', "", '0', "22.12.26", "11:11");
  install(h, {{old}, {"DL"}, {}});
  const std::vector<Tone> refusal = {{3000, 0.5}, {0, 0.8}, {3000, 0.5}, {0, 0.8},
                                     {3000, 0.5}, {0, 0.8}, {3000, 0.5}};
  auto refuse = [&h, &c, &refusal](const std::string& typed, EditField step, std::string_view message) {
    h.at([&h] { h.tones().clear(); }).key(keyEnter).at([&h, &c, &refusal, step, message] {
      EXPECT_EQ(h.message(), message) << c.name;
      EXPECT_EQ(h.tones(), refusal) << c.name;
      EXPECT_EQ(h.p.entry.entryField, EntryField::RstSent) << c.name;
      EXPECT_EQ(h.p.edit.editField, step) << c.name;
    });
    for (size_t i = 0; i < typed.size(); ++i) h.key(keyBackspace);
  };
  h.key(keyF(2)).type("DL1AB").keys({keyEnter, keyEnter}).type(c.date);
  if (c.dateRefused) refuse(c.date, EditField::Date, "NO SUCH DATE (DD.MM.YY)... ");
  h.key(keyEnter).type(c.time);
  if (c.timeRefused) refuse(c.time, EditField::Time, "NO SUCH TIME (HH:MM)...    ");
  for (int i = 0; i < 5; ++i) h.key(keyEnter); // time, reports, county, ADD
  h.run();
  QsoRecord after = old;
  if (!c.dateRefused && !c.date.empty()) after.date = c.date;
  if (!c.timeRefused && !c.time.empty()) after.utc = c.time;
  expectFiles(h, {{after}, {"DL"}, {}}, c.name);
  EXPECT_EQ(h.message(), "O.K. QSO/CONTEST CORRECTED ") << c.name;
}

INSTANTIATE_TEST_SUITE_P(Table, EditDateTimeTest,
                         ::testing::Values(DateTimeCase{"NoMonth", "99.99.99", "", true, false},
                                           DateTimeCase{"ThirtyFirstOfApril", "31.04.26", "", true, false},
                                           DateTimeCase{"TwentyNinthOfFebruaryOutsideALeapYear", "29.02.27", "", true, false},
                                           DateTimeCase{"DayAndMonthOfOneDigit", "1.1.26", "", true, false},
                                           DateTimeCase{"NoHour", "", "99:99", false, true},
                                           DateTimeCase{"OneDigit", "", "7", false, true},
                                           DateTimeCase{"Midnight24", "", "24:00", false, true},
                                           DateTimeCase{"SixtiethMinute", "", "12:60", false, true},
                                           DateTimeCase{"NoColon", "", "1230", false, true},
                                           DateTimeCase{"LeapDayAndMidnight", "29.02.28", "00:00", false, false},
                                           DateTimeCase{"LastMinuteOfTheYear", "31.12.26", "23:59", false, false}),
                         [](const auto& param) { return std::string(param.param.name); });

struct AddCase {
  const char* name;
  const char* typed; // "\b" is Backspace
  const char* stored;
  const char* shown; // columns 75 to 79 before the Enter
};

void PrintTo(const AddCase& c, std::ostream* os) { *os << c.name; }

class AddFieldTest : public ::testing::TestWithParam<AddCase> {};

// The ADD column offers the stored value; what is typed replaces it, in capitals, without
// adding a slash.
TEST_P(AddFieldTest, TakesTheTextAsTyped) {
  const AddCase& c = GetParam();
  Harness h;
  install(h, {{qso("DL1AB", "DL", '2', "", '0', "23.12.26", "12:00", "599", "599", "/M")}, {"DL"}, {}});
  h.key(keyF(2)).type("DL1AB");
  for (int i = 0; i < 7; ++i) h.key(keyEnter); // the search, then call to county
  std::string shown;
  h.type(c.typed).at([&] { shown = h.text(18, 75, 5); }).key(keyEnter);
  h.run();
  EXPECT_EQ(shown, c.shown) << c.name;
  expectFiles(h, {{qso("DL1AB", "DL", '2', "", '0', "23.12.26", "12:00", "599", "599", c.stored)}, {"DL"}, {}}, c.name);
}

INSTANTIATE_TEST_SUITE_P(Table, AddFieldTest,
                         ::testing::Values(AddCase{"P", "p", "P", "P█   "}, AddCase{"Slash", "/qrp", "/QRP", "/QRP█"},
                                           AddCase{"FifthIgnored", "/qrpx", "/QRP", "/QRP█"},
                                           AddCase{"Backspace", "mm\b", "M", "M█   "},
                                           AddCase{"EnterKeepsTheStoredValue", "", "/M", "/M█  "},
                                           AddCase{"BackspacesEmptyIt", "\b\b", "", "█    "}),
                         [](const auto& param) { return std::string(param.param.name); });

class EditEscTest : public ::testing::TestWithParam<int> {};

// Esc in any field of the edit line writes nothing; the county typed there is no proposal for
// the next QSO, and the ADD column is empty.
TEST_P(EditEscTest, EscChangesNoFileAndForgetsWhatWasTyped) {
  int field = GetParam(); // Esc after this many Enters of the edit line
  Harness h;
  install(h, {{qso("DL1AB", "DL", '2', "B01", '1', "23.12.26", "12:00", "599", "599", "/P"), qso("OK1XY", "OK", '2')},
              {"DL", "OK"},
              {"B01"}});
  std::map<std::string, std::string> before;
  h.at([&] { before = snapshot(h); });
  h.key(keyF(2)).type("DL1AB").key(keyEnter).type("/P");
  const char* typed[] = {"", "24.12.26", "1730", "n579", "449", "c07", "qrp"};
  for (int i = 1; i <= 7; ++i) {
    if (i > field) break;
    if (i > 1) h.type(typed[i - 1]);
    if (i < field) h.key(keyEnter);
  }
  h.at([&] { h.tones().clear(); }).key(keyEsc);
  std::map<std::string, std::string> after;
  h.at([&, field] {
    after = snapshot(h);
    EXPECT_EQ(h.p.select.selectMode, SelectMode::Off) << field;
    EXPECT_EQ(h.p.entry.entryField, EntryField::Call);
    EXPECT_EQ(h.p.edit.editField, EditField::Call);
    EXPECT_EQ(h.p.select.selectedRecord, 0);
    EXPECT_TRUE(h.p.entry.callText.empty());
    EXPECT_TRUE(h.p.entry.countyText.empty());
    EXPECT_FALSE(h.p.lookup.manualDxccPending);
    EXPECT_EQ(h.text(17, 7, 9), std::string(9, ' '));
    EXPECT_EQ(h.text(18, 3, 12), "█" + std::string(11, ' '));
    EXPECT_EQ(h.text(18, 75, 4), "    ");
    EXPECT_EQ(h.message(), std::string(27, ' '));
    EXPECT_EQ(h.text(13, 3, 5), "OK1XY") << "the window shows the log again";
    EXPECT_EQ(h.tones(), (std::vector<Tone>{{ToneTable{}.signal, 1}}));
  });
  h.qso("G4ABC"); // no county typed: none may be offered
  h.run();
  EXPECT_EQ(after, before) << "Esc after " << field;
  std::string log = h.file("160.txt");
  ASSERT_EQ(log.size(), 3u * qsoRecordLength);
  EXPECT_EQ(decodeQso(reinterpret_cast<const uint8_t*>(log.data() + 2 * qsoRecordLength)),
            qso("G4ABC", "G", '2', "", '0', "23.12.26", "12:05"));
}

INSTANTIATE_TEST_SUITE_P(Table, EditEscTest, ::testing::Range(1, 8));

// Reports left over from an abandoned entry are no typing of the edit: the old reports stay.
TEST(Edit, ReportsOfAnAbandonedEntryDoNotReachTheEditedQso) {
  for (int enters : {1, 2}) { // abandoned in the report-sent or the report-received field
    Harness h;
    QsoRecord old = qso("DL1AB", "DL", '2', "B01", '1', "23.12.26", "12:00", "579", "589");
    install(h, {{old}, {"DL"}, {"B01"}});
    h.type("g4abc");
    for (int i = 0; i < enters; ++i) h.key(keyEnter);
    h.key(keyEsc);
    editKeys(h, "DL1AB", {.county = "B01"});
    h.run();
    expectFiles(h, {{old}, {"DL"}, {"B01"}}, "abandoned after " + std::to_string(enters));
  }
}

// An F2 abandoned on any of its ways leaves nothing for the next one: a time typed in an
// abandoned edit line, a mode or a record left of a search or a delete would change (or
// delete) the QSO that the next edit walks through untouched.
struct AbandonedF2 {
  const char* name;
  std::vector<KeyCode> keys;
};

std::vector<KeyCode> keysOf(std::initializer_list<std::string_view> parts) {
  std::vector<KeyCode> out;
  for (std::string_view part : parts) {
    if (part == "F2") out.push_back(keyF(2));
    else if (part == "Enter") out.push_back(keyEnter);
    else if (part == "Esc") out.push_back(keyEsc);
    else
      for (char ch : part) out.push_back(static_cast<unsigned char>(ch));
  }
  return out;
}

TEST(Edit, AnAbandonedF2LeavesNothingForTheNextEdit) {
  const AbandonedF2 cases[] = {
      {"edit line left in the time", keysOf({"F2", "DL1AB", "Enter", "Enter", "24.12.26", "Enter", "17:30", "Esc"})},
      {"edit line left in the ADD", keysOf({"F2", "DL1AB", "Enter", "Enter", "Enter", "17:30", "Enter", "Enter", "449",
                                            "Enter", "C07", "Enter", "QRP", "Esc"})},
      {"delete kept", keysOf({"F2", "F2", "DL1AB", "Enter", "Esc"})},
      {"search found nothing", keysOf({"F2", "XX9XX", "Enter", "Esc"})},
      {"delete search found nothing", keysOf({"F2", "F2", "XX9XX", "Enter", "Esc"})},
  };
  for (const AbandonedF2& c : cases) {
    Harness h;
    Files before{{qso("DL1AB", "DL", '2', "B01", '1', "23.12.26", "12:00", "599", "599", "/P"),
                  qso("OK1XY", "OK", '2', "C01", '1', "23.12.26", "12:10", "579", "589", "/M")},
                 {"DL", "OK"},
                 {"B01", "C01"}};
    install(h, before);
    for (KeyCode k : c.keys) h.key(k);
    h.at([&] {
      EXPECT_EQ(currentMode(h.p), Mode::EntryLine) << c.name;
      EXPECT_EQ(h.p.select.selectMode, SelectMode::Off) << c.name;
    });
    h.key(keyF(2)).type("OK1XY").key(keyEnter).at([&] {
      EXPECT_EQ(h.message(), "EDIT QSO ... NO. 2         ") << c.name;
    });
    for (int i = 0; i < 7; ++i) h.key(keyEnter);
    h.run();
    expectFiles(h, before, c.name);
    EXPECT_EQ(h.message(), "O.K. QSO/CONTEST CORRECTED ") << c.name;
  }
}

TEST(Edit, RefusedCallsKeepTheEditInTheCallField) {
  Harness h;
  install(h, {{qso("DL1AB", "DL", '2'), qso("OK1XY", "OK", '2')}, {"DL", "OK"}, {}});
  h.key(keyF(2)).type("DL1AB").key(keyEnter);
  for (int i = 0; i < 5; ++i) h.key(keyBackspace);
  h.type("ab").key(keyEnter).at([&] {
    EXPECT_EQ(h.text(23, 54, 17), "WRONG CALL...<AB>");
    EXPECT_EQ(h.cell(23, 68).fg, 4);
    EXPECT_EQ(h.p.entry.entryField, EntryField::Call);
  });
  h.keys({keyBackspace, keyBackspace}).type("ok1xy/p").key(keyEnter).at([&] {
    EXPECT_EQ(h.text(23, 54, 22), "OK1XY/P ALREADY WORKED");
    EXPECT_EQ(h.p.entry.entryField, EntryField::Call);
  });
  for (int i = 0; i < 7; ++i) h.key(keyBackspace);
  h.type("ok1xy/vlp").key(keyEnter).at([&] {
    EXPECT_EQ(h.p.entry.entryField, EntryField::RstSent) << "VLP is no portable designator here";
    EXPECT_EQ(h.p.edit.editField, EditField::Date);
  });
  for (int i = 0; i < 6; ++i) h.key(keyEnter);
  h.run();
  // The part behind the slash is looked up and finds no entity: the entity is blank.
  expectFiles(h, {{qso("OK1XY/VLP", "", '2'), qso("OK1XY", "OK", '2')}, {"OK", ""}, {}}, "refusals");
}

} // namespace
} // namespace kavrin::test
