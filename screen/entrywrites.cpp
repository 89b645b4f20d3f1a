// entrywrites.cpp -- the list writes of an entry under way: its new entity at the report's
// Enter, and the undo of that when the entry is abandoned or dropped by a restart. The county
// and the QSO go to the files in the core's commit (commitEntry).
#include "screen/program.h"

namespace kavrin {

void appendNewDxcc(Program& p) {
  EntryState& e = p.entry;
  const bool unlisted = e.entityNews == EntityNews::New;
  if (unlisted) appendListEntry(p.platform, dxccListFile, WorkedEntry(p.lookup.lookupDxcc));
  e.dxccListed = unlisted;
}

void takeBackUnstoredEntry(Program& p) {
  EntryState& e = p.entry;
  bool dxcc = e.dxccListed;
  e.dxccListed = false;
  if (dxcc) dropLastListEntry(p.platform, dxccListFile); // file rule 5
}

} // namespace kavrin
