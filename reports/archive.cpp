// archive.cpp -- the archive log kavrin.log, which collects the QSOs of every contest, and
// the emptying of the contest files when a new contest begins.
#include "screen/program.h"

namespace kavrin {

void extendArchiveLog(Program& p) {
  showMessage(p, "EXTEND KAVRIN.LOG... AS    ");
  RecordFile log(p.platform, logFile, qsoRecordLength);
  long n = log.wholeCount();
  RecordFile archive(p.platform, archiveFile, qsoRecordLength);
  archive.seek(archive.appendNumber());
  QsoImage img;
  log.seek(1);
  for (long i = 1; i <= n; ++i) {
    log.readNext(img.data());
    archive.writeNext(img.data());
  }
  log.close();
  archive.close();
}

void resetContestFiles(Program& p) {
  p.lookup.lookupDxcc.clear();
  const std::pair<const char*, int> files[] = {{resultFile, resultRecordLength},
                                               {logFile, qsoRecordLength},
                                               {sortedLogFile, qsoRecordLength},
                                               {dxccListFile, workedEntryLength},
                                               {countyListFile, workedEntryLength}};
  for (auto [name, length] : files) {
    removeFile(p.platform, name);
    RecordFile f(p.platform, name, length);
    f.close();
  }
}

} // namespace kavrin
