// startcheck_test.cpp -- the start of the logger on contest files that a stop in the middle
// of an operation left behind: what is repaired, what row 25 and the totals then show, what
// the backup keeps; and a contest that holds together, which is left exactly as it is.
#include <functional>
#include <sys/stat.h>
#include <set>

#include "tests/run_program.h"

namespace kavrin::test {
namespace {

// DL and B01 first in record 1; OK without a county; DL again; F with B01.
std::vector<QsoRecord> soundLog() {
  return {
      qso("DL1ABC", "DL", '2', "B01", '1', "23.12.26", "12:05"),
      qso("OK1XY", "OK", '2', "", '0', "23.12.26", "12:06"),
      qso("DL2ZZ", "DL", '0', "B01", '0', "23.12.26", "12:07"),
      qso("F5AB", "F", '2', "B01", '1', "23.12.26", "12:08"),
  };
}

struct Files {
  std::string log = qsoBytes(soundLog());
  std::string dxcc = entries({"DL", "OK", "F"});
  std::string county = entries({"B01", "B01"});
  std::string result = resultBytes(computeResult(4, 3, 2));
};

void put(Harness& h, const Files& f) {
  h.put("160.txt", f.log);
  h.put("dxcc.txt", f.dxcc);
  h.put("county.txt", f.county);
  h.put("result.txt", f.result);
}

void expectFiles(const Harness& h, const Files& f) {
  EXPECT_EQ(h.file("160.txt"), f.log);
  EXPECT_EQ(h.file("dxcc.txt"), f.dxcc);
  EXPECT_EQ(h.file("county.txt"), f.county);
  EXPECT_EQ(h.file("result.txt"), f.result);
}

const std::string repairBackup = "backup/2026-12-23T120530/";

struct StopCase {
  const char* name;
  std::function<void(Files&)> left; // what the stop left, from the sound files
  Files repaired;                   // the files after the start
  std::string notice;               // row 25
};

const std::vector<StopCase>& stopCases() {
  static const std::vector<StopCase> cases = {
      {"score of an earlier state (stopped before result.txt)",
       [](Files& f) { f.result = resultBytes(computeResult(3, 3, 2)); }, Files{},
       "Repaired: score; old files: backup/2026-12-23T120530"},
      {"result.txt of 0xFF bytes", [](Files& f) { f.result = std::string(14, '\xFF'); }, Files{},
       "Repaired: score; old files: backup/2026-12-23T120530"},
      {"entity listed without its QSO (stopped before the log was written)",
       [](Files& f) { f.dxcc += entries({"G"}); }, Files{}, "Repaired: dxcc.txt; old files: backup/2026-12-23T120530"},
      {"county listed without its QSO, score counted with it",
       [](Files& f) {
         f.county += entries({"K01"});
         f.result = resultBytes(computeResult(4, 3, 3));
       },
       Files{}, "Repaired: county.txt, score; old files: backup/2026-12-23T120530"},
      {"marks not handed on after a delete of the first QSO",
       [](Files& f) {
         std::vector<QsoRecord> log = soundLog();
         log.erase(log.begin());
         f.log = qsoBytes(log);
         f.result = resultBytes(computeResult(3, 3, 2));
       },
       [] {
         Files f;
         f.log = qsoBytes({qso("OK1XY", "OK", '2', "", '0', "23.12.26", "12:06"),
                           qso("DL2ZZ", "DL", '2', "B01", '1', "23.12.26", "12:07"),
                           qso("F5AB", "F", '2', "B01", '1', "23.12.26", "12:08")});
         f.result = resultBytes(computeResult(3, 3, 2));
         return f;
       }(),
       "Repaired: marks; old files: backup/2026-12-23T120530"},
      {"partial last record (a QSO cut short)",
       [](Files& f) { f.log += qsoBytes({qso("G4XYZ", "G", '2')}).substr(0, 40); }, Files{},
       "Repaired: partial last record set aside; old files: backup/2026-12-23T120530"},
      {"partial last record counted in the score",
       [](Files& f) {
         f.log += qsoBytes({qso("G4XYZ", "G", '2')}).substr(0, 50);
         f.result = resultBytes(computeResult(5, 3, 2));
       },
       Files{}, "Repaired: 160.txt end, score; old files: backup/2026-12-23T120530"}, // the short form
  };
  return cases;
}

TEST(StartUpCheck, RepairsWhatAStopLeftAndKeepsTheOldFiles) {
  for (const StopCase& c : stopCases()) {
    SCOPED_TRACE(c.name);
    Harness h;
    Files left;
    c.left(left);
    put(h, left);
    h.run();
    expectFiles(h, c.repaired);
    ASSERT_LE(c.notice.size(), 80u);
    EXPECT_EQ(h.row(25), c.notice + std::string(80 - c.notice.size(), ' '));
    EXPECT_EQ(h.cell(25, 1).fg, 15);
    // The totals follow the repaired files, not the stored score.
    ResultRecord shown = decodeResult(reinterpret_cast<const uint8_t*>(c.repaired.result.data()));
    EXPECT_EQ(h.p.result, shown);
    EXPECT_EQ(h.text(15, 6, 3), numberText(shown.qsoCount));
    EXPECT_EQ(h.text(15, 69, 4), numberText(shown.points));
    // The backup holds the files as the stop left them.
    EXPECT_EQ(h.file(repairBackup + "160.txt"), left.log);
    EXPECT_EQ(h.file(repairBackup + "dxcc.txt"), left.dxcc);
    EXPECT_EQ(h.file(repairBackup + "result.txt"), left.result);
    EXPECT_FALSE(h.exists("160.txt.new"));
    EXPECT_EQ(command(h.p, {"check"}).status, 0) << command(h.p, {"check"}).out;
  }
}

TEST(StartUpCheck, ResultOfFFBytesShowsTheCountedTotals) {
  Harness h;
  Files f;
  f.result = std::string(14, '\xFF');
  put(h, f);
  h.run();
  EXPECT_EQ(h.text(15, 6, 3), " 4 ");
  EXPECT_EQ(h.text(15, 69, 4), " 32 ");
}

// After a partial last record is set aside the next QSO is whole and follows the others.
TEST(StartUpCheck, NextQsoAfterAPartialRecordIsAWholeRecord) {
  Harness h;
  Files f;
  f.log += std::string(30, 'Z');
  put(h, f);
  h.qso("G4XYZ");
  h.run();
  std::string log = h.file("160.txt");
  ASSERT_EQ(log.size(), 5u * 71);
  EXPECT_EQ(log.substr(0, 4 * 71), Files{}.log);
  EXPECT_EQ(log.substr(4 * 71, 7), " G4XYZ ");
  EXPECT_EQ(h.file(repairBackup + "160.txt"), f.log);
  EXPECT_EQ(command(h.p, {"check"}).status, 0);
}

TEST(StartUpCheck, ASoundContestIsLeftExactlyAsItIs) {
  struct Sound {
    const char* name;
    std::function<void(Harness&, Files&)> make;
  };
  const Sound cases[] = {
      {"empty directory", [](Harness&, Files& f) { f = {"", "", "", ""}; }},
      {"sound files", [](Harness&, Files&) {}},
      {"lists in the order a delete leaves", [](Harness&, Files& f) { f.dxcc = entries({"OK", "F", "DL"}); }},
      {"problems no repair sets right: a date, a call twice in the base",
       [](Harness& h, Files& f) {
         std::vector<QsoRecord> log = soundLog();
         log[1].date = "30.02.26";
         f.log = qsoBytes(log);
         h.put("base.txt", qsoBytes({qso("DL1ABC", "DL", '2'), qso("DL1ABC", "DL", '2')}));
       }},
  };
  for (const Sound& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    Files f;
    c.make(h, f);
    if (!f.log.empty()) put(h, f);
    std::string base = h.exists("base.txt") ? h.file("base.txt") : "";
    h.run();
    if (!f.log.empty()) expectFiles(h, f);
    EXPECT_EQ(h.row(25), std::string(80, ' '));
    EXPECT_EQ(h.exists("base.txt") ? h.file("base.txt") : "", base);
    // Only the start's own backup, which holds the files as they are.
    int folders = 0;
    if (h.exists("backup"))
      for (auto& e : std::filesystem::directory_iterator(h.path("backup"))) folders += e.is_directory();
    EXPECT_EQ(folders, 1);
  }
}

// A damaged whole record is never dropped at start: the log stays byte for byte, with the
// marks and lists it has; only the score follows the file lengths.
TEST(StartUpCheck, DamagedRecordsAreKeptAndReported) {
  Harness h;
  Files f;
  f.log[71 + 12] = 'X'; // record 2: a separator out of place
  f.result = resultBytes(computeResult(2, 3, 2));
  put(h, f);
  h.run();
  Files kept = f;
  kept.result = resultBytes(computeResult(4, 3, 2));
  expectFiles(h, kept);
  std::string notice = "Repaired: score; backup/2026-12-23T120530; 160.txt record 2 damaged (see check)";
  EXPECT_EQ(h.row(25), notice + std::string(80 - notice.size(), ' '));

  Harness again; // nothing else to repair: the notice alone, nothing written
  f.result = kept.result;
  put(again, f);
  again.run();
  expectFiles(again, f);
  EXPECT_EQ(again.text(25, 1, 64), "160.txt record 2 is damaged and kept as it is: see kavrind check");
}

// An F4 or an import cut short in the middle of a record left part of it at the end of
// base.txt: the start sets it aside after a backup, as repair does, so that the next F4
// appends whole records.
TEST(StartUpCheck, APartialLastRecordOfTheBaseIsSetAside) {
  std::string base = qsoBytes({qso("DL1ABC", "DL", '2', "B01"), qso("OK1XY", "OK", '2')});
  std::string torn = base + qsoBytes({qso("G4XYZ", "G", '2')}).substr(0, 50);
  Harness h;
  put(h, Files{});
  h.put("base.txt", torn);
  h.run();
  EXPECT_EQ(h.file("base.txt"), base);
  EXPECT_EQ(h.file(repairBackup + "base.txt"), torn);
  EXPECT_EQ(h.row(25), "Repaired: partial base.txt record set aside; old files: backup/2026-12-23T120530");
  EXPECT_EQ(command(h.p, {"check"}).status, 0) << command(h.p, {"check"}).out;

  Harness again; // repair does the same
  put(again, Files{});
  again.put("base.txt", torn);
  CommandRun r = command(again.p, {"repair"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("repair: base.txt written anew: partial last record of 50 bytes set aside"), std::string::npos)
      << r.out;
  EXPECT_EQ(again.file("base.txt"), base);
}

// A 160.txt without a single QSO record is no damaged log but another file: the logger does
// not start on it and writes nothing. The beginning of a first QSO cut short is a log.
TEST(StartUpCheck, AFileWithoutAnyQsoRecordIsRefusedAndNothingIsWritten) {
  const struct {
    const char* name;
    std::string log;
    std::string reason; // "" for a log the logger starts on
  } cases[] = {
      {"a script", "#!/bin/sh\n" + std::string(80, '#') + "\necho hello\n", "160.txt record 1: "},
      {"a text shorter than a record", "hello\n", "160.txt record 1: partial record of 6 bytes"},
      {"one damaged record", [] {
         std::string log = qsoBytes({qso("DL1ABC", "DL", '2')});
         log[20] = '\0';
         return log;
       }(), "160.txt record 1: NUL byte at offset 20"},
      {"the first QSO cut short", qsoBytes({qso("DL1ABC", "DL", '2')}).substr(0, 40), ""},
      {"an empty log", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    h.put("160.txt", c.log);
    auto listing = [&] {
      std::set<std::string> names;
      for (auto& e : std::filesystem::recursive_directory_iterator(h.dir.path)) names.insert(e.path().string());
      return names;
    };
    std::set<std::string> before = listing();
    h.run();
    if (c.reason.empty()) {
      EXPECT_EQ(h.exitStatus, -1) << h.p.farewell;
      continue;
    }
    EXPECT_EQ(h.exitStatus, 1);
    EXPECT_NE(h.p.farewell.find("160.txt holds no QSO record"), std::string::npos) << h.p.farewell;
    EXPECT_NE(h.p.farewell.find(c.reason), std::string::npos) << h.p.farewell;
    EXPECT_NE(h.p.farewell.find("kavrind repair --drop-damaged"), std::string::npos) << h.p.farewell;
    EXPECT_EQ(listing(), before);
    EXPECT_EQ(h.file("160.txt"), c.log);
  }
}

// The start's own backup fails as well, and its message is the one left on row 25.
TEST(StartUpCheck, NothingIsRepairedWithoutABackup) {
  Harness h;
  Files f;
  f.dxcc += entries({"G"});
  put(h, f);
  h.put("backup", "a file in the way");
  h.run();
  expectFiles(h, f);
  EXPECT_EQ(h.text(25, 1, 14), "backup failed:");
  EXPECT_EQ(checkAtStartUp(h.p).substr(0, 28), "Not repaired: backup failed:");
  expectFiles(h, f);
}

// The start after the help text (a restart) checks again.
TEST(StartUpCheck, ARestartChecksAgain) {
  Harness h;
  put(h, Files{});
  h.at([&] { h.put("result.txt", std::string(14, '\xFF')); }).key(keyAltH);
  h.run();
  EXPECT_EQ(h.file("result.txt"), Files{}.result);
  EXPECT_EQ(h.text(25, 1, 16), "Repaired: score;");
  EXPECT_EQ(h.text(15, 6, 3), " 4 ");
}

// A kavrin.chk that cannot be read is no checkpoint: the start reads the log through and
// repairs as for a damaged one, and a run that ends leaves the thing in its place as it was.
TEST(StartUpCheck, ACheckpointThatCannotBeReadIsNone) {
  struct Case {
    const char* name;
    std::function<void(Harness&)> make;
  };
  const Case cases[] = {
      {"a directory", [](Harness& h) { std::filesystem::create_directory(h.path("kavrin.chk")); }},
      {"a link", [](Harness& h) {
         h.put("elsewhere.chk", "kavrin checkpoint 2\n");
         std::filesystem::create_symlink(h.path("elsewhere.chk"), h.path("kavrin.chk"));
       }},
      {"a FIFO", [](Harness& h) { ASSERT_EQ(::mkfifo(h.path("kavrin.chk").c_str(), 0644), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    Files left;
    left.result = std::string(14, '\xFF');
    put(h, left);
    c.make(h);
    std::string row25;
    h.at([&] { row25 = h.row(25); }).key(keyEsc).expectEnd();
    h.run();
    EXPECT_EQ(h.exitStatus, 0);
    EXPECT_EQ(row25.substr(0, 16), "Repaired: score;") << row25;
    expectFiles(h, Files{});
    EXPECT_FALSE(std::filesystem::is_regular_file(std::filesystem::symlink_status(h.path("kavrin.chk"))));
  }
}

} // namespace
} // namespace kavrin::test
