// report.cpp -- the figures of the report after the contest: the summary, the rate sheet, the
// best minutes and the breaks, the multiplier timeline and the QSOs by entity, continent and
// frequency, computed from the records of one contest; and the reading of the logs it is made from.
#include <algorithm>
#include <cstdio>

#include "analysis/indexes.h"

namespace kavrin {

namespace {

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar, and back.
long daysFromCivil(long y, long m, long d) {
  // January and February count as months 10 and 11 of the year before, so the leap day is the last
  // day of the shifted year and needs no case of its own.
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yoe = y - era * 400;
  // Days since 1 March: for 1 January the shifted month is 10, and (153 * 10 + 2) / 5 = 306. The
  // division spreads the 30 and 31 day months without a table.
  const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 moves day 0 from 1 March of year 0 to 1970-01-01. For that date era is 4 and doe
  // 135080, and 4 * 146097 + 135080 - 719468 = 0.
  return era * 146097 + doe - 719468;
}

void civilFromDays(long z, long& y, long& m, long& d) {
  z += 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const long doe = z - era * 146097;
  // Takes the leap days out of doe before dividing by 365; without that the last days of a leap
  // year would fall into the next year.
  const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = yoe + era * 400 + (m <= 2);
}

// Rounds down for negative values too, where plain division would round towards zero: floorTo(-1,
// 1440) is -1440, not 0. Times before 1970 depend on it. The step must be positive.
long floorTo(long v, long step) { return (v >= 0 ? v / step : (v - step + 1) / step) * step; }

ReportScore scoreOf(long qsos, long entities, long counties) {
  ReportScore s;
  s.qsos = qsos;
  s.entities = entities;
  s.counties = counties;
  s.multipliers = 2 * entities + counties;
  s.points = scorePoints(qsos, s.multipliers); // as result.txt and the Cabrillo claim count them
  return s;
}

// Keeps the multipliers and points the record holds instead of working them out again, so that a
// stale result is shown with its own figures and the comparisons in makeReport can notice it.
ReportScore scoreOf(const ResultRecord& r) {
  ReportScore s = scoreOf(r.qsoCount, r.dxccCount, r.countyCount);
  s.multipliers = r.dxccMulti + r.countyMulti;
  s.points = r.points;
  return s;
}

std::string scoreText(const ReportScore& s) {
  return std::to_string(s.points) + " points (" + std::to_string(s.qsos) + " QSOs, " + std::to_string(s.entities) +
         " entities, " + std::to_string(s.counties) + " counties)";
}

// Most QSOs first; equal counts go by key, which keeps the order the same from run to run.
void sortByCount(std::vector<QsoCount>& counts) {
  std::stable_sort(counts.begin(), counts.end(), [](const QsoCount& a, const QsoCount& b) {
    return a.qsos != b.qsos ? a.qsos > b.qsos : a.key < b.key;
  });
}

std::string continentName(const std::string& code) {
  static const std::map<std::string, std::string> names = {
      {"AF", "Africa"},        {"AN", "Antarctica"},    {"AS", "Asia"},    {"EU", "Europe"},
      {"NA", "North America"}, {"OC", "Oceania"},       {"SA", "South America"},
  };
  auto it = names.find(code);
  return it == names.end() ? code : it->second;
}
constexpr char unknownContinent[] = "?";

// The histogram lists the empty bins between the used ones over a band's width; a frequency
// far away (a rig left on another band) would make it thousands of bars long.
constexpr long widestHistogramBins = 60;

// The frequency of record `number` (from 1) of a log; none where its file gives none.
std::optional<long long> frequencyAt(const std::vector<long long>& hz, long number) {
  // Record numbers start at 1 and the vector at 0. A list shorter than the log, or a value of 0 or
  // less, means that the record has no frequency.
  if (number < 1 || static_cast<size_t>(number) > hz.size() || hz[static_cast<size_t>(number - 1)] <= 0) return std::nullopt;
  return hz[static_cast<size_t>(number - 1)];
}

} // namespace

// Minutes since 1970-01-01 00:00. The qsoMinute overloads in rate.cpp count from 2000, so values
// of the two must not be compared or mixed.
long qsoMinute(const QsoTime& t) {
  return daysFromCivil(t.year, t.month, t.day) * 1440 + t.hour * 60 + t.minute;
}

std::string minuteText(long minute) {
  long y = 0, m = 0, d = 0;
  // Rounding down keeps the minute within the day from 0 to 1439: minute -1 gives day -1 and 1439,
  // which prints as 1969-12-31 23:59.
  long day = floorTo(minute, 1440) / 1440;
  civilFromDays(day, y, m, d);
  long inDay = minute - day * 1440;
  char text[96];
  std::snprintf(text, sizeof text, "%04ld-%02ld-%02ld %02ld:%02ld", y, m, d, inDay / 60, inDay % 60);
  return text;
}

namespace {

// The QSOs the figures take: the records whose date and time can be read, in file order, with
// their minutes, their order by time and the QSO that counts each multiplier.
struct TimedQsos {
  std::vector<const ReportQso*> used;
  std::vector<QsoRecord> records;
  std::vector<long> minutes;
  std::vector<size_t> order;       // indexes of `records` by time, the file order among equal times
  std::vector<long> sorted;        // the minutes in that order
  std::vector<bool> countsEntity;  // by the mark rules in file order: in a sound log the marked one
  std::vector<bool> countsCounty;
  ReportScore logged;              // the score the records call for
};

// The records of `log` that have a time; the others are added to `skipped`, which comes back
// in record order.
TimedQsos timedQsos(const ReportLog& log, std::vector<Problem>& skipped) {
  TimedQsos t;
  for (const ReportQso& q : log.qsos) {
    QsoTime time;
    std::string why;
    if (!parseQsoTime(q.qso, time, why)) {
      skipped.push_back({log.file, q.record, why});
      continue;
    }
    t.used.push_back(&q);
    t.records.push_back(q.qso);
    t.minutes.push_back(qsoMinute(time));
  }
  std::stable_sort(skipped.begin(), skipped.end(), [](const Problem& a, const Problem& b) { return a.record < b.record; });

  MarkPlan plan = planMarks(t.records);
  t.countsEntity.assign(t.records.size(), false);
  t.countsCounty.assign(t.records.size(), false);
  for (size_t i : plan.dxccListFrom) t.countsEntity[i] = true;
  for (size_t i : plan.countyListFrom) t.countsCounty[i] = true;
  t.logged = scoreOf(static_cast<long>(t.records.size()), static_cast<long>(plan.dxccList.size()),
                     static_cast<long>(plan.countyList.size()));

  t.order.resize(t.records.size());
  for (size_t i = 0; i < t.order.size(); ++i) t.order[i] = i;
  std::stable_sort(t.order.begin(), t.order.end(), [&](size_t a, size_t b) { return t.minutes[a] < t.minutes[b]; });
  for (size_t i : t.order) t.sorted.push_back(t.minutes[i]);
  return t;
}

// The summary: the claim of the files where there is one, and what disagrees with it.
void summarize(const ReportLog& log, const TimedQsos& t, ContestReport& r) {
  r.summary = t.logged;
  if (!log.claimFailure.empty()) r.warnings.push_back("the files cannot be counted: " + log.claimFailure);
  if (!log.claimed) return;
  r.claimed = true;
  r.summary = scoreOf(*log.claimed);
  if (log.stored && *log.stored != *log.claimed)
    r.warnings.push_back("result.txt holds " + scoreText(scoreOf(*log.stored)) + ", the files count " +
                         scoreText(r.summary) + "; see kavrind check");
  if (r.skipped.empty() && t.logged.points != r.summary.points)
    r.warnings.push_back("the claimed score " + std::to_string(r.summary.points) +
                         " follows dxcc.txt and county.txt, the log calls for " + std::to_string(t.logged.points) +
                         "; see kavrind check");
}

// Each new multiplier with the QSO that counts it, by time.
std::vector<NewMultiplier> multiplierTimeline(const TimedQsos& t) {
  std::vector<NewMultiplier> timeline;
  for (size_t i : t.order) {
    const QsoRecord& q = t.records[i];
    if (t.countsEntity[i])
      timeline.push_back({t.minutes[i], MultiplierKind::Entity, q.dxcc.text(), "", signedCall(q), t.used[i]->record});
    if (t.countsCounty[i])
      timeline.push_back(
          {t.minutes[i], MultiplierKind::County, q.dxcc.text(), q.county.text(), signedCall(q), t.used[i]->record});
  }
  return timeline;
}

// The counts of the QSOs logged before a minute, moved on from where the last one stopped.
struct RunningCounts {
  const TimedQsos& t;
  size_t next = 0;
  long qsos = 0, entities = 0, counties = 0;
  void before(long limit) {
    for (; next < t.order.size() && t.minutes[t.order[next]] < limit; ++next) {
      ++qsos;
      entities += t.countsEntity[t.order[next]];
      counties += t.countsCounty[t.order[next]];
    }
  }
};

long firstHourOf(const TimedQsos& t) { return floorTo(t.sorted.front(), 60); }
long lastHourOf(const TimedQsos& t) { return floorTo(t.sorted.back(), 60); }

// The rate sheet: every clock hour from the first QSO to the last.
std::vector<RateHour> rateSheet(const TimedQsos& t) {
  std::vector<RateHour> hours;
  RunningCounts run{t};
  for (long start = firstHourOf(t); start <= lastHourOf(t); start += 60) {
    const RunningCounts before = run;
    run.before(start + 60);
    RateHour hour;
    hour.start = start;
    hour.qsos = run.qsos - before.qsos;
    hour.total = run.qsos;
    hour.newEntities = run.entities - before.entities;
    hour.newCounties = run.counties - before.counties;
    hour.end = scoreOf(run.qsos, run.entities, run.counties);
    hours.push_back(hour);
  }
  return hours;
}

// The QSOs and multipliers so far every 10 minutes over the rate sheet's hours.
std::vector<RateStep> rateSteps(const TimedQsos& t) {
  std::vector<RateStep> steps;
  RunningCounts run{t};
  for (long at = firstHourOf(t); at <= lastHourOf(t) + 60; at += 10) {
    run.before(at);
    steps.push_back({at, run.qsos, 2 * run.entities + run.counties});
  }
  return steps;
}

// The best windows: the earliest start among the windows with the most QSOs.
std::vector<BestWindow> bestWindows(const std::vector<long>& sorted) {
  std::vector<BestWindow> best;
  for (long length : {10L, 30L, 60L}) {
    BestWindow window{length, 0, sorted.front()};
    size_t end = 0;
    for (size_t start = 0; start < sorted.size(); ++start) {
      while (end < sorted.size() && sorted[end] < sorted[start] + length) ++end;
      long n = static_cast<long>(end - start);
      if (n > window.qsos) window = {length, n, sorted[start]};
    }
    best.push_back(window);
  }
  return best;
}

// Every gap of at least `limit` minutes between two successive QSOs.
std::vector<ReportBreak> breaksOf(const std::vector<long>& sorted, long limit) {
  std::vector<ReportBreak> breaks;
  for (size_t i = 1; i < sorted.size(); ++i)
    if (sorted[i] - sorted[i - 1] >= limit) breaks.push_back({sorted[i - 1], sorted[i]});
  return breaks;
}

long onMinutesOf(long first, long last, const std::vector<ReportBreak>& breaks) {
  long off = 0;
  for (const ReportBreak& b : breaks) off += b.to - b.from;
  return last - first - off;
}

// QSOs by entity, with the names of the prefix table; most QSOs first.
std::vector<QsoCount> qsosByEntity(const std::vector<QsoRecord>& records, const std::vector<PrefixEntry>& prefixes) {
  std::map<std::string, std::string> names;
  for (const PrefixEntry& e : prefixes)
    if (!e.dxcc.blank()) names.emplace(upperAscii(e.dxcc.text()), cp437ToUtf8Text(e.countryName.text()));
  std::map<std::string, long> byEntity;
  for (const QsoRecord& q : records) ++byEntity[q.dxcc.text()];
  std::vector<QsoCount> counts;
  for (const auto& [entity, n] : byEntity) {
    auto name = names.find(entity);
    counts.push_back({entity, name == names.end() ? "" : name->second, n});
  }
  sortByCount(counts);
  return counts;
}

// QSOs by continent of the country file; most QSOs first.
std::vector<QsoCount> qsosByContinent(const std::vector<QsoRecord>& records,
                                      const std::map<std::string, std::string>& continents) {
  std::map<std::string, long> byContinent;
  for (const QsoRecord& q : records) {
    auto c = continents.find(q.dxcc.text());
    ++byContinent[c == continents.end() ? unknownContinent : c->second];
  }
  std::vector<QsoCount> counts;
  for (const auto& [continent, n] : byContinent)
    counts.push_back({continent, continent == unknownContinent ? "not in the country file" : continentName(continent), n});
  sortByCount(counts);
  return counts;
}

// QSOs per 5 kHz, where the rig gave the frequencies; the empty bins between over a band's width.
std::vector<QsoCount> qsosByFrequency(const std::vector<const ReportQso*>& used) {
  std::map<long, long> bins;
  for (const ReportQso* q : used)
    if (q->frequency) ++bins[floorTo(static_cast<long>(*q->frequency), frequencyBinKhz * 1000) / 1000];
  std::vector<QsoCount> counts;
  if (bins.empty()) return counts;
  long low = bins.begin()->first, high = bins.rbegin()->first;
  bool everyBin = (high - low) / frequencyBinKhz < widestHistogramBins;
  for (long khz = low; khz <= high; khz += frequencyBinKhz) {
    auto it = bins.find(khz);
    if (it == bins.end() && !everyBin) continue;
    long n = it == bins.end() ? 0 : it->second;
    counts.push_back({std::to_string(khz), std::to_string(khz) + "-" + std::to_string(khz + frequencyBinKhz), n});
  }
  return counts;
}

} // namespace

ContestReport makeReport(const ReportLog& log, const ReportTables& tables, const ReportHeading& heading,
                         long breakMinutes) {
  ContestReport r;
  r.heading = heading;
  r.breakLimit = breakMinutes;
  r.skipped = log.skipped;
  const TimedQsos t = timedQsos(log, r.skipped);
  summarize(log, t, r);
  r.qsos = static_cast<long>(t.records.size());
  if (t.records.empty()) return r;

  r.firstMinute = t.sorted.front();
  r.lastMinute = t.sorted.back();
  r.multipliers = multiplierTimeline(t);
  r.hours = rateSheet(t);
  r.steps = rateSteps(t);
  r.best = bestWindows(t.sorted);
  r.breaks = breaksOf(t.sorted, breakMinutes);
  r.onMinutes = onMinutesOf(r.firstMinute, r.lastMinute, r.breaks);
  r.entities = qsosByEntity(t.records, tables.prefixes);
  r.noContinents = tables.noContinents;
  if (r.noContinents.empty()) r.continents = qsosByContinent(t.records, tables.continents);
  r.frequencies = qsosByFrequency(t.used);
  return r;
}

ReportLog readContestLog(Platform& p) {
  ReportLog log;
  log.file = logFile;
  QsoFile f = readQsoFile(p, logFile);
  std::vector<long long> hz = readQsoFrequencies(p, logFile, frequencyFile);
  // The frequency is looked up by the record number, not by i, because the two differ once a
  // record is missing from the list.
  for (size_t i = 0; i < f.records.size(); ++i) log.qsos.push_back({f.numbers[i], f.records[i], frequencyAt(hz, f.numbers[i])});
  log.skipped = f.damage;
  // A failed count does not stop the report: the claimed score stays unset and makeReport turns
  // the message into a warning.
  try {
    log.claimed = countedResult(p);
  } catch (const PlatformError& e) {
    log.claimFailure = e.what();
  }
  std::string stored = readWholeFile(p, resultFile);
  // Only the first record's bytes are decoded. With no stored result and no QSOs, stored stays
  // unset and there is nothing to compare.
  if (stored.size() >= static_cast<size_t>(resultRecordLength))
    log.stored = decodeResult(reinterpret_cast<const uint8_t*>(stored.data()));
  else if (!stored.empty() || !f.records.empty())
    log.stored = ResultRecord{}; // a missing or short result.txt reads as zeros, as the logger loads it
  return log;
}

// Cuts the archive where neighbouring readable times lie more than archiveGapMinutes apart, and
// gives each log the damage found among its records. An archive with neither records nor damage
// gives no logs.
std::vector<ReportLog> splitArchive(const QsoFile& archive, const std::vector<long long>& hz) {
  std::vector<ReportLog> logs;
  // Makes the first log only when something has to go into it. The reference must not be kept, as
  // a later emplace_back can move the logs.
  auto current = [&]() -> ReportLog& {
    if (logs.empty()) {
      logs.emplace_back();
      logs.back().file = archiveFile;
    }
    return logs.back();
  };
  std::vector<Problem> damage = archive.damage;
  std::stable_sort(damage.begin(), damage.end(), [](const Problem& a, const Problem& b) { return a.record < b.record; });
  size_t nextDamage = 0;
  std::optional<long> previous;
  for (size_t i = 0; i < archive.records.size(); ++i) {
    // Runs before the gap test, so damage between two contests goes to the earlier one.
    for (; nextDamage < damage.size() && damage[nextDamage].record < archive.numbers[i]; ++nextDamage)
      current().skipped.push_back(damage[nextDamage]);
    QsoTime t;
    std::string why;
    // A record with an unreadable time stays in the current log, where makeReport will name it,
    // and leaves previous as it was for the next comparison.
    if (parseQsoTime(archive.records[i], t, why)) {
      long minute = qsoMinute(t);
      // The absolute value also cuts where the time jumps back, as when an older log follows a
      // newer one.
      if (previous && std::abs(minute - *previous) > archiveGapMinutes) {
        logs.emplace_back();
        logs.back().file = archiveFile;
      }
      previous = minute;
    }
    current().qsos.push_back({archive.numbers[i], archive.records[i], frequencyAt(hz, archive.numbers[i])});
  }
  // Damage after the last good record; with no good record at all this still gives one log that
  // lists it.
  for (; nextDamage < damage.size(); ++nextDamage) current().skipped.push_back(damage[nextDamage]);
  return logs;
}

std::vector<ReportLog> readArchiveLogs(Platform& p) {
  return splitArchive(readQsoFile(p, archiveFile), readQsoFrequencies(p, archiveFile, archiveFrequencyFile));
}

std::map<std::string, std::string> parseContinents(std::string_view text) {
  std::map<std::string, std::string> continents;
  // The first continent given for an entity stays. Errors from the parser pass through to the
  // caller.
  for (const CtyEntity& e : parseCtyDat(text).entities)
    if (!e.continent.empty()) continents.emplace(e.entity, e.continent);
  return continents;
}

ReportTables readReportTables(Platform& p, Indexes& x, const std::string& dataDir, const std::string& ctyPath) {
  ReportTables t;
  // Outside the try: a failure here reaches the caller, while trouble with the country file only
  // costs the report its continents.
  t.prefixes = prefixTable(p, x, dataDir);
  try {
    std::string cty = readWholeFile(p, ctyPath);
    if (cty.empty())
      t.noContinents = "there is no country file " + ctyPath + " (Debian's package hamradio-files has it)";
    else
      t.continents = parseContinents(cty);
  } catch (const PlatformError& e) {
    t.noContinents = e.what();
  } catch (const std::invalid_argument& e) {
    t.noContinents = "the country file " + ctyPath + " is damaged (" + e.what() + ")";
  }
  return t;
}

} // namespace kavrin
