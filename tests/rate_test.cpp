// rate_test.cpp -- the operator's rate on row 2: a table of logs with fixed times against a
// fixed clock, and the figures on the screen as QSOs are logged, edited and deleted and the
// minutes pass.
#include <algorithm>

#include "tests/harness.h"

namespace kavrin::test {
namespace {

// QSOs at the given times of one day (and the day after for "+" times), one a minute apart
// from `from` when `count` is given.
std::vector<long> minutesOf(const std::vector<std::pair<std::string, std::string>>& times) {
  std::vector<long> m;
  for (auto& [date, utc] : times) {
    long v = 0;
    EXPECT_TRUE(qsoMinute(qso("DL1ABC", "DL", '2', "", '0', date, utc), v)) << date << " " << utc;
    m.push_back(v);
  }
  return m;
}

std::vector<std::pair<std::string, std::string>> run(const std::string& date, int hour, int minute, int count) {
  std::vector<std::pair<std::string, std::string>> t;
  for (int i = 0; i < count; ++i) {
    int h = hour + (minute + i) / 60, m = (minute + i) % 60;
    char utc[16];
    std::snprintf(utc, sizeof utc, "%02d:%02d", h, m);
    t.emplace_back(date, utc);
  }
  return t;
}

TEST(OperatorRate, TheThreeFiguresOfALog) {
  const double now = clockMinute(2026, 12, 23, 12, 5, 30);
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> times;
    double now;
    long lastTen, lastHour, sinceLast;
    std::string text;
  } cases[] = {
      {"empty", {}, now, -1, 0, -1, ""},
      {"fewer than ten", run("23.12.26", 12, 0, 3), now, -1, 3, 3, "RATE    /h HOUR    3 LAST    3'"},
      // 600 / 9.5 minutes since 11:56
      {"exactly ten", run("23.12.26", 11, 56, 10), now, 63, 10, 0, "RATE  63/h HOUR   10 LAST    0'"},
      // The last one 70 minutes ago: nothing in the hour, h:mm since.
      {"a gap of 70 minutes", run("23.12.26", 10, 46, 10), now, 8, 0, 70, "RATE   8/h HOUR    0 LAST  1:10"},
      // The tenth newest at the clock's minute: at least one minute, so 600 at most.
      {"ten in this minute", std::vector<std::pair<std::string, std::string>>(10, {"23.12.26", "12:05"}), now, 600, 10, 0,
       "RATE 600/h HOUR   10 LAST    0'"},
      // F5 moved the clock back: a QSO later than the clock counts as now.
      {"a QSO after the clock", {{"23.12.26", "11:00"}, {"23.12.26", "12:30"}}, now, -1, 1, 0,
       "RATE    /h HOUR    1 LAST    0'"},
      // Over midnight, from the dates: 600 / 15.5 minutes since 23:50.
      {"midnight", run("23.12.26", 23, 50, 10), clockMinute(2026, 12, 24, 0, 5, 30), 39, 10, 6,
       "RATE  39/h HOUR   10 LAST    6'"},
      // The hour holds what is later than the clock less 60 minutes, not at it.
      {"the hour's edge", {{"23.12.26", "11:05"}, {"23.12.26", "11:06"}}, clockMinute(2026, 12, 23, 12, 5, 30), -1, 1,
       59, "RATE    /h HOUR    1 LAST   59'"},
      // A QSO exactly 60 minutes before the clock is no longer in the hour.
      {"exactly an hour before", {{"23.12.26", "11:05"}, {"23.12.26", "11:30"}}, clockMinute(2026, 12, 23, 12, 5, 0), -1,
       1, 35, "RATE    /h HOUR    1 LAST   35'"},
      // Twelve QSOs, the clock set back for the eleventh: the pace and the time since the last
      // follow the log's order (600 / 13.5 minutes since 11:52), the hour the times.
      {"out of order", [] {
         auto t = run("23.12.26", 11, 50, 10);
         t.emplace_back("23.12.26", "10:00");
         t.emplace_back("23.12.26", "12:01");
         return t;
       }(), now, 44, 11, 4, "RATE  44/h HOUR   11 LAST    4'"},
  };
  for (const Case& c : cases) {
    // The times of a whole log, and the same times added one QSO at a time, as they are logged.
    RateTimes added;
    for (long m : minutesOf(c.times)) added.add(m);
    for (const RateTimes& times : {rateTimesOf(minutesOf(c.times)), added}) {
      OperatorRate r = operatorRate(times, c.now);
      EXPECT_EQ(r.lastTen, c.lastTen) << c.name;
      EXPECT_EQ(r.lastHour, c.lastHour) << c.name;
      EXPECT_EQ(r.sinceLast, c.sinceLast) << c.name;
      EXPECT_EQ(rateText(r), c.text) << c.name;
      EXPECT_LE(rateText(r).size(), size_t(stationLayouts[0].rateWidth)) << c.name;
    }
  }
}

// The times are read from 160.txt when this program has changed it since: a QSO appended is
// read alone, any other change reads the log through; a record without a time is left out.
TEST(OperatorRate, LoggedTimesFollowTheProgramsChangesOfTheLog) {
  CoreDir c;
  LoggedTimes kept;
  EXPECT_TRUE(loggedTimes(c.p, kept).sorted.empty()) << "no log yet";
  const std::string date = "23.12.26";
  c.put("160.txt", qsoBytes({qso("DL1ABC", "DL", '2', "", '0', date, "12:05"),
                             qso("OK1XY", "OK", '2', "", '0', "99.99.26", "12:06")}));
  noteFileChange(c.p, dataPath(c.p, logFile));
  EXPECT_EQ(loggedTimes(c.p, kept).sorted, minutesOf({{date, "12:05"}})) << "the log read through";
  appendQsoRecord(c.p, qso("G4ABC", "G", '2', "", '0', date, "12:01"));
  EXPECT_EQ(loggedTimes(c.p, kept).sorted, minutesOf({{date, "12:01"}, {date, "12:05"}}));
  EXPECT_EQ(kept.times.newest, minutesOf({{date, "12:05"}, {date, "12:01"}})) << "in log order";
  c.put("160.txt", qsoBytes({qso("DL1ABC", "DL", '2', "", '0', date, "13:00")}));
  EXPECT_EQ(loggedTimes(c.p, kept).sorted.size(), 2u) << "a change of another is not looked for";
  noteFileChange(c.p, dataPath(c.p, logFile));
  EXPECT_EQ(loggedTimes(c.p, kept).sorted, minutesOf({{date, "13:00"}})) << "a shorter log read through";
}

// A delete takes its QSOs' times out of the kept ones and reads the newest ten from the log's
// end: the times are then those a reading of the whole log finds, and in step with it.
TEST(OperatorRate, ADeleteTakesItsTimesOutWithoutAPassOverTheLog) {
  const std::string date = "23.12.26";
  // A log of `count` QSOs a minute apart (DL<i>A), a QSO without a time at each index in `bad`.
  auto logOf = [&](int count, std::vector<int> bad) {
    std::vector<QsoRecord> log;
    auto times = run(date, 12, 0, count);
    for (int i = 0; i < count; ++i) {
      bool none = std::find(bad.begin(), bad.end(), i) != bad.end();
      log.push_back(qso("DL" + std::to_string(i) + "A", "DL", '2', "", '0', none ? "99.99.26" : date, times[i].second));
    }
    return log;
  };
  struct Case {
    const char* name;
    int count;
    std::vector<int> bad;   // QSOs without a time
    int gone;               // the QSO deleted (and any other of its call)
    int twin = -1;          // another QSO given the deleted one's call
  } cases[] = {
      {"the first of many", 30, {}, 0},
      {"one of the newest ten", 30, {}, 25},
      {"the last", 30, {}, 29},
      {"the only one", 1, {}, 0},
      {"a log of fewer than ten", 5, {}, 2},
      {"one without a time", 30, {27}, 27},
      {"the newest ten behind a tail without times", 60, {30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43,
                                                          44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57}, 58},
      {"two of one call, an old one and a new one", 30, {}, 3, 28},
  };
  for (const Case& k : cases) {
    CoreDir c;
    std::vector<QsoRecord> log = logOf(k.count, k.bad);
    if (k.twin >= 0) log[static_cast<size_t>(k.twin)].call = log[static_cast<size_t>(k.gone)].call;
    c.put("160.txt", qsoBytes(log));
    noteFileChange(c.p, dataPath(c.p, logFile));
    LoggedTimes kept;
    loggedTimes(c.p, kept);
    ASSERT_TRUE(loggedTimesInStep(c.p, kept)) << k.name;
    auto removed = removeQsosOfCall(c.p, log[static_cast<size_t>(k.gone)].call);
    EXPECT_FALSE(loggedTimesInStep(c.p, kept)) << k.name << ": the delete changed the log";
    forgetRemovedTimes(c.p, kept, removed);
    EXPECT_TRUE(loggedTimesInStep(c.p, kept)) << k.name;
    LoggedTimes fresh;
    loggedTimes(c.p, fresh);
    EXPECT_EQ(kept.times.sorted, fresh.times.sorted) << k.name;
    EXPECT_EQ(kept.times.newest, fresh.times.newest) << k.name;
    EXPECT_EQ(kept.records, fresh.records) << k.name;
  }
  // The log of another length than the kept times and the delete make: read through next time.
  CoreDir c;
  std::vector<QsoRecord> log = logOf(12, {});
  c.put("160.txt", qsoBytes(log));
  noteFileChange(c.p, dataPath(c.p, logFile));
  LoggedTimes kept;
  loggedTimes(c.p, kept);
  auto removed = removeQsosOfCall(c.p, log[0].call);
  removed.push_back(removed.front()); // one QSO more than went
  forgetRemovedTimes(c.p, kept, removed);
  EXPECT_FALSE(loggedTimesInStep(c.p, kept));
  EXPECT_EQ(loggedTimes(c.p, kept).sorted.size(), 11u) << "read through";
}

TEST(OperatorRate, RowTwoFollowsTheLogAndTheClock) {
  Harness h;
  h.key(keyUp).at([&] { EXPECT_EQ(h.text(2, 16, 54), std::string(54, ' ')) << "an empty log shows nothing"; });
  h.qso("DL1ABC", "B01").qso("OK1XY").qso("G4ABC").key(keyUp).at([&] {
    EXPECT_EQ(h.text(2, 39, 31), "RATE    /h HOUR    3 LAST    0'");
    EXPECT_EQ(h.cell(2, 39).fg, 15);
    EXPECT_EQ(h.cell(2, 39).bg, 0);
    EXPECT_EQ(h.text(2, 16, 23), std::string(23, ' ')) << "no rig: its cells stay as drawn";
    EXPECT_EQ(h.text(2, 2, 14), "  Kavrin v1.5 ");
    EXPECT_EQ(h.text(2, 70, 11), "          ║");
    moveClockHours(h.p.platform, 1);
  });
  h.key(keyUp).at([&] { EXPECT_EQ(h.text(2, 39, 31), "RATE    /h HOUR    0 LAST  1:00"); });
  // A delete changes them at once (the log read again), as a commit does (its record alone).
  h.key(keyF(2)).key(keyF(2)).type("G4ABC").key(keyEnter).key(keyEnter).key(keyUp).at([&] {
    EXPECT_EQ(h.message(), "O.K. QSO DELETED ...       ");
    EXPECT_EQ(h.text(2, 39, 31), "RATE    /h HOUR    0 LAST  1:00");
    EXPECT_EQ(h.p.station.logged.times.sorted.size(), 2u);
  });
  h.qso("OK2AB").key(keyUp).at([&] {
    EXPECT_EQ(h.text(2, 39, 31), "RATE    /h HOUR    1 LAST    0'");
    h.p.platform.clock.fakeUtc += 59 * 60;
  });
  // The minute turns: the QSO is in the hour at 59 minutes, no longer at 60.
  h.key(keyUp).at([&] {
    EXPECT_EQ(h.text(2, 39, 31), "RATE    /h HOUR    1 LAST   59'");
    h.p.platform.clock.fakeUtc += 60;
  });
  h.key(keyUp).at([&] { EXPECT_EQ(h.text(2, 39, 31), "RATE    /h HOUR    0 LAST  1:00"); });
  // An edit of its time brings it back into the hour.
  h.qso("G3ZZ").key(keyUp).at([&] { EXPECT_EQ(h.text(2, 39, 31), "RATE    /h HOUR    1 LAST    0'"); });
  h.key(keyF(2)).type("OK2AB").key(keyEnter).key(keyEnter).key(keyEnter).type("13:30");
  for (int field = 0; field < 5; ++field) h.key(keyEnter);
  h.key(keyUp).at([&] {
    EXPECT_EQ(readLoggedQso(h.p.platform, 3).utc.text(), "13:30");
    EXPECT_EQ(h.text(2, 39, 31), "RATE    /h HOUR    2 LAST    0'");
  });
  h.run();
}

TEST(OperatorRate, OffKeepsTheRowAsDrawn) {
  Harness h;
  h.p.config.rate = false;
  h.qso("DL1ABC", "B01").key(keyUp).at([&] { EXPECT_EQ(h.text(2, 16, 54), std::string(54, ' ')); });
  h.run();
}

} // namespace
} // namespace kavrin::test
