// startcheck.cpp -- the contest files at each start of the logger: what a stop in the middle
// of a commit, a delete or an edit left behind (a list entry without its QSO, a mark not
// handed on, a stale score, a partial last record) is set right from the log before the
// totals are shown, with the old files kept in a backup.
#include <algorithm>

#include "analysis/analysis.h"

namespace kavrin {

namespace {

std::string joined(const std::vector<std::string>& items) {
  std::string s;
  for (size_t i = 0; i < items.size(); ++i) s += (i ? ", " : "") + items[i];
  return s;
}

// "Repaired: marks, dxcc.txt, score; old files: backup/2026-12-23T120530"; the folder gives
// way first when the line would be longer than the screen.
std::string repairedText(const RepairPlan& plan, const std::string& folder) {
  std::vector<std::string> items;
  if (plan.setAside) items.push_back("partial last record set aside");
  const char* names[] = {"marks", dxccListFile, countyListFile, "score", "frequencies"};
  for (size_t i = 0; i < plan.steps.size(); ++i) {
    if (!plan.steps[i].write) continue;
    if (i == 0 && plan.remarked.empty()) continue; // 160.txt lost only its partial end
    items.push_back(names[i]);
  }
  std::string what = "Repaired: " + joined(items);
  std::string full = what + "; old files: " + std::string(backupFolder) + "/" + folder;
  return full.size() <= 80 ? full : what + "; old files in " + std::string(backupFolder) + "/";
}

std::string wholeCheck(Platform& p);

} // namespace

StartCheck checkFilesAtStartUp(Platform& p) {
  if (checkedFilesAsLeft(p)) return {"", StartCheckWay::AsLeft};
  if (std::optional<Checkpoint> c = readCheckpoint(p)) {
    if (p.sameBackup.empty()) { // the backup at start compares by the looks too
      p.sameBackup = c->backup;
      p.sameBackupLooks = c->backupLooks;
    }
    if (checkpointHolds(p, *c)) {
      followCheckedFiles(p);
      return {"", StartCheckWay::Checkpoint};
    }
  }
  forgetCheckedFiles(p);
  return {wholeCheck(p), StartCheckWay::Whole};
}

std::string checkAtStartUp(Platform& p) { return checkFilesAtStartUp(p).notice; }

namespace {

// What a stop between the steps of an operation left is set right here (file rule 6).
std::string wholeCheck(Platform& p) {
  QsoFile log = readQsoFile(p, logFile);
  std::vector<Problem> problems = checkRepairable(p, log);
  std::vector<long> damaged;
  for (const Problem& q : log.damage)
    if (q.record <= log.wholeRecords) damaged.push_back(q.record);
  RepairPlan plan = planRepair(p, log, problems, damaged.empty() ? DamagedRecords::Drop : DamagedRecords::Keep);

  std::string notice;
  if (plan.writes()) {
    std::string folder;
    try {
      folder = makeBackup(p);
    } catch (const PlatformError& e) {
      // Without a copy of the old files nothing is rewritten; the operator can repair later.
      return ("Not repaired: " + std::string(e.what())).substr(0, 80);
    }
    writeRepair(p, plan);
    notice = repairedText(plan, folder);
  }
  // Sound now: nothing was wrong, or everything wrong was set right.
  bool sound = damaged.empty() && std::all_of(problems.begin(), problems.end(), [](const Problem& q) { return q.repairable; }) &&
               (problems.empty() || plan.writes());
  if (sound) followCheckedFiles(p);
  if (!damaged.empty()) {
    std::string first = std::to_string(damaged.front());
    std::string damage = damaged.size() == 1
                             ? "160.txt record " + first + " is damaged and kept as it is: see kavrind check"
                             : "160.txt: " + std::to_string(damaged.size()) + " damaged records (the first is " +
                                   first + ") kept as they are: see kavrind check";
    notice = notice.empty() ? damage : notice.substr(0, notice.find(';')) + "; " + damage;
  }
  // An F1 that a stop cut short between the archive and the emptying: the next F1 will not
  // archive the log twice, and the operator learns why the contest is still there.
  if (notice.empty() && logIsArchived(p)) notice = "This log is in kavrin.log already (an F1 cut short): F1 adds it no more";
  return notice.substr(0, 80);
}

} // namespace

} // namespace kavrin
