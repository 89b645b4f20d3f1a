// core_checks_test.cpp -- the checks of an entry on a contest directory, without the screen:
// dupes by the designator rules, the edit line's refusals, new entities, new counties, the
// county base.txt proposes, and the commit that stores the entry's QSO.
#include <fcntl.h>
#include <sys/stat.h>

#include "tests/harness.h"

namespace kavrin::test {
namespace {

// A contest directory with the platform and indexes the checks work on; no terminal.
using Contest = CoreDir;

const std::vector<QsoRecord> worked = {qso("DL1AB", "DL", '2'), qso("OK2XY/P", "OK", '2'), qso("F/G4A", "F", '2'),
                                       qso("SV2ASP/A", "SV/A", '2')};

struct DupeCase {
  const char* name;
  const char* call;
  long dupe;   // findDuplicate: the seven designators
  long edited; // the QSO an edit changes
  EditedCall verdict; // judgeEditedCall: the five portable ones, the edited QSO passed over
};

const DupeCase dupeCases[] = {
    {"the same call", "DL1AB", 1, 2, EditedCall::AlreadyWorked},
    {"the edited QSO itself is no dupe", "DL1AB", 1, 1, EditedCall::Fine},
    {"a portable form of a logged call", "DL1AB/P", 1, 2, EditedCall::AlreadyWorked},
    {"the home call of a logged portable", "OK2XY", 2, 1, EditedCall::AlreadyWorked},
    {"a call worked in another country", "G4A", 0, 1, EditedCall::Fine},
    {"the prefix swapped behind the slash", "G4A/F", 3, 1, EditedCall::AlreadyWorked},
    {"MP counts for a dupe, not for the edit", "OK2XY/MP", 2, 1, EditedCall::Fine},
    {"the Athos call keeps its slash", "SV2ASP", 0, 1, EditedCall::Fine},
    {"a call not in the log", "DK9ZZ", 0, 1, EditedCall::Fine},
    {"too short for the edit line", "DL", 0, 1, EditedCall::TooShort},
};

TEST(CoreChecks, DupesAndTheEditedCallFollowTheirDesignators) {
  Contest c;
  c.put(logFile, qsoBytes(worked));
  for (const DupeCase& k : dupeCases) {
    EXPECT_EQ(findDuplicate(c.p, c.x, k.call), k.dupe) << k.name;
    EXPECT_EQ(judgeEditedCall(c.p, c.x, k.call, k.edited), k.verdict) << k.name;
  }
}

TEST(CoreChecks, AnEmptyOrMissingLogHasNoDupe) {
  Contest c;
  EXPECT_EQ(findDuplicate(c.p, c.x, "DL1AB"), 0);
  c.put(logFile, "");
  EXPECT_EQ(findDuplicate(c.p, c.x, "DL1AB"), 0);
  EXPECT_EQ(judgeEditedCall(c.p, c.x, "DL1AB", 0), EditedCall::Fine);
}

TEST(CoreChecks, AnEntityIsNewUntilDxccTxtListsIt) {
  Contest c;
  EntityCheck none = checkEntity(c.p, Field<5>("DL"));
  EXPECT_EQ(none.news, EntityNews::New);
  EXPECT_EQ(none.mark, Field<1>("2"));
  c.put(dxccListFile, entries({"OK", "DL", "SV/A"}));
  for (auto [dxcc, news] : {std::pair{"DL", EntityNews::Listed}, {"SV/A", EntityNews::Listed},
                            {"SV", EntityNews::New}, {"T0", EntityNews::New}}) {
    EntityCheck e = checkEntity(c.p, Field<5>(dxcc));
    EXPECT_EQ(e.news, news) << dxcc;
    EXPECT_EQ(e.mark, Field<1>(news == EntityNews::New ? "2" : "0")) << dxcc;
  }
  EXPECT_TRUE(isInvalidEntity("T0"));
  EXPECT_TRUE(isInvalidEntity("X5"));
  EXPECT_FALSE(isInvalidEntity("T0 ")); // the lookup's text, trimmed
  EXPECT_FALSE(isInvalidEntity("DL"));
}

struct CountyCase {
  const char* name;
  const char* dxcc;
  const char* county;
  CountyNews news;
  char mark;
  bool appendCode;
};

// The log has B01 under DL and under T0, K01 under OK; county.txt lists B01 and K01.
const CountyCase countyCases[] = {
    {"no county", "DL", "", CountyNews::NotNew, '0', false},
    {"worked under this entity", "DL", "B01", CountyNews::NotNew, '0', false},
    {"a code never listed", "DL", "Z99", CountyNews::NewCode, '1', false},
    {"listed, but new under this entity", "OK", "B01", CountyNews::NewUnderEntity, '1', true},
    {"new under T0: counted, not listed", "X5", "K01", CountyNews::NewUnderEntity, '1', false},
    {"worked under T0 already", "T0", "B01", CountyNews::NotNew, '0', false},
};

TEST(CoreChecks, ACountyIsNewAsACodeOrUnderItsEntity) {
  for (const CountyCase& k : countyCases) {
    Contest c;
    c.put(logFile, qsoBytes({qso("DL1AB", "DL", '2', "B01", '1'), qso("OK1AA", "OK", '2', "K01", '1'),
                             qso("T0AA", "T0", '2', "B01", '1')}));
    std::string list = entries({"B01", "K01"});
    c.put(countyListFile, list);
    CountyQuestion q;
    q.county = k.county;
    q.entity = k.dxcc;
    CountyCheck r = checkCounty(c.p, c.x, q);
    EXPECT_EQ(r.news, k.news) << k.name;
    EXPECT_EQ(r.mark, Field<1>(std::string(1, k.mark))) << k.name;
    EXPECT_EQ(r.appendCode, k.appendCode) << k.name;
    EXPECT_EQ(c.file(countyListFile), list) << k.name << ": the check itself writes nothing";
  }
}

TEST(CoreChecks, AnEmptyCountyListMakesEveryCodeNew) {
  Contest c;
  CountyQuestion q;
  q.county = "B01";
  q.entity = "DL";
  EXPECT_EQ(checkCounty(c.p, c.x, q).news, CountyNews::NewCode);
}

// The county list is held in memory between checks: a code the program lists, and a list
// another program rewrote at the same size, are seen at the next check.
TEST(CoreChecks, TheCountyListHeldInMemoryFollowsTheFile) {
  Contest c;
  c.put(countyListFile, entries({"B01"}));
  CountyQuestion q;
  q.county = "K01";
  q.entity = "DL";
  EXPECT_EQ(checkCounty(c.p, c.x, q).news, CountyNews::NewCode);
  appendListEntry(c.p, countyListFile, Field<5>("K01"));
  EXPECT_NE(checkCounty(c.p, c.x, q).news, CountyNews::NewCode) << "listed by the program";
  c.put(countyListFile, entries({"Q01", "Q02"})); // by another program, the same size
  struct timespec later[2] = {{0, UTIME_OMIT}, {2000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (c.dir.path / countyListFile).c_str(), later, 0), 0);
  EXPECT_EQ(checkCounty(c.p, c.x, q).news, CountyNews::NewCode);
}

TEST(CoreChecks, BaseTxtProposesTheCountyOfItsFirstRecordWithTheCall) {
  Contest c;
  c.put(baseFile, qsoBytes({qso("DL1AB", "DL", '0', "B01"), qso("OK1AA", "OK", '0'), qso("DL1AB", "DL", '0', "K01")}));
  struct {
    const char* call;
    bool found;
    const char* county;
  } cases[] = {{"DL1AB", true, "B01"}, {"OK1AA", true, ""}, {"DL1AB/P", false, ""}, {"G4A", false, ""}};
  for (const auto& k : cases) {
    ProposedCounty r = findProposedCounty(c.p, c.x, k.call);
    EXPECT_EQ(r.found, k.found) << k.call;
    EXPECT_EQ(r.county, Field<5>(k.county)) << k.call;
  }
}

// ---- the commit of an entry

TEST(CoreCommit, StoresTheQsoWithItsCountyOrRefusesWritingNothing) {
  QsoRecord ok = qso("OK1XY", "OK", '0', "B01", '1');
  { // stored: the county listed, the record appended, the index told; one sync, the record's
    Contest c;
    install(c, {{qso("DL1AB", "DL", '2', "A01", '1'), qso("OK1AA", "OK", '2')}, {"DL", "OK"}, {"A01"}});
    ASSERT_EQ(findSameStation(c.p, c.x, "OK1XY", workedDesignators), 0);
    long syncs = c.p.fileSyncs;
    EntryCommit done = commitEntry(c.p, c.x, ok, true);
    EXPECT_TRUE(done.stored);
    EXPECT_TRUE(done.countyListed);
    EXPECT_EQ(done.record, 3);
    EXPECT_EQ(c.p.fileSyncs - syncs, 1) << "the record alone is flushed";
    EXPECT_EQ(c.p.unsyncedFiles, std::set<std::string>{dataPath(c.p, countyListFile)});
    EXPECT_EQ(c.file(countyListFile), entries({"A01", "B01"}));
    EXPECT_EQ(c.file(logFile).substr(2 * qsoRecordLength), qsoBytes({ok}));
    EXPECT_EQ(c.x.log.records, 3) << "the index took the record without reading the log again";
    EXPECT_EQ(findSameStation(c.p, c.x, "OK1XY", workedDesignators), 3);
    syncPendingFiles(c.p);
    EXPECT_TRUE(c.p.unsyncedFiles.empty());
  }
  { // the score cannot count one more county: nothing is written
    Contest c;
    std::vector<std::string> counties;
    for (int i = 0; i < 32765; ++i) counties.push_back("C" + std::to_string(i));
    install(c, {{qso("DL1AB", "DL", '2', "C0", '1')}, {"DL"}, counties});
    ASSERT_EQ(scoreLimitAfter(c.p, 0, 0), "");
    std::string log = c.file(logFile), list = c.file(countyListFile);
    EntryCommit done = commitEntry(c.p, c.x, ok, true);
    EXPECT_FALSE(done.stored);
    EXPECT_EQ(c.file(logFile), log);
    EXPECT_EQ(c.file(countyListFile), list);
  }
  { // the record cannot be written: the county listed for it goes again
    Contest c;
    install(c, {{qso("DL1AB", "DL", '2', "A01", '1')}, {"DL"}, {"A01"}});
    c.p.faults.onFile.push_back({&FaultPlan::writes, logFile});
    EXPECT_THROW(commitEntry(c.p, c.x, ok, true), PlatformError);
    EXPECT_EQ(c.file(countyListFile), entries({"A01"}));
    EXPECT_EQ(c.file(logFile), qsoBytes({qso("DL1AB", "DL", '2', "A01", '1')}));
  }
}

} // namespace
} // namespace kavrin::test
