// commit.cpp -- the QSO of an entry stored: the score's limit asked first, then its new
// county listed, the record appended and flushed, and the log index told.
#include "analysis/indexes.h"

namespace kavrin {

EntryCommit commitEntry(Platform& p, Indexes& x, const QsoRecord& qso, bool listCounty, long long hz) {
  EntryCommit done;
  // The lists may have grown since the call was taken (a new entity); nothing is stored
  // unless the score can count it.
  if (!scoreLimitAfter(p, 0, listCounty ? 1 : 0).empty()) return done;
  if (listCounty) appendListEntry(p, countyListFile, qso.county);
  try {
    if (frequencyInBand(hz)) { // before the record, unsynced (file rule 7); none off the band
      writeQsoFrequency(p, qso, hz);
      done.frequencyWritten = true;
    }
    done.record = appendQsoRecord(p, qso); // file rule 1
  } catch (const PlatformError&) {
    // The county listed for a QSO that is not stored goes again (file rule 5); when that
    // fails too, the start-up check repairs the list (file rule 6).
    if (listCounty) {
      try {
        dropLastListEntry(p, countyListFile);
      } catch (const PlatformError&) {
      }
    }
    throw;
  }
  done.stored = true;
  done.countyListed = listCounty;
  noteAppendedQso(p, x, done.record, qso);
  return done;
}

} // namespace kavrin
