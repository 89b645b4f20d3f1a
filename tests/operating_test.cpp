// operating_test.cpp -- the single operator's operating time and rests: one table of logs
// against the fake clock, each with its time left on row 2, the operating time of the report
// and the rests the Cabrillo log states; the parts of row 2 with a limit set.
#include <ctime>
#include <sstream>

#include "tests/run_program.h"

namespace kavrin::test {
namespace {

// The QSOs at these UTC times, "dd.mm.yy hh:mm" each.
std::vector<QsoRecord> logAt(const std::vector<std::string>& times) {
  // Numbering the calls DL1ABC, DL2ABC and so on keeps a log free of repeated calls, so the times
  // alone tell one case from another.
  std::vector<QsoRecord> log;
  int n = 0;
  for (const std::string& t : times) {
    const std::string call = "DL" + std::to_string(++n) + "ABC";
    // Fixed offsets cut the text: characters 0-7 are the date, 8 the space, 9-13 the time. A time
    // written without its leading zero would shift the cut.
    log.push_back(qso(call, "DL", '0', "A01", '0', t.substr(0, 8), t.substr(9, 5)));
  }
  return contestOf(log).log;
}

// Every `step` minutes from `from` to `to` on 21.11.26 (hours past 23 run into the 22nd).
std::vector<std::string> every(int step, int fromHour, int fromMinute, int toHour, int toMinute) {
  // Both ends are included when the step meets them: every(30, 25, 0, 33, 0) runs m from 1500 to
  // 1980 and gives 22.11.26 01:00 up to 09:00, 17 times.
  std::vector<std::string> t;
  for (int m = fromHour * 60 + fromMinute; m <= toHour * 60 + toMinute; m += step) {
    char text[32];
    // There are just two dates to choose from, so hours from 48 on would wrap round to the start
    // of the 22nd.
    std::snprintf(text, sizeof text, "%s %02d:%02d", m >= 1440 ? "22.11.26" : "21.11.26", (m % 1440) / 60, m % 60);
    t.push_back(text);
  }
  return t;
}

// The first list is taken by value, so appending to it leaves the caller's list as it was.
std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Sets the harness's clock to a moment in November 2026, the month of the logs that every()
// writes.
void setUtc(Harness& h, int day, int hour, int minute, int second) {
  tm t{};
  t.tm_year = 2026 - 1900;
  // Months count from 0 in tm, so 10 is November.
  t.tm_mon = 10;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  // timegm reads the fields as UTC; mktime would make the expected times depend on the time zone
  // of the machine.
  h.p.platform.clock.fakeUtc = static_cast<double>(timegm(&t));
}

std::vector<std::string> linesStarting(const std::string& text, const std::string& start) {
  std::vector<std::string> found;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // getline leaves the CR of a CRLF line end in place, and the exact comparisons with the
    // expected lines would fail on it.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A search limited to position 0 accepts the text at the start of a line and nowhere else in
    // it.
    if (line.rfind(start, 0) == 0) found.push_back(line);
  }
  return found;
}

// None means that row 2 shows no time left; the others stand for the colour pairs checked in the
// row 2 test.
enum class Shade { None, Sound, UnderAnHour, Over };

// One log and clock with two different expectations: row 2 counts up to the clock, while the
// report counts up to the last QSO. With QSOs from 16:00 to 17:10 and the clock at 17:20, row 2
// has used 1:20 of 14:00 and shows 12:40, but the report states 1:10 and 12:50 left.
struct Case {
  const char* name;
  std::vector<std::string> times;
  int clockDay, clockHour, clockMinute, clockSecond;
  const char* operators;
  int limit;              // the operating-limit setting
  const char* row2;       // columns 36-45 of row 2, "" for none
  Shade shade;
  const char* report;     // the report's line on the operating time
  // Stays empty where no limit applies, even if the log has a gap of an hour, and for a rest still
  // in progress that no later QSO has ended.
  std::vector<std::string> rests; // the Cabrillo's SOAPBOX lines of the rests
};

// The rest cases sit on both sides of 60 minutes: 16:50 to 17:50 is a rest, 16:50 to 17:49 is not.
// Part minutes of operating are dropped: 16:00 to 17:39:30 counts as 99 minutes, which leaves
// 12:21. Over midnight, 7:30 before the rest and 8:10 after it make 15:40, so row 2 shows 1:40
// over; the report stops at the QSO of 09:00 and says 1:30.
const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"no rest: from the first QSO to now",
       {"21.11.26 16:00", "21.11.26 16:30", "21.11.26 17:10"}, 21, 17, 20, 0, "", operatingLimitByOperators,
       "LEFT 12:40", Shade::Sound, "Operating time 1:10 against the limit of 14:00: 12:50 left.", {}},
      {"a host station's call is no operator",
       {"21.11.26 16:00", "21.11.26 16:30", "21.11.26 17:10"}, 21, 17, 20, 0, "DL1XYZ @DL0ABC",
       operatingLimitByOperators, "LEFT 12:40", Shade::Sound,
       "Operating time 1:10 against the limit of 14:00: 12:50 left.", {}},
      {"a rest exactly the rest's minutes",
       {"21.11.26 16:00", "21.11.26 16:50", "21.11.26 17:50", "21.11.26 18:10"}, 21, 18, 20, 0, "",
       operatingLimitByOperators, "LEFT 12:40", Shade::Sound,
       "Operating time 1:10 against the limit of 14:00: 12:50 left.", {"SOAPBOX: REST 2026-11-21 16:50-17:50 UTC"}},
      {"a gap a minute shorter is no rest",
       {"21.11.26 16:00", "21.11.26 16:50", "21.11.26 17:49", "21.11.26 18:10"}, 21, 18, 20, 0, "",
       operatingLimitByOperators, "LEFT 11:40", Shade::Sound,
       "Operating time 2:10 against the limit of 14:00: 11:50 left.", {}},
      {"a rest in progress counts from its start",
       {"21.11.26 16:00", "21.11.26 16:40"}, 21, 17, 45, 0, "", operatingLimitByOperators, "LEFT 13:20", Shade::Sound,
       "Operating time 0:40 against the limit of 14:00: 13:20 left.", {}},
      {"a pause short of a rest runs on to now",
       {"21.11.26 16:00", "21.11.26 16:40"}, 21, 17, 39, 30, "", operatingLimitByOperators, "LEFT 12:21",
       Shade::Sound, "Operating time 0:40 against the limit of 14:00: 13:20 left.", {}},
      {"under an hour left",
       {"21.11.26 16:00", "21.11.26 16:30", "21.11.26 17:10"}, 21, 17, 20, 0, "", 2, "LEFT  0:40",
       Shade::UnderAnHour, "Operating time 1:10 against the limit of 2:00: 0:50 left.", {}},
      {"past the limit, a rest over midnight",
       joined(every(30, 16, 0, 23, 30), every(30, 25, 0, 33, 0)), 22, 9, 10, 0, "", operatingLimitByOperators,
       "OVER  1:40", Shade::Over, "Operating time 15:30 against the limit of 14:00: 1:30 past it.",
       {"SOAPBOX: REST 2026-11-21 23:30-2026-11-22 01:00 UTC"}},
      {"a multi-op log has no limit",
       {"21.11.26 16:00", "21.11.26 16:50", "21.11.26 17:50", "21.11.26 18:10"}, 21, 18, 20, 0, "DL1XYZ DL2XYZ",
       operatingLimitByOperators, "", Shade::None, "Operating time 1:10; no operating limit is set.", {}},
      {"a multi-op log with a limit set",
       {"21.11.26 16:00", "21.11.26 16:50", "21.11.26 17:50", "21.11.26 18:10"}, 21, 18, 20, 0, "DL1XYZ DL2XYZ", 14,
       "LEFT 12:40", Shade::Sound, "Operating time 1:10 against the limit of 14:00: 12:50 left.",
       {"SOAPBOX: REST 2026-11-21 16:50-17:50 UTC"}},
      {"off",
       {"21.11.26 16:00", "21.11.26 16:50", "21.11.26 17:50", "21.11.26 18:10"}, 21, 18, 20, 0, "",
       operatingLimitOff, "", Shade::None, "Operating time 1:10; no operating limit is set.", {}},
  };
  return all;
}

// The rest's minutes are left at the Config default, on which the cases with gaps of 59 and 60
// minutes depend.
void setUp(Harness& h, const Case& c) {
  install(h, contestOf(logAt(c.times)));
  h.p.config.sentExchange = "C05";
  h.p.config.operators = c.operators;
  h.p.config.operatingLimit = c.limit;
  setUtc(h, c.clockDay, c.clockHour, c.clockMinute, c.clockSecond);
}

TEST(OperatingTime, TheTimeLeftOnRowTwo) {
  for (const Case& c : cases()) {
    // A fresh harness for every case keeps the log, settings and clock of one from reaching the
    // next.
    Harness h;
    setUp(h, c);
    h.key(keyUp).at([&] {
      // Without a limit the rate stands where it always stood, from column 39.
      if (c.shade == Shade::None) EXPECT_EQ(h.text(2, 36, 10), "   RATE   ") << c.name;
      else EXPECT_EQ(h.text(2, 36, 10), c.row2) << c.name;
      // The first cell of the field stands for the colours of the whole of it.
      const Cell& first = h.cell(2, 36);
      switch (c.shade) {
      case Shade::None: break;
      case Shade::Sound: EXPECT_EQ((std::pair{first.fg, first.bg}), (std::pair<uint8_t, uint8_t>{10, 0})) << c.name; break;
      case Shade::UnderAnHour: EXPECT_EQ((std::pair{first.fg, first.bg}), (std::pair<uint8_t, uint8_t>{0, 14})) << c.name; break;
      case Shade::Over: EXPECT_EQ((std::pair{first.fg, first.bg}), (std::pair<uint8_t, uint8_t>{15, 4})) << c.name; break;
      }
    });
    // The checks hold h and c by reference, so the run belongs inside the loop body, while both
    // still exist.
    h.run();
  }
}

TEST(OperatingTime, TheReportAndTheCabrilloRests) {
  for (const Case& c : cases()) {
    Harness h;
    setUp(h, c);
    CommandRun report = command(h.p, {"report", "--text"});
    EXPECT_EQ(report.status, 0) << c.name << report.err;
    // Comparing whole lists also fails on a second line with the same start, not just on a wrong
    // one.
    EXPECT_EQ(linesStarting(report.out, "Operating time"), std::vector<std::string>{c.report}) << c.name;
    CommandRun cabrillo = command(h.p, {"cabrillo"});
    EXPECT_EQ(cabrillo.status, 0) << c.name << cabrillo.err;
    // An empty list of rests asserts that the log states none.
    EXPECT_EQ(linesStarting(cabrillo.out, "SOAPBOX: REST"), c.rests) << c.name;
  }
}

TEST(OperatingTime, TheRestsOfTheCore) {
  // Times in minutes; a time later than the clock counts as now.
  struct Core {
    const char* name;
    // In ascending order, as the name says; the gaps are taken between neighbours.
    std::vector<long> sorted;
    // With no value the count ends at the last QSO, so a single QSO gives 0 minutes; with 130.5
    // and a QSO at 100 it gives 30.
    std::optional<double> now;
    long operating;
    // Start, end and whether the rest is still in progress. In the last case the QSO at 90 is
    // pulled back to the clock at 40, so the gap from 30 shrinks from 60 minutes to 10 and is no
    // rest.
    std::vector<Rest> rests;
  } cases[] = {
      {"empty", {}, 100.0, 0, {}},
      {"one QSO, now", {100}, 130.5, 30, {}},
      {"one QSO, after the contest", {100}, std::nullopt, 0, {}},
      {"two rests and one in progress", {0, 60, 70, 200, 210}, 300.0, 210 - 60 - 130, {{0, 60, false}, {70, 200, false}, {210, 300, true}}},
      {"a QSO later than the clock", {0, 30, 90}, 40.0, 40, {}},
  };
  for (const Core& c : cases) {
    // 60 is the shortest gap that makes a rest and 840 the limit, 14 hours, both in minutes.
    OperatingTime t = operatingTime(c.sorted, c.now, 60, 840);
    EXPECT_EQ(t.operating, c.operating) << c.name;
    EXPECT_EQ(t.rests, c.rests) << c.name;
    // Tells an empty log apart from one whose operating time is 0, as with a single QSO.
    EXPECT_EQ(t.any, !c.sorted.empty()) << c.name;
  }
}

TEST(OperatingTime, RowTwoInThreePartsWithALimit) {
  Harness h;
  // Ten QSOs a minute apart, the last at 11:59. With the clock at 12:05:30 the operating time is
  // 15 full minutes, which leaves 13:45.
  install(h, contestOf(logAt(every(1, 11, 50, 11, 59))));
  h.p.config.operatingLimit = operatingLimitByOperators;
  setUtc(h, 21, 12, 5, 30);
  h.key(keyUp).at([&] {
    // The rig 16-34, the time left 36-45, the rate in its short form ending at 69.
    EXPECT_EQ(h.text(2, 16, 54), std::string(20, ' ') + "LEFT 13:45" + " " + " R  39/h H   10 L    6'");
  });
  h.run();
}

// The setting counts in hours and the result in minutes, with 0 for no limit. By operators, an
// empty list or one operator gives 840, two give 0, and a call marked with @ is not counted. A
// setting in hours applies whatever the operators: 12 with two of them gives 720.
TEST(OperatingTime, TheLimitTheSettingsGive) {
  struct Limit {
    const char* operators;
    int setting;
    long minutes;
  } limits[] = {
      {"", operatingLimitByOperators, 14 * 60},       {"DL1ABC", operatingLimitByOperators, 14 * 60},
      {"DL1ABC, DL2XYZ", operatingLimitByOperators, 0}, {"DL1ABC @DL0ABC", operatingLimitByOperators, 14 * 60},
      {"DL1ABC DL2XYZ", 12, 12 * 60},                  {"", operatingLimitOff, 0},
  };
  for (const Limit& l : limits) {
    Config c;
    c.operators = l.operators;
    c.operatingLimit = l.setting;
    EXPECT_EQ(operatingLimitOf(c), l.minutes) << l.operators << " " << l.setting;
  }
  // Pins the default that the case table relies on; another value would move the border between a
  // pause and a rest.
  EXPECT_EQ(Config{}.restMinutes, 60);
}

} // namespace
} // namespace kavrin::test
