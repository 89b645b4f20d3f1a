// f2core_bench.cpp -- F2's delete and edit commit of the contest core on a 30,000-QSO log whose
// index is built, as in a running logger: the operation, then the log index current again as
// the next key asks it. A delete that hands both marks on, an edit of a marked QSO's county
// and an edit of the time only. The counters user_ms and sys_ms split the CPU of an
// operation: the system part is mostly the file work (the rebuilt files written, flushed and
// renamed).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <set>
#include <string>

#include "bench/bench_support.h"

namespace kavrin {
namespace {

using bench::BenchDir;

constexpr int logLength = 30000;

// Five entities and 400 counties with consistent marks and lists. The first QSO (DL0X, county
// C0) carries both marks; the next DL QSO with C0 stands near the end, so a hand-over reads
// nearly the whole log.
struct BigContest {
  std::string log, dxcc, county;
};

BigContest bigContest() {
  const char* entities[] = {"DL", "OK", "G", "F", "SV"};
  BigContest c;
  std::set<std::string> seenEntity, seenPair;
  for (int i = 0; i < logLength; ++i) {
    std::string entity = i == logLength - 10 ? "DL" : entities[i % 5];
    std::string county = i == 0 || i == logLength - 10 ? "C0" : "C" + std::to_string(1 + i % 400);
    QsoRecord r;
    r.call = entity + std::to_string(i) + "X";
    r.dxcc = entity;
    r.dxccMark = seenEntity.insert(entity).second ? "2" : "0";
    r.date = "23.12.26";
    r.utc = "12:00";
    r.qrg = "1.8";
    r.mode = "CW";
    r.rstSent = "599";
    r.rstRcvd = "599";
    r.county = county;
    bool newPair = seenPair.insert(entity + "/" + county).second;
    r.countyMark = newPair ? "1" : "0";
    if (r.dxccMark.view() == "2") c.dxcc += r.dxcc.view();
    if (newPair) c.county += r.county.view();
    QsoImage img = encodeQso(r);
    c.log.append(reinterpret_cast<const char*>(img.data()), img.size());
  }
  return c;
}

// The user and system CPU of the timed parts of a run, per iteration.
struct CpuSplit {
  double user = 0, sys = 0;
  rusage at{};
  static double ms(const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; }
  void start() { getrusage(RUSAGE_SELF, &at); }
  void stop() {
    rusage now{};
    getrusage(RUSAGE_SELF, &now);
    user += ms(now.ru_utime) - ms(at.ru_utime);
    sys += ms(now.ru_stime) - ms(at.ru_stime);
  }
  void report(benchmark::State& state) const {
    double n = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["user_ms"] = user / n;
    state.counters["sys_ms"] = sys / n;
  }
};

struct Fixture {
  BenchDir dir;
  BigContest contest = bigContest();
  Platform p;
  Indexes x;
  Fixture() {
    p.dir = dir.path.string();
    restore();
  }
  void restore() {
    dir.put("160.txt", contest.log);
    dir.put("dxcc.txt", contest.dxcc);
    dir.put("county.txt", contest.county);
    logIndex(p, x); // read as the logger reads it while it waits for a key
  }
};

// Times `operation` on a fresh copy of the contest each iteration; the restore is not timed.
template <typename Operation>
void timeOnRestoredContest(benchmark::State& state, Operation operation) {
  Fixture f;
  CpuSplit cpu;
  cpu.start();
  for (auto _ : state) {
    operation(f);
    benchmark::DoNotOptimize(logIndex(f.p, f.x).records);
    state.PauseTiming();
    cpu.stop();
    f.restore();
    cpu.start();
    state.ResumeTiming();
  }
  cpu.report(state);
}

// The found QSO carries both marks, so both are handed on.
void deleteMarkedQso(benchmark::State& state) {
  timeOnRestoredContest(state, [](Fixture& f) { deleteQso(f.p, f.x, findQsoOfCall(f.p, Field<11>("DL0X"))); });
}
BENCHMARK(deleteMarkedQso)->Unit(benchmark::kMillisecond);

// An edit of record 1, its new values set by `set`.
template <typename Set>
void editFirstQso(benchmark::State& state, Set set) {
  timeOnRestoredContest(state, [&set](Fixture& f) {
    QsoRecord old = readLoggedQso(f.p, 1);
    QsoRecord edited = old;
    set(edited);
    commitEditedQso(f.p, f.x, 1, old, edited, "DL");
  });
}

void editCountyOfMarkedQso(benchmark::State& state) {
  editFirstQso(state, [](QsoRecord& r) { r.county = "C9"; });
}
BENCHMARK(editCountyOfMarkedQso)->Unit(benchmark::kMillisecond);

void editTimeOnly(benchmark::State& state) {
  editFirstQso(state, [](QsoRecord& r) { r.utc = "17:30"; });
}
BENCHMARK(editTimeOnly)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kavrin

BENCHMARK_MAIN();
