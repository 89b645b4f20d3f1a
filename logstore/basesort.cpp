// basesort.cpp -- F4: the log merged into the all-time base and sorted by call. What the
// operator sees meanwhile is drawn by the caller, from the steps these report.
#include <algorithm>
#include <deque>

#include "logstore/logstore.h"

namespace kavrin {

namespace {

constexpr int countyOffset = 56;
constexpr int countyWidth = 5;

// Counts of earlier positions already marked, over positions 0..n-1.
struct PositionCounts {
  std::vector<int> tree;
  explicit PositionCounts(size_t n) : tree(n + 1, 0) {}
  void mark(size_t pos) {
    for (size_t i = pos + 1; i < tree.size(); i += i & (~i + 1)) ++tree[i];
  }
  int before(size_t pos) const { // marked positions below pos
    int s = 0;
    for (size_t i = pos; i > 0; i -= i & (~i + 1)) s += tree[i];
    return s;
  }
};

// The 11 bytes of a call as numbers that order as the bytes do, for a quick index.
struct CallKey {
  uint64_t high = 0;
  uint32_t low = 0;
  auto operator<=>(const CallKey&) const = default;
};
CallKey callKey(const uint8_t* call) { // the 11 bytes of the field
  CallKey k;
  for (size_t i = 0; i < 8; ++i) k.high = k.high << 8 | call[i];
  for (size_t i = 8; i < Field<11>::width; ++i) k.low = k.low << 8 | call[i];
  return k;
}
CallKey callKey(const QsoImage& img) { return callKey(img.data() + qsoAt.call); }
CallKey callKey(const Field<11>& call) { return callKey(reinterpret_cast<const uint8_t*>(call.b.data())); }

// One call of base.txt: the number of its first record and the county that record holds.
struct BaseCall {
  CallKey call;
  Field<5> county;
  long number = 0;
};

Field<5> countyOf(const QsoImage& img) {
  return Field<5>(std::string_view(reinterpret_cast<const char*>(img.data()) + countyOffset, countyWidth));
}

} // namespace

// The log sorted by call exactly as the in-place exchange sort leaves it:
//   for i < j: if call[j] < call[i], exchange records i and j.
// Records with different calls end in call order; only the order within a run of equal calls
// needs working out. Following one call v through the exchanges shows that its records move
// only against records with smaller calls, and that the outcome does not depend on what those
// smaller calls are: reading the log from the start, each record of v joins the back of a
// queue, and each record with a smaller call that comes after the first v moves the queue's
// front record to its back. The queue at the end of the log is the final order of the v
// records. So each run needs only the number of smaller calls between its records, which a
// count over positions in call order gives; the whole sort is then n log n instead of the
// n squared comparisons of the exchange itself, with the same result (checked against the
// exchange on random logs in the tests).
namespace {

// The places of the records in the order the exchange leaves them.
std::vector<size_t> exchangeSortOrder(const std::vector<QsoRecord>& records) {
  const size_t n = records.size();
  std::vector<size_t> order(n);
  std::vector<CallKey> keys(n);
  for (size_t i = 0; i < n; ++i) {
    order[i] = i;
    keys[i] = callKey(records[i].call);
  }
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return keys[a] < keys[b]; });

  PositionCounts smaller(n); // positions of records with a call below the current run
  std::vector<size_t> result;
  result.reserve(n);
  std::deque<size_t> queue;
  for (size_t start = 0; start < n;) {
    size_t end = start + 1;
    while (end < n && keys[order[end]] == keys[order[start]]) ++end;
    if (end - start == 1) {
      result.push_back(order[start]);
    } else {
      queue.clear();
      for (size_t k = start; k < end; ++k) {
        size_t pos = order[k]; // ascending within the run: the sort was stable
        queue.push_back(pos);
        size_t next = k + 1 < end ? order[k + 1] : n;
        long turns = smaller.before(next) - smaller.before(pos);
        long size = static_cast<long>(queue.size());
        turns %= size;
        if (turns <= size / 2) {
          for (long t = 0; t < turns; ++t) {
            queue.push_back(queue.front());
            queue.pop_front();
          }
        } else {
          for (long t = turns; t < size; ++t) {
            queue.push_front(queue.back());
            queue.pop_back();
          }
        }
      }
      result.insert(result.end(), queue.begin(), queue.end());
    }
    for (size_t k = start; k < end; ++k) smaller.mark(order[k]);
    start = end;
  }

  return result;
}

} // namespace

void exchangeSortByCall(std::vector<QsoRecord>& records) {
  std::vector<size_t> order = exchangeSortOrder(records);
  std::vector<QsoRecord> sorted;
  sorted.reserve(records.size());
  for (size_t i : order) sorted.push_back(records[i]);
  records = std::move(sorted);
}

// A call is looked up in base.txt from its first record, so a call not yet there is
// appended, a call there with another county has that county (and only that) rewritten in
// place, and a call with the same county changes nothing. Both files are read as streams,
// and only the log's calls are held (base.txt may have ten times as many): the log once for
// its calls, base.txt once for the first record of each of them (its number and county),
// then the log record by record. An appended record becomes its call's first record, so a
// call that is twice in the log finds the record its first QSO appended. The new counties
// are written after the pass, in the order of the records, so that they go out in large
// blocks.
namespace {

MergeResult mergeIntoOpenBase(Platform& p, RecordFile& base, const MergeWatch& watch) {
  MergeResult done;
  RecordFile log(p, logFile, qsoRecordLength);
  const long logCount = log.wholeCount();
  std::vector<BaseCall> calls; // the log's calls, sorted; number 0: not in base.txt (yet)
  calls.reserve(static_cast<size_t>(logCount));
  QsoImage img;
  for (long i = 1; i <= logCount; ++i) {
    log.read(i, img.data());
    calls.push_back({callKey(img), {}, 0});
  }
  std::sort(calls.begin(), calls.end(), [](const BaseCall& a, const BaseCall& b) { return a.call < b.call; });
  calls.erase(std::unique(calls.begin(), calls.end(), [](const BaseCall& a, const BaseCall& b) { return a.call == b.call; }),
              calls.end());
  auto entryOf = [&calls](const CallKey& k) {
    return std::lower_bound(calls.begin(), calls.end(), k, [](const BaseCall& b, const CallKey& key) { return b.call < key; });
  };
  for (long i = 1, n = base.wholeCount(); i <= n; ++i) {
    base.read(i, img.data());
    auto at = entryOf(callKey(img));
    if (at != calls.end() && at->call == callKey(img) && at->number == 0) { // the first record of the call
      at->number = i;
      at->county = countyOf(img);
    }
  }
  // The pass below only appends to base.txt: its window is not held meanwhile.
  base.releaseWindow();
  std::vector<std::pair<long, Field<5>>> updates; // record number, its new county

  for (long i = 1; i <= logCount; ++i) {
    if (watch.record) watch.record(i);
    QsoImage c;
    log.read(i, c.data());
    BaseCall& known = *entryOf(callKey(c)); // every call of the log is there
    if (known.number == 0) {
      long number = base.appendNumber();
      if (watch.step) watch.step(decodeQso(c.data()), MergeStep::Appended);
      base.write(number, c.data());
      known.number = number;
      known.county = countyOf(c);
      ++done.appended;
      continue;
    }
    Field<5> county = countyOf(c);
    if (known.county == county) continue;
    if (watch.step) watch.step(decodeQso(c.data()), MergeStep::Updated);
    known.county = county;
    updates.emplace_back(known.number, county);
    ++done.updated;
  }
  log.close();
  // In record order; of two new counties of one record the later one holds.
  std::stable_sort(updates.begin(), updates.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (size_t u = 0; u < updates.size(); ++u) {
    if (u + 1 < updates.size() && updates[u + 1].first == updates[u].first) continue;
    const auto& [number, county] = updates[u];
    base.read(number, img.data());
    std::memcpy(img.data() + countyOffset, county.b.data(), countyWidth);
    base.write(number, img.data());
    ++done.rewritten;
  }
  base.close();
  return done;
}

} // namespace

MergeResult mergeIntoBase(Platform& p, const MergeWatch& watch) {
  syncPendingFiles(p); // file rule 2
  RecordFile base(p, baseFile, qsoRecordLength);
  try {
    return mergeIntoOpenBase(p, base, watch);
  } catch (const PlatformError&) {
    // A merge that fails part-way (a full disk, the file-size limit) leaves no part of a
    // record at the end of the base, where the next append would make it a damaged record:
    // the base is cut back to its last whole record. The records written whole stay, and the
    // counties rewritten in place are whole.
    base.cutToWholeRecords();
    throw;
  }
}

// Written as a scratch file and renamed over the old one, so that 160sort.txt is always
// either the old or the new file.
SortResult buildSortedLog(Platform& p, const std::function<void(const QsoRecord&)>& each) {
  RecordFile log(p, logFile, qsoRecordLength);
  std::vector<QsoRecord> records(static_cast<size_t>(log.wholeCount()));
  for (size_t i = 0; i < records.size(); ++i) records[i] = log.readQso(static_cast<long>(i) + 1);
  log.close();
  std::vector<size_t> order = exchangeSortOrder(records); // written from the records, not from a sorted copy
  RecordFile sorted;
  sorted.openScratch(p, scratchFile, qsoRecordLength);
  sorted.seek(1);
  QsoRunWriter out(sorted);
  for (size_t i : order) {
    const QsoRecord& r = records[i];
    if (each) each(r);
    QsoImage image = encodeQso(r);
    std::memcpy(out.add(), image.data(), image.size());
  }
  out.finish();
  sorted.close();
  replaceFile(p, scratchFile, sortedLogFile);
  return {static_cast<long>(records.size())};
}

} // namespace kavrin
