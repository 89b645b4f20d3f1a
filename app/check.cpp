// check.cpp -- `kavrind check` and `kavrind repair`: every broken rule of the contest files
// reported by file and record, and the marks, lists and score rebuilt from the log after a
// backup (the rules and the repair are in analysis/filecheck.cpp).
#include <algorithm>
#include <ostream>

#include "app/commands.h"

namespace kavrin {

namespace {

// Reports the broken rules of the contest files and, for repair, has the derived files rebuilt
// from the log. Both commands print problems through the same helper and turn what remains into
// the exit code. repairCommand checks twice, before planning and after writing, and the second
// check decides its result, not the fact that files were written.
std::string plural(long n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// An empty list gives false for either value of repairable.
bool touches(const std::vector<Problem>& problems, bool repairable) {
  return std::any_of(problems.begin(), problems.end(), [&](const Problem& q) { return q.repairable == repairable; });
}

void printProblems(const std::vector<Problem>& problems, std::ostream& out) {
  for (const Problem& q : problems) out << problemText(q) << "\n";
}

} // namespace

// args[0] is the command's own name, so a second element is already one too many.
int checkCommand(Platform& p, const Config&, const CommandArgs& args, std::ostream& out, std::ostream& err) {
  if (args.size() > 1) {
    err << "kavrind check: unexpected argument " << args[1] << "\n";
    return exitUsage;
  }
  std::vector<Problem> problems = checkContestFiles(p);
  printProblems(problems, out);
  if (problems.empty()) {
    out << "check: the contest files keep every rule\n";
    return 0;
  }
  out << "check: " << plural(static_cast<long>(problems.size()), "broken rule", "broken rules") << "\n";
  return exitProblems;
}

int repairCommand(Platform& p, const Config&, const CommandArgs& args, std::ostream& out, std::ostream& err) {
  bool dropDamaged = false;
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--drop-damaged") {
      dropDamaged = true;
    } else {
      err << "kavrind repair: unexpected argument " << args[i] << "\n";
      return exitUsage;
    }
  }
  QsoFile log = readQsoFile(p, logFile);
  // This must come before planning: the plan below is made with DamagedRecords::Drop, so damaged
  // records would be left out without the operator's consent.
  if (!log.damage.empty() && !dropDamaged) {
    printProblems(log.damage, err);
    err << "kavrind repair: 160.txt has damaged records; nothing was changed. Correct them by hand, or run\n"
           "  kavrind repair --drop-damaged\n"
           "to rebuild the log without them (the old files are kept in a backup first).\n";
    return exitProblems;
  }
  std::vector<Problem> before = checkContestFiles(p);
  // Problems that repair cannot mend are still printed and still give exitProblems; only an empty
  // list returns 0.
  if (!touches(before, true)) {
    out << "repair: nothing to repair\n";
    printProblems(before, out);
    return before.empty() ? 0 : exitProblems;
  }
  RepairPlan plan = planRepair(p, log, before, DamagedRecords::Drop);
  std::string folder = applyRepair(p, plan);
  bool told = false;
  // Steps that wrote nothing are reported as unchanged, apart from the two cases skipped here; the
  // backup folder is named once, ahead of the first file written.
  for (const RepairStep& s : plan.steps) {
    if (!s.write) {
      if (s.file == frequencyFile && s.bytes.empty()) continue; // no rig, no frequencies
      if (s.file == baseFile) continue; // only its partial end is ever repaired
      out << "repair: " << s.file << " unchanged\n";
      continue;
    }
    if (!told) out << "repair: the previous files are kept in " << backupRoot(p) << "/" << folder << "/\n";
    told = true;
    out << "repair: " << s.file << " written anew: " << s.what << "\n";
  }
  // Read again from the files, since problems that are not repairable outlast a repair and must
  // show in the exit code.
  std::vector<Problem> after = checkContestFiles(p);
  if (after.empty()) {
    out << "repair: the contest files keep every rule\n";
    return 0;
  }
  out << "repair: left as they are:\n";
  printProblems(after, out);
  return exitProblems;
}

} // namespace kavrin
