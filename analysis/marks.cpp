// marks.cpp -- after an edit, the marks of the QSO's new entity and county are settled so
// that they stand on the first QSO of each entity and of each pair of entity and county.
// The edited QSO (record `record`) still holds its old values in 160.txt while these run;
// the edit writes the new record there afterwards.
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

} // namespace kavrin
