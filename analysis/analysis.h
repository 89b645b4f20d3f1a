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

// ---- lookup.cpp -- the entity of a call from PRFX.TXT, and browsing the table ------------

struct LookupState {
  std::string lookupDxcc;     // entity text of the last lookup, "" for none
  std::string lookupCountry;  // its country name
  std::string matchedPrefix;  // the prefix of the entry that matched
  int prefixRecord = 0;       // record of that entry; browsing starts from it
  Field<5> manualDxcc;        // entity chosen by P/N browsing
  bool manualDxccPending = false; // a browsed entity waits to be applied
};

std::string prefixTablePath(Program& p); // the directory's own table, or the supplied one
void resolvePrefix(Program& p, std::string_view call);
void reportSentKey(Program& p, char key); // digits, and P/N browsing

// ---- checks.cpp -- duplicates, new entities, new counties, the county from base.txt -------

void checkDuplicate(Program& p);
void checkEditedCall(Program& p);
void checkNewDxcc(Program& p);
void showNewCountryBox(Program& p, std::string_view country, int bg, bool centred);
void proposeBaseCounty(Program& p);
void checkNewCounty(Program& p);
bool isInvalidEntity(std::string_view dxcc); // "T0" and "X5"

// ---- marks.cpp -- the marks of an edited QSO's new entity and county ---------------------

void settleCountyMarkAfterEdit(Program& p);
void settleDxccMarkAfterEdit(Program& p);

// ---- score.cpp -- the score and result.txt -------------------------------------------------

// ResultRecord, the only record of result.txt, 14 bytes, little-endian:
//   offset width field        content
//   0      2     qsoCount     QSOs in 160.txt
//   2      2     dxccCount    entries of dxcc.txt
//   4      2     dxccMulti    2 x dxccCount
//   6      2     countyCount  entries of county.txt
//   8      2     countyMulti  countyCount
//   10     4     points       qsoCount x (countyMulti + dxccMulti)
struct ResultRecord {
  int16_t qsoCount = 0;
  int16_t dxccCount = 0;
  int16_t dxccMulti = 0;
  int16_t countyCount = 0;
  int16_t countyMulti = 0;
  int32_t points = 0;
  bool operator==(const ResultRecord&) const = default;
};
constexpr int resultRecordLength = 14;
std::array<uint8_t, resultRecordLength> encodeResult(const ResultRecord& r);
ResultRecord decodeResult(const uint8_t* bytes);
// The largest count, multiplier or sum of multipliers the 16-bit fields hold.
constexpr long maxScoreCount = 32767;
// What does not fit the result record, or "" when every count does (negative counts never
// come from file lengths).
std::string scoreLimitProblem(long qsos, long entities, long counties);
// The same for the files as they stand with one more QSO and the given list additions.
std::string scoreLimitAfter(Program& p, long moreEntities, long moreCounties);
ResultRecord computeResult(long qsos, long entities, long counties); // fails above 16 bits
void updateScore(Program& p);  // recount, show, store
void recountResult(Program& p); // recount and store

// ---- cwmessage.cpp -- the texts the CW keys send ------------------------------------------

// The values a message template names: {mycall}, {call}, {exch} and {rst}.
struct CwValues {
  std::string_view myCall;   // the station's own call
  std::string_view call;     // the call on the entry line
  std::string_view exchange; // the station's own county/DOK
  std::string_view rst;      // the report sent, as typed ("599")
};
constexpr size_t cwTemplateMax = 200; // characters of a template
// Why a template cannot be used (an unknown or unclosed placeholder, a sign that cannot be
// keyed, too long), or "" when it is good.
std::string cwTemplateError(std::string_view tmpl);
bool usesPlaceholder(std::string_view tmpl, std::string_view name); // name without braces
// The text to key: placeholders filled (values keep only letters, digits and "/"; the report
// keys 9 as N), upper case, runs of blanks made one, none at the ends. The template is good.
std::string expandCwMessage(std::string_view tmpl, const CwValues& v);
std::string cutNumbers(std::string_view rst); // 599 -> 5NN

} // namespace kavrin
