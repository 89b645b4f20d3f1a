// marks.cpp -- the multiplier marks (their rules are stated in analysis.h): after an edit, the
// marks of the QSO's new entity and county are settled on the first QSO of each entity and of
// each pair (the edited QSO still holds its old values in 160.txt while these run; the edit
// writes the new record afterwards); and planMarks, the marks a whole log calls for.
#include <map>
#include <set>

#include "analysis/analysis.h"

namespace kavrin {

MarkSettling settleCountyMarkAfterEdit(Platform& p, long record, const QsoRecord& edited) {
  MarkSettling done;
  if (edited.county.blank()) return done;
  RecordFile log(p, logFile, qsoRecordLength);
  long n = log.wholeCount();
  // An earlier QSO with the pair keeps (or takes) the mark.
  for (long i = 1; i < record && i <= n; ++i) {
    QsoRecord q = log.readQso(i);
    if (q.county != edited.county || q.dxcc != edited.dxcc) continue;
    q.countyMark = "1";
    log.writeQso(i, q);
    log.close();
    done.earlier = i;
    return done;
  }
  done.marked = true;
  // A later QSO with the pair gives the mark up; the pair is listed through it already.
  for (long i = record + 1; i <= n; ++i) {
    QsoRecord q = log.readQso(i);
    if (q.county != edited.county || q.dxcc != edited.dxcc) continue;
    q.countyMark = "0";
    log.writeQso(i, q);
    log.close();
    done.unmarked = i;
    return done;
  }
  log.close();
  appendListEntry(p, countyListFile, edited.county);
  done.listed = true;
  return done;
}

MarkSettling settleDxccMarkAfterEdit(Platform& p, long record, const QsoRecord& edited) {
  MarkSettling done;
  RecordFile log(p, logFile, qsoRecordLength);
  long n = log.wholeCount();
  for (long i = 1; i < record && i <= n; ++i) {
    if (log.readQso(i).dxcc != edited.dxcc) continue;
    log.close();
    done.earlier = i; // an earlier QSO counts the entity
    return done;
  }
  done.marked = true;
  // The edited QSO now comes first: the later QSO that carried the mark gives it up. The
  // entity is listed already.
  for (long i = record + 1; i <= n; ++i) {
    QsoRecord q = log.readQso(i);
    if (q.dxcc != edited.dxcc) continue;
    q.dxccMark = "0";
    log.writeQso(i, q);
    done.unmarked = i;
    break;
  }
  log.close();
  return done;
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
