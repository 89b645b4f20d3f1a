// harness.cpp -- the in-process test harness.
#include "tests/harness.h"
#include "app/commands.h"

#include <cstdlib>

namespace kavrin::test {

namespace {

// No settings file of this machine's user or system changes what a test sees: the station's
// settings folders are an empty one of the build, for every test and the programs they start.
const bool stationSettingsIsolated = [] {
  // The lambda runs while the namespace's objects are initialised, before any test body. Setting
  // the environment of the process, not just a variable in it, is what carries the empty folder on
  // to the programs a test starts.
  const std::string empty = std::string(KAVRIN_BUILD_DIR) + "/empty-config";
  // Passing an error code keeps create_directories from throwing here, where nothing could catch
  // an exception and the process would terminate.
  std::error_code ec;
  std::filesystem::create_directories(empty, ec);
  ::setenv("XDG_CONFIG_HOME", empty.c_str(), 1);
  ::setenv("XDG_CONFIG_DIRS", empty.c_str(), 1);
  // The value only gives the constant something to be initialised with; the work is in the side
  // effects above.
  return true;
}();

} // namespace

// Fills `records` slots and then overlays the given entries. Record numbers count from 1, so a
// record must lie in 1 to `records`; the index into the table is not checked. When two entries
// reach the same record, the later one replaces the earlier.
std::string fixturePrefixTable(const std::vector<FixturePrefix>& given, int records) {
  std::vector<PrefixEntry> table(static_cast<size_t>(records));
  for (auto& e : table) e.prefix = "#"; // a filler no call can begin with
  // Counts, per index of prefixSections, the entries placed without a record of their own.
  std::vector<int> next(31, 0);
  for (const FixturePrefix& f : given) {
    PrefixSection s = sectionFor(f.prefix[0]);
    size_t index = 0;
    for (; index < prefixSections.size(); ++index)
      if (prefixSections[index].firstRecord == s.firstRecord) break;
    // With "D" and then "DL" given, both in the section of 'D', the first goes to firstRecord + 0
    // and the second to firstRecord + 1. An entry with its own record leaves the counter alone, so
    // it shifts none of its neighbours.
    int record = f.record != 0 ? f.record : s.firstRecord + next[index]++;
    PrefixEntry& e = table[static_cast<size_t>(record - 1)];
    e.prefix = f.prefix;
    e.dxcc = f.dxcc;
    e.countryName = f.country;
  }
  std::string out;
  for (const PrefixEntry& e : table) {
    auto b = encodePrefixEntry(e);
    out.append(reinterpret_cast<const char*>(b.data()), b.size());
  }
  return out;
}

// Order matters among entries of one section: a new one moves those after it on by a record. SV/A
// and SV9 name their records and so stay where they are.
std::string standardPrefixTable() {
  return fixturePrefixTable({
      {"1", "1", "Start of the table"},
      {"4U", "4U1I", "ITU Geneva"},
      {"4U1V", "4U1V", "Vienna Intl Ctr"},
      {"9A", "9A", "Croatia"},
      {"D", "DL", "Germany"},
      {"DL", "DL", "Germany"},
      {"EA", "EA", "Spain"},
      {"F", "F", "France"},
      {"G", "G", "England"},
      {"GM", "GM", "Scotland"},
      {"HB", "HB", "Switzerland"},
      {"I", "I", "Italy"},
      {"IT9", "IT9", "Sicily"},
      {"K", "K", "United States"},
      {"OK", "OK", "Czech Republic"},
      {"R", "UA", "European Russia"},
      {"SV", "SV", "Greece"},
      {"SV/A", "SV/A", "Mount Athos", athosRecord},
      {"SV9", "SV9", "Crete", athosRecord + 1},
      {"T0", "T0", "Invalid T0"},
      {"UA", "UA", "European Russia"},
      {"UA9", "UA9", "Asiatic Russia"},
      {"X5", "X5", "Invalid X5"},
      {"Z", "ZZ", "End of the table"},
  });
}

// Takes the marks as given, without working them out from other QSOs; contestOf() does that for a
// whole log. Band and mode are the same for every fixture record.
QsoRecord qso(std::string_view call, std::string_view dxcc, char dxccMark, std::string_view county,
              char countyMark, std::string_view date, std::string_view utc, std::string_view rstSent,
              std::string_view rstRcvd, std::string_view suffix) {
  QsoRecord r;
  r.call = call;
  r.dxcc = dxcc;
  r.dxccMark = std::string(1, dxccMark);
  r.date = date;
  r.utc = utc;
  r.qrg = "1.8";
  r.mode = "CW";
  r.rstSent = rstSent;
  r.rstRcvd = rstRcvd;
  r.county = county;
  r.countyMark = std::string(1, countyMark);
  r.suffix = suffix;
  return r;
}

// The images follow one another in log order with nothing between them; an empty log gives an
// empty string.
std::string qsoBytes(const std::vector<QsoRecord>& records) {
  std::string out;
  for (const QsoRecord& r : records) {
    QsoImage img = encodeQso(r);
    out.append(reinterpret_cast<const char*>(img.data()), img.size());
  }
  return out;
}

// Nothing separates the codes, so Field<5> alone decides where one ends and the next begins.
std::string entries(const std::vector<std::string>& codes) {
  std::string out;
  for (const std::string& c : codes) out += Field<5>(c).view();
  return out;
}

std::string resultBytes(const ResultRecord& r) {
  auto b = encodeResult(r);
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}

// Month and day count from 1, as in a calendar. The zone is stored beside the instant and does not
// shift it.
void setHostClock(Platform& p, const FakeZone& zone, int year, int month, int day, int hour, int minute,
                  int second) {
  tm t{};
  // tm counts years from 1900 and months from 0: December 2026 becomes 126 and 11.
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  p.clock.fake = true;
  p.clock.fakeZone = zone;
  // timegm reads the fields as UTC, where mktime would apply the time zone of the machine running
  // the test.
  p.clock.fakeUtc = static_cast<double>(timegm(&t));
}

namespace {
// The result is derived from the sizes of the log and both lists, so installed files agree with
// each other. A test that needs a result.txt that disagrees has to write it after install().
std::string countedResult(const ContestFiles& f) {
  return resultBytes(computeResult(static_cast<long>(f.log.size()), static_cast<long>(f.dxcc.size()),
                                   static_cast<long>(f.county.size())));
}
} // namespace

namespace {
void installIn(const std::filesystem::path& dir, const ContestFiles& f) {
  writeFile(dir / "160.txt", qsoBytes(f.log));
  writeFile(dir / "dxcc.txt", entries(f.dxcc));
  writeFile(dir / "county.txt", entries(f.county));
  writeFile(dir / "result.txt", countedResult(f));
}
} // namespace

void install(Harness& h, const ContestFiles& f) { installIn(h.dir.path, f); }
void install(const CoreDir& c, const ContestFiles& f) { installIn(c.dir.path, f); }

// Whatever marks the records came with are overwritten by the plan, whose marks run parallel to
// the log by index.
ContestFiles contestOf(std::vector<QsoRecord> log) {
  MarkPlan plan = planMarks(log);
  ContestFiles f;
  for (size_t i = 0; i < log.size(); ++i) {
    log[i].dxccMark = std::string(1, plan.dxccMark[i]);
    log[i].countyMark = std::string(1, plan.countyMark[i]);
  }
  // Moved only after the loop, which still writes to the records.
  f.log = std::move(log);
  for (const WorkedEntry& e : plan.dxccList) f.dxcc.push_back(e.text());
  for (const WorkedEntry& e : plan.countyList) f.county.push_back(e.text());
  return f;
}

void expectFiles(const Harness& h, const ContestFiles& f, const std::string& name) {
  EXPECT_EQ(h.file("160.txt"), qsoBytes(f.log)) << name;
  EXPECT_EQ(h.file("dxcc.txt"), entries(f.dxcc)) << name;
  EXPECT_EQ(h.file("county.txt"), entries(f.county)) << name;
  EXPECT_EQ(h.file("result.txt"), countedResult(f)) << name;
  EXPECT_FALSE(h.exists("temporer.txt")) << name;
}

Harness::Harness() {
  p.platform.dir = dir.path.string();
  p.platform.keyboard.scripted = true;
  p.checkState = true; // the state's promises at every turn of every scripted run
  p.platform.speaker.mode = SoundMode::Record;
  p.platform.printer.settings.kind = PrinterKind::Capture;
  p.config.stationCall = "dl0abc";
  p.config.dataDir = (dir.path / "supplied").string();
  p.config.systemScpFile = ""; // no test depends on the MASTER.SCP of the machine
  p.config.greyline = false;   // nor on its cty.dat (row 24 as the scenarios draw it); a greyline test sets it
  p.config.operatingLimit = operatingLimitOff; // row 2 as the scenarios draw it; a test of the limit sets one
  setFakeTime(p.platform, 2026, 12, 23, 13, 5, 30); // a host on Central European time: 12:05:30 UTC
  p.platform.clock.fakeMonotonic = true;
  p.platform.clock.fakeMonotonicMs = 1'000'000; // a machine up a while, as the host's clock would be
  // The folder has to exist before the table is written, since an output stream creates no
  // directories.
  std::filesystem::create_directories(dir.path / "supplied");
  writeFile(dir.path / "supplied" / "PRFX.TXT", standardPrefixTable());
  // The length is given because the bytes include zeros; without it the string would end after the
  // first byte.
  writeFile(dir.path / "farbe.set", std::string("\x0F\x00\x04\x00", 4)); // white QSOs, red frame
}

// run() leaves the script empty, so what is found here was added after it, or run() was never
// called.
Harness::~Harness() {
  if (!p.platform.keyboard.script.empty())
    ADD_FAILURE() << p.platform.keyboard.script.size() << " steps scripted after the last run() never ran";
}

Harness& Harness::step(ScriptStep s) {
  // Nothing can run after the end: such a step would pass whatever it checks.
  if (endExpected) {
    ADD_FAILURE() << "a step scripted after expectEnd() can never run";
    return *this;
  }
  p.platform.keyboard.script.push_back(std::move(s));
  return *this;
}

Harness& Harness::key(KeyCode k) { return step({k, nullptr, false}); }

Harness& Harness::keys(std::initializer_list<KeyCode> ks) {
  for (KeyCode k : ks) key(k);
  return *this;
}

// The cast keeps bytes from 128 up from turning into negative key codes where char is signed. A
// character of several UTF-8 bytes becomes several keys.
Harness& Harness::type(std::string_view text) {
  for (char c : text) key(static_cast<unsigned char>(c));
  return *this;
}

Harness& Harness::typeAhead(KeyCode k) { return step({k, nullptr, true}); }

Harness& Harness::at(std::function<void()> hook) { return step({0, std::move(hook), false}); }

Harness& Harness::meanwhile(std::function<void()> hook) { return step({0, std::move(hook), true}); }

Harness& Harness::expectEnd() {
  // Queued before endExpected is set, because step() refuses anything once it is. If the program
  // does reach this step, the hook records the failure and throws to stop the run; run() catches
  // it.
  step({0,
        [] {
          ADD_FAILURE() << "the program still runs where the test expects its end";
          throw ScriptExhausted{};
        },
        false});
  endExpected = true;
  return *this;
}

// An empty report sends just Enter for its field. A call of six characters with a county of three
// makes 18 keys: 6 and Enter, Enter, Enter, 5 backspaces, 3 and Enter.
Harness& Harness::qso(std::string_view call, std::string_view county, std::string_view rstSent,
                      std::string_view rstRcvd) {
  type(call).key(keyEnter);
  type(rstSent).key(keyEnter);
  type(rstRcvd).key(keyEnter);
  // A county proposed from base.txt is replaced only when one is typed.
  if (!county.empty()) {
    for (int i = 0; i < 5; ++i) key(keyBackspace);
    type(county);
  }
  return key(keyEnter);
}

namespace {
// Hooks are tested first because their steps carry key 0. A space falls outside the quoted range
// and shows as "key 32".
std::string stepName(const ScriptStep& s) {
  if (s.hook) return "a hook";
  if (s.key > ' ' && s.key < 127) return std::string("'") + static_cast<char>(s.key) + "'";
  return "key " + std::to_string(s.key);
}
} // namespace

// Running out of script is a normal way to finish: the exception unwinds the program and the
// status stays -1. The harness can be scripted and run again afterwards.
void Harness::run() {
  try {
    exitStatus = runKavrin(p);
  } catch (const ScriptExhausted&) {
    exitStatus = -1;
  }
  std::deque<ScriptStep>& script = p.platform.keyboard.script;
  // A single step left means each real step ran. With more left, the marker stays in and is listed
  // with the others, as in "'A', 'B', expectEnd()".
  if (endExpected && script.size() == 1) script.clear(); // the end marker: the program ended before it
  bool marked = endExpected;
  endExpected = false;
  if (script.empty()) return;
  std::string left;
  for (size_t i = 0; i < script.size() && i < 8; ++i)
    left += (i ? ", " : "") + (marked && i + 1 == script.size() ? "expectEnd()" : stepName(script[i]));
  if (script.size() > 8) left += ", ...";
  ADD_FAILURE() << "the program ended (exit status " << exitStatus << ") with " << script.size()
                << " steps of its script unrun (" << left
                << "); end the script where the program ends, or say h.expectEnd() there";
  // Emptied so that the destructor does not report the same steps a second time.
  script.clear();
}

// Gathers one code page byte per cell and converts them together, so the result can be longer than
// n bytes.
std::string Harness::text(int r, int c, int n) const {
  std::string bytes;
  for (int i = 0; i < n; ++i) bytes += static_cast<char>(cellAt(p.platform.console, r, c + i).ch);
  return cp437ToUtf8(bytes);
}

} // namespace kavrin::test
