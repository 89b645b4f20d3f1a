// backup_test.cpp -- the dated copies of the contest files in backup/: what they hold, how
// they are named, the newest 20 kept, and a copy that cannot be written.
#include "app/app.h"
#include "tests/run_program.h"

namespace kavrin::test {
namespace {

namespace fs = std::filesystem;

// Sorted because a directory iterator gives no fixed order. A missing backup/ yields an empty
// list, where the iterator would throw. Plain files are listed along with folders.
std::vector<std::string> folders(const Harness& h) {
  std::vector<std::string> names;
  if (!fs::exists(h.path("backup"))) return names;
  for (auto& e : fs::directory_iterator(h.path("backup"))) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Only dxcc.txt, county.txt, base.txt and 160.txt are written here; tests that need a change
// between copies overwrite one of them afterwards.
void someContestFiles(Harness& h) {
  h.put("160.txt", qsoBytes({qso("DL1ABC", "DL", '2', "B01", '1')}));
  h.put("dxcc.txt", entries({"DL"}));
  h.put("county.txt", entries({"B01"}));
  h.put("base.txt", qsoBytes({qso("OK1XY", "OK", '2')}));
}

// The folder name is the harness clock, 12:05:30 on 2026-12-23, written without colons.
TEST(Backup, CopiesTheContestFilesThatExistIntoADatedFolder) {
  Harness h;
  someContestFiles(h);
  h.put("kavrin.log", "archive");
  backupContestFiles(h.p);
  ASSERT_EQ(folders(h), std::vector<std::string>{"2026-12-23T120530"});
  fs::path copy = h.path("backup") / "2026-12-23T120530";
  std::vector<std::string> kept;
  for (auto& e : fs::directory_iterator(copy)) kept.push_back(e.path().filename().string());
  std::sort(kept.begin(), kept.end());
  // farbe.set comes from the harness; result.txt and 160sort.txt do not exist; the archive log
  // is no contest file.
  EXPECT_EQ(kept, (std::vector<std::string>{"160.txt", "base.txt", "county.txt", "dxcc.txt", "farbe.set"}));
  // Compares contents as well as names, so an empty or cut-off copy would fail.
  for (const std::string& name : kept) EXPECT_EQ(readFile(copy / name), h.file(name)) << name;
}

// The harness supplies farbe.set, which alone would be enough for a backup, so it is removed
// first. The empty name stands for "nothing copied", and not even the backup folder may be
// created.
TEST(Backup, NoContestFileNoBackup) {
  Harness h;
  fs::remove(h.path("farbe.set"));
  EXPECT_EQ(makeBackup(h.p), "");
  EXPECT_FALSE(h.exists("backup"));
}

TEST(Backup, UnchangedFilesMakeNoNewCopyAndTwoInOneSecondGetNumbers) {
  Harness h;
  someContestFiles(h);
  EXPECT_EQ(makeBackup(h.p), "2026-12-23T120530");
  EXPECT_EQ(makeBackup(h.p), "2026-12-23T120530"); // a restart with nothing changed
  h.put("dxcc.txt", entries({"DL", "OK"}));
  EXPECT_EQ(makeBackup(h.p), "2026-12-23T120530-02");
  h.put("county.txt", "");
  EXPECT_EQ(makeBackup(h.p), "2026-12-23T120530-03");
  EXPECT_EQ(folders(h).size(), 3u);
}

// Each round writes its own number into dxcc.txt, because unchanged files would make no new copy.
TEST(Backup, KeepsTheNewestTwentyAndNothingElseIsTouched) {
  Harness h;
  someContestFiles(h);
  fs::create_directories(h.path("backup") / "mine");
  h.put("backup/notes.txt", "keep");
  std::vector<std::string> made;
  for (int i = 0; i < 23; ++i) {
    h.put("dxcc.txt", entries({"DL", std::to_string(i)}));
    made.push_back(makeBackup(h.p));
    pauseSeconds(h.p.platform, 61);
  }
  // Of 23 copies the newest 20 stay, so made[0] to made[2] must be gone. The folder "mine" and
  // notes.txt neither count towards the twenty nor get removed.
  std::vector<std::string> expected(made.begin() + 3, made.end());
  expected.push_back("mine");
  expected.push_back("notes.txt");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(folders(h), expected);
  EXPECT_EQ(h.file("backup/notes.txt"), "keep");
  EXPECT_EQ(h.file("backup/" + made.back() + "/dxcc.txt"), entries({"DL", "22"}));
}

// A failed copy may leave something behind, but only under a name starting with .partial-, so it
// cannot pass for a finished one. The loop also accepts that nothing is left. With the fault
// lifted, the next backup gets the plain dated name without a number.
TEST(Backup, ACopyThatCannotBeWrittenIsReportedAndNeverLooksWhole) {
  Harness h;
  someContestFiles(h);
  h.p.platform.faults.failWriteAt = 2; // the second file of the copy
  EXPECT_THROW(backupContestFiles(h.p), PlatformError);
  for (const std::string& name : folders(h)) EXPECT_EQ(name.rfind(".partial-", 0), 0u) << name;
  h.p.platform.faults = {};
  EXPECT_EQ(makeBackup(h.p), "2026-12-23T120530");
  EXPECT_EQ(folders(h), std::vector<std::string>{"2026-12-23T120530"}); // the cut-off copy is gone
}

// A plain file called backup stands where the folder has to go. The function reports this by
// throwing, with the path in the text, while the command turns it into status 1 and a message on
// its error output.
TEST(Backup, AFolderThatCannotBeMadeIsReported) {
  Harness h;
  someContestFiles(h);
  h.put("backup", "a file in the way");
  try {
    backupContestFiles(h.p);
    FAIL() << "no failure reported";
  } catch (const PlatformError& e) {
    EXPECT_NE(std::string(e.what()).find("backup"), std::string::npos) << e.what();
  }
  CommandRun r = command(h.p, {"backup"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("backup failed"), std::string::npos) << r.err;
}

// backup/ a link to elsewhere: refused like any file of the contest directory, and nothing
// written through it. backup-dir is the way to keep the copies on another disk.
TEST(Backup, ABackupFolderThatIsALinkIsRefusedAndBackupDirPutsThemElsewhere) {
  // The link points to a real, empty directory, so a backup that followed it would succeed and
  // leave files there.
  Harness h;
  someContestFiles(h);
  TempDir outside;
  fs::create_symlink(outside.path, h.path("backup"));
  try {
    backupContestFiles(h.p);
    ADD_FAILURE() << "no failure reported";
  } catch (const PlatformError& e) {
    EXPECT_NE(std::string(e.what()).find("is a symbolic link: set backup-dir instead"), std::string::npos) << e.what();
  }
  EXPECT_EQ(command(h.p, {"backup"}).status, 1);
  // Checked before backup-dir is set, since the later backup writes below this same directory on
  // purpose.
  EXPECT_TRUE(fs::is_empty(outside.path));

  // A relative backup-dir is refused with an exception; the absolute path below is accepted.
  EXPECT_THROW(applySetting({h.p.config, h.p.platform}, "backup-dir", "elsewhere/kavrin"), std::invalid_argument);
  std::string dir = (outside.path / "iaru160").string();
  applySetting({h.p.config, h.p.platform}, "backup-dir", dir);
  CommandRun r = command(h.p, {"backup"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "backup: the contest files are kept in " + dir + "/2026-12-23T120530/\n");
  // The iaru160 folder did not exist before, so the backup has to create the configured directory
  // itself.
  EXPECT_EQ(readFile(outside.path / "iaru160" / "2026-12-23T120530" / "160.txt"), h.file("160.txt"));
}

// With no backup-dir set, the message gives the folder relative to the contest directory, not as a
// full path.
TEST(Backup, CommandNamesTheFolder) {
  Harness h;
  someContestFiles(h);
  CommandRun r = command(h.p, {"backup"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "backup: the contest files are kept in backup/2026-12-23T120530/\n");
}

} // namespace
} // namespace kavrin::test
