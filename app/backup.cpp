// backup.cpp -- `kavrind backup`: a dated copy of the contest files, the same the logger
// keeps at each start and after each F4.
#include <ostream>

#include "app/commands.h"

namespace kavrin {

int backupCommand(Platform& p, const Config&, const CommandArgs& args, std::ostream& out, std::ostream& err) {
  if (args.size() > 1) {
    err << "kavrind backup: unexpected argument " << args[1] << "\n";
    return exitUsage;
  }
  std::string folder = makeBackup(p);
  if (folder.empty())
    out << "backup: there is no contest file to keep\n";
  else
    out << "backup: the contest files are kept in " << backupRoot(p) << "/" << folder << "/\n";
  return 0;
}

} // namespace kavrin
