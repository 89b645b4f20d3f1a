// commands.cpp -- the table of kavrind's subcommands and their dispatch. A failure of the
// platform (a file that cannot be read or written) ends the command with its message.
#include <ostream>
#include <sys/stat.h>

#include "app/app.h"
#include "app/commands.h"

namespace kavrin {

namespace {

// What a command does with the contest directory: one that writes makes a missing one, with
// the call and exchange of the command line in its kavrin.cfg, as the logger does, and takes
// its lock first; one that reads needs it there, and no lock; the settings need neither.
enum class Access { Settings, Reads, Writes };

struct CommandEntry {
  const char* name;
  int (*run)(Platform&, const Config&, const CommandArgs&, std::ostream&, std::ostream&);
  const char* synopsis;
  const char* summary;
  Access access;
};

constexpr CommandEntry commandTable[] = {
    {"cabrillo", cabrilloCommand, "cabrillo [--contest NAME] [--archive [N]] [-o FILE]",
     "the log as a Cabrillo 3.0 file", Access::Reads},
    {"adif", adifCommand, "adif [--archive [N]] [-o FILE]", "the log as an ADIF 3.1 file", Access::Reads},
    {"import-history", importHistoryCommand, "import-history [--verbose] [--column NAME] FILE",
     "a call history into base.txt", Access::Writes},
    {"check", checkCommand, "check", "report every broken rule of the files", Access::Reads},
    {"repair", repairCommand, "repair [--drop-damaged]",
     "marks, lists and result.txt from 160.txt", Access::Writes},
    {"backup", backupCommand, "backup", "a dated copy of the files in backup/", Access::Writes},
    {"report", reportCommand, "report [-o FILE] [--text] [--archive] [--break MINUTES]",
     "figures and charts", Access::Reads},
    {"prefixes", prefixesCommand, "prefixes [-o FILE] CTY.DAT [MASTER.SCP]",
     "a new prefix table PRFX.TXT from a newer cty.dat", Access::Writes},
    {"settings", settingsCommand, "settings", "each setting in force and where it was given", Access::Settings},
};

} // namespace

// The caller must have recognised args[i] as the option already; this does not check it.
// "--output=a.txt" gives "a.txt" and leaves i alone, while "-o" followed by "a.txt" moves i by
// one, so the caller's loop skips the value. "--output=" succeeds with an empty value, and a next
// argument that starts with a dash is still taken as the value.
bool optionValue(const CommandArgs& args, size_t& i, std::string_view longName, std::string& into, std::ostream& err) {
  const std::string& a = args[i];
  std::string prefix = std::string(longName) + "=";
  if (a.rfind(prefix, 0) == 0) {
    into = a.substr(prefix.size());
    return true;
  }
  if (i + 1 >= args.size()) {
    err << "kavrind " << args[0] << ": " << a << " needs a value\n";
    return false;
  }
  into = args[++i];
  return true;
}

// Runs for reading commands too, whose fd is still -1, so the unlock function has to accept that
// value.
ContestLock::~ContestLock() { unlockContestDirectory(fd); }

std::string lockContest(Platform& p, ContestLock& lock) {
  std::string holder;
  lock.fd = lockContestDirectory(p, lockFile, holder);
  if (lock.fd >= 0) return "";
  return "the contest directory " + p.dir + " is in use by another kavrind" +
         (holder.empty() ? std::string() : " (process " + holder + ")") + "; nothing was written";
}

namespace {

} // namespace

std::string commandUsageText() {
  std::string s = "commands (after the options; the export writes to standard output without -o):\n";
  for (const CommandEntry& c : commandTable) {
    std::string line = "  " + std::string(c.synopsis);
    // Summaries start at column 40, or two blanks after a longer synopsis: "check" is padded from
    // 7 characters to 40, the import-history line from 49 to 51.
    line.resize(std::max<size_t>(line.size() + 2, 40), ' ');
    s += line + c.summary + "\n";
  }
  return s;
}

int runCommand(Platform& p, const Config& config, const CommandArgs& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) {
    err << "kavrind: no command given\n(try kavrind --help)\n";
    return exitUsage;
  }
  for (const CommandEntry& c : commandTable) {
    if (args[0] != c.name) continue;
    if (c.access == Access::Settings) return c.run(p, config, args, out, err);
    // A missing directory would read as one without files, and check would find all well.
    struct stat st{};
    if (c.access == Access::Reads && (::stat(p.dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) {
      err << "kavrind " << c.name << ": the contest directory " << p.dir << " does not exist\n";
      return exitProblems;
    }
    try {
      if (c.access == Access::Writes) {
        std::vector<std::pair<std::string, std::string>> given;
        for (const GivenSetting& g : config.given)
          if (g.origin == SettingOrigin::CommandLine) given.emplace_back(g.key, g.value);
        try {
          out << makeContestDirectory(p.dir, given);
        } catch (const PlatformError&) {
          throw;
        } catch (const std::runtime_error& e) {
          err << "kavrind " << c.name << ": " << e.what() << "\n";
          return exitProblems;
        }
      }
      ContestLock lock;
      if (c.access == Access::Writes) {
        if (std::string taken = lockContest(p, lock); !taken.empty()) {
          err << "kavrind " << c.name << ": " << taken << "\n";
          return exitProblems;
        }
      }
      return c.run(p, config, args, out, err);
    } catch (const PlatformError& e) {
      err << "kavrind " << c.name << ": " << e.what() << "\n";
      return exitProblems;
    }
  }
  err << "kavrind: unknown command " << args[0] << "\n(try kavrind --help)\n";
  return exitUsage;
}

} // namespace kavrin
