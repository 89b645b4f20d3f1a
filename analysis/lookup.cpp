// lookup.cpp -- the entity of a call from the prefix table, and P/N browsing of the table
// in the report-sent field.
#include <algorithm>
#include <cctype>
#include <sys/stat.h>

#include "screen/program.h"

namespace kavrin {

namespace {

bool exists(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// One browsing step from `from` in `direction`, skipping entries that are no entity. At
// either end of the table the step turns back to the nearest entity, so it never loops;
// a table without any entity gives 0.
int browse(const std::vector<PrefixEntry>& table, int from, int direction) {
  int n = static_cast<int>(table.size());
  if (n == 0) return 0;
  auto entity = [&](int r) { return !table[static_cast<size_t>(r - 1)].dxcc.blank(); };
  int r = from;
  for (;;) {
    int next = std::clamp(r + direction, 1, n);
    bool stuck = next == r;
    r = next;
    if (entity(r)) return r;
    if (stuck) break;
  }
  for (int back = r; back >= 1 && back <= n; back -= direction)
    if (entity(back)) return back;
  return 0;
}

} // namespace

std::string prefixTablePath(Platform& p, const std::string& dataDir) {
  for (const char* name : {prefixTableFile, prefixTableFileLower}) {
    std::string local = dataPath(p, name);
    if (exists(local)) return local;
  }
  std::string supplied = dataDir + "/" + prefixTableFile;
  if (!dataDir.empty() && exists(supplied)) return supplied;
  return dataPath(p, prefixTableFile);
}

void resolvePrefix(Program& p, std::string_view call) {
  LookupState& l = p.lookup;
  // Every lookup starts empty, so a call that matches nothing never keeps an earlier entity.
  l.lookupDxcc.clear();
  l.lookupCountry.clear();
  PrefixMatch m = call == athosCall ? lookupCall({}, call) : lookupCall(prefixTable(p.platform, p.indexes, p.config.dataDir), call);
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
    putBytes(p, 18, 55, e.rstSentText, 15, 0);
    drawBlockCursor(p, 55 + static_cast<int>(e.rstSentText.size()), 3 - static_cast<int>(e.rstSentText.size()));
    writeText(console(p), "", true);
    return;
  }
  int direction = key == 'P' || key == 'p' ? -1 : key == 'N' || key == 'n' ? 1 : 0;
  if (direction == 0) return;
  const std::vector<PrefixEntry>& table = prefixTable(p.platform, p.indexes, p.config.dataDir);
  int r = browse(table, l.prefixRecord, direction);
  if (r == 0) return; // no entity in the table to choose
  const PrefixEntry& chosen = table[static_cast<size_t>(r - 1)];
  l.prefixRecord = r;
  l.manualDxccPending = true;
  l.manualDxcc = chosen.dxcc;
  l.lookupDxcc = upperAscii(chosen.dxcc.text());
  l.lookupCountry = chosen.countryName.text();
  putBytes(p, 18, 17, chosen.dxcc.view(), 15, 0);
  showNewCountryBox(p, l.lookupCountry, 4, true);
}

} // namespace kavrin
