// commands_test.cpp -- the command line of the real kavrind program: --help, --version, an
// unknown option or command, and a subcommand run through it.
#include "app/app.h"
#include "tests/run_program.h"

namespace kavrin::test {
namespace {

TEST(CommandLine, HelpVersionAndWhatItDoesNotKnow) {
  TempDir dir;
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string inOut, inErr;
  };
  const Case cases[] = {
      {{"--help"}, 0, "import-history [--verbose] [--column NAME] FILE", ""},
      {{"-h"}, 0, "exit status: 0 done", ""},
      {{"--version"}, 0, std::string("kavrind ") + KAVRIN_VERSION + "\n", ""},
      {{"frobnicate"}, 2, "", "kavrind: unknown command frobnicate\n(try kavrind --help)\n"},
      {{"--frobnicate"}, 2, "", "kavrind: unknown option --frobnicate\n"},
      {{"cabrillo", "--frobnicate"}, 2, "", "kavrind cabrillo: unknown argument --frobnicate\n"},
      {{"-d", dir.path.string(), "check"}, 0, "check: the contest files keep every rule\n", ""},
      {{"-d", (dir.path / "none").string(), "check"}, 1, "", "the contest directory " + (dir.path / "none").string() +
                                                          " does not exist\n"},
      // The logger makes a missing directory, but not when it cannot start for want of a terminal.
      {{"-d", (dir.path / "none").string()}, 2, "", "kavrind: the logger needs a terminal"},
      {{"-d", dir.path.string()}, 2, "", "kavrind: the logger needs a terminal"},
      // An empty word is no option and no command (it once stood for --exchange); an empty
      // value of an option is a value.
      {{"-d", (dir.path / "none").string(), "", "DL9XYZ"}, 2, "",
       "kavrind: unknown option \"\" (an empty argument)\n(try kavrind --help)\n"},
      {{"-d", dir.path.string(), "--exchange", "", "check"}, 0, "check: the contest files keep every rule\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    std::vector<std::string> argv = {KAVRIN_BINARY};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    ProgramRun r = runProgram(argv, dir.path);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_NE(r.out.find(c.inOut), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(c.inErr), std::string::npos) << r.err;
    if (c.inErr.empty()) {
      EXPECT_EQ(r.err, "");
    }
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path / "none"));
}

TEST(CommandLine, VersionNamesTheCountryFileOfTheSuppliedTable) {
  TempDir dir;
  std::filesystem::create_directory(dir.path / "data");
  std::string table = readFile(std::filesystem::path(KAVRIN_SOURCE_DATA) / "PRFX.TXT");
  const size_t at = table.find("=VER20230502");
  ASSERT_NE(at, std::string::npos);
  table.replace(at, 12, "=VER20261201");
  writeFile(dir.path / "data" / "PRFX.TXT", table);
  struct Case {
    std::string data;
    std::string line;
  };
  const Case cases[] = {
      {KAVRIN_SOURCE_DATA, "supplied prefix table: " + std::string(KAVRIN_SOURCE_DATA) +
                               "/PRFX.TXT, made from cty.dat version 20230502\n"},
      {(dir.path / "data").string(), "made from cty.dat version 20261201\n"},
      {dir.path.string(), "supplied prefix table: " + dir.path.string() + "/PRFX.TXT is missing\n"},
  };
  for (const Case& c : cases) {
    ProgramRun r = runProgram({"env", "KAVRIN_DATA=" + c.data, KAVRIN_BINARY, "--version"}, dir.path);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.starts_with(std::string("kavrind ") + KAVRIN_VERSION + "\n")) << r.out;
    EXPECT_NE(r.out.find(c.line), std::string::npos) << r.out;
  }
}

TEST(CommandLine, SettingsOfTheFileAndTheCommandLineReachTheExport) {
  TempDir dir;
  writeFile(dir.path / "160.txt", qsoBytes({qso("DL1ABC", "DL", '2', "B01", '1')}));
  writeFile(dir.path / "kavrin.cfg", "call = dl0abc\nexchange = c05\npower = qrp\n");
  ProgramRun r = runProgram({KAVRIN_BINARY, "--exchange", "B12", "cabrillo"}, dir.path);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("CALLSIGN: DL0ABC\r\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("CATEGORY-POWER: QRP\r\n"), std::string::npos);
  EXPECT_NE(r.out.find(" 599 B12    DL1ABC "), std::string::npos);
}

// A command that writes makes a missing contest directory as the logger does, and says so,
// so that a contest can be made, its history imported and then the logger started; one that
// reads makes nothing.
TEST(Commands, TheWritingCommandsMakeAMissingDirectory) {
  TempDir d;
  writeFile(d.path / "history.txt", "DL1ABC,B01\n");
  struct Case {
    std::vector<std::string> args;
    int status;
    bool made;
    std::string inOut, inErr;
  };
  const Case cases[] = {
      {{"import-history", (d.path / "history.txt").string()}, 0, true, "import-history: 1 added", ""},
      {{"backup"}, 0, true, "backup: ", ""},
      {{"repair"}, 0, true, "", ""},
      {{"check"}, 1, false, "", "does not exist"},
      {{"cabrillo"}, 1, false, "", "does not exist"},
      {{"settings"}, 0, false, "call = DL0ABC", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const std::string dir = (d.path / c.args[0] / "iaru160").string();
    std::vector<std::string> args = {"--dir", dir, "--call", "DL0ABC"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Program p;
    Options o = parseOptions(args);
    loadSettings(p.platform, p.config, o);
    std::ostringstream out, err;
    EXPECT_EQ(runCommand(p.platform, p.config, o.rest, out, err), c.status) << err.str();
    EXPECT_EQ(std::filesystem::is_directory(dir), c.made);
    const std::string told = "kavrind: a new contest directory " + dir + " was created\n"
                             "kavrind: its kavrin.cfg keeps call = DL0ABC\n";
    EXPECT_EQ(out.str().starts_with(told), c.made) << out.str();
    EXPECT_NE(out.str().find(c.inOut), std::string::npos) << out.str();
    EXPECT_NE(err.str().find(c.inErr), std::string::npos) << err.str();
    if (c.made) {
      EXPECT_NE(readFile(dir + "/kavrin.cfg").find("call = DL0ABC\n"), std::string::npos);
    }
  }
  EXPECT_TRUE(std::filesystem::exists(d.path / "import-history" / "iaru160" / "base.txt"));
}

TEST(Commands, UnknownCommandInProcess) {
  Harness h;
  CommandRun r = command(h.p, {"nothing"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "kavrind: unknown command nothing\n(try kavrind --help)\n");
  EXPECT_EQ(command(h.p, {}).status, 2);
}

TEST(Commands, AFileThatCannotBeWrittenEndsTheCommandWithItsMessage) {
  Harness h;
  h.put("160.txt", qsoBytes({qso("DL1ABC", "DL", '2', "B01", '1')}));
  h.p.config.sentExchange = "C05";
  CommandRun r = command(h.p, {"adif", "-o", (h.dir.path / "no-such-folder" / "log.adi").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("kavrind adif: cannot create"), std::string::npos) << r.err;
}

// While a logger holds the directory, every command that writes is refused before it writes
// anything, naming the holder; the commands that only read go on.
TEST(Commands, TheWritingCommandsWaitForTheDirectorysLock) {
  Harness h;
  install(h, contestOf({qso("DL1ABC", "DL", '2', "B01", '1')}));
  std::string log = h.file("160.txt");
  h.put("history.txt", "DL1ABC,B01\n");
  Platform other; // the logger of another process, as the lock sees it: another open lock file
  other.dir = h.dir.path.string();
  std::string holder;
  int fd = lockContestDirectory(other, "kavrin.lock", holder);
  ASSERT_GE(fd, 0);
  const std::vector<std::string> writing[] = {
      {"repair"}, {"backup"}, {"import-history", h.path("history.txt").string()}};
  for (const auto& args : writing) {
    SCOPED_TRACE(args[0]);
    CommandRun r = command(h.p, args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kavrind " + args[0] + ": the contest directory " + h.dir.path.string() +
                         " is in use by another kavrind (process " + std::to_string(::getpid()) +
                         "); nothing was written\n");
  }
  EXPECT_FALSE(h.exists("backup"));
  EXPECT_FALSE(h.exists("base.txt"));
  EXPECT_EQ(h.file("160.txt"), log);
  h.p.config.stationCall = "DL0ABC";
  h.p.config.sentExchange = "C05";
  for (const char* reading : {"check", "cabrillo", "adif"}) EXPECT_EQ(command(h.p, {reading}).status, 0) << reading;
  unlockContestDirectory(fd);
  EXPECT_EQ(command(h.p, {"backup"}).status, 0) << "the lock is free again";
  EXPECT_TRUE(h.exists("backup"));
}

} // namespace
} // namespace kavrin::test
