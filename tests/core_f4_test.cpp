// core_f4_test.cpp -- the file work of F4 and F1 on a bare platform (a contest directory, no
// screen, no keys): the merge into base.txt and what it reports, the sorted log, the archive
// and the emptied contest files.
#include "tests/harness.h"

namespace kavrin::test {
namespace {

struct Contest : ::testing::Test, CoreDir {};

QsoRecord at(std::string_view call, std::string_view county, std::string_view utc,
             std::string_view date = "23.12.26") {
  return qso(call, "DL", '0', county, '0', date, utc);
}
QsoRecord old(std::string_view call, std::string_view county) { return at(call, county, "08:00", "01.01.25"); }

// ---- the merge into base.txt ----------------------------------------------------------------

struct MergeCase {
  const char* name;
  std::vector<QsoRecord> base; // base.txt before; empty: no file
  std::vector<QsoRecord> log;
  std::vector<QsoRecord> after;     // base.txt after
  std::vector<std::string> steps;   // what the watch saw: call@utc and + appended / * updated
  long appended, updated, rewritten;
};

class CoreMerge : public Contest, public ::testing::WithParamInterface<MergeCase> {};

TEST_P(CoreMerge, WritesTheBaseAndReportsEachCallInLogOrder) {
  const MergeCase& c = GetParam();
  if (!c.base.empty()) put(baseFile, qsoBytes(c.base));
  put(logFile, qsoBytes(c.log));
  std::vector<long> records;
  std::vector<std::string> steps;
  MergeWatch watch;
  watch.record = [&](long n) { records.push_back(n); };
  watch.step = [&](const QsoRecord& r, MergeStep s) {
    steps.push_back(r.call.text() + "@" + r.utc.text() + (s == MergeStep::Appended ? "+" : "*"));
  };
  MergeResult done = mergeIntoBase(p, watch);
  EXPECT_EQ(file(baseFile), qsoBytes(c.after));
  EXPECT_EQ(steps, c.steps);
  EXPECT_EQ(done.appended, c.appended);
  EXPECT_EQ(done.updated, c.updated);
  EXPECT_EQ(done.rewritten, c.rewritten);
  std::vector<long> expectedRecords;
  for (long n = 1; n <= static_cast<long>(c.log.size()); ++n) expectedRecords.push_back(n);
  EXPECT_EQ(records, expectedRecords);
  EXPECT_EQ(file(logFile), qsoBytes(c.log)); // the log is only read
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CoreMerge,
    ::testing::Values(
        MergeCase{"NewCallsAppendedInLogOrder",
                  {old("DL1ABC", "B01")},
                  {at("OK1XYZ", "", "12:00"), at("DL1ABC", "B01", "12:01"), at("DL1AB", "C05", "12:02")},
                  {old("DL1ABC", "B01"), at("OK1XYZ", "", "12:00"), at("DL1AB", "C05", "12:02")},
                  {"OK1XYZ@12:00+", "DL1AB@12:02+"},
                  2, 0, 0},
        MergeCase{"ChangedCountyRewrittenInPlace",
                  {old("G4AAA", ""), old("DL1ABC", "B01")},
                  {at("DL1ABC", "B02", "12:00")},
                  {old("G4AAA", ""), old("DL1ABC", "B02")},
                  {"DL1ABC@12:00*"},
                  0, 1, 1},
        MergeCase{"TwoNewCountiesOfOneCallRewriteItOnce",
                  {old("DL1ABC", "B01")},
                  {at("DL1ABC", "B02", "12:00"), at("DL1ABC", "B03", "12:01")},
                  {old("DL1ABC", "B03")},
                  {"DL1ABC@12:00*", "DL1ABC@12:01*"},
                  0, 2, 1},
        MergeCase{"CallTwiceInTheLogFindsItsOwnAppend",
                  {},
                  {at("DL1ABC", "B01", "12:00"), at("OK1XYZ", "", "12:01"), at("DL1ABC", "B02", "12:02"),
                   at("DL1ABC", "B02", "12:03")},
                  {at("DL1ABC", "B02", "12:00"), at("OK1XYZ", "", "12:01")},
                  {"DL1ABC@12:00+", "OK1XYZ@12:01+", "DL1ABC@12:02*"},
                  2, 1, 1},
        MergeCase{"KnownCallsWithTheirCountyChangeNothing",
                  {old("DL1ABC", "B01"), old("OK1XYZ", "")},
                  {at("OK1XYZ", "", "12:00"), at("DL1ABC", "B01", "12:01")},
                  {old("DL1ABC", "B01"), old("OK1XYZ", "")},
                  {},
                  0, 0, 0},
        MergeCase{"EmptyLogLeavesTheBase", {old("DL1ABC", "B01")}, {}, {old("DL1ABC", "B01")}, {}, 0, 0, 0}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(Contest, MergeWithoutAWatchDoesTheSame) {
  put(baseFile, qsoBytes({old("DL1ABC", "B01")}));
  put(logFile, qsoBytes({at("DL1ABC", "B02", "12:00"), at("OK1XYZ", "", "12:01")}));
  MergeResult done = mergeIntoBase(p);
  EXPECT_EQ(file(baseFile), qsoBytes({old("DL1ABC", "B02"), at("OK1XYZ", "", "12:01")}));
  EXPECT_EQ(done.appended, 1);
  EXPECT_EQ(done.updated, 1);
}

// The call shown last is the one whose write failed; the base keeps whole records.
TEST_F(Contest, AFailedAppendIsReportedAfterItsCallWasShown) {
  put(logFile, qsoBytes({at("OK1XYZ", "", "12:00"), at("DL1ABC", "B01", "12:01"), at("G4AAA", "", "12:02")}));
  p.faults.onFile.push_back({&FaultPlan::writes, baseFile, 2, 0});
  std::vector<std::string> shown;
  MergeWatch watch;
  watch.step = [&](const QsoRecord& r, MergeStep) { shown.push_back(r.call.text()); };
  EXPECT_THROW(mergeIntoBase(p, watch), PlatformError);
  EXPECT_EQ(shown, (std::vector<std::string>{"OK1XYZ", "DL1ABC"}));
  EXPECT_EQ(file(baseFile), qsoBytes({at("OK1XYZ", "", "12:00")}));
}

// A disk that fills in the middle of a record (here the file-size limit): the base is cut
// back to its last whole record, so that the next F4 appends whole records after it.
TEST_F(Contest, AMergeCutShortLeavesNoPartOfARecord) {
  std::vector<QsoRecord> base = {old("OLD1", ""), old("OLD2", "B01")};
  put(baseFile, qsoBytes(base));
  std::vector<QsoRecord> log = {at("DL1ABC", "B01", "12:00"), at("OK1XYZ", "", "12:01"), at("G4AAA", "", "12:02")};
  put(logFile, qsoBytes(log));
  {
    FileSizeLimit limit(3 * qsoRecordLength + 30); // room for one record and a part of the next
    EXPECT_THROW(mergeIntoBase(p), PlatformError);
    EXPECT_EQ(file(baseFile), qsoBytes(base) + qsoBytes({log[0]}));
  }
  EXPECT_EQ(mergeIntoBase(p).appended, 2);
  base.insert(base.end(), log.begin(), log.end());
  EXPECT_EQ(file(baseFile), qsoBytes(base));
}

// ---- the sorted log -----------------------------------------------------------------------

TEST_F(Contest, SortedLogIsTheExchangeSortOfTheLog) {
  std::vector<QsoRecord> log = {at("OK1XYZ", "", "12:00"), at("G4AB", "", "12:01"), at("DL1ABC", "B01", "12:02"),
                                at("G4AB", "", "12:03"), at("DL1AB", "C05", "12:04"), at("G4AB", "", "12:05"),
                                at("DL1ABC", "B02", "12:06")};
  put(logFile, qsoBytes(log));
  put(sortedLogFile, qsoBytes({at("OLD", "", "00:00")}));
  std::vector<QsoRecord> expected = log;
  exchangeSortByCall(expected);
  std::vector<QsoRecord> seen;
  SortResult done = buildSortedLog(p, [&](const QsoRecord& r) { seen.push_back(r); });
  EXPECT_EQ(file(sortedLogFile), qsoBytes(expected));
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(done.records, 7);
  EXPECT_EQ(file(logFile), qsoBytes(log));
  EXPECT_FALSE(exists(scratchFile));
}

TEST_F(Contest, SortedLogOfAnEmptyLogIsEmpty) {
  put(sortedLogFile, qsoBytes({at("OLD", "", "00:00")}));
  int seen = 0;
  SortResult done = buildSortedLog(p, [&](const QsoRecord&) { ++seen; });
  EXPECT_EQ(done.records, 0);
  EXPECT_EQ(seen, 0);
  EXPECT_TRUE(exists(sortedLogFile));
  EXPECT_EQ(file(sortedLogFile), "");
  EXPECT_FALSE(exists(scratchFile));
}

// ---- F1: the archive and the emptied contest files ------------------------------------------

struct ArchiveCase {
  const char* name;
  std::vector<QsoRecord> archive; // kavrin.log before; empty: no file
  std::vector<QsoRecord> log;
  bool archivedAlready = false;   // kavrin.log ends with the log: it stays as it is
  size_t cutShort = 0;            // bytes of the log an F1 cut short had appended already
};

class CoreArchive : public Contest, public ::testing::WithParamInterface<ArchiveCase> {};

TEST_P(CoreArchive, TheLogFollowsTheArchive) {
  const ArchiveCase& c = GetParam();
  if (!c.archive.empty() || c.cutShort) put(archiveFile, qsoBytes(c.archive) + qsoBytes(c.log).substr(0, c.cutShort));
  put(logFile, qsoBytes(c.log));
  ArchiveResult r = appendLogToArchive(p);
  EXPECT_EQ(r.archivedAlready, c.archivedAlready);
  EXPECT_EQ(r.appended, c.archivedAlready ? 0 : static_cast<long>(c.log.size()));
  EXPECT_EQ(file(archiveFile), qsoBytes(c.archive) + (c.archivedAlready ? "" : qsoBytes(c.log)));
  EXPECT_EQ(file(logFile), qsoBytes(c.log));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CoreArchive,
    ::testing::Values(ArchiveCase{"OntoAnOldArchive", {old("OLD1", ""), old("OLD2", "B01")},
                                  {at("DL1ABC", "B01", "12:00"), at("OK1XYZ", "", "12:01")}},
                      ArchiveCase{"FirstArchiveIsMade", {}, {at("DL1ABC", "B01", "12:00")}},
                      ArchiveCase{"EmptyLogAddsNothing", {old("OLD1", "")}, {}},
                      // An F1 that a stop cut short after the archive, before the emptying.
                      ArchiveCase{"ALogArchivedAlreadyIsNotAppendedTwice",
                                  {old("OLD1", ""), at("DL1ABC", "B01", "12:00"), at("OK1XYZ", "", "12:01")},
                                  {at("DL1ABC", "B01", "12:00"), at("OK1XYZ", "", "12:01")},
                                  true},
                      ArchiveCase{"ALogThatEndsLikeTheArchiveOnlyInPartIsAppended",
                                  {old("OLD1", ""), at("OK1XYZ", "", "12:01")},
                                  {at("DL1ABC", "B01", "12:00"), at("OK1XYZ", "", "12:01")}},
                      // An F1 that a stop cut short while it appended: the log is completed
                      // there, not appended again after its own start.
                      ArchiveCase{"AnAppendCutShortAfterAWholeRecordIsCompleted",
                                  {old("OLD1", "")},
                                  {at("DL1ABC", "B01", "12:00"), at("OK1XYZ", "", "12:01"), at("G4ABC", "", "12:02")},
                                  false, qsoRecordLength},
                      ArchiveCase{"AnAppendCutShortInARecordIsCompleted",
                                  {old("OLD1", "")},
                                  {at("DL1ABC", "B01", "12:00"), at("OK1XYZ", "", "12:01"), at("G4ABC", "", "12:02")},
                                  false, qsoRecordLength * 3 / 2},
                      ArchiveCase{"AnAppendCutShortInItsFirstRecordIsCompleted",
                                  {old("OLD1", "")},
                                  {at("DL1ABC", "B01", "12:00"), at("OK1XYZ", "", "12:01")},
                                  false, qsoRecordLength - 10},
                      ArchiveCase{"AFirstArchiveCutShortIsCompleted", {},
                                  {at("DL1ABC", "B01", "12:00"), at("OK1XYZ", "", "12:01")},
                                  false, qsoRecordLength + 1}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(Contest, EmptyingLeavesTheContestFilesEmptyAndTheOthersAlone) {
  put(logFile, qsoBytes({at("DL1ABC", "B01", "12:00")}));
  put(sortedLogFile, qsoBytes({at("DL1ABC", "B01", "12:00")}));
  put(dxccListFile, entries({"DL"}));
  // county.txt and result.txt are missing: they are made, empty
  put(baseFile, qsoBytes({old("DL1ABC", "B01")}));
  put(archiveFile, qsoBytes({old("OLD1", "")}));
  emptyContestFiles(p);
  for (const char* name : {resultFile, logFile, sortedLogFile, dxccListFile, countyListFile}) {
    EXPECT_TRUE(exists(name)) << name;
    EXPECT_EQ(file(name), "") << name;
  }
  EXPECT_EQ(file(baseFile), qsoBytes({old("DL1ABC", "B01")}));
  EXPECT_EQ(file(archiveFile), qsoBytes({old("OLD1", "")}));
}

} // namespace
} // namespace kavrin::test
