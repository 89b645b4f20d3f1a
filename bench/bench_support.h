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

// A program on a contest directory, with scripted keys and recorded tones.
inline void prepare(Program& p, const BenchDir& d) {
  p.platform.dir = d.path.string();
  p.platform.keyboard.scripted = true;
  p.platform.printer.settings.kind = PrinterKind::Capture;
  p.config.dataDir = KAVRIN_SOURCE_DATA;
}

} // namespace kavrin::bench
