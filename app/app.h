// app.h -- the command line and the settings file of the program.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"

namespace kavrin {

// ---- settings.cpp -- kavrin.cfg and the options that override it ------------------------

struct Options {
  std::string dir = ".";           // the contest directory
  std::vector<std::pair<std::string, std::string>> settings; // from the command line
  bool help = false;
  bool version = false;
  std::vector<std::string> rest;   // a subcommand and its arguments
};


// Parses the command line; throws std::invalid_argument with a message for the user.
Options parseOptions(const std::vector<std::string>& args);
// Reads kavrin.cfg of the contest directory (if any), then the command-line settings; a file
// that cannot be read throws PlatformError, a bad setting std::invalid_argument.
void loadSettings(Platform& platform, Config& config, const Options& o);
std::string suppliedDataDir();     // where PRFX.TXT, kavrind.hlp and farbe.set were installed
// The contest directory of the logger: a missing one is made, with the folders above it, and
// the line that tells so is returned ("" when it was there). The call and the exchange among
// `given` (the command line's settings) go into the new directory's kavrin.cfg, and the lines
// say so. Throws std::runtime_error when the name is taken by something else or the directory
// cannot be made, PlatformError when kavrin.cfg cannot be written.
std::string makeContestDirectory(const std::string& dir,
                                 const std::vector<std::pair<std::string, std::string>>& given = {});
std::string usageText();
std::string versionText(); // the program's version and the cty.dat version of the supplied table

} // namespace kavrin
