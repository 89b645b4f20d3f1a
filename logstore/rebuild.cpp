// rebuild.cpp -- the log and the lists rebuilt without some of their records, and a logged
// record rewritten in place: the storage half of F2's delete and edit, and the one place
// where the files that follow each QSO (the frequency file) follow the log's rebuild. Every
// rebuild writes "temporer.txt" whole, closes (and so flushes) it, and only then renames it
// over the old file, which stays whole until the new one is complete (file rule 3).
#include "logstore/logstore.h"

namespace kavrin {

std::vector<FoundQso> removeQsosOfCall(Platform& p, const Field<11>& call, const KeptRecord& eachKept) {
  std::vector<FoundQso> removed;
  {
    RecordFile log(p, logFile, qsoRecordLength);
    RecordFile scratch;
    scratch.openScratch(p, scratchFile, qsoRecordLength);
    log.seek(1);
    scratch.seek(1);
    // A window of the log at a time; its kept records go out in short runs through a small
    // buffer of their own (the heirs' marks are set there), so that a delete holds little
    // more than the log's window and the scratch file's write-behind run.
    const long n = log.wholeCount();
    const size_t length = qsoRecordLength;
    long kept = 0;
    QsoRunWriter out(scratch);
    for (long i = 1; i <= n;) {
      long got = 0;
      const uint8_t* run = log.readRecords(i, n - i + 1, got);
      if (got == 0) break; // cut short since it was opened
      for (long k = 0; k < got; ++k, ++i) {
        const uint8_t* image = run + static_cast<size_t>(k) * length;
        if (std::memcmp(image + qsoAt.call, call.b.data(), call.width) == 0) {
          removed.push_back({i, decodeQso(image)});
          continue;
        }
        uint8_t* into = out.add();
        std::memcpy(into, image, length);
        ++kept;
        if (eachKept) eachKept(kept, into);
      }
    }
    out.finish();
    log.close();
    scratch.close();
  }
  replaceFile(p, scratchFile, logFile);
  // After the log: a stop between the two leaves records of no QSO, which count for nothing.
  dropFrequenciesOfCall(p, call);
  return removed;
}

long rebuildListWithout(Platform& p, std::string_view listName, const WorkedEntry& value, ListDrop which,
                        const WorkedEntry* appended) {
  RecordFile list(p, listName, workedEntryLength);
  RecordFile scratch;
  scratch.openScratch(p, scratchFile, workedEntryLength);
  list.seek(1);
  scratch.seek(1);
  long n = list.wholeCount(), dropped = 0;
  for (long i = 1; i <= n; ++i) {
    WorkedEntry entry = list.readEntry(i);
    if (entry == value && (which == ListDrop::Every || dropped == 0))
      ++dropped;
    else
      scratch.writeNext(reinterpret_cast<const uint8_t*>(entry.b.data()));
  }
  // The rebuilt list holds whole entries only, so an append would put the entry here too.
  if (appended) scratch.writeNext(reinterpret_cast<const uint8_t*>(appended->b.data()));
  list.close();
  scratch.close();
  replaceFile(p, scratchFile, listName);
  return dropped;
}

long countListEntries(Platform& p, std::string_view listName, const WorkedEntry& value) {
  RecordFile list(p, listName, workedEntryLength);
  long n = list.wholeCount(), listed = 0;
  for (long i = 1; i <= n; ++i)
    if (list.readEntry(i) == value) ++listed;
  list.close();
  return listed;
}

QsoRecord readLoggedQso(Platform& p, long record) {
  RecordFile log(p, logFile, qsoRecordLength);
  QsoRecord r = log.readQso(record);
  log.close();
  return r;
}

void writeLoggedQso(Platform& p, long record, const QsoRecord& r) {
  RecordFile log(p, logFile, qsoRecordLength);
  log.writeQso(record, r);
  log.close();
}

void storeEditedQso(Platform& p, long record, const QsoRecord& old, const QsoRecord& edited) {
  beginFrequencyEdit(p, old, edited);
  writeLoggedQso(p, record, edited);
  endFrequencyEdit(p, old, edited);
}

} // namespace kavrin
