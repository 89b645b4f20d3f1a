// clock.cpp -- the program's clock: the host's local time plus an offset of its own.
#include <cmath>
#include <cstdio>
#include <ctime>
#include <thread>

#include "platform/platform.h"

namespace kavrin {

namespace {

// The host's local time as seconds since 1970 counted as if local time were UTC, so that
// plain arithmetic on it moves dates correctly and gmtime formats it.
double hostLocal(const Clock& c) {
  if (c.fake) return c.fakeLocal;
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  return static_cast<double>(timegm(&local)) + ts.tv_nsec / 1e9;
}

double now(const Clock& c) { return hostLocal(c) + static_cast<double>(c.offset); }

tm broken(double t) {
  time_t whole = static_cast<time_t>(std::floor(t));
  tm out{};
  gmtime_r(&whole, &out);
  return out;
}

} // namespace

std::string clockDate(Platform& p) {
  tm t = broken(now(p.clock));
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", t.tm_mon + 1, t.tm_mday, t.tm_year + 1900);
  return buf;
}

std::string clockTime(Platform& p) {
  tm t = broken(now(p.clock));
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
  return buf;
}

double secondsSinceMidnight(Platform& p) {
  double t = now(p.clock);
  return t - std::floor(t / 86400.0) * 86400.0;
}

void setTimeOfDay(Platform& p, std::string_view hmmss) {
  int h = -1, m = -1, s = -1;
  std::string text(hmmss);
  if (std::sscanf(text.c_str(), "%d:%d:%d", &h, &m, &s) != 3 || h < 0 || h > 23 || m < 0 ||
      m > 59 || s < 0 || s > 59)
    throw PlatformError("invalid time of day: " + text);
  double t = std::floor(now(p.clock));
  double midnight = std::floor(t / 86400.0) * 86400.0;
  p.clock.offset += static_cast<long>(midnight + h * 3600 + m * 60 + s - t);
}

void moveClockHours(Platform& p, int hours) { p.clock.offset += static_cast<long>(hours) * 3600; }

void pauseSeconds(Platform& p, double seconds) {
  if (p.clock.fake || p.keyboard.scripted) {
    p.clock.fakeLocal += seconds;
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
  p.clock.fake = true;
  p.clock.fakeLocal = static_cast<double>(timegm(&t));
}

} // namespace kavrin
