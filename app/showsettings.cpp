// showsettings.cpp -- `kavrind settings`: each setting in force, with where it was given (the
// defaults, the station's files, the contest directory's kavrin.cfg, the command line), so
// that a value's reason can be seen.
#include <ostream>

#include "app/commands.h"

namespace kavrin {

namespace {

constexpr size_t originColumn = 40; // where the origin stands, after "key = value"

} // namespace

int settingsCommand(Platform& p, const Config& c, const CommandArgs& args, std::ostream& out, std::ostream& err) {
  if (args.size() > 1) {
    err << "kavrind settings: unexpected argument " << args[1] << "\n";
    return exitUsage;
  }
  for (const SettingRow& row : settingRows()) {
    const GivenSetting* last = nullptr;
    for (const GivenSetting& g : c.given)
      if (g.key == row.key) last = &g;
    std::string line = std::string(row.key) + " = ";
    if (last) line += last->value;
    else line += row.byDefault.empty() ? std::string("(not set)") : std::string(row.byDefault);
    line.resize(std::max(line.size() + 2, originColumn), ' ');
    line += originName(last ? last->origin : SettingOrigin::Default);
    if (last && !last->file.empty()) line += "  " + dataPath(p, last->file);
    out << line << "\n";
  }
  return 0;
}

} // namespace kavrin
