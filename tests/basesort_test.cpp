// basesort_test.cpp -- F4: the merge into base.txt, the sorted log, the order the exchange
// sort gives equal calls, and what a failure in the middle leaves behind.
#include <algorithm>
#include <random>

#include "tests/harness.h"

namespace kavrin::test {
namespace {

// The exchange sort as the operator's files know it, pair by pair.
void literalExchangeSort(std::vector<QsoRecord>& v) {
  for (size_t i = 0; i + 1 < v.size(); ++i)
    for (size_t j = i + 1; j < v.size(); ++j)
      if (v[j].call < v[i].call) std::swap(v[i], v[j]);
}

// Records told apart by their time, with calls drawn from a few that begin one another, so
// that equal calls are frequent.
std::vector<QsoRecord> randomLog(std::mt19937& rng, size_t n, const std::vector<std::string>& calls) {
  std::vector<QsoRecord> v;
  std::uniform_int_distribution<size_t> pick(0, calls.size() - 1);
  for (size_t i = 0; i < n; ++i) {
    char utc[6];
    std::snprintf(utc, sizeof utc, "%02zu:%02zu", i / 60 % 100, i % 60);
    v.push_back(qso(calls[pick(rng)], "DL", '0', "", '0', "23.12.26", utc));
  }
  return v;
}

std::vector<std::string> timesOf(const std::vector<QsoRecord>& v) {
  std::vector<std::string> out;
  for (auto& r : v) out.push_back(r.call.text() + "@" + r.utc.text());
  return out;
}

TEST(ExchangeSort, EqualCallsEndAsTheExchangeLeavesThem) {
  std::vector<QsoRecord> v = {qso("B", "DL", '0', "", '0', "23.12.26", "00:01"),
                              qso("B", "DL", '0', "", '0', "23.12.26", "00:02"),
                              qso("A", "DL", '0', "", '0', "23.12.26", "00:03")};
  exchangeSortByCall(v);
  EXPECT_EQ(timesOf(v), (std::vector<std::string>{"A@00:03", "B@00:02", "B@00:01"}));
}

TEST(ExchangeSort, MatchesTheExchangeOnRandomLogs) {
  std::mt19937 rng(1160);
  const std::vector<std::vector<std::string>> alphabets = {
      {"A", "B"}, {"A", "B", "C"}, {"DL1AB", "DL1ABC", "DL1A/P", "DL1A", "DL19", "DL"}, {"X"},
      {"G4A", "G4B", "G4C", "G4D", "G4E", "G4F", "G4G", "G4H", "G4I", "G4J", "G4K", "G4L"}};
  for (int trial = 0; trial < 3000; ++trial) {
    const auto& calls = alphabets[static_cast<size_t>(trial) % alphabets.size()];
    size_t n = std::uniform_int_distribution<size_t>(0, 70)(rng);
    std::vector<QsoRecord> log = randomLog(rng, n, calls);
    std::vector<QsoRecord> expected = log;
    literalExchangeSort(expected);
    exchangeSortByCall(log);
    ASSERT_EQ(timesOf(log), timesOf(expected)) << "trial " << trial;
  }
}

TEST(ExchangeSort, MatchesTheExchangeOnOrderedAndReversedLogs) {
  for (bool reversed : {false, true}) {
    std::vector<QsoRecord> log;
    for (int i = 0; i < 300; ++i) {
      int k = reversed ? 299 - i : i;
      char call[8], utc[6];
      std::snprintf(call, sizeof call, "K%02d", k % 97); // each call three or four times, spread
      std::snprintf(utc, sizeof utc, "%02d:%02d", i / 60, i % 60);
      log.push_back(qso(call, "K", '0', "", '0', "23.12.26", utc));
    }
    std::vector<QsoRecord> expected = log;
    literalExchangeSort(expected);
    exchangeSortByCall(log);
    EXPECT_EQ(timesOf(log), timesOf(expected)) << (reversed ? "reversed" : "ordered");
  }
}

// ---- F4 through the keyboard ----------------------------------------------------------

QsoRecord at(std::string_view call, std::string_view county, std::string_view utc,
             std::string_view date = "23.12.26", std::string_view dxcc = "DL") {
  return qso(call, dxcc, '0', county, '0', date, utc);
}

std::vector<QsoRecord> recordsOf(const std::string& bytes) {
  std::vector<QsoRecord> out;
  for (size_t i = 0; i + qsoRecordLength <= bytes.size(); i += qsoRecordLength)
    out.push_back(decodeQso(reinterpret_cast<const uint8_t*>(bytes.data() + i)));
  return out;
}

struct MergeCase {
  const char* name;
  std::vector<QsoRecord> base; // base.txt before; empty: no file at all
  std::vector<QsoRecord> log;
  std::vector<QsoRecord> expected;
};

class MergeTest : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergeTest, BaseHoldsEachCallOnceWithItsLastCounty) {
  const MergeCase& c = GetParam();
  Harness h;
  if (!c.base.empty()) h.put("base.txt", qsoBytes(c.base));
  // The log comes after the start-up check: its marks are not the point here.
  h.at([&] { h.put("160.txt", qsoBytes(c.log)); });
  h.key(keyF(4));
  h.run();
  EXPECT_EQ(recordsOf(h.file("base.txt")), c.expected);
  EXPECT_EQ(h.file("base.txt").size() % qsoRecordLength, 0u);
  EXPECT_EQ(h.file("160.txt"), qsoBytes(c.log)); // the log itself is only read
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MergeTest,
    ::testing::Values(
        MergeCase{"FirstEverKeepsFirstQsoWithLastCounty",
                  {},
                  {at("DL1ABC", "B01", "12:00"), at("OK1XYZ", "", "12:01"), at("DL1ABC", "B02", "12:02"),
                   at("G4AAA", "", "12:03"), at("DL1ABC", "B03", "12:04")},
                  {at("DL1ABC", "B03", "12:00"), at("OK1XYZ", "", "12:01"), at("G4AAA", "", "12:03")}},
        MergeCase{"CountyUpdatedInPlaceOnly",
                  {at("G4AAA", "", "08:00", "01.01.25", "G"), at("DL1ABC", "B01", "10:00", "01.01.25", "DL")},
                  {at("DL1ABC", "B02", "12:00")},
                  {at("G4AAA", "", "08:00", "01.01.25", "G"), at("DL1ABC", "B02", "10:00", "01.01.25", "DL")}},
        MergeCase{"WorkedTwiceCountyTurnsBlank",
                  {at("DL1ABC", "B01", "10:00", "01.01.25")},
                  {at("DL1ABC", "B01", "12:00"), at("DL1ABC", "", "12:05")},
                  {at("DL1ABC", "", "10:00", "01.01.25")}},
        MergeCase{"NewCallsAppendedAfterTheOldOnes",
                  {at("DL1ABC", "B01", "10:00", "01.01.25")},
                  {at("OK1XYZ", "", "12:00"), at("DL1ABC", "B01", "12:01"), at("DL1AB", "C05", "12:02")},
                  {at("DL1ABC", "B01", "10:00", "01.01.25"), at("OK1XYZ", "", "12:00"), at("DL1AB", "C05", "12:02")}}),
    [](const auto& param) { return std::string(param.param.name); });

// The merge as a scan of base.txt from its first record for every QSO of the log.
std::vector<QsoRecord> literalMerge(std::vector<QsoRecord> base, const std::vector<QsoRecord>& log) {
  for (const QsoRecord& c : log) {
    auto it = std::find_if(base.begin(), base.end(), [&](const QsoRecord& b) { return b.call == c.call; });
    if (it == base.end())
      base.push_back(c);
    else
      it->county = c.county;
  }
  return base;
}

TEST(MergeIntoBase, MatchesTheScanOnRandomFiles) {
  std::mt19937 rng(4160);
  const std::vector<std::string> calls = {"DL1AB", "DL1ABC", "OK1XY", "G4A", "G4B", "F5ZZ", "SP9Q", "K1AR"};
  const std::vector<std::string> counties = {"", "B01", "B02", "C05"};
  auto pick = [&](const std::vector<std::string>& v) { return v[rng() % v.size()]; };
  for (int trial = 0; trial < 300; ++trial) {
    Harness h;
    std::vector<QsoRecord> base, log;
    // A damaged base may hold a call twice; the scan finds its first record.
    for (size_t i = rng() % 12; i > 0; --i) base.push_back(at(pick(calls), pick(counties), "08:00", "01.01.25"));
    for (size_t i = rng() % 15; i > 0; --i) log.push_back(at(pick(calls), pick(counties), "12:00"));
    h.put("base.txt", qsoBytes(base));
    h.put("160.txt", qsoBytes(log));
    mergeBaseShowingCalls(h.p);
    ASSERT_EQ(h.file("base.txt"), qsoBytes(literalMerge(base, log))) << "trial " << trial;
  }
}

TEST(WriteBaseAndSort, SecondRunWritesNothingToTheBase) {
  Harness h;
  std::vector<QsoRecord> log = {at("DL1ABC", "B01", "12:00"), at("OK1XYZ", "", "12:01"), at("G4AAA", "", "12:02")};
  h.put("160.txt", qsoBytes(log));
  std::string baseAfterFirst, sortAfterFirst;
  int writesBefore = 0;
  h.key(keyF(4)).at([&] {
    baseAfterFirst = h.file("base.txt");
    sortAfterFirst = h.file("160sort.txt");
    writesBefore = h.p.platform.faults.writes;
  });
  h.key(keyF(4));
  h.run();
  EXPECT_EQ(h.file("base.txt"), baseAfterFirst);
  EXPECT_EQ(h.file("160sort.txt"), sortAfterFirst);
  // The second run writes only the three records of the new sorted log.
  EXPECT_EQ(h.p.platform.faults.writes - writesBefore, 3);
}

// F4 says what the merge and the sort did, and nothing when it writes nothing.
TEST(WriteBaseAndSort, SaysWhatTheCoreDid) {
  Harness h;
  h.at([&] {
    EXPECT_FALSE(writeBaseAndSort(h.p)) << "an empty log";
    h.put("160.txt", qsoBytes({at("DL1ABC", "B01", "12:00"), at("OK1XYZ", "", "12:01"), at("DL1ABC", "B02", "12:02")}));
    std::optional<BaseAndSort> first = writeBaseAndSort(h.p);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->merged.appended, 2);
    EXPECT_EQ(first->merged.updated, 1);
    EXPECT_EQ(first->sorted.records, 3);
    std::optional<BaseAndSort> again = writeBaseAndSort(h.p);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->merged.appended, 0) << "each call is there";
    EXPECT_EQ(again->sorted.records, 3);
    h.p.select.selectMode = SelectMode::Edit;
    EXPECT_FALSE(writeBaseAndSort(h.p)) << "the edit line";
    h.p.select.selectMode = SelectMode::Off;
  });
  h.run();
}

TEST(WriteBaseAndSort, SortedLogOrdersByCallBytes) {
  Harness h;
  // A call sorts before the calls it begins; at the first difference "/" < digits < letters.
  std::vector<QsoRecord> log = {at("GA1A", "", "12:00"), at("G4ABC", "", "12:01"), at("G4AB", "", "12:02"),
                                at("G0AAA", "", "12:03"), at("G/DL1A", "", "12:04"), at("G4AB", "", "12:05"),
                                at("G", "", "12:06")};
  h.put("160.txt", qsoBytes(log));
  h.put("160sort.txt", qsoBytes({at("OLD", "", "00:00")}));
  h.key(keyF(4));
  h.run();
  EXPECT_EQ(timesOf(recordsOf(h.file("160sort.txt"))),
            (std::vector<std::string>{"G@12:06", "G/DL1A@12:04", "G0AAA@12:03", "G4AB@12:05", "G4AB@12:02",
                                      "G4ABC@12:01", "GA1A@12:00"}));
  EXPECT_FALSE(h.exists("temporer.txt"));
}

TEST(WriteBaseAndSort, ScreenAndTonesAtTheEnd) {
  Harness h;
  h.put("160.txt", qsoBytes({at("DL1ABC", "B01", "12:00")}));
  size_t tonesBefore = 0;
  h.at([&] { tonesBefore = h.tones().size(); }).key(keyF(4));
  h.run();
  EXPECT_EQ(h.message(), "BASE.TXT/160SORT.TXT  O.K. ");
  EXPECT_EQ(h.text(22, 54, 27), std::string(27, ' '));
  EXPECT_EQ(h.cell(22, 54).bg, 11);
  std::vector<Tone> expected = {{2000, 1},  {700, 1.5}, {0, 0.8},   {700, 1.5}, {0, 0.8}, {700, 1.5},
                                {0, 2},     {700, 1.5}, {0, 0.8},   {700, 0.5}, {0, 0.8}, {700, 1.5}};
  EXPECT_EQ(std::vector<Tone>(h.tones().begin() + static_cast<long>(tonesBefore), h.tones().end()), expected);
  EXPECT_EQ(h.p.entry.entryField, EntryField::Call);
}

TEST(WriteBaseAndSort, EmptyLogShowsNothingAndTouchesNothing) {
  Harness h;
  h.put("base.txt", qsoBytes({at("DL1ABC", "B01", "10:00")}));
  h.put("160sort.txt", qsoBytes({at("OLD", "", "00:00")}));
  std::string screen;
  size_t tonesBefore = 0;
  h.key(keyUp).at([&] { // a key the main loop ignores, so that the clock fields are drawn
    screen = screenDump(h.p.platform.console);
    tonesBefore = h.tones().size();
  });
  h.key(keyF(4)).at([&] {
    EXPECT_TRUE(screenDump(h.p.platform.console) == screen);
    EXPECT_EQ(h.tones().size(), tonesBefore);
  });
  h.run();
  EXPECT_EQ(h.file("base.txt"), qsoBytes({at("DL1ABC", "B01", "10:00")}));
  EXPECT_EQ(h.file("160sort.txt"), qsoBytes({at("OLD", "", "00:00")}));
}

TEST(WriteBaseAndSort, EditModeDoesNothingDeleteModeRuns) {
  for (SelectMode mode : {SelectMode::Edit, SelectMode::Delete}) {
    Harness h;
    h.put("160.txt", qsoBytes({at("DL1ABC", "B01", "12:00")}));
    h.at([&] { h.p.select.selectMode = mode; }).key(keyF(4));
    h.run();
    EXPECT_EQ(h.exists("base.txt"), mode == SelectMode::Delete) << static_cast<int>(mode);
    EXPECT_EQ(h.p.select.selectMode, mode);
  }
}

// A failure in the middle (the program could as well be killed there) leaves whole files:
// the log untouched, base.txt with whole records, 160sort.txt old or new but never half.
struct FailCase {
  const char* name;
  const char* file;
  int failingWrite; // of that file
  size_t baseRecords;
};
void PrintTo(const FailCase& c, std::ostream* os) { *os << c.name; }

class WriteBaseFailureTest : public ::testing::TestWithParam<FailCase> {};

TEST_P(WriteBaseFailureTest, LeavesWholeFiles) {
  const FailCase& c = GetParam();
  Harness h;
  std::vector<QsoRecord> log = {at("OK1XYZ", "", "12:00"), at("DL1ABC", "B01", "12:01"), at("G4AAA", "", "12:02")};
  h.at([&] { h.put("160.txt", qsoBytes(log)); }); // after the start-up check, marks as they are
  h.put("160sort.txt", qsoBytes({at("OLD", "", "00:00")}));
  bool boxShown = false;
  h.failWrite(c.file, c.failingWrite);
  h.key(keyF(4)).at([&] { boxShown = h.text(12, 7, 20).find("An error occurs") != std::string::npos; });
  h.key(keyEsc);
  h.run();
  EXPECT_TRUE(boxShown);
  EXPECT_EQ(h.exitStatus, 1);
  EXPECT_EQ(h.file("160.txt"), qsoBytes(log));
  std::string base = h.file("base.txt");
  EXPECT_EQ(base, qsoBytes(std::vector<QsoRecord>(log.begin(), log.begin() + static_cast<long>(c.baseRecords))));
  EXPECT_EQ(h.file("160sort.txt"), qsoBytes({at("OLD", "", "00:00")}));
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteBaseFailureTest,
                         ::testing::Values(FailCase{"InTheMerge", "base.txt", 2, 1},
                                           FailCase{"InTheSortedLog", "temporer.txt", 2, 3}),
                         [](const auto& param) { return std::string(param.param.name); });

} // namespace
} // namespace kavrin::test
