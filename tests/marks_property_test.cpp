// marks_property_test.cpp -- random sequences of entries, edits and deletes typed through the
// real key handling on small logs; after every step the marks in 160.txt, the worked lists
// and the score must agree.
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "app/commands.h"
#include "tests/harness.h"

namespace kavrin::test {
namespace {

std::vector<QsoRecord> decodeLog(const std::string& bytes) {
  std::vector<QsoRecord> log;
  for (size_t at = 0; at + qsoRecordLength <= bytes.size(); at += qsoRecordLength)
    log.push_back(decodeQso(reinterpret_cast<const uint8_t*>(bytes.data() + at)));
  return log;
}

std::vector<Field<5>> decodeList(const std::string& bytes) {
  std::vector<Field<5>> list;
  for (size_t at = 0; at + workedEntryLength <= bytes.size(); at += workedEntryLength)
    list.emplace_back(std::string_view(bytes).substr(at, workedEntryLength));
  return list;
}

// What must hold between the log, the lists and the score. Returns the first disagreement.
std::string checkConsistency(Harness& h) {
  std::ostringstream why;
  std::string logBytes = h.file("160.txt");
  if (logBytes.size() % qsoRecordLength != 0) return "160.txt holds a partial record";
  std::vector<QsoRecord> log = decodeLog(logBytes);
  for (size_t i = 0; i < log.size(); ++i) {
    QsoImage img = encodeQso(log[i]);
    if (std::memcmp(img.data(), logBytes.data() + i * qsoRecordLength, qsoRecordLength) != 0)
      return "record " + std::to_string(i + 1) + " has damaged separators or line end";
  }

  // One "2" per entity, on its first QSO; one "1" per pair of entity and county, on its first.
  std::set<Field<5>> entities;
  std::set<std::pair<Field<5>, Field<5>>> pairs;
  std::map<Field<5>, int> validPairs, invalidPairs; // per county code
  for (size_t i = 0; i < log.size(); ++i) {
    const QsoRecord& q = log[i];
    bool first = entities.insert(q.dxcc).second;
    if (q.dxccMark.view() != (first ? "2" : "0"))
      why << "record " << i + 1 << " " << q.call.text() << " dxcc '" << q.dxcc.text() << "' has dxccMark '"
          << q.dxccMark.view() << "', expected " << (first ? "2" : "0") << "; ";
    bool firstPair = !q.county.blank() && pairs.insert({q.dxcc, q.county}).second;
    if (q.countyMark.view() != (firstPair ? "1" : "0"))
      why << "record " << i + 1 << " " << q.call.text() << " pair " << q.dxcc.text() << "/" << q.county.text()
          << " has countyMark '" << q.countyMark.view() << "', expected " << (firstPair ? "1" : "0") << "; ";
    if (firstPair) ++(isInvalidEntity(q.dxcc.text()) ? invalidPairs : validPairs)[q.county];
  }
  if (!why.str().empty()) return why.str();

  std::vector<Field<5>> dxcc = decodeList(h.file("dxcc.txt"));
  std::multiset<Field<5>> listed(dxcc.begin(), dxcc.end());
  if (listed != std::multiset<Field<5>>(entities.begin(), entities.end())) {
    why << "dxcc.txt holds";
    for (auto& e : dxcc) why << " '" << e.text() << "'";
    why << " but the log has";
    for (auto& e : entities) why << " '" << e.text() << "'";
    return why.str();
  }

  // county.txt: one entry per pair. A pair under T0 or X5 whose code was already listed is
  // marked without an entry of its own, so there the count may lie between the valid pairs
  // (at least one while any pair remains) and all pairs.
  std::vector<Field<5>> counties = decodeList(h.file("county.txt"));
  std::map<Field<5>, int> countyEntries;
  for (auto& c : counties) ++countyEntries[c];
  std::set<Field<5>> codes;
  for (auto& [c, n] : countyEntries) codes.insert(c);
  for (auto& [c, n] : validPairs) codes.insert(c);
  for (auto& [c, n] : invalidPairs) codes.insert(c);
  for (const Field<5>& c : codes) {
    int have = countyEntries[c], valid = validPairs[c], invalid = invalidPairs[c];
    bool ok = invalid == 0 ? have == valid : have >= std::max(valid, 1) && have <= valid + invalid;
    if (!ok)
      why << "county.txt holds " << have << " x '" << c.text() << "' for " << valid << " pairs and " << invalid
          << " pairs under T0/X5; ";
  }
  if (!why.str().empty()) return why.str();

  ResultRecord expected = computeResult(static_cast<long>(log.size()), static_cast<long>(dxcc.size()),
                                        static_cast<long>(counties.size()));
  std::string stored = h.file("result.txt");
  if (stored.empty()) stored.assign(resultRecordLength, '\0'); // not written yet: loads as zeros
  if (stored.size() != resultRecordLength) return "result.txt is not one record";
  if (decodeResult(reinterpret_cast<const uint8_t*>(stored.data())) != expected) return "result.txt disagrees";
  if (h.p.result != expected) return "the score on screen disagrees";
  if (h.exists("temporer.txt") || h.exists("a")) return "a scratch file was left behind";
  if (h.p.entry.entryField != EntryField::Call || h.p.select.selectMode != SelectMode::Off) return "the entry line did not come back";
  return "";
}

// The calls of the pool: each entity by one or two prefixes, three stations each; "QQ" calls
// have no entity (refused in an entry, accepted with a blank entity in an edit).
const std::vector<std::string> prefixes = {"DL", "OK", "G", "GM", "K", "F", "UA", "R", "T0", "X5", "SV", "EA"};
const std::vector<std::string> countyPool = {"", "", "A01", "B02", "K", "C"};

struct Sequence {
  Harness& h;
  std::mt19937 rng;
  unsigned seed;
  int stepsLeft;
  std::vector<std::string> done; // the steps so far, for the report of a failure
  bool failed = false;

  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
  bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; }

  std::vector<QsoRecord> log() { return decodeLog(h.file("160.txt")); }

  // A call from the pool that no logged QSO has (except `mine`, the QSO being edited).
  std::string freshCall(const std::vector<QsoRecord>& log, const std::string& mine = "", bool noEntity = false) {
    for (;;) {
      std::string call = noEntity ? "QQ" + std::to_string(1 + pick(3)) + "AA"
                                  : prefixes[static_cast<size_t>(pick(static_cast<int>(prefixes.size())))] +
                                        std::to_string(1 + pick(3)) + (chance(0.5) ? "AA" : "BB");
      bool taken = false;
      for (const QsoRecord& q : log)
        if (q.call.text() == call && call != mine) taken = true;
      if (!taken) return call;
    }
  }
  std::string county() { return countyPool[static_cast<size_t>(pick(static_cast<int>(countyPool.size())))]; }
  void browse() {
    for (int i = pick(3); i > 0; --i) h.key(chance(0.5) ? 'n' : 'P');
  }

  // A QSO typed on the entry line; `escAt` 2-4 abandons it in that field instead.
  void entry(const std::vector<QsoRecord>& log, int escAt, std::ostringstream& d) {
    std::string call = freshCall(log), c = county();
    d << (escAt ? "abandoned entry " : "entry ") << call << " " << (c.empty() ? "-" : c);
    h.type(call).key(keyEnter);
    if (chance(0.2)) h.key(keyF(2)); // refused while the entry runs
    if (escAt == 2) return void(h.key(keyEsc));
    if (chance(0.3)) {
      d << " browsed";
      browse();
    }
    h.key(keyEnter);
    if (chance(0.3)) h.type("579");
    if (escAt == 3) return void(h.key(keyEsc));
    h.key(keyEnter).type(c);
    if (chance(0.2)) h.key(keyF(2));
    if (escAt == 4) return void(h.key(keyEsc));
    h.key(keyEnter);
  }

  void edit(const std::vector<QsoRecord>& log, std::ostringstream& d) {
    const QsoRecord& q = log[static_cast<size_t>(pick(static_cast<int>(log.size())))];
    std::string call = q.call.text();
    d << "edit " << call << ":";
    h.key(keyF(2)).type(call).key(keyEnter);
    int escAt = chance(0.15) ? 1 + pick(7) : 0;
    auto esc = [&](int field) {
      if (escAt != field) return false;
      d << " esc";
      h.key(keyEsc);
      return true;
    };
    if (chance(0.1)) h.key(keyBackspace).type(call.substr(call.size() - 1)); // typed over
    if (chance(0.35)) {
      std::string to = freshCall(log, call, chance(0.1));
      d << " call " << to;
      for (size_t i = 0; i < call.size(); ++i) h.key(keyBackspace);
      h.type(to);
    }
    if (esc(1)) return;
    h.key(keyEnter);
    if (chance(0.2)) h.type("24.12.26");
    if (esc(2)) return;
    h.key(keyEnter);
    if (chance(0.3)) {
      d << " time";
      h.type("17:30");
    }
    if (esc(3)) return;
    h.key(keyEnter);
    if (chance(0.25)) {
      d << " browsed";
      browse();
    }
    if (chance(0.2)) h.type("559");
    if (esc(4)) return;
    h.key(keyEnter);
    if (esc(5)) return;
    h.key(keyEnter);
    int how = pick(3); // keep the county, change it, or leave it blank
    std::string c = how == 0 ? q.county.text() : how == 1 ? county() : "";
    d << " county " << (c.empty() ? "-" : c);
    h.type(c);
    if (esc(6)) return;
    h.key(keyEnter);
    if (chance(0.2)) h.type("P");
    if (esc(7)) return;
    h.key(keyEnter);
  }

  void remove(const std::vector<QsoRecord>& log, std::ostringstream& d) {
    std::string call = log[static_cast<size_t>(pick(static_cast<int>(log.size())))].call.text();
    h.key(keyF(2)).key(keyF(2)).type(call).key(keyEnter);
    if (chance(0.3)) h.key('x').key(keyF(3)).key(keyBackspace); // ignored at the confirmation
    bool cancel = chance(0.2);
    d << (cancel ? "delete cancelled " : "delete ") << call;
    h.key(cancel ? keyEsc : keyEnter);
  }

  void step() {
    std::string problem = checkConsistency(h);
    // `kavrind check` must agree that the files keep every rule.
    for (const Problem& q : checkContestFiles(h.p)) problem += "kavrind check: " + problemText(q) + "\n";
    if (!problem.empty()) {
      std::ostringstream report;
      report << "seed " << seed << ", after:\n";
      for (const std::string& s : done) report << "  " << s << "\n";
      report << "160.txt:\n" << h.file("160.txt") << "dxcc.txt: '" << h.file("dxcc.txt") << "'\ncounty.txt: '"
             << h.file("county.txt") << "'\n";
      ADD_FAILURE() << report.str() << problem;
      failed = true;
      return;
    }
    if (stepsLeft-- <= 0) return;
    std::vector<QsoRecord> now = log();
    std::ostringstream d;
    int kind = now.empty() ? 0 : pick(20);
    if (kind < 8 || now.size() < 3) {
      entry(now, 0, d);
    } else if (kind < 10) {
      entry(now, 2 + pick(3), d);
    } else if (kind < 15) {
      edit(now, d);
    } else if (kind < 19) {
      remove(now, d);
    } else {
      std::string call = freshCall(now);
      d << "search for " << call << " and Esc";
      h.key(keyF(2)).type(call).key(keyEnter).key(keyEsc);
    }
    done.push_back(d.str());
    h.at([this] { step(); });
  }
};

TEST(MarksProperty, RandomEntriesEditsAndDeletesKeepMarksListsAndScoreTogether) {
  // KAVRIN_PROPERTY_SEQUENCES runs more of them for a deeper search.
  unsigned sequences = 300;
  if (const char* n = std::getenv("KAVRIN_PROPERTY_SEQUENCES")) sequences = static_cast<unsigned>(std::atoi(n));
  int failures = 0;
  for (unsigned seed = 1; seed <= sequences && failures < 3; ++seed) {
    Harness h;
    Sequence s{h, std::mt19937(seed), seed, 20, {}, false};
    h.at([&s] { s.step(); });
    h.run();
    EXPECT_EQ(h.exitStatus, -1) << "seed " << seed << ": the program ended";
    if (s.failed) ++failures;
  }
}

} // namespace
} // namespace kavrin::test
