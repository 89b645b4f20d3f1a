// operating.cpp -- the single operator's operating time and rests from the logged times, and
// the limit the settings give.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "analysis/analysis.h"

namespace kavrin {

// `sorted` must ascend, since rests come from neighbouring pairs. With a 30-minute rest and QSOs
// at minutes 0, 10, 50 and 60, the gap of 40 is a rest, which leaves 60 - 40 = 20 minutes of
// operating.
OperatingTime operatingTime(const std::vector<long>& sorted, std::optional<double> now, long restMinutes,
                            long limitMinutes) {
  OperatingTime t;
  t.limit = limitMinutes;
  if (sorted.empty()) return t;
  t.any = true;
  // A logged time later than the clock (after F5 moved it back) counts as now.
  auto at = [&](long m) { return now && static_cast<double>(m) > *now ? static_cast<long>(std::floor(*now)) : m; };
  long restTotal = 0;
  for (size_t i = 1; i < sorted.size(); ++i) {
    long from = at(sorted[i - 1]), to = at(sorted[i]);
    // A gap of exactly `restMinutes` is already a rest; a shorter one stays operating time.
    if (to - from < restMinutes) continue;
    t.rests.push_back({from, to, false});
    restTotal += to - from;
  }
  const long first = at(sorted.front()), newest = at(sorted.back());
  double end = static_cast<double>(newest);
  if (now) {
    const long nowMinute = static_cast<long>(std::floor(*now));
    // This open rest isn't added to `restTotal`, because `end` stays at the newest QSO and so
    // leaves it out already.
    if (nowMinute - newest >= restMinutes)
      t.rests.push_back({newest, nowMinute, true}); // the operating time stands still meanwhile
    else
      end = std::max(end, *now);
  }
  t.operating = static_cast<long>(std::floor(end - static_cast<double>(first))) - restTotal;
  return t;
}

// Names are parted by any run of blanks, commas or tabs, and one that begins with '@' isn't
// counted: "A, B @C" gives 2.
long operatorCount(std::string_view operators) {
  long n = 0;
  size_t i = 0;
  while (i < operators.size()) {
    while (i < operators.size() && (operators[i] == ' ' || operators[i] == ',' || operators[i] == '\t')) ++i;
    if (i >= operators.size()) break;
    if (operators[i] != '@') ++n;
    while (i < operators.size() && operators[i] != ' ' && operators[i] != ',' && operators[i] != '\t') ++i;
  }
  return n;
}

long operatingLimitMinutes(int setting, std::string_view operators) {
  // An empty operator list counts 0 and so gets the single operator's limit too.
  if (setting == operatingLimitByOperators) return operatorCount(operators) > 1 ? 0 : singleOperatorLimitMinutes;
  if (setting == operatingLimitOff) return 0;
  return static_cast<long>(setting) * 60;
}

std::string hoursText(long minutes) {
  // A negative time shows as 0:00; 125 minutes give "2:05".
  minutes = std::max(0L, minutes);
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld", minutes / 60, minutes % 60);
  return text;
}

OperatingTime operatingTimeOfLog(const std::vector<ReportQso>& qsos, long restMinutes, long limitMinutes) {
  std::vector<long> minutes;
  minutes.reserve(qsos.size());
  for (const ReportQso& q : qsos) {
    QsoTime t;
    std::string why;
    // A QSO whose time can't be parsed is skipped, so its neighbours may form a longer gap.
    if (parseQsoTime(q.qso, t, why)) minutes.push_back(qsoMinute(t));
  }
  std::sort(minutes.begin(), minutes.end());
  // Without a clock the time ends at the last QSO and no rest is left open.
  return operatingTime(minutes, std::nullopt, restMinutes, limitMinutes);
}

std::string restText(const Rest& r) {
  const std::string from = minuteText(r.from), to = minuteText(r.to); // "2026-11-21 02:10"
  const size_t dateLength = from.find(' ');
  // A rest that passes midnight shows the date at both ends.
  const bool sameDay = from.compare(0, dateLength, to, 0, dateLength) == 0;
  return "REST " + from + "-" + (sameDay ? to.substr(dateLength + 1) : to) + " UTC";
}

} // namespace kavrin
