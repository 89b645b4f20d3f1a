// lookup.cpp -- which prefix table is used, the entity of a call from it, and the browsing
// steps through its entities.
#include <algorithm>

#include "analysis/indexes.h"

namespace kavrin {

namespace {

bool exists(Platform& p, const std::string& path) { return lookAtFileAtPace(p, path).regular; }

} // namespace

std::string prefixTablePath(Platform& p, const std::string& dataDir) {
  for (const char* name : {prefixTableFile, prefixTableFileLower})
    if (exists(p, dataPath(p, name))) return name;
  std::string supplied = dataDir + "/" + prefixTableFile;
  if (!dataDir.empty() && exists(p, supplied)) return supplied;
  return prefixTableFile;
}

PrefixMatch resolvePrefix(Platform& p, Indexes& x, const std::string& dataDir, std::string_view call) {
  // The Athos call gets its entity without the table, even when there is none.
  return call == athosCall ? lookupCall({}, call) : lookupCall(prefixTable(p, x, dataDir), call);
}

int browsePrefixTable(const std::vector<PrefixEntry>& table, int from, int direction) {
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

} // namespace kavrin
