// mkprefix.cpp -- writes the prefix table PRFX.TXT from the country file cty.dat, fitted to the
// fixed section index; MASTER.SCP, when given, decides what to drop where a section is full.
//
//   mkprefix CTY.DAT OUTPUT [MASTER.SCP]
//
// The same inputs always give the same bytes. What was left out, merged or dropped, and how
// many calls of MASTER.SCP that changes, is printed on standard output.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "analysis/analysis.h"
#include "tools/ctydat.h"

using namespace kavrin;

namespace {

// A prefix no call can begin with: calls hold only letters, digits and "/".
constexpr std::string_view fillerPrefix = "-----";
constexpr std::string_view athosEntity = "SV/A";

enum class Origin { country, entityText, stem };

struct Entry {
  std::string entity;
  Origin origin = Origin::country;
};
using Table = std::map<std::string, Entry>; // prefix -> entry, in byte order

struct Section {
  std::string characters; // first characters of its prefixes
  int firstRecord = 0;
  int capacity = 0; // 0: open to the end of the table
};

// The distinct sections of the index; "Q" shares the "R" records and holds no prefixes.
std::vector<Section> sections() {
  std::vector<Section> out;
  for (const PrefixSection& s : prefixSections) {
    if (s.firstCharacters == "Q") continue;
    out.push_back({std::string(s.firstCharacters), s.firstRecord, 0});
  }
  for (size_t i = 0; i + 1 < out.size(); ++i)
    out[i].capacity = out[i + 1].firstRecord - out[i].firstRecord;
  return out;
}

// Index into sections() of the section a prefix or looked-up call belongs to; -1 for none.
int sectionIndex(const std::vector<Section>& all, char first) {
  for (size_t i = 0; i < all.size(); ++i)
    if (all[i].characters.find(first) != std::string::npos) return static_cast<int>(i);
  return -1;
}

// The longest entry of `table` that is a proper prefix of `p`.
std::optional<std::string> parentOf(const Table& table, const std::string& p) {
  for (size_t n = p.size() - 1; n > 0; --n)
    if (table.count(p.substr(0, n))) return p.substr(0, n);
  return std::nullopt;
}

// Entity of the longest entry that begins `target`; "" when none does.
std::string longestMatch(const Table& table, const std::string& target) {
  for (size_t n = std::min<size_t>(target.size(), 5); n > 0; --n)
    if (auto it = table.find(target.substr(0, n)); it != table.end()) return it->second.entity;
  return "";
}

// Entries whose parent has the same entity decide no lookup.
std::vector<std::string> redundantEntries(const Table& table) {
  std::vector<std::string> out;
  for (const auto& [p, e] : table) {
    auto parent = parentOf(table, p);
    if (parent && table.at(*parent).entity == e.entity) out.push_back(p);
  }
  return out;
}

struct Fitter {
  Table& table;
  std::map<std::string, int>& entityEntries; // entries per entity over the whole table
  const std::vector<std::string>& targets;   // looked-up calls of MASTER.SCP in this section
  const Section& section;
  std::vector<std::string> log;

  Table own() const {
    Table t;
    for (const auto& [p, e] : table)
      if (section.characters.find(p[0]) != std::string::npos) t.emplace(p, e);
    return t;
  }

  void erase(const std::string& p) {
    --entityEntries[table.at(p).entity];
    table.erase(p);
  }

  // Removing a lossy entry may leave its children with a parent of their own entity.
  void dropRedundant() {
    Table t = own();
    for (const std::string& p : redundantEntries(t)) erase(p);
  }

  struct Step {
    bool stem = false;
    std::string prefix;
    std::string entity;
    long cost = 0;  // calls of MASTER.SCP whose entity changes
    long saved = 0; // records freed
    std::vector<std::string> merged;
  };

  static bool better(const Step& a, const Step& b) {
    const long lhs = a.cost * b.saved, rhs = b.cost * a.saved;
    if (lhs != rhs) return lhs < rhs;
    if (a.stem != b.stem) return a.stem; // a stem changes only calls no prefix covers
    const bool aPrimary = !a.stem && a.prefix == a.entity;
    const bool bPrimary = !b.stem && b.prefix == b.entity;
    if (aPrimary != bPrimary) return bPrimary; // an entity keeps its own prefix longest
    if (a.saved != b.saved) return a.saved > b.saved;
    if (a.prefix.size() != b.prefix.size()) return a.prefix.size() > b.prefix.size();
    return a.prefix < b.prefix;
  }

  std::optional<Step> nextStep() const {
    const Table t = own();
    std::map<std::string, long> dropCost, unmatched;
    for (const std::string& target : targets) {
      std::vector<std::string> matches; // longest first
      for (size_t n = std::min<size_t>(target.size(), 5); n > 0; --n)
        if (t.count(target.substr(0, n))) matches.push_back(target.substr(0, n));
      if (matches.empty()) {
        for (size_t n = 1; n <= std::min<size_t>(target.size(), 4); ++n)
          ++unmatched[target.substr(0, n)];
        continue;
      }
      const std::string next = matches.size() > 1 ? t.at(matches[1]).entity : "";
      if (t.at(matches[0]).entity != next) ++dropCost[matches[0]];
    }

    std::optional<Step> best;
    auto consider = [&best](Step s) {
      if (!best || better(s, *best)) best = std::move(s);
    };
    for (const auto& [p, e] : t) {
      if (e.entity == athosEntity || entityEntries.at(e.entity) < 2) continue;
      consider({false, p, e.entity, dropCost[p], 1, {}});
    }
    // A stem is a shorter prefix that none of the entries covers; it takes the entity of most
    // of the entries below it, which it then makes redundant.
    std::set<std::string> stems;
    for (const auto& [p, e] : t)
      for (size_t n = 1; n < p.size() && n <= 4; ++n) stems.insert(p.substr(0, n));
    for (const std::string& s : stems) {
      if (t.count(s) || parentOf(t, s)) continue;
      std::map<std::string, std::vector<std::string>> below; // entity -> top entries
      for (auto it = t.lower_bound(s); it != t.end() && it->first.starts_with(s); ++it) {
        const std::string& p = it->first;
        bool top = true;
        for (size_t n = s.size() + 1; n < p.size() && top; ++n) top = !t.count(p.substr(0, n));
        if (top && it->second.entity != athosEntity) below[it->second.entity].push_back(p);
      }
      const std::vector<std::string>* most = nullptr;
      std::string entity;
      for (const auto& [ent, ps] : below)
        if (!most || ps.size() > most->size()) {
          most = &ps;
          entity = ent;
        }
      if (!most || most->size() < 2) continue;
      auto u = unmatched.find(s);
      consider({true, s, entity, u == unmatched.end() ? 0 : u->second,
                static_cast<long>(most->size()) - 1, *most});
    }
    return best;
  }

  // Prefixes dropped on the way that a later stem has made room for come back, those that
  // decide most calls first, shorter ones before longer.
  void restore(std::map<std::string, Entry>& dropped) {
    while (capacityLeft() > 0) {
      std::optional<std::tuple<long, size_t, std::string>> best; // -calls decided, length, prefix
      for (const auto& [p, e] : dropped) {
        if (table.count(p)) continue;
        auto parent = parentOf(table, p);
        if (parent && table.at(*parent).entity == e.entity) continue;
        long decided = 0;
        for (const std::string& target : targets)
          if (target.starts_with(p) && longestMatch(table, target) != e.entity) {
            bool longer = false; // a longer entry still decides this call
            for (size_t n = target.size() < 5 ? target.size() : 5; n > p.size() && !longer; --n)
              longer = table.count(target.substr(0, n)) > 0;
            decided += longer ? 0 : 1;
          }
        const auto key = std::make_tuple(-decided, p.size(), p);
        if (!best || key < *best) best = key;
      }
      if (!best) return;
      const std::string p = std::get<2>(*best);
      table.emplace(p, dropped.at(p));
      ++entityEntries[dropped.at(p).entity];
      dropped.erase(p);
    }
  }

  bool fit() {
    dropRedundant();
    std::map<std::string, Entry> dropped;
    while (capacityLeft() < 0) {
      auto step = nextStep();
      if (!step) return false;
      if (step->stem) {
        table.emplace(step->prefix, Entry{step->entity, Origin::stem});
        ++entityEntries[step->entity];
        std::string merged;
        for (const std::string& p : step->merged) {
          erase(p);
          merged += " " + p;
        }
        log.push_back("stem " + step->prefix + " = " + step->entity + " replaces" + merged + " (" +
                      std::to_string(step->cost) + " calls)");
      } else {
        dropped.emplace(step->prefix, table.at(step->prefix));
        erase(step->prefix);
        log.push_back("dropped " + step->prefix + " (" + step->entity + ", " +
                      std::to_string(step->cost) + " calls)");
      }
      dropRedundant();
    }
    const std::map<std::string, Entry> allDropped = dropped;
    restore(dropped);
    // Not worth reporting: a drop that came back, or one that a later stem covers.
    std::erase_if(log, [&](const std::string& line) {
      if (!line.starts_with("dropped ")) return false;
      const std::string p = line.substr(8, line.find(' ', 8) - 8);
      const auto parent = parentOf(table, p);
      return table.count(p) || (parent && table.at(*parent).entity == allDropped.at(p).entity);
    });
    return true;
  }

  long capacityLeft() const {
    return section.capacity == 0 ? 0 : section.capacity - static_cast<long>(own().size());
  }
};

PrefixEntry entryOf(const std::string& prefix, const std::string& entity,
                    const std::map<std::string, std::string>& names) {
  PrefixEntry e;
  e.prefix = prefix;
  e.dxcc = entity;
  e.countryName = names.at(entity);
  return e;
}

PrefixEntry filler() {
  PrefixEntry e;
  e.prefix = fillerPrefix;
  return e;
}

// Lays the sections out at their records; unused records become fillers. The Athos entry
// keeps its fixed record, with the last entries of its section after it.
std::vector<PrefixEntry> layOut(const Table& table, const std::vector<Section>& all,
                                const std::map<std::string, std::string>& names) {
  std::vector<PrefixEntry> records;
  for (const Section& s : all) {
    std::vector<PrefixEntry> own;
    std::optional<PrefixEntry> athos;
    for (const auto& [p, e] : table) {
      if (s.characters.find(p[0]) == std::string::npos) continue;
      if (e.entity == athosEntity)
        athos = entryOf(p, e.entity, names);
      else
        own.push_back(entryOf(p, e.entity, names));
    }
    if (static_cast<int>(records.size()) != s.firstRecord - 1)
      throw std::runtime_error("section " + s.characters + " is not at its record");
    const int size = s.capacity ? s.capacity : static_cast<int>(own.size() + (athos ? 1 : 0));
    const int end = s.firstRecord + size; // first record after the section
    const bool holdsAthos = athosRecord >= s.firstRecord && athosRecord < end;
    if (holdsAthos != athos.has_value())
      throw std::runtime_error("the Athos entry must lie in the section of record " +
                               std::to_string(athosRecord));
    size_t after = 0; // entries behind the Athos entry
    if (athos) {
      after = static_cast<size_t>(end - athosRecord - 1);
      if (own.size() < after) throw std::runtime_error("too few entries to follow the Athos entry");
    }
    for (size_t i = 0; i < own.size() - after; ++i) records.push_back(own[i]);
    const int fillTo = athos ? athosRecord - 1 : end - 1;
    while (static_cast<int>(records.size()) < fillTo) records.push_back(filler());
    if (athos) {
      if (static_cast<int>(records.size()) != athosRecord - 1)
        throw std::runtime_error("too many entries in front of the Athos entry");
      records.push_back(*athos);
      for (size_t i = own.size() - after; i < own.size(); ++i) records.push_back(own[i]);
    }
  }
  return records;
}

// Every entry must be found by its own prefix, and no section may hold a prefix of the
// section that ends its scan.
void check(const std::vector<PrefixEntry>& records, const Table& table) {
  for (size_t i = 0; i < records.size(); ++i) {
    if (records[i].dxcc.blank()) continue;
    const PrefixMatch m = scanPrefixTable(records, records[i].prefix.text());
    if (m.record != static_cast<int>(i) + 1)
      throw std::runtime_error("entry " + records[i].prefix.text() + " is not found at its record");
  }
  size_t entries = 0;
  for (const PrefixEntry& e : records) entries += e.dxcc.blank() ? 0 : 1;
  if (entries != table.size()) throw std::runtime_error("entries lost in the layout");
  for (size_t r = 0; r + 1 < prefixSections.size(); ++r) {
    const PrefixSection& s = prefixSections[r];
    const int end = prefixSections[r + 1].firstRecord;
    for (int k = s.firstRecord; k < end && k <= static_cast<int>(records.size()); ++k)
      if (records[k - 1].prefix[0] == s.stopCharacter)
        throw std::runtime_error("record " + std::to_string(k) + " ends the scan of its section");
  }
}

void writeSafely(const std::string& path, const std::string& bytes) {
  const std::string scratch = path + ".new";
  const int fd = ::open(scratch.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) throw std::runtime_error("cannot write " + scratch);
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      ::close(fd);
      throw std::runtime_error("cannot write " + scratch);
    }
    done += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) throw std::runtime_error("cannot write " + scratch);
  if (std::rename(scratch.c_str(), path.c_str()) != 0)
    throw std::runtime_error("cannot rename " + scratch + " to " + path);
}

int run(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: mkprefix CTY.DAT OUTPUT [MASTER.SCP]\n");
    return 2;
  }
  std::vector<cty::Entity> entities = cty::parseCtyDat(cty::readFile(argv[1]));
  std::vector<std::string> calls;
  if (argc == 4) calls = cty::parseCallList(cty::readFile(argv[3]));
  for (const cty::Addition& a : cty::additions)
    entities.push_back({std::string(a.entity), std::string(a.name), false, {std::string(a.entity)}, {}});

  const std::vector<Section> all = sections();
  std::map<std::string, std::string> names;
  Table table;
  std::vector<std::string> notes;
  size_t prefixCount = 0, exactCount = 0;
  for (const cty::Entity& e : entities) {
    if (!names.emplace(e.entity, e.name).second)
      throw std::runtime_error("entity listed twice: " + e.entity);
    exactCount += e.exactCalls.size();
    for (const std::string& p : e.prefixes) {
      ++prefixCount;
      if (p.size() > 5) {
        notes.push_back("left out " + p + " (" + e.entity + "): longer than 5 characters");
      } else if (p.size() >= 2 && p[0] == 'O' && p[1] >= '0' && p[1] <= '9') {
        notes.push_back("left out " + p + " (" + e.entity + "): such calls get no entity");
      } else if (sectionIndex(all, p[0]) < 0) {
        notes.push_back("left out " + p + " (" + e.entity + "): no section looks it up");
      } else if (auto [it, fresh] = table.emplace(p, Entry{e.entity, Origin::country});
                 !fresh && it->second.entity != e.entity) {
        notes.push_back("left out " + p + " (" + e.entity + "): already " + it->second.entity);
      }
    }
  }
  // Entities that cty.dat gives only by exact calls are written under their own text, so that
  // the operator can still choose them.
  std::vector<std::string> byText;
  for (const cty::Entity& e : entities) {
    bool present = false;
    for (const auto& [p, x] : table) present = present || x.entity == e.entity;
    if (present) continue;
    if (sectionIndex(all, e.entity[0]) < 0 || !table.emplace(e.entity, Entry{e.entity, Origin::entityText}).second)
      throw std::runtime_error("entity " + e.entity + " has no place in the table");
    byText.push_back(e.entity);
  }
  std::map<std::string, int> entityEntries;
  for (const auto& [p, e] : table) ++entityEntries[e.entity];

  std::printf("cty.dat: %zu entities, %zu prefixes, %zu exact calls (not used)\n",
              entities.size(), prefixCount, exactCount);
  for (const std::string& n : notes) std::printf("  %s\n", n.c_str());
  std::printf("entities under their own text (cty.dat lists only exact calls):");
  for (const std::string& e : byText) std::printf(" %s", e.c_str());
  std::printf("\n");

  const std::vector<std::string> redundant = redundantEntries(table);
  for (const std::string& p : redundant) {
    --entityEntries[table.at(p).entity];
    table.erase(p);
  }
  std::printf("redundant prefixes (their parent has the same entity, no lookup changes): %zu\n",
              redundant.size());
  const Table beforeFitting = table;

  std::vector<std::vector<std::string>> targets(all.size());
  for (const std::string& c : calls) {
    if (c == athosCall) continue;
    const std::string t = lookedUpCall(c);
    if (const int s = t.empty() ? -1 : sectionIndex(all, t[0]); s >= 0) targets[s].push_back(t);
  }
  for (size_t i = 0; i < all.size(); ++i) {
    Fitter f{table, entityEntries, targets[i], all[i], {}};
    const size_t wanted = f.own().size();
    if (!f.fit())
      throw std::runtime_error("section " + all[i].characters + " cannot be fitted");
    if (f.log.empty()) continue;
    std::printf("section %s (records %d-%d): %zu prefixes for %d records\n",
                all[i].characters.c_str(), all[i].firstRecord,
                all[i].firstRecord + all[i].capacity - 1, wanted, all[i].capacity);
    for (const std::string& line : f.log) std::printf("  %s\n", line.c_str());
  }
  long changed = 0;
  for (const std::string& c : calls)
    if (c != athosCall && longestMatch(beforeFitting, lookedUpCall(c)) !=
                              longestMatch(table, lookedUpCall(c)))
      ++changed;
  if (calls.empty())
    std::printf("no call list given: drops chosen without counting calls\n");
  else
    std::printf("fitting the sections changes the entity of %ld of %zu calls of MASTER.SCP\n",
                changed, calls.size());

  const std::vector<PrefixEntry> records = layOut(table, all, names);
  check(records, table);
  std::string bytes;
  size_t fillers = 0;
  for (const PrefixEntry& e : records) {
    const auto image = encodePrefixEntry(e);
    bytes.append(image.begin(), image.end());
    fillers += e.dxcc.blank() ? 1 : 0;
  }
  writeSafely(argv[2], bytes);
  std::printf("wrote %s: %zu records, %zu entries, %zu fillers\n", argv[2], records.size(),
              records.size() - fillers, fillers);
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mkprefix: %s\n", e.what());
    return 1;
  }
}
