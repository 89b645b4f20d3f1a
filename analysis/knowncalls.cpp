// knowncalls.cpp -- super check partial: the calls of a MASTER.SCP file, of base.txt and of
// the log that hold a typed fragment, or that differ from it in one character. A trigram
// index keeps each look-up to the few calls that can match.
#include <algorithm>
#include <cstring>
#include <malloc.h>

#include "analysis/indexes.h"

namespace kavrin {

namespace {

constexpr std::string_view callAlphabet = "/0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// The digit of each character in a call number, 1-37; 0 for a character that is none.
constexpr std::array<uint8_t, 256> callDigits = [] {
  std::array<uint8_t, 256> t{};
  for (size_t i = 0; i < callAlphabet.size(); ++i) t[static_cast<unsigned char>(callAlphabet[i])] = static_cast<uint8_t>(i + 1);
  return t;
}();
constexpr int callDigitCount = 11;

bool isCallText(std::string_view s) {
  if (s.size() < 3 || s.size() > 11) return false;
  return std::all_of(s.begin(), s.end(), [](char c) { return callDigits[static_cast<unsigned char>(c)] != 0; });
}

// A pool call as text, without a string.
struct PoolText {
  char b[callDigitCount];
  size_t n = 0;
  std::string_view view() const { return {b, n}; }
};

// Two characters of a call number at a time: a look-up has every number below 38 * 38.
constexpr std::array<std::array<char, 2>, 38 * 38> digitPairs = [] {
  std::array<std::array<char, 2>, 38 * 38> t{};
  for (size_t a = 0; a < 38; ++a)
    for (size_t b = 0; b < 38; ++b)
      t[a * 38 + b] = {a != 0 ? callAlphabet[a - 1] : ' ', b != 0 ? callAlphabet[b - 1] : ' '};
  return t;
}();

// The live check decodes every call of a trigram's postings: in two 32-bit halves (the last
// six characters, the first five) and in pairs of characters, not eleven 64-bit divisions.
PoolText textOfNumber(uint64_t v) {
  constexpr uint64_t sixDigits = 38ULL * 38 * 38 * 38 * 38 * 38;
  PoolText t;
  auto low = static_cast<uint32_t>(v % sixDigits), high = static_cast<uint32_t>(v / sixDigits);
  auto put = [&t](size_t at, uint32_t pair) { std::memcpy(t.b + at, digitPairs[pair].data(), 2); };
  t.b[4] = digitPairs[high % 38][1];
  high /= 38;
  put(2, high % 1444);
  put(0, high / 1444);
  put(9, low % 1444);
  low /= 1444;
  put(7, low % 1444);
  put(5, low / 1444);
  const void* pad = std::memchr(t.b, ' ', callDigitCount); // the pads stand at the end
  t.n = pad ? static_cast<size_t>(static_cast<const char*>(pad) - t.b) : callDigitCount;
  return t;
}

// A call of base.txt's index as pool text.
PoolText textOfBaseEntry(const BaseIndexEntry& e) {
  PoolText t;
  std::memcpy(t.b, e.call.data(), callDigitCount);
  t.n = callDigitCount;
  while (t.n > 0 && t.b[t.n - 1] == ' ') --t.n;
  return t;
}

// The same, empty for an entry that holds no call (the pool leaves it out).
PoolText callOfBaseEntry(const BaseIndexEntry& e) {
  PoolText t = textOfBaseEntry(e);
  if (!isCallText(t.view())) t.n = 0;
  return t;
}

int varintLength(uint32_t d) {
  int n = 1;
  for (; d > 0x7F; d >>= 7) ++n;
  return n;
}

// The distinct trigrams of a call (at most nine in eleven characters).
int callTrigrams(std::string_view c, uint32_t* out) {
  int n = 0;
  for (size_t i = 0; i + 3 <= c.size(); ++i) {
    uint32_t t = callTrigram(c.substr(i, 3));
    if (t == UINT32_MAX || std::find(out, out + n, t) != out + n) continue;
    out[n++] = t;
  }
  return n;
}

// `name` as the contest's files are named: in the contest directory, or a path from the root.
bool regularFile(Platform& p, const std::string& name) {
  return !name.empty() && lookAtFileAtPace(p, dataPath(p, name)).regular;
}

// Indexes the trigrams of `count` calls in byte order; textOf(i) is call i's text (empty
// for one left out).
template <typename TextOf>
Read buildPool(const std::function<bool()>& interrupt, CallPool& pool, size_t count, TextOf textOf) {
  pool = {};
  // Postings per trigram, in call order, so that a look-up meets the calls sorted; each is
  // the difference to the one before, in 7-bit groups, about 1.5 bytes a posting.
  pool.trigramStart.assign(trigramCount + 1, 0);
  std::vector<uint32_t> last(trigramCount, 0);
  uint32_t found[9];
  if (interruptedAt(interrupt, 0)) return Read::Interrupted;
  for (uint32_t id = 0; id < count; ++id) {
    PoolText text = textOf(id);
    int n = callTrigrams(text.view(), found);
    for (int i = 0; i < n; ++i) {
      pool.trigramStart[found[i] + 1] += varintLength(id - last[found[i]]);
      last[found[i]] = id;
    }
  }
  for (uint32_t t = 0; t < trigramCount; ++t) pool.trigramStart[t + 1] += pool.trigramStart[t];
  pool.postings.resize(pool.trigramStart[trigramCount]);
  std::vector<uint32_t> fill(pool.trigramStart.begin(), pool.trigramStart.end() - 1);
  std::fill(last.begin(), last.end(), 0);
  if (interruptedAt(interrupt, 0)) return Read::Interrupted;
  for (uint32_t id = 0; id < count; ++id) {
    PoolText text = textOf(id);
    if (text.n != 0) pool.filter.add(text.view());
    int n = callTrigrams(text.view(), found);
    for (int i = 0; i < n; ++i) {
      uint32_t t = found[i];
      for (uint32_t d = id - last[t];; d >>= 7) {
        pool.postings[fill[t]++] = static_cast<uint8_t>((d & 0x7F) | (d > 0x7F ? 0x80 : 0));
        if (d <= 0x7F) break;
      }
      last[t] = id;
    }
  }
  return Read::Done;
}

Read buildScpPool(Platform& p, Indexes& indexes, const std::string& scpPath, const std::function<bool()>& interrupt) {
  KnownCalls& k = indexes.known;
  k.scpBuilt = false;
  k.scpPath = scpPath;
  k.scpStamp = scpPath.empty() ? FileStamp{} : stampFile(p, scpPath);
  k.scpCalls = {};
  k.scp = {};
  std::string bytes;
  try {
    if (regularFile(p, scpPath)) bytes = readWholeFile(p, scpPath);
  } catch (const PlatformError&) {
    bytes.clear(); // an unreadable file lists nothing; it is no failure of the logger
  }
  std::vector<uint64_t> calls;
  calls.reserve(static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\n')) + 1);
  size_t at = 0;
  std::string call;
  for (size_t line = 1; at < bytes.size(); ++line) {
    if (interruptedAt(interrupt, line)) return Read::Interrupted;
    size_t end = bytes.find('\n', at);
    if (end == std::string::npos) end = bytes.size();
    if (scpLineCall(std::string_view(bytes).substr(at, end - at), call)) calls.push_back(callNumber(call));
    at = end + 1;
  }
  std::string().swap(bytes);
  std::sort(calls.begin(), calls.end());
  calls.erase(std::unique(calls.begin(), calls.end()), calls.end());
  if (calls.size() < calls.capacity() / 16 * 15) calls.shrink_to_fit(); // a copy: only for much room
  if (buildPool(interrupt, k.scp, calls.size(), [&calls](uint32_t id) { return textOfNumber(calls[id]); }) ==
      Read::Interrupted)
    return Read::Interrupted;
  k.scpCalls = std::move(calls);
  ::malloc_trim(0); // the file's bytes go back to the system
  k.scpBuilt = true;
  return Read::Done;
}

// base.txt's index, read as the known calls are: `interrupt` is the armed one of `indexes`, or none.
Read readBaseAsKnownCalls(Platform& p, Indexes& indexes, const std::function<bool()>& interrupt) {
  if (interrupt) return readBaseIndex(p, indexes);
  baseIndex(p, indexes);
  return Read::Done;
}

Read buildBasePool(Indexes& indexes, const std::function<bool()>& interrupt) {
  KnownCalls& k = indexes.known;
  k.baseBuilt = false;
  const BaseIndex& base = indexes.base; // current
  k.baseStamp = base.stamp;
  if (buildPool(interrupt, k.base, base.calls.size(), [&base](uint32_t id) { return callOfBaseEntry(base.calls[id]); }) ==
      Read::Interrupted)
    return Read::Interrupted;
  ::malloc_trim(0);
  k.baseBuilt = true;
  return Read::Done;
}

Read buildKnownCalls(Platform& p, Indexes& indexes, const std::string& scpPath, const std::function<bool()>& interrupt) {
  KnownCalls& k = indexes.known;
  if (!k.scpBuilt || k.scpPath != scpPath || (!scpPath.empty() && !(stampFile(p, scpPath) == k.scpStamp)))
    if (buildScpPool(p, indexes, scpPath, interrupt) == Read::Interrupted) return Read::Interrupted;
  if (readBaseAsKnownCalls(p, indexes, interrupt) == Read::Interrupted) return Read::Interrupted;
  if (!k.baseBuilt || !(indexes.base.stamp == k.baseStamp))
    if (buildBasePool(indexes, interrupt) == Read::Interrupted) return Read::Interrupted;
  return Read::Done;
}

// A text one insertion, deletion or change away from a typed one, with its filter hash.
struct Neighbour {
  char b[callDigitCount];
  uint8_t n = 0;
  uint64_t h = 0;
  std::string_view view() const { return {b, n}; }
};

// Every text of 3 to 11 characters one edit away from `text` (a text may come more than once).
std::vector<Neighbour> oneAwayNeighbours(std::string_view text) {
  std::vector<Neighbour> out;
  out.reserve((text.size() * 2 + 1) * callAlphabet.size());
  // text[0, keep) + the character c (none for '\0') + text[from, end)
  auto put = [&](size_t keep, char c, size_t from) {
    size_t n = keep + (c ? 1 : 0) + (text.size() - from);
    if (n < 3 || n > callDigitCount) return;
    Neighbour& nb = out.emplace_back();
    std::memcpy(nb.b, text.data(), keep);
    if (c) nb.b[keep] = c;
    std::memcpy(nb.b + keep + (c ? 1 : 0), text.data() + from, text.size() - from);
    nb.n = static_cast<uint8_t>(n);
    nb.h = CallFilter::hash(nb.view());
  };
  for (size_t i = 0; i < text.size(); ++i) {
    put(i, '\0', i + 1);
    for (char c : callAlphabet)
      if (c != text[i]) put(i, c, i + 1);
  }
  for (size_t i = 0; i <= text.size(); ++i)
    for (char c : callAlphabet) put(i, c, i);
  return out;
}

// The first `most` calls of the pool that hold `text`, in order.
template <typename TextOf>
void poolMatches(const CallPool& k, TextOf textOf, std::string_view text, const std::vector<uint32_t>& trigrams,
                 size_t most, std::vector<std::string>& out) {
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
    PoolText c = textOf(id);
    if (c.view().find(text) != std::string_view::npos) {
      out.emplace_back(c.view());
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

uint64_t callNumber(std::string_view call) {
  if (call.size() > callDigitCount) return 0;
  uint64_t v = 0;
  for (int i = 0; i < callDigitCount; ++i) {
    uint8_t d = 0;
    if (static_cast<size_t>(i) < call.size()) {
      d = callDigits[static_cast<unsigned char>(call[static_cast<size_t>(i)])];
      if (d == 0) return 0;
    }
    v = v * 38 + d;
  }
  return v;
}

std::string callOfNumber(uint64_t n) { return std::string(textOfNumber(n).view()); }

std::string scpFilePath(Platform& p, const std::string& setting, const std::string& systemFile) {
  if (!setting.empty()) return setting;
  if (regularFile(p, std::string(scpListFile))) return std::string(scpListFile);
  if (regularFile(p, systemFile)) return systemFile;
  return "";
}

Read readKnownCalls(Platform& p, Indexes& indexes, const std::string& scpPath) {
  return buildKnownCalls(p, indexes, scpPath, indexes.interrupt);
}

KnownCalls& knownCalls(Platform& p, Indexes& indexes, const std::string& scpPath) {
  buildKnownCalls(p, indexes, scpPath, {});
  return indexes.known;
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

  const BaseIndex& base = indexes.base; // current: knownCalls read it
  poolMatches(k.scp, [&k](uint32_t id) { return textOfNumber(k.scpCalls[id]); }, text, trigrams, most, m.calls);
  poolMatches(k.base, [&base](uint32_t id) { return textOfBaseEntry(base.calls[id]); }, text, trigrams, most, m.calls);
  const std::vector<uint32_t>* logList = nullptr;
  for (uint32_t t : trigrams) {
    auto it = log.trigrams.find(t);
    if (it == log.trigrams.end()) {
      logList = nullptr;
      break;
    }
    if (!logList || it->second.size() < logList->size()) logList = &it->second;
  }
  if (logList) {
    // Only the `most` first in alphabetical order are listed: a big log holds thousands with "DL1",
    // and sorting them all as strings took milliseconds of each key.
    std::vector<std::string_view> inLog;
    for (uint32_t logId : *logList)
      if (std::string_view c = log.calls.text(logId); c.find(text) != std::string_view::npos) inLog.push_back(c);
    if (inLog.size() > most) {
      std::nth_element(inLog.begin(), inLog.begin() + static_cast<std::ptrdiff_t>(most), inLog.end());
      inLog.resize(most);
    }
    m.calls.insert(m.calls.end(), inLog.begin(), inLog.end());
  }
  if (m.calls.empty()) {
    // One insertion, deletion or change away: some 500 calls to try, nearly all of them none.
    // Each is hashed once for the three filters, and their bits are asked for ahead, so that
    // the look-ups wait on the memory side by side rather than one after the other.
    m.oneAway = true;
    std::vector<Neighbour> near = oneAwayNeighbours(text);
    constexpr size_t ahead = 16;
    auto prefetch = [&](size_t i) {
      if (i >= near.size()) return;
      k.scp.filter.prefetch(near[i].h);
      k.base.filter.prefetch(near[i].h);
      log.filter.prefetch(near[i].h);
    };
    for (size_t i = 0; i < ahead; ++i) prefetch(i);
    for (size_t i = 0; i < near.size(); ++i) {
      prefetch(i + ahead);
      const Neighbour& nb = near[i];
      std::string_view v = nb.view();
      if ((k.scp.filter.mayHoldHash(nb.h) && std::binary_search(k.scpCalls.begin(), k.scpCalls.end(), callNumber(v))) ||
          (k.base.filter.mayHoldHash(nb.h) && findBaseEntry(base, v) != nullptr) ||
          (log.filter.mayHoldHash(nb.h) && log.calls.find(v) >= 0))
        m.calls.emplace_back(v);
    }
  }
  std::sort(m.calls.begin(), m.calls.end());
  m.calls.erase(std::unique(m.calls.begin(), m.calls.end()), m.calls.end());
  if (m.calls.size() > most) m.calls.resize(most);
  return m;
}

} // namespace kavrin
