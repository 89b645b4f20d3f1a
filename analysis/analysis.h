// analysis.h -- the rules of the contest: call-sign forms, the prefix table and entity lookup,
// the duplicate and new-multiplier checks, the multiplier marks, the score, the CW message
// texts, the operator's rate, the check and repair of the files and the report's figures. The
// in-memory indexes and the known calls the checks ask are in analysis/indexes.h.
#pragma once

#include <array>
#include <span>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "logstore/logstore.h"

namespace kavrin {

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
// The call as the station signed it: the call with the designator of its ADD column (/P, /A,
// /M, /MM, with or without the slash) unless it ends with it already; /QRP and other texts of
// the column are no part of a call.
std::string signedCall(const QsoRecord& r);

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

struct Indexes; // indexes.h

// The contest directory's own table (PRFX.TXT, then prfx.txt), else the one supplied in
// `dataDir`, else the directory's PRFX.TXT (which is not there). The answer names the table as
// the contest's files are named (dataPath): in the contest directory, or from the root.
std::string prefixTablePath(Platform& p, const std::string& dataDir);
// The entity of `call`: from the table of prefixTablePath(p, dataDir), or the Athos entity
// for the Athos call; not found when no entry matches or there is no table.
PrefixMatch resolvePrefix(Platform& p, Indexes& x, const std::string& dataDir, std::string_view call);
// One browsing step from record `from` in `direction` (-1, 1), passing over entries that are
// no entity. At either end of the table the step turns back to the nearest entity, so it never
// loops; a table without any entity gives 0.
int browsePrefixTable(const std::vector<PrefixEntry>& table, int from, int direction);

// ---- prefixgen.cpp -- the prefix table made from the country file cty.dat -----------------
//
// The table names the cty.dat it was made from: the name field of its first filler (prefix
// "-----", entity blank) holds cty.dat's pseudo-call "=VERyyyymmdd". No call matches a
// filler and the browsing passes over it, so the records stay as they are.

// A place on the earth in degrees, north and east positive (cty.dat writes longitudes west
// positive; its reader turns them).
struct GeoPosition {
  double latitude = 0, longitude = 0;
  bool operator==(const GeoPosition&) const = default;
};
struct CtyEntity {
  std::string entity;                  // primary prefix, capitals, without the WAE star
  std::string name;                    // plain ASCII, at most 30 characters
  bool waeOnly = false;                // marked with '*': counts for WAE, not for DXCC
  std::vector<std::string> prefixes;   // in file order, zone and other overrides removed
  std::vector<std::string> exactCalls; // the "=CALL" entries, without the '='
  std::string continent;               // "EU", "NA" ... (the report's QSOs by continent)
  GeoPosition position;                // the header's latitude and longitude
  // The prefixes and exact calls ("=CALL") with a <lat/lon> override of their own.
  std::map<std::string, GeoPosition> positions;
};
struct CtyFile {
  std::vector<CtyEntity> entities;
  std::string version; // "yyyymmdd" of the pseudo-call =VERyyyymmdd, "" when there is none
};
// Parses cty.dat; throws std::invalid_argument ("line N: ...") at the first damaged line.
CtyFile parseCtyDat(std::string_view text);
// The calls of MASTER.SCP: one a line, '#' starts a comment line; in capitals.
std::vector<std::string> parseCallList(std::string_view text);

struct PrefixTableBuild {
  std::string bytes;               // the whole PRFX.TXT
  std::vector<std::string> report; // what was left out, merged or dropped, and what it costs
  size_t records = 0, entries = 0, fillers = 0;
  bool versionKept = false;        // a filler holds the version
};
// The table of a cty.dat fitted to the fixed sections; `calls` (MASTER.SCP, may be empty)
// decide what goes where a section is full. The same inputs always give the same bytes. The
// table is checked (every entry found by its own prefix, no scan ended early) before it is
// returned; throws std::runtime_error when it cannot be fitted or fails a check.
PrefixTableBuild buildPrefixTable(const CtyFile& cty, const std::vector<std::string>& calls);
// The cty.dat version ("yyyymmdd") a table names, or "".
std::string prefixTableVersion(const std::vector<PrefixEntry>& table);

// ---- greyline.cpp -- positions from cty.dat and the grid locator, sunrise and sunset --------
//
// Positions in degrees, north and east positive (cty.dat writes longitudes west positive; its
// reader turns them). Times in minutes of clockMinute's scale (from 1.1.2000 UTC).

struct CountryPlace {
  std::string entity;   // the cty.dat entity as the prefix table writes it ("JA", "FT/W")
  GeoPosition position; // the entity's, or its prefix's or call's own where cty.dat gives one
};
// cty.dat's positions by its own prefixes and exact calls, and its entities by their prefix.
struct CountryPlaces {
  bool read = false;                                          // a country file was read
  std::vector<CountryPlace> places;                           // each entity's own, in file order
  std::unordered_map<std::string, size_t> byEntity;           // entity -> places
  std::unordered_map<std::string, CountryPlace> prefixes;     // every prefix
  std::unordered_map<std::string, CountryPlace> exactCalls;   // every "=CALL"
  size_t longestPrefix = 0;
};
CountryPlaces countryPlacesOf(const CtyFile& cty);
// The cty.dat file the contest uses: the contest directory's own cty.dat, else `systemFile`
// (Debian's hamradio-files); "" when there is neither.
std::string countryFilePath(Platform& p, const std::string& systemFile);
// The places of the file at `path` ("" or a missing, empty or damaged file: none read).
CountryPlaces readCountryPlaces(Platform& p, const std::string& path);
// The place of a call, as cty.dat resolves it: an exact call first, else its longest prefix
// (of the part of a slashed call that names the place: PA/DL1ABC is in PA, DL1ABC/P at home).
std::optional<CountryPlace> placeOfCall(const CountryPlaces& c, std::string_view call);
// The place of an entity of the prefix table ("DL", "IT9"), by cty.dat's primary prefix.
std::optional<CountryPlace> placeOfEntity(const CountryPlaces& c, std::string_view entity);
// The centre of a Maidenhead square ("JO62" or "JO62qm"); none for what is no locator.
std::optional<GeoPosition> gridCentre(std::string_view locator);

// The next sunrise and sunset after now, each within the next 24 hours, by libnova's
// ln_get_solar_rst (the standard refraction, -0.8333 degrees); with neither, the sun stays up
// (polar day) or down (polar night).
struct SunTimes {
  enum class Polar { No, Day, Night };
  std::optional<double> rise, set; // minutes
  Polar polar = Polar::No;
  double from = 0;                 // the clock they were worked out at
  double freshUntil = 0;           // the first of these passes then, or an hour has gone by
};
SunTimes nextSunTimes(const GeoPosition& at, double now);

// ---- checks.cpp -- duplicates, new entities, new counties, the county from base.txt -------
//
// The checks find and decide; screen/announce.cpp shows the messages and plays the tones.

bool isInvalidEntity(std::string_view dxcc); // "T0" and "X5"
// A call of fewer characters is refused, on the entry line and on the edit line.
inline constexpr size_t shortestCall = 3;
bool callTooShort(std::string_view call);

// The first QSO with the station of `call` by the seven designators: a dupe (0 = none).
long findDuplicate(Platform& p, Indexes& x, std::string_view call);

// Why the edit line refuses `call` as the new call of record `edited`: too short, or the same
// station as another QSO by the five portable designators.
enum class EditedCall { Fine, TooShort, AlreadyWorked };
EditedCall judgeEditedCall(Platform& p, Indexes& x, std::string_view call, long edited);

// The entity of a QSO against dxcc.txt: an unlisted one is new, and the QSO gets mark "2".
enum class EntityNews { Listed, New };
struct EntityCheck {
  EntityNews news = EntityNews::Listed;
  Field<1> mark{"0"}; // "2" for a new entity, else "0"
};
EntityCheck checkEntity(Platform& p, const Field<5>& dxcc);

// The county base.txt holds for a call (its first record with the call); it may be blank.
struct ProposedCounty {
  bool found = false;
  Field<5> county;
};
ProposedCounty findProposedCounty(Platform& p, Indexes& x, std::string_view call);

// The county of a new QSO against county.txt and the log.
struct CountyQuestion {
  Field<5> county;         // the QSO's county field
  std::string_view entity; // the entity of the last lookup: T0/X5 and the log are asked of it
};
// NewCode: the code is in no entry of county.txt (the entry appends it when its QSO is stored);
// NewUnderEntity: listed, but never worked under this entity.
enum class CountyNews { NotNew, NewCode, NewUnderEntity };
struct CountyCheck {
  CountyNews news = CountyNews::NotNew;
  Field<1> mark{"0"};      // "1" when the QSO counts its county for its entity
  bool appendCode = false; // NewUnderEntity under a valid entity: county.txt gets the code at once
};
CountyCheck checkCounty(Platform& p, Indexes& x, const CountyQuestion& q);

// ---- commit.cpp -- the QSO of an entry stored ----------------------------------------------

struct EntryCommit {
  bool stored = false;       // false: the score could not count the QSO, nothing was written
  bool countyListed = false; // its county went to the end of county.txt
  long record = 0;           // its record of 160.txt
  bool frequencyWritten = false; // its frequency went to 160frq.txt, not yet flushed
};
// Stores the QSO of an entry: refused, writing nothing, when the score could not count it
// (with its county, when `listCounty`); else the county goes to county.txt when `listCounty`,
// the QSO to 160.txt, flushed (file rule 1), and the log index is told. A QSO that cannot be
// stored takes its county entry back before the failure goes on (file rule 5). A QSO with the
// rig's frequency `hz` (0: none) has it written to 160frq.txt just before its record (file rule 7).
EntryCommit commitEntry(Platform& p, Indexes& x, const QsoRecord& qso, bool listCounty, long long hz = 0);

// ---- marks.cpp -- the multiplier marks: their rules, after an edit, and for a whole log ------

// The multiplier marks, the rules every form keeps:
// - dxccMark "2" stands on the first QSO of each entity in the log, "0" on every other; each
//   marked entity is listed once in dxcc.txt. T0 and X5 are entities like any other here.
// - countyMark "1" stands on the first QSO of each pair of entity and county, "0" on every
//   other and on a QSO without a county: a code counts once under each entity it is worked in.
// - county.txt holds one entry per marked pair, but for the T0/X5 rule: a pair under T0 or X5
//   (isInvalidEntity) whose code is already listed, for another entity, when it is logged
//   carries the mark without an entry, and so adds no county to the score; a code not listed
//   yet is listed as under any entity. An edit that gives a QSO such a pair lists it, and a
//   delete or an edit can leave such a pair the first of its code, so a code with pairs under
//   T0 or X5 holds from one entry per pair under a valid entity (and at least one) up to one
//   per pair.
// Two forms keep them. planMarks computes them for a whole log in log order: the check
// compares the files with it and the repair rebuilds from it. The incremental forms follow
// one change at a time: the entry checks (checks.cpp), the delete (delete.cpp, which hands
// the marks of the deleted QSO on) and the edit (the settle functions below for the new
// values, delete.cpp for the old). Only the incremental forms give the lists their order: an
// entry handed on goes to the end of its list, where planMarks would list it in log order,
// so a list that keeps the rules is never rebuilt. The property test of the marks keeps the
// two forms in step.

// The step every hand-on and settling makes: the first QSO among records from..to of the
// open log (to may pass its end) that matches, found, and given a mark. 0 for none.
// The QSOs looked for: those of an entity, or of a pair of entity and county. They are
// compared in the record's bytes, so that a pass decodes only the QSO it finds.
struct QsoMatch {
  Field<5> dxcc;
  bool withCounty = false;
  Field<5> county;
  static QsoMatch entityOf(const QsoRecord& r) { return {r.dxcc, false, {}}; }
  static QsoMatch pairOf(const QsoRecord& r) { return {r.dxcc, true, r.county}; }
  bool operator()(const uint8_t* image) const;
};
long findFirstQso(RecordFile& log, long from, long to, const QsoMatch& matches, QsoRecord& found);
void setMark(RecordFile& log, long record, QsoRecord& q, Field<1> QsoRecord::*which, std::string_view mark);
long markFirstQso(RecordFile& log, long from, long to, const QsoMatch& matches, Field<1> QsoRecord::*which,
                  std::string_view mark); // findFirstQso, then setMark

// One mark of an edited QSO's new values settled against the other QSOs.
struct MarkSettling {
  bool marked = false; // the edited QSO carries the mark
  long earlier = 0;    // an earlier QSO with the value, which carries the mark; 0 = none
  long unmarked = 0;   // a later QSO that gave the mark up to the edited one; 0 = none
  bool listed = false; // the value went to the end of its list
};
// After an edit changed the entity or the county of record `record` (`edited` holds the new
// values, 160.txt still the old ones): the mark of its pair of entity and county (of its
// entity, which dxcc.txt lists already) goes to the first QSO of the pair (of the entity): an
// earlier QSO keeps it, a later one gives it up. A pair no other QSO has goes to county.txt.
MarkSettling settleCountyMarkAfterEdit(Platform& p, long record, const QsoRecord& edited);
MarkSettling settleDxccMarkAfterEdit(Platform& p, long record, const QsoRecord& edited);

// The marks and lists the log itself calls for, computed in log order.
struct MarkPlan {
  std::vector<char> dxccMark;   // per record of the log: '2' or '0'
  std::vector<char> countyMark; // '1' or '0'
  std::vector<WorkedEntry> dxccList;   // one entry per DXCC mark, in log order
  std::vector<WorkedEntry> countyList; // one entry per county mark, but for the T0/X5 rule
  std::vector<size_t> dxccListFrom;    // index of the record each list entry comes from
  std::vector<size_t> countyListFrom;
  std::vector<bool> countyUnlisted;    // marked under T0/X5 but not listed
};
MarkPlan planMarks(const std::vector<QsoRecord>& log);

// ---- handon.cpp -- F2's delete and the commit of an edit, with the marks they hand on -------

// A multiplier mark (of an entity or of a county) handed on by a QSO that left the log or
// changed its values. Record numbers are those of the log as it stands afterwards.
struct MarkHandOn {
  WorkedEntry value;          // the entity or the county code of the mark
  long heir = 0;              // the QSO that took the mark, 0 = none
  long entriesRemoved = 0;    // entries of the value that left the list
  bool entryAppended = false; // the value went back at the end of the list, for the heir
};
struct DeletedQsos {
  std::vector<FoundQso> removed;       // every QSO that left the log, with its old record number
  std::vector<MarkHandOn> dxccMarks;   // in the order handed on: the found QSO's first
  std::vector<MarkHandOn> countyMarks; // the same for the county marks, after the DXCC marks
};
// Deletes every QSO with the found QSO's call and hands the marks of the found one (and of
// any other one removed) on; the found QSO is as the search read it. One directory sync. The
// log index, when in step, is kept in step.
DeletedQsos deleteQso(Platform& p, Indexes& x, const FoundQso& found);
// The marks of an edited QSO (record `record`, its old values `old`) handed on to a later QSO
// with the same entity (with the same entity and county); with none, the list entries go.
// Only for a QSO carrying the mark; 160.txt still holds the old values.
MarkHandOn passDxccMarkAfterEdit(Platform& p, long record, const QsoRecord& old);
MarkHandOn passCountyMarkAfterEdit(Platform& p, long record, const QsoRecord& old);

// What the commit of an edit did.
struct EditCommit {
  QsoRecord written;       // stored in place of the old record, with its marks
  bool marksMoved = false; // the entity or the county changed; else the old marks stay
  std::optional<MarkHandOn> oldDxcc, oldCounty; // the old values' marks handed on, where it carried them
  bool dxccListed = false; // the new entity was not listed: the lookup's entity went to dxcc.txt
  MarkSettling dxcc;       // else the mark of the listed entity, settled
  MarkSettling county;     // the mark of the new pair of entity and county, settled
};
// Stores `edited` (the new values) as record `record` (`old`: its values in the log). When
// the entity or the county changed, the old marks are handed on first and the new ones then
// settled; an entity new to dxcc.txt is listed as `listedEntity`, the text of the last lookup
// (the call's entity, or the one browsed with P/N, in capitals). `countyMarkHandedOn` runs
// right after an old county mark was handed on (the score is counted there). The log index,
// when in step, is kept in step.
EditCommit commitEditedQso(Platform& p, Indexes& x, long record, const QsoRecord& old, const QsoRecord& edited,
                           std::string_view listedEntity, const std::function<void()>& countyMarkHandedOn = {});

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
static_assert(maxScoreCount == mostLogRecords, "a log holds as many QSOs as the score counts");
// What does not fit the result record, or "" when every count does (negative counts never
// come from file lengths).
std::string scoreLimitProblem(long qsos, long entities, long counties);
// The same for the files as they stand with one more QSO and the given list additions.
std::string scoreLimitAfter(Platform& p, long moreEntities, long moreCounties);
ResultRecord computeResult(long qsos, long entities, long counties); // fails above 16 bits
// The points of a score: QSOs x multipliers formed in single precision and rounded, as result.txt
// stores them (exact below 16,777,216; 4,097 x 4,097 gives 16,785,408).
long scorePoints(long qsos, long multipliers);
// The result of the files as they stand: their lengths in records, rounded half to even (a
// partial record longer than half a record counts). Fails as computeResult does.
ResultRecord countResult(Platform& p);
// The same from the lengths in bytes: the one home of the rounding.
ResultRecord countedResult(long long logLength, long long dxccLength, long long countyLength);
ResultRecord loadResult(Platform& p); // the one record of result.txt; a missing or short file reads as zeros
void storeResult(Platform& p, const ResultRecord& r); // as the one record of result.txt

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

// ---- rate.cpp -- the operator's rate from the logged times --------------------------------

// The three figures of the rate, from the QSOs' times (in log order) and the clock; a QSO
// time later than the clock counts as the clock's.
struct OperatorRate {
  long lastTen = -1;    // QSOs an hour at the pace of the last ten: 600 / the minutes since the
                        // tenth newest (at least 1), rounded; -1 below ten QSOs
  long lastHour = 0;    // QSOs logged later than the clock less 60 minutes
  long sinceLast = -1;  // whole minutes since the newest QSO; -1 for an empty log
};
// The QSO times the figures need, kept as QSOs are logged so that a figure costs no pass over
// the log: every time sorted (the QSOs of the last hour are a range of them) and the newest
// ten in log order (the pace and the time since the last one). A time is in minutes from a
// fixed day (qsoMinute).
struct RateTimes {
  std::vector<long> sorted; // every QSO's time, ascending
  std::vector<long> newest; // the times of the last ten QSOs (fewer in a shorter log), in log order
  void add(long minute);    // the QSO logged last
};
RateTimes rateTimesOf(std::vector<long> minutes); // of a whole log, its times in log order
// The times of 160.txt, kept between readings of it.
struct LoggedTimes {
  long logChanges = -1; // fileChangeCount of 160.txt when `times` was read
  RateTimes times;      // the QSOs' times (qsoMinute)
  long records = 0;     // whole records of 160.txt when `times` was read
};
// The QSO times of the log, read again only when this program changed 160.txt; a QSO just
// appended (the log one record longer) is read alone, so a commit costs one record's read.
const RateTimes& loggedTimes(Platform& p, LoggedTimes& kept);
// Whether `kept` holds the times of 160.txt as it is now (looked at before a change of it).
bool loggedTimesInStep(const Platform& p, const LoggedTimes& kept);
// After this program removed QSOs from 160.txt (`removed`: their records before) while `kept`
// was in step: their times taken out and the newest ten read again from the log's end, so that
// a delete costs no pass over the log. A log of another length than that leaves `kept` to be
// read through.
void forgetRemovedTimes(Platform& p, LoggedTimes& kept, const std::vector<FoundQso>& removed);
// `now` in fractional minutes from the same day.
OperatorRate operatorRate(const RateTimes& times, double now);
// A QSO's date and time in minutes from 1.1.2000; false for a date or time that is none.
bool qsoMinute(const QsoRecord& r, long& minute);
bool qsoMinute(const uint8_t* image, long& minute); // the same from the bytes of its record
// The same for a date and time of the clock (yyyy, mm, dd, hh, mm, seconds).
double clockMinute(int year, int month, int day, int hour, int minute, double second);

// ---- operating.cpp -- the single operator's operating time and rests ----------------------
//
// The contest's published rules for single operators: at most 14 of the 18 contest hours, and
// rest periods of at least an hour, marked in the log. A rest is a gap of at least the rest's
// minutes between two successive QSOs (by logged date and time); a pause in progress that has
// reached them counts as a rest from its start. The operating time runs from the first QSO to
// the newest, or to now while no rest is in progress, less the rests.

constexpr long defaultRestMinutes = 60;
constexpr long singleOperatorLimitMinutes = 14 * 60;
// The operating-limit setting: not given (the operators decide), off, or whole hours.
constexpr int operatingLimitByOperators = -1;
constexpr int operatingLimitOff = 0;
constexpr int operatingLimitMostHours = 48;
constexpr long restMostMinutes = 24 * 60;

struct Rest {
  long from = 0, to = 0;   // the QSOs on either side, in minutes; `to` is now for one in progress
  bool inProgress = false; // no QSO has ended it yet
  long minutes() const { return to - from; }
  bool operator==(const Rest&) const = default;
};
struct OperatingTime {
  bool any = false;        // the log has a QSO
  long operating = 0;      // whole minutes
  long limit = 0;          // minutes; 0 for no limit
  std::vector<Rest> rests; // by time
  long left() const { return limit - operating; } // below 0: past the limit
};
// `sorted`: every QSO's time in minutes, ascending; `now` in fractional minutes of the same
// scale, none to end at the newest QSO (the report after the contest). A time later than now
// counts as now.
OperatingTime operatingTime(const std::vector<long>& sorted, std::optional<double> now, long restMinutes,
                            long limitMinutes);
// The limit in minutes the setting gives for a log of these operators (the calls of the
// `operators` setting, "@" before a host station's): 14 hours for a single operator (none or
// one call) unless set, none for a multi-op log unless set, 0 for none.
long operatingLimitMinutes(int setting, std::string_view operators);
// Operator calls in the setting, a host station's "@CALL" not counted.
long operatorCount(std::string_view operators);
// "4:48", hours and minutes of whole minutes (at least 0).
std::string hoursText(long minutes);

// ---- filecheck.cpp -- the rules of the contest files, their check and their repair --------

// One broken rule: the file, the record (0 for the file as a whole) and what is wrong.
struct Problem {
  std::string file;
  long record = 0;
  std::string text;
  bool repairable = false; // `kavrind repair` sets it right from the log
};
std::string problemText(const Problem& q); // "160.txt record 3: ..."

// The whole records of a file in the QsoRecord layout; a damaged record (separators or line
// end out of place, NUL or other non-printable bytes, a partial last record) is left out and
// reported instead.
struct QsoFile {
  std::vector<long> numbers;       // record number of each record kept
  std::vector<QsoRecord> records;  // in file order
  std::vector<Problem> damage;
  long wholeRecords = 0;
  long long length = 0;
  std::string bytes;               // the file as it was read
};
QsoFile readQsoFile(Platform& p, std::string_view name);
// What is wrong with one 71-byte image; empty when it is a sound record.
std::vector<std::string> recordDamage(const uint8_t* image);
// Why 160.txt is no log at all: it holds bytes, but no whole record is a QSO record and the
// bytes are no beginning of one (a text file or a script in its place). The first damage,
// as problemText gives it; "" for a log, an empty or missing one included.
std::string notALogReason(Platform& p);

// A QSO's date (dd.mm.yy, the century 20) and time (hh:mm) as checked numbers.
struct QsoTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;
  auto operator<=>(const QsoTime&) const = default;
};
bool parseQsoTime(const QsoRecord& r, QsoTime& t, std::string& why);
// The date alone: dd.mm.yy and a day of the calendar; false with the reason otherwise.
bool parseQsoDate(const Field<8>& date, QsoTime& t, std::string& why);
// The time alone: hh:mm from 00:00 to 23:59; false with the reason otherwise.
bool parseQsoUtc(const Field<5>& utc, QsoTime& t, std::string& why);

// The score as the logger counts it from the file lengths (no file is created).
ResultRecord countedResult(Platform& p);

// Every broken rule of the contest files.
std::vector<Problem> checkContestFiles(Platform& p);
// The rules a repair sets right: the damage of the log's records, the marks, both lists,
// result.txt and the frequency file (no dates, no base, no sorted log).
std::vector<Problem> checkRepairable(Platform& p, const QsoFile& log);

// What a repair does with damaged whole records of 160.txt.
enum class DamagedRecords {
  Drop, // left out of the rebuilt log; the marks and lists follow the records that remain
  Keep, // kept byte for byte; only a partial last record goes, the marks and lists stay
};
// One file as the repair leaves it.
struct RepairStep {
  std::string file;   // "160.txt", "dxcc.txt", "county.txt", "result.txt"
  std::string bytes;  // its content after the repair
  std::string what;   // what it holds or what changed, for the report
  bool write = false; // it breaks a rule and the repair gives it other bytes
};
struct RepairPlan {
  std::vector<RepairStep> steps; // the four files in that order, then 160frq.txt and base.txt
  long setAside = 0;             // bytes of a partial last record of 160.txt that go
  long baseSetAside = 0;         // the same of base.txt (its whole records stay as they are)
  std::vector<long> remarked;    // records of 160.txt whose marks change (Drop)
  std::vector<long> dropped;     // damaged records left out (Drop), the partial one included
  bool writes() const;
};
// The marks, lists and score the log calls for. Only the files with a repairable problem
// among `problems` are written; result.txt follows the files as they are left. Reads files,
// writes none.
RepairPlan planRepair(Platform& p, const QsoFile& log, const std::vector<Problem>& problems, DamagedRecords damaged);
// Keeps a backup, then writes the files of the plan (each replaced whole). Returns the
// backup's folder inside backup/, "" when the plan writes nothing.
std::string applyRepair(Platform& p, const RepairPlan& plan);
void writeRepair(Platform& p, const RepairPlan& plan); // the writes alone

// ---- startcheck.cpp -- the contest files at each start of the logger -------------------------

// Checks the log, the marks, both lists and result.txt, and repairs what a stop in the middle
// of an operation can leave (after a backup): the marks, lists and score from the log, and a
// partial last record of 160.txt set aside. Damaged whole records are left as they are, and
// with them the marks and lists; only a partial end and the score are set right then.
// Returns one line for the operator (at most 80 characters), "" when the files hold together.
// Nothing is written, and no file created, for files that hold together. Files this program
// left as they are (a restart), or that look as the checkpoint says, are not read through
// (checkpoint.cpp in logstore.h); files found sound are followed from here.
enum class StartCheckWay {
  AsLeft,     // followed by this program since they were last found sound, and untouched
  Checkpoint, // as kavrin.chk says they were when last found sound
  Whole,      // read and checked through
};
struct StartCheck {
  std::string notice;
  StartCheckWay way = StartCheckWay::Whole;
};
StartCheck checkFilesAtStartUp(Platform& p);
std::string checkAtStartUp(Platform& p); // checkFilesAtStartUp's notice

// ---- report.cpp -- the figures of the report after the contest ---------------------------
//
// A function from the log to a report structure; the HTML page and the text of `kavrind report`
// are two writers of it (app/). The time-based figures take the QSOs in order of date and time.

constexpr std::string_view hamradioCtyFile = "/usr/share/hamradio-files/cty.dat";
constexpr int defaultBreakMinutes = 30; // a gap of at least this long between two QSOs is a break
constexpr long frequencyBinKhz = 5;     // the width of a bar of the frequency histogram
constexpr long archiveGapMinutes = 2 * 24 * 60; // records further apart begin a new contest

long qsoMinute(const QsoTime& t);    // minutes since 1970-01-01 00:00 UTC
std::string minuteText(long minute); // "2026-12-05 22:05"

struct ReportQso {
  long record = 0;               // its number in 160.txt or kavrin.log
  QsoRecord qso;
  std::optional<long long> frequency; // in Hz, where the rig gave one
};
// One contest's log as the report reads it.
struct ReportLog {
  std::string file;                    // the file the records come from
  std::vector<ReportQso> qsos;         // the sound records, in file order
  std::vector<Problem> skipped;        // damaged records, named
  std::optional<ResultRecord> claimed; // the score as the files count it; none for an archived contest
  std::optional<ResultRecord> stored;  // result.txt as it stands
  std::string claimFailure;            // why the files could not be counted, or ""
};
// Where the report looks up names and continents.
struct ReportTables {
  std::vector<PrefixEntry> prefixes;             // the entities' names
  std::map<std::string, std::string> continents; // entity -> continent ("EU", "NA" ...)
  std::string noContinents;                      // why there are no continents, "" when there are
};
struct ReportHeading {
  std::string call, contest, operators;
  std::vector<std::string> categories; // the category settings that are set, as Cabrillo writes them
};

struct ReportScore {
  long qsos = 0, entities = 0, counties = 0;
  long multipliers = 0; // 2 per entity, 1 per county
  long points = 0;      // qsos x multipliers, formed as the score forms it (scorePoints)
  bool operator==(const ReportScore&) const = default;
};
struct RateHour {
  long start = 0; // the minute the clock hour begins
  long qsos = 0, total = 0, newEntities = 0, newCounties = 0;
  ReportScore end; // at the hour's end
  bool operator==(const RateHour&) const = default;
};
struct RateStep {
  long at = 0; // the QSOs and multipliers logged before this minute
  long qsos = 0, multipliers = 0;
  bool operator==(const RateStep&) const = default;
};
struct BestWindow {
  long minutes = 0;
  long qsos = 0;   // the most QSOs in any window of that length
  long start = 0;  // the earliest such window begins at this minute
  bool operator==(const BestWindow&) const = default;
};
struct ReportBreak {
  long from = 0, to = 0; // the QSOs on either side
  bool operator==(const ReportBreak&) const = default;
};
enum class MultiplierKind { Entity, County };
struct NewMultiplier {
  long minute = 0;
  MultiplierKind kind = MultiplierKind::Entity;
  std::string entity, county; // the county under its entity
  std::string call;
  long record = 0;
  bool operator==(const NewMultiplier&) const = default;
};
struct QsoCount {
  std::string key, name; // an entity and its name, a continent, or a frequency bin's lower edge in kHz
  long qsos = 0;
  bool operator==(const QsoCount&) const = default;
};
struct ContestReport {
  ReportHeading heading;
  long qsos = 0;                          // QSOs in the figures
  long firstMinute = 0, lastMinute = 0;   // the period, when there are QSOs
  ReportScore summary;                    // as the files count it; for an archived contest as the log does
  bool claimed = false;                   // the summary is the claim of the files
  std::vector<std::string> warnings;      // where the files disagree
  std::vector<RateHour> hours;            // every clock hour from the first QSO to the last
  std::vector<RateStep> steps;            // every 10 minutes over those hours
  std::vector<BestWindow> best;           // 10, 30 and 60 minutes
  long breakLimit = defaultBreakMinutes;
  long onMinutes = 0;                     // first to last QSO, less the breaks
  std::vector<ReportBreak> breaks;
  std::vector<NewMultiplier> multipliers; // by time
  std::vector<QsoCount> entities;         // most QSOs first
  std::vector<QsoCount> continents;       // the same; empty with noContinents
  std::string noContinents;
  std::vector<QsoCount> frequencies;      // per 5 kHz; empty when no QSO has a frequency
  std::vector<Problem> skipped;           // records named and left out
  OperatingTime operating;                // the operating time against the limit, its rests
  long restLimit = defaultRestMinutes;    // the shortest rest
};
// operating.cpp: the operating time of a contest's log after the contest (first QSO to last),
// its times as the report takes them (qsoMinute of QsoTime); a record whose date or time
// cannot be read is left out.
OperatingTime operatingTimeOfLog(const std::vector<ReportQso>& qsos, long restMinutes, long limitMinutes);
// operating.cpp: a rest as the Cabrillo SOAPBOX states it, "REST 2026-11-21 02:10-03:25 UTC"
// (the end's date too when it falls on another day); times as the report takes them.
std::string restText(const Rest& r);
ContestReport makeReport(const ReportLog& log, const ReportTables& tables, const ReportHeading& heading,
                         long breakMinutes);
// 160.txt with its claim (the file lengths), result.txt and the frequencies of 160frq.txt.
ReportLog readContestLog(Platform& p);
// kavrin.log with the frequencies of kavrin.frq, one log per contest: a new one begins where
// two successive records are more than archiveGapMinutes apart.
std::vector<ReportLog> readArchiveLogs(Platform& p);
// `hz`: the frequency of each whole record (0 = none), as readQsoFrequencies gives them.
std::vector<ReportLog> splitArchive(const QsoFile& archive, const std::vector<long long>& hz = {});
// Entity -> continent of cty.dat as parseCtyDat reads it (the entity as the prefix table
// writes it); throws as parseCtyDat does.
std::map<std::string, std::string> parseContinents(std::string_view ctyText);
// The prefix table of the contest directory, and the continents of `ctyPath` where it can be read.
ReportTables readReportTables(Platform& p, Indexes& x, const std::string& dataDir, const std::string& ctyPath);

} // namespace kavrin
