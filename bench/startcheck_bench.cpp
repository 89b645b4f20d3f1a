// startcheck_bench.cpp -- the check of the contest files at each start of the logger on a
// 10,000-QSO contest: the common case of files that hold together (read and checked, nothing
// written), and a stale result.txt that is repaired (check, backup, rewrite). The check a
// checkpoint spares is in startup_bench.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "app/commands.h"
#include "bench/bench_support.h"

namespace kavrin {
namespace {

using bench::BenchDir;

constexpr int logLength = 10000;

// 10,000 QSOs of 60 entities and some 900 pairs of entity and county, with the marks and
// lists the logger keeps.
struct Contest {
  std::string log, dxcc, county, result;
};

Contest bigContest() {
  std::vector<QsoRecord> log;
  for (int i = 0; i < logLength; ++i) {
    QsoRecord r;
    r.call = "K" + std::to_string(i) + "X";
    r.dxcc = "E" + std::to_string(i % 60);
    r.date = "23.12.26";
    r.utc = "12:00";
    r.qrg = "1.8";
    r.mode = "CW";
    r.rstSent = "599";
    r.rstRcvd = "599";
    r.county = i % 3 == 0 ? "C" + std::to_string(i % 900) : "";
    log.push_back(r);
  }
  MarkPlan plan = planMarks(log);
  Contest c;
  for (size_t i = 0; i < log.size(); ++i) {
    log[i].dxccMark = std::string(1, plan.dxccMark[i]);
    log[i].countyMark = std::string(1, plan.countyMark[i]);
    QsoImage img = encodeQso(log[i]);
    c.log.append(reinterpret_cast<const char*>(img.data()), img.size());
  }
  for (const WorkedEntry& e : plan.dxccList) c.dxcc += e.view();
  for (const WorkedEntry& e : plan.countyList) c.county += e.view();
  auto r = encodeResult(computeResult(logLength, static_cast<long>(plan.dxccList.size()),
                                      static_cast<long>(plan.countyList.size())));
  c.result.assign(reinterpret_cast<const char*>(r.data()), r.size());
  return c;
}

struct Fixture {
  BenchDir dir;
  Contest contest = bigContest();
  Program p;
  Fixture() {
    bench::prepare(p, dir);
    restore();
  }
  void restore() {
    dir.put("160.txt", contest.log);
    dir.put("dxcc.txt", contest.dxcc);
    dir.put("county.txt", contest.county);
    dir.put("result.txt", contest.result);
    std::error_code ec;
    std::filesystem::remove_all(dir.path / "backup", ec);
  }
};

// Each start is a new run: what an earlier one followed or left in kavrin.chk is not known.
void startUpCheckSoundContest(benchmark::State& state) {
  Fixture f;
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(f.dir.path / "kavrin.chk");
    f.p.platform = {};
    bench::prepare(f.p, f.dir);
    state.ResumeTiming();
    std::string notice = checkAtStartUp(f.p.platform);
    if (!notice.empty()) state.SkipWithError(notice.c_str());
    benchmark::DoNotOptimize(notice);
  }
}
BENCHMARK(startUpCheckSoundContest)->Unit(benchmark::kMillisecond);

void startUpCheckStaleResult(benchmark::State& state) {
  Fixture f;
  for (auto _ : state) {
    state.PauseTiming();
    f.restore();
    f.p.platform = {};
    bench::prepare(f.p, f.dir);
    f.dir.put("result.txt", std::string(14, '\xFF'));
    state.ResumeTiming();
    std::string notice = checkAtStartUp(f.p.platform);
    if (notice.rfind("Repaired: score", 0) != 0) state.SkipWithError(notice.c_str());
  }
}
BENCHMARK(startUpCheckStaleResult)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kavrin

BENCHMARK_MAIN();
