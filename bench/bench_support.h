// bench_support.h -- contest directories with big files for the benchmarks.
#pragma once

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>

#include "screen/program.h"

namespace kavrin::bench {

struct BenchDir {
  std::filesystem::path path;
  BenchDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kavrin-bench-XXXXXX").string();
    path = mkdtemp(tmpl.data());
  }
  ~BenchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  BenchDir(const BenchDir&) = delete;
  BenchDir& operator=(const BenchDir&) = delete;
  // The file is on disk when this returns, so that a timed run flushes only what it wrote.
  void put(const std::string& name, const std::string& bytes) const {
    std::ofstream(path / name, std::ios::binary | std::ios::trunc) << bytes;
    int fd = ::open((path / name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      ::fsync(fd);
      ::close(fd);
    }
  }
};

// n QSO records with distinct calls; every fifth has a county.
inline std::string bigLog(int n, const std::string& prefix = "DL") {
  std::string out;
  for (int i = 0; i < n; ++i) {
    QsoRecord r;
    r.call = prefix + std::to_string(i) + "X";
    r.dxcc = "DL";
    r.dxccMark = i == 0 ? "2" : "0";
    r.date = "23.12.26";
    r.utc = "12:00";
    r.qrg = "1.8";
    r.mode = "CW";
    r.rstSent = "599";
    r.rstRcvd = "599";
    r.county = i % 5 == 0 ? "B" + std::to_string(i % 700) : "";
    r.countyMark = "0";
    QsoImage img = encodeQso(r);
    out.append(reinterpret_cast<const char*>(img.data()), img.size());
  }
  return out;
}

// A contest the start-up check finds sound: n QSOs of 60 entities, every third with a county
// of 900, with the marks and lists the logger keeps and its score.
struct SoundContest {
  std::string log, dxcc, county, result;
  void install(const BenchDir& d) const {
    d.put("160.txt", log);
    d.put("dxcc.txt", dxcc);
    d.put("county.txt", county);
    d.put("result.txt", result);
  }
};

inline SoundContest soundContest(int n) {
  std::vector<QsoRecord> log;
  for (int i = 0; i < n; ++i) {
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
  SoundContest c;
  for (size_t i = 0; i < log.size(); ++i) {
    log[i].dxccMark = std::string(1, plan.dxccMark[i]);
    log[i].countyMark = std::string(1, plan.countyMark[i]);
    QsoImage img = encodeQso(log[i]);
    c.log.append(reinterpret_cast<const char*>(img.data()), img.size());
  }
  for (const WorkedEntry& e : plan.dxccList) c.dxcc += e.view();
  for (const WorkedEntry& e : plan.countyList) c.county += e.view();
  auto r = encodeResult(computeResult(n, static_cast<long>(plan.dxccList.size()), static_cast<long>(plan.countyList.size())));
  c.result.assign(reinterpret_cast<const char*>(r.data()), r.size());
  return c;
}

// A program on a contest directory, with scripted keys and recorded tones.
inline void prepare(Program& p, const BenchDir& d) {
  p.platform.dir = d.path.string();
  p.platform.keyboard.scripted = true;
  p.platform.printer.settings.kind = PrinterKind::Capture;
  p.config.dataDir = KAVRIN_SOURCE_DATA;
}

} // namespace kavrin::bench
