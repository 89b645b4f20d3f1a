// settings_test.cpp -- the settings file, the command line and the printer destinations.
#include <optional>
#include <sstream>

#include "app/app.h"
#include "app/commands.h"
#include "tests/run_program.h"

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

// The call and exchange of the command line are kept for the commands that follow, in a new
// directory and in one made by hand that has no kavrin.cfg yet; one that is there is never
// changed.
TEST(Settings, TheCallAndExchangeGivenAreKeptWhereNoSettingsAreYet) {
  enum class Before { Missing, Empty, WithSettings, WithALink };
  struct Case {
    const char* name;
    Before before;
    std::vector<std::string> args;
    std::string told;                // after the directory's name
    std::optional<std::string> kept; // kavrin.cfg afterwards; nullopt: none
  };
  const std::string header = "# kavrin.cfg -- the settings of this contest, key = value\n";
  const std::vector<std::string> both = {"--call", "DL0ABC", "--set", "exchange=b01", "--sound", "off"};
  const Case cases[] = {
      {"a new directory", Before::Missing, both,
       " was created\nkavrind: its kavrin.cfg keeps call = DL0ABC and exchange = b01\n",
       header + "call = DL0ABC\nexchange = b01\n"},
      {"a new one, neither given", Before::Missing, {"--sound", "off"}, " was created\n", std::nullopt},
      {"one made by hand", Before::Empty, {"--call", "DL0ABC"}, " keeps call = DL0ABC\n", header + "call = DL0ABC\n"},
      {"one made by hand, neither given", Before::Empty, {"--sound", "off"}, "", std::nullopt},
      {"one with settings", Before::WithSettings, both, "", "call = DK9XY\n"},
      {"one with a link for them", Before::WithALink, both, "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir d;
    const std::string dir = (d.path / "new").string();
    if (c.before != Before::Missing) std::filesystem::create_directory(dir);
    if (c.before == Before::WithSettings) writeFile(dir + "/kavrin.cfg", "call = DK9XY\n");
    if (c.before == Before::WithALink) std::filesystem::create_symlink(d.path / "elsewhere.cfg", dir + "/kavrin.cfg");
    std::vector<std::string> args = {"--dir", dir};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const std::string told = makeContestDirectory(dir, parseOptions(args).settings);
    if (c.told.empty()) EXPECT_EQ(told, "");
    else if (c.before == Before::Missing) EXPECT_EQ(told, "kavrind: a new contest directory " + dir + c.told);
    else EXPECT_EQ(told, "kavrind: a new kavrin.cfg in " + dir + c.told);
    EXPECT_EQ(std::filesystem::exists(dir + "/kavrin.cfg") ? std::optional(readFile(dir + "/kavrin.cfg")) : std::nullopt,
              c.kept);
    EXPECT_FALSE(std::filesystem::exists(d.path / "elsewhere.cfg"));
  }
  // What was kept is read as any kavrin.cfg: the next start and the commands know it.
  TempDir d;
  const std::string dir = (d.path / "new").string();
  makeContestDirectory(dir, parseOptions(both).settings);
  Program p;
  loadSettings(p.platform, p.config, parseOptions({"--dir", dir}));
  EXPECT_EQ(p.config.stationCall, "DL0ABC");
  EXPECT_EQ(p.config.sentExchange, "B01");
  EXPECT_TRUE(p.config.sound) << "only the call and the exchange are kept";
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

// Where the station's settings are looked for, in the order they are read (the last wins).
TEST(StationSettings, FilesOfTheXdgFoldersInTheOrderRead) {
  struct Case {
    const char *name, *configHome, *home, *configDirs;
    std::vector<std::string> system; // in the order read
    std::string user;
  };
  const Case cases[] = {
      {"nothing set", nullptr, "/home/op", nullptr, {"/etc/xdg"}, "/home/op/.config"},
      {"the user's folder", "/cfg", "/home/op", nullptr, {"/etc/xdg"}, "/cfg"},
      {"an empty or relative one is passed over", "", "/home/op", "", {"/etc/xdg"}, "/home/op/.config"},
      {"a relative one", "cfg", "/home/op", nullptr, {"/etc/xdg"}, "/home/op/.config"},
      {"no home", nullptr, nullptr, nullptr, {"/etc/xdg"}, ""},
      {"the first folder is read last", nullptr, "/home/op", "/club:/etc/xdg", {"/etc/xdg", "/club"}, "/home/op/.config"},
      {"empty and relative entries", nullptr, "/h", ":/a/:rel::/b", {"/b", "/a"}, "/h/.config"},
      {"a folder named twice counts first", nullptr, "/h", "/a:/b:/a", {"/b", "/a"}, "/h/.config"},
      {"the user's folder among them is the user's", "/cfg", "/h", "/cfg:/etc/xdg", {"/etc/xdg"}, "/cfg"},
      {"only relative entries", nullptr, "/h", "a:b", {}, "/h/.config"},
  };
  for (const Case& c : cases) {
    std::vector<StationFile> files = stationSettingsFiles(c.configHome, c.home, c.configDirs);
    std::vector<std::string> expected, got;
    for (const std::string& dir : c.system) expected.push_back("system " + dir + "/kavrin/kavrin.cfg");
    if (!c.user.empty()) expected.push_back("user " + c.user + "/kavrin/kavrin.cfg");
    for (const StationFile& f : files) got.push_back(std::string(originName(f.origin)) + " " + f.path);
    EXPECT_EQ(got, expected) << c.name;
  }
}

// An environment variable set for the length of a test, and put back afterwards.
struct ScopedEnv {
  std::string name;
  std::optional<std::string> old;
  ScopedEnv(const char* n, const std::string& value) : name(n) {
    if (const char* v = std::getenv(n)) old = v;
    ::setenv(n, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old) ::setenv(name.c_str(), old->c_str(), 1);
    else ::unsetenv(name.c_str());
  }
};

// The club's machine-wide settings, the user's, the contest directory's and the command line,
// each winning over those before it; `settings` says which one each value came from.
struct StationSettingsTest : ::testing::Test {
  TempDir d;
  std::filesystem::path club = d.path / "club", shared = d.path / "shared", user = d.path / "user",
                        contest = d.path / "contest";
  ScopedEnv dirs{"XDG_CONFIG_DIRS", club.string() + ":" + shared.string()};
  ScopedEnv home{"XDG_CONFIG_HOME", user.string()};
  StationSettingsTest() {
    for (const auto& folder : {club / "kavrin", shared / "kavrin", user / "kavrin", contest})
      std::filesystem::create_directories(folder);
    writeFile(shared / "kavrin" / "kavrin.cfg", "call = DL0SH\nclub = Shared\npower = low\nrate = off\n");
    writeFile(club / "kavrin" / "kavrin.cfg", "call = DL0CL\nclub = Club\npower = qrp\n");
    writeFile(user / "kavrin" / "kavrin.cfg", "call = DL1OP\noperators = DL1OP\n");
    writeFile(contest / "kavrin.cfg", "operators = DL1OP DK2XY\nexchange = b01\n");
  }
};

TEST_F(StationSettingsTest, EachLaterOneWins) {
  Program p;
  loadSettings(p.platform, p.config, parseOptions({"--dir", contest.string(), "--exchange", "c05"}));
  EXPECT_EQ(p.config.club, "Club") << "the first folder of XDG_CONFIG_DIRS wins over the second";
  EXPECT_EQ(p.config.power, "QRP");
  EXPECT_FALSE(p.config.rate) << "what the first does not set, the second does";
  EXPECT_EQ(p.config.stationCall, "DL1OP") << "the user's over the system's";
  EXPECT_EQ(p.config.operators, "DL1OP DK2XY") << "the directory's over the user's";
  EXPECT_EQ(p.config.sentExchange, "C05") << "the command line over the directory's";

  std::ostringstream out, err;
  EXPECT_EQ(runCommand(p.platform, p.config, {"settings"}, out, err), 0) << err.str();
  const std::string shown = out.str();
  auto lineOf = [&](const std::string& key) {
    size_t at = shown.find("\n" + key + " = ");
    return at == std::string::npos ? std::string() : shown.substr(at + 1, shown.find('\n', at + 1) - at - 1);
  };
  auto pad = [](std::string s) { s.resize(std::max<size_t>(s.size() + 2, 40), ' '); return s; };
  EXPECT_TRUE(shown.starts_with(pad("call = DL1OP") + "user  " + (user / "kavrin" / "kavrin.cfg").string() + "\n")) << shown;
  EXPECT_EQ(lineOf("club"), pad("club = Club") + "system  " + (club / "kavrin" / "kavrin.cfg").string());
  EXPECT_EQ(lineOf("rate"), pad("rate = off") + "system  " + (shared / "kavrin" / "kavrin.cfg").string());
  EXPECT_EQ(lineOf("operators"), pad("operators = DL1OP DK2XY") + "directory  " + (contest / "kavrin.cfg").string());
  EXPECT_EQ(lineOf("exchange"), pad("exchange = c05") + "command line");
  EXPECT_EQ(lineOf("cw"), pad("cw = off") + "default");
  EXPECT_EQ(lineOf("name"), pad("name = (not set)") + "default");
  EXPECT_EQ(lineOf("utc-offset"), pad("utc-offset = (the computer's own)") + "default");
  EXPECT_EQ(linesOf(shown).size(), settingRows().size()) << "one line per setting";
}

TEST_F(StationSettingsTest, ABadLineNamesItsFile) {
  writeFile(user / "kavrin" / "kavrin.cfg", "call = DL1OP\ncolour = 3\n");
  Program p;
  try {
    loadSettings(p.platform, p.config, parseOptions({"--dir", contest.string()}));
    ADD_FAILURE() << "no error";
  } catch (const std::invalid_argument& e) {
    EXPECT_EQ(std::string(e.what()), (user / "kavrin" / "kavrin.cfg").string() + " line 2: unknown setting colour");
  }
  // A folder where the file belongs cannot be read: the start stops, naming it.
  std::filesystem::remove(user / "kavrin" / "kavrin.cfg");
  std::filesystem::create_directory(user / "kavrin" / "kavrin.cfg");
  EXPECT_THROW(loadSettings(p.platform, p.config, parseOptions({"--dir", contest.string()})), PlatformError);
}

// The user's file may be a link, as a dotfiles folder makes it: it is followed.
TEST_F(StationSettingsTest, TheUsersFileMayBeALink) {
  std::filesystem::create_directory(d.path / "dotfiles");
  writeFile(d.path / "dotfiles" / "kavrin.cfg", "grid-locator = JO62qm\n");
  std::filesystem::remove(user / "kavrin" / "kavrin.cfg");
  std::filesystem::create_symlink(d.path / "dotfiles" / "kavrin.cfg", user / "kavrin" / "kavrin.cfg");
  Program p;
  loadSettings(p.platform, p.config, parseOptions({"--dir", contest.string()}));
  EXPECT_EQ(p.config.gridLocator, "JO62qm");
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
