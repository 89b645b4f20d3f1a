// config.h -- the station's and the machine's settings (Config) and the table of the settings
// that kavrin.cfg and the command line give: below the screen, which shows them, and the
// commands, which use them without it.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/analysis.h"
#include "analysis/indexes.h"
#include "logstore/filenames.h"
#include "platform/platform.h"

namespace kavrin {

// Where a setting was given, from the least to the most important: a later one wins.
enum class SettingOrigin { Default, System, User, Directory, CommandLine };
struct GivenSetting {
  std::string key, value; // as given, without the blanks around them
  SettingOrigin origin = SettingOrigin::Directory;
  std::string file;       // the settings file it was read from; "" for the command line
};

// Settings of the station and the machine, from the station's settings files, kavrin.cfg and
// the command line; they survive a restart.
struct Config {
  std::string stationCall;   // the station's own call, printed in the printout headers
  std::string sentExchange;  // the station's own county/DOK, for the export of the log
  std::string name, address, email, soapbox, power = "HIGH"; // for the export of the log
  std::string contest;       // the CONTEST: name of the Cabrillo log; empty for the default
  // Cabrillo header tags, each written only when set: OPERATORS, CATEGORY-ASSISTED,
  // CATEGORY-TRANSMITTER, CATEGORY-STATION, CLUB, LOCATION, GRID-LOCATOR.
  std::string operators, categoryAssisted, categoryTransmitter, categoryStation, club, location, gridLocator;
  std::string dataDir;       // where the supplied PRFX.TXT, kavrind.hlp and farbe.set are found
  std::optional<int> utcOffset; // the UTC offset at start for a host whose time zone is wrong
  ScpMode scp = ScpMode::Auto; // the super check partial list on row 25
  std::string scpFile;       // scp-file: the MASTER.SCP to use; "" to look for one
  std::string systemScpFile = std::string(hamradioScpFile); // the one a system installs
  std::string countryFile = std::string(hamradioCtyFile);  // cty.dat a system installs: continents, positions
  bool greyline = true;      // the sunrise and sunset of both ends on row 24, with a cty.dat
  CwTarget cw;               // the CW keyer: off, the host and port of cwdaemon, the rig, or a WinKeyer's port
  RigTarget rig;             // the rig: off, or the host and port of rigctld
  bool rate = true;          // the operator's rate on row 2
  int operatingLimit = operatingLimitByOperators; // hours of operating time, off, or by the operators
  long restMinutes = defaultRestMinutes; // the shortest gap between two QSOs that is a rest
  bool sound = true;         // tones on the sound device; off: silent waits
  int cwSpeed = cwSpeedDefault; // words per minute at start
  bool winkeyerPot = false;  // cw = winkeyer: the WinKeyer's speed knob sets the speed
  std::array<std::string, 4> cwMessages = {"CQ TEST {mycall} {mycall} TEST", "{call} 5NN {exch}",
                                           "TU {mycall}", "{mycall}"}; // F9 to F12
  bool esm = false;          // Enter keys the message of the step (with a keyer set)
  std::string cwDupe;        // keyed by Enter on a dupe in a run; "" keys nothing
  std::string cwSp = "5NN {exch}"; // keyed by the Enter that stores a QSO in search and pounce
  int cwRepeatSeconds = 0;   // the CQ again after this many seconds without a key; 0: once
  std::vector<GivenSetting> given; // each setting given, in the order read: a key's last is in force
};

// ---- settings.cpp -- the settings table: each key and how its value is read --------------

// What a setting changes: the station's settings, or the machine's part the platform keeps
// (the printer, the folder of the backups).
struct SettingsTarget {
  Config& config;
  Platform& platform;
};

// One setting of kavrin.cfg (and of --set): its key, the value in force when nobody gives it
// (in parentheses where that is no value to write), and how a value given is read; `parse`
// throws std::invalid_argument with a message for the user.
struct SettingRow {
  std::string_view key;
  std::string_view byDefault;
  void (*parse)(SettingsTarget& into, const std::string& value);
};
std::span<const SettingRow> settingRows(); // in the order `kavrind settings` lists them
const SettingRow* findSetting(std::string_view key); // nullptr for an unknown key

// Applies one setting (from the file or the command line); throws on a bad one.
void applySetting(SettingsTarget into, const std::string& key, const std::string& value);
// Applies the "key = value" lines of a settings text, each noted in `config.given` with its
// origin and file; throws std::invalid_argument naming the file and the line of the first
// bad one. True when the text sets printer-encoding.
bool applySettingsText(SettingsTarget into, std::string_view text, SettingOrigin origin = SettingOrigin::Directory,
                       std::string_view file = settingsFile);

// The station's settings files that hold for every contest directory, in the order they are
// read (the least important first): kavrin/kavrin.cfg in each folder of XDG_CONFIG_DIRS
// (else /etc/xdg; its first folder is the most important), then the user's in
// XDG_CONFIG_HOME (else ~/.config). Unset, empty or relative values are passed over, as the
// XDG base directory rules ask; a null pointer is an unset variable.
struct StationFile {
  std::string path;
  SettingOrigin origin; // System or User
};
std::vector<StationFile> stationSettingsFiles(const char* xdgConfigHome, const char* home, const char* xdgConfigDirs);
std::string_view originName(SettingOrigin origin); // "default", "system", "user", "directory", "command line"
// The blanks, tabs and CRs around a word of the file or of --set taken away.
std::string trimSetting(std::string_view s);
// The operating limit in minutes the settings give (operating-limit, else by the operators),
// 0 for none.
long operatingLimitOf(const Config& c);
// A message would key a blank where the station's call or exchange belongs, or cw = rig has
// no rig: throws std::invalid_argument saying so.
void checkCwValues(const Config& c);

} // namespace kavrin
