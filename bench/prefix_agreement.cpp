// prefix_agreement.cpp -- how well the supplied PRFX.TXT agrees with cty.dat on the calls of
// MASTER.SCP, and how fast a call is looked up. The agreement report is printed before the
// benchmarks run.
//
//   prefix_agreement [--table PRFX.TXT] [--cty cty.dat] [--calls MASTER.SCP] [benchmark flags]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/analysis.h"

using namespace kavrin;

namespace {

std::string tablePath = std::string(KAVRIN_SOURCE_DATA) + "/PRFX.TXT";
std::string ctyPath = "/usr/share/hamradio-files/cty.dat";
std::string callsPath = "/usr/share/hamradio-files/MASTER.SCP";

std::string tableBytes;
std::vector<PrefixEntry> table;
std::vector<std::string> calls;

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// cty.dat's own rule: an exact call first, else the longest prefix, with the two entities the
// logger calls invalid added. The part of the call that is looked up follows the logger's
// slash rules, so that the comparison measures the table.
struct Reference {
  std::map<std::string, std::string> prefixes; // prefix -> entity
  std::map<std::string, std::string> exact;    // call -> entity
};

Reference referenceOf(const CtyFile& cty) {
  Reference r;
  for (const CtyEntity& e : cty.entities) {
    for (const std::string& p : e.prefixes) r.prefixes.emplace(p, e.entity);
    for (const std::string& c : e.exactCalls) r.exact.emplace(c, e.entity);
  }
  for (const char* invalid : {"T0", "X5"}) r.prefixes.emplace(invalid, invalid);
  return r;
}

std::string referenceEntity(const Reference& r, std::string_view call) {
  if (auto it = r.exact.find(std::string(call)); it != r.exact.end()) return it->second;
  if (call == athosCall) return "SV/A";
  const std::string target = lookedUpCall(call);
  for (size_t n = target.size(); n > 0; --n)
    if (auto it = r.prefixes.find(target.substr(0, n)); it != r.prefixes.end()) return it->second;
  return "";
}

void report() {
  const Reference reference = referenceOf(parseCtyDat(readFile(ctyPath)));
  struct Disagreement {
    long count = 0;
    long byExactCall = 0;
    std::vector<std::string> examples;
  };
  std::map<std::pair<std::string, std::string>, Disagreement> differences;
  long same = 0, exact = 0;
  for (const std::string& call : calls) {
    const std::string expected = referenceEntity(reference, call);
    const std::string got = lookupCall(table, call).dxcc;
    if (got == expected) {
      ++same;
      continue;
    }
    Disagreement& d = differences[{expected, got}];
    ++d.count;
    if (reference.exact.count(call)) {
      ++d.byExactCall;
      ++exact;
    }
    if (d.examples.size() < 5) d.examples.push_back(call);
  }
  const long total = static_cast<long>(calls.size());
  std::printf("Entity of the calls of %s: PRFX.TXT against cty.dat\n", callsPath.c_str());
  std::printf("  calls %ld, same entity %ld (%.2f %%), different %ld\n", total, same,
              total ? 100.0 * same / total : 0.0, total - same);
  std::printf("  of the differences, %ld are exact calls of cty.dat (no prefix can give them)\n",
              exact);
  std::vector<std::pair<std::pair<std::string, std::string>, Disagreement>> sorted(
      differences.begin(), differences.end());
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto& a, const auto& b) { return a.second.count > b.second.count; });
  std::printf("  commonest differences (cty.dat -> PRFX.TXT: calls, of them exact calls; examples)\n");
  for (size_t i = 0; i < sorted.size() && i < 20; ++i) {
    const auto& [pair, d] = sorted[i];
    std::string examples;
    for (const std::string& e : d.examples) examples += " " + e;
    std::printf("  %2zu. %-5s -> %-5s %5ld %5ld ;%s\n", i + 1,
                pair.first.empty() ? "-" : pair.first.c_str(),
                pair.second.empty() ? "-" : pair.second.c_str(), d.count, d.byExactCall,
                examples.c_str());
  }
  std::printf("\n");
  std::fflush(stdout);
}

void lookupAll(benchmark::State& state) {
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(lookupCall(table, calls[i]));
    if (++i == calls.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(lookupAll);

// The logger reads the table afresh for every lookup; this is the decoding part of that.
void decodeAndLookup(benchmark::State& state) {
  size_t i = 0;
  for (auto _ : state) {
    const std::vector<PrefixEntry> fresh = decodePrefixTable(tableBytes);
    benchmark::DoNotOptimize(lookupCall(fresh, calls[i]));
    if (++i == calls.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(decodeAndLookup);

} // namespace

int main(int argc, char** argv) {
  std::vector<char*> rest{argv[0]};
  for (int i = 1; i < argc; ++i) {
    if (i + 1 < argc && std::strcmp(argv[i], "--table") == 0)
      tablePath = argv[++i];
    else if (i + 1 < argc && std::strcmp(argv[i], "--cty") == 0)
      ctyPath = argv[++i];
    else if (i + 1 < argc && std::strcmp(argv[i], "--calls") == 0)
      callsPath = argv[++i];
    else
      rest.push_back(argv[i]);
  }
  try {
    tableBytes = readFile(tablePath);
    table = decodePrefixTable(tableBytes);
    calls = parseCallList(readFile(callsPath));
    if (calls.empty()) throw std::runtime_error("no calls in " + callsPath);
    report();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "prefix_agreement: %s\n", e.what());
    return 1;
  }
  int restCount = static_cast<int>(rest.size());
  benchmark::Initialize(&restCount, rest.data());
  if (benchmark::ReportUnrecognizedArguments(restCount, rest.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
