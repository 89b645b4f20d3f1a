// settings_test.cpp -- the settings file, the command line and the printer destinations.
#include "app/app.h"
#include "tests/harness.h"

namespace kavrin::test {
namespace {

TEST(Settings, FileThenCommandLine) {
  TempDir d;
  writeFile(d.path / "kavrin.cfg", "# station\ncall = DL0ABC\nexchange = b01\nprinter = command:lp -d shack\n"
                                   "printer-encoding = utf8\nsound = off\n");
  Program p;
  Options o = parseOptions({"--dir", d.path.string(), "--call=DK9XY"});
  loadSettings(p.platform, p.config, o);
  EXPECT_EQ(p.config.stationCall, "DK9XY");
  EXPECT_EQ(p.config.sentExchange, "B01");
  EXPECT_EQ(p.platform.printer.settings.kind, PrinterKind::Command);
  EXPECT_EQ(p.platform.printer.settings.target, "lp -d shack");
  EXPECT_TRUE(p.platform.printer.settings.utf8);
  EXPECT_FALSE(p.config.sound);
  EXPECT_EQ(p.platform.dir, d.path.string());
}

TEST(Settings, DefaultsWithoutAFile) {
  TempDir d;
  Program p;
  loadSettings(p.platform, p.config, parseOptions({"-d", d.path.string()}));
  EXPECT_EQ(p.platform.printer.settings.kind, PrinterKind::File);
  EXPECT_EQ(p.platform.printer.settings.target, "kavrin.prn");
  EXPECT_TRUE(p.platform.printer.settings.utf8); // a file a person reads
  EXPECT_TRUE(p.config.sound);
  EXPECT_FALSE(p.config.dataDir.empty());
}

// The printer's kind gives the encoding unless printer-encoding is given, in either order, in
// the file or on the command line.
TEST(Settings, PrinterEncodingFollowsTheKindUnlessGiven) {
  struct Case {
    std::string file;
    std::vector<std::string> args;
    bool utf8;
  };
  const Case cases[] = {
      {"", {}, true},
      {"printer = file:log.prn\n", {}, true},
      {"printer = device:/dev/usb/lp0\n", {}, false},
      {"printer = command:lp\n", {}, false},
      {"", {"--printer", "command:lp"}, false},
      {"printer-encoding = cp437\n", {}, false},
      {"printer-encoding = cp437\nprinter = file:log.prn\n", {}, false},
      {"printer = file:log.prn\nprinter-encoding = cp437\n", {}, false},
      {"printer-encoding = utf8\nprinter = command:lp\n", {}, true},
      {"printer = command:lp\n", {"--printer-encoding", "utf8"}, true},
      {"printer-encoding = cp437\n", {"--printer", "file:x.prn"}, false},
      {"printer = device:/dev/lp0\n", {"--printer", "file:x.prn"}, true},
  };
  for (const Case& c : cases) {
    TempDir d;
    writeFile(d.path / "kavrin.cfg", c.file);
    Program p;
    std::vector<std::string> args = {"--dir", d.path.string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    loadSettings(p.platform, p.config, parseOptions(args));
    EXPECT_EQ(p.platform.printer.settings.utf8, c.utf8) << c.file << testing::PrintToString(c.args);
  }
}

TEST(Settings, BadInputGetsAClearMessage) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--frobnicate"}, "unknown option --frobnicate"},
      {{"--dir"}, "option --dir needs a value"},
      {{"--printer", "lpt1"}, ""},
      {{"--printer", "fax:123"}, "printer setting must be"},
      {{"--sound", "loud"}, "sound must be on or off"},
      {{"--set", "colour=3"}, "unknown setting colour"},
      {{"--utc-offset", "13"}, "utc-offset must be a whole number of hours from -11 to 12, not 13"},
      {{"--utc-offset", "-12"}, "utc-offset must be"},
      {{"--set", "utc-offset=1.5"}, "utc-offset must be"},
      {{"--set", "utc-offset=CET"}, "utc-offset must be"},
      {{"--set", "operating-limit=off"}, ""},
      {{"--set", "operating-limit=48"}, ""},
      {{"--set", "operating-limit=0"}, "operating-limit must be off or a whole number of hours from 1 to 48, not 0"},
      {{"--set", "operating-limit=14.5"}, "operating-limit must be off or a whole number of hours"},
      {{"--set", "rest-minutes=1440"}, ""},
      {{"--set", "rest-minutes=0"}, "rest-minutes must be a whole number of minutes from 1 to 1440, not 0"},
      {{"--set", "rest-minutes=an hour"}, "rest-minutes must be a whole number of minutes"},
  };
  for (auto& [args, message] : cases) {
    TempDir d;
    Program p;
    std::vector<std::string> all = args;
    all.insert(all.begin(), {"--dir", d.path.string()});
    try {
      loadSettings(p.platform, p.config, parseOptions(all));
      EXPECT_EQ(message, "") << args[0];
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
      EXPECT_NE(message, "") << e.what();
    }
  }
}

TEST(Settings, UtcOffsetFromTheFileOrTheCommandLine) {
  TempDir d;
  Program p;
  loadSettings(p.platform, p.config, parseOptions({"--dir", d.path.string()}));
  EXPECT_FALSE(p.config.utcOffset) << "without the setting the host's own offset is used";
  writeFile(d.path / "kavrin.cfg", "utc-offset = -1\n");
  loadSettings(p.platform, p.config, parseOptions({"--dir", d.path.string()}));
  EXPECT_EQ(p.config.utcOffset, -1);
  for (auto [given, hours] : {std::pair{"+2", 2}, std::pair{"12", 12}, std::pair{"-11", -11}, std::pair{"0", 0}}) {
    loadSettings(p.platform, p.config, parseOptions({"--dir", d.path.string(), "--utc-offset", given}));
    EXPECT_EQ(p.config.utcOffset, hours) << given;
  }
}

// The README's first run, in a directory that is not there yet.
TEST(Settings, MissingContestDirectoryIsMadeWithTheFoldersAboveIt) {
  TempDir d;
  std::string dir = (d.path / "contests" / "iaru160-2026").string();
  EXPECT_EQ(makeContestDirectory(dir), "kavrind: a new contest directory " + dir + " was created\n");
  EXPECT_TRUE(std::filesystem::is_directory(dir));
  EXPECT_EQ(makeContestDirectory(dir), "") << "one that is there is only used";
  writeFile(d.path / "a-file", "x");
  for (const std::string& taken : {(d.path / "a-file").string(), (d.path / "a-file" / "below").string()}) {
    try {
      makeContestDirectory(taken);
      ADD_FAILURE() << taken;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("the contest directory " + taken), std::string::npos) << e.what();
    }
  }
}

// The call and exchange that made the directory are kept for the commands that follow.
TEST(Settings, ANewDirectoryKeepsTheCallAndExchangeGivenInItsSettings) {
  TempDir d;
  std::string dir = (d.path / "new").string();
  Options o = parseOptions({"--dir", dir, "--call", "DL0ABC", "--set", "exchange=b01", "--sound", "off"});
  EXPECT_EQ(makeContestDirectory(dir, o.settings),
            "kavrind: a new contest directory " + dir + " was created\n"
            "kavrind: its kavrin.cfg keeps call = DL0ABC and exchange = b01\n");
  Program p;
  loadSettings(p.platform, p.config, parseOptions({"--dir", dir}));
  EXPECT_EQ(p.config.stationCall, "DL0ABC");
  EXPECT_EQ(p.config.sentExchange, "B01");
  EXPECT_TRUE(p.config.sound) << "only the call and the exchange are kept";
  std::string other = (d.path / "other").string();
  EXPECT_EQ(makeContestDirectory(other, parseOptions({"--sound", "off"}).settings),
            "kavrind: a new contest directory " + other + " was created\n");
  EXPECT_FALSE(std::filesystem::exists(other + "/kavrin.cfg"));
  writeFile(d.path / "new" / "kavrin.cfg", "call = DK9XY\n");
  EXPECT_EQ(makeContestDirectory(dir, o.settings), "");
  EXPECT_EQ(readFile(d.path / "new" / "kavrin.cfg"), "call = DK9XY\n") << "a directory that is there is not changed";
}

TEST(Settings, ErrorsInTheFileNameTheLine) {
  TempDir d;
  writeFile(d.path / "kavrin.cfg", "call = DL0ABC\nthis is not a setting\n");
  Program p;
  try {
    loadSettings(p.platform, p.config, parseOptions({"--dir", d.path.string()}));
    FAIL() << "no error";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "kavrin.cfg line 2: expected KEY = VALUE");
  }
}

struct PrinterTest : ::testing::Test {
  TempDir d;
  Platform p;
  PrinterTest() { p.dir = d.path.string(); }
};

TEST_F(PrinterTest, FileGetsCp437LinesWithCrLfAppended) {
  writeFile(d.path / "kavrin.prn", "old\r\n");
  printLine(p, "\tA" + cp437("═"));
  printLine(p, "\x0C");
  closePrinter(p);
  EXPECT_EQ(readFile(d.path / "kavrin.prn"), "old\r\n\tA\xCD\r\n\x0C\r\n");
}

TEST_F(PrinterTest, Utf8EncodingForAFilePeopleRead) {
  p.printer.settings.utf8 = true;
  printLine(p, "\t" + cp437("─«»"));
  closePrinter(p);
  EXPECT_EQ(readFile(d.path / "kavrin.prn"), "\t─«»\r\n");
}

TEST_F(PrinterTest, CommandReceivesTheLinesOnItsInputWithoutAShell) {
  std::string out = (d.path / "out; echo gotcha").string();
  p.printer.settings = parsePrinterSetting("command:tee " + (d.path / "copy").string());
  printLine(p, "line 1");
  printLine(p, "$(touch " + out + ")");
  closePrinter(p);
  EXPECT_EQ(readFile(d.path / "copy"), "line 1\r\n$(touch " + out + ")\r\n");
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(PrinterTest, FailingCommandOrDeviceIsReported) {
  p.printer.settings = parsePrinterSetting("command:/nonexistent/lp");
  EXPECT_THROW(
      {
        printLine(p, "x"); // the failure shows here or when the printout closes
        closePrinter(p);
      },
      PlatformError);
  p.printer.settings = parsePrinterSetting("device:/nonexistent/lp0");
  EXPECT_THROW(printLine(p, "x"), PlatformError);
}

TEST_F(PrinterTest, DeviceIsWrittenDirectly) {
  p.printer.settings = parsePrinterSetting("device:/dev/null");
  printLine(p, "x");
  EXPECT_NO_THROW(closePrinter(p));
}

} // namespace
} // namespace kavrin::test

namespace kavrin::test {
namespace {

TEST(Settings, ContestNameForTheCabrilloLog) {
  TempDir d;
  writeFile(d.path / "kavrin.cfg", "contest = iaru-r1-160\n");
  Program p;
  loadSettings(p.platform, p.config, parseOptions({"--dir", d.path.string()}));
  EXPECT_EQ(p.config.contest, "IARU-R1-160");
}

TEST(Settings, CabrilloTagsFromTheFileAndTheCommandLine) {
  TempDir d;
  writeFile(d.path / "kavrin.cfg", "operators = dl0abc dk9xy\ncategory-assisted = non-assisted\n"
                                   "category-station = portable\nclub = OV Musterstadt\nlocation = DL\n");
  Program p;
  loadSettings(p.platform, p.config, parseOptions({"--dir", d.path.string(), "--set", "category-transmitter=one", "--set",
                             "grid-locator=JO62qm", "--set", "club=Ortsverband Musterstadt"}));
  const Config& c = p.config;
  EXPECT_EQ(c.operators, "dl0abc dk9xy");
  EXPECT_EQ(c.categoryAssisted, "NON-ASSISTED");
  EXPECT_EQ(c.categoryStation, "PORTABLE");
  EXPECT_EQ(c.categoryTransmitter, "ONE");
  EXPECT_EQ(c.club, "Ortsverband Musterstadt");
  EXPECT_EQ(c.location, "DL");
  EXPECT_EQ(c.gridLocator, "JO62qm");
}

} // namespace
} // namespace kavrin::test
