// select.cpp -- F2: whether the log holds a QSO at all, and the QSO of a call.
#include "logstore/logstore.h"

namespace kavrin {

bool logIsEmpty(Platform& p) {
  RecordFile log(p, logFile, qsoRecordLength);
  bool empty = log.byteLength() == 0;
  log.close();
  return empty;
}

FoundQso findQsoOfCall(Platform& p, const Field<11>& call) {
  // The search reads into a record of its own: the NUL record past the end is never decoded.
  QsoImage img;
  FoundQso found;
  RecordFile log(p, logFile, qsoRecordLength);
  log.seek(1);
  do {
    log.readNext(img.data());
    if (!log.atEnd() && std::memcmp(img.data() + qsoAt.call, call.b.data(), call.width) == 0) {
      found.record = log.position() - 1;
      found.qso = decodeQso(img.data());
      break;
    }
  } while (!log.atEnd());
  log.close();
  return found;
}

} // namespace kavrin
