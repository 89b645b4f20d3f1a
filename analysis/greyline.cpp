// greyline.cpp -- where a call's station is (cty.dat's positions, by its own prefixes and
// exact calls), where the own station is (the grid locator's centre), and the next sunrise and
// sunset at a place, by libnova's solar rise and set with the standard refraction.
#include <algorithm>
#include <cmath>

#include <libnova/julian_day.h>
#include <libnova/solar.h>
#include <libnova/transform.h>

#include "analysis/analysis.h"

namespace kavrin {

namespace {

constexpr double julianDayOf2000 = 2451544.5; // 1.1.2000 00:00 UTC, the day clockMinute counts from
constexpr double minutesPerDay = 1440.0;
constexpr double freshMinutes = 60.0; // sun times are worked out again at least this often

double julianDay(double minute) { return julianDayOf2000 + minute / minutesPerDay; }
double minuteOf(double jd) { return (jd - julianDayOf2000) * minutesPerDay; }

// The slashed part of a call that names where the station is: "PA/DL1ABC" and "DL1ABC/PA"
// are in PA; a portable designator or a call area after the slash keeps the home call.
std::string placedCall(std::string_view call) {
  const size_t slash = call.find('/');
  if (slash == std::string_view::npos) return std::string(call);
  const std::string before = beforeSlash(call), after = afterSlash(call);
  const bool designator = std::find(workedDesignators.begin(), workedDesignators.end(), after) != workedDesignators.end();
  if (designator || after.size() <= 1 || before.empty()) return before;
  return before.size() <= after.size() ? before : after;
}

} // namespace

CountryPlaces countryPlacesOf(const CtyFile& cty) {
  CountryPlaces c;
  for (size_t i = 0; i < cty.entities.size(); ++i) {
    const CtyEntity& e = cty.entities[i];
    const GeoPosition home = e.position;
    c.places.push_back({e.entity, home});
    c.byEntity.emplace(e.entity, i);
    for (const std::string& prefix : e.prefixes) {
      auto o = e.positions.find(prefix);
      c.prefixes.emplace(prefix, CountryPlace{e.entity, o == e.positions.end() ? home : o->second});
      c.longestPrefix = std::max(c.longestPrefix, prefix.size());
    }
    for (const std::string& call : e.exactCalls) {
      auto o = e.positions.find("=" + call);
      c.exactCalls.emplace(call, CountryPlace{e.entity, o == e.positions.end() ? home : o->second});
    }
  }
  c.read = true;
  return c;
}

std::optional<CountryPlace> placeOfCall(const CountryPlaces& c, std::string_view call) {
  const std::string typed = upperAscii(call);
  if (typed.empty()) return std::nullopt;
  if (auto exact = c.exactCalls.find(typed); exact != c.exactCalls.end()) return exact->second;
  const std::string placed = placedCall(typed);
  for (size_t n = std::min(placed.size(), c.longestPrefix); n > 0; --n)
    if (auto it = c.prefixes.find(placed.substr(0, n)); it != c.prefixes.end()) return it->second;
  return std::nullopt;
}

std::optional<CountryPlace> placeOfEntity(const CountryPlaces& c, std::string_view entity) {
  auto it = c.byEntity.find(upperAscii(entity));
  if (it == c.byEntity.end()) return std::nullopt;
  return c.places[it->second];
}

std::optional<GeoPosition> gridCentre(std::string_view locator) {
  auto upper = [](char ch) { return static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch); };
  const size_t n = locator.size();
  if (n != 4 && n != 6) return std::nullopt;
  const char f0 = upper(locator[0]), f1 = upper(locator[1]);
  if (f0 < 'A' || f0 > 'R' || f1 < 'A' || f1 > 'R') return std::nullopt;
  if (locator[2] < '0' || locator[2] > '9' || locator[3] < '0' || locator[3] > '9') return std::nullopt;
  // Field 20 x 10 degrees, square 2 x 1, subsquare 5' x 2.5'; the centre of the smallest given.
  double lon = -180.0 + (f0 - 'A') * 20.0 + (locator[2] - '0') * 2.0;
  double lat = -90.0 + (f1 - 'A') * 10.0 + (locator[3] - '0') * 1.0;
  if (n == 4) return GeoPosition{lat + 0.5, lon + 1.0};
  const char s0 = upper(locator[4]), s1 = upper(locator[5]);
  if (s0 < 'A' || s0 > 'X' || s1 < 'A' || s1 > 'X') return std::nullopt;
  lon += (s0 - 'A') * (2.0 / 24.0) + 1.0 / 24.0;
  lat += (s1 - 'A') * (1.0 / 24.0) + 0.5 / 24.0;
  return GeoPosition{lat, lon};
}

SunTimes nextSunTimes(const GeoPosition& at, double now) {
  SunTimes t;
  ln_lnlat_posn observer{at.longitude, at.latitude};
  // ln_get_solar_rst gives the rise and set of the day around a Julian day; the day before,
  // of and after now hold the next of each within the next 24 hours, wherever the place is.
  const double nowJd = julianDay(now);
  for (int day = -1; day <= 1; ++day) {
    ln_rst_time rst{};
    if (ln_get_solar_rst(nowJd + day, &observer, &rst) != 0) continue; // above or below the horizon all day
    for (auto [jd, next] : {std::pair{rst.rise, &t.rise}, std::pair{rst.set, &t.set}}) {
      const double m = minuteOf(jd);
      if (m > now && m <= now + minutesPerDay && (!*next || m < **next)) *next = m;
    }
  }
  if (!t.rise && !t.set) {
    // Neither within a day: the sun stays up or down. Its height now says which.
    ln_equ_posn sun{};
    ln_get_solar_equ_coords(nowJd, &sun);
    ln_hrz_posn height{};
    ln_get_hrz_from_equ(&sun, &observer, nowJd, &height);
    t.polar = height.alt > LN_SOLAR_STANDART_HORIZON ? SunTimes::Polar::Day : SunTimes::Polar::Night;
  }
  t.from = now;
  t.freshUntil = now + freshMinutes;
  for (const std::optional<double>& m : {t.rise, t.set})
    if (m) t.freshUntil = std::min(t.freshUntil, *m);
  return t;
}

std::string countryFilePath(Platform& p, const std::string& systemFile) {
  if (lookAtFile(dataPath(p, ctyFile)).regular) return ctyFile;
  if (!systemFile.empty() && lookAtFile(systemFile).regular) return systemFile;
  return "";
}

CountryPlaces readCountryPlaces(Platform& p, const std::string& path) {
  if (path.empty()) return {};
  try {
    std::string text = readWholeFile(p, path);
    if (text.empty()) return {};
    return countryPlacesOf(parseCtyDat(text));
  } catch (const std::invalid_argument&) {
    return {}; // a damaged file shows nothing, as a missing one
  }
}

} // namespace kavrin
