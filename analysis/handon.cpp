// handon.cpp -- F2's delete and the commit of an edit: the QSOs leave the log or change their
// values, and the multiplier marks they carried are handed on to the next QSO that qualifies,
// by the mark rules of analysis.h. The files are rebuilt and rewritten through logstore/.
#include <algorithm>
#include <vector>

#include "analysis/analysis.h"

namespace kavrin {

bool QsoMatch::operator()(const uint8_t* image) const {
  return std::memcmp(image + 13, dxcc.b.data(), 5) == 0 && (!withCounty || std::memcmp(image + 56, county.b.data(), 5) == 0);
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
    if (std::memcmp(image + 56, k.b.data(), 5) != 0 || image[62] != static_cast<uint8_t>(countyMarked[0])) return;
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

// The DXCC mark of a deleted QSO: its entity leaves dxcc.txt, and the first remaining QSO of
// that entity takes the mark and puts the entity back at the end of the list. The log is read
// once; the list is written before the mark, as the list's rebuild and append were.
MarkHandOn passDxccMarkOf(Platform& p, const QsoRecord& gone) {
  MarkHandOn done{gone.dxcc};
  RecordFile log(p, logFile, qsoRecordLength);
  QsoRecord heir;
  done.heir = findFirstQso(log, 1, log.wholeCount(), sameEntity(gone), heir);
  done.entriesRemoved =
      rebuildListWithout(p, dxccListFile, gone.dxcc, ListDrop::Every, done.heir != 0 ? &gone.dxcc : nullptr);
  if (done.heir != 0) {
    done.entryAppended = true;
    setMark(log, done.heir, heir, &QsoRecord::dxccMark, dxccMarked);
  }
  log.close();
  return done;
}

// The county mark of a deleted QSO: one entry of its county leaves county.txt, and the first
// remaining QSO with the same county under the same entity takes the mark and the entry. One
// pass over the log counts the marked pairs and finds that QSO.
MarkHandOn passCountyMarkOf(Platform& p, const QsoRecord& gone) {
  MarkHandOn done{gone.county};
  RecordFile log(p, logFile, qsoRecordLength);
  MarkedPairs pairs;
  QsoRecord heir;
  QsoMatch pair = samePair(gone);
  long n = log.wholeCount();
  QsoImage img;
  for (long i = 1; i <= n; ++i) {
    log.read(i, img.data());
    pairs.count(img.data(), gone.county);
    if (done.heir == 0 && pair(img.data())) {
      done.heir = i;
      heir = decodeQso(img.data());
    }
  }
  // Without an entry removed the heir has none of its own to take.
  if (!countyEntryStays(p, gone.dxcc, gone.county, pairs)) {
    done.entriesRemoved =
        rebuildListWithout(p, countyListFile, gone.county, ListDrop::First, done.heir != 0 ? &gone.county : nullptr);
    done.entryAppended = done.heir != 0;
  }
  if (done.heir != 0) setMark(log, done.heir, heir, &QsoRecord::countyMark, countyMarked);
  log.close();
  return done;
}

} // namespace

DeletedQsos deleteQso(Platform& p, Indexes& x, const FoundQso& found) {
  syncPendingFiles(p); // file rule 2
  bool keepIndex = logIndexInStep(p, x);
  DeletedQsos done;
  // One directory sync after the last rename instead of one per rename (file rule 4). A crash
  // before it leaves each file whole, old or new; the start-up check repairs marks and lists
  // that do not match, as after a stop between the rebuilds (file rule 6).
  DirectorySyncBatch renames(p);
  // Every QSO with the found call goes; the others keep their order. A second QSO with the
  // call is rare (the entry refuses it), but when one carries a mark of its own, that mark is
  // handed on as well, so that no list entry is left without its QSO.
  done.removed = removeQsosOfCall(p, found.qso.call);
  std::vector<QsoRecord> alsoMarked;
  for (const FoundQso& r : done.removed)
    if (r.record != found.record && (carriesDxccMark(r.qso) || carriesCountyMark(r.qso))) alsoMarked.push_back(r.qso);

  if (carriesDxccMark(found.qso)) done.dxccMarks.push_back(passDxccMarkOf(p, found.qso));
  for (const QsoRecord& q : alsoMarked)
    if (carriesDxccMark(q)) done.dxccMarks.push_back(passDxccMarkOf(p, q));
  if (carriesCountyMark(found.qso)) done.countyMarks.push_back(passCountyMarkOf(p, found.qso));
  for (const QsoRecord& q : alsoMarked)
    if (carriesCountyMark(q)) done.countyMarks.push_back(passCountyMarkOf(p, q));
  renames.finish();
  if (keepIndex) noteDeletedQsos(p, x, done.removed);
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
