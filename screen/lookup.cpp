// lookup.cpp -- the entity of the typed call into the program's lookup, and the keys of the
// report-sent field: its digits, and P/N to browse the prefix table for another entity.
#include "screen/program.h"

namespace kavrin {

void resolvePrefix(Program& p, std::string_view call) {
  LookupState& l = p.lookup;
  // Every lookup starts empty, so a call that matches nothing never keeps an earlier entity.
  l.lookupDxcc.clear();
  l.lookupCountry.clear();
  PrefixMatch m = resolvePrefix(p.platform, p.indexes, p.config.dataDir, call);
  if (!m.found) return;
  l.lookupDxcc = m.dxcc;
  l.lookupCountry = m.country;
  l.matchedPrefix = m.prefix;
  l.prefixRecord = m.record;
}

void reportSentKey(Program& p, char key) {
  EntryState& e = p.entry;
  LookupState& l = p.lookup;
  if (key >= '1' && key <= '9') {
    if (e.rstSentText.size() >= 3) e.rstSentText.clear();
    e.rstSentText += key;
    putEntryText(p, qsoColumn.rstSent, e.rstSentText);
    drawBlockCursor(p, qsoColumn.rstSent + static_cast<int>(e.rstSentText.size()),
                    3 - static_cast<int>(e.rstSentText.size()));
    writeText(console(p), "", true);
    return;
  }
  int direction = key == 'P' || key == 'p' ? -1 : key == 'N' || key == 'n' ? 1 : 0;
  if (direction == 0) return;
  const std::vector<PrefixEntry>& table = prefixTable(p.platform, p.indexes, p.config.dataDir);
  int r = browsePrefixTable(table, l.prefixRecord, direction);
  if (r == 0) return; // no entity in the table to choose
  const PrefixEntry& chosen = table[static_cast<size_t>(r - 1)];
  l.prefixRecord = r;
  l.manualDxccPending = true;
  l.manualDxcc = chosen.dxcc;
  l.lookupDxcc = upperAscii(chosen.dxcc.text());
  l.lookupCountry = chosen.countryName.text();
  putEntryText(p, qsoColumn.dxcc, chosen.dxcc.view());
  showNewCountryBox(p, l.lookupCountry, 4, true);
}

} // namespace kavrin
