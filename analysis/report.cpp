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
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yoe = y - era * 400;
  const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void civilFromDays(long z, long& y, long& m, long& d) {
  z += 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const long doe = z - era * 146097;
  const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = yoe + era * 400 + (m <= 2);
}

long floorTo(long v, long step) { return (v >= 0 ? v / step : (v - step + 1) / step) * step; }

ReportScore scoreOf(long qsos, long entities, long counties) {
  ReportScore s;
  s.qsos = qsos;
  s.entities = entities;
  s.counties = counties;
  s.multipliers = 2 * entities + counties;
  s.points = qsos * s.multipliers;
  return s;
}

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
  if (number < 1 || static_cast<size_t>(number) > hz.size() || hz[static_cast<size_t>(number - 1)] <= 0) return std::nullopt;
  return hz[static_cast<size_t>(number - 1)];
}

} // namespace

long qsoMinute(const QsoTime& t) {
  return daysFromCivil(t.year, t.month, t.day) * 1440 + t.hour * 60 + t.minute;
}

std::string minuteText(long minute) {
  long y = 0, m = 0, d = 0;
  long day = floorTo(minute, 1440) / 1440;
  civilFromDays(day, y, m, d);
  long inDay = minute - day * 1440;
  char text[96];
  std::snprintf(text, sizeof text, "%04ld-%02ld-%02ld %02ld:%02ld", y, m, d, inDay / 60, inDay % 60);
  return text;
}

ContestReport makeReport(const ReportLog& log, const ReportTables& tables, const ReportHeading& heading,
                         long breakMinutes) {
  ContestReport r;
  r.heading = heading;
  r.breakLimit = breakMinutes;
  r.skipped = log.skipped;

  // The records whose date and time can be read, in file order; the others are named.
  std::vector<const ReportQso*> used;
  std::vector<QsoRecord> records;
  std::vector<long> minutes;
  for (const ReportQso& q : log.qsos) {
    QsoTime t;
    std::string why;
    if (!parseQsoTime(q.qso, t, why)) {
      r.skipped.push_back({log.file, q.record, why});
      continue;
    }
    used.push_back(&q);
    records.push_back(q.qso);
    minutes.push_back(qsoMinute(t));
  }
  std::stable_sort(r.skipped.begin(), r.skipped.end(),
                   [](const Problem& a, const Problem& b) { return a.record < b.record; });

  // The QSO that counts each multiplier, by the mark rules in file order: in a sound log the
  // marked one.
  MarkPlan plan = planMarks(records);
  std::vector<bool> countsEntity(records.size()), countsCounty(records.size());
  for (size_t i : plan.dxccListFrom) countsEntity[i] = true;
  for (size_t i : plan.countyListFrom) countsCounty[i] = true;
  ReportScore logged = scoreOf(static_cast<long>(records.size()), static_cast<long>(plan.dxccList.size()),
                               static_cast<long>(plan.countyList.size()));

  r.summary = logged;
  if (!log.claimFailure.empty()) r.warnings.push_back("the files cannot be counted: " + log.claimFailure);
  if (log.claimed) {
    r.claimed = true;
    r.summary = scoreOf(*log.claimed);
    if (log.stored && *log.stored != *log.claimed)
      r.warnings.push_back("result.txt holds " + scoreText(scoreOf(*log.stored)) + ", the files count " +
                           scoreText(r.summary) + "; see kavrind check");
    if (r.skipped.empty() && logged.points != r.summary.points)
      r.warnings.push_back("the claimed score " + std::to_string(r.summary.points) +
                           " follows dxcc.txt and county.txt, the log calls for " + std::to_string(logged.points) +
                           "; see kavrind check");
  }

  r.qsos = static_cast<long>(records.size());
  if (records.empty()) return r;

  std::vector<size_t> order(records.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return minutes[a] < minutes[b]; });
  std::vector<long> sorted;
  for (size_t i : order) sorted.push_back(minutes[i]);
  r.firstMinute = sorted.front();
  r.lastMinute = sorted.back();

  // The timeline, then the rate sheet and the 10-minute steps from the running counts.
  for (size_t i : order) {
    const QsoRecord& q = records[i];
    if (countsEntity[i])
      r.multipliers.push_back({minutes[i], MultiplierKind::Entity, q.dxcc.text(), "", q.call.text(), used[i]->record});
    if (countsCounty[i])
      r.multipliers.push_back(
          {minutes[i], MultiplierKind::County, q.dxcc.text(), q.county.text(), q.call.text(), used[i]->record});
  }
  struct Running {
    long qsos = 0, entities = 0, counties = 0;
  };
  // The counts of the QSOs logged before `limit`, moving on from where the last call stopped.
  auto runningBefore = [&](long limit, size_t& next, Running& run) {
    for (; next < order.size() && minutes[order[next]] < limit; ++next) {
      ++run.qsos;
      run.entities += countsEntity[order[next]];
      run.counties += countsCounty[order[next]];
    }
  };
  const long firstHour = floorTo(r.firstMinute, 60), lastHour = floorTo(r.lastMinute, 60);
  size_t next = 0;
  Running run;
  for (long start = firstHour; start <= lastHour; start += 60) {
    Running before = run;
    runningBefore(start + 60, next, run);
    RateHour hour;
    hour.start = start;
    hour.qsos = run.qsos - before.qsos;
    hour.total = run.qsos;
    hour.newEntities = run.entities - before.entities;
    hour.newCounties = run.counties - before.counties;
    hour.end = scoreOf(run.qsos, run.entities, run.counties);
    r.hours.push_back(hour);
  }
  next = 0;
  run = {};
  for (long at = firstHour; at <= lastHour + 60; at += 10) {
    runningBefore(at, next, run);
    r.steps.push_back({at, run.qsos, 2 * run.entities + run.counties});
  }

  // The best windows: the earliest start among the windows with the most QSOs.
  for (long length : {10L, 30L, 60L}) {
    BestWindow best{length, 0, sorted.front()};
    size_t end = 0;
    for (size_t start = 0; start < sorted.size(); ++start) {
      while (end < sorted.size() && sorted[end] < sorted[start] + length) ++end;
      long n = static_cast<long>(end - start);
      if (n > best.qsos) best = {length, n, sorted[start]};
    }
    r.best.push_back(best);
  }

  long off = 0;
  for (size_t i = 1; i < sorted.size(); ++i)
    if (sorted[i] - sorted[i - 1] >= breakMinutes) {
      r.breaks.push_back({sorted[i - 1], sorted[i]});
      off += sorted[i] - sorted[i - 1];
    }
  r.onMinutes = r.lastMinute - r.firstMinute - off;

  // QSOs by entity, with the names of the prefix table.
  std::map<std::string, std::string> names;
  for (const PrefixEntry& e : tables.prefixes)
    if (!e.dxcc.blank()) names.emplace(upperAscii(e.dxcc.text()), cp437ToUtf8Text(e.countryName.text()));
  std::map<std::string, long> byEntity, byContinent;
  for (const QsoRecord& q : records) {
    std::string entity = q.dxcc.text();
    ++byEntity[entity];
    auto c = tables.continents.find(entity);
    ++byContinent[c == tables.continents.end() ? unknownContinent : c->second];
  }
  for (const auto& [entity, n] : byEntity) {
    auto name = names.find(entity);
    r.entities.push_back({entity, name == names.end() ? "" : name->second, n});
  }
  sortByCount(r.entities);
  r.noContinents = tables.noContinents;
  if (r.noContinents.empty()) {
    for (const auto& [continent, n] : byContinent)
      r.continents.push_back(
          {continent, continent == unknownContinent ? "not in the country file" : continentName(continent), n});
    sortByCount(r.continents);
  }

  // QSOs per 5 kHz, where the rig gave the frequencies.
  std::map<long, long> bins;
  for (const ReportQso* q : used)
    if (q->frequency) ++bins[floorTo(static_cast<long>(*q->frequency), frequencyBinKhz * 1000) / 1000];
  if (!bins.empty()) {
    long low = bins.begin()->first, high = bins.rbegin()->first;
    bool everyBin = (high - low) / frequencyBinKhz < widestHistogramBins;
    for (long khz = low; khz <= high; khz += frequencyBinKhz) {
      auto it = bins.find(khz);
      if (it == bins.end() && !everyBin) continue;
      long n = it == bins.end() ? 0 : it->second;
      r.frequencies.push_back({std::to_string(khz), std::to_string(khz) + "-" + std::to_string(khz + frequencyBinKhz), n});
    }
  }
  return r;
}

ReportLog readContestLog(Platform& p) {
  ReportLog log;
  log.file = logFile;
  QsoFile f = readQsoFile(p, logFile);
  std::vector<long long> hz = readQsoFrequencies(p, logFile, frequencyFile);
  for (size_t i = 0; i < f.records.size(); ++i) log.qsos.push_back({f.numbers[i], f.records[i], frequencyAt(hz, f.numbers[i])});
  log.skipped = f.damage;
  try {
    log.claimed = countedResult(p);
  } catch (const PlatformError& e) {
    log.claimFailure = e.what();
  }
  std::string stored = readWholeFile(p, resultFile);
  if (stored.size() >= static_cast<size_t>(resultRecordLength))
    log.stored = decodeResult(reinterpret_cast<const uint8_t*>(stored.data()));
  else if (!stored.empty() || !f.records.empty())
    log.stored = ResultRecord{}; // a missing or short result.txt reads as zeros, as the logger loads it
  return log;
}

std::vector<ReportLog> splitArchive(const QsoFile& archive, const std::vector<long long>& hz) {
  std::vector<ReportLog> logs;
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
    for (; nextDamage < damage.size() && damage[nextDamage].record < archive.numbers[i]; ++nextDamage)
      current().skipped.push_back(damage[nextDamage]);
    QsoTime t;
    std::string why;
    if (parseQsoTime(archive.records[i], t, why)) {
      long minute = qsoMinute(t);
      if (previous && std::abs(minute - *previous) > archiveGapMinutes) {
        logs.emplace_back();
        logs.back().file = archiveFile;
      }
      previous = minute;
    }
    current().qsos.push_back({archive.numbers[i], archive.records[i], frequencyAt(hz, archive.numbers[i])});
  }
  for (; nextDamage < damage.size(); ++nextDamage) current().skipped.push_back(damage[nextDamage]);
  return logs;
}

std::vector<ReportLog> readArchiveLogs(Platform& p) {
  return splitArchive(readQsoFile(p, archiveFile), readQsoFrequencies(p, archiveFile, archiveFrequencyFile));
}

std::map<std::string, std::string> parseContinents(std::string_view text) {
  std::map<std::string, std::string> continents;
  for (const CtyEntity& e : parseCtyDat(text).entities)
    if (!e.continent.empty()) continents.emplace(e.entity, e.continent);
  return continents;
}

ReportTables readReportTables(Platform& p, Indexes& x, const std::string& dataDir, const std::string& ctyPath) {
  ReportTables t;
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
