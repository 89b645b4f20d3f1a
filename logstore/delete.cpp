// delete.cpp -- deleting a QSO, rebuilding the log without it, and handing its multiplier
// marks on to the next QSO that qualifies. Every rebuild writes "temporer.txt" whole, closes
// (and so flushes) it, and only then renames it over the old file, which stays whole until
// the new one is complete.
#include <algorithm>
#include <vector>

#include "analysis/analysis.h"
#include "logstore/logstore.h"

namespace kavrin {

namespace {

// Rewrites a worked list without the entries `drop` says to leave out and, when `heir` is
// given, with that entry at its end: one copy and one flush where a rebuild and an append
// took two. The rebuilt list holds whole entries only, so an append would have put the entry
// at the same place. Returns the entries left out.
template <typename Drop>
long rebuildList(Platform& p, std::string_view listName, Drop drop, const WorkedEntry* heir = nullptr) {
  RecordFile list(p, listName, workedEntryLength);
  RecordFile scratch;
  scratch.openScratch(p, scratchFile, workedEntryLength);
  list.seek(1);
  scratch.seek(1);
  long n = list.wholeCount(), dropped = 0;
  for (long i = 1; i <= n; ++i) {
    WorkedEntry entry = list.readEntry(i);
    if (drop(entry))
      ++dropped;
    else
      scratch.writeNext(reinterpret_cast<const uint8_t*>(entry.b.data()));
  }
  if (heir) scratch.writeNext(reinterpret_cast<const uint8_t*>(heir->b.data()));
  list.close();
  scratch.close();
  replaceFile(p, scratchFile, listName);
  return dropped;
}

// Removes every entry equal to x from dxcc.txt; `heir` as for rebuildList.
long rebuildDxccList(Platform& p, const Field<5>& x, const WorkedEntry* heir) {
  return rebuildList(p, dxccListFile, [&](const WorkedEntry& entry) { return entry == x; }, heir);
}

// Removes the first entry equal to x from county.txt: the same code stands once per entity it
// counts for. `heir` as for rebuildList.
long rebuildCountyList(Platform& p, const Field<5>& x, const WorkedEntry* heir) {
  bool dropped = false;
  return rebuildList(p, countyListFile, [&](const WorkedEntry& entry) {
    if (dropped || entry != x) return false;
    dropped = true;
    return true;
  }, heir);
}

// The DXCC mark of a deleted QSO: its entity leaves dxcc.txt, and the first remaining QSO of
// that entity takes the mark and puts the entity back at the end of the list. The log is read
// once; the list is written before the mark, as the list's rebuild and append were.
MarkHandOn passDxccMarkOf(Platform& p, const QsoRecord& gone) {
  MarkHandOn done{gone.dxcc};
  RecordFile log(p, logFile, qsoRecordLength);
  long n = log.wholeCount();
  QsoRecord q;
  for (long i = 1; i <= n && done.heir == 0; ++i) {
    q = log.readQso(i);
    if (q.dxcc == gone.dxcc) done.heir = i;
  }
  done.entriesRemoved = rebuildDxccList(p, gone.dxcc, done.heir != 0 ? &gone.dxcc : nullptr);
  if (done.heir != 0) {
    done.entryAppended = true;
    q.dxccMark = "2";
    log.writeQso(done.heir, q);
  }
  log.close();
  return done;
}

// The marked QSOs with county code k, under a valid entity and under T0 or X5.
struct MarkedPairs {
  int valid = 0, invalid = 0;
  void count(const QsoRecord& q, const Field<5>& k) {
    if (q.county != k || q.countyMark.view() != "1") return;
    ++(isInvalidEntity(q.dxcc.text()) ? invalid : valid);
  }
};

// Whether the county.txt entries of code k must all stay when the mark of a pair (d, k) goes.
// Normally one entry belongs to every marked pair, so one goes with it. A pair under T0 or X5
// whose code was listed already when it was logged is marked without an entry of its own;
// where such pairs are involved, an entry goes only when the list holds more of k than the
// other marked QSOs (`pairs`) need: one per pair under a valid entity, and one for the pairs
// under T0 and X5 when they are all that remains.
bool countyEntryStays(Platform& p, const Field<5>& d, const Field<5>& k, const MarkedPairs& pairs) {
  if (!isInvalidEntity(d.text()) && pairs.invalid == 0) return false;
  long listed = 0;
  RecordFile list(p, countyListFile, workedEntryLength);
  long n = list.wholeCount();
  for (long i = 1; i <= n; ++i)
    if (list.readEntry(i) == k) ++listed;
  list.close();
  return listed <= std::max(pairs.valid, pairs.invalid > 0 ? 1 : 0);
}

// The county mark of a deleted QSO: one entry of its county leaves county.txt, and the first
// remaining QSO with the same county under the same entity takes the mark and the entry. One
// pass over the log counts the marked pairs and finds that QSO.
MarkHandOn passCountyMarkOf(Platform& p, const QsoRecord& gone) {
  MarkHandOn done{gone.county};
  RecordFile log(p, logFile, qsoRecordLength);
  long n = log.wholeCount();
  MarkedPairs pairs;
  QsoRecord heirQso;
  for (long i = 1; i <= n; ++i) {
    QsoRecord q = log.readQso(i);
    pairs.count(q, gone.county);
    if (done.heir == 0 && q.county == gone.county && q.dxcc == gone.dxcc) {
      done.heir = i;
      heirQso = q;
    }
  }
  // Without an entry removed the heir has none of its own to take.
  if (!countyEntryStays(p, gone.dxcc, gone.county, pairs)) {
    done.entriesRemoved = rebuildCountyList(p, gone.county, done.heir != 0 ? &gone.county : nullptr);
    done.entryAppended = done.heir != 0;
  }
  if (done.heir != 0) {
    heirQso.countyMark = "1";
    log.writeQso(done.heir, heirQso);
  }
  log.close();
  return done;
}

bool carriesDxccMark(const QsoRecord& q) { return q.dxccMark.view() == "2"; }
bool carriesCountyMark(const QsoRecord& q) { return q.countyMark.view() == "1"; }

} // namespace

DeletedQsos deleteQso(Platform& p, const FoundQso& found) {
  DeletedQsos done;
  // Every QSO with the found call goes; the others keep their order. A second QSO with the
  // call is rare (the entry refuses it), but when one carries a mark of its own, that mark is
  // handed on as well, so that no list entry is left without its QSO.
  std::vector<QsoRecord> alsoMarked;
  // One directory sync after the last rename instead of one per rename. A crash before it
  // leaves each file whole, old or new; the start-up check repairs marks and lists that do
  // not match, as after a stop between the rebuilds.
  DirectorySyncBatch renames(p);
  {
    RecordFile log(p, logFile, qsoRecordLength);
    RecordFile scratch;
    scratch.openScratch(p, scratchFile, qsoRecordLength);
    log.seek(1);
    scratch.seek(1);
    long n = log.wholeCount();
    QsoImage img;
    for (long i = 1; i <= n; ++i) {
      log.read(i, img.data());
      if (std::memcmp(img.data() + 1, found.qso.call.b.data(), found.qso.call.b.size()) != 0) {
        scratch.writeNext(img.data());
        continue;
      }
      QsoRecord q = decodeQso(img.data());
      done.removed.push_back({i, q});
      if (i != found.record && (carriesDxccMark(q) || carriesCountyMark(q))) alsoMarked.push_back(q);
    }
    log.close();
    scratch.close();
  }
  replaceFile(p, scratchFile, logFile);
  // After the log: a stop between the two leaves records of no QSO, which count for nothing.
  dropFrequenciesOfCall(p, found.qso.call);

  if (carriesDxccMark(found.qso)) done.dxccMarks.push_back(passDxccMarkOf(p, found.qso));
  for (const QsoRecord& q : alsoMarked)
    if (carriesDxccMark(q)) done.dxccMarks.push_back(passDxccMarkOf(p, q));
  if (carriesCountyMark(found.qso)) done.countyMarks.push_back(passCountyMarkOf(p, found.qso));
  for (const QsoRecord& q : alsoMarked)
    if (carriesCountyMark(q)) done.countyMarks.push_back(passCountyMarkOf(p, q));
  renames.finish();
  return done;
}

MarkHandOn passDxccMarkAfterEdit(Platform& p, long record, const QsoRecord& old) {
  MarkHandOn done{old.dxcc};
  RecordFile log(p, logFile, qsoRecordLength);
  long n = log.wholeCount();
  for (long i = record + 1; i <= n; ++i) {
    QsoRecord q = log.readQso(i);
    if (q.dxcc != old.dxcc) continue;
    q.dxccMark = "2";
    log.writeQso(i, q);
    log.close();
    done.heir = i;
    return done; // the entity stays in dxcc.txt
  }
  log.close();
  done.entriesRemoved = rebuildDxccList(p, old.dxcc, nullptr);
  return done;
}

MarkHandOn passCountyMarkAfterEdit(Platform& p, long record, const QsoRecord& old) {
  MarkHandOn done{old.county};
  if (old.county.blank()) return done;
  RecordFile log(p, logFile, qsoRecordLength);
  long n = log.wholeCount();
  for (long i = record + 1; i <= n; ++i) {
    QsoRecord q = log.readQso(i);
    if (q.dxcc != old.dxcc || q.county != old.county) continue;
    q.countyMark = "1";
    log.writeQso(i, q);
    log.close();
    done.heir = i;
    return done; // the county stays in county.txt
  }
  MarkedPairs pairs; // the edited QSO is not counted
  for (long i = 1; i <= n; ++i)
    if (i != record) pairs.count(log.readQso(i), old.county);
  log.close();
  if (!countyEntryStays(p, old.dxcc, old.county, pairs))
    done.entriesRemoved = rebuildCountyList(p, old.county, nullptr);
  return done;
}

} // namespace kavrin
