// edit.cpp -- an edited QSO stored in place of the old one. When its entity or its county
// changed, the marks of the old values are handed on first, then those of the new values
// settled, so that they stand on the first QSO of each entity and of each pair of entity and
// county.
#include "analysis/analysis.h"
#include "logstore/logstore.h"

namespace kavrin {

namespace {

bool carriesDxccMark(const QsoRecord& q) { return q.dxccMark.view() == "2"; }
bool carriesCountyMark(const QsoRecord& q) { return q.countyMark.view() == "1"; }

// The record written in place; the QSO's frequency follows a new call, date or time.
void storeQso(Platform& p, long record, const QsoRecord& old, const QsoRecord& r) {
  beginFrequencyEdit(p, old, r);
  RecordFile log(p, logFile, qsoRecordLength);
  log.writeQso(record, r);
  log.close();
  endFrequencyEdit(p, old, r);
}

} // namespace

QsoRecord readLoggedQso(Platform& p, long record) {
  RecordFile log(p, logFile, qsoRecordLength);
  QsoRecord r = log.readQso(record);
  log.close();
  return r;
}

EditCommit commitEditedQso(Platform& p, long record, const QsoRecord& old, const QsoRecord& edited,
                           std::string_view listedEntity, const std::function<void()>& countyMarkHandedOn) {
  EditCommit done;
  done.written = edited;
  if (edited.dxcc == old.dxcc && edited.county == old.county) {
    // Same entity, same county: the marks stay, the lists and the other QSOs are untouched.
    done.written.dxccMark = old.dxccMark;
    done.written.countyMark = old.countyMark;
    storeQso(p, record, old, done.written);
    return done;
  }
  done.marksMoved = true;
  if (carriesDxccMark(old)) done.oldDxcc = passDxccMarkAfterEdit(p, record, old);
  if (carriesCountyMark(old)) {
    done.oldCounty = passCountyMarkAfterEdit(p, record, old);
    if (countyMarkHandedOn) countyMarkHandedOn();
  }
  done.dxccListed = !listHolds(p, dxccListFile, edited.dxcc);
  done.county = settleCountyMarkAfterEdit(p, record, edited);
  done.written.countyMark = done.county.marked ? "1" : "0";
  if (done.dxccListed) {
    appendListEntry(p, dxccListFile, WorkedEntry(listedEntity));
    done.written.dxccMark = "2";
  } else {
    done.dxcc = settleDxccMarkAfterEdit(p, record, edited);
    done.written.dxccMark = done.dxcc.marked ? "2" : "0";
  }
  storeQso(p, record, old, done.written);
  return done;
}

} // namespace kavrin
