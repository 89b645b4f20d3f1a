// livecheck_bench.cpp -- the keys of the call field with rows 24 and 25 drawn (85,000 calls of
// a MASTER.SCP, a 100,000-record base.txt, a 10,000-QSO log), Enter on a new call at 10,000
// and 30,000 QSOs, and reading the indexes at start. Each key is timed by itself; the
// counters p50_us and p99_us are the percentiles over all keys of the run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>

#include "bench/bench_support.h"

namespace kavrin::bench {
namespace {

// Calls shaped like those of a MASTER.SCP: a prefix, a digit and two or three letters.
std::vector<std::string> scpCalls(size_t n) {
  const char* prefixes[] = {"DL", "DK", "DJ", "DF", "OK", "OM", "G", "M", "F", "ON", "PA", "SP", "HA", "YO",
                            "LZ", "UA", "RA", "K", "W", "N", "I", "EA", "S5", "9A", "OE", "HB9", "SM", "OH"};
  std::mt19937 rng(85);
  std::uniform_int_distribution<int> letter('A', 'Z'), digit('0', '9'), len(2, 3), pre(0, 27);
  std::vector<std::string> out;
  while (out.size() < n) {
    std::string c = prefixes[pre(rng)];
    c += static_cast<char>(digit(rng));
    for (int i = len(rng); i > 0; --i) c += static_cast<char>(letter(rng));
    out.push_back(c);
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::string scpFile(const std::vector<std::string>& calls) {
  std::string out = "# synthetic MASTER.SCP\n";
  for (const std::string& c : calls) out += c + "\n";
  return out;
}

double percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1))];
}

void reportPercentiles(benchmark::State& state, const std::vector<double>& us) {
  state.counters["p50_us"] = percentile(us, 0.50);
  state.counters["p99_us"] = percentile(us, 0.99);
  state.counters["max_us"] = percentile(us, 1.0);
}

template <typename F>
double timed(F&& f) {
  auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
}

// Every key of the call field, from a call known to the file, the base or the log, or new,
// typed letter by letter and taken back with Backspace.
// state.range(0): 4 for all four kinds in turn, 3 for new calls alone (the one-away list).
// state.range(1): 1 with the machine's cty.dat read (the greyline on row 24), 0 without.
void callFieldKeys(benchmark::State& state) {
  BenchDir d;
  std::vector<std::string> calls = scpCalls(85000);
  d.put("MASTER.SCP", scpFile(calls));
  d.put("160.txt", bigLog(10000));
  d.put("base.txt", bigLog(100000, "OK"));
  d.put("dxcc.txt", "DL   ");
  Program p;
  prepare(p, d);
  p.config.systemScpFile = "";
  if (state.range(1) == 0) p.config.countryFile = "";
  else if (!lookAtFile(p.config.countryFile).regular) state.SkipWithError("no cty.dat on this machine (hamradio-files)");
  prepareLiveChecks(p); // as the first wait without a key does
  if (state.range(1) == 1 && !p.greyline.places.read) state.SkipWithError("cty.dat was not read");
  std::mt19937 rng(14);
  std::uniform_int_distribution<size_t> pickScp(0, calls.size() - 1), pickN(0, 9999);
  std::vector<double> us;
  size_t round = 0;
  for (auto _ : state) {
    std::string call;
    switch (state.range(0) == 4 ? round++ % 4 : state.range(0)) {
    case 0: call = calls[pickScp(rng)]; break;
    case 1: call = "DL" + std::to_string(pickN(rng)) + "X"; break;     // in the log
    case 2: call = "OK" + std::to_string(pickN(rng) * 10) + "X"; break; // in base.txt
    default: call = "ZZ9" + calls[pickScp(rng)].substr(1); break;      // new: one away
    }
    call.resize(std::min<size_t>(call.size(), 11));
    for (char c : call) us.push_back(timed([&] { loopTurn(p, static_cast<KeyCode>(c)); }));
    for (size_t i = 0; i < call.size(); ++i) us.push_back(timed([&] { loopTurn(p, keyBackspace); }));
    p.platform.speaker.played.clear();
  }
  reportPercentiles(state, us);
  state.counters["keys"] = static_cast<double>(us.size());
}
BENCHMARK(callFieldKeys)->ArgNames({"kinds", "cty"})->Args({4, 0})->Args({4, 1})->Args({3, 0})->Args({3, 1})
    ->Unit(benchmark::kMicrosecond);

// Enter on a new call: the duplicate check, the entity, the new-DXCC check and the county
// proposal, with the tones recorded rather than played.
void enterNewCall(benchmark::State& state) {
  BenchDir d;
  d.put("160.txt", bigLog(static_cast<int>(state.range(0))));
  d.put("base.txt", bigLog(100000, "OK"));
  d.put("dxcc.txt", "DL   ");
  Program p;
  prepare(p, d);
  p.config.systemScpFile = "";
  p.config.countryFile = "";
  prepareLiveChecks(p);
  std::vector<double> us;
  for (auto _ : state) {
    p.entry = {};
    p.entry.callText = "G4ABC";
    us.push_back(timed([&] { enterCall(p); }));
    if (p.entry.entryField != EntryField::RstSent) state.SkipWithError("the call was not accepted");
    p.pendingTones.clear(); // the new entity's tones, left to the loop's turns
    p.platform.speaker.played.clear();
  }
  reportPercentiles(state, us);
}
BENCHMARK(enterNewCall)->Arg(10000)->Arg(30000)->Unit(benchmark::kMicrosecond);

// Reading the log, base.txt, the prefix table and the MASTER.SCP into memory, as after start.
void readIndexes(benchmark::State& state) {
  BenchDir d;
  d.put("MASTER.SCP", scpFile(scpCalls(85000)));
  d.put("160.txt", bigLog(10000));
  d.put("base.txt", bigLog(100000, "OK"));
  for (auto _ : state) {
    Program p;
    prepare(p, d);
    p.config.systemScpFile = "";
    p.config.countryFile = "";
    prepareLiveChecks(p);
    benchmark::DoNotOptimize(p.indexes.known.scpCalls.size());
  }
}
BENCHMARK(readIndexes)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kavrin::bench

BENCHMARK_MAIN();
