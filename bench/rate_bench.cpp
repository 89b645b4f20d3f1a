// rate_bench.cpp -- the operator's rate on row 2 as every key draws it, at 10,000 and 30,000
// QSOs: the figures from the logged times and the clock, the times read once before (as the
// first key of a run reads them); and the first key after a delete or an edit, which reads
// the times of the whole log again.
#include <benchmark/benchmark.h>

#include "bench/bench_support.h"

namespace kavrin::bench {
namespace {

void rateRowPerKey(benchmark::State& state) {
  BenchDir d;
  d.put("160.txt", bigLog(static_cast<int>(state.range(0))));
  Program p;
  prepare(p, d);
  p.config.rate = true;
  showStationRow(p);
  for (auto _ : state) showStationRow(p);
}
BENCHMARK(rateRowPerKey)->Arg(10000)->Arg(30000)->Unit(benchmark::kMicrosecond);

void rateRowAfterAChange(benchmark::State& state) {
  BenchDir d;
  d.put("160.txt", bigLog(static_cast<int>(state.range(0))));
  Program p;
  prepare(p, d);
  p.config.rate = true;
  const std::string path = dataPath(p.platform, logFile);
  for (auto _ : state) {
    noteFileChange(p.platform, path); // as a rewrite of the log by this program counts
    showStationRow(p);
  }
}
BENCHMARK(rateRowAfterAChange)->Arg(30000)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace kavrin::bench

BENCHMARK_MAIN();
