// index.cpp -- in-memory indexes of the log, of base.txt and of the prefix table, with the
// scans they stand for. Every find* gives exactly what its scan* gives; the scans stay as
// the reference the tests hold the indexes to.
#include <algorithm>

#include "analysis/analysis.h"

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

void addLogRecord(LogIndex& x, long n, const QsoRecord& q) {
  std::string call = q.call.text();
  auto [it, isNew] = x.byCall.try_emplace(call);
  it->second.add(n);
  std::string base;
  if (loggedBase(call, base)) x.byBase[base].add(n);
  x.byPair.try_emplace(pairKey(q.dxcc, q.county), n);
  if (isNew) {
    auto id = static_cast<uint32_t>(x.calls.size());
    x.calls.push_back(call);
    for (size_t i = 0; i + 3 <= call.size(); ++i) {
      uint32_t a = trigramCode(call[i]), b = trigramCode(call[i + 1]), c = trigramCode(call[i + 2]);
      if (a > 36 || b > 36 || c > 36) continue;
      std::vector<uint32_t>& list = x.trigrams[(a * 37 + b) * 37 + c];
      if (list.empty() || list.back() != id) list.push_back(id);
    }
  }
  x.records = n;
}

} // namespace

uint32_t callTrigram(std::string_view three) { // the three first characters
  uint32_t a = trigramCode(three[0]), b = trigramCode(three[1]), c = trigramCode(three[2]);
  if (a > 36 || b > 36 || c > 36) return UINT32_MAX;
  return (a * 37 + b) * 37 + c;
}

void checkIndexInterrupt(const Indexes& x, size_t step) {
  if (step % 4096 == 0 && x.interrupt && x.interrupt()) throw IndexInterrupted{};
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

void FirstRecords::add(long n) {
  if (first == 0) first = n;
  else if (second == 0) second = n;
}

long FirstRecords::firstExcept(long skip) const { return first != skip ? first : second; }

LogIndex& logIndex(Platform& p, Indexes& indexes) {
  LogIndex& x = indexes.log;
  if (x.built && !stale(p, x.stamp, logFile)) return x;
  x = {};
  x.stamp = stampFile(p, logFile);
  if (x.stamp.exists) { // a missing log holds no QSO; typing a call creates no file
    RecordFile log;
    log.openReadOnly(p, logFile, qsoRecordLength);
    long n = log.wholeCount();
    x.byCall.reserve(static_cast<size_t>(n));
    QsoImage img;
    for (long i = 1; i <= n; ++i) {
      checkIndexInterrupt(indexes, static_cast<size_t>(i));
      log.read(i, img.data());
      addLogRecord(x, i, decodeQso(img.data()));
    }
    log.close();
    x.records = n;
  }
  x.built = true;
  return x;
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

BaseIndex& baseIndex(Platform& p, Indexes& indexes) {
  BaseIndex& x = indexes.base;
  if (x.built && !stale(p, x.stamp, baseFile)) return x;
  x = {};
  x.stamp = stampFile(p, baseFile);
  if (x.stamp.exists) {
    RecordFile base;
    base.openReadOnly(p, baseFile, qsoRecordLength);
    long n = base.wholeCount();
    x.calls.reserve(static_cast<size_t>(n));
    QsoImage img;
    for (long i = 1; i <= n; ++i) {
      checkIndexInterrupt(indexes, static_cast<size_t>(i));
      base.read(i, img.data());
      BaseIndexEntry b;
      std::memcpy(b.call.data(), img.data() + 1, b.call.size());
      std::memcpy(b.county.b.data(), img.data() + 56, 5); // the county field
      b.record = static_cast<uint32_t>(i);
      x.calls.push_back(b);
    }
    auto before = [](const BaseIndexEntry& a, const BaseIndexEntry& b) {
      int c = std::memcmp(a.call.data(), b.call.data(), a.call.size());
      return c != 0 ? c < 0 : a.record < b.record;
    };
    std::sort(x.calls.begin(), x.calls.end(), before);
    auto sameCall = [](const BaseIndexEntry& a, const BaseIndexEntry& b) { return a.call == b.call; };
    x.calls.erase(std::unique(x.calls.begin(), x.calls.end(), sameCall), x.calls.end()); // the first stays
    x.calls.shrink_to_fit();
    base.close();
  }
  x.built = true;
  return x;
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
  auto consider = [&](const std::unordered_map<std::string, FirstRecords>& m, const std::string& k) {
    auto it = m.find(k);
    if (it == m.end()) return;
    long r = it->second.firstExcept(skip);
    if (r != 0 && (best == 0 || r < best)) best = r;
  };
  std::string t(typed);
  consider(x.byCall, t);
  consider(x.byCall, key);
  consider(x.byBase, t);
  consider(x.byBase, key);
  return best;
}

long scanSameStation(Platform& p, std::string_view typed, DesignatorList list, long skip) {
  RecordFile log(p, logFile, qsoRecordLength);
  long n = log.wholeCount();
  for (long i = 1; i <= n; ++i)
    if (i != skip && isSameStation(typed, list, log.readQso(i).call.text())) return i;
  return 0;
}

bool findBaseCounty(Platform& p, Indexes& indexes, std::string_view call, Field<5>& county) {
  if (call.size() > 11) return false;
  BaseIndex& x = baseIndex(p, indexes);
  CallBytes key = callBytes(call);
  auto it = std::lower_bound(x.calls.begin(), x.calls.end(), key, [](const BaseIndexEntry& a, const CallBytes& k) {
    return std::memcmp(a.call.data(), k.data(), k.size()) < 0;
  });
  if (it == x.calls.end() || it->call != key) return false;
  county = it->county;
  return true;
}

bool scanBaseCounty(Platform& p, std::string_view call, Field<5>& county) {
  Field<11> key(call);
  RecordFile base(p, baseFile, qsoRecordLength);
  long n = base.wholeCount();
  QsoImage img;
  for (long i = 1; i <= n; ++i) {
    base.read(i, img.data());
    if (std::memcmp(img.data() + 1, key.b.data(), 11) != 0) continue;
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
