// analysis.h -- call-sign forms, the prefix table and entity lookup, the duplicate and
// new-multiplier checks, the multiplier marks after an edit, and the score.
#pragma once

#include <array>
#include <span>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "logstore/logstore.h"

namespace kavrin {

struct Program;

// ---- callforms.cpp -- call signs taken apart at their slash ------------------------------

// The single station on Mount Athos; its call is never reduced to its home call.
constexpr std::string_view athosCall = "SV2ASP/A";
static_assert(athosCall.size() == 8);

extern const std::array<std::string_view, 5> portableDesignators; // P A M MM QRP
extern const std::array<std::string_view, 7> workedDesignators;   // ... and MP VLP

std::string beforeSlash(std::string_view call);       // text in front of the first slash
std::string afterSlash(std::string_view call);        // text behind the first slash
std::string baseCall(std::string_view call);          // beforeSlash
std::string swappedCall(std::string_view call);       // afterSlash + "/" + beforeSlash
using DesignatorList = std::span<const std::string_view>;
std::string typedKey(std::string_view call, DesignatorList list);
// The home call of a logged call written with one of the seven slashed designators.
bool loggedBase(std::string_view logged, std::string& base);
bool isSameStation(std::string_view typed, DesignatorList list, std::string_view logged);

// ---- prefix.cpp -- the prefix table ---------------------------------------------------------

// PrefixEntry, 42 bytes, one line of PRFX.TXT:
//   offset width field        content
//   0      5     prefix       call prefix (compared trimmed, in capitals)
//   5      5     dxcc         entity text stored in the log; blanks for an entry that is none
//   10     30    countryName  name shown to the operator
//   40     2     line end     CR LF, never read
constexpr int prefixEntryLength = 42;
struct PrefixEntry {
  Field<5> prefix;
  Field<5> dxcc;
  Field<30> countryName;
  bool operator==(const PrefixEntry&) const = default;
};
PrefixEntry decodePrefixEntry(const uint8_t* bytes);
std::array<uint8_t, prefixEntryLength> encodePrefixEntry(const PrefixEntry& e);
std::vector<PrefixEntry> decodePrefixTable(std::string_view bytes); // whole records only

// The fixed index of the table: for the first character of a looked-up call, the record
// its section starts at and the first character of the following section (0 = none).
struct PrefixSection {
  std::string_view firstCharacters;
  int firstRecord;
  char stopCharacter;
};
extern const std::array<PrefixSection, 30> prefixSections;
PrefixSection sectionFor(char first); // "any other character": record 1, no stop

constexpr int athosRecord = 1380; // record of "SV/A" "Mount Athos"

// What the lookup reads the table for: the call itself or the part behind its slash, or ""
// when the call gets no entity without a look at the table. The Athos call is not handled
// here (it gets its entity without reading the table).
std::string lookedUpCall(std::string_view call);

struct PrefixMatch {
  bool found = false;
  int record = 0;      // record number of the entry that matched
  std::string dxcc;    // trimmed, capitals
  std::string country; // trimmed
  std::string prefix;  // trimmed, capitals
};
// Scan the table (table[0] is record 1) for `target` from its section's first record; the
// last matching entry wins; the scan ends after the first entry of the next section.
PrefixMatch scanPrefixTable(const std::vector<PrefixEntry>& table, std::string_view target);
// The whole lookup of a call on an in-memory table, with the slash rules and the Athos call.
PrefixMatch lookupCall(const std::vector<PrefixEntry>& table, std::string_view call);

} // namespace kavrin
