// entrywrites.cpp -- the writes of an entry (the new entity, the new county, the QSO) from the
// entry line's state, and the undo of the list additions when an entry is abandoned or dropped
// by a restart.
#include "screen/program.h"

namespace kavrin {

void appendQso(Program& p) {
  // The frequency first, unsynced: a stop before the record leaves a frequency of no QSO.
  if (long long hz = qsoFrequency(p); hz > 0) {
    writeQsoFrequency(p.platform, p.entry.work, hz);
    noteFrequencyWritten(p);
  }
  long n = appendQsoRecord(p.platform, p.entry.work);
  noteAppendedQso(p, n, p.entry.work);
}

void appendNewDxcc(Program& p) {
  if (p.entry.newDxccFlag) appendListEntry(p.platform, dxccListFile, WorkedEntry(p.lookup.lookupDxcc));
}

void appendNewCounty(Program& p) {
  if (p.entry.newCountyFlag) appendListEntry(p.platform, countyListFile, p.entry.work.county);
}

void dropLastCountyEntry(Program& p) {
  if (p.entry.newCountyFlag) dropLastListEntry(p.platform, countyListFile);
}

void dropLastDxccEntry(Program& p) {
  if (p.entry.newDxccFlag) dropLastListEntry(p.platform, dxccListFile);
}

void takeBackUnstoredEntry(Program& p) {
  EntryState& e = p.entry;
  bool dxcc = e.dxccListed, county = e.countyListed;
  e.dxccListed = e.countyListed = false;
  if (dxcc) dropLastListEntry(p.platform, dxccListFile);
  if (county) dropLastListEntry(p.platform, countyListFile);
}

} // namespace kavrin
