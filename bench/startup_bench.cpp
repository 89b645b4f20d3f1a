// startup_bench.cpp -- start-up up to the complete screen (clock fields included), the point
// where the program first waits for a key, with a 10,000-QSO log and a 100,000-record
// base.txt; the backup of start-up is part of it (the first one copies, later ones compare).
#include <benchmark/benchmark.h>

#include "bench/bench_support.h"

namespace kavrin::bench {
namespace {

void startUpToCompleteScreen(benchmark::State& state) {
  const bool firstBackup = state.range(0) != 0;
  BenchDir d;
  d.put("160.txt", bigLog(10000));
  d.put("base.txt", bigLog(100000, "OK"));
  d.put("dxcc.txt", "DL   ");
  d.put("farbe.set", std::string("\x0F\x00\x04\x00", 4));
  for (auto _ : state) {
    state.PauseTiming();
    if (firstBackup) std::filesystem::remove_all(d.path / "backup");
    Program p;
    prepare(p, d);
    state.ResumeTiming();
    try {
      runKavrin(p); // the empty script ends the run at the first wait for a key
    } catch (const ScriptExhausted&) {
    }
    state.PauseTiming();
    if (cellAt(p.platform.console, 18, 25).ch == ' ') state.SkipWithError("the date is not on the screen");
    state.ResumeTiming();
  }
}
BENCHMARK(startUpToCompleteScreen)->ArgName("firstBackup")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kavrin::bench

BENCHMARK_MAIN();
