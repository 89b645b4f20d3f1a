// core_f2_test.cpp -- the F2 operations of the contest core on a contest directory, without
// keys or a screen: the search of a call, the delete with the marks it hands on, and the
// commit of an edit with the marks it moves.
#include "tests/harness.h"

namespace kavrin::test {
namespace {

// A contest directory holding the given files, and a platform on it without a terminal.
struct Contest : CoreDir {
  explicit Contest(const ContestFiles& f) { install(*this, f); }
  // The log and the lists (the core leaves result.txt to the screen's recount).
  void expectFiles(const ContestFiles& f, const std::string& name) const {
    EXPECT_EQ(file(logFile), qsoBytes(f.log)) << name;
    EXPECT_EQ(file(dxccListFile), entries(f.dxcc)) << name;
    EXPECT_EQ(file(countyListFile), entries(f.county)) << name;
    EXPECT_FALSE(exists(scratchFile)) << name;
  }
};

// Short texts of what an operation returned, so that a failing case shows it plainly.
std::string describe(const MarkHandOn& m) {
  std::string s = m.value.text() + " heir " + std::to_string(m.heir) + " removed " + std::to_string(m.entriesRemoved);
  return m.entryAppended ? s + " appended" : s;
}
std::vector<std::string> describe(const std::vector<MarkHandOn>& marks) {
  std::vector<std::string> out;
  for (const MarkHandOn& m : marks) out.push_back(describe(m));
  return out;
}
std::string describe(const MarkSettling& s) {
  std::string out = s.marked ? "marked" : "unmarked";
  if (s.earlier) out += " earlier " + std::to_string(s.earlier);
  if (s.unmarked) out += " later " + std::to_string(s.unmarked) + " gave up";
  return s.listed ? out + " listed" : out;
}
std::string describe(const EditCommit& c) {
  if (!c.marksMoved) return "marks stay";
  std::string out;
  if (c.oldDxcc) out += "old " + describe(*c.oldDxcc) + "; ";
  if (c.oldCounty) out += "old " + describe(*c.oldCounty) + "; ";
  out += c.dxccListed ? "entity listed" : "entity " + describe(c.dxcc);
  return out + "; county " + describe(c.county);
}

// ---- the search

TEST(CoreFind, TheWholeCallFieldIsCompared) {
  // The last record is cut short, as a stop in the middle of an append leaves it.
  std::vector<QsoRecord> log = {qso("OK1XY", "OK", '2'), qso("DL1AB", "DL", '2'), qso("DL1AB/P", "DL", '0'),
                                qso("DL1AB", "DL", '0', "", '0', "23.12.26", "12:30")};
  Contest c({{}, {}, {}});
  writeFile(c.dir.path / logFile, qsoBytes(log) + qsoBytes({qso("G4XY", "G", '2')}).substr(0, 40));
  struct Case {
    const char* call;
    long record;
  } cases[] = {{"DL1AB", 2}, {"DL1AB/P", 3}, {"OK1XY", 1}, {"DL1A", 0}, {"DL1ABC", 0}, {"G4XY", 0}, {"", 0}};
  for (const Case& k : cases) {
    FoundQso found = findQsoOfCall(c.p, Field<11>(k.call));
    EXPECT_EQ(found.record, k.record) << k.call;
    EXPECT_EQ(found.qso, k.record ? log[static_cast<size_t>(k.record - 1)] : QsoRecord{}) << k.call;
  }
  EXPECT_FALSE(logIsEmpty(c.p));
}

TEST(CoreFind, AnEmptyOrMissingLogHoldsNoQso) {
  Contest c({{}, {}, {}});
  EXPECT_TRUE(logIsEmpty(c.p));
  EXPECT_EQ(findQsoOfCall(c.p, Field<11>("DL1AB")).record, 0);
  std::filesystem::remove(c.dir.path / logFile);
  EXPECT_TRUE(logIsEmpty(c.p));
}

// ---- the delete

struct DeleteCase {
  const char* name;
  ContestFiles before;
  long record; // the QSO found
  ContestFiles after;
  std::vector<long> removed; // record numbers in the old log
  std::vector<std::string> dxccMarks, countyMarks;
};

class CoreDeleteTest : public ::testing::TestWithParam<DeleteCase> {};

TEST_P(CoreDeleteTest, RemovesTheQsosAndHandsTheirMarksOn) {
  const DeleteCase& k = GetParam();
  Contest c(k.before);
  FoundQso found{k.record, k.before.log[static_cast<size_t>(k.record - 1)]};
  DeletedQsos done = deleteQso(c.p, c.x, found);
  c.expectFiles(k.after, k.name);
  std::vector<long> removed;
  for (const FoundQso& r : done.removed) {
    removed.push_back(r.record);
    EXPECT_EQ(r.qso, k.before.log[static_cast<size_t>(r.record - 1)]);
  }
  EXPECT_EQ(removed, k.removed);
  EXPECT_EQ(describe(done.dxccMarks), k.dxccMarks);
  EXPECT_EQ(describe(done.countyMarks), k.countyMarks);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CoreDeleteTest,
    ::testing::Values(
        DeleteCase{"MarksGoToTheNextQsoOfTheEntityAndOfThePair",
                   {{qso("DL1AB", "DL", '2', "B01", '1'), qso("OK1XY", "OK", '2'), qso("DL2CD", "DL", '0', "B01", '0')},
                    {"DL", "OK"},
                    {"B01"}},
                   1,
                   {{qso("OK1XY", "OK", '2'), qso("DL2CD", "DL", '2', "B01", '1')}, {"OK", "DL"}, {"B01"}},
                   {1},
                   {"DL heir 2 removed 1 appended"},
                   {"B01 heir 2 removed 1 appended"}},
        DeleteCase{"TheLastQsoOfAnEntityTakesItsEntries",
                   {{qso("OK1XY", "OK", '2'), qso("DL1AB", "DL", '2', "B01", '1')}, {"OK", "DL"}, {"B01"}},
                   2,
                   {{qso("OK1XY", "OK", '2')}, {"OK"}, {}},
                   {2},
                   {"DL heir 0 removed 1"},
                   {"B01 heir 0 removed 1"}},
        DeleteCase{"AnUnmarkedQsoHandsNothingOn",
                   {{qso("DL1AB", "DL", '2', "B01", '1'), qso("DL2CD", "DL", '0', "B01", '0')}, {"DL"}, {"B01"}},
                   2,
                   {{qso("DL1AB", "DL", '2', "B01", '1')}, {"DL"}, {"B01"}},
                   {2},
                   {},
                   {}},
        // A second QSO with the call carries a mark of its own: both go, both marks are handed on.
        DeleteCase{"EveryQsoWithTheCallGoesWithItsMarks",
                   {{qso("DL1AB", "DL", '2'), qso("DL1AB", "OK", '2'), qso("OK1XY", "OK", '0'), qso("DL2CD", "DL", '0')},
                    {"DL", "OK"},
                    {}},
                   1,
                   {{qso("OK1XY", "OK", '2'), qso("DL2CD", "DL", '2')}, {"DL", "OK"}, {}},
                   {1, 2},
                   {"DL heir 2 removed 1 appended", "OK heir 1 removed 1 appended"},
                   {}},
        // The pair under T0 got no entry of its own: the one entry belongs to the DL pair.
        DeleteCase{"AnEntryAnotherPairNeedsStays",
                   {{qso("DL1AB", "DL", '2', "K", '1'), qso("T01A", "T0", '2', "K", '1')}, {"DL", "T0"}, {"K"}},
                   2,
                   {{qso("DL1AB", "DL", '2', "K", '1')}, {"DL"}, {"K"}},
                   {2},
                   {"T0 heir 0 removed 1"},
                   {"K heir 0 removed 0"}}),
    [](const auto& param) { return std::string(param.param.name); });

// ---- the commit of an edit

struct EditCase {
  const char* name;
  ContestFiles before;
  long record;
  QsoRecord edited; // the new values; its marks are not looked at
  ContestFiles after;
  std::string done;  // what the commit says it did
  int recounts;      // times the county hook ran
};

class CoreEditTest : public ::testing::TestWithParam<EditCase> {};

TEST_P(CoreEditTest, StoresTheNewValuesAndMovesTheMarks) {
  const EditCase& k = GetParam();
  Contest c(k.before);
  int recounts = 0;
  const QsoRecord& old = k.before.log[static_cast<size_t>(k.record - 1)];
  EXPECT_EQ(readLoggedQso(c.p, k.record), old);
  EditCommit done = commitEditedQso(c.p, c.x, k.record, old, k.edited, k.edited.dxcc.text(), [&] {
    ++recounts;
    // The old county's mark is handed on, the new values are not stored yet.
    EXPECT_EQ(readLoggedQso(c.p, k.record), old);
  });
  c.expectFiles(k.after, k.name);
  EXPECT_EQ(done.written, k.after.log[static_cast<size_t>(k.record - 1)]);
  EXPECT_EQ(describe(done), k.done);
  EXPECT_EQ(recounts, k.recounts);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CoreEditTest,
    ::testing::Values(
        EditCase{"SameEntityAndCountyKeepTheMarks",
                 {{qso("DL1AB", "DL", '2', "B01", '1'), qso("DL2CD", "DL", '0', "B01", '0')}, {"DL"}, {"B01"}},
                 1,
                 qso("DL1AB", "DL", '0', "B01", '0', "23.12.26", "12:30", "579", "569", "/P"),
                 {{qso("DL1AB", "DL", '2', "B01", '1', "23.12.26", "12:30", "579", "569", "/P"),
                   qso("DL2CD", "DL", '0', "B01", '0')},
                  {"DL"},
                  {"B01"}},
                 "marks stay",
                 0},
        EditCase{"TheOldMarksGoOnAndTheNewOnesComeFromALaterQso",
                 {{qso("DL1AB", "DL", '2', "B01", '1'), qso("OK1XY", "OK", '2'), qso("DL2CD", "DL", '0', "B01", '0')},
                  {"DL", "OK"},
                  {"B01"}},
                 1,
                 qso("OK1AB", "OK", '0', "C02"),
                 {{qso("OK1AB", "OK", '2', "C02", '1'), qso("OK1XY", "OK", '0'), qso("DL2CD", "DL", '2', "B01", '1')},
                  {"DL", "OK"},
                  {"B01", "C02"}},
                 "old DL heir 3 removed 0; old B01 heir 3 removed 0; entity marked later 2 gave up; county marked listed",
                 1},
        EditCase{"AnEntityNobodyElseHasLeavesTheListAndTheNewOneIsListed",
                 {{qso("OK1XY", "OK", '2'), qso("DL1AB", "DL", '2')}, {"OK", "DL"}, {}},
                 1,
                 qso("F5AB", "F", '0'),
                 {{qso("F5AB", "F", '2'), qso("DL1AB", "DL", '2')}, {"DL", "F"}, {}},
                 "old OK heir 0 removed 1; entity listed; county unmarked",
                 0},
        EditCase{"AnEarlierQsoKeepsTheMarksOfTheNewValues",
                 {{qso("DL1AB", "DL", '2', "B01", '1'), qso("OK1XY", "OK", '2', "C02", '1')},
                  {"DL", "OK"},
                  {"B01", "C02"}},
                 2,
                 qso("DL3EF", "DL", '0', "B01"),
                 {{qso("DL1AB", "DL", '2', "B01", '1'), qso("DL3EF", "DL", '0', "B01", '0')}, {"DL"}, {"B01"}},
                 "old OK heir 0 removed 1; old C02 heir 0 removed 1; entity unmarked earlier 1; county unmarked earlier 1",
                 1},
        EditCase{"TheEditedQsoTakesTheMarksOfALaterOne",
                 {{qso("OK1XY", "OK", '2'), qso("DL1AB", "DL", '2', "B01", '1')}, {"OK", "DL"}, {"B01"}},
                 1,
                 qso("DL2CD", "DL", '0', "B01"),
                 {{qso("DL2CD", "DL", '2', "B01", '1'), qso("DL1AB", "DL", '0', "B01", '0')}, {"DL"}, {"B01"}},
                 "old OK heir 0 removed 1; entity marked later 2 gave up; county marked later 2 gave up",
                 0}),
    [](const auto& param) { return std::string(param.param.name); });

} // namespace
} // namespace kavrin::test
