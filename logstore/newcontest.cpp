// newcontest.cpp -- the files of a new contest: the log appended to the archive kavrin.log,
// which collects the QSOs of every contest, and the contest files emptied.
#include <sys/stat.h>

#include "logstore/logstore.h"

namespace kavrin {

namespace {

long long lengthOf(Platform& p, std::string_view name) { // 0 for a missing file
  struct stat st{};
  return ::lstat(dataPath(p, name).c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : 0;
}

} // namespace

bool logIsArchived(Platform& p) {
  long long whole = lengthOf(p, logFile) / qsoRecordLength * qsoRecordLength;
  return fileEndsWith(p, archiveFile, logFile, whole);
}

ArchiveResult appendLogToArchive(Platform& p) {
  syncPendingFiles(p); // file rule 2
  if (logIsArchived(p)) {
    // The frequencies follow their QSOs; the stop may have come before them or after.
    if (!fileEndsWith(p, archiveFrequencyFile, frequencyFile, lengthOf(p, frequencyFile)))
      appendFrequenciesToArchive(p);
    return {0, true};
  }
  // An F1 that a stop cut short while it appended: the copy starts again where it began,
  // over what it had written, so that the archive holds the log once.
  long long resumed = cutShortAppendAt(p, archiveFile, logFile, lengthOf(p, logFile) / qsoRecordLength * qsoRecordLength,
                                       qsoRecordLength);
  RecordFile log(p, logFile, qsoRecordLength);
  long n = log.wholeCount();
  RecordFile archive(p, archiveFile, qsoRecordLength);
  archive.seek(resumed >= 0 ? static_cast<long>(resumed / qsoRecordLength) + 1 : archive.appendNumber());
  QsoImage img;
  log.seek(1);
  for (long i = 1; i <= n; ++i) {
    log.readNext(img.data());
    archive.writeNext(img.data());
  }
  log.close();
  archive.close();
  appendFrequenciesToArchive(p); // after the QSOs: a stop between leaves them without, never wrong
  return {n, false};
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
