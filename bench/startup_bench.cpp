// startup_bench.cpp -- start-up up to the complete screen (clock fields included), the point
// where the program first waits for a key, on a sound contest of 1,000 and 30,000 QSOs with a
// 100,000-record base.txt: the backup of start-up is part of it (the first one copies, later
// ones find the newest copy the same), and so is the check of the files, after a run that
// ended as a run ends. And the restart after F6 and N, from N to the complete screen.
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/bench_support.h"

namespace kavrin::bench {
namespace {

struct StartDir {
  BenchDir d;
  explicit StartDir(int qsos) {
    soundContest(qsos).install(d);
    d.put("base.txt", bigLog(100000, "OK"));
    d.put("farbe.set", std::string("\x0F\x00\x04\x00", 4));
  }
  // A whole run that starts and leaves with Esc, as the operator's runs do.
  void runAndLeave() const {
    Program p;
    prepare(p, d);
    p.platform.keyboard.script.push_back({keyEsc, nullptr, false});
    try {
      runKavrin(p);
    } catch (const ScriptExhausted&) {
    }
  }
};

void startUpToCompleteScreen(benchmark::State& state) {
  const bool firstBackup = state.range(1) != 0;
  StartDir s(static_cast<int>(state.range(0)));
  s.runAndLeave();
  for (auto _ : state) {
    state.PauseTiming();
    if (firstBackup) std::filesystem::remove_all(s.d.path / "backup");
    Program p;
    prepare(p, s.d);
    state.ResumeTiming();
    try {
      runKavrin(p); // the empty script ends the run at the first wait for a key
    } catch (const ScriptExhausted&) {
    }
    state.PauseTiming();
    if (cellAt(p.platform.console, 18, 25).ch == ' ') state.SkipWithError("the date is not on the screen");
    if (cellAt(p.platform.console, 25, 1).ch != ' ') state.SkipWithError("row 25 shows a notice");
    state.ResumeTiming();
  }
}
BENCHMARK(startUpToCompleteScreen)
    ->ArgNames({"qsos", "firstBackup"})
    ->Args({1000, 0})
    ->Args({30000, 0})
    ->Args({30000, 1})
    ->Unit(benchmark::kMillisecond);

// F6 prints the log (to memory), N at its first question starts the logger again; timed
// from the wait for that N to the next wait for a key.
void restartAfterF6(benchmark::State& state) {
  StartDir s(static_cast<int>(state.range(0)));
  s.runAndLeave();
  Program p;
  prepare(p, s.d);
  using Clock = std::chrono::steady_clock;
  Clock::time_point asked;
  for (auto _ : state) {
    double seconds = 0;
    auto& script = p.platform.keyboard.script;
    script.push_back({keyF(6), nullptr, false});
    script.push_back({0, [&] { asked = Clock::now(); }, false});
    script.push_back({'n', nullptr, false});
    script.push_back({0, [&] { seconds = std::chrono::duration<double>(Clock::now() - asked).count(); }, false});
    try {
      runKavrin(p);
    } catch (const ScriptExhausted&) {
    }
    state.SetIterationTime(seconds);
    p.platform.printer.captured.clear();
  }
}
BENCHMARK(restartAfterF6)->ArgName("qsos")->Arg(1000)->Arg(30000)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kavrin::bench

BENCHMARK_MAIN();
