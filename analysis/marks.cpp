// marks.cpp -- after an edit, the marks of the QSO's new entity and county are settled so
// that they stand on the first QSO of each entity and of each pair of entity and county.
// The edited QSO (record e) still holds its old values in 160.txt while these run; the edit
// writes the work record there afterwards.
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

} // namespace kavrin
