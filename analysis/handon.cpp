// handon.cpp -- F2's delete and the commit of an edit: the QSOs leave the log or change their
// values, and the multiplier marks they carried are handed on to the next QSO that qualifies,
// by the mark rules of analysis.h. The files are rebuilt and rewritten through logstore/.
#include <algorithm>
#include <vector>

#include "analysis/indexes.h"

namespace kavrin {

bool QsoMatch::operator()(const uint8_t* image) const {
  return std::memcmp(image + qsoAt.dxcc, dxcc.b.data(), dxcc.width) == 0 &&
         (!withCounty || std::memcmp(image + qsoAt.county, county.b.data(), county.width) == 0);
}

long findFirstQso(RecordFile& log, long from, long to, const QsoMatch& matches, QsoRecord& found) {
  long n = std::min(to, log.wholeCount());
  QsoImage img;
  for (long i = std::max(from, 1L); i <= n; ++i) {
    log.read(i, img.data());
    if (!matches(img.data())) continue;
    found = decodeQso(img.data());
    return i;
  }
  return 0;
}

void setMark(RecordFile& log, long record, QsoRecord& q, Field<1> QsoRecord::*which, std::string_view mark) {
  q.*which = mark;
  log.writeQso(record, q);
}

long markFirstQso(RecordFile& log, long from, long to, const QsoMatch& matches, Field<1> QsoRecord::*which,
                  std::string_view mark) {
  QsoRecord q;
  long found = findFirstQso(log, from, to, matches, q);
  if (found != 0) setMark(log, found, q, which, mark);
  return found;
}

namespace {

QsoMatch sameEntity(const QsoRecord& r) { return QsoMatch::entityOf(r); }
QsoMatch samePair(const QsoRecord& r) { return QsoMatch::pairOf(r); }

// The marked QSOs with county code k, under a valid entity and under T0 or X5, counted from
// the records' bytes.
struct MarkedPairs {
  int valid = 0, invalid = 0;
  void count(const uint8_t* image, const Field<5>& k) {
    if (std::memcmp(image + qsoAt.county, k.b.data(), k.width) != 0 ||
        image[qsoAt.countyMark] != static_cast<uint8_t>(countyMarked[0]))
      return;
    ++(isInvalidEntity(decodeQso(image).dxcc.text()) ? invalid : valid);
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
  return countListEntries(p, countyListFile, k) <= std::max(pairs.valid, pairs.invalid > 0 ? 1 : 0);
}

// The lists after the DXCC mark of a deleted QSO went to `heir` (0 = none): its entity leaves
// dxcc.txt and, with an heir, goes back at the end of the list.
MarkHandOn listDxccHandOn(Platform& p, const QsoRecord& gone, long heir) {
  MarkHandOn done{gone.dxcc};
  done.heir = heir;
  done.entriesRemoved = rebuildListWithout(p, dxccListFile, gone.dxcc, ListDrop::Every, heir != 0 ? &gone.dxcc : nullptr);
  done.entryAppended = heir != 0;
  return done;
}

// The same for the county mark: one entry of its county leaves county.txt and the heir takes
// it, unless the entries must stay for the other marked pairs (`pairs`, the heir not counted).
MarkHandOn listCountyHandOn(Platform& p, const QsoRecord& gone, long heir, const MarkedPairs& pairs) {
  MarkHandOn done{gone.county};
  done.heir = heir;
  // Without an entry removed the heir has none of its own to take.
  if (!countyEntryStays(p, gone.dxcc, gone.county, pairs)) {
    done.entriesRemoved =
        rebuildListWithout(p, countyListFile, gone.county, ListDrop::First, heir != 0 ? &gone.county : nullptr);
    done.entryAppended = heir != 0;
  }
  return done;
}

// The DXCC mark of a deleted QSO handed on after the log's rebuild: the first remaining QSO of
// that entity takes the mark. The log is read once; the list is written before the mark.
MarkHandOn passDxccMarkOf(Platform& p, const QsoRecord& gone) {
  RecordFile log(p, logFile, qsoRecordLength);
  QsoRecord heir;
  long found = findFirstQso(log, 1, log.wholeCount(), sameEntity(gone), heir);
  MarkHandOn done = listDxccHandOn(p, gone, found);
  if (found != 0) setMark(log, found, heir, &QsoRecord::dxccMark, dxccMarked);
  log.close();
  return done;
}

// The county mark the same way: the first remaining QSO with the same county under the same
// entity takes it. One pass over the log counts the marked pairs and finds that QSO.
MarkHandOn passCountyMarkOf(Platform& p, const QsoRecord& gone) {
  RecordFile log(p, logFile, qsoRecordLength);
  MarkedPairs pairs;
  QsoRecord heir;
  QsoMatch pair = samePair(gone);
  long n = log.wholeCount(), found = 0;
  QsoImage img;
  for (long i = 1; i <= n; ++i) {
    log.read(i, img.data());
    pairs.count(img.data(), gone.county);
    if (found == 0 && pair(img.data())) {
      found = i;
      heir = decodeQso(img.data());
    }
  }
  MarkHandOn done = listCountyHandOn(p, gone, found, pairs);
  if (found != 0) setMark(log, found, heir, &QsoRecord::countyMark, countyMarked);
  log.close();
  return done;
}

// A record's mark set in its bytes, as setMark writes it.
void markImage(uint8_t* image, Field<1> QsoRecord::*which, std::string_view mark) {
  QsoRecord q = decodeQso(image);
  q.*which = mark;
  QsoImage out = encodeQso(q);
  std::memcpy(image, out.data(), out.size());
}

// The hand-on of the found QSO's marks within the pass that rebuilds the log: the first QSO
// that stays with its entity takes its DXCC mark, the first with its pair its county mark,
// both set in the records as they are copied, and the marked pairs of its county are counted
// (before the heir's mark). What the passes of passDxccMarkOf and passCountyMarkOf would find
// after the rebuild: the marks they set touch neither the entity, the pair nor a county mark.
struct HeirPass {
  explicit HeirPass(const QsoRecord& q) : gone(q) {}
  const QsoRecord& gone;
  bool dxcc = carriesDxccMark(gone), county = carriesCountyMark(gone); // the marks to hand on
  QsoMatch entity = sameEntity(gone), pair = samePair(gone);
  long dxccHeir = 0, pairFirst = 0; // pairFirst: the first record of the pair, marked or not
  MarkedPairs pairs;
  void see(long n, uint8_t* image) {
    if (county) pairs.count(image, gone.county);
    if (pairFirst == 0 && pair(image)) {
      pairFirst = n;
      if (county) markImage(image, &QsoRecord::countyMark, countyMarked);
    }
    if (dxcc && dxccHeir == 0 && entity(image)) {
      dxccHeir = n;
      markImage(image, &QsoRecord::dxccMark, dxccMarked);
    }
  }
};

} // namespace

DeletedQsos deleteQso(Platform& p, Indexes& x, const FoundQso& found) {
  syncPendingFiles(p); // file rule 2
  bool keepIndex = logIndexInStep(p, x);
  DeletedQsos done;
  // One directory sync after the last rename instead of one per rename (file rule 4). A crash
  // before it leaves each file whole, old or new; the start-up check repairs marks and lists
  // that do not match, as after a stop between the rebuilds (file rule 6).
  DirectorySyncBatch renames(p);
  // Every QSO with the found call goes; the others keep their order. The found QSO's marks go
  // to their heirs in the same pass. A second QSO with the call is rare (the entry refuses
  // it), but when one carries a mark of its own, that mark is handed on as well, after the
  // found one's, so that no list entry is left without its QSO.
  HeirPass heirs(found.qso);
  done.removed = removeQsosOfCall(p, found.qso.call, [&heirs](long n, uint8_t* image) { heirs.see(n, image); });
  std::vector<QsoRecord> alsoMarked;
  for (const FoundQso& r : done.removed)
    if (r.record != found.record && (carriesDxccMark(r.qso) || carriesCountyMark(r.qso))) alsoMarked.push_back(r.qso);

  if (heirs.dxcc) done.dxccMarks.push_back(listDxccHandOn(p, found.qso, heirs.dxccHeir));
  for (const QsoRecord& q : alsoMarked)
    if (carriesDxccMark(q)) done.dxccMarks.push_back(passDxccMarkOf(p, q));
  if (heirs.county) done.countyMarks.push_back(listCountyHandOn(p, found.qso, heirs.pairFirst, heirs.pairs));
  for (const QsoRecord& q : alsoMarked)
    if (carriesCountyMark(q)) done.countyMarks.push_back(passCountyMarkOf(p, q));
  renames.finish();
  // The pass saw where the found QSO's pair begins now; a later hand-on changes no pair.
  if (keepIndex) noteDeletedQsos(p, x, done.removed, PairStart{found.qso.dxcc, found.qso.county, heirs.pairFirst});
  return done;
}

MarkHandOn passDxccMarkAfterEdit(Platform& p, long record, const QsoRecord& old) {
  MarkHandOn done{old.dxcc};
  RecordFile log(p, logFile, qsoRecordLength);
  done.heir = markFirstQso(log, record + 1, log.wholeCount(), sameEntity(old), &QsoRecord::dxccMark, dxccMarked);
  log.close();
  // With an heir the entity stays in dxcc.txt.
  if (done.heir == 0) done.entriesRemoved = rebuildListWithout(p, dxccListFile, old.dxcc, ListDrop::Every);
  return done;
}

MarkHandOn passCountyMarkAfterEdit(Platform& p, long record, const QsoRecord& old) {
  MarkHandOn done{old.county};
  if (old.county.blank()) return done;
  RecordFile log(p, logFile, qsoRecordLength);
  long n = log.wholeCount();
  done.heir = markFirstQso(log, record + 1, n, samePair(old), &QsoRecord::countyMark, countyMarked);
  if (done.heir != 0) {
    log.close();
    return done; // the county stays in county.txt
  }
  MarkedPairs pairs; // the edited QSO is not counted
  QsoImage img;
  for (long i = 1; i <= n; ++i) {
    log.read(i, img.data());
    if (i != record) pairs.count(img.data(), old.county);
  }
  log.close();
  if (!countyEntryStays(p, old.dxcc, old.county, pairs))
    done.entriesRemoved = rebuildListWithout(p, countyListFile, old.county, ListDrop::First);
  return done;
}

EditCommit commitEditedQso(Platform& p, Indexes& x, long record, const QsoRecord& old, const QsoRecord& edited,
                           std::string_view listedEntity, const std::function<void()>& countyMarkHandedOn) {
  syncPendingFiles(p); // file rule 2
  bool keepIndex = logIndexInStep(p, x);
  EditCommit done;
  done.written = edited;
  if (edited.dxcc == old.dxcc && edited.county == old.county) {
    // Same entity, same county: the marks stay, the lists and the other QSOs are untouched.
    done.written.dxccMark = old.dxccMark;
    done.written.countyMark = old.countyMark;
    storeEditedQso(p, record, old, done.written);
    if (keepIndex) noteEditedQso(p, x, record, old, done.written);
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
  done.written.countyMark = done.county.marked ? countyMarked : unmarked;
  if (done.dxccListed) {
    appendListEntry(p, dxccListFile, WorkedEntry(listedEntity));
    done.written.dxccMark = dxccMarked;
  } else {
    done.dxcc = settleDxccMarkAfterEdit(p, record, edited);
    done.written.dxccMark = done.dxcc.marked ? dxccMarked : unmarked;
  }
  storeEditedQso(p, record, old, done.written);
  if (keepIndex) noteEditedQso(p, x, record, old, done.written);
  return done;
}

} // namespace kavrin
