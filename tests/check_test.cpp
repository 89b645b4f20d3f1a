// check_test.cpp -- `kavrind check` on contest files with one broken rule each, `kavrind
// repair` bringing them back, and logs typed on the entry line, where check finds nothing.
#include <functional>
#include <optional>
#include <random>

#include "tests/run_program.h"

namespace kavrin::test {
namespace {

// A log that keeps every rule: DL and B01 first in record 1; B01 counts again under F; under
// T0 it is marked but not listed again, since it is listed for another entity already.
std::vector<QsoRecord> soundLog() {
  return {
      qso("DL1ABC", "DL", '2', "B01", '1', "23.12.26", "12:05"),
      qso("OK1XY", "OK", '2', "", '0', "23.12.26", "12:06"),
      qso("DL2ZZ", "DL", '0', "B01", '0', "23.12.26", "12:07"),
      qso("F5AB", "F", '2', "B01", '1', "23.12.26", "12:08"),
      qso("T05X", "T0", '2', "B01", '1', "23.12.26", "12:09"),
  };
}

struct Contest {
  std::string log = qsoBytes(soundLog());
  std::string dxcc = entries({"DL", "OK", "F", "T0"});
  std::string county = entries({"B01", "B01"});
  std::optional<std::string> result; // none: as the logger computes it from the lengths
  std::string base, sorted;
};

void install(Harness& h, const Contest& c) {
  h.put("160.txt", c.log);
  h.put("dxcc.txt", c.dxcc);
  h.put("county.txt", c.county);
  auto count = [](const std::string& s, int length) { return roundHalfEven(static_cast<double>(s.size()) / length); };
  h.put("result.txt", c.result ? *c.result
                               : resultBytes(computeResult(count(c.log, qsoRecordLength), count(c.dxcc, 5),
                                                           count(c.county, 5))));
  if (!c.base.empty()) h.put("base.txt", c.base);
  if (!c.sorted.empty()) h.put("160sort.txt", c.sorted);
}

char& at(std::string& log, int record, int offset) { return log[static_cast<size_t>((record - 1) * 71 + offset)]; }

void setRecord(std::string& log, int record, const QsoRecord& r) {
  log.replace(static_cast<size_t>((record - 1) * 71), 71, qsoBytes({r}));
}

struct BrokenCase {
  const char* name;
  std::function<void(Contest&)> damage;
  std::vector<std::string> report; // the lines of the check before its summary
  bool repairRestores;             // a plain repair brings back the sound files
};

const std::vector<BrokenCase>& brokenCases() {
  static const std::vector<BrokenCase> cases = {
      {"partial last record", [](Contest& c) { c.log += c.log.substr(0, 40); },
       {"160.txt record 6: partial record of 40 bytes at the end of the file"}, false},
      {"separator out of place",
       [](Contest& c) { at(c.log, 2, 12) = 'X'; },
       {"160.txt record 2: separator at offset 12 is \"X\", not a blank",
        "dxcc.txt record 2: \"OK\" is listed, but no QSO of the log counts it"},
       false},
      {"line end CR LF",
       [](Contest& c) {
         at(c.log, 3, 69) = 13;
         at(c.log, 3, 70) = 10;
       },
       {"160.txt record 3: line end is 0x0D 0x0A, not LF CR"}, false},
      {"NUL bytes", [](Contest& c) { std::fill_n(&at(c.log, 3, 1), 11, '\0'); },
       {"160.txt record 3: NUL byte at offset 1 (and 10 more)"}, false},
      {"non-printable byte", [](Contest& c) { at(c.log, 3, 2) = 7; },
       {"160.txt record 3: non-printable byte 0x07 at offset 2"}, false},
      {"dates and times that cannot be read",
       [](Contest& c) {
         setRecord(c.log, 2, qso("OK1XY", "OK", '2', "", '0', "30.02.26", "12:06"));
         setRecord(c.log, 3, qso("DL2ZZ", "DL", '0', "B01", '0', "1.1.26", "12:07"));
         setRecord(c.log, 4, qso("F5AB", "F", '2', "B01", '1', "23.12.26", "12:60"));
       },
       {"160.txt record 2: date \"30.02.26\" is no day of the calendar",
        "160.txt record 3: date \"1.1.26\" is not dd.mm.yy", "160.txt record 4: time \"12:60\" is not hh:mm"},
       false},
      {"entity marked on a later QSO", [](Contest& c) { at(c.log, 3, 19) = '2'; },
       {"160.txt record 3: dxccMark \"2\", but entity \"DL\" was first worked in record 1: \"0\" expected"}, true},
      {"first QSO of an entity unmarked", [](Contest& c) { at(c.log, 2, 19) = '0'; },
       {"160.txt record 2: dxccMark \"0\", but it is the first QSO of entity \"OK\": \"2\" expected"}, true},
      {"county marked on a later QSO", [](Contest& c) { at(c.log, 3, 62) = '1'; },
       {"160.txt record 3: countyMark \"1\", but county \"B01\" under \"DL\" was first worked in record 1: \"0\" "
        "expected"},
       true},
      {"county under a second entity unmarked", [](Contest& c) { at(c.log, 4, 62) = '0'; },
       {"160.txt record 4: countyMark \"0\", but it is the first QSO of county \"B01\" under \"F\": \"1\" expected"},
       true},
      {"county mark without a county", [](Contest& c) { at(c.log, 2, 62) = '1'; },
       {"160.txt record 2: countyMark \"1\", but the QSO has no county: \"0\" expected"}, true},
      {"entity listed that the log does not have", [](Contest& c) { c.dxcc += entries({"G"}); },
       {"dxcc.txt record 5: \"G\" is listed, but no QSO of the log counts it"}, true},
      {"entity listed twice", [](Contest& c) { c.dxcc += entries({"DL"}); },
       {"dxcc.txt record 5: \"DL\" is listed 2 times, the log counts it 1 time"}, true},
      {"entity missing from the list", [](Contest& c) { c.dxcc = entries({"DL", "OK", "T0"}); },
       {"dxcc.txt: \"F\" is missing: 160.txt record 4 counts it"}, true},
      {"partial list entry", [](Contest& c) { c.dxcc += "AB"; },
       {"dxcc.txt record 5: partial entry of 2 bytes at the end of the file"}, true},
      {"T0 county listed once more than its pairs", [](Contest& c) { c.county = entries({"B01", "B01", "B01", "B01"}); },
       {"county.txt record 4: \"B01\" is listed 4 times, the log counts it 3 times (a pair under T0 or X5 whose "
        "code is listed for another entity may count without an entry)"},
       true},
      {"T0 county listed as an edit lists it", [](Contest& c) { c.county = entries({"B01", "B01", "B01"}); }, {},
       false},
      {"county of a second entity missing", [](Contest& c) { c.county = entries({"B01"}); },
       {"county.txt: \"B01\" is missing: 160.txt record 4 counts it under \"F\""}, true},
      {"points that do not follow the counts",
       [](Contest& c) {
         ResultRecord r = computeResult(5, 4, 2);
         r.points = 1;
         c.result = resultBytes(r);
       },
       {"result.txt: points is 1, the counts give 50"}, true},
      {"score of an earlier state", [](Contest& c) { c.result = resultBytes(computeResult(4, 4, 2)); },
       {"result.txt: qsoCount is 4, 160.txt holds 5 QSOs", "result.txt: points is 40, the counts give 50"}, true},
      {"result of the wrong length", [](Contest& c) { c.result = std::string(10, '\0'); },
       {"result.txt: 10 bytes, not one record of 14"}, true},
      {"call twice in the base",
       [](Contest& c) {
         c.base = qsoBytes({qso("DL1ABC", "DL", '2', "B01"), qso("OK1XY", "OK", '2'), qso("DL1ABC", "DL", '0', "B02")});
       },
       {"base.txt record 3: \"DL1ABC\" is already in record 1"}, false},
      {"damaged sorted log",
       [](Contest& c) {
         c.sorted = qsoBytes(soundLog());
         at(c.sorted, 2, 69) = 13;
         at(c.sorted, 2, 70) = 10;
       },
       {"160sort.txt record 2: line end is 0x0D 0x0A, not LF CR"}, false},
      {"lists in another order, as after a delete",
       [](Contest& c) { c.dxcc = entries({"OK", "DL", "T0", "F"}); }, {}, false},
  };
  return cases;
}

TEST(Check, SoundContestFilesKeepEveryRule) {
  Harness h;
  install(h, Contest{});
  CommandRun r = command(h.p, {"check"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "check: the contest files keep every rule\n");
}

TEST(Check, AnEmptyDirectoryKeepsEveryRuleAndGetsNoFile) {
  Harness h;
  EXPECT_EQ(command(h.p, {"check"}).status, 0);
  EXPECT_FALSE(h.exists("160.txt"));
  EXPECT_FALSE(h.exists("result.txt"));
}

TEST(Check, ReportsEachBrokenRuleByFileAndRecord) {
  for (const BrokenCase& c : brokenCases()) {
    SCOPED_TRACE(c.name);
    Harness h;
    Contest contest;
    c.damage(contest);
    install(h, contest);
    CommandRun r = command(h.p, {"check"});
    std::vector<std::string> lines = linesOf(r.out);
    ASSERT_FALSE(lines.empty());
    lines.pop_back(); // the summary
    EXPECT_EQ(lines, c.report);
    EXPECT_EQ(r.status, c.report.empty() ? 0 : 1);
  }
}

TEST(Repair, SetsMarksListsAndScoreAnewAndKeepsTheOldFiles) {
  for (const BrokenCase& c : brokenCases()) {
    if (!c.repairRestores) continue;
    SCOPED_TRACE(c.name);
    Harness h;
    Contest broken;
    c.damage(broken);
    install(h, broken);
    std::string before[] = {h.file("160.txt"), h.file("dxcc.txt"), h.file("county.txt"), h.file("result.txt")};
    CommandRun r = command(h.p, {"repair"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(h.file("160.txt"), qsoBytes(soundLog()));
    EXPECT_EQ(h.file("dxcc.txt"), entries({"DL", "OK", "F", "T0"}));
    EXPECT_EQ(h.file("county.txt"), entries({"B01", "B01"}));
    EXPECT_EQ(h.file("result.txt"), resultBytes(computeResult(5, 4, 2)));
    const char* names[] = {"160.txt", "dxcc.txt", "county.txt", "result.txt"};
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(h.file(std::string("backup/2026-12-23T120530/") + names[i]), before[i]) << names[i];
    EXPECT_EQ(command(h.p, {"check"}).status, 0);
  }
}

TEST(Repair, LeavesFilesThatKeepTheRulesAlone) {
  Harness h;
  Contest c;
  c.dxcc = entries({"OK", "DL", "T0", "F"}); // the order a delete leaves
  install(h, c);
  CommandRun r = command(h.p, {"repair"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "repair: nothing to repair\n");
  EXPECT_EQ(h.file("dxcc.txt"), c.dxcc);
  EXPECT_FALSE(h.exists("backup"));
}

// Only the files that break a rule are written: a list in the order a delete left keeps it.
TEST(Repair, WritesOnlyTheFilesThatBreakARule) {
  Harness h;
  Contest c;
  c.dxcc = entries({"OK", "DL", "T0", "F"});
  c.result = resultBytes(computeResult(4, 4, 2));
  install(h, c);
  CommandRun r = command(h.p, {"repair"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "repair: 160.txt unchanged\nrepair: dxcc.txt unchanged\nrepair: county.txt unchanged\n"
                   "repair: the previous files are kept in backup/2026-12-23T120530/\n"
                   "repair: result.txt written anew: 5 QSOs, 4 entities, 2 counties, 50 points\n"
                   "repair: the contest files keep every rule\n");
  EXPECT_EQ(h.file("dxcc.txt"), c.dxcc);
  EXPECT_EQ(h.file("result.txt"), resultBytes(computeResult(5, 4, 2)));
}

TEST(Repair, DamagedLogRecordsAreLeftOutOnlyWhenAsked) {
  Harness h;
  Contest c;
  at(c.log, 2, 12) = 'X';
  install(h, c);
  CommandRun refused = command(h.p, {"repair"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("160.txt record 2: separator at offset 12"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("--drop-damaged"), std::string::npos);
  EXPECT_EQ(h.file("160.txt"), c.log);
  EXPECT_FALSE(h.exists("backup"));

  CommandRun done = command(h.p, {"repair", "--drop-damaged"});
  EXPECT_EQ(done.status, 0) << done.out << done.err;
  std::vector<QsoRecord> kept = soundLog();
  kept.erase(kept.begin() + 1);
  EXPECT_EQ(h.file("160.txt"), qsoBytes(kept));
  EXPECT_EQ(h.file("dxcc.txt"), entries({"DL", "F", "T0"}));
  EXPECT_EQ(h.file("county.txt"), entries({"B01", "B01"}));
  EXPECT_EQ(h.file("result.txt"), resultBytes(computeResult(4, 3, 2)));
  EXPECT_EQ(h.file("backup/2026-12-23T120530/160.txt"), c.log);
}

TEST(Repair, APartialLastRecordGoesWhenAsked) {
  Harness h;
  Contest c;
  c.log += c.log.substr(0, 40);
  install(h, c);
  EXPECT_EQ(command(h.p, {"repair", "--drop-damaged"}).status, 0);
  EXPECT_EQ(h.file("160.txt"), qsoBytes(soundLog()));
  EXPECT_EQ(h.file("result.txt"), resultBytes(computeResult(5, 4, 2)));
}

TEST(Repair, WhatItDoesNotRebuildIsReported) {
  Harness h;
  Contest c;
  at(c.log, 3, 19) = '2';
  c.base = qsoBytes({qso("DL1ABC", "DL", '2'), qso("DL1ABC", "DL", '2')});
  install(h, c);
  CommandRun r = command(h.p, {"repair"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(h.file("160.txt"), qsoBytes(soundLog()));
  EXPECT_NE(r.out.find("base.txt record 2: \"DL1ABC\" is already in record 1"), std::string::npos) << r.out;
}

TEST(Repair, UnknownArgumentIsAUsageError) {
  Harness h;
  EXPECT_EQ(command(h.p, {"repair", "--all"}).status, 2);
  EXPECT_EQ(command(h.p, {"check", "now"}).status, 2);
}

// Logs typed on the entry line: the fixed start works county B01 under DL, then under T0 and
// X5 (marked, not listed) and under OK (listed again); random QSOs follow.
TEST(CheckLoggerLogs, EntriesTypedOnTheEntryLineKeepEveryRule) {
  const char* prefixes[] = {"DL", "DL", "OK", "F", "T0", "X5", "G", "SV", "I"};
  const char* counties[] = {"", "B01", "B02", "C05", "75"};
  for (unsigned seed : {1u, 7u, 42u}) {
    SCOPED_TRACE(seed);
    Harness h;
    h.qso("dl1aa", "b01").qso("t01aa", "b01").qso("x51aa", "b01").qso("ok1aa", "b01");
    std::mt19937 rng(seed);
    for (int i = 0; i < 30; ++i) {
      std::string call = std::string(prefixes[rng() % 9]) + "2" + static_cast<char>('A' + i % 26) +
                         static_cast<char>('A' + i / 26) + "X";
      h.qso(call, counties[rng() % 5]);
    }
    h.run();
    EXPECT_EQ(readFile(h.path("160.txt")).size(), 34u * 71);
    CommandRun r = command(h.p, {"check"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(command(h.p, {"repair"}).out, "repair: nothing to repair\n");
  }
}

} // namespace
} // namespace kavrin::test
