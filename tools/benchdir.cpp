// benchdir.cpp -- makes a sound contest directory of a given size for tools/keylatency and
// the measurements of start-up, the keys and memory: QSOS QSOs of 60 entities (every third
// with a county) with the marks, lists and score the logger keeps, and a base.txt of BASE
// stations.
// Usage: benchdir DIR QSOS [BASE]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "analysis/analysis.h"

using namespace kavrin;

namespace {

void put(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

QsoRecord qso(const std::string& call, const std::string& dxcc, const std::string& county) {
  QsoRecord r;
  r.call = call;
  r.dxcc = dxcc;
  r.date = "23.12.26";
  r.utc = "12:00";
  r.qrg = "1.8";
  r.mode = "CW";
  r.rstSent = "599";
  r.rstRcvd = "599";
  r.county = county;
  r.dxccMark = "0";
  r.countyMark = "0";
  return r;
}

std::string image(const QsoRecord& r) {
  QsoImage img = encodeQso(r);
  return std::string(reinterpret_cast<const char*>(img.data()), img.size());
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: benchdir DIR QSOS [BASE]\n");
    return 2;
  }
  std::filesystem::path dir = argv[1];
  long qsos = std::atol(argv[2]), bases = argc > 3 ? std::atol(argv[3]) : 100000;
  std::filesystem::create_directories(dir);
  std::vector<QsoRecord> log;
  for (long i = 0; i < qsos; ++i)
    log.push_back(qso("DL" + std::to_string(i) + "X", i % 60 == 0 ? "DL" : "E" + std::to_string(i % 60),
                      i % 3 == 0 ? "C" + std::to_string(i % 900) : ""));
  MarkPlan plan = planMarks(log);
  std::string bytes, dxcc, county, base;
  for (size_t i = 0; i < log.size(); ++i) {
    log[i].dxccMark = std::string(1, plan.dxccMark[i]);
    log[i].countyMark = std::string(1, plan.countyMark[i]);
    bytes += image(log[i]);
  }
  for (const WorkedEntry& e : plan.dxccList) dxcc += e.view();
  for (const WorkedEntry& e : plan.countyList) county += e.view();
  for (long i = 0; i < bases; ++i) base += image(qso("OK" + std::to_string(i) + "X", "OK", "B" + std::to_string(i % 700)));
  auto result = encodeResult(computeResult(qsos, static_cast<long>(plan.dxccList.size()),
                                           static_cast<long>(plan.countyList.size())));
  put(dir / logFile, bytes);
  put(dir / dxccListFile, dxcc);
  put(dir / countyListFile, county);
  put(dir / resultFile, std::string(reinterpret_cast<const char*>(result.data()), result.size()));
  put(dir / baseFile, base);
  put(dir / coloursFile, std::string("\x0F\x00\x04\x00", 4));
  return 0;
}
