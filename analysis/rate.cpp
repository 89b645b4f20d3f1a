// rate.cpp -- the operator's rate: the pace of the last ten QSOs, the QSOs of the last hour and
// the time since the last one, from the logged times and the clock.
#include <algorithm>
#include <cmath>
#include <sys/stat.h>

#include "analysis/analysis.h"

namespace kavrin {

namespace {

// Days from 1.1.2000 to a date of the Gregorian calendar.
long daysFrom2000(int year, int month, int day) {
  // The civil-to-days rule of the proleptic Gregorian calendar, with March as the first month.
  const long y = year - (month <= 2 ? 1 : 0);
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yoe = y - era * 400;
  const long mp = (month + 9) % 12;
  const long doy = (153 * mp + 2) / 5 + day - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 730425; // 730425: the days from 1.3.0 to 1.1.2000
}

// Whole records of the log now, by one look at its length.
long logRecordsNow(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size / qsoRecordLength) : 0;
}

} // namespace

double clockMinute(int year, int month, int day, int hour, int minute, double second) {
  return static_cast<double>(daysFrom2000(year, month, day) * 1440 + hour * 60 + minute) + second / 60.0;
}

bool qsoMinute(const QsoRecord& r, long& minute) {
  QsoTime t;
  std::string why;
  if (!parseQsoTime(r, t, why)) return false;
  minute = daysFrom2000(t.year, t.month, t.day) * 1440 + t.hour * 60 + t.minute;
  return true;
}

bool qsoMinute(const uint8_t* image, long& minute) {
  // Only the two fields it needs, at their places in the record.
  QsoRecord r;
  std::memcpy(r.date.b.data(), image + qsoAt.date, r.date.width);
  std::memcpy(r.utc.b.data(), image + qsoAt.utc, r.utc.width);
  return qsoMinute(r, minute);
}

void RateTimes::add(long minute) {
  sorted.insert(std::upper_bound(sorted.begin(), sorted.end(), minute), minute); // at the end, as a rule
  if (newest.size() == 10) newest.erase(newest.begin());
  newest.push_back(minute);
}

RateTimes rateTimesOf(std::vector<long> minutes) {
  RateTimes t;
  t.newest.assign(minutes.end() - static_cast<long>(std::min<size_t>(minutes.size(), 10)), minutes.end());
  if (!std::is_sorted(minutes.begin(), minutes.end())) std::sort(minutes.begin(), minutes.end());
  t.sorted = std::move(minutes);
  return t;
}

const RateTimes& loggedTimes(Platform& p, LoggedTimes& kept) {
  const std::string path = dataPath(p, logFile);
  long changes = fileChangeCount(p, path);
  if (changes == kept.logChanges) return kept.times;
  long whole = logRecordsNow(path);
  if (kept.logChanges >= 0 && whole == kept.records + 1) {
    RecordFile log;
    log.openReadOnly(p, logFile, qsoRecordLength);
    long m = 0;
    if (qsoMinute(log.readQso(whole), m)) kept.times.add(m);
    log.close();
  } else {
    kept.times = {};
    std::vector<long> minutes;
    whole = 0;
    if (lookAtFile(path).exists) {
      RecordFile log;
      log.openReadOnly(p, logFile, qsoRecordLength);
      whole = log.wholeCount();
      minutes.reserve(static_cast<size_t>(whole));
      long got = 0;
      for (long n = 1; n <= whole; n += got) {
        const uint8_t* run = log.readRecords(n, whole - n + 1, got);
        if (got == 0) break;
        for (long k = 0; k < got; ++k) {
          long m = 0;
          if (qsoMinute(run + static_cast<size_t>(k) * qsoRecordLength, m)) minutes.push_back(m);
        }
      }
      log.close();
    }
    kept.times = rateTimesOf(std::move(minutes));
  }
  kept.records = whole;
  kept.logChanges = changes;
  return kept.times;
}

bool loggedTimesInStep(const Platform& p, const LoggedTimes& kept) {
  return kept.logChanges >= 0 && kept.logChanges == fileChangeCount(p, dataPath(p, logFile));
}

void forgetRemovedTimes(Platform& p, LoggedTimes& kept, const std::vector<FoundQso>& removed) {
  const std::string path = dataPath(p, logFile);
  const long whole = logRecordsNow(path);
  if (kept.logChanges < 0 || whole != kept.records - static_cast<long>(removed.size())) {
    kept.logChanges = -1; // read through at the next look
    return;
  }
  std::vector<long>& sorted = kept.times.sorted;
  for (const FoundQso& r : removed) {
    long m = 0;
    if (!qsoMinute(r.qso, m)) continue; // never among the times
    auto at = std::lower_bound(sorted.begin(), sorted.end(), m);
    if (at != sorted.end() && *at == m) sorted.erase(at);
  }
  // The newest ten: the times of the log's last records that have one, read back from its end
  // a few records at a time.
  constexpr long tailRecords = 16;
  std::vector<long> newest;
  if (whole > 0) {
    RecordFile log;
    log.openReadOnly(p, logFile, qsoRecordLength);
    for (long end = whole; end >= 1 && newest.size() < 10;) {
      const long from = std::max(1L, end - tailRecords + 1);
      long got = 0;
      const uint8_t* run = log.readRecords(from, end - from + 1, got);
      if (got < end - from + 1) break; // cut short since it was looked at: read through below
      for (long k = got - 1; k >= 0 && newest.size() < 10; --k) {
        long m = 0;
        if (qsoMinute(run + static_cast<size_t>(k) * qsoRecordLength, m)) newest.push_back(m);
      }
      end = from - 1;
    }
    log.close();
  }
  std::reverse(newest.begin(), newest.end()); // in log order
  kept.times.newest = std::move(newest);
  kept.records = whole;
  kept.logChanges = fileChangeCount(p, path);
  // A short read or times that do not add up: read through at the next look.
  if (kept.times.newest.size() != std::min<size_t>(10, sorted.size())) kept.logChanges = -1;
}

OperatorRate operatorRate(const RateTimes& times, double now) {
  OperatorRate r;
  if (times.newest.empty()) return r;
  auto at = [&](long m) { return std::min(static_cast<double>(m), now); }; // later than the clock: now
  if (times.sorted.size() >= 10) {
    double span = std::max(1.0, now - at(times.newest.front()));
    r.lastTen = std::lround(600.0 / span);
  }
  // Whether a time is in the last hour rises with the time: the hour is the sorted times' tail.
  auto inHour = std::partition_point(times.sorted.begin(), times.sorted.end(), [&](long m) { return !(at(m) > now - 60); });
  r.lastHour = static_cast<long>(times.sorted.end() - inHour);
  r.sinceLast = static_cast<long>(std::floor(now - at(times.newest.back())));
  return r;
}

} // namespace kavrin
