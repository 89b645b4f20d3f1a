// indexes.h -- the in-memory indexes of 160.txt, base.txt, county.txt and the prefix table,
// and the known calls of the super check partial: the answers of the checks without a pass
// over the files.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "analysis/analysis.h"

namespace kavrin {

// ---- index.cpp -- in-memory indexes of 160.txt, base.txt and the prefix table -------------
//
// They answer the questions of the checks without reading the files through; each answer is
// exactly what the scan of the file would give. An index is read again when its file changed:
// by this program (Platform::fileChanges) or behind its back (size, time or inode changed).

// What a file looked like when it was last read.
struct FileStamp {
  bool exists = false;
  unsigned long long device = 0, inode = 0;
  long long size = 0, mtimeNs = 0, ctimeNs = 0;
  long changes = 0; // fileChangeCount at that time
  bool operator==(const FileStamp&) const = default;
};
FileStamp stampFile(Platform& p, std::string_view name);

// The first two record numbers of a key (0 = none), enough to pass over one record.
struct FirstRecords {
  long first = 0, second = 0;
  void add(long n);
  long firstExcept(long skip) const;
};

using CallBytes = std::array<char, 11>; // a call field, 11 bytes

// The trigram number (0-50652) of three call characters; UINT32_MAX for other characters.
uint32_t callTrigram(std::string_view three);
constexpr uint32_t trigramCount = 37 * 37 * 37;

// A set of bits that answers "not there" for most calls a set does not hold and "maybe" for
// every call it holds: the one-away list tries some 500 calls, and most of them are none.
struct CallFilter {
  std::vector<uint64_t> bits; // empty until the first call is added
  void add(std::string_view call);
  bool mayHold(std::string_view call) const { return mayHoldHash(hash(call)); }
  // The same by the call's hash: every filter hashes alike, so one hash serves them all.
  static uint64_t hash(std::string_view call);
  bool mayHoldHash(uint64_t h) const;
  void prefetch(uint64_t h) const; // asks the memory for the bits ahead of mayHoldHash
private:
  static uint64_t maskOf(uint64_t h);
  static size_t wordOf(uint64_t h);
};

// Distinct calls by number, and the table from a call to its number: the call fields' bytes
// and an open table of numbers, a few dozen bytes a call where strings in a hash map took
// over a hundred.
struct LogCalls {
  std::vector<CallBytes> calls; // by number: the call field, blank-padded
  std::vector<uint32_t> slots;  // a call's number + 1 at its hash or in the run after it; 0 = free
  size_t size() const { return calls.size(); }
  std::string_view text(uint32_t id) const; // without trailing blanks
  long find(std::string_view call) const;   // its number; -1 for none (a text of no call field too)
  uint32_t add(std::string_view call);      // a call not there yet (at most 11 bytes) takes the next number
  void remove(uint32_t id);                 // the call leaves; the last call takes its number
};

struct LogIndex {
  bool built = false;
  FileStamp stamp;
  long records = 0;                                          // whole records indexed
  LogCalls calls;                                            // distinct calls by number (as first logged when read)
  std::unordered_map<std::string, FirstRecords> byBase;      // home call of a call with a designator
  std::unordered_map<std::string, long> byPair;              // dxcc + county fields (10 bytes)
  std::vector<FirstRecords> callRecords;                     // the first records of each call, by number
  std::unordered_map<uint32_t, std::vector<uint32_t>> trigrams; // trigram -> calls holding it
  CallFilter filter;                                         // of `calls`
};

struct BaseIndexEntry {
  CallBytes call;   // the call field
  Field<5> county;  // the county field of the first record with that call
};
struct BaseIndex {
  bool built = false;
  FileStamp stamp;
  std::vector<BaseIndexEntry> calls; // by call bytes, one per call, 16 bytes each; the known calls' base pool numbers these
};

struct PrefixCache {
  bool built = false;
  std::string path;
  FileStamp stamp;
  std::vector<PrefixEntry> table;
};

// The calls holding each trigram, of a list of calls sorted by their bytes (the pool's
// calls are held beside it: numbered 0, 1, ... in that order).
struct CallPool {
  std::vector<uint32_t> trigramStart; // postings of trigram t: bytes [start[t], start[t+1])
  std::vector<uint8_t> postings;      // ascending call numbers as varint differences
  CallFilter filter;                  // of the calls
};

// A call of at most 11 characters of "/", "0"-"9" and "A"-"Z" as one number, eight bytes
// instead of a string: the characters are digits of base 38 from the left (0 pads), so that
// the numbers order as the calls' bytes do.
uint64_t callNumber(std::string_view call);
std::string callOfNumber(uint64_t n);

// Every call the super check partial knows beside the log's (LogIndex): a MASTER.SCP file and
// base.txt, in two pools so that a new base.txt (F4) does not read the file again.
struct KnownCalls {
  bool scpBuilt = false, baseBuilt = false;
  std::string scpPath;           // the file read, "" for none
  FileStamp scpStamp, baseStamp;
  std::vector<uint64_t> scpCalls; // the file's calls as callNumber, sorted and distinct
  CallPool scp;                   // of scpCalls
  CallPool base;                  // of the calls of BaseIndex::calls, by their place there
};

// county.txt as read, while the file stays as it was: the commit's county check reads no file.
struct ListCache {
  bool built = false;
  FileStamp stamp;
  std::vector<WorkedEntry> entries;
};

struct Indexes {
  LogIndex log;
  BaseIndex base;
  PrefixCache prefix;
  KnownCalls known;
  ListCache countyList;
  std::function<bool()> interrupt; // asked now and then by the read* below; empty = never (InterruptedBy)
};

// Arms `interrupt` for the readings of its lifetime, and disarms it at the end however that
// comes: a reading ahead of the questions gives way to a key typed meanwhile.
struct InterruptedBy {
  Indexes& x;
  InterruptedBy(Indexes& indexes, std::function<bool()> interrupt) : x(indexes) { x.interrupt = std::move(interrupt); }
  InterruptedBy(const InterruptedBy&) = delete;
  InterruptedBy& operator=(const InterruptedBy&) = delete;
  ~InterruptedBy() { x.interrupt = nullptr; }
};
// How a reading of an index ended: the index is current, or `interrupt` stopped it and the
// index stays unread (the next reading starts again).
enum class Read { Done, Interrupted };
// Whether a reading stops at its `step`: every few thousand steps `interrupt` (empty: never) is asked.
bool interruptedAt(const std::function<bool()>& interrupt, size_t step);
// The readings ahead of the questions: each brings its index current as the one below does,
// asking the armed `interrupt` every few thousand records.
Read readLogIndex(Platform& p, Indexes& x);
Read readBaseIndex(Platform& p, Indexes& x);
Read readKnownCalls(Platform& p, Indexes& x, const std::string& scpPath);

// The indexes the questions ask, current with their files; these readings are never
// interrupted, since an answer from an index half read would be wrong.
LogIndex& logIndex(Platform& p, Indexes& x);   // current with 160.txt
BaseIndex& baseIndex(Platform& p, Indexes& x); // current with base.txt
// The table of prefixTablePath(p, dataDir).
const std::vector<PrefixEntry>& prefixTable(Platform& p, Indexes& x, const std::string& dataDir);
// base.txt is about to change: its index and its known calls go now (they are read again at
// the next question), so that their memory serves the change.
void dropBaseIndexes(Indexes& x);
// Keeps the log index in step after record `n` (the QSO `r`) was appended to 160.txt.
void noteAppendedQso(Platform& p, Indexes& x, long n, const QsoRecord& r);
// Whether the log index is built and in step with 160.txt; one that is not is dropped (and
// read afresh when next asked). An operation that keeps the index asks before it writes.
bool logIndexInStep(Platform& p, Indexes& x);
// Keep an index that was in step before the operation in step with what it changed, instead
// of reading the log again: a delete that removed the records `removed` (their old numbers)
// and an edit that rewrote record `record` from `old` to `now`. The marks handed on between
// are not indexed. A key whose first records the update cannot know is found again in one
// pass over the log, unless the operation saw it on its way (`seen`).
struct PairStart {
  Field<5> dxcc, county;
  long record = 0; // the pair's first record in the log as it stands; 0: none is left
};
void noteDeletedQsos(Platform& p, Indexes& x, const std::vector<FoundQso>& removed,
                     const std::optional<PairStart>& seen = std::nullopt);
void noteEditedQso(Platform& p, Indexes& x, long record, const QsoRecord& old, const QsoRecord& now);

// First record, other than `skip`, that is the same station as `typed` by `list`; 0 for none.
long findSameStation(Platform& p, Indexes& x, std::string_view typed, DesignatorList list, long skip = 0);
long scanSameStation(Platform& p, std::string_view typed, DesignatorList list, long skip = 0);
// The county field of the first record of base.txt whose call field is `call`, padded.
bool findBaseCounty(Platform& p, Indexes& x, std::string_view call, Field<5>& county);
bool scanBaseCounty(Platform& p, std::string_view call, Field<5>& county);
// The entry of `call` (padded to the field) in a base index; nullptr for none.
const BaseIndexEntry* findBaseEntry(const BaseIndex& x, std::string_view call);
// First record with this county field and a dxcc that is `dxcc` without trailing blanks.
long findCountyUnder(Platform& p, Indexes& x, const Field<5>& county, std::string_view dxcc);
long scanCountyUnder(Platform& p, const Field<5>& county, std::string_view dxcc);
// First record among 1..limit (limit may reach past the end) with these two fields.
long findPairUpTo(Platform& p, Indexes& x, const Field<5>& dxcc, const Field<5>& county, long limit);
long scanPairUpTo(Platform& p, const Field<5>& dxcc, const Field<5>& county, long limit);

// ---- knowncalls.cpp -- super check partial: known calls holding a fragment ----------------

enum class ScpMode { Auto, On, Off }; // Auto: on when a MASTER.SCP file is found
constexpr std::string_view hamradioScpFile = "/usr/share/hamradio-files/MASTER.SCP";

// The file the known calls come from: `setting` (scp-file) when given, else the contest
// directory's MASTER.SCP, else `systemFile`; "" when none is there. The answer names the file
// as the contest's files are named (dataPath): in the contest directory, or from the root.
std::string scpFilePath(Platform& p, const std::string& setting, const std::string& systemFile);
KnownCalls& knownCalls(Platform& p, Indexes& x, const std::string& scpPath); // current with the files
// Calls of at most 11 characters of "A"-"Z", "0"-"9" and "/", in capitals; false for a line
// that is none (comments, blanks, damage).
bool scpLineCall(std::string_view line, std::string& call);

struct CallMatches {
  std::vector<std::string> calls; // sorted, distinct
  bool oneAway = false;           // none holds the text: these differ from it in one character
};
// Known calls (the file, base.txt and the log) holding `text`, the first `most` of them in
// byte order; when none holds it, those that differ from it by one insertion, deletion or
// change.
CallMatches matchKnownCalls(Platform& p, Indexes& x, const std::string& scpPath, std::string_view text,
                            size_t most);

} // namespace kavrin
