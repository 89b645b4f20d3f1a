// reports_bench.cpp -- the printout of a large log with its control log, and F4 merging a
// large log into a large base, each run against files in a temporary directory.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <fcntl.h>
#include <unistd.h>

#include "screen/program.h"

using namespace kavrin;

namespace {

std::string tempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "kavrin-bench-XXXXXX").string();
  return mkdtemp(tmpl.data());
}

// The file is on disk when this returns, so that a timed run flushes only what it wrote.
void writeFile(const std::string& path, const std::string& bytes) {
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

QsoRecord record(const std::string& call, const std::string& county, int i) {
  QsoRecord r;
  r.call = call;
  r.dxcc = "DL";
  r.dxccMark = i % 7 ? "0" : "2";
  r.date = "23.12.26";
  char utc[8];
  std::snprintf(utc, sizeof utc, "%02d:%02d", i / 60 % 24, i % 60);
  r.utc = utc;
  r.qrg = "1.8";
  r.mode = "CW";
  r.rstSent = "599";
  r.rstRcvd = "599";
  r.county = county;
  r.countyMark = i % 5 ? "0" : "1";
  return r;
}

std::string bytesOf(const std::vector<QsoRecord>& v) {
  std::string out;
  out.reserve(v.size() * qsoRecordLength);
  for (const QsoRecord& r : v) {
    QsoImage img = encodeQso(r);
    out.append(reinterpret_cast<const char*>(img.data()), img.size());
  }
  return out;
}

// A program on a directory of its own, keys scripted, the printer captured, tones recorded.
struct BenchProgram {
  std::string dir = tempDir();
  Program p;
  BenchProgram() {
    p.platform.dir = dir;
    p.platform.keyboard.scripted = true;
    p.platform.printer.settings.kind = PrinterKind::Capture;
    p.config.stationCall = "dl0abc";
    setFakeTime(p.platform, 2026, 12, 23, 12, 0, 0);
  }
  ~BenchProgram() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string path(const char* name) const { return dir + "/" + name; }
};

// 10,000 QSOs with calls of several lengths in no order, some worked twice.
std::vector<QsoRecord> contestLog(std::mt19937& rng, int n) {
  std::vector<QsoRecord> v;
  std::uniform_int_distribution<int> number(0, 6 * n);
  const char* prefixes[] = {"DL", "OK", "G", "SP", "UA9", "EA8/", "F"};
  for (int i = 0; i < n; ++i) {
    int k = number(rng);
    v.push_back(record(std::string(prefixes[k % 7]) + std::to_string(k) + (k % 11 ? "" : "/P"), "B01", i));
  }
  return v;
}

// The printer is a file, so that the write calls it gets are counted.
void BM_PrintoutWithControlLog(benchmark::State& state) {
  BenchProgram b;
  std::mt19937 rng(160);
  writeFile(b.path("160.txt"), bytesOf(contestLog(rng, static_cast<int>(state.range(0)))));
  b.p.platform.printer.settings = {PrinterKind::File, b.path("print.prn"), false};
  long writes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(b.path("160sort.txt")); // built and sorted in every run
    std::filesystem::remove(b.path("print.prn"));
    b.p.platform.printer.writeCalls = 0;
    b.p.platform.keyboard.script.clear();
    b.p.platform.keyboard.script.push_back({'y', nullptr, false});
    b.p.platform.keyboard.script.push_back({'y', nullptr, false});
    state.ResumeTiming();
    // The printout's turns of the loop, up to the farewell.
    b.p.modes = {};
    printContestLog(b.p);
    while (loopTurn(b.p, waitForTurn(b.p)) == Next::Stay) {
    }
    writes = b.p.platform.printer.writeCalls;
  }
  state.counters["printerBytes"] = static_cast<double>(std::filesystem::file_size(b.path("print.prn")));
  state.counters["printerWrites"] = static_cast<double>(writes);
}
BENCHMARK(BM_PrintoutWithControlLog)->Arg(10000)->Unit(benchmark::kMillisecond);

// F4: a log of 10,000 QSOs into a base of 100,000 calls; a third of the log's calls are
// there with the same county, a third with another county, a third are new.
void BM_WriteBaseAndSort(benchmark::State& state) {
  BenchProgram b;
  const int baseRecords = static_cast<int>(state.range(0)), qsos = static_cast<int>(state.range(1));
  std::vector<QsoRecord> base;
  for (int i = 0; i < baseRecords; ++i) base.push_back(record("B" + std::to_string(i * 7), "C" + std::to_string(i % 50), i));
  std::string baseBytes = bytesOf(base);
  std::mt19937 rng(4);
  std::vector<QsoRecord> log;
  for (int i = 0; i < qsos; ++i) {
    int k = std::uniform_int_distribution<int>(0, baseRecords - 1)(rng);
    switch (i % 3) {
    case 0: log.push_back(base[static_cast<size_t>(k)]); break;
    case 1: log.push_back(record(base[static_cast<size_t>(k)].call.text(), "NEW", i)); break;
    default: log.push_back(record("N" + std::to_string(i), "", i)); break;
    }
  }
  writeFile(b.path("160.txt"), bytesOf(log));
  for (auto _ : state) {
    state.PauseTiming();
    writeFile(b.path("base.txt"), baseBytes);
    state.ResumeTiming();
    writeBaseAndSort(b.p);
  }
  state.counters["baseBytes"] = static_cast<double>(std::filesystem::file_size(b.path("base.txt")));
}
BENCHMARK(BM_WriteBaseAndSort)->Args({100000, 10000})->Args({100000, 100000})->Unit(benchmark::kMillisecond);

// The two halves of F4 alone: the merge into base.txt, and the sorted log.
void BM_MergeIntoBaseOnly(benchmark::State& state) {
  BenchProgram b;
  std::vector<QsoRecord> base;
  for (int i = 0; i < 100000; ++i) base.push_back(record("B" + std::to_string(i * 7), "C" + std::to_string(i % 50), i));
  std::string baseBytes = bytesOf(base);
  std::vector<QsoRecord> log;
  for (int i = 0; i < state.range(0); ++i)
    log.push_back(i % 2 ? record(base[static_cast<size_t>(i * 13 % 100000)].call.text(), "NEW", i)
                        : record("N" + std::to_string(i), "", i));
  writeFile(b.path("160.txt"), bytesOf(log));
  for (auto _ : state) {
    state.PauseTiming();
    writeFile(b.path("base.txt"), baseBytes);
    state.ResumeTiming();
    mergeBaseShowingCalls(b.p);
  }
}
BENCHMARK(BM_MergeIntoBaseOnly)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_BuildSortedLogOnly(benchmark::State& state) {
  BenchProgram b;
  std::mt19937 rng(9);
  writeFile(b.path("160.txt"), bytesOf(contestLog(rng, static_cast<int>(state.range(0)))));
  for (auto _ : state) sortLogShowingCalls(b.p);
}
BENCHMARK(BM_BuildSortedLogOnly)->Arg(100000)->Unit(benchmark::kMillisecond);

// The sort alone, and the pair-by-pair exchange it replaces, on records in memory.
void BM_ExchangeSortByCall(benchmark::State& state) {
  std::mt19937 rng(7);
  std::vector<QsoRecord> log = contestLog(rng, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::vector<QsoRecord> v = log;
    exchangeSortByCall(v);
    benchmark::DoNotOptimize(v.data());
  }
}
BENCHMARK(BM_ExchangeSortByCall)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_PairwiseExchangeInMemory(benchmark::State& state) {
  std::mt19937 rng(7);
  std::vector<QsoRecord> log = contestLog(rng, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::vector<QsoRecord> v = log;
    for (size_t i = 0; i + 1 < v.size(); ++i)
      for (size_t j = i + 1; j < v.size(); ++j)
        if (v[j].call < v[i].call) std::swap(v[i], v[j]);
    benchmark::DoNotOptimize(v.data());
  }
}
BENCHMARK(BM_PairwiseExchangeInMemory)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
