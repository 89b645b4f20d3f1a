// commands.h -- the subcommands of kavrind beside the full-screen logger: the export of the
// log (Cabrillo, ADIF), the call-history import into base.txt, the check and repair of the
// contest files, the dated backups of those files, and a new prefix table.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"

namespace kavrin {

// Every subcommand takes its arguments (the command name first) and two streams; it returns
// the process exit status: 0 done, 1 done with problems or failed, 2 a usage error.
using CommandArgs = std::vector<std::string>;
constexpr int exitProblems = 1;
constexpr int exitUsage = 2;

// ---- commands.cpp -- the dispatch ----------------------------------------------------------

// Runs the subcommand named by args[0]; an unknown one is a usage error.
int runCommand(Platform& p, const Config& config, const CommandArgs& args, std::ostream& out, std::ostream& err);
std::string commandUsageText(); // the commands part of `kavrind --help`
// The value of the option args[i]: "NAME=VALUE" of its long name, else the next argument (i
// moves on to it); false, with "kavrind COMMAND: ARG needs a value" on err, when there is none.
bool optionValue(const CommandArgs& args, size_t& i, std::string_view longName, std::string& into, std::ostream& err);

// The lock of the contest directory, held by the logger and by each command that writes,
// until it goes out of scope.
struct ContestLock {
  int fd = -1;
  ContestLock() = default;
  ContestLock(const ContestLock&) = delete;
  ContestLock& operator=(const ContestLock&) = delete;
  ~ContestLock();
};
// Takes the lock; "" when taken, else why not (another kavrind holds it, with its process
// id). Throws PlatformError when the lock file cannot be made.
std::string lockContest(Platform& p, ContestLock& lock);

// ---- check.cpp -- `kavrind check` and `kavrind repair` --------------------------------------

int checkCommand(Platform& p, const Config& c, const CommandArgs& args, std::ostream& out, std::ostream& err);
int repairCommand(Platform& p, const Config& c, const CommandArgs& args, std::ostream& out, std::ostream& err);

// ---- export.cpp -- the log for the sponsor and for other programs ---------------------------

constexpr std::string_view defaultContestName = "IARU-R1-160-CW";

struct ExportResult {
  std::string text;              // the whole file
  std::vector<Problem> leftOut;  // QSOs that could not be exported
  std::string warning;           // something the operator should look at, or ""
  long qsos = 0;                 // the QSOs exported
};
// A text for a plain ASCII file: letters outside ASCII in an ASCII form (ü as ue, ß as ss,
// é as e ...); throws std::invalid_argument, naming `what`, for a character without one.
std::string asciiForm(std::string_view text, std::string_view what);
// Both throw std::invalid_argument when a setting the file needs is missing or unusable, or
// when kavrin.log has no contest `archive` (the N-th from the newest; 0 exports 160.txt).
ExportResult cabrilloLog(Platform& p, const Config& c, std::string_view contestName, int archive = 0);
ExportResult adifLog(Platform& p, const Config& c, int archive = 0);

int cabrilloCommand(Platform& p, const Config& c, const CommandArgs& args, std::ostream& out, std::ostream& err);
int adifCommand(Platform& p, const Config& c, const CommandArgs& args, std::ostream& out, std::ostream& err);

// ---- history.cpp -- a call history into base.txt --------------------------------------------

struct HistoryRow {
  int line = 0;
  std::string call, county;
};
struct HistorySkip {
  int line = 0;
  std::string call, reason;
};
struct CallHistory {
  std::vector<HistoryRow> rows;     // usable rows, in file order
  std::vector<HistorySkip> skipped; // rows that cannot be used, with the reason
};
// N1MM call-history text ("!!Order!!" header naming the columns, "#" comments, comma-separated
// rows with quoted fields) or plain CALL,COUNTY lines; `column` names the exchange column.
// Throws std::invalid_argument when a header lacks the call or the exchange column.
CallHistory parseCallHistory(std::string_view text, std::string_view column = "Exch1");

int importHistoryCommand(Platform& p, const Config& c, const CommandArgs& args, std::ostream& out, std::ostream& err);

// ---- backup.cpp -- a dated copy of the contest files on demand -----------------------------

int backupCommand(Platform& p, const Config& c, const CommandArgs& args, std::ostream& out, std::ostream& err);

// ---- report.cpp -- `kavrind report`: the figures after the contest, as a page or as text ----

enum class ReportScope { Contest, Archive }; // 160.txt, or the contests of kavrin.log

// One table of the report as both writers show it: its cells as text.
struct ReportColumn {
  std::string head;
  bool number = false; // right-aligned
};
struct ReportTable {
  std::string name;  // "summary", "rate", "steps", "best", "breaks", "multipliers", "entities",
                     // "continents", "frequencies"
  std::string title;
  std::vector<ReportColumn> columns;
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> notes; // lines below the table
};
// The tables of one contest, in the order of the report; a part left out has no table.
std::vector<ReportTable> reportTables(const ContestReport& r);
std::string durationText(long minutes); // "1:25"
// The heading of the report from the settings: the call, the contest, the operators and the
// categories that are set.
ReportHeading reportHeading(const Config& c);
int reportCommand(Platform& p, const Config& c, const CommandArgs& args, std::ostream& out, std::ostream& err);

// ---- reporttext.cpp -- the report as plain text ---------------------------------------------

std::string reportText(const std::vector<ContestReport>& contests, ReportScope scope);

// ---- reporthtml.cpp -- the report as one HTML page with SVG charts --------------------------

std::string reportHtml(const std::vector<ContestReport>& contests, ReportScope scope);
// ---- showsettings.cpp -- `kavrind settings`: the settings in force and where each was given --

int settingsCommand(Platform& p, const Config& c, const CommandArgs& args, std::ostream& out, std::ostream& err);

// ---- prefixes.cpp -- a new prefix table from a newer cty.dat --------------------------------

// Makes PRFX.TXT from CTY.DAT (MASTER.SCP decides what a full section leaves out) into the
// contest directory or -o FILE; a damaged cty.dat is refused with its line, and nothing written.
int prefixesCommand(Platform& p, const Config& c, const CommandArgs& args, std::ostream& out, std::ostream& err);

} // namespace kavrin
