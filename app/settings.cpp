// settings.cpp -- the settings file kavrin.cfg ("key = value" lines, # comments) and the
// command-line options, which override it.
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

std::string trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

bool hasTable(const std::string& dir) {
  struct stat st{};
  return !dir.empty() && ::stat((dir + "/" + prefixTableFile).c_str(), &st) == 0;
}

// A whole number of hours in the range of the F5 cycle, with or without a sign.
int parseUtcOffset(const std::string& value) {
  std::string digits = value;
  bool negative = false;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    negative = digits[0] == '-';
    digits.erase(0, 1);
  }
  bool number = !digits.empty() && digits.size() <= 2 &&
                digits.find_first_not_of("0123456789") == std::string::npos;
  int hours = number ? std::stoi(digits) * (negative ? -1 : 1) : 99;
  if (hours < -11 || hours > 12)
    throw std::invalid_argument("utc-offset must be a whole number of hours from -11 to 12, not " + value);
  return hours;
}

// cw-f9 ... cw-f12: the number of the key, else 0.
int cwMessageKey(const std::string& key) {
  for (int n = 9; n <= 12; ++n)
    if (key == "cw-f" + std::to_string(n)) return n;
  return 0;
}

int cwSpeedSetting(const std::string& value) {
  const std::invalid_argument wrong("cw-speed must be a number of words per minute from " +
                                    std::to_string(cwSpeedMin) + " to " + std::to_string(cwSpeedMax));
  if (value.empty() || value.size() > 2) throw wrong;
  int wpm = 0;
  for (char ch : value) {
    if (ch < '0' || ch > '9') throw wrong;
    wpm = wpm * 10 + (ch - '0');
  }
  if (wpm < cwSpeedMin || wpm > cwSpeedMax) throw wrong;
  return wpm;
}

// A message would key a blank where the station's call or exchange belongs.
void checkCwValues(const Config& c) {
  if (!c.cw.on) return;
  if (c.cw.viaRig && !c.rig.on) throw std::invalid_argument("cw = rig needs a rig (rig = rigctld:HOST:PORT)");
  for (int n = 9; n <= 12; ++n) {
    const std::string& m = c.cwMessages[static_cast<size_t>(n - 9)];
    if (c.stationCall.empty() && usesPlaceholder(m, "mycall"))
      throw std::invalid_argument("cw-f" + std::to_string(n) + " keys {mycall}, but no call is set (call = ...)");
    if (c.sentExchange.empty() && usesPlaceholder(m, "exch"))
      throw std::invalid_argument("cw-f" + std::to_string(n) +
                                  " keys {exch}, but no exchange is set (exchange = ...)");
    // The placeholders' values key letters, digits and "/" only; the template's own signs must
    // each be one the WinKeyer keys, or a command of its own.
    if (char sign = winkeyerUnkeyable(expandCwMessage(m, {})); !c.cw.winkeyer.empty() && sign != 0)
      throw std::invalid_argument("cw-f" + std::to_string(n) + " keys \"" + std::string(1, sign) +
                                  "\", which a WinKeyer has no sign for");
  }
}

} // namespace

std::string usageText() {
  return "usage: kavrind [options]                 run the logger in the contest directory\n"
         "       kavrind [options] COMMAND [ARGS] work on the contest files, no screen\n"
         "\n"
         "options:\n"
         "  -d, --dir DIR               the contest directory (default: the current one; the logger\n"
         "                              makes one that is missing, and keeps --call and\n"
         "                              --exchange in its kavrin.cfg)\n"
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
    auto value = [&]() -> std::string {
      auto eq = a.find('=');
      if (a.rfind("--", 0) == 0 && eq != std::string::npos) return a.substr(eq + 1);
      if (i + 1 >= args.size()) throw std::invalid_argument("option " + a + " needs a value");
      return args[++i];
    };
    auto is = [&](const char* shortName, const char* longName) {
      std::string l = longName;
      return a == shortName || a == l || a.rfind(l + "=", 0) == 0;
    };
    if (a == "-h" || a == "--help") o.help = true;
    else if (a == "-V" || a == "--version") o.version = true;
    else if (is("-d", "--dir")) o.dir = value();
    else if (is("-c", "--call")) o.settings.emplace_back("call", value());
    else if (is("", "--exchange")) o.settings.emplace_back("exchange", value());
    else if (is("", "--printer")) o.settings.emplace_back("printer", value());
    else if (is("", "--printer-encoding")) o.settings.emplace_back("printer-encoding", value());
    else if (is("", "--sound")) o.settings.emplace_back("sound", value());
    else if (is("", "--utc-offset")) o.settings.emplace_back("utc-offset", value());
    else if (is("", "--set")) {
      std::string kv = value();
      auto eq = kv.find('=');
      if (eq == std::string::npos) throw std::invalid_argument("--set needs KEY=VALUE");
      o.settings.emplace_back(trim(kv.substr(0, eq)), trim(kv.substr(eq + 1)));
    } else if (!a.empty() && a[0] == '-') {
      throw std::invalid_argument("unknown option " + a);
    } else {
      o.rest.assign(args.begin() + static_cast<long>(i), args.end());
      break;
    }
  }
  return o;
}

void applySetting(Program& p, const std::string& key, const std::string& value, bool& soundOn) {
  Config& c = p.config;
  if (key == "call") c.stationCall = value;
  else if (key == "exchange") c.sentExchange = upperAscii(value);
  else if (key == "name") c.name = value;
  else if (key == "address") c.address = value;
  else if (key == "email") c.email = value;
  else if (key == "soapbox") c.soapbox = value;
  else if (key == "power") c.power = upperAscii(value);
  else if (key == "contest") c.contest = upperAscii(value);
  else if (key == "operators") c.operators = value;
  else if (key == "category-assisted") c.categoryAssisted = upperAscii(value);
  else if (key == "category-transmitter") c.categoryTransmitter = upperAscii(value);
  else if (key == "category-station") c.categoryStation = upperAscii(value);
  else if (key == "club") c.club = value;
  else if (key == "location") c.location = value;
  else if (key == "grid-locator") c.gridLocator = value;
  else if (key == "printer") {
    PrinterSettings s = parsePrinterSetting(value);
    s.utf8 = p.platform.printer.settings.utf8;
    p.platform.printer.settings = s;
  } else if (key == "printer-encoding") {
    if (value != "cp437" && value != "utf8")
      throw std::invalid_argument("printer-encoding must be cp437 or utf8");
    p.platform.printer.settings.utf8 = value == "utf8";
  } else if (key == "sound") {
    if (value != "on" && value != "off") throw std::invalid_argument("sound must be on or off");
    soundOn = value == "on";
  } else if (key == "scp") {
    if (value != "on" && value != "off") throw std::invalid_argument("scp must be on or off");
    c.scp = value == "on" ? ScpMode::On : ScpMode::Off;
  } else if (key == "scp-file") {
    c.scpFile = value;
  } else if (key == "utc-offset") {
    c.utcOffset = parseUtcOffset(value);
  } else if (key == "backup-dir") {
    if (value.empty() || value[0] != '/')
      throw std::invalid_argument("backup-dir must be an absolute path, not \"" + value + "\"");
    p.platform.backupDir = value;
  } else if (key == "data") {
    c.dataDir = value;
  } else if (key == "rig") {
    c.rig = parseRigSetting(value);
  } else if (key == "rate") {
    if (value != "on" && value != "off") throw std::invalid_argument("rate must be on or off");
    c.rate = value == "on";
  } else if (key == "cw") {
    c.cw = parseCwSetting(value);
  } else if (key == "cw-speed") {
    c.cwSpeed = cwSpeedSetting(value);
  } else if (key == "winkeyer-pot") {
    if (value != "on" && value != "off") throw std::invalid_argument("winkeyer-pot must be on or off");
    c.winkeyerPot = value == "on";
  } else if (int n = cwMessageKey(key); n > 0) {
    if (std::string why = cwTemplateError(value); !why.empty()) throw std::invalid_argument(key + ": " + why);
    c.cwMessages[static_cast<size_t>(n - 9)] = value;
  } else {
    throw std::invalid_argument("unknown setting " + key);
  }
}

bool applySettingsText(Program& p, std::string_view text, bool& soundOn) {
  bool encodingGiven = false;
  size_t start = 0;
  for (int number = 1; start < text.size(); ++number) {
    size_t end = text.find('\n', start);
    std::string line = trim(std::string(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start)));
    start = end == std::string_view::npos ? text.size() : end + 1;
    if (line.empty() || line[0] == '#') continue;
    auto eq = line.find('=');
    if (eq == std::string::npos)
      throw std::invalid_argument(std::string(settingsFile) + " line " + std::to_string(number) +
                                  ": expected KEY = VALUE");
    try {
      const std::string key = trim(line.substr(0, eq));
      encodingGiven |= key == "printer-encoding";
      applySetting(p, key, trim(line.substr(eq + 1)), soundOn);
    } catch (const std::invalid_argument& e) {
      throw std::invalid_argument(std::string(settingsFile) + " line " + std::to_string(number) + ": " +
                                  e.what());
    }
  }
  return encodingGiven;
}

void loadSettings(Program& p, const Options& o, bool& soundOn) {
  p.platform.dir = o.dir;
  // Read like every file of the contest directory: a link in its place is refused.
  // Without printer-encoding the printer's kind decides, whatever the order of the lines.
  bool encodingGiven = applySettingsText(p, readWholeFile(p.platform, settingsFile), soundOn);
  for (auto& [k, v] : o.settings) {
    encodingGiven |= k == "printer-encoding";
    applySetting(p, k, v, soundOn);
  }
  // A file is read by a person on this machine: UTF-8; a device or command is most likely a
  // printer that takes code page 437.
  PrinterSettings& printer = p.platform.printer.settings;
  if (!encodingGiven) printer.utf8 = printer.kind == PrinterKind::File;
  if (o.rest.empty()) checkCwValues(p.config); // the commands key nothing
  if (p.config.dataDir.empty()) p.config.dataDir = suppliedDataDir();
  // Named from the root, as the files read from it are: a folder given relative to the
  // current one stays that folder.
  if (!p.config.dataDir.empty() && p.config.dataDir[0] != '/')
    p.config.dataDir = std::filesystem::absolute(p.config.dataDir).lexically_normal().string();
}

std::string makeContestDirectory(const std::string& dir, const std::vector<std::pair<std::string, std::string>>& given) {
  struct stat st{};
  if (::stat(dir.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode)) throw std::runtime_error("the contest directory " + dir + " is not a directory");
    return "";
  }
  // The station's call and exchange of this command line are kept for the later commands
  // (cabrillo needs both); the last one given wins, as it does for the run.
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
  // Each folder of the path in turn, as mkdir -p does.
  for (size_t end = dir.find('/', 1);; end = dir.find('/', end + 1)) {
    std::string part = dir.substr(0, end);
    if (!part.empty() && ::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
      throw std::runtime_error("cannot create the contest directory " + dir + ": " + std::strerror(errno));
    if (end == std::string::npos) break;
  }
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    throw std::runtime_error("cannot create the contest directory " + dir);
  std::string line = "kavrind: a new contest directory " + dir + " was created\n";
  if (keep.empty()) return line;
  Platform platform;
  platform.dir = dir;
  writeWholeFile(platform, settingsFile,
                 "# " + std::string(settingsFile) + " -- the settings of this contest, key = value\n" + keep);
  return line + "kavrind: its " + settingsFile + " keeps " + told + "\n";
}

std::string suppliedDataDir() {
  if (const char* env = std::getenv("KAVRIN_DATA"); env && *env) return env;
  // Installed under another prefix than the one configured: share/kavrin beside bin/.
  char exe[4096];
  ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) {
    std::string bin(exe, static_cast<size_t>(n));
    std::string beside = bin.substr(0, bin.find_last_of('/')) + "/../share/kavrin";
    if (hasTable(beside)) return beside;
  }
  if (hasTable(KAVRIN_INSTALL_DATA)) return KAVRIN_INSTALL_DATA;
  return KAVRIN_SOURCE_DATA;
}

} // namespace kavrin
