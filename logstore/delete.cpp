// delete.cpp -- deleting a QSO, rebuilding the log without it, and handing its multiplier
// marks on to the next QSO that qualifies. Every rebuild writes "temporer.txt" whole, closes
// (and so flushes) it, and only then renames it over the old file, which stays whole until
// the new one is complete.
#include <algorithm>
#include <vector>

#include "screen/program.h"

namespace kavrin {

namespace {


// The QSO fields of the work record as after clearing it: what the search put there must not
// reach the next QSO (its ADD value above all).
void forgetFoundQso(Program& p) { p.entry.work = QsoRecord{}; }

// Rewrites a worked list without the entries `drop` says to leave out and, when `heir` is
// given, with that entry at its end: one copy and one flush where a rebuild and an append
// took two. The rebuilt list holds whole entries only, so an append would have put the entry
// at the same place.
template <typename Drop>
void rebuildList(Program& p, std::string_view listName, Drop drop, const WorkedEntry* heir = nullptr) {
  RecordFile list(p.platform, listName, workedEntryLength);
  RecordFile scratch;
  scratch.openScratch(p.platform, scratchFile, workedEntryLength);
  list.seek(1);
  scratch.seek(1);
  long n = list.wholeCount();
  for (long i = 1; i <= n; ++i) {
    WorkedEntry entry = list.readEntry(i);
    if (!drop(entry)) scratch.writeNext(reinterpret_cast<const uint8_t*>(entry.b.data()));
  }
  if (heir) scratch.writeNext(reinterpret_cast<const uint8_t*>(heir->b.data()));
  list.close();
  scratch.close();
  replaceFile(p.platform, scratchFile, listName);
}

// Removes every entry equal to x from dxcc.txt; `heir` as for rebuildList.
void rebuildDxccList(Program& p, const Field<5>& x, const WorkedEntry* heir) {
  rebuildList(p, dxccListFile, [&](const WorkedEntry& entry) { return entry == x; }, heir);
}

// Removes the first entry equal to x from county.txt: the same code stands once per entity it
// counts for. `heir` as for rebuildList.
void rebuildCountyList(Program& p, const Field<5>& x, const WorkedEntry* heir) {
  bool dropped = false;
  rebuildList(p, countyListFile, [&](const WorkedEntry& entry) {
    if (dropped || entry != x) return false;
    dropped = true;
    return true;
  }, heir);
}

// The DXCC mark of a deleted QSO: its entity leaves dxcc.txt, and the first remaining QSO of
// that entity takes the mark and puts the entity back at the end of the list. The log is read
// once; the list is written before the mark, as the list's rebuild and append were.
void passDxccMarkOf(Program& p, const QsoRecord& gone) {
  if (gone.dxccMark.view() != "2") return;
  RecordFile log(p.platform, logFile, qsoRecordLength);
  long n = log.wholeCount(), heir = 0;
  QsoRecord q;
  for (long i = 1; i <= n && heir == 0; ++i) {
    q = log.readQso(i);
    if (q.dxcc == gone.dxcc) heir = i;
  }
  rebuildDxccList(p, gone.dxcc, heir != 0 ? &gone.dxcc : nullptr);
  if (heir != 0) {
    q.dxccMark = "2";
    log.writeQso(heir, q);
  }
  log.close();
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
bool countyEntryStays(Program& p, const Field<5>& d, const Field<5>& k, const MarkedPairs& pairs) {
  if (!isInvalidEntity(d.text()) && pairs.invalid == 0) return false;
  long listed = 0;
  RecordFile list(p.platform, countyListFile, workedEntryLength);
  long n = list.wholeCount();
  for (long i = 1; i <= n; ++i)
    if (list.readEntry(i) == k) ++listed;
  list.close();
  return listed <= std::max(pairs.valid, pairs.invalid > 0 ? 1 : 0);
}

// The county mark of a deleted QSO: one entry of its county leaves county.txt, and the first
// remaining QSO with the same county under the same entity takes the mark and the entry. One
// pass over the log counts the marked pairs and finds that QSO.
void passCountyMarkOf(Program& p, const QsoRecord& gone) {
  if (gone.countyMark.view() != "1") return;
  RecordFile log(p.platform, logFile, qsoRecordLength);
  long n = log.wholeCount(), heir = 0;
  MarkedPairs pairs;
  QsoRecord heirQso;
  for (long i = 1; i <= n; ++i) {
    QsoRecord q = log.readQso(i);
    pairs.count(q, gone.county);
    if (heir == 0 && q.county == gone.county && q.dxcc == gone.dxcc) {
      heir = i;
      heirQso = q;
    }
  }
  // Without an entry removed the heir has none of its own to take.
  if (!countyEntryStays(p, gone.dxcc, gone.county, pairs))
    rebuildCountyList(p, gone.county, heir != 0 ? &gone.county : nullptr);
  if (heir != 0) {
    heirQso.countyMark = "1";
    log.writeQso(heir, heirQso);
  }
  log.close();
}

} // namespace

void deleteSelectedQso(Program& p) {
  EntryState& e = p.entry;
  if (e.callText.empty()) return; // the search found nothing
  for (;;) {
    std::optional<KeyCode> k = waitKey(p.platform, 200);
    if (!k) continue;
    if (*k == keyEsc) { // nothing is written; the found QSO is forgotten as after a delete
      e.selectMode = SelectMode::Off;
      e.searchKey = "";
      forgetFoundQso(p);
      return;
    }
    if (*k == keyEnter) break;
  }
  showMessage(p, "QSO WILL BE DELETED...    ");

  // Every QSO with the selected call goes; the others keep their order. A second QSO with the
  // call is rare (the entry refuses it), but when one carries a mark of its own, that mark is
  // handed on as well, so that no list entry is left without its QSO.
  std::vector<QsoRecord> alsoMarked;
  // One directory sync after the last rename instead of one per rename. The screen shows the
  // delete only after it. A crash before it leaves each file whole, old or new; the start-up
  // check repairs marks and lists that do not match, as after a stop between the rebuilds.
  DirectorySyncBatch renames(p.platform);
  {
    RecordFile log(p.platform, logFile, qsoRecordLength);
    RecordFile scratch;
    scratch.openScratch(p.platform, scratchFile, qsoRecordLength);
    log.seek(1);
    scratch.seek(1);
    long n = log.wholeCount();
    QsoImage img;
    for (long i = 1; i <= n; ++i) {
      log.read(i, img.data());
      if (std::memcmp(img.data() + 1, e.searchKey.b.data(), 11) != 0) {
        scratch.writeNext(img.data());
      } else if (i != e.selectedRecord) {
        QsoRecord q = decodeQso(img.data());
        if (q.dxccMark.view() == "2" || q.countyMark.view() == "1") alsoMarked.push_back(q);
      }
    }
    log.close();
    scratch.close();
  }
  e.searchKey = "";
  replaceFile(p.platform, scratchFile, logFile);

  passDxccMarkAfterDelete(p);
  for (const QsoRecord& q : alsoMarked) passDxccMarkOf(p, q);
  passCountyMarkAfterDelete(p);
  for (const QsoRecord& q : alsoMarked) passCountyMarkOf(p, q);
  renames.finish();

  if (e.selectedRecord == 1) blankWindowRow(p, 13);
  forgetFoundQso(p);
}

void removeDxccFromList(Program& p, const Field<5>& x) { rebuildDxccList(p, x, nullptr); }

void removeCountyFromList(Program& p, const Field<5>& x) { rebuildCountyList(p, x, nullptr); }

void passDxccMarkAfterDelete(Program& p) { passDxccMarkOf(p, p.entry.work); }

void passCountyMarkAfterDelete(Program& p) { passCountyMarkOf(p, p.entry.work); }

void passDxccMarkAfterEdit(Program& p) {
  EntryState& e = p.entry;
  const Field<5> x = e.work.dxcc;
  RecordFile log(p.platform, logFile, qsoRecordLength);
  long n = log.wholeCount();
  for (long i = e.selectedRecord + 1; i <= n; ++i) {
    QsoRecord q = log.readQso(i);
    if (q.dxcc != x) continue;
    q.dxccMark = "2";
    log.writeQso(i, q);
    log.close();
    return; // the entity stays in dxcc.txt
  }
  log.close();
  removeDxccFromList(p, x);
}

void passCountyMarkAfterEdit(Program& p) {
  EntryState& e = p.entry;
  const Field<5> x = e.work.county, d = e.work.dxcc;
  if (x.blank()) return;
  RecordFile log(p.platform, logFile, qsoRecordLength);
  long n = log.wholeCount();
  for (long i = e.selectedRecord + 1; i <= n; ++i) {
    QsoRecord q = log.readQso(i);
    if (q.dxcc != d || q.county != x) continue;
    q.countyMark = "1";
    log.writeQso(i, q);
    log.close();
    return; // the county stays in county.txt
  }
  MarkedPairs pairs; // the edited QSO is not counted
  for (long i = 1; i <= n; ++i)
    if (i != e.selectedRecord) pairs.count(log.readQso(i), x);
  log.close();
  if (!countyEntryStays(p, d, x, pairs)) removeCountyFromList(p, x);
}

} // namespace kavrin
