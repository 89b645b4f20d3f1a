// harness.h -- runs the whole program in-process against a temporary contest directory,
// with scripted keys, a set clock, recorded tones and a captured printer.
#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "screen/program.h"

namespace kavrin {

// Shorthands for the tests: the core operations of logstore/ and analysis/ on a program's own
// platform and indexes.

inline void noteAppendedQso(Program& p, long n, const QsoRecord& r) { noteAppendedQso(p.platform, p.indexes, n, r); }
inline long findSameStation(Program& p, std::string_view typed, DesignatorList list, long skip = 0) {
  return findSameStation(p.platform, p.indexes, typed, list, skip);
}
inline long scanSameStation(Program& p, std::string_view typed, DesignatorList list, long skip = 0) {
  return scanSameStation(p.platform, typed, list, skip);
}
inline bool findBaseCounty(Program& p, std::string_view call, Field<5>& county) {
  return findBaseCounty(p.platform, p.indexes, call, county);
}
inline bool scanBaseCounty(Program& p, std::string_view call, Field<5>& county) {
  return scanBaseCounty(p.platform, call, county);
}
inline long findCountyUnder(Program& p, const Field<5>& county, std::string_view dxcc) {
  return findCountyUnder(p.platform, p.indexes, county, dxcc);
}
inline long scanCountyUnder(Program& p, const Field<5>& county, std::string_view dxcc) {
  return scanCountyUnder(p.platform, county, dxcc);
}
inline long findPairUpTo(Program& p, const Field<5>& dxcc, const Field<5>& county, long limit) {
  return findPairUpTo(p.platform, p.indexes, dxcc, county, limit);
}
inline long scanPairUpTo(Program& p, const Field<5>& dxcc, const Field<5>& county, long limit) {
  return scanPairUpTo(p.platform, dxcc, county, limit);
}

inline std::string scoreLimitAfter(Program& p, long moreEntities, long moreCounties) {
  return scoreLimitAfter(p.platform, moreEntities, moreCounties);
}
inline std::string checkAtStartUp(Program& p) { return checkAtStartUp(p.platform); }
inline std::vector<Problem> checkContestFiles(Program& p) { return checkContestFiles(p.platform); }
inline std::string makeBackup(Program& p) { return makeBackup(p.platform); }
inline void backupContestFiles(Program& p) { backupContestFiles(p.platform); }

} // namespace kavrin

namespace kavrin::test {

inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A directory of its own for each test, removed afterwards.
struct TempDir {
  std::filesystem::path path;
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kavrin-test-XXXXXX").string();
    path = mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
};

// One prefix-table entry of a fixture.
struct FixturePrefix {
  std::string prefix, dxcc, country;
  int record = 0; // 0: the next free record of its section
};

// A table as long as the real one, all fillers but the given entries, each placed in the
// section of its first character in the order given (the first at the section start).
std::string fixturePrefixTable(const std::vector<FixturePrefix>& entries, int records = 1800);
// The fixture most scenario tests use: DL, OK, G, GM, K, F, SV, UA, T0, X5 and a few more.
std::string standardPrefixTable();

// A QSO record for fixture logs.
QsoRecord qso(std::string_view call, std::string_view dxcc, char dxccMark, std::string_view county = "",
              char countyMark = '0', std::string_view date = "23.12.26", std::string_view utc = "12:00",
              std::string_view rstSent = "599", std::string_view rstRcvd = "599", std::string_view suffix = "");
std::string qsoBytes(const std::vector<QsoRecord>& records);
std::string entries(const std::vector<std::string>& codes); // a worked list

std::string resultBytes(const ResultRecord& r); // the bytes of result.txt

// The fake host clock in a zone of its own, at an instant given in UTC.
void setHostClock(Platform& p, const FakeZone& zone, int year, int month, int day, int hour, int minute,
                  int second = 0);
constexpr long cetOffset = 3600; // Central European (winter) time, seconds east of UTC

// The file-size limit of the test process (ulimit -f) set to `bytes` while it lives, with
// SIGXFSZ ignored as kavrind ignores it: a write across it stores the bytes below the limit
// and then fails with EFBIG, as a full disk cuts a write short.
struct FileSizeLimit {
  rlimit old{};
  void (*oldHandler)(int) = nullptr;
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old);
    oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &small);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
};

struct Harness;
// A fixture contest: the log and the two lists, installed with the result that counts them.
struct ContestFiles {
  std::vector<QsoRecord> log;
  std::vector<std::string> dxcc, county;
};
void install(Harness& h, const ContestFiles& f);

// A contest directory for the core alone: a platform on it with no terminal, and the indexes.
struct CoreDir {
  TempDir dir;
  Platform p;
  Indexes x;
  CoreDir() { p.dir = dir.path.string(); }
  std::string file(std::string_view name) const { return readFile(dir.path / std::string(name)); }
  void put(std::string_view name, std::string_view bytes) const { writeFile(dir.path / std::string(name), bytes); }
  bool exists(std::string_view name) const { return std::filesystem::exists(dir.path / std::string(name)); }
};
void install(const CoreDir& c, const ContestFiles& f);
// The log with the marks and lists the logger keeps for it (first QSO of each entity and of
// each pair), so that the start-up check finds nothing to repair.
ContestFiles contestOf(std::vector<QsoRecord> log);
// The files of the directory are exactly these, with their result and no scratch file left.
void expectFiles(const Harness& h, const ContestFiles& f, const std::string& name);

struct Harness {
  TempDir dir;
  Program p;
  int exitStatus = -1;   // the status when the program ended; -1 while it waits for keys
  bool withTable = true; // install the standard fixture table

  Harness();
  ~Harness(); // fails the test for steps scripted after its last run()
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;
  std::filesystem::path path(std::string_view name) const { return dir.path / std::string(name); }
  std::string file(std::string_view name) const { return readFile(path(name)); }
  void put(std::string_view name, std::string_view bytes) const { writeFile(path(name), bytes); }
  bool exists(std::string_view name) const { return std::filesystem::exists(path(name)); }

  Harness& key(KeyCode k);
  Harness& keys(std::initializer_list<KeyCode> ks);
  Harness& type(std::string_view text);         // each character as its key
  Harness& typeAhead(KeyCode k);                // typed while an operation runs
  Harness& at(std::function<void()> hook);      // run when the script reaches this point
  // Run when the program, still working, next looks for a key typed meanwhile (a poll between
  // the lines of the printout or the tones of a key); at the next wait for a key otherwise.
  Harness& meanwhile(std::function<void()> hook);
  Harness& qso(std::string_view call, std::string_view county = "", std::string_view rstSent = "",
               std::string_view rstRcvd = ""); // the keys of one whole QSO
  // The program ends before the script gets here (a step of its own, the last one). Without
  // it the program may end only once every step has run.
  Harness& expectEnd();
  // Runs the program until its script is used up or it ends. A step left unrun when the
  // program ends fails the test, unless it is the expected end.
  void run();

  // Faults named by file ("160.txt", as the contest directory names it): from now on its
  // nth open, write or rename (onto it) fails. Armed in a hook, "now" is that step.
  void failOpen(std::string_view file, int nth = 1) { failOn(&FaultPlan::opens, file, nth); }
  void failWrite(std::string_view file, int nth = 1) { failOn(&FaultPlan::writes, file, nth); }
  void failRename(std::string_view file, int nth = 1) { failOn(&FaultPlan::renames, file, nth); }

  std::string row(int r) const { return screenRow(p.platform.console, r); }
  std::string text(int r, int c, int n) const; // n cells as UTF-8
  const Cell& cell(int r, int c) const { return cellAt(p.platform.console, r, c); }
  std::string message() const { return text(23, 54, 27); }
  std::vector<Tone>& tones() { return p.platform.speaker.played; }
  // The loop's monotonic clock, stopped as the host clock is, moved on by `ms`.
  void elapse(double ms) { p.platform.clock.fakeMonotonicMs += ms; }
  std::string printed() const { return p.platform.printer.captured; }

private:
  Harness& step(ScriptStep s);
  void failOn(int FaultPlan::*kind, std::string_view file, int nth) {
    p.platform.faults.onFile.push_back({kind, std::string(file), nth, 0});
  }
  bool endExpected = false; // the last step is the end marker
};

namespace {
// A parameter struct with a `name` prints as that name, so that the test lists (ctest, the
// gtest output) show the case, not the bytes of the struct.
template <typename T>
  requires requires(const T& t) { std::string_view(t.name); }
void PrintTo(const T& t, std::ostream* os) {
  *os << t.name;
}
} // namespace

} // namespace kavrin::test
