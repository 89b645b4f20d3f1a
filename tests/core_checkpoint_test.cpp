// core_checkpoint_test.cpp -- the checkpoint of the start-up check: files that look as the
// logger left them are checked by the comparison, and anything else that touched them (another
// program, at the same size and with the old times too, a failure, a new copy) gives the whole
// check. And the backup at start-up, known by the looks of the files and of their copy.
#include <fcntl.h>
#include <sys/stat.h>

#include <map>

#include "tests/harness.h"

namespace kavrin::test {
namespace {

namespace fs = std::filesystem;

std::vector<QsoRecord> soundLog() {
  return {qso("DL1ABC", "DL", '0', "B01"), qso("OK1XY", "OK", '0', "C02"), qso("DL2ZZ", "DL", '0', "B01"),
          qso("G4ABC", "G", '0', "")};
}

struct CheckpointContest : CoreDir {
  CheckpointContest() {
    setHostClock(p, FakeZone{}, 2026, 12, 23, 12, 5, 30);
    install(*this, contestOf(soundLog()));
  }
  // A new run of the program on the directory: nothing followed, nothing known.
  Platform nextRun() const {
    Platform q;
    q.dir = p.dir;
    q.clock = p.clock;
    return q;
  }
  // Overwrites bytes in place and puts the modification time back: only the change time and
  // the bytes tell.
  void writeBehindTheBack(std::string_view name, long long offset, std::string_view bytes) const {
    std::string path = (dir.path / std::string(name)).string();
    struct stat st{};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), offset), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
    timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }
};

constexpr long long dxccMarkOffset = 19;

TEST(CoreCheckpoint, FilesLeftAsTheLoggerLeftThemAreCheckedByTheCheckpoint) {
  CheckpointContest c;
  EXPECT_EQ(checkFilesAtStartUp(c.p).way, StartCheckWay::Whole);
  // The logger's own changes: a QSO and its score.
  appendQsoRecord(c.p, qso("DL3C", "DL", '0', ""));
  storeResult(c.p, countResult(c.p));
  EXPECT_TRUE(checkedFilesAsLeft(c.p));
  EXPECT_EQ(checkFilesAtStartUp(c.p).way, StartCheckWay::AsLeft); // a restart of the same run
  sealCheckpoint(c.p);
  ASSERT_TRUE(c.exists(checkpointFile));

  Platform next = c.nextRun();
  StartCheck check = checkFilesAtStartUp(next);
  EXPECT_EQ(check.way, StartCheckWay::Checkpoint);
  EXPECT_EQ(check.notice, "");
  EXPECT_TRUE(checkContestFiles(next).empty());
}

// After the seal, each of these makes the next start check the files through.
TEST(CoreCheckpoint, AnyOtherChangeGivesTheWholeCheck) {
  struct Case {
    const char* name;
    std::function<void(CheckpointContest&)> change;
    const char* notice; // of the whole check
  };
  const Case cases[] = {
      {"a mark in the middle of the log, same size, old times",
       [](CheckpointContest& c) { c.writeBehindTheBack(logFile, 2 * qsoRecordLength + dxccMarkOffset, "2"); },
       "Repaired: marks"},
      {"an entry of dxcc.txt, same size, old times",
       [](CheckpointContest& c) { c.writeBehindTheBack(dxccListFile, 0, "F    "); }, "Repaired: dxcc.txt"},
      {"a QSO appended",
       [](CheckpointContest& c) { c.put(logFile, c.file(logFile) + qsoBytes({qso("F5AB", "DL", '0', "")})); },
       "Repaired: score"},
      {"the same bytes in a new file",
       [](CheckpointContest& c) {
         std::string bytes = c.file(countyListFile);
         fs::remove(c.dir.path / countyListFile);
         c.put(countyListFile, bytes);
       },
       ""},
      {"result.txt removed", [](CheckpointContest& c) { fs::remove(c.dir.path / resultFile); }, "Repaired: score"},
      {"a checkpoint that is not understood",
       [](CheckpointContest& c) { c.put(checkpointFile, c.file(checkpointFile).substr(0, 40)); }, ""},
      {"a checkpoint of the first form, which summed only the last 4 KiB",
       [](CheckpointContest& c) {
         std::string text = c.file(checkpointFile);
         c.put(checkpointFile, "kavrin checkpoint 1" + text.substr(text.find('\n')));
       },
       ""},
      {"the sum of 160.txt changed, every look kept",
       [](CheckpointContest& c) {
         Checkpoint k = *readCheckpoint(c.p);
         k.files.at(0).sum ^= 1;
         writeCheckpoint(c.p, k);
       },
       ""},
      // A checkpoint that cannot be read is none: the start goes on and reads the log through.
      {"kavrin.chk a directory",
       [](CheckpointContest& c) {
         fs::remove(c.dir.path / checkpointFile);
         fs::create_directory(c.dir.path / checkpointFile);
       },
       ""},
      {"kavrin.chk a link to a checkpoint that holds",
       [](CheckpointContest& c) {
         fs::rename(c.dir.path / checkpointFile, c.dir.path / "elsewhere.chk");
         fs::create_symlink(c.dir.path / "elsewhere.chk", c.dir.path / checkpointFile);
       },
       ""},
      {"kavrin.chk a FIFO",
       [](CheckpointContest& c) {
         fs::remove(c.dir.path / checkpointFile);
         ASSERT_EQ(::mkfifo((c.dir.path / checkpointFile).c_str(), 0644), 0);
       },
       ""},
  };
  for (const Case& k : cases) {
    CheckpointContest c;
    checkFilesAtStartUp(c.p);
    sealCheckpoint(c.p);
    ASSERT_TRUE(c.exists(checkpointFile)) << k.name;
    k.change(c);
    Platform next = c.nextRun();
    StartCheck check = checkFilesAtStartUp(next);
    EXPECT_EQ(check.way, StartCheckWay::Whole) << k.name;
    EXPECT_EQ(check.notice.substr(0, std::string(k.notice).size()), k.notice) << k.name << ": " << check.notice;
  }
}

// Bytes changed under the file system (a failing disk, a torn sector far from the end of the
// file) keep the size and the times. Here even the change time and the inode are as the
// checkpoint has them: only the sum of the whole file can tell.
TEST(CoreCheckpoint, AByteChangedAnywhereWithEveryLookKeptGivesTheWholeCheck) {
  struct Case {
    const char* name;
    std::string_view file;
    long long offset;
    const char* notice;
  };
  constexpr long qsos = 200; // 14,200 bytes: far more than the last 4 KiB
  const Case cases[] = {
      {"the first mark of the log", logFile, dxccMarkOffset, "Repaired: marks"},
      {"a mark in the middle of the log", logFile, (qsos / 2) * qsoRecordLength + dxccMarkOffset, "Repaired: marks"},
      {"the last line end of the log", logFile, qsos * qsoRecordLength - 1, "160.txt record 200"},
      {"the first entry of dxcc.txt", dxccListFile, 0, "Repaired: dxcc.txt"},
  };
  for (const Case& k : cases) {
    CheckpointContest c;
    std::vector<QsoRecord> log;
    for (long i = 0; i < qsos; ++i) log.push_back(qso("DL" + std::to_string(i) + "AB", "DL", '0', ""));
    install(c, contestOf(log));
    checkFilesAtStartUp(c.p);
    sealCheckpoint(c.p);
    std::optional<Checkpoint> sealed = readCheckpoint(c.p);
    ASSERT_TRUE(sealed) << k.name;
    c.writeBehindTheBack(k.file, k.offset, "9");
    // Every look of the file as it is now, the sum as it was sealed.
    Checkpoint kept = *sealed;
    for (CheckedLook& f : kept.files) f.look = lookAtFile(c.dir.path / f.name);
    writeCheckpoint(c.p, kept);
    Platform next = c.nextRun();
    StartCheck check = checkFilesAtStartUp(next);
    EXPECT_EQ(check.way, StartCheckWay::Whole) << k.name;
    EXPECT_EQ(check.notice.substr(0, std::string(k.notice).size()), k.notice) << k.name << ": " << check.notice;
  }
}

// Another program writes while the logger runs; the logger's next change does not hide it.
TEST(CoreCheckpoint, AChangeByAnotherProgramInTheRunIsNotSealed) {
  CheckpointContest c;
  checkFilesAtStartUp(c.p);
  c.writeBehindTheBack(logFile, 2 * qsoRecordLength + dxccMarkOffset, "2");
  appendQsoRecord(c.p, qso("DL3C", "DL", '0', ""));
  storeResult(c.p, countResult(c.p));
  EXPECT_FALSE(checkedFilesAsLeft(c.p));
  EXPECT_EQ(checkFilesAtStartUp(c.p).way, StartCheckWay::Whole); // the restart checks too
  fs::remove(c.dir.path / checkpointFile);
  c.writeBehindTheBack(logFile, 2 * qsoRecordLength + dxccMarkOffset, "2");
  appendQsoRecord(c.p, qso("DL4D", "DL", '0', ""));
  sealCheckpoint(c.p);
  EXPECT_FALSE(c.exists(checkpointFile));
}

TEST(CoreCheckpoint, ARunThatEndsAfterAFailureLeavesTheWholeCheck) {
  for (bool fails : {false, true}) {
    Harness h;
    install(h, contestOf(soundLog()));
    h.type("OK1XYZ").keys({keyEnter, keyEnter, keyEnter});
    if (fails) h.at([&] { h.failWrite("result.txt"); }); // the QSO is stored, its score is not
    h.key(keyEnter).key(keyEsc).expectEnd();            // Esc leaves, or stops in the error box
    h.run();
    EXPECT_EQ(h.exitStatus, fails ? 1 : 0);
    EXPECT_EQ(h.exists(checkpointFile), !fails) << fails;
    Platform next;
    next.dir = h.p.platform.dir;
    EXPECT_EQ(checkFilesAtStartUp(next).way, fails ? StartCheckWay::Whole : StartCheckWay::Checkpoint) << fails;
  }
}

// The backup at start compares the files with the newest copy only when the looks of the
// files or of the copy changed since it was known to hold them.
TEST(CoreCheckpoint, TheBackupIsKnownByTheLooksOfTheFilesAndTheCopy) {
  CheckpointContest c;
  EXPECT_EQ(makeBackup(c.p), "2026-12-23T120530");
  EXPECT_EQ(c.p.sameBackup, "2026-12-23T120530");
  checkFilesAtStartUp(c.p);
  sealCheckpoint(c.p);

  Platform next = c.nextRun();
  checkFilesAtStartUp(next);
  EXPECT_EQ(next.sameBackup, "2026-12-23T120530"); // from the checkpoint
  EXPECT_EQ(makeBackup(next), "2026-12-23T120530");

  // The copy changed behind the back at the same size: the comparison finds it, and a new
  // copy is made.
  c.writeBehindTheBack(std::string(backupFolder) + "/2026-12-23T120530/" + logFile, dxccMarkOffset, "9");
  EXPECT_EQ(makeBackup(next), "2026-12-23T120530-02");
  EXPECT_EQ(c.file(std::string(backupFolder) + "/2026-12-23T120530-02/" + logFile), c.file(logFile));
}

} // namespace
} // namespace kavrin::test
