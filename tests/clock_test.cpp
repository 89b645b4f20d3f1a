// clock_test.cpp -- the logger's clock on hosts in any time zone: true UTC at start, the UTC
// offset of row 22, a change of summer time during the run, the setting utc-offset, and the
// restarts that keep the offset set with F5.
#include <cstdlib>
#include <ctime>

#include "tests/harness.h"

namespace kavrin::test {
namespace {

std::string entryDate(Harness& h) { return h.text(18, 25, 8); }
std::string entryTime(Harness& h) { return h.text(18, 36, 5); }
std::string shownOffset(Harness& h) { return h.text(22, 42, 3); }

struct ZoneCase {
  const char* name;
  long secondsEast;
  const char* offset; // row 22 at start
};

void PrintTo(const ZoneCase& c, std::ostream* os) { *os << c.name; }

class HostZoneTest : public ::testing::TestWithParam<ZoneCase> {};

// Wherever the host is, the entry line shows UTC at start, and a QSO is logged with it.
TEST_P(HostZoneTest, EntryLineShowsUtcAndRowTwentyTwoTheHostsOffset) {
  const ZoneCase& c = GetParam();
  Harness h;
  setHostClock(h.p.platform, {c.secondsEast}, 2026, 12, 23, 12, 5, 30);
  h.key(keyUp).at([&] {
    EXPECT_EQ(entryTime(h), "12:05") << c.name;
    EXPECT_EQ(entryDate(h), "23.12.26") << c.name;
    EXPECT_EQ(shownOffset(h), c.offset) << c.name;
  });
  h.qso("OK1XYZ");
  h.run();
  std::string log = h.file("160.txt");
  ASSERT_EQ(log.size(), 71u);
  EXPECT_EQ(decodeQso(reinterpret_cast<const uint8_t*>(log.data())).utc.view(), "12:05") << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, HostZoneTest,
    ::testing::Values(ZoneCase{"Utc", 0, "± 0"}, ZoneCase{"CentralEuropeanWinter", 3600, "- 1"},
                      ZoneCase{"CentralEuropeanSummer", 7200, "- 2"}, ZoneCase{"NewYork", -5 * 3600, "+ 5"},
                      // A part hour is not shown: row 22 gives the whole hours.
                      ZoneCase{"India", 5 * 3600 + 1800, "- 5"}, ZoneCase{"Nepal", 5 * 3600 + 2700, "- 5"},
                      ZoneCase{"Newfoundland", -(3 * 3600 + 1800), "+ 3"},
                      // Beyond the F5 cycle: the hour that cycle gives for it.
                      ZoneCase{"Kiribati", 14 * 3600, "+10"}, ZoneCase{"BakerIsland", -12 * 3600, "+12"}),
    [](const auto& param) { return std::string(param.param.name); });

// F5 steps from the host's offset, and 24 presses come back to the start, hour and date.
TEST(Clock, F5StepsFromTheHostsOffset) {
  Harness h;
  setHostClock(h.p.platform, {0}, 2026, 12, 23, 0, 30);
  h.key(keyF(5)).key(keyUp).at([&] {
    EXPECT_EQ(shownOffset(h), "- 1");
    EXPECT_EQ(entryTime(h), "23:30");
    EXPECT_EQ(entryDate(h), "22.12.26");
  });
  for (int i = 0; i < 23; ++i) h.key(keyF(5));
  h.key(keyUp).at([&] {
    EXPECT_EQ(shownOffset(h), "± 0");
    EXPECT_EQ(entryTime(h), "00:30");
    EXPECT_EQ(entryDate(h), "23.12.26");
  });
  h.run();
}

// The host goes to summer time (02:00 CET becomes 03:00 CEST) and back to winter time
// during the night: the logged time goes on in UTC, and row 22 keeps its offset.
TEST(Clock, ChangeOfSummerTimeDuringTheRunMovesNothing) {
  struct Change {
    const char* name;
    FakeZone zone;
    double change; // the instant of the change, UTC
    const char* offset;
  };
  const double spring = 1806195600; // 2027-03-28 01:00 UTC
  const double autumn = 1792890000; // 2026-10-25 01:00 UTC
  const Change changes[] = {
      {"to summer time", {cetOffset, 7200, spring, spring + 1e8}, spring, "- 1"},
      {"to winter time", {cetOffset, 7200, autumn - 1e8, autumn}, autumn, "- 2"},
  };
  for (const Change& c : changes) {
    Harness h;
    h.p.platform.clock.fakeZone = c.zone;
    h.p.platform.clock.fakeUtc = c.change - 60; // 00:59 UTC
    h.key(keyUp).at([&] {
      EXPECT_EQ(entryTime(h), "00:59") << c.name;
      EXPECT_EQ(shownOffset(h), c.offset) << c.name;
      h.p.platform.clock.fakeUtc += 120;
    });
    h.key(keyUp).at([&] {
      EXPECT_EQ(entryTime(h), "01:01") << c.name;
      EXPECT_EQ(shownOffset(h), c.offset) << c.name;
    });
    h.qso("OK1XYZ");
    h.run();
    std::string log = h.file("160.txt");
    ASSERT_EQ(log.size(), 71u) << c.name;
    EXPECT_EQ(decodeQso(reinterpret_cast<const uint8_t*>(log.data())).utc.view(), "01:01") << c.name;
  }
}

// A host whose clock shows local time in a zone it does not know: the setting gives the
// offset at start, and the clock is the host's local time moved by it.
TEST(Clock, SettingFixesTheOffsetAtStart) {
  struct Case {
    const char* name;
    long hostZone; // seconds east of UTC the host believes it is
    int setting;
    const char* offset;
    const char* time;
  };
  const Case cases[] = {
      {"CET clock on a host set to UTC", 0, -1, "- 1", "12:05"},
      {"a right CET host, the default offset", cetOffset, -1, "- 1", "12:05"},
      {"local time wanted on a CET host", cetOffset, 0, "± 0", "13:05"},
      {"a far zone", 0, 12, "+12", "01:05"},
  };
  for (const Case& c : cases) {
    Harness h;
    h.p.platform.clock.fakeZone = {c.hostZone};
    setFakeTime(h.p.platform, 2026, 12, 23, 13, 5, 30); // what the host's clock shows
    h.p.config.utcOffset = c.setting;
    h.key(keyUp).at([&] {
      EXPECT_EQ(shownOffset(h), c.offset) << c.name;
      EXPECT_EQ(entryTime(h), c.time) << c.name;
    });
    h.run();
  }
}

// A restart inside the program keeps the offset set with F5; the clock is not moved again.
TEST(Clock, RestartsKeepTheOffsetSetWithF5) {
  struct Restart {
    const char* name;
    std::function<void(Harness&)> keys;
  };
  const Restart restarts[] = {
      {"help text", [](Harness& h) { h.key(keyAltH); }},
      {"printout answered N", [](Harness& h) { h.key(keyF(6)).type("n"); }},
      {"printout answered Y, then N", [](Harness& h) { h.key(keyF(6)).type("y").type("n"); }},
      {"Enter in the error box",
       [](Harness& h) {
         h.at([&h] { h.p.platform.faults.failOpenAt = h.p.platform.faults.opens + 1; });
         h.type("OK1XYZ").key(keyEnter).key(keyEnter);
       }},
  };
  for (const Restart& r : restarts) {
    Harness h;
    h.put("160.txt", qsoBytes({qso("DL1ABC", "DL", '2')}));
    h.put("dxcc.txt", entries({"DL"}));
    h.keys({keyF(5), keyF(5)});
    r.keys(h);
    h.key(keyUp).at([&] {
      EXPECT_EQ(h.text(2, 4, 11), "Kavrin v1.5") << r.name << ": a fresh start-up drew the screen";
      EXPECT_EQ(h.text(12, 7, 1), " ") << r.name;
      EXPECT_EQ(shownOffset(h), "- 3") << r.name;
      EXPECT_EQ(entryTime(h), "10:05") << r.name;
    });
    h.key(keyF(5)).at([&] { EXPECT_EQ(shownOffset(h), "- 4") << r.name; });
    h.run();
    EXPECT_EQ(h.exitStatus, -1) << r.name;
  }
}

// The real clock reads the host's zone from the system's rules (TZ here), and its UTC from
// the system clock.
TEST(Clock, RealClockTakesTheHostsZone) {
  const char* old = std::getenv("TZ");
  std::string saved = old ? old : "";
  struct Case {
    const char* tz;
    long secondsEast;
    int offset;
  };
  // Zones written out as rules, so that no time-zone database is needed.
  const Case cases[] = {{"UTC0", 0, 0}, {"IST-5:30", 19800, -5}, {"EST5", -5 * 3600, 5}};
  for (const Case& c : cases) {
    setenv("TZ", c.tz, 1);
    tzset();
    Platform p;
    EXPECT_EQ(hostZoneOffset(p), c.secondsEast) << c.tz;
    EXPECT_EQ(startProgramClock(p, std::nullopt), c.offset) << c.tz;
    time_t before = std::time(nullptr);
    std::string shown = clockTime(p);
    time_t after = std::time(nullptr);
    char a[16], b[16];
    tm t{};
    std::strftime(a, sizeof a, "%H:%M:%S", gmtime_r(&before, &t));
    std::strftime(b, sizeof b, "%H:%M:%S", gmtime_r(&after, &t));
    EXPECT_TRUE(shown == a || shown == b) << c.tz << ": " << shown << " is not UTC " << a;
  }
  if (old)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

} // namespace
} // namespace kavrin::test
