// append.cpp -- the three writes of an entry (the new entity, the new county, the QSO) and
// the undo of the list additions when an entry is abandoned or dropped by a restart.
#include "screen/program.h"

namespace kavrin {

void appendQso(Program& p) {
  RecordFile log(p.platform, logFile, qsoRecordLength);
  long n = log.appendNumber();
  log.writeQso(n, p.entry.work);
  log.close(); // flushed to disk before the screen shows the QSO as logged
  noteAppendedQso(p, n, p.entry.work);
}

void appendNewDxcc(Program& p) {
  if (!p.entry.newDxccFlag) return;
  RecordFile list(p.platform, dxccListFile, workedEntryLength);
  list.writeEntry(list.appendNumber(), WorkedEntry(p.lookup.lookupDxcc));
  list.close();
}

void appendNewCounty(Program& p) {
  if (!p.entry.newCountyFlag) return;
  RecordFile list(p.platform, countyListFile, workedEntryLength);
  list.writeEntry(list.appendNumber(), p.entry.work.county);
  list.close();
}

void dropLastListEntry(Program& p, std::string_view listName) {
  RecordFile list(p.platform, listName, workedEntryLength);
  RecordFile scratch;
  scratch.openScratch(p.platform, listScratchFile, workedEntryLength);
  double keep = list.count() - 1;
  list.seek(1);
  for (long i = 1; i <= keep; ++i) {
    uint8_t entry[workedEntryLength];
    list.readNext(entry);
    scratch.write(i, entry);
  }
  list.close();
  scratch.close();
  replaceFile(p.platform, listScratchFile, listName);
}

void dropLastCountyEntry(Program& p) {
  if (p.entry.newCountyFlag) dropLastListEntry(p, countyListFile);
}

void dropLastDxccEntry(Program& p) {
  if (p.entry.newDxccFlag) dropLastListEntry(p, dxccListFile);
}

void takeBackUnstoredEntry(Program& p) {
  EntryState& e = p.entry;
  bool dxcc = e.dxccListed, county = e.countyListed;
  e.dxccListed = e.countyListed = false;
  if (dxcc) dropLastListEntry(p, dxccListFile);
  if (county) dropLastListEntry(p, countyListFile);
}

} // namespace kavrin
