// hardening_test.cpp -- failures at the edges of the machine: links, FIFOs and directories in
// place of contest files, a directory or printer file that cannot be flushed, the file-size
// limit, and a log as long as the score can count.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <memory>
#include <cstdio>

#include "tests/run_program.h"

namespace kavrin::test {
namespace {

bool errorBoxShown(const Harness& h) { return h.row(12).find("An error occurs...") != std::string::npos; }

// ---- links ------------------------------------------------------------------------------

// Every file of the contest directory, opened by each way the program opens it, refuses a
// link in its place; the file the link points to stays as it was.
TEST(Links, EveryContestFileRefusesALinkInItsPlace) {
  for (std::string name : {"160.txt", "dxcc.txt", "county.txt", "result.txt", "farbe.set", "base.txt",
                           "160sort.txt", "kavrin.log", "kavrin.cfg", "PRFX.TXT"}) {
    TempDir dir, outside;
    Platform p;
    p.dir = dir.path.string();
    writeFile(outside.path / "elsewhere", "keep me");
    std::filesystem::create_symlink(outside.path / "elsewhere", dir.path / name);
    auto refused = [&](auto&& open) {
      try {
        open();
      } catch (const PlatformError& e) {
        return std::string(e.what()).find("a symbolic link, not a file") != std::string::npos;
      }
      return false;
    };
    EXPECT_TRUE(refused([&] { RecordFile f(p, name, 5); })) << name;
    EXPECT_TRUE(refused([&] { RecordFile f; f.openReadOnly(p, name, 5); })) << name;
    EXPECT_TRUE(refused([&] { readWholeFile(p, name); })) << name;
    EXPECT_TRUE(refused([&] { writeWholeFile(p, name, "new bytes"); })) << name;
    EXPECT_EQ(readFile(outside.path / "elsewhere"), "keep me") << name;
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path / name)) << name;
  }
}

// A link to a missing file is refused too; opening must not create the file it names.
TEST(Links, ADanglingLinkIsRefusedAndNothingIsCreated) {
  TempDir dir, outside;
  Platform p;
  p.dir = dir.path.string();
  std::filesystem::create_symlink(outside.path / "missing", dir.path / "160.txt");
  EXPECT_THROW(RecordFile(p, "160.txt", qsoRecordLength), PlatformError);
  EXPECT_FALSE(std::filesystem::exists(outside.path / "missing"));
}

// The supplied data may be reached through links (a share directory of a package often is).
TEST(Links, SuppliedDataOutsideTheContestDirectoryMayBeALink) {
  Harness h;
  TempDir share, package;
  writeFile(package.path / "PRFX.TXT", standardPrefixTable());
  std::filesystem::create_symlink(package.path / "PRFX.TXT", share.path / "PRFX.TXT");
  h.p.config.dataDir = share.path.string();
  h.qso("DL1ABC", "B01");
  h.run();
  EXPECT_FALSE(errorBoxShown(h));
  EXPECT_EQ(h.file("dxcc.txt"), entries({"DL"}));
}

// The case that was found: dxcc.txt a link to a file elsewhere. The new entity goes nowhere;
// the error box tells why.
TEST(Links, ANewEntityIsNotAppendedThroughALink) {
  Harness h;
  TempDir outside;
  writeFile(outside.path / "dxcc.txt", entries({"OK"}));
  std::filesystem::create_symlink(outside.path / "dxcc.txt", h.path("dxcc.txt"));
  std::string reason;
  h.type("DL1ABC").key(keyEnter).at([&] { reason = h.row(25); });
  h.run();
  EXPECT_NE(reason.find("a symbolic link, not a file"), std::string::npos) << reason;
  EXPECT_EQ(readFile(outside.path / "dxcc.txt"), entries({"OK"}));
  EXPECT_TRUE(std::filesystem::is_symlink(h.path("dxcc.txt")));
  EXPECT_EQ(h.file("160.txt"), "");
}

// The printout file is never written through a link; a device name may be one.
TEST(Links, ThePrinterFileRefusesALinkAndTheDeviceFollowsOne) {
  TempDir dir, outside;
  Platform p;
  p.dir = dir.path.string();
  writeFile(outside.path / "target", "");
  std::filesystem::create_symlink(outside.path / "target", dir.path / "kavrin.prn");
  p.printer.settings = {PrinterKind::File, "kavrin.prn", false};
  EXPECT_THROW(printLine(p, "line"), PlatformError);
  EXPECT_EQ(readFile(outside.path / "target"), "");

  p.printer.settings = {PrinterKind::Device, (dir.path / "kavrin.prn").string(), false};
  printLine(p, "line");
  closePrinter(p);
  EXPECT_EQ(readFile(outside.path / "target"), "line\r\n");
}

// ---- what is no file ------------------------------------------------------------------

// A FIFO, a directory or a socket where a contest file belongs is refused at once by every way
// the program opens the file, with what stands there; nothing waits for a FIFO's other end,
// and the thing itself stays as it was.
TEST(NotFiles, EveryContestFileRefusesWhatIsNoFileInItsPlace) {
  struct Kind {
    const char* name;
    std::function<void(const std::filesystem::path&)> make;
    const char* reason;
  };
  const Kind kinds[] = {
      {"FIFO", [](const std::filesystem::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0); }, "a FIFO, not a file"},
      {"directory", [](const std::filesystem::path& at) { std::filesystem::create_directory(at); },
       "a directory, not a file"},
  };
  for (const Kind& kind : kinds)
    for (std::string name : {"160.txt", "dxcc.txt", "county.txt", "result.txt", "farbe.set", "base.txt",
                             "160sort.txt", "160frq.txt", "kavrin.log", "kavrin.cfg", "PRFX.TXT"}) {
      TempDir dir;
      Platform p;
      p.dir = dir.path.string();
      kind.make(dir.path / name);
      auto refused = [&](auto&& open) {
        try {
          open();
        } catch (const PlatformError& e) {
          return std::string(e.what()).find(kind.reason) != std::string::npos;
        }
        return false;
      };
      std::string what = std::string(kind.name) + " as " + name;
      EXPECT_TRUE(refused([&] { RecordFile f(p, name, 5); })) << what;
      EXPECT_TRUE(refused([&] { RecordFile f; f.openReadOnly(p, name, 5); })) << what;
      EXPECT_TRUE(refused([&] { readWholeFile(p, name); })) << what;
      EXPECT_TRUE(refused([&] { writeWholeFile(p, name, "new bytes"); })) << what;
      EXPECT_TRUE(refused([&] { copyWholeFile(p, name, "copy"); })) << what;
      EXPECT_FALSE(std::filesystem::is_regular_file(dir.path / name)) << what;
      EXPECT_FALSE(std::filesystem::exists(dir.path / (name + ".new"))) << what;
    }
}

// Each contest file as a FIFO: the start and every command that reads the file end with the
// reason instead of waiting in the open for good, and the FIFO is left in its place. The
// start reads the log first (a log it cannot read ends the run before anything is written)
// and the files its check follows next; base.txt and 160sort.txt wait for the keys that
// need them.
TEST(NotFiles, TheStartAndTheCommandsNameAFifoInPlaceOfAContestFile) {
  const std::string reason = "a FIFO, not a file";
  struct Case {
    const char* name;
    bool readAtStart;
  };
  for (Case c : {Case{"160.txt", true}, {"160frq.txt", true}, {"dxcc.txt", true}, {"county.txt", true},
                 {"result.txt", true}, {"base.txt", false}, {"160sort.txt", false}}) {
    {
      Harness h;
      ASSERT_EQ(::mkfifo(h.path(c.name).c_str(), 0644), 0);
      std::string row25;
      bool box = false;
      if (std::string_view(c.name) != "160.txt")
        h.at([&] {
          box = errorBoxShown(h);
          row25 = h.row(25);
        });
      h.run();
      if (std::string_view(c.name) == "160.txt") {
        EXPECT_EQ(h.exitStatus, 1);
        EXPECT_NE(h.p.farewell.find(reason), std::string::npos) << h.p.farewell;
      } else {
        EXPECT_EQ(box, c.readAtStart) << c.name;
        if (c.readAtStart) {
          EXPECT_NE(row25.find(reason), std::string::npos) << c.name << ": " << row25;
        }
      }
    }
    for (std::vector<std::string> args : {std::vector<std::string>{"check"}, {"repair"}, {"cabrillo", "-o", "out.log"},
                                          {"adif", "-o", "out.adi"}, {"report", "-o", "out.html"}}) {
      Harness h;
      if (args.size() == 3) args[2] = h.path(args[2]).string(); // -o names a file of the current directory
      h.p.config.stationCall = "DL0ABC";
      h.p.config.sentExchange = "B01";
      // A log with a QSO: an export of an empty log stops before it reads the other files.
      install(h, contestOf({qso("DL1ABC", "DL", '2')}));
      std::filesystem::remove(h.path(c.name));
      ASSERT_EQ(::mkfifo(h.path(c.name).c_str(), 0644), 0);
      CommandRun r = command(h.p, args);
      std::string what = std::string(c.name) + ", " + args[0] + ": " + r.out + r.err;
      // check and repair read every file; each export fails at a file it needs, and says which.
      if (args[0] == "check" || args[0] == "repair" || std::string_view(c.name) == "160.txt") {
        EXPECT_NE(r.status, 0) << what;
      }
      if (r.status != 0) {
        EXPECT_NE((r.out + r.err).find(std::string(c.name) + ": " + reason), std::string::npos) << what;
      }
      EXPECT_EQ(std::filesystem::status(h.path(c.name)).type(), std::filesystem::file_type::fifo) << what;
    }
  }
}

// ---- flushes that fail --------------------------------------------------------------------

// A rename is not safe until the directory is on disk: a failed sync is a failed write.
TEST(Flushes, AFailedDirectorySyncIsReported) {
  TempDir dir;
  Platform p;
  p.dir = dir.path.string();
  writeFile(dir.path / "a", "DL   ");
  p.faults.failSyncAt = 1;
  EXPECT_THROW(replaceFile(p, "a", "dxcc.txt"), PlatformError);
  p.dir = (dir.path / "gone").string(); // a directory that cannot be opened
  EXPECT_THROW(syncDirectory(p), PlatformError);
}

// The renames of a batch share one directory sync; a failure that ends the batch early still
// gets it, so a rename made is never left unsynced for what follows.
TEST(Flushes, TheRenamesOfABatchShareOneDirectorySync) {
  TempDir dir;
  Platform p;
  p.dir = dir.path.string();
  writeFile(dir.path / "a", "DL   ");
  writeFile(dir.path / "b", "K    ");
  {
    DirectorySyncBatch batch(p);
    replaceFile(p, "a", "dxcc.txt");
    replaceFile(p, "b", "county.txt");
    EXPECT_EQ(p.faults.syncs, 0);
    batch.finish();
    EXPECT_EQ(p.faults.syncs, 1);
  }
  EXPECT_EQ(p.faults.syncs, 1) << "finished: the destructor syncs no more";
  writeFile(dir.path / "a", "OK   ");
  try {
    DirectorySyncBatch batch(p);
    replaceFile(p, "a", "dxcc.txt");
    throw PlatformError("a later step fails");
  } catch (const PlatformError&) {
  }
  EXPECT_EQ(p.faults.syncs, 2);
  {
    DirectorySyncBatch batch(p); // no rename: nothing to sync
    batch.finish();
  }
  EXPECT_EQ(p.faults.syncs, 2);
  writeFile(dir.path / "a", "G    ");
  replaceFile(p, "a", "dxcc.txt"); // outside a batch: synced at once
  EXPECT_EQ(p.faults.syncs, 3);
  EXPECT_EQ(readFile(dir.path / "dxcc.txt"), "G    ");
}

TEST(Flushes, F4WithAFailedDirectorySyncEndsInTheErrorBox) {
  Harness h;
  install(h, {{qso("DL1ABC", "DL", '2')}, {"DL"}, {}});
  bool box = false;
  h.at([&] { h.p.platform.faults.failSyncAt = h.p.platform.faults.syncs + 1; });
  h.key(keyF(4)).at([&] { box = errorBoxShown(h); });
  h.run();
  EXPECT_TRUE(box);
  EXPECT_EQ(h.file("160.txt"), qsoBytes({qso("DL1ABC", "DL", '2')}));
}

// The printout file is flushed when the printer is closed; a failure there is the printer's.
TEST(Flushes, APrinterFileThatCannotBeFlushedEndsInTheErrorBox) {
  Harness h;
  install(h, {{qso("DL1ABC", "DL", '2')}, {"DL"}, {}});
  h.p.platform.printer.settings = {PrinterKind::File, "print.prn", false};
  h.at([&] { h.p.platform.faults.failSyncAt = h.p.platform.faults.syncs + 1; });
  bool box = false;
  h.key(keyF(6)).key('n').at([&] { box = errorBoxShown(h); }).key(keyEsc);
  h.run();
  EXPECT_TRUE(box);
  EXPECT_EQ(h.exitStatus, 1);
}

// ---- the file-size limit ------------------------------------------------------------------

// Under a file-size limit a write past it fails (EFBIG) and is reported; the program is not
// killed by SIGXFSZ. The limit is set in the child before kavrind starts.
TEST(FileSizeLimit, ACommandThatWritesPastTheLimitSaysSoAndFails) {
  TempDir dir, capture;
  std::vector<QsoRecord> log;
  for (int i = 0; i < 200; ++i) log.push_back(qso("DL" + std::to_string(i) + "AB", "DL", i == 0 ? '2' : '0'));
  writeFile(dir.path / "160.txt", qsoBytes(log)); // 14,200 bytes, past the limit of 8 KiB
  std::string errPath = (capture.path / "err").string();
  pid_t pid = fork();
  if (pid == 0) {
    rlimit limit{8192, 8192};
    int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err < 0 || setrlimit(RLIMIT_FSIZE, &limit) != 0 || ::chdir(dir.path.c_str()) != 0) _exit(126);
    std::signal(SIGXFSZ, SIG_DFL); // as a shell leaves it
    ::dup2(err, 2);
    ::execl(KAVRIN_BINARY, KAVRIN_BINARY, "repair", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_FALSE(WIFSIGNALED(status)) << "killed by signal " << WTERMSIG(status);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(readFile(errPath).find("File too large"), std::string::npos) << readFile(errPath);
  EXPECT_EQ(readFile(dir.path / "160.txt"), qsoBytes(log));
}

// ---- the log-size limit -------------------------------------------------------------------

// The counts of result.txt are 16-bit: a log holds at most 32767 QSOs.
std::vector<QsoRecord> longLog(long n) {
  std::vector<QsoRecord> log(static_cast<size_t>(n), qso("K1AAA", "K", '0'));
  if (n > 0) log[0] = qso("K1AAA", "K", '2');
  return log;
}

// A commit whose append is cut short in the middle of the record: the error box shows, and
// 160.txt already ends with its last whole record again, not at the next start.
TEST(FileSizeLimit, AFailedCommitCutsTheLogBackAtOnce) {
  Harness h;
  install(h, contestOf({qso("DL1ABC", "DL", '2'), qso("OK1XY", "OK", '2'), qso("DL2ZZ", "DL", '0')}));
  std::string log = h.file("160.txt");
  std::unique_ptr<FileSizeLimit> limit;
  bool box = false;
  std::string inTheBox;
  h.at([&] { limit = std::make_unique<FileSizeLimit>(log.size() + 30); });
  h.qso("DL3AAA").at([&] {
    box = errorBoxShown(h);
    inTheBox = h.file("160.txt");
    limit.reset();
  });
  h.run();
  EXPECT_TRUE(box);
  EXPECT_EQ(inTheBox, log);
  EXPECT_EQ(h.file("160.txt"), log);
}

TEST(LogSizeLimit, TheLastQsoThatFitsIsStoredAndTheNextIsRefusedBeforeAnythingIsWritten) {
  Harness h;
  install(h, {longLog(maxScoreCount - 1), {"K"}, {}});
  h.qso("DL1ABC", "B01");
  std::string message;
  h.type("OK1XY").key(keyEnter).at([&] { message = h.message(); });
  h.run();
  EXPECT_FALSE(errorBoxShown(h));
  EXPECT_EQ(message, "LOG FULL: QSO NOT STORED...");
  EXPECT_EQ(h.file("160.txt").size(), static_cast<size_t>(maxScoreCount) * qsoRecordLength);
  EXPECT_EQ(h.file("dxcc.txt"), entries({"K", "DL"}));
  EXPECT_EQ(h.file("county.txt"), entries({"B01"}));
  EXPECT_EQ(h.file("result.txt"), resultBytes(computeResult(maxScoreCount, 2, 1)));
  EXPECT_EQ(h.text(18, 3, 5), "OK1XY"); // the call stays typed
}

// The lists can fill up too: an entity that joins dxcc.txt during the entry is taken back
// with Esc when the QSO cannot be counted.
TEST(LogSizeLimit, AQsoWhoseNewEntityWouldNotCountIsRefusedAtTheCommit) {
  Harness h;
  std::vector<std::string> dxcc;
  for (int i = 0; i < maxScoreCount / 2; ++i) {
    char code[8];
    std::snprintf(code, sizeof code, "E%04X", i); // as many distinct entities as count
    dxcc.push_back(code);
  }
  std::vector<QsoRecord> log;
  for (const std::string& e : dxcc) log.push_back(qso("K1AAA", e, '2'));
  install(h, {log, dxcc, {}});
  std::string message;
  h.qso("DL1ABC").at([&] { message = h.message(); }).key(keyEsc);
  h.run();
  EXPECT_FALSE(errorBoxShown(h));
  EXPECT_EQ(message, "LOG FULL: QSO NOT STORED...");
  expectFiles(h, {log, dxcc, {}}, "after Esc");
}

// A new county the score could not count is refused at the commit: Esc takes back only what
// the entry listed, never a county of an earlier QSO.
TEST(LogSizeLimit, EscAfterARefusedCountyLeavesTheListsAsTheLogHasThem) {
  struct Case {
    const char* name;
    const char* county; // B02: a new code; B01: listed, but new under DL (listed at Enter)
  };
  for (Case c : {Case{"new code", "B02"}, Case{"code new under this entity", "B01"}}) {
    Harness h;
    std::vector<std::string> dxcc;
    for (int i = 0; i < maxScoreCount / 2; ++i) {
      char code[8];
      std::snprintf(code, sizeof code, "E%04X", i);
      dxcc.push_back(i == 1 ? std::string("DL") : std::string(code));
    }
    std::vector<QsoRecord> log;
    for (const std::string& e : dxcc) log.push_back(qso(e == "DL" ? "DL2XYZ" : "K1AAA", e, '2'));
    log[0] = qso("K1AAA", dxcc[0], '2', "B01", '1');
    install(h, {log, dxcc, {"B01"}}); // 2 x 16383 + 1: one multiplier short of the limit
    std::string message;
    h.qso("DL1ABC", c.county).at([&] { message = h.message(); }).key(keyEsc);
    h.run();
    EXPECT_FALSE(errorBoxShown(h)) << c.name;
    EXPECT_EQ(message, "LOG FULL: QSO NOT STORED...") << c.name;
    expectFiles(h, {log, dxcc, {"B01"}}, c.name);
  }
}

// A log longer than the score can count (written by something else) is reported by name.
TEST(LogSizeLimit, TheCommandsSayWhyALogTooLongCannotBeCounted) {
  Harness h;
  h.put("160.txt", qsoBytes(longLog(maxScoreCount + 1)));
  h.put("dxcc.txt", entries({"K"}));
  h.p.config.sentExchange = "B01";
  for (std::vector<std::string> args : {std::vector<std::string>{"cabrillo"}, {"check"}, {"repair"}}) {
    CommandRun r = command(h.p, args);
    EXPECT_EQ(r.status, exitProblems) << args[0];
    EXPECT_NE((r.out + r.err).find("160.txt holds 32768 QSOs; the score counts at most 32767"), std::string::npos)
        << args[0] << ": " << r.out << r.err;
  }
}

// F4 and F6 do not count the score, so a log too long to count can still be merged, sorted
// and printed (and then shortened, or started anew with F1).
TEST(LogSizeLimit, F4AndF6WorkOnALogTooLongToCount) {
  for (KeyCode k : {keyF(4), keyF(6)}) {
    Harness h;
    h.put("160.txt", qsoBytes(longLog(maxScoreCount + 1)));
    h.put("dxcc.txt", entries({"K"}));
    bool box = true;
    h.key(k);
    if (k == keyF(6)) h.key('y'); // with the control log, which builds 160sort.txt
    h.at([&] { box = errorBoxShown(h); });
    h.run();
    EXPECT_FALSE(box) << k;
    EXPECT_EQ(h.file("160sort.txt").size(), static_cast<size_t>(maxScoreCount + 1) * qsoRecordLength) << k;
  }
}

TEST(LogSizeLimit, ScoreLimitProblems) {
  EXPECT_EQ(scoreLimitProblem(32767, 16383, 1), "");
  EXPECT_EQ(scoreLimitProblem(32768, 1, 0), "160.txt holds 32768 QSOs; the score counts at most 32767");
  EXPECT_EQ(scoreLimitProblem(10, 16384, 0), "dxcc.txt holds 16384 entities; the score counts at most 16383");
  EXPECT_EQ(scoreLimitProblem(10, 16383, 2), "the multipliers (2 x 16383 entities + 2 counties) are more than 32767");
  EXPECT_THROW(computeResult(32768, 0, 0), PlatformError);
}

} // namespace
} // namespace kavrin::test
