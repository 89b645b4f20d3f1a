// marks.cpp -- after an edit, the marks of the QSO's new entity and county are settled so
// that they stand on the first QSO of each entity and of each pair of entity and county.
// The edited QSO (record e) still holds its old values in 160.txt while these run; the edit
// writes the work record there afterwards.
#include <map>
#include <set>

#include "screen/program.h"

namespace kavrin {

void settleCountyMarkAfterEdit(Program& p) {
  EntryState& e = p.entry;
  QsoRecord& w = e.work;
  if (w.county.blank()) {
    w.countyMark = "0";
    return;
  }
  RecordFile log(p.platform, logFile, qsoRecordLength);
  long n = log.wholeCount();
  // An earlier QSO with the pair keeps (or takes) the mark.
  for (long i = 1; i < e.selectedRecord && i <= n; ++i) {
    QsoRecord q = log.readQso(i);
    if (q.county != w.county || q.dxcc != w.dxcc) continue;
    w.countyMark = "0";
    q.countyMark = "1";
    log.writeQso(i, q);
    log.close();
    return;
  }
  w.countyMark = "1";
  // A later QSO with the pair gives the mark up; the pair is listed through it already.
  for (long i = e.selectedRecord + 1; i <= n; ++i) {
    QsoRecord q = log.readQso(i);
    if (q.county != w.county || q.dxcc != w.dxcc) continue;
    q.countyMark = "0";
    log.writeQso(i, q);
    log.close();
    return;
  }
  log.close();
  e.newCountyFlag = true;
  appendNewCounty(p);
}

void settleDxccMarkAfterEdit(Program& p) {
  EntryState& e = p.entry;
  QsoRecord& w = e.work;
  RecordFile log(p.platform, logFile, qsoRecordLength);
  long n = log.wholeCount();
  w.dxccMark = "2";
  for (long i = 1; i < e.selectedRecord && i <= n; ++i) {
    if (log.readQso(i).dxcc != w.dxcc) continue;
    w.dxccMark = "0"; // an earlier QSO counts the entity
    log.close();
    return;
  }
  // The edited QSO now comes first: the later QSO that carried the mark gives it up. The
  // entity is listed already.
  for (long i = e.selectedRecord + 1; i <= n; ++i) {
    QsoRecord q = log.readQso(i);
    if (q.dxcc != w.dxcc) continue;
    q.dxccMark = "0";
    log.writeQso(i, q);
    break;
  }
  log.close();
}

// The batch form of the mark rules (analysis.h): the marks and lists of a whole log at once,
// for the check and the repair.
MarkPlan planMarks(const std::vector<QsoRecord>& log) {
  MarkPlan plan;
  std::set<WorkedEntry> entities;
  std::set<std::pair<WorkedEntry, WorkedEntry>> pairs;
  std::map<WorkedEntry, int> listed; // county.txt as it grows
  for (size_t i = 0; i < log.size(); ++i) {
    const QsoRecord& r = log[i];
    bool newEntity = entities.insert(r.dxcc).second;
    plan.dxccMark.push_back(newEntity ? '2' : '0');
    if (newEntity) {
      plan.dxccList.push_back(r.dxcc);
      plan.dxccListFrom.push_back(i);
    }
    bool newPair = !r.county.blank() && pairs.insert({r.dxcc, r.county}).second;
    plan.countyMark.push_back(newPair ? '1' : '0');
    // A county code already listed for another entity counts under T0 or X5 without an entry.
    bool unlisted = newPair && isInvalidEntity(r.dxcc.text()) && listed[r.county] > 0;
    plan.countyUnlisted.push_back(unlisted);
    if (newPair && !unlisted) {
      plan.countyList.push_back(r.county);
      plan.countyListFrom.push_back(i);
      ++listed[r.county];
    }
  }
  return plan;
}

} // namespace kavrin
