// checks.cpp -- while a QSO is entered: is the station already in the log, is its entity a
// new multiplier, is its county; and the county the all-time base knows for the call. These
// find and decide; screen/announce.cpp shows and sounds what they found.
#include <algorithm>

#include "analysis/indexes.h"

namespace kavrin {

bool isInvalidEntity(std::string_view dxcc) { return dxcc == "T0" || dxcc == "X5"; }

bool callTooShort(std::string_view call) { return call.size() < shortestCall; }

long findDuplicate(Platform& p, Indexes& x, std::string_view call) {
  return findSameStation(p, x, call, workedDesignators);
}

EditedCall judgeEditedCall(Platform& p, Indexes& x, std::string_view call, long edited) {
  if (callTooShort(call)) return EditedCall::TooShort;
  if (findSameStation(p, x, call, portableDesignators, edited) != 0) return EditedCall::AlreadyWorked;
  return EditedCall::Fine;
}

EntityCheck checkEntity(Platform& p, const Field<5>& dxcc) {
  EntityCheck c;
  c.news = listHolds(p, dxccListFile, dxcc) ? EntityNews::Listed : EntityNews::New;
  c.mark = c.news == EntityNews::New ? dxccMarked : unmarked;
  return c;
}

ProposedCounty findProposedCounty(Platform& p, Indexes& x, std::string_view call) {
  ProposedCounty c;
  c.found = findBaseCounty(p, x, call, c.county);
  return c;
}

namespace {

// listHolds for county.txt, from the copy in memory while the file stays as it was read.
bool countyListHolds(Platform& p, Indexes& x, const WorkedEntry& county) {
  ListCache& c = x.countyList;
  FileStamp now = stampFile(p, countyListFile);
  if (!now.exists) {
    c = {};
    return listHolds(p, countyListFile, county); // which makes the missing list, empty
  }
  if (!c.built || !(c.stamp == now)) {
    c = {};
    RecordFile list;
    list.openReadOnly(p, countyListFile, workedEntryLength);
    long n = list.wholeCount();
    for (long i = 1; i <= n; ++i) c.entries.push_back(list.readEntry(i));
    list.close();
    c.stamp = now;
    c.built = true;
  }
  return std::find(c.entries.begin(), c.entries.end(), county) != c.entries.end();
}

} // namespace

CountyCheck checkCounty(Platform& p, Indexes& x, const CountyQuestion& q) {
  CountyCheck c;
  if (q.county.blank()) return c;
  if (!countyListHolds(p, x, q.county)) {
    c.news = CountyNews::NewCode;
    c.mark = countyMarked;
    return c;
  }
  // The code is listed already: it counts again only under an entity it was not worked with.
  if (findCountyUnder(p, x, q.county, q.entity) != 0) return c;
  c.news = CountyNews::NewUnderEntity;
  c.mark = countyMarked;
  c.appendCode = !isInvalidEntity(q.entity);
  return c;
}

} // namespace kavrin
