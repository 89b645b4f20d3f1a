// append.cpp -- the appends of the contest files: a QSO at the end of the log, an entry at the
// end of a list, and a list without its last entry again.
#include "logstore/logstore.h"

namespace kavrin {

long appendQsoRecord(Platform& p, const QsoRecord& r) {
  RecordFile log(p, logFile, qsoRecordLength);
  long n = log.appendNumber();
  long long whole = static_cast<long long>(log.wholeCount()) * qsoRecordLength;
  try {
    log.writeQso(n, r);
    log.close(); // flushed to disk before the screen shows the QSO as logged (file rule 1)
  } catch (const PlatformError&) {
    // A full disk or the file-size limit may leave part of the record: it goes at once, so
    // that the log ends with its last whole record and the next QSO follows it.
    log.cutBack(whole);
    throw;
  }
  return n;
}

void appendListEntry(Platform& p, std::string_view listName, const WorkedEntry& entry) {
  RecordFile list(p, listName, workedEntryLength);
  list.writeEntry(list.appendNumber(), entry);
  list.close(Flush::Later); // file rule 2
}

bool listHolds(Platform& p, std::string_view listName, const WorkedEntry& entry) {
  RecordFile list(p, listName, workedEntryLength);
  long n = list.wholeCount();
  for (long i = 1; i <= n; ++i)
    if (list.readEntry(i) == entry) return true;
  return false;
}

void dropLastListEntry(Platform& p, std::string_view listName) {
  RecordFile list(p, listName, workedEntryLength);
  RecordFile scratch;
  scratch.openScratch(p, listScratchFile, workedEntryLength);
  double keep = list.count() - 1;
  list.seek(1);
  for (long i = 1; i <= keep; ++i) {
    uint8_t entry[workedEntryLength];
    list.readNext(entry);
    scratch.write(i, entry);
  }
  list.close();
  scratch.close();
  replaceFile(p, listScratchFile, listName); // file rule 3
}

} // namespace kavrin
