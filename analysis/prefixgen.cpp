// prefixgen.cpp -- the prefix table PRFX.TXT made from the country file cty.dat, fitted to the
// fixed section index; MASTER.SCP, when given, decides what to drop where a section is full.
// `kavrind prefixes` writes what this makes.
#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <tuple>

#include "analysis/analysis.h"

namespace kavrin {

namespace {

// ---- reading cty.dat ------------------------------------------------------------------------

std::string trim(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r' || s[a] == '\n')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r' || s[b - 1] == '\n'))
    --b;
  return std::string(s.substr(a, b - a));
}

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// A name as the 30-character field can hold it: printable ASCII only.
std::string plainName(std::string_view s) {
  std::string out;
  for (char c : s) {
    const auto u = static_cast<unsigned char>(c);
    out += (u >= 32 && u < 127) ? c : '?';
  }
  return out.substr(0, 30);
}

bool isCallText(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/')) return false;
  return true;
}

bool isNumber(std::string_view s, bool fraction) {
  size_t i = (!s.empty() && (s[0] == '-' || s[0] == '+')) ? 1 : 0;
  bool digits = false, point = false;
  for (; i < s.size(); ++i) {
    if (s[i] >= '0' && s[i] <= '9')
      digits = true;
    else if (s[i] == '.' && fraction && !point)
      point = true;
    else
      return false;
  }
  return digits;
}

// Line numbers of positions in the text, for the messages.
struct Lines {
  std::vector<size_t> starts{0};
  explicit Lines(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i)
      if (text[i] == '\n') starts.push_back(i + 1);
  }
  size_t of(size_t pos) const {
    return static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), pos) - starts.begin());
  }
};

// A token as a message shows it: its first line.
std::string shown(std::string_view token) {
  return "\"" + trim(token.substr(0, token.find('\n'))) + "\"";
}

[[noreturn]] void damaged(size_t line, const std::string& what) {
  throw std::invalid_argument("line " + std::to_string(line) + ": " + what);
}

// One prefix or exact call without its overrides: (CQ zone) [ITU zone] <lat/lon> {continent}
// ~time offset~.
std::string stripOverrides(std::string_view token, size_t line, std::string* position = nullptr) {
  std::string out;
  char closing = 0;
  for (char c : token) {
    if (closing) {
      if (c == closing) closing = 0;
      else if (closing == '>' && position) *position += c;
      continue;
    }
    switch (c) {
      case '(': closing = ')'; break;
      case '[': closing = ']'; break;
      case '<': closing = '>'; break;
      case '{': closing = '}'; break;
      case '~': closing = '~'; break;
      default: out += c;
    }
  }
  if (closing) damaged(line, shown(token) + " has an override without its '" + closing + "'");
  return upper(trim(out));
}

// A decimal number of cty.dat ("-10.45"), read without the locale's decimal sign: the digits
// as a whole number over the power of ten of the fraction, so that it rounds as strtod does.
double decimalOf(std::string_view text) {
  double digits = 0, scale = 1;
  bool negative = false, fraction = false;
  for (char c : text) {
    if (c == '-') negative = true;
    else if (c == '.') fraction = true;
    else if (c >= '0' && c <= '9') {
      digits = digits * 10 + (c - '0');
      if (fraction) scale *= 10;
    }
  }
  return (negative ? -digits : digits) / scale;
}

// A position override "lat/lon" of cty.dat, its longitude west positive.
GeoPosition positionOf(const std::string& text, size_t line) {
  const size_t slash = text.find('/');
  const std::string lat = trim(text.substr(0, slash)), lon = slash == std::string::npos ? "" : trim(text.substr(slash + 1));
  if (!isNumber(lat, true) || !isNumber(lon, true)) damaged(line, "\"<" + text + ">\" is no position");
  return {decimalOf(lat), -decimalOf(lon)};
}

constexpr std::string_view continents[] = {"AF", "AN", "AS", "EU", "NA", "OC", "SA"};

} // namespace

// Each entity is a header line of eight colon-separated fields (name, CQ zone, ITU zone,
// continent, latitude, longitude, time offset, primary prefix) and then its prefixes and exact
// calls, separated by commas and ended by a semicolon.
CtyFile parseCtyDat(std::string_view text) {
  const Lines lines(text);
  CtyFile out;
  std::set<std::string> seen;
  size_t at = 0;
  while (true) {
    // Where the entity begins: past the blanks and line ends after the last semicolon.
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n')) ++at;
    if (at >= text.size()) break;
    const size_t line = lines.of(at);
    const size_t end = text.find(';', at);
    if (end == std::string_view::npos) damaged(line, "the entity has no ';' at its end (is the file cut short?)");
    const std::string_view record = text.substr(at, end - at);
    std::vector<std::string> fields;
    size_t from = 0;
    for (int i = 0; i < 8; ++i) {
      const size_t colon = record.find(':', from);
      if (colon == std::string_view::npos)
        damaged(line, "an entity's header needs 8 fields parted by ':', this one has " + std::to_string(i));
      fields.push_back(trim(record.substr(from, colon - from)));
      from = colon + 1;
    }
    if (fields[0].empty()) damaged(line, "the entity has no name");
    if (!isNumber(fields[1], false) || !isNumber(fields[2], false))
      damaged(line, "the zones \"" + fields[1] + "\" and \"" + fields[2] + "\" must be numbers");
    if (std::find(std::begin(continents), std::end(continents), fields[3]) == std::end(continents))
      damaged(line, "\"" + fields[3] + "\" is no continent");
    for (int i = 4; i < 7; ++i)
      if (!isNumber(fields[i], true)) damaged(line, "\"" + fields[i] + "\" is no number");
    CtyEntity e;
    e.name = plainName(fields[0]);
    e.continent = fields[3];
    e.position = {decimalOf(fields[4]), -decimalOf(fields[5])}; // west positive in the file
    std::string primary = fields[7];
    if (!primary.empty() && primary[0] == '*') {
      e.waeOnly = true;
      primary.erase(0, 1);
    }
    e.entity = upper(primary);
    if (!isCallText(e.entity) || e.entity.size() > 5)
      damaged(line, "the entity's prefix \"" + fields[7] + "\" does not fit (1 to 5 letters, digits or '/')");
    if (!seen.insert(e.entity).second) damaged(line, "the entity " + e.entity + " is listed twice");
    const size_t bodyAt = at + from;
    const std::string_view body = record.substr(from);
    size_t t = 0;
    while (t <= body.size()) {
      size_t comma = body.find(',', t);
      if (comma == std::string_view::npos) comma = body.size();
      const std::string_view raw = body.substr(t, comma - t);
      const size_t lead = raw.find_first_not_of(" \t\r\n");
      const size_t tokenLine = lines.of(bodyAt + t + (lead == std::string_view::npos ? 0 : lead));
      const std::string token = trim(raw);
      t = comma + 1;
      if (token.empty()) continue;
      const bool exact = token[0] == '=';
      std::string position;
      const std::string call = stripOverrides(std::string_view(token).substr(exact ? 1 : 0), tokenLine, &position);
      if (!isCallText(call)) damaged(tokenLine, shown(token) + " is no prefix or call");
      if (!position.empty()) e.positions[(exact ? "=" : "") + call] = positionOf(position, tokenLine);
      if (!exact) {
        e.prefixes.push_back(call);
        continue;
      }
      // The country file names its own version as an exact call.
      if (call.size() == 11 && call.starts_with("VER") && isNumber(std::string_view(call).substr(3), false))
        out.version = call.substr(3);
      e.exactCalls.push_back(call);
    }
    out.entities.push_back(std::move(e));
    at = end + 1;
  }
  if (out.entities.empty()) throw std::invalid_argument("line 1: no entity in the file");
  return out;
}

std::vector<std::string> parseCallList(std::string_view text) {
  std::vector<std::string> calls;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string line = trim(text.substr(at, end - at));
    at = end + 1;
    if (!line.empty() && line[0] != '#') calls.push_back(upper(line));
  }
  return calls;
}

std::string prefixTableVersion(const std::vector<PrefixEntry>& table) {
  for (const PrefixEntry& e : table) {
    if (!e.dxcc.blank()) continue;
    const std::string name = e.countryName.text();
    if (name.size() == 12 && name.starts_with("=VER") && isNumber(std::string_view(name).substr(4), false))
      return name.substr(4);
  }
  return "";
}

namespace {

// ---- fitting the table to its sections ---------------------------------------------------------

// Entities the logger knows that cty.dat does not list: the two that it calls invalid.
struct Addition {
  std::string_view entity;
  std::string_view name;
};
constexpr std::array<Addition, 2> additions = {{
    {"T0", "Not valid for DXCC (T0)"},
    {"X5", "Not valid for DXCC (X5)"},
}};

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
  bool weighed; // a MASTER.SCP gave the calls that weigh each step
  std::vector<std::string> log;

  // What a step costs, so that "0" is not read as "no call has this prefix": without a
  // MASTER.SCP nothing was counted.
  std::string costText(long cost) const {
    if (!weighed) return "no MASTER.SCP to count the calls it moves";
    return std::to_string(cost) + (cost == 1 ? " call" : " calls") + " of MASTER.SCP change entity";
  }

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
                      costText(step->cost) + ")");
      } else {
        dropped.emplace(step->prefix, table.at(step->prefix));
        erase(step->prefix);
        log.push_back("dropped " + step->prefix + " (" + step->entity + ", " + costText(step->cost) + ")");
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

} // namespace

PrefixTableBuild buildPrefixTable(const CtyFile& cty, const std::vector<std::string>& calls) {
  std::vector<CtyEntity> entities = cty.entities;
  for (const Addition& a : additions)
    entities.push_back({std::string(a.entity), std::string(a.name), false, {std::string(a.entity)}, {}, "", {}, {}});

  PrefixTableBuild out;
  auto say = [&out](std::string line) { out.report.push_back(std::move(line)); };
  const std::vector<Section> all = sections();
  std::map<std::string, std::string> names;
  Table table;
  std::vector<std::string> notes;
  size_t prefixCount = 0, exactCount = 0;
  for (const CtyEntity& e : entities) {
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
  for (const CtyEntity& e : entities) {
    bool present = false;
    for (const auto& [p, x] : table) present = present || x.entity == e.entity;
    if (present) continue;
    if (sectionIndex(all, e.entity[0]) < 0 || !table.emplace(e.entity, Entry{e.entity, Origin::entityText}).second)
      throw std::runtime_error("entity " + e.entity + " has no place in the table");
    byText.push_back(e.entity);
  }
  std::map<std::string, int> entityEntries;
  for (const auto& [p, e] : table) ++entityEntries[e.entity];

  say("cty.dat: " + std::to_string(entities.size()) + " entities, " + std::to_string(prefixCount) +
      " prefixes, " + std::to_string(exactCount) + " exact calls (not used)");
  for (const std::string& n : notes) say("  " + n);
  std::string line = "entities under their own text (cty.dat lists only exact calls):";
  for (const std::string& e : byText) line += " " + e;
  say(line);

  const std::vector<std::string> redundant = redundantEntries(table);
  for (const std::string& p : redundant) {
    --entityEntries[table.at(p).entity];
    table.erase(p);
  }
  say("redundant prefixes (their parent has the same entity, no lookup changes): " +
      std::to_string(redundant.size()));
  const Table beforeFitting = table;

  std::vector<std::vector<std::string>> targets(all.size());
  for (const std::string& c : calls) {
    if (c == athosCall) continue;
    const std::string t = lookedUpCall(c);
    if (const int s = t.empty() ? -1 : sectionIndex(all, t[0]); s >= 0) targets[s].push_back(t);
  }
  for (size_t i = 0; i < all.size(); ++i) {
    Fitter f{table, entityEntries, targets[i], all[i], !calls.empty(), {}};
    const size_t wanted = f.own().size();
    if (!f.fit()) throw std::runtime_error("section " + all[i].characters + " cannot be fitted");
    if (f.log.empty()) continue;
    say("section " + all[i].characters + " (records " + std::to_string(all[i].firstRecord) + "-" +
        std::to_string(all[i].firstRecord + all[i].capacity - 1) + "): " + std::to_string(wanted) +
        " prefixes for " + std::to_string(all[i].capacity) + " records");
    for (const std::string& l : f.log) say("  " + l);
  }
  long changed = 0;
  for (const std::string& c : calls)
    if (c != athosCall && longestMatch(beforeFitting, lookedUpCall(c)) != longestMatch(table, lookedUpCall(c)))
      ++changed;
  if (calls.empty())
    say("no call list given: drops chosen without counting calls");
  else
    say("fitting the sections changes the entity of " + std::to_string(changed) + " of " +
        std::to_string(calls.size()) + " calls of MASTER.SCP");

  std::vector<PrefixEntry> records = layOut(table, all, names);
  check(records, table);
  if (!cty.version.empty())
    for (PrefixEntry& e : records)
      if (e.dxcc.blank()) {
        e.countryName = "=VER" + cty.version;
        out.versionKept = true;
        break;
      }
  for (const PrefixEntry& e : records) {
    const auto image = encodePrefixEntry(e);
    out.bytes.append(image.begin(), image.end());
    out.fillers += e.dxcc.blank() ? 1 : 0;
  }
  out.records = records.size();
  out.entries = out.records - out.fillers;
  return out;
}

} // namespace kavrin
