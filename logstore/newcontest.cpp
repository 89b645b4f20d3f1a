// newcontest.cpp -- the files of a new contest: the log appended to the archive kavrin.log,
// which collects the QSOs of every contest, and the contest files emptied.
#include "logstore/logstore.h"

namespace kavrin {

long appendLogToArchive(Platform& p) {
  syncPendingFiles(p); // file rule 2
  RecordFile log(p, logFile, qsoRecordLength);
  long n = log.wholeCount();
  RecordFile archive(p, archiveFile, qsoRecordLength);
  archive.seek(archive.appendNumber());
  QsoImage img;
  log.seek(1);
  for (long i = 1; i <= n; ++i) {
    log.readNext(img.data());
    archive.writeNext(img.data());
  }
  log.close();
  archive.close();
  appendFrequenciesToArchive(p); // after the QSOs: a stop between leaves them without, never wrong
  return n;
}

void emptyContestFiles(Platform& p) {
  // Each removed and made again, empty; the length of a record plays no part in an empty
  // file, so one serves for the lists, the logs and result.txt alike.
  constexpr int anyLength = 1;
  for (const char* name : {resultFile, logFile, sortedLogFile, dxccListFile, countyListFile}) {
    removeFile(p, name);
    RecordFile f(p, name, anyLength);
    f.close();
  }
  removeFile(p, frequencyFile); // made again by the first QSO with a frequency
}

} // namespace kavrin
