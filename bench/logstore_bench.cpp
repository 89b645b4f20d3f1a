// logstore_bench.cpp -- a counted pass and a search over a 100,000-record file, and Enter in
// the call field with a 10,000-QSO log and a 100,000-record base.txt.
#include <benchmark/benchmark.h>

#include "bench/bench_support.h"

namespace kavrin::bench {
namespace {

void countedPass(benchmark::State& state) {
  BenchDir d;
  d.put("base.txt", bigLog(100000));
  Platform p;
  p.dir = d.path.string();
  for (auto _ : state) {
    RecordFile f(p, "base.txt", qsoRecordLength);
    long n = f.wholeCount();
    QsoImage img;
    long blanks = 0;
    for (long i = 1; i <= n; ++i) {
      f.read(i, img.data());
      blanks += img[qsoAt.call] == ' ';
    }
    benchmark::DoNotOptimize(blanks);
  }
}
BENCHMARK(countedPass)->Unit(benchmark::kMillisecond);

void searchToTheEnd(benchmark::State& state) {
  BenchDir d;
  d.put("base.txt", bigLog(100000));
  Platform p;
  p.dir = d.path.string();
  for (auto _ : state) {
    RecordFile f(p, "base.txt", qsoRecordLength);
    f.seek(1);
    QsoImage img;
    do f.readNext(img.data());
    while (!f.atEnd() && img[qsoAt.call] != 'Q');
    benchmark::DoNotOptimize(img);
  }
}
BENCHMARK(searchToTheEnd)->Unit(benchmark::kMillisecond);

// Enter in the call field: the duplicate check over the log, the prefix lookup, the new-DXCC
// check and the county proposal over the whole base (the call is in neither file).
void enterCallField(benchmark::State& state) {
  BenchDir d;
  d.put("160.txt", bigLog(10000));
  d.put("base.txt", bigLog(100000, "OK"));
  d.put("dxcc.txt", "DL   ");
  Program p;
  prepare(p, d);
  for (auto _ : state) {
    p.entry = {};
    p.entry.callText = "G4ABC";
    enterCall(p);
    if (p.entry.entryField != EntryField::RstSent) state.SkipWithError("the call was not accepted");
    p.pendingTones.clear(); // the new entity's tones, left to the loop's turns
  }
}
BENCHMARK(enterCallField)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kavrin::bench

BENCHMARK_MAIN();
