// index_test.cpp -- the in-memory indexes of the log and base.txt answer exactly as the scans
// of the files do, on random logs, and follow the files: the program's own appends, its
// rebuilds, and changes made behind its back.
#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <fcntl.h>
#include <sys/stat.h>

#include "tests/harness.h"

namespace kavrin::test {
namespace {

// Calls in every form the duplicate rules tell apart, from a few home calls, so that the
// same station turns up often and under different forms.
std::vector<std::string> callForms() {
  std::vector<std::string> out;
  for (std::string h : {"DL1AB", "OK2XY", "G4A", "SV2ASP"}) {
    for (std::string tail : {"", "/P", "/A", "/M", "/MM", "/QRP", "/MP", "/VLP", "/1", "/F"}) out.push_back(h + tail);
    out.push_back("F/" + h);
    out.push_back("EA/" + h + "/P");
  }
  out.push_back(std::string(athosCall));
  out.push_back("AB");
  return out;
}

std::vector<QsoRecord> randomRecords(std::mt19937& rng, size_t n, const std::vector<std::string>& calls) {
  const char* dxccs[] = {"DL", "OK", "G", "SV/A", "T0"};
  const char* counties[] = {"", "B01", "K01", "B01 X", "C"};
  std::uniform_int_distribution<size_t> pickCall(0, calls.size() - 1), pick5(0, 4);
  std::vector<QsoRecord> v;
  for (size_t i = 0; i < n; ++i)
    v.push_back(qso(calls[pickCall(rng)], dxccs[pick5(rng)], '0', counties[pick5(rng)]));
  return v;
}

// Every query of the checks, asked of the index and of the scan.
void expectIndexAsScan(Program& p, const std::vector<std::string>& calls, long records, const std::string& name) {
  for (const std::string& c : calls) {
    for (long skip : {0L, 1L, 2L, records / 2, records}) {
      EXPECT_EQ(findSameStation(p, c, workedDesignators, skip), scanSameStation(p, c, workedDesignators, skip))
          << name << " " << c << " skip " << skip;
      EXPECT_EQ(findSameStation(p, c, portableDesignators, skip), scanSameStation(p, c, portableDesignators, skip))
          << name << " " << c << " skip " << skip;
    }
    Field<5> a, b;
    bool fa = findBaseCounty(p, c, a), fb = scanBaseCounty(p, c, b);
    EXPECT_EQ(fa, fb) << name << " " << c;
    if (fa && fb) {
      EXPECT_EQ(a, b) << name << " " << c;
    }
  }
  for (std::string countyText : {"", "B01", "K01", "B01 X", "C", "Q"})
    for (std::string dxcc : {"DL", "OK", "G", "SV/A", "T0", "SV", "SV/A ", "TOOLONG"}) {
      Field<5> county(countyText);
      EXPECT_EQ(findCountyUnder(p, county, dxcc), scanCountyUnder(p, county, dxcc)) << name << dxcc << countyText;
      for (long limit : {0L, 1L, records / 3, records, records + 1})
        EXPECT_EQ(findPairUpTo(p, Field<5>(dxcc), county, limit), scanPairUpTo(p, Field<5>(dxcc), county, limit))
            << name << dxcc << countyText << limit;
    }
}

TEST(Index, AnswersAsTheScansOnRandomLogs) {
  std::mt19937 rng(1414);
  std::vector<std::string> calls = callForms();
  std::vector<std::string> asked = calls;
  for (std::string extra : {"DL1ABC", "SV2ASP/A", "A", ""}) asked.push_back(extra);
  for (int round = 0; round < 12; ++round) {
    TempDir d;
    Program p;
    p.platform.dir = d.path.string();
    size_t n = static_cast<size_t>(round * 7);
    writeFile(d.path / "160.txt", qsoBytes(randomRecords(rng, n, calls)));
    writeFile(d.path / "base.txt", qsoBytes(randomRecords(rng, n * 2, calls)));
    expectIndexAsScan(p, asked, static_cast<long>(n), "round " + std::to_string(round));
  }
}

TEST(Index, DamagedFilesAnswerAsTheScans) {
  std::mt19937 rng(15);
  std::vector<std::string> calls = callForms();
  TempDir d;
  Program p;
  p.platform.dir = d.path.string();
  // A partial last record, NUL bytes in a call, and other bytes where blanks belong.
  std::string log = qsoBytes(randomRecords(rng, 20, calls));
  log[1 + 71 * 3 + 3] = '\0';
  log[71 * 5] = 'X';
  log += log.substr(0, 40);
  writeFile(d.path / "160.txt", log);
  writeFile(d.path / "base.txt", log);
  expectIndexAsScan(p, calls, 21, "damaged");
}

TEST(Index, FollowsTheProgramsOwnAppendsAndRebuilds) {
  std::mt19937 rng(7);
  std::vector<std::string> calls = callForms();
  Harness h;
  std::vector<QsoRecord> log = randomRecords(rng, 30, calls);
  h.put("160.txt", qsoBytes(log));
  Program& p = h.p;
  expectIndexAsScan(p, calls, 30, "before");
  for (int i = 0; i < 5; ++i) { // appended as a commit appends: the index takes the record
    QsoRecord r = randomRecords(rng, 1, calls)[0];
    commitEntry(p.platform, p.indexes, r, false);
    EXPECT_EQ(p.indexes.log.records, 31 + i);
    expectIndexAsScan(p, calls, 31 + i, "append " + std::to_string(i));
  }
  // A record rewritten in place by the program (as a mark change does): read afresh.
  {
    RecordFile f(p.platform, "160.txt", qsoRecordLength);
    f.writeQso(1, qso("ZZ9ZZ", "DL", '2'));
  }
  EXPECT_EQ(findSameStation(p, "ZZ9ZZ", workedDesignators), 1);
  // A rebuild renamed over the log.
  h.put("temporer.txt", qsoBytes({qso("Q1Q", "DL", '2')}));
  replaceFile(p.platform, "temporer.txt", "160.txt");
  EXPECT_EQ(findSameStation(p, "Q1Q", workedDesignators), 1);
  EXPECT_EQ(findSameStation(p, "ZZ9ZZ", workedDesignators), 0);
}

// The table of the log's calls against a plain map, through adds and removes in random
// order: calls of the widest field, calls that share their beginnings, the empty call and
// one with a NUL byte, in tables small enough that their runs meet and wrap around.
TEST(LogCalls, FindsAsAMapThroughAddsAndRemoves) {
  std::mt19937 rng(11);
  std::vector<std::string> pool = {"",           "A",           "DL1AB",       "DL1ABC",
                                   "DL1ABCD",    "DL1ABCDEFGH", "DL1ABCDEFGI", "EA/SV2ASP/P",
                                   "ZZZZZZZZZZZ", std::string("DL1\0AB", 6)};
  for (int i = 0; i < 300; ++i) pool.push_back("DL" + std::to_string(i));
  for (size_t most : {5, 40, 400}) { // calls held at once, at most
    LogCalls calls;
    std::map<std::string, uint32_t> want; // call -> its number
    for (int step = 0; step < 3000; ++step) {
      const std::string& c = pool[rng() % pool.size()];
      if (want.count(c) != 0 && (rng() % 2 == 0 || want.size() >= most)) {
        uint32_t id = want[c], last = static_cast<uint32_t>(calls.size() - 1);
        std::string lastCall(calls.text(last));
        calls.remove(id);
        want.erase(c);
        if (id != last) want[lastCall] = id; // the last call takes the number
      } else if (want.count(c) == 0 && want.size() < most) {
        want[c] = calls.add(c);
      }
      ASSERT_EQ(calls.size(), want.size());
      for (const std::string& q : pool) {
        auto it = want.find(q);
        ASSERT_EQ(calls.find(q), it == want.end() ? -1L : static_cast<long>(it->second)) << "step " << step << " '" << q << "'";
      }
    }
    for (const auto& [c, id] : want) EXPECT_EQ(calls.text(id), c);
  }
  LogCalls calls;
  calls.add("DL1ABCDEFGH");
  for (std::string none : {"DL1ABCDEFGH ", "DL1ABCDEFGHI", "DL1ABCDEFG"}) EXPECT_EQ(calls.find(none), -1) << none;
}

// What a log index says, in a form that does not hang on the order in which its calls came.
struct IndexView {
  long records = 0;
  std::map<std::string, std::pair<long, long>> byCall, byBase;
  std::map<std::string, long> byPair;
  std::map<uint32_t, std::set<std::string>> trigrams;
  std::set<std::string> calls;
  bool operator==(const IndexView&) const = default;
};
IndexView viewOf(const LogIndex& x) {
  IndexView v;
  v.records = x.records;
  EXPECT_EQ(x.callRecords.size(), x.calls.size());
  EXPECT_EQ(static_cast<size_t>(std::count_if(x.calls.slots.begin(), x.calls.slots.end(), [](uint32_t s) { return s != 0; })),
            x.calls.size());
  for (uint32_t id = 0; id < x.calls.size(); ++id) {
    std::string k(x.calls.text(id));
    EXPECT_EQ(x.calls.find(k), static_cast<long>(id)) << k;
    v.byCall[k] = {x.callRecords.at(id).first, x.callRecords.at(id).second};
    v.calls.insert(k);
  }
  for (const auto& [k, f] : x.byBase) v.byBase[k] = {f.first, f.second};
  v.byPair.insert(x.byPair.begin(), x.byPair.end());
  EXPECT_EQ(v.calls.size(), x.calls.size()) << "a call stands once";
  for (const auto& [t, ids] : x.trigrams)
    for (uint32_t id : ids) v.trigrams[t].insert(std::string(x.calls.text(id)));
  return v;
}
std::string describe(const IndexView& v) {
  std::string out = std::to_string(v.records) + " records;";
  for (const auto& [k, f] : v.byCall) out += " " + k + "=" + std::to_string(f.first) + "," + std::to_string(f.second);
  out += " | bases:";
  for (const auto& [k, f] : v.byBase) out += " " + k + "=" + std::to_string(f.first) + "," + std::to_string(f.second);
  out += " | pairs:";
  for (const auto& [k, f] : v.byPair) out += " '" + k + "'=" + std::to_string(f);
  return out;
}

// F2's delete and edit keep the log index in step without reading the log again: after
// every one of a run of random deletes and edits (of calls in every form, so that a key has
// several records and a third one must be found again), the kept index equals one read afresh.
TEST(Index, TheDeletesAndEditsKeepItAsAFreshOne) {
  std::mt19937 rng(2025);
  std::vector<std::string> calls = callForms();
  const char* dxccs[] = {"DL", "OK", "G", "SV/A", "T0"};
  const char* counties[] = {"", "B01", "K01", "B01 X", "C"};
  std::uniform_int_distribution<size_t> pickCall(0, calls.size() - 1), pick5(0, 4);
  for (int round = 0; round < 8; ++round) {
    CoreDir c;
    install(c, contestOf(randomRecords(rng, 40, calls)));
    logIndex(c.p, c.x);
    for (int step = 0; step < 25; ++step) {
      long n = static_cast<long>(c.file(logFile).size() / qsoRecordLength);
      if (n == 0) break;
      long record = std::uniform_int_distribution<long>(1, n)(rng);
      QsoRecord old = readLoggedQso(c.p, record);
      std::string what;
      if (rng() % 3 == 0) {
        what = "delete " + old.call.text();
        deleteQso(c.p, c.x, {record, old});
      } else {
        QsoRecord edited = old;
        if (rng() % 2) edited.call = calls[pickCall(rng)];
        if (rng() % 2) edited.dxcc = dxccs[pick5(rng)];
        if (rng() % 2) edited.county = counties[pick5(rng)];
        what = "edit " + std::to_string(record) + " " + old.call.text() + " to " + edited.call.text() + " " +
               edited.dxcc.text() + "/" + edited.county.text();
        commitEditedQso(c.p, c.x, record, old, edited, edited.dxcc.text());
      }
      std::string name = "round " + std::to_string(round) + " step " + std::to_string(step) + ": " + what;
      ASSERT_TRUE(logIndexInStep(c.p, c.x)) << name << ": the index was dropped, not kept";
      IndexView kept = viewOf(c.x.log);
      Indexes fresh;
      IndexView read = viewOf(logIndex(c.p, fresh));
      ASSERT_EQ(kept, read) << name << "\n kept " << describe(kept) << "\n read " << describe(read);
    }
  }
}

TEST(Index, RereadsAFileChangedBehindItsBack) {
  Harness h;
  Program& p = h.p;
  h.put("160.txt", qsoBytes({qso("DL1AB", "DL", '2')}));
  h.put("base.txt", qsoBytes({qso("DL1AB", "DL", '2', "B01")}));
  Field<5> county;
  ASSERT_EQ(findSameStation(p, "DL1AB", workedDesignators), 1);
  ASSERT_TRUE(findBaseCounty(p, "DL1AB", county));
  // Another program writes the same length in place; its time stamp tells.
  h.put("160.txt", qsoBytes({qso("OK2XY", "OK", '2')}));
  h.put("base.txt", qsoBytes({qso("DL1AB", "DL", '2', "K01")}));
  struct timespec later[2] = {{0, UTIME_OMIT}, {2000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, h.path("160.txt").c_str(), later, 0), 0);
  ASSERT_EQ(::utimensat(AT_FDCWD, h.path("base.txt").c_str(), later, 0), 0);
  EXPECT_EQ(findSameStation(p, "DL1AB", workedDesignators), 0);
  EXPECT_EQ(findSameStation(p, "OK2XY", workedDesignators), 1);
  ASSERT_TRUE(findBaseCounty(p, "DL1AB", county));
  EXPECT_EQ(county.text(), "K01");
  // Appended to behind its back: the size tells.
  h.put("160.txt", qsoBytes({qso("OK2XY", "OK", '2'), qso("G4A", "G", '2')}));
  EXPECT_EQ(findSameStation(p, "G4A", workedDesignators), 2);
  // Removed: nothing is worked, and no file is created by asking.
  std::filesystem::remove(h.path("160.txt"));
  EXPECT_EQ(findSameStation(p, "G4A", workedDesignators), 0);
  EXPECT_FALSE(h.exists("160.txt"));
}

} // namespace
} // namespace kavrin::test
