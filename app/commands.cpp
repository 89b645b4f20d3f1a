// commands.cpp -- the table of kavrind's subcommands and their dispatch. A failure of the
// platform (a file that cannot be read or written) ends the command with its message.
#include <ostream>
#include <sys/stat.h>

#include "app/commands.h"

namespace kavrin {

namespace {

struct CommandEntry {
  const char* name;
  int (*run)(Program&, const CommandArgs&, std::ostream&, std::ostream&);
  const char* synopsis;
  const char* summary;
};

constexpr CommandEntry commandTable[] = {
    {"cabrillo", cabrilloCommand, "cabrillo [--contest NAME] [-o FILE]",
     "the log as a Cabrillo 3.0 file"},
    {"adif", adifCommand, "adif [-o FILE]", "the log as an ADIF 3.1 file"},
    {"import-history", importHistoryCommand, "import-history [--verbose] [--column NAME] FILE",
     "a call history into base.txt"},
    {"check", checkCommand, "check", "report every broken rule of the files"},
    {"repair", repairCommand, "repair [--drop-damaged]",
     "marks, lists and result.txt from 160.txt"},
    {"backup", backupCommand, "backup", "a dated copy of the files in backup/"},
    {"report", reportCommand, "report [-o FILE] [--text] [--archive] [--break MINUTES]",
     "figures and charts"},
    {"prefixes", prefixesCommand, "prefixes [-o FILE] CTY.DAT [MASTER.SCP]",
     "a new prefix table PRFX.TXT from a newer cty.dat"},
};

} // namespace

std::string commandUsageText() {
  std::string s = "commands (after the options; the export writes to standard output without -o):\n";
  for (const CommandEntry& c : commandTable) {
    std::string line = "  " + std::string(c.synopsis);
    line.resize(std::max<size_t>(line.size() + 2, 40), ' ');
    s += line + c.summary + "\n";
  }
  return s;
}

int runCommand(Program& p, const CommandArgs& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) {
    err << "kavrind: no command given\n(try kavrind --help)\n";
    return exitUsage;
  }
  for (const CommandEntry& c : commandTable) {
    if (args[0] != c.name) continue;
    // A missing directory would read as one without files, and check would find all well.
    struct stat st{};
    if (::stat(p.platform.dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      err << "kavrind " << c.name << ": the contest directory " << p.platform.dir << " does not exist\n";
      return exitProblems;
    }
    try {
      return c.run(p, args, out, err);
    } catch (const PlatformError& e) {
      err << "kavrind " << c.name << ": " << e.what() << "\n";
      return exitProblems;
    }
  }
  err << "kavrind: unknown command " << args[0] << "\n(try kavrind --help)\n";
  return exitUsage;
}

} // namespace kavrin
