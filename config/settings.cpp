// settings.cpp -- the table of the settings of kavrin.cfg and --set: one row per key with
// the value in force without it and the reading of a value given, and the reading of a
// settings text of "key = value" lines (# comments).
#include <algorithm>
#include <stdexcept>

#include "config/config.h"

namespace kavrin {

namespace {

// A whole number of hours in the range of the F5 cycle, with or without a sign.
int parseUtcOffset(const std::string& value) {
  // The sign is taken off a copy, because the refusal below quotes the value as the user gave it.
  std::string digits = value;
  bool negative = false;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    negative = digits[0] == '-';
    digits.erase(0, 1);
  }
  // At most two digits pass, so std::stoi below can neither throw nor overflow. One sign was taken
  // off, so "+-3" still holds a "-" here and is no number.
  bool number = !digits.empty() && digits.size() <= 2 &&
                digits.find_first_not_of("0123456789") == std::string::npos;
  // 99 lies outside the range, so the one test below refuses malformed text as well as a number
  // too large or too small: "-5" gives -5, "-12" and "abc" are both refused.
  int hours = number ? std::stoi(digits) * (negative ? -1 : 1) : 99;
  if (hours < -11 || hours > 12)
    throw std::invalid_argument("utc-offset must be a whole number of hours from -11 to 12, not " + value);
  return hours;
}

int cwSpeedSetting(const std::string& value) {
  // Built before the checks because three of them throw this same message.
  const std::invalid_argument wrong("cw-speed must be a number of words per minute from " +
                                    std::to_string(cwSpeedMin) + " to " + std::to_string(cwSpeedMax));
  if (value.empty() || value.size() > 2) throw wrong;
  int wpm = 0;
  for (char ch : value) {
    if (ch < '0' || ch > '9') throw wrong;
    // The digits are gathered from the left: "24" gives 2, then 2 * 10 + 4 = 24. The limit of two
    // characters keeps the sum below 100.
    wpm = wpm * 10 + (ch - '0');
  }
  if (wpm < cwSpeedMin || wpm > cwSpeedMax) throw wrong;
  return wpm;
}

// operating-limit: whole hours, or off.
int operatingLimitSetting(const std::string& value) {
  if (value == "off") return operatingLimitOff;
  bool digits = !value.empty() && value.size() <= 2 && value.find_first_not_of("0123456789") == std::string::npos;
  // Text that is no number becomes 0, which the lower bound refuses together with a given "0";
  // having no limit is asked for with "off".
  int hours = digits ? std::stoi(value) : 0;
  if (hours < 1 || hours > operatingLimitMostHours)
    throw std::invalid_argument("operating-limit must be off or a whole number of hours from 1 to " +
                                std::to_string(operatingLimitMostHours) + ", not " + value);
  return hours;
}

long restMinutesSetting(const std::string& value) {
  // Four digits at most keep std::stol within its range. A sign is no digit, so "-5" ends as 0
  // minutes and is refused below.
  bool digits = !value.empty() && value.size() <= 4 && value.find_first_not_of("0123456789") == std::string::npos;
  long minutes = digits ? std::stol(value) : 0;
  if (minutes < 1 || minutes > restMostMinutes)
    throw std::invalid_argument("rest-minutes must be a whole number of minutes from 1 to " +
                                std::to_string(restMostMinutes) + ", not " + value);
  return minutes;
}

int cwRepeatSetting(const std::string& value) {
  const std::invalid_argument wrong("cw-repeat must be 0 (off) or the seconds between two CQs, 1 to 60");
  // Unlike the limits above, 0 is a valid value here, so malformed text cannot be folded into it
  // and is refused on its own.
  if (value.empty() || value.size() > 2 || value.find_first_not_of("0123456789") != std::string::npos) throw wrong;
  const int seconds = std::stoi(value);
  if (seconds > 60) throw wrong;
  return seconds;
}

// "on" or "off", else the message that names the setting.
bool onOff(const std::string& value, const char* key) {
  // The match is exact and minds capitals: "On", "yes" and "1" are refused.
  if (value != "on" && value != "off") throw std::invalid_argument(std::string(key) + " must be on or off");
  return value == "on";
}

// The message of F9 + `n`.
template <size_t n>
void cwMessage(SettingsTarget& t, const std::string& value) {
  // The check comes before the store, so a refused message leaves the one in force untouched. `n`
  // runs from 0 to 3 and also names the key in the error: 0 gives cw-f9, 3 gives cw-f12.
  if (std::string why = cwTemplateError(value); !why.empty())
    throw std::invalid_argument("cw-f" + std::to_string(9 + n) + ": " + why);
  t.config.cwMessages[n] = value;
}

// cw-dupe, cw-sp: a message of Enter, of the same form as the F-keys'.
template <std::string Config::*field>
void cwEnterMessage(SettingsTarget& t, const std::string& value) {
  // The key in the error is chosen by comparing the member pointer. Any field other than cwDupe is
  // reported as cw-sp, so a further field used with this template needs a name of its own here.
  if (std::string why = cwTemplateError(value); !why.empty())
    throw std::invalid_argument(std::string(field == &Config::cwDupe ? "cw-dupe" : "cw-sp") + ": " + why);
  t.config.*field = value;
}

// A text kept as given, and one kept in capitals.
template <std::string Config::*field>
void text(SettingsTarget& t, const std::string& value) {
  t.config.*field = value;
}
template <std::string Config::*field>
void capitals(SettingsTarget& t, const std::string& value) {
  t.config.*field = upperAscii(value);
}

// The second column is text for display: nothing here parses it into a Config. The values in force
// without a setting are the initialisers of Config, so a changed default such as that of cw-speed
// has to be changed in both places. Keys must be unique, since findSetting stops at the first
// match.
constexpr SettingRow settingTable[] = {
    {"call", "", text<&Config::stationCall>},
    {"exchange", "", capitals<&Config::sentExchange>},
    {"name", "", text<&Config::name>},
    {"address", "", text<&Config::address>},
    {"email", "", text<&Config::email>},
    {"soapbox", "", text<&Config::soapbox>},
    {"power", "HIGH", capitals<&Config::power>},
    {"contest", "IARU-R1-160-CW", capitals<&Config::contest>},
    {"operators", "", text<&Config::operators>},
    {"category-assisted", "", capitals<&Config::categoryAssisted>},
    {"category-transmitter", "", capitals<&Config::categoryTransmitter>},
    {"category-station", "", capitals<&Config::categoryStation>},
    {"club", "", text<&Config::club>},
    {"location", "", text<&Config::location>},
    {"grid-locator", "", text<&Config::gridLocator>},
    {"printer", "file:kavrin.prn",
     [](SettingsTarget& t, const std::string& v) {
       // The parsed settings replace the whole struct, so the utf8 flag of an earlier
       // printer-encoding line has to be carried across. Parsing into a local first also means
       // that a throw leaves the printer as it was.
       PrinterSettings s = parsePrinterSetting(v);
       s.utf8 = t.platform.printer.settings.utf8; // printer-encoding holds in either order
       t.platform.printer.settings = s;
     }},
    {"printer-encoding", "(utf8 for a file: printer, cp437 for a device: or command: printer)",
     [](SettingsTarget& t, const std::string& v) {
       if (v != "cp437" && v != "utf8") throw std::invalid_argument("printer-encoding must be cp437 or utf8");
       t.platform.printer.settings.utf8 = v == "utf8";
     }},
    {"sound", "on", [](SettingsTarget& t, const std::string& v) { t.config.sound = onOff(v, "sound"); }},
    {"scp", "(on when a MASTER.SCP is found)",
     [](SettingsTarget& t, const std::string& v) { t.config.scp = onOff(v, "scp") ? ScpMode::On : ScpMode::Off; }},
    {"scp-file", "", text<&Config::scpFile>},
    {"utc-offset", "(the computer's own)",
     [](SettingsTarget& t, const std::string& v) { t.config.utcOffset = parseUtcOffset(v); }},
    {"backup-dir", "(backup/ in the contest directory)",
     [](SettingsTarget& t, const std::string& v) {
       // A relative path would depend on the directory the program runs in.
       if (v.empty() || v[0] != '/')
         throw std::invalid_argument("backup-dir must be an absolute path, not \"" + v + "\"");
       t.platform.backupDir = v;
     }},
    {"data", "(the supplied data)", text<&Config::dataDir>},
    {"rig", "off", [](SettingsTarget& t, const std::string& v) { t.config.rig = parseRigSetting(v); }},
    {"rate", "on", [](SettingsTarget& t, const std::string& v) { t.config.rate = onOff(v, "rate"); }},
    {"greyline", "on", [](SettingsTarget& t, const std::string& v) { t.config.greyline = onOff(v, "greyline"); }},
    {"operating-limit", "(14 for a single operator, none for a multi-op log)",
     [](SettingsTarget& t, const std::string& v) { t.config.operatingLimit = operatingLimitSetting(v); }},
    {"rest-minutes", "60", [](SettingsTarget& t, const std::string& v) { t.config.restMinutes = restMinutesSetting(v); }},
    {"cw", "off", [](SettingsTarget& t, const std::string& v) { t.config.cw = parseCwSetting(v); }},
    {"cw-speed", "24", [](SettingsTarget& t, const std::string& v) { t.config.cwSpeed = cwSpeedSetting(v); }},
    {"winkeyer-pot", "off",
     [](SettingsTarget& t, const std::string& v) { t.config.winkeyerPot = onOff(v, "winkeyer-pot"); }},
    {"cw-f9", "CQ TEST {mycall} {mycall} TEST", cwMessage<0>},
    {"cw-f10", "{call} 5NN {exch}", cwMessage<1>},
    {"cw-f11", "TU {mycall}", cwMessage<2>},
    {"cw-f12", "{mycall}", cwMessage<3>},
    {"esm", "off", [](SettingsTarget& t, const std::string& v) { t.config.esm = onOff(v, "esm"); }},
    {"cw-dupe", "", cwEnterMessage<&Config::cwDupe>},
    {"cw-sp", "5NN {exch}", cwEnterMessage<&Config::cwSp>},
    {"cw-repeat", "0", [](SettingsTarget& t, const std::string& v) { t.config.cwRepeatSeconds = cwRepeatSetting(v); }},
};

} // namespace

std::span<const SettingRow> settingRows() { return settingTable; }

// Worked out at each call and not stored, so the order in which operators and operating-limit were
// given does not matter.
long operatingLimitOf(const Config& c) { return operatingLimitMinutes(c.operatingLimit, c.operators); }

const SettingRow* findSetting(std::string_view key) {
  for (const SettingRow& row : settingTable)
    if (row.key == key) return &row;
  return nullptr;
}

std::string trimSetting(std::string_view s) {
  size_t a = s.find_first_not_of(" \t\r");
  // Text of blanks alone ends here; substr would throw std::out_of_range for a start at npos.
  if (a == std::string_view::npos) return "";
  size_t b = s.find_last_not_of(" \t\r");
  // Blanks inside the text stay: " cw = off\r" has a = 1 and b = 8, which gives the eight
  // characters "cw = off". Taking the CR away lets files with CRLF line ends be read.
  return std::string(s.substr(a, b - a + 1));
}

// Expects key and value already trimmed, and leaves `config.given` alone; applySettingsText does
// both around this call.
void applySetting(SettingsTarget into, const std::string& key, const std::string& value) {
  const SettingRow* row = findSetting(key);
  if (!row) throw std::invalid_argument("unknown setting " + key);
  row->parse(into, value);
}

// Lines take effect as they are read: when a bad one throws, those before it stay applied and
// noted. A key given twice is applied twice, so its last value holds.
bool applySettingsText(SettingsTarget into, std::string_view text, SettingOrigin origin, std::string_view file) {
  bool encodingGiven = false;
  size_t start = 0;
  // The count goes up in the loop header, so blank lines and comments, which `continue` below,
  // still count and the error names the line an editor shows.
  for (int number = 1; start < text.size(); ++number) {
    size_t end = text.find('\n', start);
    std::string line = trimSetting(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    // A last line without a newline moves start to the end of the text, which ends the loop.
    start = end == std::string_view::npos ? text.size() : end + 1;
    // A # opens a comment just at the start of a line; further on it belongs to the value.
    if (line.empty() || line[0] == '#') continue;
    const std::string where = std::string(file) + " line " + std::to_string(number) + ": ";
    // The first = divides the line, so a value may hold more of them: "soapbox = a=b" sets "a=b".
    auto eq = line.find('=');
    if (eq == std::string::npos) throw std::invalid_argument(where + "expected KEY = VALUE");
    try {
      const std::string key = trimSetting(line.substr(0, eq)), value = trimSetting(line.substr(eq + 1));
      encodingGiven |= key == "printer-encoding";
      applySetting(into, key, value);
      // Noted after applySetting has returned, so a refused value does not get into the list.
      into.config.given.push_back({key, value, origin, std::string(file)});
    } catch (const std::invalid_argument& e) {
      throw std::invalid_argument(where + e.what());
    }
  }
  return encodingGiven;
}

std::vector<StationFile> stationSettingsFiles(const char* xdgConfigHome, const char* home, const char* xdgConfigDirs) {
  auto absolute = [](std::string_view dir) { return !dir.empty() && dir[0] == '/'; };
  auto fileIn = [](std::string dir) {
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    // Trailing slashes are gone by now, so "/etc/xdg/" and "/etc/xdg" give the same path and are
    // found as duplicates below. The root becomes empty to avoid a double slash at the front.
    return (dir == "/" ? "" : dir) + "/kavrin/" + settingsFile;
  };
  std::string user;
  // A relative XDG_CONFIG_HOME counts as unset, so HOME is tried next; if neither is absolute,
  // `user` stays empty and no user file is listed.
  if (xdgConfigHome && absolute(xdgConfigHome)) user = fileIn(xdgConfigHome);
  else if (home && absolute(home)) user = fileIn(std::string(home) + "/.config");
  std::vector<std::string> system;
  std::string_view dirs = xdgConfigDirs && *xdgConfigDirs ? xdgConfigDirs : "/etc/xdg";
  for (size_t start = 0; start <= dirs.size();) {
    // Without a further colon, end becomes the size and start then passes it, which ends the loop.
    // For "/a:/b" the pieces are 0 to 2 and 3 to 5, then start is 6. Empty pieces, as in "/a::/b",
    // fail the test for an absolute path.
    size_t end = std::min(dirs.find(':', start), dirs.size());
    std::string_view dir = dirs.substr(start, end - start);
    start = end + 1;
    if (!absolute(dir)) continue;
    std::string path = fileIn(std::string(dir));
    // A folder named twice counts where it is the most important, and the user's own as that.
    if (path != user && std::find(system.begin(), system.end(), path) == system.end()) system.push_back(path);
  }
  std::vector<StationFile> files;
  // The variable names the most important folder first, while a later file wins when settings are
  // applied, so the list is turned round: "/a:/b" gives /b, /a, then the user's file.
  for (auto it = system.rbegin(); it != system.rend(); ++it) files.push_back({*it, SettingOrigin::System});
  if (!user.empty()) files.push_back({user, SettingOrigin::User});
  return files;
}

std::string_view originName(SettingOrigin origin) {
  static constexpr std::string_view names[] = {"default", "system", "user", "directory", "command line"};
  // The enumerator is the index, so the names must keep the order of SettingOrigin, and a new
  // origin needs its name at the same position.
  return names[static_cast<size_t>(origin)];
}

namespace {

void checkCwMessage(const Config& c, const std::string& name, const std::string& m) {
  // An empty call matters just for a message that uses it, so a log without a call can still key
  // fixed texts.
  if (c.stationCall.empty() && usesPlaceholder(m, "mycall"))
    throw std::invalid_argument(name + " keys {mycall}, but no call is set (call = ...)");
  if (c.sentExchange.empty() && usesPlaceholder(m, "exch"))
    throw std::invalid_argument(name + " keys {exch}, but no exchange is set (exchange = ...)");
  // The placeholders' values key letters, digits and "/" only; the template's own signs must
  // each be one the WinKeyer keys, or a command of its own.
  if (char sign = winkeyerUnkeyable(expandCwMessage(m, {})); !c.cw.winkeyer.empty() && sign != 0)
    throw std::invalid_argument(name + " keys \"" + std::string(1, sign) + "\", which a WinKeyer has no sign for");
}

} // namespace

// Belongs after all settings are read: a message, the call, the exchange and the rig may be given
// in any order, so cwMessage can judge no more than the form of a template.
void checkCwValues(const Config& c) {
  if (!c.cw.on) return;
  if (c.cw.viaRig && !c.rig.on) throw std::invalid_argument("cw = rig needs a rig (rig = rigctld:HOST:PORT)");
  // The default messages are checked too: with a keyer on and no call set, cw-f9 is refused even
  // if the user never gave it.
  for (int n = 9; n <= 12; ++n)
    checkCwMessage(c, "cw-f" + std::to_string(n), c.cwMessages[static_cast<size_t>(n - 9)]);
  if (!c.esm) return; // Enter keys these only with esm
  checkCwMessage(c, "cw-dupe", c.cwDupe);
  checkCwMessage(c, "cw-sp", c.cwSp);
}

} // namespace kavrin
