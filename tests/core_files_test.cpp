// core_files_test.cpp -- the start-up check and repair, the batch form of the mark rules and
// the backups as operations of the platform alone: a contest directory, no screen, no keys.
#include <map>

#include "tests/harness.h"

namespace kavrin::test {
namespace {

namespace fs = std::filesystem;

// A contest directory and a platform on it, without a terminal, its host clock at 12:05:30 UTC.
struct CoreContest : CoreDir {
  CoreContest() { setHostClock(p, FakeZone{}, 2026, 12, 23, 12, 5, 30); }
  // Every file below the directory, by its path there, with its bytes.
  std::map<std::string, std::string> tree() const {
    std::map<std::string, std::string> files;
    for (auto& e : fs::recursive_directory_iterator(dir.path))
      if (e.is_regular_file()) files[fs::relative(e.path(), dir.path).string()] = readFile(e.path());
    return files;
  }
};

// One QSO of the mark fixture and what the rules give it.
struct MarkRow {
  const char* call;
  const char* dxcc;
  const char* county;
  char dxccMark, countyMark;
  bool countyListed; // the mark brings an entry of county.txt
};

// Entities and pairs worked again, a QSO without a county, and T0/X5 pairs on both sides of
// the rule: a code listed already counts without an entry, a code not listed yet is listed.
const MarkRow markRows[] = {
    {"DL1ABC", "DL", "B01", '2', '1', true},  // the first of its entity and of its pair
    {"DL2ZZ", "DL", "B01", '0', '0', false},  // both worked
    {"T01X", "T0", "B01", '2', '1', false},   // B01 is listed for DL: marked, no entry
    {"X51Y", "X5", "C02", '2', '1', true},    // C02 is not listed yet: the T0/X5 pair lists it
    {"OK1XY", "OK", "C02", '2', '1', true},   // a valid entity lists a listed code again
    {"DL3C", "DL", "", '0', '0', false},      // no county, no county mark
    {"T02W", "T0", "C02", '0', '1', false},   // T0 is worked, the pair is new, C02 is listed
};

std::vector<QsoRecord> markLog() {
  std::vector<QsoRecord> log;
  for (const MarkRow& r : markRows) log.push_back(qso(r.call, r.dxcc, '0', r.county));
  return log;
}

TEST(CoreMarks, PlanMarksKeepsTheRulesOfEntitiesPairsAndT0X5) {
  std::vector<QsoRecord> log = markLog();
  MarkPlan plan = planMarks(log);
  ASSERT_EQ(plan.dxccMark.size(), log.size());
  std::vector<WorkedEntry> entities, counties;
  std::vector<size_t> entitiesFrom, countiesFrom;
  for (size_t i = 0; i < log.size(); ++i) {
    const MarkRow& r = markRows[i];
    EXPECT_EQ(plan.dxccMark[i], r.dxccMark) << r.call;
    EXPECT_EQ(plan.countyMark[i], r.countyMark) << r.call;
    EXPECT_EQ(plan.countyUnlisted[i], r.countyMark == '1' && !r.countyListed) << r.call;
    if (r.dxccMark == '2') {
      entities.push_back(log[i].dxcc);
      entitiesFrom.push_back(i);
    }
    if (r.countyListed) {
      counties.push_back(log[i].county);
      countiesFrom.push_back(i);
    }
  }
  EXPECT_EQ(plan.dxccList, entities);
  EXPECT_EQ(plan.dxccListFrom, entitiesFrom);
  EXPECT_EQ(plan.countyList, counties);
  EXPECT_EQ(plan.countyListFrom, countiesFrom);
}

TEST(CoreStartUpCheck, ASoundContestIsReadAndNothingWritten) {
  CoreContest c;
  install(c, contestOf(markLog()));
  auto before = c.tree();
  EXPECT_EQ(checkAtStartUp(c.p), "");
  EXPECT_TRUE(checkContestFiles(c.p).empty());
  EXPECT_EQ(c.tree(), before); // no backup either
  EXPECT_TRUE(c.p.fileChanges.empty());
}

TEST(CoreStartUpCheck, ATornLastRecordIsSetAsideAfterABackup) {
  CoreContest c;
  ContestFiles sound = contestOf(markLog());
  install(c, sound);
  std::string torn = qsoBytes(sound.log) + qsoBytes({qso("G4XYZ", "G", '2')}).substr(0, 40);
  c.put(logFile, torn);
  auto before = c.tree();

  EXPECT_EQ(checkAtStartUp(c.p), "Repaired: partial last record set aside; old files: backup/2026-12-23T120530");
  EXPECT_EQ(c.file(logFile), qsoBytes(sound.log));
  auto after = c.tree();
  for (const auto& [name, bytes] : before) {
    EXPECT_EQ(after["backup/2026-12-23T120530/" + name], bytes) << name; // the old files, the torn log among them
    if (name != logFile) {
      EXPECT_EQ(after[name], bytes) << name; // only the log changed
    }
  }
  EXPECT_EQ(after.size(), 2 * before.size());

  // The next start finds the files sound.
  EXPECT_EQ(checkAtStartUp(c.p), "");
  EXPECT_EQ(c.tree(), after);
}

TEST(CoreBackup, TheSameBytesKeepOneFolderWhateverTheTime) {
  CoreContest c;
  install(c, contestOf(markLog()));
  EXPECT_EQ(makeBackup(c.p), "2026-12-23T120530");
  setHostClock(c.p, FakeZone{}, 2026, 12, 23, 13, 0, 0);
  EXPECT_EQ(makeBackup(c.p), "2026-12-23T120530"); // nothing changed an hour later
  EXPECT_EQ(std::distance(fs::directory_iterator(c.dir.path / backupFolder), fs::directory_iterator()), 1);

  c.put(countyListFile, "");
  EXPECT_EQ(makeBackup(c.p), "2026-12-23T130000");
  EXPECT_EQ(readFile(c.dir.path / backupFolder / "2026-12-23T130000" / countyListFile), "");
  EXPECT_EQ(readFile(c.dir.path / backupFolder / "2026-12-23T120530" / countyListFile),
            entries({"B01", "C02", "C02"}));
}

} // namespace
} // namespace kavrin::test
