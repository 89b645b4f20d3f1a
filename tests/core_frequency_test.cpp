// core_frequency_test.cpp -- the frequency file beside the log: its records, how a record
// finds its QSO (by call, date and time, never by place), and the writes of the commit, a
// delete, an edit and F1, each followed through a stop in the middle.
#include "tests/harness.h"

namespace kavrin::test {
namespace {

std::string frequencyBytes(const std::vector<FrequencyRecord>& records) {
  std::string bytes;
  for (const FrequencyRecord& r : records) {
    FrequencyImage img = encodeFrequency(r);
    bytes.append(reinterpret_cast<const char*>(img.data()), img.size());
  }
  return bytes;
}

const QsoRecord a = qso("DL1ABC", "DL", '2', "B01", '1', "23.12.26", "12:00");
const QsoRecord b = qso("OK1XY", "OK", '2', "", '0', "23.12.26", "12:03");
const QsoRecord c = qso("G4ABC", "G", '2', "", '0', "23.12.26", "12:07");

TEST(FrequencyRecord, LayoutAndRoundTrip) {
  FrequencyImage img = encodeFrequency(frequencyOf(a, 1832500));
  EXPECT_EQ(std::string(img.begin(), img.end()), "DL1ABC      23.12.26 12:00     1832500\n\r");
  FrequencyRecord back;
  ASSERT_TRUE(decodeFrequency(img.data(), back));
  EXPECT_EQ(back, frequencyOf(a, 1832500));
}

TEST(FrequencyRecord, DamagedRecordsAreNone) {
  const std::string good = "DL1ABC      23.12.26 12:00     1832500\n\r";
  const std::pair<size_t, char> damage[] = {
      {38, '\r'},   // the line end swapped
      {11, 'X'},    // a separator taken
      {30, 'x'},    // a letter in the number
      {5, '\0'},    // a NUL in the call
  };
  for (auto [at, byte] : damage) {
    std::string bad = good;
    bad[at] = byte;
    FrequencyRecord r;
    EXPECT_FALSE(decodeFrequency(reinterpret_cast<const uint8_t*>(bad.data()), r)) << at;
  }
  std::string blank = good;
  blank.replace(27, 11, std::string(11, ' '));
  FrequencyRecord r;
  EXPECT_FALSE(decodeFrequency(reinterpret_cast<const uint8_t*>(blank.data()), r)) << "no number";
}

TEST(FrequencyMatch, ByTheQsoNotByThePlace) {
  // A QSO without a record (b), a record of no QSO (the orphan), and the sorted order.
  FrequencyRecord orphan = frequencyOf(qso("UA3AAA", "UA", '2'), 1850000);
  std::vector<FrequencyRecord> records = {frequencyOf(a, 1832500), orphan, frequencyOf(c, 1811000)};
  std::vector<long> used;
  EXPECT_EQ(matchFrequencies({a, b, c}, records, &used), (std::vector<long long>{1832500, 0, 1811000}));
  EXPECT_EQ(used, (std::vector<long>{0, -1, 2}));
  EXPECT_EQ(matchFrequencies({c, a, b}, records), (std::vector<long long>{1811000, 1832500, 0}));
  // Same call, date and time twice (an old log): the k-th record goes to the k-th QSO.
  EXPECT_EQ(matchFrequencies({a, a}, {frequencyOf(a, 1830000), frequencyOf(a, 1840000)}),
            (std::vector<long long>{1830000, 1840000}));
  EXPECT_EQ(matchFrequencies({a, a}, {frequencyOf(a, 1830000)}), (std::vector<long long>{1830000, 0}));
}

struct FrequencyFiles : CoreDir, ::testing::Test {
  void logged(const std::vector<QsoRecord>& log, const std::vector<FrequencyRecord>& records) {
    put(logFile, qsoBytes(log));
    if (!records.empty()) put(frequencyFile, frequencyBytes(records));
  }
};

TEST_F(FrequencyFiles, TheCommitWritesTheFrequencyBeforeTheRecord) {
  writeQsoFrequency(p, a, 1832500);
  EXPECT_EQ(readQsoFrequencies(p), std::vector<long long>{}) << "no QSO yet: the record is of none";
  appendQsoRecord(p, a);
  appendQsoRecord(p, b); // no rig: no record
  writeQsoFrequency(p, c, 1811230);
  appendQsoRecord(p, c);
  syncFrequencyFile(p);
  EXPECT_EQ(readQsoFrequencies(p), (std::vector<long long>{1832500, 0, 1811230}));
  EXPECT_EQ(file(frequencyFile).size(), 2u * frequencyRecordLength);
  // A QSO never stored left its record (a stop before the log's write): the next one's
  // record is written after it, and each finds its own QSO.
  writeQsoFrequency(p, qso("F5XX", "F", '2'), 1899000);
  writeQsoFrequency(p, qso("F6YY", "F", '0', "", '0', "23.12.26", "12:09"), 1900000);
  appendQsoRecord(p, qso("F6YY", "F", '0', "", '0', "23.12.26", "12:09"));
  EXPECT_EQ(readQsoFrequencies(p), (std::vector<long long>{1832500, 0, 1811230, 1900000}));
}

TEST_F(FrequencyFiles, NoRigWritesNoFile) {
  writeQsoFrequency(p, a, 0);
  appendQsoRecord(p, a);
  syncFrequencyFile(p);
  EXPECT_FALSE(exists(frequencyFile));
  EXPECT_EQ(readQsoFrequencies(p), std::vector<long long>{0});
}

TEST_F(FrequencyFiles, APartialEndIsWrittenOver) {
  logged({a}, {});
  put(frequencyFile, "DL1ABC      23.1");
  writeQsoFrequency(p, a, 1832500);
  EXPECT_EQ(file(frequencyFile).size(), size_t{frequencyRecordLength});
  EXPECT_EQ(readQsoFrequencies(p), std::vector<long long>{1832500});
}

TEST_F(FrequencyFiles, TheSortedLogAndTheArchiveFindTheirs) {
  logged({a, b, c}, {frequencyOf(a, 1832500), frequencyOf(c, 1811000)});
  put(sortedLogFile, qsoBytes({c, a, b}));
  EXPECT_EQ(readQsoFrequencies(p, sortedLogFile), (std::vector<long long>{1811000, 1832500, 0}));
  put(archiveFile, qsoBytes({b}));
  put(archiveFrequencyFile, frequencyBytes({frequencyOf(b, 1850000)}));
  EXPECT_EQ(appendLogToArchive(p).appended, 3);
  emptyContestFiles(p);
  EXPECT_FALSE(exists(frequencyFile));
  EXPECT_EQ(readQsoFrequencies(p, archiveFile, archiveFrequencyFile),
            (std::vector<long long>{1850000, 1832500, 0, 1811000}));
}

// An F1 that a stop cut short in the middle of the frequencies' append: the next F1 completes
// them rather than appending them again after their own start.
TEST_F(FrequencyFiles, AnArchiveAppendCutShortIsCompleted) {
  logged({a, b, c}, {frequencyOf(a, 1832500), frequencyOf(c, 1811000)});
  const std::string all = frequencyBytes({frequencyOf(a, 1832500), frequencyOf(c, 1811000)});
  for (size_t cut : {size_t{frequencyRecordLength} / 2, size_t{frequencyRecordLength}, size_t{frequencyRecordLength} * 3 / 2}) {
    put(archiveFile, qsoBytes({a, b, c}));
    put(archiveFrequencyFile, all.substr(0, cut));
    EXPECT_TRUE(appendLogToArchive(p).archivedAlready) << cut;
    EXPECT_EQ(file(archiveFrequencyFile), all) << cut;
    EXPECT_EQ(readQsoFrequencies(p, archiveFile, archiveFrequencyFile), (std::vector<long long>{1832500, 0, 1811000}))
        << cut;
  }
}

TEST_F(FrequencyFiles, DeleteTakesTheRecordsOfTheCall) {
  logged({a, b, c}, {frequencyOf(a, 1832500), frequencyOf(c, 1811000)});
  FoundQso found = findQsoOfCall(p, a.call);
  deleteQso(p, x, found);
  // A stop between the log's rename and the frequency file's: the record of the deleted QSO
  // belongs to none.
  EXPECT_EQ(readQsoFrequencies(p), (std::vector<long long>{0, 1811000}));
  dropFrequenciesOfCall(p, a.call);
  EXPECT_EQ(readFrequencyRecords(p, frequencyFile), std::vector<FrequencyRecord>{frequencyOf(c, 1811000)});
  dropFrequenciesOfCall(p, c.call);
  EXPECT_FALSE(exists(frequencyFile)) << "the last record gone, the file goes";
}

TEST_F(FrequencyFiles, AnEditKeepsTheFrequencyAtEveryStep) {
  logged({a, b}, {frequencyOf(a, 1832500)});
  QsoRecord edited = a;
  edited.call = "DL1ABD";
  edited.utc = "12:01";
  beginFrequencyEdit(p, a, edited);
  EXPECT_EQ(readQsoFrequencies(p), (std::vector<long long>{1832500, 0})) << "stop before the log's write";
  put(logFile, qsoBytes({edited, b}));
  EXPECT_EQ(readQsoFrequencies(p), (std::vector<long long>{1832500, 0})) << "stop after the log's write";
  endFrequencyEdit(p, a, edited);
  EXPECT_EQ(readFrequencyRecords(p, frequencyFile), std::vector<FrequencyRecord>{frequencyOf(edited, 1832500)});
  // An edit that keeps the call, date and time leaves the file alone.
  std::string before = file(frequencyFile);
  QsoRecord county = edited;
  county.county = "B02";
  beginFrequencyEdit(p, edited, county);
  endFrequencyEdit(p, edited, county);
  EXPECT_EQ(file(frequencyFile), before);
}

TEST_F(FrequencyFiles, TheCheckKeepsTheRecordsOfTheLog) {
  FrequencyRecord orphan = frequencyOf(qso("UA3AAA", "UA", '2'), 1850000);
  struct Case {
    const char* name;
    std::string bytes;
    bool sound;
  } cases[] = {
      {"in log order", frequencyBytes({frequencyOf(a, 1832500), frequencyOf(c, 1811000)}), true},
      {"an orphan", frequencyBytes({frequencyOf(a, 1832500), orphan, frequencyOf(c, 1811000)}), false},
      {"out of order", frequencyBytes({frequencyOf(c, 1811000), frequencyOf(a, 1832500)}), false},
      {"a partial end", frequencyBytes({frequencyOf(a, 1832500), frequencyOf(c, 1811000)}) + "DL1", false},
      {"a damaged record",
       frequencyBytes({frequencyOf(a, 1832500)}) + std::string(frequencyRecordLength, 'x') +
           frequencyBytes({frequencyOf(c, 1811000)}),
       false},
  };
  for (const Case& k : cases) {
    put(logFile, qsoBytes({a, b, c}));
    put(frequencyFile, k.bytes);
    FrequencyCheck check = checkFrequencyFile(p, {a, b, c});
    EXPECT_EQ(check.sound(), k.sound) << k.name;
    EXPECT_EQ(check.kept, (std::vector<FrequencyRecord>{frequencyOf(a, 1832500), frequencyOf(c, 1811000)})) << k.name;
  }
}

// The band as the logger knows it, 1810-2000 kHz: a rig outside it gives the QSO no
// frequency; a line of an older file outside it is named by the check, left in the file, and
// counts as none for the exports and the report.
TEST_F(FrequencyFiles, AFrequencyOffTheBandIsNone) {
  const struct {
    long long hz;
    bool inBand;
  } cases[] = {{1809999, false}, {1810000, true},  {1832500, true},     {2000000, true},
               {2000001, false}, {3532000, false}, {14025000, false}, {99'999'999'999, false}};
  for (auto [hz, inBand] : cases) {
    CoreDir fresh;
    writeQsoFrequency(fresh.p, a, hz);
    appendQsoRecord(fresh.p, a);
    EXPECT_EQ(fresh.exists(frequencyFile), inBand) << hz;
    EXPECT_EQ(readQsoFrequencies(fresh.p), std::vector<long long>{inBand ? hz : 0}) << hz;
  }
  setHostClock(p, FakeZone{}, 2026, 12, 23, 12, 5, 30);
  install(*this, contestOf({a, b, c}));
  const std::string older = frequencyBytes({frequencyOf(a, 3532000), frequencyOf(b, 1832500), frequencyOf(c, 99'999'999'999)});
  put(frequencyFile, older);
  EXPECT_EQ(readQsoFrequencies(p), (std::vector<long long>{0, 1832500, 0}));
  std::vector<std::string> named;
  for (const Problem& q : checkContestFiles(p)) {
    named.push_back(problemText(q));
    EXPECT_FALSE(q.repairable) << "the rig's place is not the repair's to guess";
  }
  EXPECT_EQ(named, (std::vector<std::string>{
                       "160frq.txt record 1: 3532000 Hz is outside the band (1810-2000 kHz): the exports give its QSO none",
                       "160frq.txt record 3: 99999999999 Hz is outside the band (1810-2000 kHz): the exports give its QSO "
                       "none"}));
  EXPECT_EQ(checkAtStartUp(p), "");
  EXPECT_EQ(file(frequencyFile), older) << "the start-up leaves the lines as they are";
}

TEST_F(FrequencyFiles, TheStartUpCheckRepairsTheFileNeverTheLog) {
  setHostClock(p, FakeZone{}, 2026, 12, 23, 12, 5, 30);
  install(*this, contestOf({a, b, c}));
  const std::string log = file(logFile);
  FrequencyRecord orphan = frequencyOf(qso("UA3AAA", "UA", '2'), 1850000);
  const std::string before = frequencyBytes({frequencyOf(a, 1832500), orphan, frequencyOf(c, 1811000)});
  put(frequencyFile, before);
  std::vector<Problem> problems = checkContestFiles(p);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problemText(problems[0]), "160frq.txt: 1 record belongs to no QSO of the log");
  std::string notice = checkAtStartUp(p);
  EXPECT_EQ(notice.substr(0, 22), "Repaired: frequencies;") << notice;
  EXPECT_EQ(file(frequencyFile), frequencyBytes({frequencyOf(a, 1832500), frequencyOf(c, 1811000)}));
  EXPECT_EQ(file(logFile), log);
  EXPECT_TRUE(checkContestFiles(p).empty());
  EXPECT_EQ(checkAtStartUp(p), "") << "a sound file is left alone";
  // The old file is kept in the backup.
  bool kept = false;
  for (auto& e : std::filesystem::recursive_directory_iterator(dir.path / backupFolder))
    if (e.path().filename() == frequencyFile) kept = kept || readFile(e.path()) == before;
  EXPECT_TRUE(kept);
}

} // namespace
} // namespace kavrin::test
