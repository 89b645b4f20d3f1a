// index.cpp -- in-memory indexes of the log, of base.txt and of the prefix table, with the
// scans they stand for. Every find* gives exactly what its scan* gives; the scans stay as
// the reference the tests hold the indexes to.
#include <algorithm>
#include <cstddef>
#include <malloc.h>

#include "analysis/indexes.h"

namespace kavrin {

namespace {

std::string pairKey(const Field<5>& dxcc, const Field<5>& county) {
  return std::string(dxcc.view()) + std::string(county.view());
}

CallBytes callBytes(std::string_view call) {
  CallBytes c;
  c.fill(' ');
  std::memcpy(c.data(), call.data(), std::min<size_t>(call.size(), c.size()));
  return c;
}

constexpr std::array<uint8_t, 256> trigramCodes = [] {
  std::array<uint8_t, 256> t{};
  t.fill(37); // no call character
  t['/'] = 0;
  for (int c = '0'; c <= '9'; ++c) t[static_cast<size_t>(c)] = static_cast<uint8_t>(1 + c - '0');
  for (int c = 'A'; c <= 'Z'; ++c) t[static_cast<size_t>(c)] = static_cast<uint8_t>(11 + c - 'A');
  return t;
}();

uint32_t trigramCode(char c) { return trigramCodes[static_cast<unsigned char>(c)]; }

bool stale(Platform& p, const FileStamp& had, std::string_view name) { return !(stampFile(p, name) == had); }

// The trigrams of a call (each as often as it stands in the call).
template <typename Each>
void forEachTrigram(std::string_view call, Each each) {
  for (size_t i = 0; i + 3 <= call.size(); ++i) {
    uint32_t a = trigramCode(call[i]), b = trigramCode(call[i + 1]), c = trigramCode(call[i + 2]);
    if (a <= 36 && b <= 36 && c <= 36) each((a * 37 + b) * 37 + c);
  }
}

// A call new to the log: it takes the next number.
uint32_t addLogCall(LogIndex& x, const std::string& call) {
  uint32_t id = x.calls.add(call);
  x.filter.add(call);
  if (x.callRecords.size() == x.callRecords.capacity()) x.callRecords.reserve(x.callRecords.size() / 8 * 9 + 64);
  x.callRecords.emplace_back();
  forEachTrigram(call, [&](uint32_t t) {
    std::vector<uint32_t>& list = x.trigrams[t];
    if (list.empty() || list.back() != id) list.push_back(id);
  });
  return id;
}

void addLogRecord(LogIndex& x, long n, const QsoRecord& q) {
  std::string call = q.call.text();
  long found = x.calls.find(call);
  uint32_t id = found >= 0 ? static_cast<uint32_t>(found) : addLogCall(x, call);
  x.callRecords[id].add(n);
  std::string base;
  if (loggedBase(call, base)) x.byBase[base].add(n);
  x.byPair.try_emplace(pairKey(q.dxcc, q.county), n);
  x.records = n;
}

} // namespace

uint32_t callTrigram(std::string_view three) { // the three first characters
  uint32_t a = trigramCode(three[0]), b = trigramCode(three[1]), c = trigramCode(three[2]);
  if (a > 36 || b > 36 || c > 36) return UINT32_MAX;
  return (a * 37 + b) * 37 + c;
}

bool interruptedAt(const std::function<bool()>& interrupt, size_t step) {
  return step % 4096 == 0 && interrupt && interrupt();
}

FileStamp stampFile(Platform& p, std::string_view name) {
  std::string path = dataPath(p, name);
  FileStamp s;
  s.changes = fileChangeCount(p, path);
  FileLook l = lookAtFileAtPace(p, path);
  if (!l.exists) return s;
  s.exists = true;
  s.device = l.device;
  s.inode = l.inode;
  s.size = l.size;
  s.mtimeNs = l.mtimeNs;
  s.ctimeNs = l.ctimeNs;
  return s;
}

namespace {

constexpr size_t filterWords = 1 << 14; // 2^20 bits, 128 KiB: a few hundred thousand calls

} // namespace

// FNV-1a, then a 64-bit finaliser: the word and the three bits take separate parts of it.
uint64_t CallFilter::hash(std::string_view call) {
  uint64_t h = 14695981039346656037ULL;
  for (char c : call) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  return h;
}

// A call sets three bits of one word: one cache line to look at, and about one call in a
// hundred that is not there answers "maybe" at a hundred thousand calls.
uint64_t CallFilter::maskOf(uint64_t h) {
  return (uint64_t{1} << ((h >> 14) & 63)) | (uint64_t{1} << ((h >> 20) & 63)) | (uint64_t{1} << ((h >> 26) & 63));
}

size_t CallFilter::wordOf(uint64_t h) { return static_cast<size_t>(h % filterWords); }

void CallFilter::add(std::string_view call) {
  if (bits.empty()) bits.assign(filterWords, 0);
  uint64_t h = hash(call);
  bits[wordOf(h)] |= maskOf(h);
}

bool CallFilter::mayHoldHash(uint64_t h) const {
  if (bits.empty()) return false; // nothing added
  uint64_t m = maskOf(h);
  return (bits[wordOf(h)] & m) == m;
}

void CallFilter::prefetch(uint64_t h) const {
  if (!bits.empty()) __builtin_prefetch(&bits[wordOf(h)]);
}

void FirstRecords::add(long n) {
  if (first == 0) first = n;
  else if (second == 0) second = n;
}

long FirstRecords::firstExcept(long skip) const { return first != skip ? first : second; }

namespace {

// A text as the bytes of a call field; false for one no field holds (too long, or with a
// trailing blank, which the field's text never has).
bool asCallBytes(std::string_view call, CallBytes& c) {
  if (call.size() > c.size() || (!call.empty() && call.back() == ' ')) return false;
  c = callBytes(call);
  return true;
}

size_t slotHash(const CallBytes& c) {
  uint64_t hi = 0, lo = 0;
  std::memcpy(&hi, c.data(), 8);
  std::memcpy(&lo, c.data() + 8, 3);
  uint64_t h = (hi ^ (lo * 0x9E3779B97F4A7C15ULL)) * 0xC2B2AE3D27D4EB4FULL;
  return static_cast<size_t>(h ^ (h >> 31));
}

} // namespace

std::string_view LogCalls::text(uint32_t id) const {
  const CallBytes& c = calls[id];
  size_t n = c.size();
  while (n > 0 && c[n - 1] == ' ') --n;
  return {c.data(), n};
}

long LogCalls::find(std::string_view call) const {
  CallBytes c;
  if (slots.empty() || !asCallBytes(call, c)) return -1;
  size_t mask = slots.size() - 1;
  for (size_t i = slotHash(c) & mask;; i = (i + 1) & mask) {
    uint32_t s = slots[i];
    if (s == 0) return -1;
    if (calls[s - 1] == c) return static_cast<long>(s - 1);
  }
}

uint32_t LogCalls::add(std::string_view call) {
  CallBytes c = callBytes(call);
  auto id = static_cast<uint32_t>(calls.size());
  if ((calls.size() + 1) * 4 > slots.size() * 3) { // at most three in four slots taken
    size_t size = 64;
    while ((calls.size() + 1) * 2 > size) size *= 2;
    slots.assign(size, 0);
    for (uint32_t k = 0; k < calls.size(); ++k) {
      size_t i = slotHash(calls[k]) & (size - 1);
      while (slots[i] != 0) i = (i + 1) & (size - 1);
      slots[i] = k + 1;
    }
  }
  if (calls.size() == calls.capacity()) calls.reserve(calls.size() / 8 * 9 + 64); // not twice the room
  calls.push_back(c);
  size_t mask = slots.size() - 1, i = slotHash(c) & mask;
  while (slots[i] != 0) i = (i + 1) & mask;
  slots[i] = id + 1;
  return id;
}

void LogCalls::remove(uint32_t id) {
  size_t mask = slots.size() - 1;
  auto slotOf = [&](uint32_t k) {
    size_t i = slotHash(calls[k]) & mask;
    while (slots[i] != k + 1) i = (i + 1) & mask;
    return i;
  };
  // The slot empties; a call further on in the run moves back into it when its own slot
  // lies at or before the emptied one, so that every call stays reachable from its hash.
  size_t hole = slotOf(id);
  for (size_t j = (hole + 1) & mask; slots[j] != 0; j = (j + 1) & mask) {
    size_t home = slotHash(calls[slots[j] - 1]) & mask;
    if (((j - home) & mask) >= ((j - hole) & mask)) {
      slots[hole] = slots[j];
      hole = j;
    }
  }
  slots[hole] = 0;
  auto last = static_cast<uint32_t>(calls.size() - 1);
  if (id != last) {
    slots[slotOf(last)] = id + 1;
    calls[id] = calls[last];
  }
  calls.pop_back();
}

namespace {

const std::function<bool()> neverInterrupted;

Read buildLogIndex(Platform& p, LogIndex& x, const std::function<bool()>& interrupt) {
  if (x.built && !stale(p, x.stamp, logFile)) return Read::Done;
  x = {};
  x.stamp = stampFile(p, logFile);
  if (x.stamp.exists) { // a missing log holds no QSO; typing a call creates no file
    RecordFile log;
    log.openReadOnly(p, logFile, qsoRecordLength);
    long n = log.wholeCount();
    x.calls.calls.reserve(static_cast<size_t>(n / 8 * 9 + 64)); // room for the QSOs to come
    x.callRecords.reserve(static_cast<size_t>(n / 8 * 9 + 64));
    QsoImage img;
    for (long i = 1; i <= n; ++i) {
      if (interruptedAt(interrupt, static_cast<size_t>(i))) return Read::Interrupted;
      log.read(i, img.data());
      addLogRecord(x, i, decodeQso(img.data()));
    }
    log.close();
    x.records = n;
  }
  x.built = true;
  return Read::Done;
}

} // namespace

Read readLogIndex(Platform& p, Indexes& x) { return buildLogIndex(p, x.log, x.interrupt); }

LogIndex& logIndex(Platform& p, Indexes& x) {
  buildLogIndex(p, x.log, neverInterrupted);
  return x.log;
}

void dropBaseIndexes(Indexes& x) {
  x.base = {};
  x.known.base = {};
  x.known.baseBuilt = false;
  ::malloc_trim(0);
}

void noteAppendedQso(Platform& p, Indexes& indexes, long n, const QsoRecord& r) {
  LogIndex& x = indexes.log;
  FileStamp before = x.stamp;
  if (!x.built) return;
  FileStamp now = stampFile(p, logFile);
  // In step only when the record went right behind the indexed ones and nothing else moved.
  bool inStep = n == x.records + 1 && now.changes == before.changes + 1 && before.exists &&
                now.inode == before.inode && now.size == before.size + qsoRecordLength &&
                before.size == x.records * qsoRecordLength;
  if (!inStep) {
    x = {};
    return;
  }
  addLogRecord(x, n, r);
  x.stamp = now;
}

namespace {

// A call that is no longer in the log leaves the index; the last call takes its number.
void dropLogCall(LogIndex& x, const std::string& call) {
  long found = x.calls.find(call);
  if (found < 0) return;
  auto id = static_cast<uint32_t>(found), last = static_cast<uint32_t>(x.calls.size() - 1);
  x.calls.remove(id);
  forEachTrigram(call, [&](uint32_t t) {
    auto it = x.trigrams.find(t);
    if (it == x.trigrams.end()) return;
    std::vector<uint32_t>& list = it->second;
    list.erase(std::remove(list.begin(), list.end(), id), list.end());
    if (list.empty()) x.trigrams.erase(it);
  });
  if (id != last) {
    x.callRecords[id] = x.callRecords[last];
    forEachTrigram(x.calls.text(id), [&](uint32_t t) { // the last call's, now numbered id
      std::vector<uint32_t>& list = x.trigrams[t];
      std::replace(list.begin(), list.end(), last, id);
    });
  }
  x.callRecords.pop_back();
}

// Record r joins a key's first two records.
void insertRecord(FirstRecords& f, long r) {
  if (f.first == 0 || r < f.first) {
    f.second = f.first;
    f.first = r;
  } else if (f.second == 0 || r < f.second) {
    f.second = r;
  }
}

// The keys whose first records an update cannot know without a look at the log: one of
// their first two went, and a third may stand behind.
struct LostKeys {
  std::vector<std::string> calls, bases, pairs;
  bool empty() const { return calls.empty() && bases.empty() && pairs.empty(); }
};

// What taking records out of a key's first two leaves.
enum class KeyLeft { Records, None, Lost }; // Lost: a third record may stand behind them

// Takes the records `gone` out of a key's first two and renumbers the rest with `number`.
template <typename Number>
KeyLeft dropRecords(FirstRecords& f, const std::vector<long>& gone, Number number) {
  auto isGone = [&](long r) { return r != 0 && std::binary_search(gone.begin(), gone.end(), r); };
  if (f.second != 0 && (isGone(f.first) || isGone(f.second))) return KeyLeft::Lost;
  FirstRecords kept;
  for (long r : {f.first, f.second})
    if (r != 0 && !isGone(r)) kept.add(number(r));
  f = kept;
  return kept.first == 0 ? KeyLeft::None : KeyLeft::Records;
}

// The lost keys found again in one pass over the log as it stands. A lost call stays in the
// log (one of its first two records is left).
void findLostKeys(Platform& p, LogIndex& x, const LostKeys& lost) {
  for (const std::string& k : lost.calls) x.callRecords[static_cast<size_t>(x.calls.find(k))] = {};
  for (const std::string& k : lost.bases) x.byBase.erase(k);
  for (const std::string& k : lost.pairs) x.byPair.erase(k);
  if (lost.empty()) return;
  RecordFile log;
  log.openReadOnly(p, logFile, qsoRecordLength);
  long n = log.wholeCount();
  std::vector<Field<11>> callFields(lost.calls.begin(), lost.calls.end());
  QsoImage image;
  const uint8_t* img = image.data();
  for (long i = 1; i <= n; ++i) {
    log.read(i, image.data());
    for (size_t k = 0; k < callFields.size(); ++k)
      if (std::memcmp(img + qsoAt.call, callFields[k].b.data(), callFields[k].width) == 0) x.callRecords[static_cast<size_t>(x.calls.find(lost.calls[k]))].add(i);
    for (const std::string& b : lost.bases) {
      if (b.size() >= Field<11>::width || std::memcmp(img + qsoAt.call, b.data(), b.size()) != 0 ||
          img[static_cast<size_t>(qsoAt.call) + b.size()] != '/')
        continue;
      std::string base;
      if (loggedBase(decodeQso(img).call.text(), base) && base == b) x.byBase[b].add(i);
    }
    for (const std::string& pair : lost.pairs)
      if (std::memcmp(img + qsoAt.dxcc, pair.data(), Field<5>::width) == 0 &&
          std::memcmp(img + qsoAt.county, pair.data() + Field<5>::width, Field<5>::width) == 0)
        x.byPair.try_emplace(pair, i);
  }
  log.close();
}

// The index was in step before the operation and the log has the length it expects: it
// takes the log's new stamp; else it is read afresh when next asked.
void restamp(Platform& p, LogIndex& x) {
  FileStamp now = stampFile(p, logFile);
  if (now.exists && now.size == x.records * qsoRecordLength)
    x.stamp = now;
  else
    x = {};
}

} // namespace

bool logIndexInStep(Platform& p, Indexes& indexes) {
  LogIndex& x = indexes.log;
  if (x.built && !stale(p, x.stamp, logFile)) return true;
  x = {};
  return false;
}

void noteDeletedQsos(Platform& p, Indexes& indexes, const std::vector<FoundQso>& removed,
                     const std::optional<PairStart>& seen) {
  LogIndex& x = indexes.log;
  if (!x.built || removed.empty()) return;
  std::vector<long> gone;
  for (const FoundQso& r : removed) gone.push_back(r.record);
  std::sort(gone.begin(), gone.end());
  auto number = [&gone](long r) { return r - (std::lower_bound(gone.begin(), gone.end(), r) - gone.begin()); };
  auto renumber = [&number](FirstRecords& f) {
    f.first = f.first ? number(f.first) : 0;
    f.second = f.second ? number(f.second) : 0;
  };
  // Every record of the call went (the delete removes them all): the call leaves the index.
  std::string call = removed.front().qso.call.text(), base;
  dropLogCall(x, call);
  for (FirstRecords& f : x.callRecords) renumber(f);
  // Its home call loses the records; every other key is only renumbered.
  LostKeys lost;
  bool hasBase = loggedBase(call, base);
  for (auto& [key, f] : x.byBase)
    if (!hasBase || key != base) renumber(f);
  if (auto it = hasBase ? x.byBase.find(base) : x.byBase.end(); it != x.byBase.end()) {
    KeyLeft left = dropRecords(it->second, gone, number);
    if (left == KeyLeft::Lost) lost.bases.push_back(base);
    if (left == KeyLeft::None) x.byBase.erase(it);
  }
  // A pair whose first record went is found again, or taken from what the operation saw.
  std::string seenPair = seen ? pairKey(seen->dxcc, seen->county) : std::string();
  bool seenLost = false;
  for (const FoundQso& r : removed) {
    auto pair = x.byPair.find(pairKey(r.qso.dxcc, r.qso.county));
    if (pair != x.byPair.end() && pair->second == r.record) {
      if (seen && pair->first == seenPair)
        seenLost = true;
      else
        lost.pairs.push_back(pair->first);
      x.byPair.erase(pair);
    }
  }
  for (auto& entry : x.byPair) entry.second = number(entry.second);
  if (seenLost && seen->record != 0) x.byPair.emplace(seenPair, seen->record); // already in the new numbering
  x.records -= static_cast<long>(gone.size());
  findLostKeys(p, x, lost);
  restamp(p, x);
}

void noteEditedQso(Platform& p, Indexes& indexes, long record, const QsoRecord& old, const QsoRecord& now) {
  LogIndex& x = indexes.log;
  if (!x.built) return;
  LostKeys lost;
  const std::vector<long> gone{record};
  auto same = [](long r) { return r; };
  std::string oldCall = old.call.text(), newCall = now.call.text();
  if (oldCall != newCall) {
    if (long id = x.calls.find(oldCall); id >= 0) {
      KeyLeft left = dropRecords(x.callRecords[static_cast<size_t>(id)], gone, same);
      if (left == KeyLeft::Lost) lost.calls.push_back(oldCall);
      if (left == KeyLeft::None) dropLogCall(x, oldCall);
    }
    long id = x.calls.find(newCall);
    insertRecord(x.callRecords[id >= 0 ? static_cast<size_t>(id) : addLogCall(x, newCall)], record);
    std::string base;
    if (loggedBase(oldCall, base)) {
      auto at = x.byBase.find(base);
      KeyLeft left = at == x.byBase.end() ? KeyLeft::Records : dropRecords(at->second, gone, same);
      if (left == KeyLeft::Lost) lost.bases.push_back(base);
      if (left == KeyLeft::None) x.byBase.erase(at);
    }
    if (loggedBase(newCall, base)) insertRecord(x.byBase[base], record);
  }
  std::string oldPair = pairKey(old.dxcc, old.county), newPair = pairKey(now.dxcc, now.county);
  if (oldPair != newPair) {
    auto it = x.byPair.find(oldPair);
    if (it != x.byPair.end() && it->second == record) lost.pairs.push_back(oldPair); // a later one may have it
    auto [at, isNew] = x.byPair.try_emplace(newPair, record);
    if (!isNew && record < at->second) at->second = record;
  }
  findLostKeys(p, x, lost);
  restamp(p, x);
}

namespace {

// The 11 bytes of a call field as two numbers that order as the bytes do: much faster to
// sort than the bytes one by one.
std::pair<uint64_t, uint32_t> callOrderKey(const CallBytes& c) {
  uint64_t hi = 0;
  uint32_t lo = 0;
  std::memcpy(&hi, c.data(), 8);
  std::memcpy(&lo, c.data() + 8, 3);
  return {__builtin_bswap64(hi), __builtin_bswap32(lo)};
}

// An object, not a function: the searches inline it.
constexpr auto callBefore = [](const BaseIndexEntry& a, const BaseIndexEntry& b) {
  return callOrderKey(a.call) < callOrderKey(b.call);
};

// The sort's order: an entry's 16 bytes (the call, then the county) as two numbers that order
// as the bytes do. It orders the calls as callBefore does, and two entries of one call by
// their county, and takes a sixth of callBefore's time to sort 100,000 calls.
static_assert(sizeof(BaseIndexEntry) == 16 && offsetof(BaseIndexEntry, county) == 11);
constexpr auto entryBefore = [](const BaseIndexEntry& a, const BaseIndexEntry& b) {
  uint64_t a1 = 0, a2 = 0, b1 = 0, b2 = 0;
  std::memcpy(&a1, &a, 8);
  std::memcpy(&b1, &b, 8);
  if (a1 != b1) return __builtin_bswap64(a1) < __builtin_bswap64(b1);
  std::memcpy(&a2, reinterpret_cast<const char*>(&a) + 8, 8);
  std::memcpy(&b2, reinterpret_cast<const char*>(&b) + 8, 8);
  return __builtin_bswap64(a2) < __builtin_bswap64(b2);
};

Read buildBaseIndex(Platform& p, BaseIndex& x, const std::function<bool()>& interrupt) {
  if (x.built && !stale(p, x.stamp, baseFile)) return Read::Done;
  x = {};
  x.stamp = stampFile(p, baseFile);
  if (x.stamp.exists) {
    RecordFile base;
    base.openReadOnly(p, baseFile, qsoRecordLength);
    long n = base.wholeCount();
    x.calls.reserve(static_cast<size_t>(n));
    QsoImage img;
    for (long i = 1; i <= n; ++i) {
      if (interruptedAt(interrupt, static_cast<size_t>(i))) return Read::Interrupted;
      base.read(i, img.data());
      BaseIndexEntry b;
      std::memcpy(b.call.data(), img.data() + qsoAt.call, b.call.size());
      std::memcpy(b.county.b.data(), img.data() + qsoAt.county, b.county.width);
      x.calls.push_back(b);
    }
    // Sorted in place, without the record numbers an order of equal calls would need: a call
    // in more than one record (which the check reports) has its first record's county found
    // again in one more pass.
    // A base.txt that F4 wrote is sorted already.
    if (!std::is_sorted(x.calls.begin(), x.calls.end(), entryBefore)) std::sort(x.calls.begin(), x.calls.end(), entryBefore);
    std::vector<CallBytes> repeated; // sorted
    size_t kept = 0;
    for (size_t i = 0; i < x.calls.size(); ++i) {
      if (kept > 0 && x.calls[kept - 1].call == x.calls[i].call) {
        if (repeated.empty() || repeated.back() != x.calls[i].call) repeated.push_back(x.calls[i].call);
        continue;
      }
      x.calls[kept++] = x.calls[i];
    }
    x.calls.resize(kept);
    if (!repeated.empty()) {
      std::vector<bool> found(repeated.size(), false);
      for (long i = 1; i <= n; ++i) {
        if (interruptedAt(interrupt, static_cast<size_t>(i))) return Read::Interrupted;
        base.read(i, img.data());
        CallBytes c;
        std::memcpy(c.data(), img.data() + qsoAt.call, c.size());
        auto r = std::lower_bound(repeated.begin(), repeated.end(), c,
                                  [](const CallBytes& a, const CallBytes& b) { return callOrderKey(a) < callOrderKey(b); });
        if (r == repeated.end() || *r != c || found[static_cast<size_t>(r - repeated.begin())]) continue;
        found[static_cast<size_t>(r - repeated.begin())] = true;
        BaseIndexEntry key{c, {}};
        auto at = std::lower_bound(x.calls.begin(), x.calls.end(), key, callBefore);
        std::memcpy(at->county.b.data(), img.data() + qsoAt.county, at->county.width);
      }
    }
    if (x.calls.size() < x.calls.capacity() / 16 * 15) x.calls.shrink_to_fit(); // a copy: only for much room
    base.close();
  }
  x.built = true;
  return Read::Done;
}

} // namespace

Read readBaseIndex(Platform& p, Indexes& x) { return buildBaseIndex(p, x.base, x.interrupt); }

BaseIndex& baseIndex(Platform& p, Indexes& x) {
  buildBaseIndex(p, x.base, neverInterrupted);
  return x.base;
}

const std::vector<PrefixEntry>& prefixTable(Platform& p, Indexes& indexes, const std::string& dataDir) {
  PrefixCache& x = indexes.prefix;
  std::string path = prefixTablePath(p, dataDir);
  if (x.built && x.path == path && !stale(p, x.stamp, path)) return x.table;
  x = {};
  x.path = path;
  x.stamp = stampFile(p, path);
  // No table anywhere refuses every call. None is created in the contest directory: an empty
  // one there would hide a table supplied later.
  if (x.stamp.exists) {
    RecordFile f;
    f.openReadOnly(p, path, prefixEntryLength);
    long n = f.wholeCount();
    x.table.reserve(static_cast<size_t>(n));
    uint8_t bytes[prefixEntryLength];
    for (long i = 1; i <= n; ++i) {
      f.read(i, bytes);
      x.table.push_back(decodePrefixEntry(bytes));
    }
    f.close();
  }
  x.built = true;
  return x.table;
}

long findSameStation(Platform& p, Indexes& indexes, std::string_view typed, DesignatorList list, long skip) {
  LogIndex& x = logIndex(p, indexes);
  std::string key = typedKey(typed, list);
  long best = 0;
  auto consider = [&](const FirstRecords& f) {
    long r = f.firstExcept(skip);
    if (r != 0 && (best == 0 || r < best)) best = r;
  };
  std::string t(typed);
  for (const std::string* k : {&t, &key}) {
    if (long id = x.calls.find(*k); id >= 0) consider(x.callRecords[static_cast<size_t>(id)]);
    if (auto it = x.byBase.find(*k); it != x.byBase.end()) consider(it->second);
  }
  return best;
}

long scanSameStation(Platform& p, std::string_view typed, DesignatorList list, long skip) {
  RecordFile log(p, logFile, qsoRecordLength);
  long n = log.wholeCount();
  for (long i = 1; i <= n; ++i)
    if (i != skip && isSameStation(typed, list, log.readQso(i).call.text())) return i;
  return 0;
}

const BaseIndexEntry* findBaseEntry(const BaseIndex& x, std::string_view call) {
  if (call.size() > 11) return nullptr;
  BaseIndexEntry key{callBytes(call), {}};
  auto it = std::lower_bound(x.calls.begin(), x.calls.end(), key, callBefore);
  return it == x.calls.end() || it->call != key.call ? nullptr : &*it;
}

bool findBaseCounty(Platform& p, Indexes& indexes, std::string_view call, Field<5>& county) {
  const BaseIndexEntry* e = findBaseEntry(baseIndex(p, indexes), call);
  if (e) county = e->county;
  return e != nullptr;
}

bool scanBaseCounty(Platform& p, std::string_view call, Field<5>& county) {
  Field<11> key(call);
  RecordFile base(p, baseFile, qsoRecordLength);
  long n = base.wholeCount();
  QsoImage img;
  for (long i = 1; i <= n; ++i) {
    base.read(i, img.data());
    if (std::memcmp(img.data() + qsoAt.call, key.b.data(), key.width) != 0) continue;
    county = decodeQso(img.data()).county;
    return true;
  }
  return false;
}

long findCountyUnder(Platform& p, Indexes& indexes, const Field<5>& county, std::string_view dxcc) {
  // A field without its trailing blanks never ends in a blank and holds at most 5 bytes.
  if (dxcc.size() > 5 || (!dxcc.empty() && dxcc.back() == ' ')) return 0;
  LogIndex& x = logIndex(p, indexes);
  auto it = x.byPair.find(pairKey(Field<5>(dxcc), county));
  return it == x.byPair.end() ? 0 : it->second;
}

long scanCountyUnder(Platform& p, const Field<5>& county, std::string_view dxcc) {
  RecordFile log(p, logFile, qsoRecordLength);
  long n = log.wholeCount();
  for (long i = 1; i <= n; ++i) {
    QsoRecord q = log.readQso(i);
    if (q.county == county && q.dxcc.text() == dxcc) return i;
  }
  return 0;
}

long findPairUpTo(Platform& p, Indexes& indexes, const Field<5>& dxcc, const Field<5>& county, long limit) {
  LogIndex& x = logIndex(p, indexes);
  // Past the whole records the scan reads a partial or empty record: leave that to the scan.
  if (limit > x.records) return scanPairUpTo(p, dxcc, county, limit);
  auto it = x.byPair.find(pairKey(dxcc, county));
  return it != x.byPair.end() && it->second <= limit ? it->second : 0;
}

long scanPairUpTo(Platform& p, const Field<5>& dxcc, const Field<5>& county, long limit) {
  RecordFile log(p, logFile, qsoRecordLength);
  for (long j = 1; j <= limit; ++j) {
    QsoRecord q = log.readQso(j);
    if (q.dxcc == dxcc && q.county == county) return j;
  }
  return 0;
}

} // namespace kavrin
