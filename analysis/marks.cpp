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
  QsoMatch pair = QsoMatch::pairOf(edited);
  RecordFile log(p, logFile, qsoRecordLength);
  // An earlier QSO with the pair keeps (or takes) the mark.
  done.earlier = markFirstQso(log, 1, record - 1, pair, &QsoRecord::countyMark, countyMarked);
  if (done.earlier == 0) {
    done.marked = true;
    // A later QSO with the pair gives the mark up; the pair is listed through it already.
    done.unmarked = markFirstQso(log, record + 1, log.wholeCount(), pair, &QsoRecord::countyMark, unmarked);
  }
  log.close();
  if (done.marked && done.unmarked == 0) {
    appendListEntry(p, countyListFile, edited.county);
    done.listed = true;
  }
  return done;
}

MarkSettling settleDxccMarkAfterEdit(Platform& p, long record, const QsoRecord& edited) {
  MarkSettling done;
  QsoMatch entity = QsoMatch::entityOf(edited);
  RecordFile log(p, logFile, qsoRecordLength);
  QsoRecord q;
  done.earlier = findFirstQso(log, 1, record - 1, entity, q); // an earlier QSO counts the entity
  if (done.earlier == 0) {
    done.marked = true;
    // The edited QSO now comes first: the later QSO that carried the mark gives it up. The
    // entity is listed already.
    done.unmarked = markFirstQso(log, record + 1, log.wholeCount(), entity, &QsoRecord::dxccMark, unmarked);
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
    plan.dxccMark.push_back(newEntity ? dxccMarked[0] : unmarked[0]);
    if (newEntity) {
      plan.dxccList.push_back(r.dxcc);
      plan.dxccListFrom.push_back(i);
    }
    bool newPair = !r.county.blank() && pairs.insert({r.dxcc, r.county}).second;
    plan.countyMark.push_back(newPair ? countyMarked[0] : unmarked[0]);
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
