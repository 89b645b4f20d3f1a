// memory_bench.cpp -- peak memory of a whole run (start-up with its backup, then F4, F6 or F2
// deletes) on a 10,000-QSO log, a 100,000-record base.txt and the system's MASTER.SCP (the
// super check partial on). The indexes and the known calls are read at each pause as the
// first idle turn of a real run reads them. Each run is a child process of its own, so that
// its peak resident size (getrusage of the child) is its alone.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/bench_support.h"

namespace kavrin::bench {
namespace {

constexpr const char* childFlag = "--memory-child";

// The child: a fresh process (this program started again) runs the keys given as numbers.
int runChild(int argc, char** argv) {
  Program p;
  p.platform.dir = argv[2];
  p.platform.keyboard.scripted = true;
  p.config.dataDir = KAVRIN_SOURCE_DATA;
  p.config.stationCall = "DL0ABC";
  p.platform.printer.settings = {PrinterKind::File, "/dev/null", false};
  // A real run reads the indexes ahead in its first pause and after each operation; a
  // scripted one never pauses, so each key waits for that reading first.
  auto pause = [&p] { prepareLiveChecks(p); };
  for (int i = 3; i < argc; ++i) {
    p.platform.keyboard.script.push_back({0, pause, false});
    p.platform.keyboard.script.push_back({std::atoi(argv[i]), nullptr, false});
  }
  p.platform.keyboard.script.push_back({0, pause, false});
  p.platform.keyboard.script.push_back({keyEsc, nullptr, false}); // leaves, as a run ends
  try {
    runKavrin(p);
  } catch (const ScriptExhausted&) {
  }
  return 0;
}

// Runs the program with these keys in a child; returns the child's peak resident size in KiB.
long peakKib(const BenchDir& d, std::vector<KeyCode> keys) {
  std::vector<std::string> args = {"/proc/self/exe", childFlag, d.path.string()};
  for (KeyCode k : keys) args.push_back(std::to_string(k));
  pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  struct rusage use{};
  if (wait4(pid, &status, 0, &use) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return use.ru_maxrss;
}

void peakMemory(benchmark::State& state, std::vector<KeyCode> keys) {
  BenchDir d;
  d.put("160.txt", bigLog(10000));
  d.put("base.txt", bigLog(100000, "OK"));
  d.put("dxcc.txt", "DL   ");
  d.put("farbe.set", std::string("\x0F\x00\x04\x00", 4));
  long kib = 0;
  for (auto _ : state) {
    std::filesystem::remove_all(d.path / "backup");
    std::filesystem::remove(d.path / "160sort.txt");
    kib = peakKib(d, keys);
    if (kib < 0) state.SkipWithError("the child run failed");
  }
  state.counters["peakMiB"] = static_cast<double>(kib) / 1024;
}

BENCHMARK_CAPTURE(peakMemory, startUp, std::vector<KeyCode>{})->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(peakMemory, F4, std::vector<KeyCode>{keyF(4)})->Iterations(1)->Unit(benchmark::kMillisecond);
// F6 with the control log built and printed, then no to the exit question (a restart).
BENCHMARK_CAPTURE(peakMemory, F6, std::vector<KeyCode>{keyF(6), 'y', 'n'})->Iterations(1)->Unit(benchmark::kMillisecond);
// The run a user starts: F4, then F6 as above.
BENCHMARK_CAPTURE(peakMemory, F4F6, std::vector<KeyCode>{keyF(4), keyF(6), 'y', 'n'})->Iterations(1)->Unit(benchmark::kMillisecond);

// The keys of F2 deletes as an operator gives them (F2 twice, the call, Enter to find the QSO,
// Enter to delete it), QSOs spread over the log, after `before`.
std::vector<KeyCode> withDeletes(std::vector<KeyCode> before, int deletes) {
  for (int i = 0; i < deletes; ++i) {
    before.insert(before.end(), {keyF(2), keyF(2)});
    for (char c : "DL" + std::to_string((i * 7919 + 5000) % 10000) + "X") before.push_back(static_cast<unsigned char>(c));
    before.insert(before.end(), {keyEnter, keyEnter});
  }
  return before;
}
// One F2 delete, then a night's: F4, then deletes in the middle of the evening.
BENCHMARK_CAPTURE(peakMemory, F2delete, withDeletes({}, 1))->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(peakMemory, F4andDeletes, withDeletes({keyF(4)}, 5))->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kavrin::bench

int main(int argc, char** argv) {
  if (argc > 2 && std::string(argv[1]) == kavrin::bench::childFlag) return kavrin::bench::runChild(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
