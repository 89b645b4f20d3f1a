// settings.cpp -- the command line (a table of options), kavrin.cfg read with the settings it
// gives, which override the file, the contest directory a start makes, --help and --version.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "app/app.h"
#include "app/commands.h"

namespace kavrin {

namespace {

// An empty dir is refused first, since the joined path would otherwise point at the root
// directory.
bool hasTable(const std::string& dir) {
  struct stat st{};
  return !dir.empty() && ::stat((dir + "/" + prefixTableFile).c_str(), &st) == 0;
}

// Makes the contest directory with the folders above it, and says so.
std::string madeDirectory(const std::string& dir) {
  struct stat st{};
  // Each folder of the path in turn, as mkdir -p does.
  for (size_t end = dir.find('/', 1);; end = dir.find('/', end + 1)) {
    std::string part = dir.substr(0, end);
    if (!part.empty() && ::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
      throw std::runtime_error("cannot create the contest directory " + dir + ": " + std::strerror(errno));
    if (end == std::string::npos) break;
  }
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    throw std::runtime_error("cannot create the contest directory " + dir);
  return "kavrind: a new contest directory " + dir + " was created\n";
}

// What an option of the command line does: a switch, or it takes a value (NAME VALUE, or
// --NAME=VALUE) for the directory, for one setting, or KEY=VALUE for any setting.
enum class OptionKind { Help, Version, Dir, Setting, Set };

struct OptionEntry {
  const char* shortName; // nullptr: none
  const char* longName;
  OptionKind kind;
  const char* setting;   // the setting of an OptionKind::Setting
};

constexpr OptionEntry optionTable[] = {
    {"-h", "--help", OptionKind::Help, nullptr},
    {"-V", "--version", OptionKind::Version, nullptr},
    {"-d", "--dir", OptionKind::Dir, nullptr},
    {"-c", "--call", OptionKind::Setting, "call"},
    {nullptr, "--exchange", OptionKind::Setting, "exchange"},
    {nullptr, "--printer", OptionKind::Setting, "printer"},
    {nullptr, "--printer-encoding", OptionKind::Setting, "printer-encoding"},
    {nullptr, "--sound", OptionKind::Setting, "sound"},
    {nullptr, "--utc-offset", OptionKind::Setting, "utc-offset"},
    {nullptr, "--set", OptionKind::Set, nullptr},
};

} // namespace

std::string usageText() {
  return "usage: kavrind [options]                 run the logger in the contest directory\n"
         "       kavrind [options] COMMAND [ARGS] work on the contest files, no screen\n"
         "\n"
         "options:\n"
         "  -d, --dir DIR               the contest directory (default: the current one; the logger\n"
         "                              and the commands that write make one that is missing,\n"
         "                              and keep --call and --exchange in a kavrin.cfg it lacks)\n"
         "  -c, --call CALL             the station's own call sign\n"
         "      --exchange CODE         the station's own county/DOK (sent exchange)\n"
         "      --printer TARGET        file:PATH (default file:kavrin.prn), device:PATH or\n"
         "                              command:CMD (the lines go to CMD's input, e.g. command:lp)\n"
         "      --printer-encoding ENC  cp437 or utf8 (default: utf8 for a file, cp437 for a\n"
         "                              device or a command)\n"
         "      --sound on|off          tones on the sound device, or silent waits\n"
         "      --utc-offset HOURS      the UTC offset at start, -11 to 12: the host's local time\n"
         "                              moved that many hours (-1 for a clock on CET); without it\n"
         "                              the clock is the host's UTC\n"
         "      --set KEY=VALUE         any setting of kavrin.cfg (e.g. rig=rigctld:127.0.0.1:4532,\n"
         "                              cw=rig, cw=winkeyer:/dev/ttyUSB0, rate=off)\n"
         "  -h, --help                  this text\n"
         "  -V, --version               the version, and the cty.dat of the supplied prefix table\n"
         "\n"
         "a run with a CW keyer set (cw = cwdaemon or rig):\n"
         "  esm = on                    Enter keys the message of each step: in RUN the CQ, the\n"
         "                              call with the exchange, cw-dupe on a dupe, TU once stored;\n"
         "                              in S&P your call, then cw-sp (default 5NN {exch})\n"
         "  cw-repeat = SECONDS         the CQ again after that many seconds without a key (1-60)\n"
         "  keys                        Alt-R or Ctrl-R: RUN or S&P (with esm); Alt-K or Ctrl-K:\n"
         "                              typed CW, keyed a word at a time until Enter\n"
         "\n"
         "settings, each later one winning: kavrin/kavrin.cfg in each folder of\n"
         "$XDG_CONFIG_DIRS (default /etc/xdg; its first folder wins), then\n"
         "$XDG_CONFIG_HOME/kavrin/kavrin.cfg (default ~/.config/kavrin/kavrin.cfg), the\n"
         "contest directory's kavrin.cfg, the options; `kavrind settings` shows where\n"
         "each came from\n"
         "\n" +
         commandUsageText() +
         "\n"
         "exit status: 0 done, 1 problems found or a failure, 2 a wrong option or command\n";
}

std::string versionText() {
  std::string s = "kavrind " + std::string(KAVRIN_VERSION) + "\n";
  // share/kavrin beside bin/ is named without the "bin/..".
  const std::string table =
      std::filesystem::path(suppliedDataDir() + "/" + std::string(prefixTableFile)).lexically_normal().string();
  std::ifstream in(table, std::ios::binary);
  // A table that can't be opened is reported in the text instead of thrown, so the program's own
  // version is still shown.
  if (!in) return s + "supplied prefix table: " + table + " is missing\n";
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const std::string version = prefixTableVersion(decodePrefixTable(bytes));
  return s + "supplied prefix table: " + table + ", made from cty.dat " +
         (version.empty() ? "of no known version" : "version " + version) + "\n";
}

Options parseOptions(const std::vector<std::string>& args) {
  Options o;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A word that is no option begins the command; an empty one is neither.
    if (a.empty()) throw std::invalid_argument("unknown option \"\" (an empty argument)");
    const OptionEntry* option = nullptr;
    std::string value;
    bool valueGiven = false; // --NAME=VALUE
    for (const OptionEntry& e : optionTable) {
      const std::string longName = e.longName;
      if (a == longName || (e.shortName && a == e.shortName)) {
        option = &e;
      } else if (e.kind != OptionKind::Help && e.kind != OptionKind::Version && a.rfind(longName + "=", 0) == 0) {
        option = &e;
        value = a.substr(longName.size() + 1);
        valueGiven = true;
      }
      if (option) break;
    }
    if (!option) {
      if (a[0] == '-') throw std::invalid_argument("unknown option " + a);
      o.rest.assign(args.begin() + static_cast<long>(i), args.end());
      break;
    }
    if (option->kind == OptionKind::Help) {
      o.help = true;
      continue;
    }
    if (option->kind == OptionKind::Version) {
      o.version = true;
      continue;
    }
    if (!valueGiven) {
      if (i + 1 >= args.size()) throw std::invalid_argument("option " + a + " needs a value");
      value = args[++i];
    }
    switch (option->kind) {
    case OptionKind::Dir: o.dir = value; break;
    case OptionKind::Setting: o.settings.emplace_back(option->setting, value); break;
    case OptionKind::Set: {
      auto eq = value.find('=');
      if (eq == std::string::npos) throw std::invalid_argument("--set needs KEY=VALUE");
      o.settings.emplace_back(trimSetting(value.substr(0, eq)), trimSetting(value.substr(eq + 1)));
      break;
    }
    case OptionKind::Help:
    case OptionKind::Version: break;
    }
  }
  return o;
}

void loadSettings(Platform& platform, Config& config, const Options& o) {
  platform.dir = o.dir;
  SettingsTarget into{config, platform};
  // The station's own settings first, for every contest: the club's machine-wide ones, then
  // the user's. They are the user's files: a link in their place is followed.
  bool encodingGiven = false;
  for (const StationFile& f :
       stationSettingsFiles(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"), std::getenv("XDG_CONFIG_DIRS")))
    encodingGiven |= applySettingsText(into, readWholeFile(platform, f.path), f.origin, f.path);
  // The contest directory's, read like every file there: a link in its place is refused.
  // Without printer-encoding the printer's kind decides, whatever the order of the lines.
  encodingGiven |= applySettingsText(into, readWholeFile(platform, settingsFile), SettingOrigin::Directory,
                                     settingsFile);
  for (auto& [k, v] : o.settings) {
    encodingGiven |= k == "printer-encoding";
    applySetting(into, k, v);
    config.given.push_back({k, v, SettingOrigin::CommandLine, ""});
  }
  // A file is read by a person on this machine: UTF-8; a device or command is most likely a
  // printer that takes code page 437.
  PrinterSettings& printer = platform.printer.settings;
  if (!encodingGiven) printer.utf8 = printer.kind == PrinterKind::File;
  if (o.rest.empty()) checkCwValues(config); // the commands key nothing
  if (config.dataDir.empty()) config.dataDir = suppliedDataDir();
  // Named from the root, as the files read from it are: a folder given relative to the
  // current one stays that folder.
  if (!config.dataDir.empty() && config.dataDir[0] != '/')
    config.dataDir = std::filesystem::absolute(config.dataDir).lexically_normal().string();
}

std::string makeContestDirectory(const std::string& dir, const std::vector<std::pair<std::string, std::string>>& given) {
  struct stat st{};
  const bool there = ::stat(dir.c_str(), &st) == 0;
  if (there && !S_ISDIR(st.st_mode)) throw std::runtime_error("the contest directory " + dir + " is not a directory");
  // A kavrin.cfg that is there, whatever it is, is the operator's and never changed.
  if (there && (::lstat((dir + "/" + settingsFile).c_str(), &st) == 0 || errno != ENOENT)) return "";
  // The station's call and exchange of this command line are kept for the later commands
  // (cabrillo needs both), in a new directory or one without settings yet; the last one given
  // wins, as it does for the run.
  std::string keep, told;
  for (const char* key : {"call", "exchange"}) {
    std::string value;
    for (const auto& [k, v] : given)
      if (k == key) value = v;
    if (value.empty()) continue;
    if (value.find_first_of("\r\n") != std::string::npos)
      throw std::runtime_error(std::string("the ") + key + " given holds a line break");
    keep += std::string(key) + " = " + value + "\n";
    told += std::string(told.empty() ? "" : " and ") + key + " = " + value;
  }
  std::string line = there ? "" : madeDirectory(dir);
  if (keep.empty()) return line;
  Platform platform;
  platform.dir = dir;
  writeWholeFile(platform, settingsFile,
                 "# " + std::string(settingsFile) + " -- the settings of this contest, key = value\n" + keep);
  return line + "kavrind: " + (there ? "a new " + std::string(settingsFile) + " in " + dir : "its " + std::string(settingsFile)) +
         " keeps " + told + "\n";
}

// Tries the places in order: the environment variable, the folder beside the program, the
// configured install folder, the source folder. The first and the last are returned without
// looking for the table; the two between count only if it is there.
std::string suppliedDataDir() {
  if (const char* env = std::getenv("KAVRIN_DATA"); env && *env) return env;
  // Installed under another prefix than the one configured: share/kavrin beside bin/.
  char exe[4096];
  // readlink adds no terminating zero, so the string is built from the returned length. A failed
  // call gives -1 and the search goes on with the configured folders.
  ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) {
    std::string bin(exe, static_cast<size_t>(n));
    // "/usr/bin/kavrind" gives "/usr/bin/../share/kavrin".
    std::string beside = bin.substr(0, bin.find_last_of('/')) + "/../share/kavrin";
    if (hasTable(beside)) return beside;
  }
  if (hasTable(KAVRIN_INSTALL_DATA)) return KAVRIN_INSTALL_DATA;
  return KAVRIN_SOURCE_DATA;
}

} // namespace kavrin
