// liverows_test.cpp -- rows 24 and 25 while a call is typed: the earlier QSO of a dupe or
// the county base.txt proposes, the super check partial list and the one-character-away
// list, and a row-25 notice that holds its row.
#include "app/app.h"
#include "tests/harness.h"

namespace kavrin::test {
namespace {

std::string workedLine(const Harness& h) { return h.text(24, 1, workedLineWidth); }
std::string blankWorkedLine() { return std::string(static_cast<size_t>(workedLineWidth), ' '); }
std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

struct DupeCase {
  std::string logged, typed;
  bool dupe;
};

class WorkedLineTest : public ::testing::TestWithParam<DupeCase> {};

TEST_P(WorkedLineTest, ShowsTheEarlierQsoOfTheSameStation) {
  const DupeCase& c = GetParam();
  Harness h;
  install(h, {{qso("OK1XYZ", "OK", '2'), qso(c.logged, "DL", '2', "B01", '1', "23.12.26", "12:34", "579", "559")},
              {"OK", "DL"},
              {"B01"}});
  h.type(c.typed).at([&] {
    if (c.dupe) {
      EXPECT_EQ(trimmed(workedLine(h)), " DUPE  23.12.26 12:34  " + std::string(Field<11>(c.logged).view()) +
                                            "  579 559  B01")
          << c.logged << " " << c.typed;
      EXPECT_EQ(h.cell(24, 2).bg, 4);
      EXPECT_EQ(h.cell(24, 8).fg, 12);
    } else {
      EXPECT_EQ(workedLine(h), blankWorkedLine()) << c.logged << " " << c.typed;
    }
  });
  h.run();
}

INSTANTIATE_TEST_SUITE_P(
    Table, WorkedLineTest,
    ::testing::Values(DupeCase{"DL1ABC", "DL1ABC", true}, DupeCase{"DL1ABC", "DL1ABC/P", true},
                      DupeCase{"DL1ABC/QRP", "DL1ABC", true}, DupeCase{"DL1ABC/M", "DL1ABC/A", true},
                      DupeCase{"DL1ABC/F", "F/DL1ABC", true}, DupeCase{"F/DL1ABC", "DL1ABC/F", true},
                      DupeCase{"DL1ABC", "DL1ABC/VLP", true}, DupeCase{"DL1ABC", "DL1ABC/1", false},
                      DupeCase{"F/DL1ABC", "DL1ABC", false}, DupeCase{"SV2ASP", "SV2ASP/A", false},
                      DupeCase{"DL1ABC", "DL1AB", false}));

TEST(WorkedLine, BaseCountyThenANewCallThenClearedWithTheEntryLine) {
  Harness h;
  h.put("base.txt", qsoBytes({qso("DL1XYZ", "DL", '2', "B05"), qso("DL1XY", "DL", '2', "")}));
  h.type("DL1XYZ").at([&] {
    EXPECT_EQ(trimmed(workedLine(h)), " BASE  DL1XYZ  COUNTY B05");
    EXPECT_EQ(h.cell(24, 2).bg, 11);
  });
  h.key(keyBackspace).at([&] { EXPECT_EQ(trimmed(workedLine(h)), " BASE  DL1XY  COUNTY (NONE)"); });
  h.key(keyBackspace).at([&] { EXPECT_EQ(workedLine(h), blankWorkedLine()); }); // DL1X: a new call
  h.type("YZ").key(keyEnter).at([&] { EXPECT_NE(workedLine(h), blankWorkedLine()); });
  h.keys({keyEnter, keyEnter, keyEnter}).at([&] { // committed: the rows are blank again
    EXPECT_EQ(workedLine(h), blankWorkedLine());
    EXPECT_EQ(h.cell(24, 1).bg, 4); // the screen's clear colour
  });
  h.type("DL1XYZ").at([&] { EXPECT_NE(trimmed(workedLine(h)).find("DUPE"), std::string::npos); });
  h.run();
  EXPECT_EQ(h.file("160.txt").size(), 71u);
}

TEST(WorkedLine, FollowsTheF2Search) {
  Harness h;
  install(h, {{qso("DL1ABC", "DL", '2', "B01", '1')}, {"DL"}, {"B01"}});
  h.key(keyF(2)).type("DL1ABC").at([&] { EXPECT_NE(workedLine(h).find("DUPE"), std::string::npos); });
  h.key(keyEsc).at([&] { EXPECT_EQ(workedLine(h), blankWorkedLine()); });
  h.run();
}

// A MASTER.SCP of the contest directory; the base and the log add their calls.
struct ScpHarness : Harness {
  ScpHarness() {
    put("MASTER.SCP", "# comment line\nDL1ABC\ndk1abx\nOK1ABD\r\nG4ABC\nW1AW\nPA3ABC/P\n");
    put("base.txt", qsoBytes({test::qso("SP1ABQ", "SP", '2')}));
    install(*this, {{test::qso("DL1ABC/P", "DL", '2'), test::qso("S51ABE", "S5", '2')}, {"DL", "S5"}, {}});
  }
  std::string list() const { return trimmed(text(25, 1, 80)); }
};

TEST(SuperCheckPartial, ListsTheKnownCallsHoldingTheTextFromThreeCharacters) {
  ScpHarness h;
  h.type("1A").at([&] { EXPECT_EQ(h.list(), ""); });
  h.type("B").at([&] {
    EXPECT_EQ(h.list(), "DK1ABX DL1ABC DL1ABC/P OK1ABD S51ABE SP1ABQ");
    EXPECT_EQ(h.cell(25, 1).fg, 15);  // DK1ABX: not worked
    EXPECT_EQ(h.cell(25, 8).fg, 12);  // DL1ABC: the log holds DL1ABC/P, the same station
    EXPECT_EQ(h.cell(25, 15).fg, 12); // DL1ABC/P itself
    EXPECT_EQ(h.cell(25, 1).bg, 0);
  });
  h.type("C").at([&] { EXPECT_EQ(h.list(), "DL1ABC DL1ABC/P"); });
  h.key(keyBackspace).key(keyBackspace).at([&] { EXPECT_EQ(h.list(), ""); });
  h.run();
}

TEST(SuperCheckPartial, FollowsANewBaseAndANewFile) {
  ScpHarness h;
  h.type("1AB").at([&] {
    h.put("base.txt", qsoBytes({qso("SP1ABQ", "SP", '2'), qso("YU1ABA", "YU", '2')}));
    h.put("MASTER.SCP", "DL1ABC\n");
  });
  h.key(keyBackspace).type("B").at([&] { EXPECT_EQ(h.list(), "DL1ABC DL1ABC/P S51ABE SP1ABQ YU1ABA"); });
  h.run();
}

TEST(SuperCheckPartial, CallsOneCharacterAwayWhenNoneHoldsTheText) {
  ScpHarness h;
  h.type("G4ABD").at([&] {
    EXPECT_EQ(h.list(), "~G4ABC");
    EXPECT_EQ(h.cell(25, 2).fg, 14);
  });
  h.key(keyBackspace).type("X").at([&] { EXPECT_EQ(h.list(), "~G4ABC"); });
  // One character inserted.
  h.key(keyBackspace).key(keyBackspace).key(keyBackspace).key(keyBackspace).key(keyBackspace);
  h.type("S51BE").at([&] { EXPECT_EQ(h.list(), "~S51ABE"); });
  h.run();
}

TEST(SuperCheckPartial, AsManyAsFitInTheRow) {
  Harness h;
  std::string scp;
  for (int i = 0; i < 40; ++i) scp += "DL" + std::to_string(100 + i) + "ABC\n";
  h.put("MASTER.SCP", scp);
  h.type("ABC").at([&] {
    std::string row = h.text(25, 1, 80);
    EXPECT_EQ(row.substr(0, 17), "DL100ABC DL101ABC");
    EXPECT_EQ(trimmed(row).size(), 80u); // nine calls of eight and the blanks between
  });
  h.run();
}

TEST(SuperCheckPartial, MissingOrDamagedFileListsWhatIsKnown) {
  {
    Harness h; // no file: with scp on, the base and the log still list
    h.p.config.scp = ScpMode::On;
    install(h, {{qso("DL1ABC", "DL", '2')}, {"DL"}, {}});
    h.type("1AB").at([&] { EXPECT_EQ(trimmed(h.text(25, 1, 80)), "DL1ABC"); });
    h.run();
    EXPECT_EQ(h.exitStatus, -1);
  }
  {
    Harness h; // no file and no setting: off
    install(h, {{qso("DL1ABC", "DL", '2')}, {"DL"}, {}});
    h.type("1AB").at([&] { EXPECT_EQ(trimmed(h.text(25, 1, 80)), ""); });
    h.run();
  }
  {
    Harness h; // garbage lines, a NUL, an overlong call, no line end at the end
    h.put("MASTER.SCP", "\x01\x02\xff\n!!!!\nDL1A" + std::string(1, '\0') + "BC\nDL1ABCDEFGHIJ\n  ok1abz  \nDL1ABQ");
    h.type("1AB").at([&] { EXPECT_EQ(trimmed(h.text(25, 1, 80)), "DL1ABQ OK1ABZ"); });
    h.run();
  }
  {
    Harness h; // the named file is a directory
    h.p.config.scpFile = "scpdir";
    std::filesystem::create_directory(h.path("scpdir"));
    h.put("base.txt", qsoBytes({qso("DL1ABC", "DL", '2')}));
    h.type("1AB").at([&] { EXPECT_EQ(trimmed(h.text(25, 1, 80)), "DL1ABC"); });
    h.run();
    EXPECT_EQ(h.exitStatus, -1);
  }
  {
    ScpHarness h; // switched off
    h.p.config.scp = ScpMode::Off;
    h.type("1AB").at([&] { EXPECT_EQ(h.list(), ""); });
    h.run();
  }
}

TEST(SuperCheckPartial, SystemFileAndSettings) {
  Harness h;
  h.p.config.systemScpFile = h.path("elsewhere.scp").string();
  h.put("elsewhere.scp", "GM4ABC\n");
  h.type("4AB").at([&] { EXPECT_EQ(trimmed(h.text(25, 1, 80)), "GM4ABC"); });
  h.run();

  TempDir d;
  writeFile(d.path / "kavrin.cfg", "scp = off\nscp-file = calls/MASTER.SCP\n");
  Program p;
  loadSettings(p.platform, p.config, parseOptions({"--dir", d.path.string(), "--set", "scp=on"}));
  EXPECT_EQ(p.config.scp, ScpMode::On);
  EXPECT_EQ(p.config.scpFile, "calls/MASTER.SCP");
  EXPECT_THROW(applySetting({p.config, p.platform}, "scp", "maybe"), std::invalid_argument);
}

TEST(RowNotice, HoldsRow25UntilACallHasBeenTypedAndTheEntryLineIsEmptyAgain) {
  ScpHarness h;
  h.put("backup", "a file where the folder should be"); // the backup at start fails
  h.at([&] { EXPECT_EQ(h.message(), "BACKUP FAILED! SEE ROW 25  "); });
  h.type("1AB").at([&] {
    EXPECT_NE(h.row(25).find("backup"), std::string::npos);
    EXPECT_EQ(h.cell(25, 1).bg, 4);
  });
  h.keys({keyBackspace, keyBackspace, keyBackspace}).at([&] {
    EXPECT_EQ(trimmed(h.text(25, 1, 80)), ""); // seen: the row is free again
    EXPECT_EQ(h.cell(25, 1).bg, 4);            // in the clear colour of the red frame
  });
  h.type("1AB").at([&] { EXPECT_EQ(h.list(), "DK1ABX DL1ABC DL1ABC/P OK1ABD S51ABE SP1ABQ"); });
  h.run();
}

TEST(RowNotice, TheStartUpRepairHoldsTheRowToo) {
  ScpHarness h;
  h.put("dxcc.txt", ""); // the log's entities are missing from the list: repaired at start
  h.type("1AB").at([&] { EXPECT_EQ(h.text(25, 1, 9), "Repaired:"); });
  h.keys({keyBackspace, keyBackspace, keyBackspace}).type("1AB").at([&] {
    EXPECT_EQ(h.list(), "DK1ABX DL1ABC DL1ABC/P OK1ABD S51ABE SP1ABQ");
  });
  h.run();
}

// Row 25 has 80 columns: the cause of a failure and its remedy must fit whatever the path.
TEST(RowNotice, ALongReasonKeepsItsCauseAndLosesTheStartOfItsPath) {
  const std::string dir = "/home/operator/contests/iaru-region-1-160m-cw-2026";
  struct Case {
    std::string text, fitted;
  } cases[] = {
      {"cannot write result.txt: No space left on device", "cannot write result.txt: No space left on device"},
      {"Not repaired: backup failed: " + dir + "/backup is a symbolic link: set backup-dir instead",
       "Not repaired: backup failed: backup is a symbolic link: set backup-dir instead"},
      {"cannot write /mnt/backup-disk/kavrin/iaru-region-1-160m-cw-2026/2026-12-23T130530/160.txt: "
       "No space left on device",
       "cannot write .../2026-12-23T130530/160.txt: No space left on device"},
      // Without a path to shorten the row is cut, as before.
      {std::string(90, 'X'), std::string(80, 'X')},
  };
  for (const Case& c : cases) {
    std::string got = fittedNotice(c.text, dir, 80);
    EXPECT_EQ(got, c.fitted) << c.text;
    EXPECT_LE(got.size(), 80u) << c.text;
  }
}

TEST(RowNotice, ABackupFolderThatIsALinkIsNamedWithItsRemedy) {
  Harness h;
  h.put("160.txt", qsoBytes({qso("DL1ABC", "DL", '2')}));
  TempDir outside;
  std::filesystem::create_symlink(outside.path, h.path("backup"));
  h.key(keyUp).at([&] {
    EXPECT_EQ(h.message(), "BACKUP FAILED! SEE ROW 25  ");
    EXPECT_EQ(trimmed(h.row(25)), "backup failed: backup is a symbolic link: set backup-dir instead");
  });
  h.run();
}

TEST(RowNotice, TheReasonOfAFailureStandsWithTheErrorBox) {
  ScpHarness h;
  h.type("1AB").at([&] { h.p.platform.faults.failOpenAt = h.p.platform.faults.opens + 1; });
  h.type("C").key(keyEnter).at([&] {
    EXPECT_NE(h.row(25).find("injected failure"), std::string::npos);
    EXPECT_EQ(h.cell(25, 1).bg, 4);
  });
  h.run();
}

} // namespace
} // namespace kavrin::test
