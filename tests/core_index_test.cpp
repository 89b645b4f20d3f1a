// core_index_test.cpp -- the indexes, the known calls, the prefix lookup and the score on a
// contest directory alone: a platform without a terminal, files in, answers and files out.
#include <random>
#include <set>
#include <fcntl.h>
#include <sys/stat.h>

#include "tests/harness.h"

namespace kavrin::test {
namespace {

// A contest directory and the platform and indexes that work on it; no terminal, no keys.
using Core = CoreDir;

std::string table(std::string_view germany) {
  return fixturePrefixTable({{"DL", "DL", std::string(germany)}, {"OK", "OK", "Czech Republic"}});
}

// ---- the prefix lookup ---------------------------------------------------------------------

struct TableCase {
  const char* name;
  bool upper, lower, supplied; // PRFX.TXT and prfx.txt in the directory, the supplied one
  const char* country;         // of DL1AB; "" = not found
};

class PrefixTableChoice : public ::testing::TestWithParam<TableCase> {};

TEST_P(PrefixTableChoice, TheDirectorysOwnTableBeforeTheSuppliedOne) {
  const TableCase& c = GetParam();
  Core k;
  std::filesystem::create_directory(k.dir.path / "supplied");
  if (c.upper) k.put("PRFX.TXT", table("Germany upper"));
  if (c.lower) k.put("prfx.txt", table("Germany lower"));
  if (c.supplied) k.put("supplied/PRFX.TXT", table("Germany supplied"));
  PrefixMatch m = resolvePrefix(k.p, k.x, (k.dir.path / "supplied").string(), "DL1AB");
  EXPECT_EQ(m.found, *c.country != '\0');
  EXPECT_EQ(m.country, c.country);
  if (m.found) {
    EXPECT_EQ(m.dxcc, "DL");
    EXPECT_EQ(m.prefix, "DL");
  }
  EXPECT_EQ(k.exists("PRFX.TXT"), c.upper) << "no table is created by a lookup";
}

INSTANTIATE_TEST_SUITE_P(Lookup, PrefixTableChoice,
                         ::testing::Values(TableCase{"OnlySupplied", false, false, true, "Germany supplied"},
                                           TableCase{"LowerCaseName", false, true, true, "Germany lower"},
                                           TableCase{"UpperCaseName", true, true, true, "Germany upper"},
                                           TableCase{"None", false, false, false, ""}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(Lookup, FollowsATableChangedBetweenLookupsAndNeedsNoneForAthos) {
  Core k;
  EXPECT_FALSE(resolvePrefix(k.p, k.x, "", "DL1AB").found);
  PrefixMatch athos = resolvePrefix(k.p, k.x, "", athosCall);
  EXPECT_TRUE(athos.found);
  EXPECT_EQ(athos.dxcc, "SV/A");
  EXPECT_EQ(athos.record, athosRecord);

  k.put("PRFX.TXT", table("Germany"));
  EXPECT_EQ(resolvePrefix(k.p, k.x, "", "DL1AB").country, "Germany");
  EXPECT_FALSE(resolvePrefix(k.p, k.x, "", "QQ1X").found);
  // The same length written again by another program, with a later time stamp.
  k.put("PRFX.TXT", table("Deutschland"));
  struct timespec later[2] = {{0, UTIME_OMIT}, {2000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (k.dir.path / "PRFX.TXT").c_str(), later, 0), 0);
  EXPECT_EQ(resolvePrefix(k.p, k.x, "", "DL1AB").country, "Deutschland");
}

// A contest directory given relative to the current one (kavrind -d contest): its own prefix
// table and MASTER.SCP are read, and read again when replaced. Their names are not put under
// the directory a second time.
TEST(Lookup, AContestDirectoryGivenRelativeReadsItsOwnTables) {
  Core k;
  struct InParent { // the contest directory by its name alone, from its parent
    std::filesystem::path was = std::filesystem::current_path();
    explicit InParent(const std::filesystem::path& dir) { std::filesystem::current_path(dir.parent_path()); }
    ~InParent() { std::filesystem::current_path(was); }
  } inParent(k.dir.path);
  k.p.dir = k.dir.path.filename().string();

  k.put("PRFX.TXT", table("Germany"));
  EXPECT_EQ(resolvePrefix(k.p, k.x, "", "DL1AB").country, "Germany");
  k.put("PRFX.TXT", table("Deutschland, longer"));
  EXPECT_EQ(resolvePrefix(k.p, k.x, "", "DL1AB").country, "Deutschland, longer");

  k.put("MASTER.SCP", "DL1ABC\n");
  std::string scp = scpFilePath(k.p, "", "");
  ASSERT_EQ(scp, "MASTER.SCP");
  EXPECT_EQ(matchKnownCalls(k.p, k.x, scp, "DL1ABC", 20).calls, (std::vector<std::string>{"DL1ABC"}));
  k.put("MASTER.SCP", "DL2XYZ\nOK1AB\n");
  EXPECT_EQ(matchKnownCalls(k.p, k.x, scp, "DL2XYZ", 20).calls, (std::vector<std::string>{"DL2XYZ"}));
}

TEST(Lookup, BrowsingStepsOverEntriesThatAreNoEntityAndTurnsAtTheEnds) {
  std::vector<PrefixEntry> t(6);
  for (int r : {2, 3, 5}) t[static_cast<size_t>(r - 1)].dxcc = "E" + std::to_string(r);
  struct Step {
    int from, direction, to;
  };
  for (Step s : {Step{2, 1, 3}, Step{3, 1, 5}, Step{5, 1, 5}, Step{5, -1, 3}, Step{2, -1, 2}, Step{0, 1, 2},
                 Step{6, -1, 5}, Step{1, -1, 2}})
    EXPECT_EQ(browsePrefixTable(t, s.from, s.direction), s.to) << s.from << " " << s.direction;
  EXPECT_EQ(browsePrefixTable(std::vector<PrefixEntry>(3), 1, 1), 0); // no entity at all
  EXPECT_EQ(browsePrefixTable({}, 1, 1), 0);
}

// ---- the score -----------------------------------------------------------------------------

struct ScoreCase {
  const char* name;
  size_t logBytes, dxccBytes, countyBytes;
  ResultRecord want;
};

class StoredScore : public ::testing::TestWithParam<ScoreCase> {};

TEST_P(StoredScore, CountsTheFileLengthsIntoResultTxt) {
  const ScoreCase& c = GetParam();
  Core k;
  k.put("160.txt", std::string(c.logBytes, ' '));
  k.put("dxcc.txt", std::string(c.dxccBytes, ' '));
  k.put("county.txt", std::string(c.countyBytes, ' '));
  k.put("result.txt", std::string(20, 'x')); // longer and wrong: only the first record is written
  ResultRecord r = countResult(k.p);
  EXPECT_EQ(r, c.want);
  storeResult(k.p, r);
  EXPECT_EQ(readFile(k.dir.path / "result.txt").substr(0, 14), resultBytes(c.want));
}

// 71 bytes a QSO, 5 an entry; a partial record counts when it holds more than half a record.
INSTANTIATE_TEST_SUITE_P(Score, StoredScore,
                         ::testing::Values(ScoreCase{"Empty", 0, 0, 0, {0, 0, 0, 0, 0, 0}},
                                           ScoreCase{"Whole", 3 * 71, 2 * 5, 1 * 5, {3, 2, 4, 1, 1, 15}},
                                           ScoreCase{"PartialsMoreThanHalf", 2 * 71 + 36, 5 + 3, 3, {3, 2, 4, 1, 1, 15}},
                                           ScoreCase{"PartialsLessThanHalf", 2 * 71 + 35, 5 + 2, 2, {2, 1, 2, 0, 0, 4}}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(Score, TheBytesOfResultTxtAndTheLimit) {
  Core k;
  k.put("160.txt", qsoBytes(std::vector<QsoRecord>(300, qso("DL1AB", "DL", '0'))));
  k.put("dxcc.txt", entries(std::vector<std::string>(16383, "DL")));
  k.put("county.txt", entries({"B01"}));
  storeResult(k.p, countResult(k.p));
  // 300 QSOs x (1 county + 2 x 16383 entities) = 9830100, little-endian.
  EXPECT_EQ(readFile(k.dir.path / "result.txt"),
            std::string("\x2C\x01\xFF\x3F\xFE\x7F\x01\x00\x01\x00\xD4\xFE\x95\x00", 14));
  // The multipliers are full: one more QSO fits, one more entity or county does not.
  EXPECT_EQ(scoreLimitAfter(k.p, 0, 0), "");
  EXPECT_EQ(scoreLimitAfter(k.p, 0, 1), "the multipliers (2 x 16383 entities + 2 counties) are more than 32767");
  EXPECT_EQ(scoreLimitAfter(k.p, 1, 0), "dxcc.txt holds 16384 entities; the score counts at most 16383");
  k.put("dxcc.txt", entries(std::vector<std::string>(16384, "DL")));
  EXPECT_THROW(countResult(k.p), PlatformError);
}

// ---- the log index -------------------------------------------------------------------------

TEST(LogIndex, FollowsTheAppendsItIsToldOf) {
  Core k;
  k.put("160.txt", qsoBytes({qso("DL1AB", "DL", '2')}));
  noteAppendedQso(k.p, k.x, 2, qso("XX1X", "DL", '0')); // no index read yet: nothing to keep in step
  EXPECT_FALSE(k.x.log.built);
  ASSERT_EQ(findSameStation(k.p, k.x, "DL1AB", workedDesignators), 1);

  QsoRecord ok = qso("OK2XY/P", "OK", '2', "", '0');
  long n = appendQsoRecord(k.p, ok);
  ASSERT_EQ(n, 2);
  noteAppendedQso(k.p, k.x, n, ok);
  EXPECT_TRUE(k.x.log.built);
  EXPECT_EQ(k.x.log.records, 2);
  EXPECT_EQ(k.x.log.stamp, stampFile(k.p, logFile)) << "taken in step, not read again";
  EXPECT_EQ(findSameStation(k.p, k.x, "OK2XY", workedDesignators), 2);
  EXPECT_EQ(findSameStation(k.p, k.x, "OK2XY", workedDesignators, 2), 0);

  // An append the index was not told of, then one it was: it cannot be in step and is dropped.
  appendQsoRecord(k.p, qso("G4A", "G", '2'));
  QsoRecord f = qso("F5XX", "F", '2');
  noteAppendedQso(k.p, k.x, appendQsoRecord(k.p, f), f);
  EXPECT_FALSE(k.x.log.built);
  EXPECT_EQ(findSameStation(k.p, k.x, "G4A", workedDesignators), 3);
  EXPECT_EQ(findSameStation(k.p, k.x, "F5XX", workedDesignators), 4);
  EXPECT_EQ(findPairUpTo(k.p, k.x, Field<5>("F"), Field<5>(""), 4), scanPairUpTo(k.p, Field<5>("F"), Field<5>(""), 4));
}

struct BehindCase {
  const char* name;
  void (*change)(const Core& k);
  long dl1ab, ok2xy; // records found afterwards
};

void rewriteLater(const Core& k) {
  k.put("160.txt", qsoBytes({qso("OK2XY", "OK", '2')}));
  struct timespec later[2] = {{0, UTIME_OMIT}, {2000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (k.dir.path / "160.txt").c_str(), later, 0), 0);
}

void renameOver(const Core& k) {
  k.put("other.txt", qsoBytes({qso("OK2XY", "OK", '2')}));
  std::filesystem::rename(k.dir.path / "other.txt", k.dir.path / "160.txt");
}

void grow(const Core& k) { k.put("160.txt", qsoBytes({qso("DL1AB", "DL", '2'), qso("OK2XY", "OK", '2')})); }

void removeLog(const Core& k) { std::filesystem::remove(k.dir.path / "160.txt"); }

class ChangedBehindItsBack : public ::testing::TestWithParam<BehindCase> {};

TEST_P(ChangedBehindItsBack, FindSameStationReadsTheFileAgain) {
  const BehindCase& c = GetParam();
  Core k;
  k.put("160.txt", qsoBytes({qso("DL1AB", "DL", '2')}));
  ASSERT_EQ(findSameStation(k.p, k.x, "DL1AB", workedDesignators), 1);
  ASSERT_EQ(findSameStation(k.p, k.x, "OK2XY", workedDesignators), 0);
  c.change(k);
  EXPECT_EQ(findSameStation(k.p, k.x, "DL1AB/P", workedDesignators), c.dl1ab);
  EXPECT_EQ(findSameStation(k.p, k.x, "OK2XY", workedDesignators), c.ok2xy);
  EXPECT_EQ(findSameStation(k.p, k.x, "OK2XY", workedDesignators), scanSameStation(k.p, "OK2XY", workedDesignators));
}

INSTANTIATE_TEST_SUITE_P(LogIndex, ChangedBehindItsBack,
                         ::testing::Values(BehindCase{"RewrittenInPlace", rewriteLater, 0, 1},
                                           BehindCase{"RenamedOver", renameOver, 0, 1},
                                           BehindCase{"AppendedTo", grow, 1, 2},
                                           BehindCase{"Removed", removeLog, 0, 0}),
                         [](const auto& param) { return std::string(param.param.name); });

// ---- the known calls and the interrupt -----------------------------------------------------

TEST(KnownCalls, TheFileTheBaseAndTheLogHoldingAFragment) {
  Core k;
  k.put("MASTER.SCP", "# calls\nDL1ABC\n dl2xyz \nOK1AB\n");
  k.put("base.txt", qsoBytes({qso("DL1ABD", "DL", '0', "B01")}));
  k.put("160.txt", qsoBytes({qso("DL1ABE", "DL", '2')}));
  std::string scp = scpFilePath(k.p, "", "/nowhere/MASTER.SCP");
  ASSERT_EQ(scp, "MASTER.SCP"); // the contest directory's, named as its files are

  CallMatches m = matchKnownCalls(k.p, k.x, scp, "L1AB", 20);
  EXPECT_EQ(m.calls, (std::vector<std::string>{"DL1ABC", "DL1ABD", "DL1ABE"}));
  EXPECT_FALSE(m.oneAway);
  EXPECT_EQ(matchKnownCalls(k.p, k.x, scp, "L1AB", 2).calls, (std::vector<std::string>{"DL1ABC", "DL1ABD"}));
  EXPECT_EQ(matchKnownCalls(k.p, k.x, scp, "DL2XYZ", 20).calls, (std::vector<std::string>{"DL2XYZ"}));

  QsoRecord r = qso("OK1AC", "OK", '2');
  noteAppendedQso(k.p, k.x, appendQsoRecord(k.p, r), r);
  m = matchKnownCalls(k.p, k.x, scp, "OK1ACX", 20);
  EXPECT_EQ(m.calls, (std::vector<std::string>{"OK1AC"})); // the log's new call; OK1AB is two away
  EXPECT_TRUE(m.oneAway);
}

// What the known calls answer, found by a plain look through every call the three files
// hold: the reference the pools and their trigram postings are held to.
CallMatches lookThroughEveryCall(const std::set<std::string>& known, std::string_view text, size_t most) {
  CallMatches m;
  for (const std::string& c : known)
    if (c.find(text) != std::string::npos) m.calls.push_back(c);
  if (m.calls.empty()) {
    m.oneAway = true;
    auto oneAway = [](std::string_view a, std::string_view b) { // a one shorter than b, or as long
      size_t i = 0;
      while (i < a.size() && a[i] == b[i]) ++i;
      return a.size() == b.size() ? a.substr(i + 1) == b.substr(i + 1) : a.substr(i) == b.substr(i + 1);
    };
    for (const std::string& c : known) {
      std::string_view a = c, b = text;
      if (a.size() > b.size()) std::swap(a, b);
      bool callText = c.find_first_not_of("/0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string::npos;
      if (callText && c.size() >= 3 && b.size() - a.size() <= 1 && oneAway(a, b)) m.calls.push_back(c);
    }
  }
  if (m.calls.size() > most) m.calls.resize(most);
  return m;
}

// Calls of every length up to the widest, many sharing their beginnings, in MASTER.SCP,
// base.txt (with repeats and records that hold no call) and the log; fragments of them,
// calls one character away from them, and calls of none.
TEST(KnownCalls, AnswerAsALookThroughEveryCall) {
  std::mt19937 rng(38);
  const std::string alphabet = "/0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
  const std::vector<std::string> stems = {"DL1", "DL1AB", "OK2", "9A", "EA/DL1AB", "Z", "/", "ZZZZZZZZZZ"};
  auto randomCall = [&] {
    std::string c = stems[pick(stems.size())];
    size_t length = std::max(c.size(), 3 + pick(9)); // 3 to 11
    while (c.size() < length) c += alphabet[pick(alphabet.size())];
    return c.substr(0, 11);
  };
  for (int round = 0; round < 6; ++round) {
    Core k;
    std::set<std::string> known;
    std::vector<std::string> some;
    std::string scp = "# calls\n";
    for (int i = 0; i < 120 * round; ++i) {
      std::string c = randomCall();
      std::string lower = c;
      for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      scp += (i % 5 == 0 ? " " + lower + " \r" : c) + "\n";
      known.insert(c);
      some.push_back(c);
    }
    scp += "dl9low\nAB\nDL1 ABC\n";
    known.insert("DL9LOW");
    std::vector<QsoRecord> base, log;
    for (int i = 0; i < 100 * round; ++i) {
      std::string c = i % 7 == 3 && !base.empty() ? base[pick(base.size())].call.text() : randomCall();
      base.push_back(qso(c, "DL", '0', "B01"));
      known.insert(c);
      some.push_back(c);
    }
    for (std::string none : {"dl1abc", "DL1 AB", "AB"}) base.push_back(qso(none, "DL", '0'));
    for (int i = 0; i < 30 * round; ++i) {
      std::string c = randomCall();
      if (i % 9 == 4) c.insert(c.size() / 2, " ");
      log.push_back(qso(c.substr(0, 11), "DL", '2'));
      known.insert(Field<11>(c).text());
      some.push_back(Field<11>(c).text());
    }
    k.put("MASTER.SCP", scp);
    k.put("base.txt", qsoBytes(base));
    k.put("160.txt", qsoBytes(log));
    std::string path = (k.dir.path / "MASTER.SCP").string();

    std::vector<std::string> asked = {"DL1", "ZZZZZZZZZZZ", "ZZZZZZZZZZZZ", "EA/DL1AB/PX", "QQQQ", "DL9LOW", "dl1", "AB"};
    for (int i = 0; i < 60 && !some.empty(); ++i) {
      std::string c = some[pick(some.size())];
      size_t from = pick(c.size()), length = 3 + pick(9);
      asked.push_back(c.substr(from, length));
      std::string v = c; // one insertion, deletion or change away
      size_t at = pick(v.size());
      if (i % 3 == 0) v.insert(at, 1, alphabet[pick(alphabet.size())]);
      else if (i % 3 == 1) v.erase(at, 1);
      else v[at] = alphabet[pick(alphabet.size())];
      asked.push_back(v);
    }
    for (const std::string& text : asked)
      for (size_t most : {1, 4, 1000}) {
        CallMatches got = matchKnownCalls(k.p, k.x, path, text, most);
        CallMatches want = text.size() < 3 || text.size() > 11 || text.find_first_not_of(alphabet) != std::string::npos
                               ? CallMatches{}
                               : lookThroughEveryCall(known, text, most);
        ASSERT_EQ(got.calls, want.calls) << "round " << round << " '" << text << "' most " << most;
        ASSERT_EQ(got.oneAway, want.oneAway) << "round " << round << " '" << text << "'";
      }
  }
}

TEST(Interrupt, AReadingInterruptedLeavesItsIndexUnreadAndAQuestionIsNeverInterrupted) {
  Core k;
  k.put("160.txt", qsoBytes(std::vector<QsoRecord>(4096, qso("DL1AB", "DL", '2'))));
  k.put("base.txt", qsoBytes(std::vector<QsoRecord>(4096, qso("DL2XY", "DL", '0'))));
  k.put("MASTER.SCP", "DL1ABC\n");
  const std::string scp = (k.dir.path / "MASTER.SCP").string();
  int asked = 0;
  {
    InterruptedBy always(k.x, [&asked] { return ++asked > 0; });
    EXPECT_EQ(readLogIndex(k.p, k.x), Read::Interrupted);
    EXPECT_FALSE(k.x.log.built);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(readBaseIndex(k.p, k.x), Read::Interrupted);
    EXPECT_FALSE(k.x.base.built);
    EXPECT_EQ(readKnownCalls(k.p, k.x, scp), Read::Interrupted);
    EXPECT_FALSE(k.x.known.scpBuilt);
    // A question asked meanwhile reads its index whole: an answer is never of half an index.
    EXPECT_EQ(findSameStation(k.p, k.x, "DL1AB", workedDesignators), 1);
    EXPECT_EQ(k.x.log.records, 4096);
  }
  EXPECT_FALSE(k.x.interrupt) << "the guard disarms the interrupt";
  k.x = {};

  asked = 0;
  {
    InterruptedBy later(k.x, [&asked] { return ++asked > 1; }); // from the second question on
    EXPECT_EQ(readLogIndex(k.p, k.x), Read::Done);
    EXPECT_EQ(k.x.log.records, 4096);
    EXPECT_EQ(asked, 1) << "one question for 4096 records";
  }
  EXPECT_EQ(readKnownCalls(k.p, k.x, scp), Read::Done) << "no interrupt armed";
  EXPECT_EQ(matchKnownCalls(k.p, k.x, scp, "L1AB", 20).calls, (std::vector<std::string>{"DL1AB", "DL1ABC"}));
}

} // namespace
} // namespace kavrin::test
