// commands.h -- the subcommands of kavrind beside the full-screen logger: the export of the
// log (Cabrillo, ADIF), the call-history import into base.txt, the check and repair of the
// contest files, and the dated backups of those files.
#pragma once

#include <ctime>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "screen/program.h"

namespace kavrin {

// Every subcommand takes its arguments (the command name first) and two streams; it returns
// the process exit status: 0 done, 1 done with problems or failed, 2 a usage error.
using CommandArgs = std::vector<std::string>;
constexpr int exitProblems = 1;
constexpr int exitUsage = 2;

// ---- commands.cpp -- the dispatch ----------------------------------------------------------

// Runs the subcommand named by args[0]; an unknown one is a usage error.
int runCommand(Program& p, const CommandArgs& args, std::ostream& out, std::ostream& err);
std::string commandUsageText(); // the commands part of `kavrind --help`

// ---- check.cpp -- the rules of the contest files ---------------------------------------------

// One broken rule: the file, the record (0 for the file as a whole) and what is wrong.
struct Problem {
  std::string file;
  long record = 0;
  std::string text;
  bool repairable = false; // `kavrind repair` sets it right from the log
};
std::string problemText(const Problem& q); // "160.txt record 3: ..."

// The whole records of a file in the QsoRecord layout; a damaged record (separators or line
// end out of place, NUL or other non-printable bytes, a partial last record) is left out and
// reported instead.
struct QsoFile {
  std::vector<long> numbers;       // record number of each record kept
  std::vector<QsoRecord> records;  // in file order
  std::vector<Problem> damage;
  long wholeRecords = 0;
  long long length = 0;
  std::string bytes;               // the file as it was read
};
QsoFile readQsoFile(Program& p, std::string_view name);
// What is wrong with one 71-byte image; empty when it is a sound record.
std::vector<std::string> recordDamage(const uint8_t* image);

// A QSO's date (dd.mm.yy, the century 20) and time (hh:mm) as checked numbers.
struct QsoTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;
  auto operator<=>(const QsoTime&) const = default;
};
bool parseQsoTime(const QsoRecord& r, QsoTime& t, std::string& why);

// The score as the logger counts it from the file lengths (no file is created).
ResultRecord countedResult(Program& p);
ResultRecord countedResult(long long logLength, long long dxccLength, long long countyLength);

// Every broken rule of the contest files.
std::vector<Problem> checkContestFiles(Program& p);
// The rules a repair sets right: the damage of the log's records, the marks, both lists and
// result.txt (no dates, no base, no sorted log).
std::vector<Problem> checkRepairable(Program& p, const QsoFile& log);

// What a repair does with damaged whole records of 160.txt.
enum class DamagedRecords {
  Drop, // left out of the rebuilt log; the marks and lists follow the records that remain
  Keep, // kept byte for byte; only a partial last record goes, the marks and lists stay
};
// One file as the repair leaves it.
struct RepairStep {
  std::string file;   // "160.txt", "dxcc.txt", "county.txt", "result.txt"
  std::string bytes;  // its content after the repair
  std::string what;   // what it holds or what changed, for the report
  bool write = false; // it breaks a rule and the repair gives it other bytes
};
struct RepairPlan {
  std::vector<RepairStep> steps; // the four files in that order
  long setAside = 0;             // bytes of a partial last record of 160.txt that go
  std::vector<long> remarked;    // records of 160.txt whose marks change (Drop)
  std::vector<long> dropped;     // damaged records left out (Drop), the partial one included
  bool writes() const;
};
// The marks, lists and score the log calls for. Only the files with a repairable problem
// among `problems` are written; result.txt follows the files as they are left. Reads files,
// writes none.
RepairPlan planRepair(Program& p, const QsoFile& log, const std::vector<Problem>& problems, DamagedRecords damaged);
// Keeps a backup, then writes the files of the plan (each replaced whole). Returns the
// backup's folder inside backup/, "" when the plan writes nothing.
std::string applyRepair(Program& p, const RepairPlan& plan);
void writeRepair(Program& p, const RepairPlan& plan); // the writes alone

// ---- startcheck.cpp -- the contest files at each start of the logger -------------------------

// Checks the log, the marks, both lists and result.txt, and repairs what a stop in the middle
// of an operation can leave (after a backup): the marks, lists and score from the log, and a
// partial last record of 160.txt set aside. Damaged whole records are left as they are, and
// with them the marks and lists; only a partial end and the score are set right then.
// Returns one line for the operator (at most 80 characters), "" when the files hold together.
// Nothing is written, and no file created, for files that hold together.
std::string checkAtStartUp(Program& p);

int checkCommand(Program& p, const CommandArgs& args, std::ostream& out, std::ostream& err);
int repairCommand(Program& p, const CommandArgs& args, std::ostream& out, std::ostream& err);

// ---- export.cpp -- the log for the sponsor and for other programs ---------------------------

constexpr std::string_view defaultContestName = "IARU-R1-160-CW";

struct ExportResult {
  std::string text;              // the whole file
  std::vector<Problem> leftOut;  // QSOs that could not be exported
  std::string warning;           // something the operator should look at, or ""
};
// A text for a plain ASCII file: letters outside ASCII in an ASCII form (ü as ue, ß as ss,
// é as e ...); throws std::invalid_argument, naming `what`, for a character without one.
std::string asciiForm(std::string_view text, std::string_view what);
// Both throw std::invalid_argument when a setting the file needs is missing or unusable.
ExportResult cabrilloLog(Program& p, std::string_view contestName);
ExportResult adifLog(Program& p);

int cabrilloCommand(Program& p, const CommandArgs& args, std::ostream& out, std::ostream& err);
int adifCommand(Program& p, const CommandArgs& args, std::ostream& out, std::ostream& err);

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

int importHistoryCommand(Program& p, const CommandArgs& args, std::ostream& out, std::ostream& err);

// ---- backup.cpp -- a dated copy of the contest files on demand -----------------------------

int backupCommand(Program& p, const CommandArgs& args, std::ostream& out, std::ostream& err);

} // namespace kavrin
