// prefix.cpp -- the prefix table PRFX.TXT: its 42-byte records, the fixed section index, and
// the lookup of a call's entity on a table held in memory.
#include <algorithm>

#include "analysis/analysis.h"

namespace kavrin {

namespace {

// The caller must ensure that N bytes are readable at the pointer, since nothing here checks a
// length or looks for a terminator.
template <size_t N>
Field<N> fieldAt(const uint8_t* bytes) {
  return Field<N>(std::string_view(reinterpret_cast<const char*>(bytes), N));
}

} // namespace

PrefixEntry decodePrefixEntry(const uint8_t* bytes) {
  PrefixEntry e;
  e.prefix = fieldAt<5>(bytes);
  e.dxcc = fieldAt<5>(bytes + 5);
  e.countryName = fieldAt<30>(bytes + 10);
  return e;
}

// The three fields fill bytes 0 to 39 (5 + 5 + 30), so the offsets must stay in step with
// decodePrefixEntry.
std::array<uint8_t, prefixEntryLength> encodePrefixEntry(const PrefixEntry& e) {
  std::array<uint8_t, prefixEntryLength> out{};
  std::copy(e.prefix.b.begin(), e.prefix.b.end(), out.begin());
  std::copy(e.dxcc.b.begin(), e.dxcc.b.end(), out.begin() + 5);
  std::copy(e.countryName.b.begin(), e.countryName.b.end(), out.begin() + 10);
  // CR and LF close the record; decoding skips both without checking them.
  out[40] = 13;
  out[41] = 10;
  return out;
}

std::vector<PrefixEntry> decodePrefixTable(std::string_view bytes) {
  std::vector<PrefixEntry> table;
  table.reserve(bytes.size() / prefixEntryLength);
  // Only whole records are read: 100 bytes give two entries and the last 16 are ignored.
  for (size_t at = 0; at + prefixEntryLength <= bytes.size(); at += prefixEntryLength)
    table.push_back(decodePrefixEntry(reinterpret_cast<const uint8_t*>(bytes.data() + at)));
  return table;
}

// "Q" has no section of its own: its calls are searched among the "R" prefixes.
const std::array<PrefixSection, 30> prefixSections = {{
    {"0123", 1, '5'},    {"45", 59, '7'},    {"67", 160, '9'},   {"89", 222, 'A'},
    {"A", 288, 'B'},     {"B", 350, 'C'},    {"C", 360, 'D'},    {"D", 418, 'E'},
    {"E", 452, 'F'},     {"F", 715, 'G'},    {"G", 770, 'H'},    {"H", 788, 'I'},
    {"I", 830, 'J'},     {"J", 848, 'K'},    {"K", 888, 'L'},    {"L", 932, 'M'},
    {"M", 958, 'N'},     {"N", 996, 'O'},    {"O", 1017, 'P'},   {"P", 1046, 'R'},
    {"Q", 1172, 'S'},    {"R", 1172, 'S'},   {"S", 1336, 'T'},   {"T", 1383, 'U'},
    {"U", 1432, 'V'},    {"V", 1580, 'W'},   {"W", 1675, 'X'},   {"X", 1694, 'Y'},
    {"Y", 1737, 'Z'},    {"Z", 1783, 0},
}};

PrefixSection sectionFor(char first) {
  for (const PrefixSection& s : prefixSections)
    if (s.firstCharacters.find(first) != std::string_view::npos) return s;
  // A character in no section gets the whole table, from record 1 with no stop character.
  return {"", 1, 0};
}

// Reduces a call to the text whose beginning is matched against the prefixes; an empty result
// means no entity, because scanPrefixTable then returns without a match.
std::string lookedUpCall(std::string_view call) {
  if (call.size() < 3) return "";
  if (call[0] == 'O' && call[1] >= '0' && call[1] <= '9') return "";
  if (call[0] == 'Q') return "";
  const size_t slash = call.find('/');
  if (slash == std::string_view::npos) return std::string(call);
  const std::string_view before = call.substr(0, slash);
  const std::string_view after = call.substr(slash + 1);
  if (before.empty() || after.empty()) return "";
  // The shorter side decides. In "DL/K1ABC" the front is shorter, so the whole call stays and is
  // matched from "DL"; equal lengths also keep the whole call.
  if (after.size() >= before.size()) return std::string(call);
  if (after.size() <= 3) {
    const bool designator = std::find(portableDesignators.begin(), portableDesignators.end(),
                                      after) != portableDesignators.end();
    // Byte order: a text from "0" to "9" inclusive is a call-area digit, perhaps with more.
    const bool callArea = after >= "0" && after <= "9";
    // "K1ABC/4" stays whole and is matched from "K1ABC". "9A" sorts after "9", so it is no call
    // area.
    if (designator || callArea) return std::string(call);
  }
  return std::string(after);
}

// Each match overwrites the one before, so the last matching record wins. With prefixes in byte
// order that is the longest: "VP9" comes after "VP". The target must already be upper case, as
// only the table side is folded.
PrefixMatch scanPrefixTable(const std::vector<PrefixEntry>& table, std::string_view target) {
  PrefixMatch match;
  if (target.empty()) return match;
  const PrefixSection section = sectionFor(target[0]);
  // Records count from 1 and the vector from 0, so record 59 is index 58.
  for (size_t i = static_cast<size_t>(section.firstRecord) - 1; i < table.size(); ++i) {
    const Field<5>& prefix = table[i].prefix;
    size_t n = prefix.b.size(); // without trailing blanks
    while (n > 0 && prefix[n - 1] == ' ') --n;
    bool begins = n <= target.size();
    for (size_t k = 0; k < n && begins; ++k) begins = upperAscii(prefix[k]) == target[k];
    if (begins) {
      match.found = true;
      match.record = static_cast<int>(i) + 1;
      match.dxcc = upperAscii(table[i].dxcc.text());
      match.country = table[i].countryName.text();
      match.prefix = upperAscii(prefix.text());
    }
    // The scan ends at the first record of a following section, so no section may hold a prefix
    // beginning with its own stop character; check in prefixgen.cpp enforces this for generated
    // tables.
    if (section.stopCharacter != 0 && n > 0 && upperAscii(prefix[0]) == section.stopCharacter)
      break;
  }
  return match;
}

PrefixMatch lookupCall(const std::vector<PrefixEntry>& table, std::string_view call) {
  // Tested on the call as given, before lookedUpCall could cut it at a slash.
  if (call == athosCall) {
    PrefixMatch athos;
    athos.found = true;
    athos.record = athosRecord;
    athos.dxcc = "SV/A";
    athos.country = "Mount Athos";
    return athos; // no entry is read, so no prefix matched
  }
  return scanPrefixTable(table, lookedUpCall(call));
}

} // namespace kavrin
