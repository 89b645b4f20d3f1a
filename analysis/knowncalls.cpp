// knowncalls.cpp -- super check partial: the calls of a MASTER.SCP file, of base.txt and of
// the log that hold a typed fragment, or that differ from it in one character. A trigram
// index keeps each look-up to the few calls that can match.
#include <algorithm>
#include <malloc.h>

#include "analysis/analysis.h"

namespace kavrin {

namespace {

using PoolCall = std::array<char, 12>; // NUL-padded

constexpr std::string_view callAlphabet = "/0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

bool isCallText(std::string_view s) {
  if (s.size() < 3 || s.size() > 11) return false;
  return std::all_of(s.begin(), s.end(), [](char c) { return callAlphabet.find(c) != std::string_view::npos; });
}

PoolCall poolCall(std::string_view s) {
  PoolCall c{};
  std::memcpy(c.data(), s.data(), std::min<size_t>(s.size(), 11));
  return c;
}

std::string_view poolText(const PoolCall& c) { return {c.data(), ::strnlen(c.data(), c.size())}; }

int varintLength(uint32_t d) {
  int n = 1;
  for (; d > 0x7F; d >>= 7) ++n;
  return n;
}

// The distinct trigrams of a pool call (at most nine in eleven characters).
int callTrigrams(const PoolCall& c, uint32_t* out) {
  size_t len = ::strnlen(c.data(), c.size());
  int n = 0;
  for (size_t i = 0; i + 3 <= len; ++i) {
    uint32_t t = callTrigram(std::string_view(c.data() + i, 3));
    if (t == UINT32_MAX || std::find(out, out + n, t) != out + n) continue;
    out[n++] = t;
  }
  return n;
}

// Sorted in byte order and made distinct, in place (a copy of keys would double the memory
// at its peak); each call compares as two big-endian numbers, much faster than the
// characters one by one.
void sortDistinct(std::vector<PoolCall>& calls) {
  auto key = [](const PoolCall& c) {
    uint64_t hi = 0;
    uint32_t lo = 0;
    std::memcpy(&hi, c.data(), 8);
    std::memcpy(&lo, c.data() + 8, 4);
    return std::pair(__builtin_bswap64(hi), __builtin_bswap32(lo));
  };
  std::sort(calls.begin(), calls.end(), [&](const PoolCall& a, const PoolCall& b) { return key(a) < key(b); });
  calls.erase(std::unique(calls.begin(), calls.end()), calls.end());
  calls.shrink_to_fit();
}

bool regularFile(Platform& p, const std::string& path) {
  return !path.empty() && lookAtFileAtPace(p, path).regular;
}

// Sorts the calls and indexes their trigrams.
void buildPool(const Indexes& indexes, CallPool& pool, std::vector<PoolCall> calls) {
  pool = {};
  sortDistinct(calls);
  // Postings per trigram, in call order, so that a look-up meets the calls sorted; each is
  // the difference to the one before, in 7-bit groups, about 1.5 bytes a posting.
  pool.trigramStart.assign(trigramCount + 1, 0);
  std::vector<uint32_t> last(trigramCount, 0);
  uint32_t found[9];
  checkIndexInterrupt(indexes, 0);
  for (uint32_t id = 0; id < calls.size(); ++id) {
    int n = callTrigrams(calls[id], found);
    for (int i = 0; i < n; ++i) {
      pool.trigramStart[found[i] + 1] += varintLength(id - last[found[i]]);
      last[found[i]] = id;
    }
  }
  for (uint32_t t = 0; t < trigramCount; ++t) pool.trigramStart[t + 1] += pool.trigramStart[t];
  pool.postings.resize(pool.trigramStart[trigramCount]);
  std::vector<uint32_t> fill(pool.trigramStart.begin(), pool.trigramStart.end() - 1);
  std::fill(last.begin(), last.end(), 0);
  checkIndexInterrupt(indexes, 0);
  for (uint32_t id = 0; id < calls.size(); ++id) {
    int n = callTrigrams(calls[id], found);
    for (int i = 0; i < n; ++i) {
      uint32_t t = found[i];
      for (uint32_t d = id - last[t];; d >>= 7) {
        pool.postings[fill[t]++] = static_cast<uint8_t>((d & 0x7F) | (d > 0x7F ? 0x80 : 0));
        if (d <= 0x7F) break;
      }
      last[t] = id;
    }
  }
  for (const PoolCall& c : calls) pool.filter.add(poolText(c));
  pool.calls = std::move(calls);
  ::malloc_trim(0); // the sort's keys and the file's bytes go back to the system
}

void buildScpPool(Platform& p, Indexes& indexes, const std::string& scpPath) {
  KnownCalls& k = indexes.known;
  k.scpBuilt = false;
  k.scpPath = scpPath;
  k.scpStamp = scpPath.empty() ? FileStamp{} : stampFile(p, scpPath);
  std::vector<PoolCall> calls;
  std::string bytes;
  try {
    if (regularFile(p, scpPath)) bytes = readWholeFile(p, scpPath);
  } catch (const PlatformError&) {
    bytes.clear(); // an unreadable file lists nothing; it is no failure of the logger
  }
  calls.reserve(bytes.size() / 6);
  size_t at = 0;
  std::string call;
  for (size_t line = 1; at < bytes.size(); ++line) {
    checkIndexInterrupt(indexes, line);
    size_t end = bytes.find('\n', at);
    if (end == std::string::npos) end = bytes.size();
    if (scpLineCall(std::string_view(bytes).substr(at, end - at), call)) calls.push_back(poolCall(call));
    at = end + 1;
  }
  std::string().swap(bytes);
  buildPool(indexes, k.scp, std::move(calls));
  k.scpBuilt = true;
}

void buildBasePool(Platform& p, Indexes& indexes) {
  KnownCalls& k = indexes.known;
  k.baseBuilt = false;
  BaseIndex& base = baseIndex(p, indexes);
  k.baseStamp = base.stamp;
  std::vector<PoolCall> calls;
  calls.reserve(base.calls.size());
  for (const BaseIndexEntry& b : base.calls) {
    std::string_view text(b.call.data(), b.call.size());
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    if (isCallText(text)) calls.push_back(poolCall(text));
  }
  buildPool(indexes, k.base, std::move(calls));
  k.baseBuilt = true;
}

bool poolHolds(const CallPool& k, std::string_view s) {
  if (s.size() > 11 || !k.filter.mayHold(s)) return false;
  PoolCall c = poolCall(s);
  return std::binary_search(k.calls.begin(), k.calls.end(), c, [](const PoolCall& a, const PoolCall& b) {
    return std::memcmp(a.data(), b.data(), a.size()) < 0;
  });
}

// The first `most` calls of the pool that hold `text`, in order.
void poolMatches(const CallPool& k, std::string_view text, const std::vector<uint32_t>& trigrams, size_t most,
                 std::vector<std::string>& out) {
  // The rarest trigram of the text gives the fewest calls to test.
  uint32_t rare = trigrams[0];
  for (uint32_t t : trigrams)
    if (k.trigramStart[t + 1] - k.trigramStart[t] < k.trigramStart[rare + 1] - k.trigramStart[rare]) rare = t;
  uint32_t id = 0;
  size_t found = 0;
  for (uint32_t i = k.trigramStart[rare]; i < k.trigramStart[rare + 1] && found < most;) {
    uint32_t d = 0;
    for (int shift = 0;; shift += 7) {
      uint8_t b = k.postings[i++];
      d |= static_cast<uint32_t>(b & 0x7F) << shift;
      if (!(b & 0x80)) break;
    }
    id += d;
    std::string_view c = poolText(k.calls[id]);
    if (c.find(text) != std::string_view::npos) {
      out.emplace_back(c);
      ++found;
    }
  }
}

} // namespace

bool scpLineCall(std::string_view line, std::string& call) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  if (line.empty() || line[0] == '#') return false;
  call = upperAscii(line);
  return isCallText(call);
}

std::string scpFilePath(Platform& p, const std::string& setting, const std::string& systemFile) {
  if (!setting.empty()) return dataPath(p, setting);
  std::string local = dataPath(p, scpListFile);
  if (regularFile(p, local)) return local;
  if (regularFile(p, systemFile)) return systemFile;
  return "";
}

KnownCalls& knownCalls(Platform& p, Indexes& indexes, const std::string& scpPath) {
  KnownCalls& k = indexes.known;
  if (!k.scpBuilt || k.scpPath != scpPath || (!scpPath.empty() && !(stampFile(p, scpPath) == k.scpStamp)))
    buildScpPool(p, indexes, scpPath);
  if (!k.baseBuilt || !(baseIndex(p, indexes).stamp == k.baseStamp)) buildBasePool(p, indexes);
  return k;
}

CallMatches matchKnownCalls(Platform& p, Indexes& indexes, const std::string& scpPath, std::string_view text, size_t most) {
  CallMatches m;
  if (text.size() < 3 || text.size() > 11 || most == 0) return m;
  std::vector<uint32_t> trigrams;
  for (size_t i = 0; i + 3 <= text.size(); ++i) {
    uint32_t t = callTrigram(text.substr(i, 3));
    if (t == UINT32_MAX) return m; // no call holds a character that is none
    trigrams.push_back(t);
  }
  KnownCalls& k = knownCalls(p, indexes, scpPath);
  LogIndex& log = logIndex(p, indexes);

  poolMatches(k.scp, text, trigrams, most, m.calls);
  poolMatches(k.base, text, trigrams, most, m.calls);
  const std::vector<uint32_t>* logList = nullptr;
  for (uint32_t t : trigrams) {
    auto it = log.trigrams.find(t);
    if (it == log.trigrams.end()) {
      logList = nullptr;
      break;
    }
    if (!logList || it->second.size() < logList->size()) logList = &it->second;
  }
  if (logList)
    for (uint32_t logId : *logList)
      if (log.calls[logId].find(text) != std::string::npos) m.calls.push_back(log.calls[logId]);
  if (m.calls.empty()) {
    // One insertion, deletion or change away.
    m.oneAway = true;
    std::string v;
    auto consider = [&]() {
      if (v.size() >= 3 && (poolHolds(k.scp, v) || poolHolds(k.base, v) || (log.filter.mayHold(v) && log.byCall.count(v) != 0)))
        m.calls.push_back(v);
    };
    for (size_t i = 0; i < text.size(); ++i) {
      v = std::string(text.substr(0, i)) + std::string(text.substr(i + 1));
      consider();
      for (char c : callAlphabet) {
        if (c == text[i]) continue;
        v = std::string(text);
        v[i] = c;
        consider();
      }
    }
    for (size_t i = 0; i <= text.size(); ++i)
      for (char c : callAlphabet) {
        v = std::string(text.substr(0, i)) + c + std::string(text.substr(i));
        consider();
      }
  }
  std::sort(m.calls.begin(), m.calls.end());
  m.calls.erase(std::unique(m.calls.begin(), m.calls.end()), m.calls.end());
  if (m.calls.size() > most) m.calls.resize(most);
  return m;
}

} // namespace kavrin
