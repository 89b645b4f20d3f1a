// clock.cpp -- the program's clock: the host's UTC plus the hours the program moves it, and the
// fake host clock of the tests with a time zone of its own.
#include <cmath>
#include <cstdio>
#include <ctime>
#include <thread>

#include "platform/platform.h"

namespace kavrin {

namespace {

long fakeZoneOffset(const FakeZone& z, double utc) {
  bool summer = z.summerFrom < z.summerUntil && utc >= z.summerFrom && utc < z.summerUntil;
  return summer ? z.summerOffset : z.offset;
}

double now(const Clock& c, double utc) { return utc + static_cast<double>(c.offset); }

// The program's time as seconds since 1970 in its own reckoning, so that plain arithmetic on
// it moves dates correctly and gmtime formats it.
double now(const Platform& p) { return now(p.clock, hostUtc(p)); }

tm broken(double t) {
  time_t whole = static_cast<time_t>(std::floor(t));
  tm out{};
  gmtime_r(&whole, &out);
  return out;
}

} // namespace

double hostUtc(const Platform& p) {
  if (p.clock.fake) return p.clock.fakeUtc;
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

double hostMonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

double monotonicMs(const Platform& p) { return p.clock.fakeMonotonic ? p.clock.fakeMonotonicMs : hostMonotonicMs(); }

long hostZoneOffset(const Platform& p) {
  double utc = hostUtc(p);
  if (p.clock.fake) return fakeZoneOffset(p.clock.fakeZone, utc);
  time_t whole = static_cast<time_t>(std::floor(utc));
  tm local{};
  localtime_r(&whole, &local);
  return local.tm_gmtoff;
}

int utcOffsetOfZone(long secondsEast) {
  int hours = static_cast<int>(-secondsEast / 3600); // toward zero: India +5:30 gives -5
  while (hours < -11) hours += 24;
  while (hours > 12) hours -= 24;
  return hours;
}

int startProgramClock(Platform& p, std::optional<int> configuredOffset) {
  if (configuredOffset) {
    p.clock.offset = hostZoneOffset(p) + static_cast<long>(*configuredOffset) * 3600;
    return *configuredOffset;
  }
  p.clock.offset = 0;
  return utcOffsetOfZone(hostZoneOffset(p));
}

std::string clockDate(Platform& p) {
  tm t = broken(now(p));
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", t.tm_mon + 1, t.tm_mday, t.tm_year + 1900);
  return buf;
}

std::string clockTime(Platform& p) {
  tm t = broken(now(p));
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
  return buf;
}

double secondsSinceMidnight(Platform& p) {
  double t = now(p);
  return t - std::floor(t / 86400.0) * 86400.0;
}

void setTimeOfDay(Platform& p, std::string_view hmmss) {
  int h = -1, m = -1, s = -1;
  std::string text(hmmss);
  if (std::sscanf(text.c_str(), "%d:%d:%d", &h, &m, &s) != 3 || h < 0 || h > 23 || m < 0 ||
      m > 59 || s < 0 || s > 59)
    throw PlatformError("invalid time of day: " + text);
  double t = std::floor(now(p));
  double midnight = std::floor(t / 86400.0) * 86400.0;
  p.clock.offset += static_cast<long>(midnight + h * 3600 + m * 60 + s - t);
}

void moveClockHours(Platform& p, int hours) { p.clock.offset += static_cast<long>(hours) * 3600; }

void pauseSeconds(Platform& p, double seconds) {
  if (p.clock.fake || p.keyboard.scripted) {
    p.clock.fakeUtc += seconds;
    return;
  }
  presentScreen(p);
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

void setFakeTime(Platform& p, int year, int month, int day, int hour, int minute, int second) {
  tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  auto local = static_cast<double>(timegm(&t));
  const FakeZone& z = p.clock.fakeZone;
  // The zone's offset at the instant asked for; near a change of summer time the second try
  // settles on the offset in force at that local time.
  double utc = local - static_cast<double>(fakeZoneOffset(z, local - static_cast<double>(z.offset)));
  utc = local - static_cast<double>(fakeZoneOffset(z, utc));
  p.clock.fake = true;
  p.clock.fakeUtc = utc;
}

} // namespace kavrin
