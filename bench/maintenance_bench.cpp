// maintenance_bench.cpp -- F2 on a 10,000-QSO log: a delete that hands both marks on, an edit
// of a marked QSO's county (the full commit), an edit of the time only (the short commit), and
// the search of the last QSO. Each runs the keys through the turns of the loop and its modes,
// from the Enter in the call field, as a run takes them.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "bench/bench_support.h"

namespace kavrin {
namespace {

using bench::BenchDir;

constexpr int logLength = 10000;

// A prefix table with the entities of the log, each at the start of its section.
std::string prefixTable() {
  std::vector<PrefixEntry> table(1800);
  for (auto& e : table) e.prefix = "#";
  const char* entities[][2] = {{"DL", "Germany"}, {"OK", "Czech Republic"}, {"G", "England"},
                               {"F", "France"},   {"SV", "Greece"}};
  for (auto& [dxcc, country] : entities) {
    PrefixEntry& e = table[static_cast<size_t>(sectionFor(dxcc[0]).firstRecord - 1)];
    e.prefix = dxcc;
    e.dxcc = dxcc;
    e.countryName = country;
  }
  std::string out;
  for (const PrefixEntry& e : table) {
    auto b = encodePrefixEntry(e);
    out.append(reinterpret_cast<const char*>(b.data()), b.size());
  }
  return out;
}

// 10,000 QSOs of five entities and 400 counties with consistent marks and lists. The first
// QSO (DL0X, county C0) carries both marks; the next DL QSO with C0 stands near the end, so a
// hand-over reads nearly the whole log.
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

struct Fixture {
  BenchDir dir;
  BigContest contest = bigContest();
  Program p;

  Fixture() {
    dir.put("PRFX.TXT", prefixTable());
    p.platform.dir = dir.path.string();
    p.platform.keyboard.scripted = true;
    p.colours = {15, 4};
    restore();
  }
  void restore() {
    dir.put("160.txt", contest.log);
    dir.put("dxcc.txt", contest.dxcc);
    dir.put("county.txt", contest.county);
    p.modes = {};
    p.entry = {};
    p.select = {};
    p.edit = {};
    p.lookup = {};
    p.pendingTones.clear();
    p.platform.speaker.played.clear();
  }
  // F2 pressed `presses` times, the call typed: the entry line waits for its Enter.
  void arm(int presses, std::string_view call) {
    p.select.selectMode = static_cast<SelectMode>(presses);
    p.entry.callText = std::string(call);
  }
  // Each key a turn of the loop in the mode it finds, after the turns that sound the tones of
  // the key before: a key typed meanwhile waits for them.
  void turns(std::initializer_list<KeyCode> keys) {
    for (KeyCode k : keys) {
      soundTones();
      loopTurn(p, k);
    }
    soundTones();
  }
  void soundTones() {
    while (tonesPending(p)) loopTurn(p, std::nullopt);
  }
  // The F2 mode has ended, and the loop is back in the entry line.
  bool ended() const { return p.select.selectMode == SelectMode::Off && currentMode(p) == Mode::EntryLine; }
};

void deleteMarkedQso(benchmark::State& state) {
  Fixture f;
  for (auto _ : state) {
    f.arm(2, "DL0X");
    f.turns({keyEnter, keyEnter}); // the call, then the confirmation
    state.PauseTiming();
    if (!f.ended()) state.SkipWithError("the delete did not end");
    f.restore();
    state.ResumeTiming();
  }
}
BENCHMARK(deleteMarkedQso)->Unit(benchmark::kMillisecond);

void editCountyOfMarkedQso(benchmark::State& state) {
  Fixture f;
  for (auto _ : state) {
    // The call's Enter; in the edit line Enter through call, date, time and reports, county
    // "C9", Enter on county and ADD.
    f.arm(1, "DL0X");
    f.turns({keyEnter, keyEnter, keyEnter, keyEnter, keyEnter, keyEnter, 'C', '9', keyEnter, keyEnter});
    state.PauseTiming();
    if (!f.ended()) state.SkipWithError("the edit did not end");
    f.restore();
    state.ResumeTiming();
  }
}
BENCHMARK(editCountyOfMarkedQso)->Unit(benchmark::kMillisecond);

void editTimeOnly(benchmark::State& state) {
  Fixture f;
  for (auto _ : state) {
    f.arm(1, "DL0X");
    f.turns({keyEnter, keyEnter, keyEnter, '1', '7', ':', '3', '0', keyEnter, keyEnter, keyEnter, 'C', '0', keyEnter,
             keyEnter});
    state.PauseTiming();
    if (!f.ended()) state.SkipWithError("the edit did not end");
    f.restore();
    state.ResumeTiming();
  }
}
BENCHMARK(editTimeOnly)->Unit(benchmark::kMillisecond);

void searchLastQso(benchmark::State& state) {
  Fixture f;
  std::string last = "SV" + std::to_string(logLength - 1) + "X";
  for (auto _ : state) {
    f.p.select.selectMode = SelectMode::Delete;
    f.p.entry.callText = last;
    findSelectedQso(f.p);
    benchmark::DoNotOptimize(f.p.select.selectedRecord);
    f.p.select.selectedRecord = 0;
    f.p.pendingTones.clear(); // the found QSO's tones, left to the loop's turns
  }
}
BENCHMARK(searchLastQso)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kavrin

BENCHMARK_MAIN();
