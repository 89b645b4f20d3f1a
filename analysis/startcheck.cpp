// startcheck.cpp -- the contest files at each start of the logger: what a stop in the middle
// of a commit, a delete or an edit left behind (a list entry without its QSO, a mark not
// handed on, a stale score, a partial last record) is set right from the log before the
// totals are shown, with the old files kept in a backup.
#include <algorithm>
#include <sys/stat.h>

#include "analysis/analysis.h"

namespace kavrin {

namespace {

// What was repaired, each item in a full and a short form.
struct RepairedItem {
  std::string full, brief;
};

std::vector<RepairedItem> repairedItems(const RepairPlan& plan) {
  std::vector<RepairedItem> items;
  if (plan.setAside) items.push_back({"partial last record set aside", "160.txt end"});
  if (plan.baseSetAside) items.push_back({"partial base.txt record set aside", "base.txt end"});
  const RepairedItem names[] = {{"marks", "marks"},       {dxccListFile, dxccListFile}, {countyListFile, countyListFile},
                                {"score", "score"},       {"frequencies", "freqs"}};
  for (size_t i = 0; i < plan.steps.size() && i < std::size(names); ++i) {
    if (!plan.steps[i].write) continue;
    if (i == 0 && plan.remarked.empty()) continue; // 160.txt lost only its partial end
    items.push_back(names[i]);
  }
  // Both lists in one word, for the short form.
  auto at = [&](std::string_view name) {
    return std::find_if(items.begin(), items.end(), [&](const RepairedItem& r) { return r.full == name; });
  };
  if (auto d = at(dxccListFile), c = at(countyListFile); d != items.end() && c != items.end()) {
    d->brief = "lists";
    c->brief.clear();
  }
  return items;
}

std::string joined(const std::vector<RepairedItem>& items, bool brief) {
  std::string s;
  for (const RepairedItem& r : items) {
    const std::string& text = brief ? r.brief : r.full;
    if (!text.empty()) s += (s.empty() ? "" : ", ") + text;
  }
  return s;
}

// The forms of the line, longest first; each names the backup folder, which the operator
// needs to find the old files ("Repaired: marks, dxcc.txt, score; old files: backup/...").
std::vector<std::string> repairedForms(Platform& p, const RepairPlan& plan, const std::string& folder) {
  std::vector<RepairedItem> items = repairedItems(plan);
  std::string where = backupRoot(p) + "/" + folder;
  return {"Repaired: " + joined(items, false) + "; old files: " + where,
          "Repaired: " + joined(items, true) + "; old files: " + where, "Repaired: " + joined(items, true) + "; " + where,
          "Repaired: the log and its files; old files: " + where};
}

// The damaged records kept, longest form first.
std::vector<std::string> damageForms(const std::vector<long>& damaged) {
  std::string first = std::to_string(damaged.front()), count = std::to_string(damaged.size());
  if (damaged.size() == 1)
    return {"160.txt record " + first + " is damaged and kept as it is: see kavrind check",
            "160.txt record " + first + " damaged (see kavrind check)", "160.txt record " + first + " damaged (see check)"};
  return {"160.txt: " + count + " damaged records (the first is " + first + ") kept as they are: see kavrind check",
          "160.txt: " + count + " records damaged (see kavrind check)", "160.txt: " + count + " records damaged (see check)"};
}

std::string firstThatFits(const std::vector<std::string>& forms) {
  for (const std::string& f : forms)
    if (f.size() <= 80) return f;
  return forms.back().substr(0, 80);
}

std::string wholeCheck(Platform& p);

} // namespace

namespace {

// A partial last record of base.txt, which the checkpoint does not follow: its length tells.
bool baseIsTorn(Platform& p) {
  struct stat st{};
  return ::lstat(dataPath(p, baseFile).c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size % qsoRecordLength != 0;
}

StartCheck checkFilesOrTheirCheckpoint(Platform& p) {
  if (baseIsTorn(p)) {
    forgetCheckedFiles(p);
    return {wholeCheck(p), StartCheckWay::Whole};
  }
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

} // namespace

StartCheck checkFilesAtStartUp(Platform& p) {
  StartCheck c = checkFilesOrTheirCheckpoint(p);
  // An F1 that a stop cut short between the archive and the emptying: the next F1 will not
  // archive the log twice, and the operator learns why the contest is still there.
  if (c.notice.empty() && logIsArchived(p))
    c.notice = "This log is in kavrin.log already (an F1 cut short): F1 adds it no more";
  return c;
}

std::string checkAtStartUp(Platform& p) { return checkFilesAtStartUp(p).notice; }

namespace {

// What a stop between the steps of an operation left is set right here (file rule 6).
std::string wholeCheck(Platform& p) {
  // Too long to be a log: named at once, and neither read nor repaired.
  if (std::string why = overlongContestFile(p); !why.empty()) return (why + " (see check)").substr(0, 80);
  QsoFile log = readQsoFile(p, logFile);
  std::vector<Problem> problems = checkRepairable(p, log);
  std::vector<long> damaged;
  for (const Problem& q : log.damage)
    if (q.record <= log.wholeRecords) damaged.push_back(q.record);
  RepairPlan plan = planRepair(p, log, problems, damaged.empty() ? DamagedRecords::Drop : DamagedRecords::Keep);

  std::vector<std::string> repaired;
  if (plan.writes()) {
    std::string folder;
    try {
      folder = makeBackup(p);
    } catch (const PlatformError& e) {
      // Without a copy of the old files nothing is rewritten; the operator can repair later.
      return ("Not repaired: " + std::string(e.what())).substr(0, 80);
    }
    writeRepair(p, plan);
    repaired = repairedForms(p, plan, folder);
  }
  // Sound now: nothing was wrong, or everything wrong was set right.
  bool sound = damaged.empty() && std::all_of(problems.begin(), problems.end(), [](const Problem& q) { return q.repairable; }) &&
               (problems.empty() || plan.writes());
  if (sound) followCheckedFiles(p);
  std::string notice;
  if (damaged.empty()) {
    if (!repaired.empty()) notice = firstThatFits(repaired);
  } else if (repaired.empty()) {
    notice = firstThatFits(damageForms(damaged));
  } else {
    std::vector<std::string> both;
    for (const std::string& d : damageForms(damaged))
      for (const std::string& r : repaired) both.push_back(r + "; " + d);
    std::stable_sort(both.begin(), both.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    notice = firstThatFits(both);
  }
  return notice.substr(0, 80);
}

} // namespace

} // namespace kavrin
