// checks.cpp -- while a QSO is entered: is the station already in the log, is its entity a
// new multiplier, is its county; and the county the all-time base knows for the call. These
// find and decide; screen/announce.cpp shows and sounds what they found.
#include "analysis/analysis.h"

namespace kavrin {

bool isInvalidEntity(std::string_view dxcc) { return dxcc == "T0" || dxcc == "X5"; }

bool callTooShort(std::string_view call) { return call.size() < shortestCall; }

EditedCall judgeEditedCall(std::string_view call, long sameStation) {
  if (callTooShort(call)) return EditedCall::TooShort;
  return sameStation != 0 ? EditedCall::AlreadyWorked : EditedCall::Fine;
}

EntityCheck checkEntity(Platform& p, const Field<5>& dxcc) {
  EntityCheck c;
  c.news = listHolds(p, dxccListFile, dxcc) ? EntityNews::Listed : EntityNews::New;
  c.mark = c.news == EntityNews::New ? "2" : "0";
  return c;
}

CountyCheck checkCounty(Platform& p, const CountyQuestion& q, const CountyLookups& ask) {
  CountyCheck c;
  if (q.county.blank()) {
    c.mark = "0";
    return c;
  }
  bool flag = q.previousFlag; // what the scan below leaves untouched stays as it was
  {
    RecordFile list(p, countyListFile, workedEntryLength);
    long n = list.wholeCount();
    if (n == 0) flag = true;
    for (long i = 1; i <= n; ++i) {
      if (list.readEntry(i) != q.county) {
        flag = true;
        continue;
      }
      if (!q.editing) {
        flag = false;
      } else if (q.editedRecord > 1) {
        // QSOs before the edited one: the first with the pair clears the flag, else it is set.
        flag = ask.pairBeforeEdited() == 0;
      }
      break;
    }
  }
  if (flag) {
    c.news = CountyNews::NewCode;
    c.mark = "1";
    return c;
  }
  // The code is listed already: it counts again only under an entity it was not worked with.
  if (ask.countyUnderEntity() != 0) {
    c.mark = "0";
    return c;
  }
  c.news = CountyNews::NewUnderEntity;
  c.mark = "1";
  c.appendCode = !isInvalidEntity(q.entity);
  return c;
}

} // namespace kavrin
