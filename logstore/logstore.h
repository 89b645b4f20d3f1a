// logstore.h -- the contest files: fixed-length records, the record-file layer, and the
// storage operations that append, find, remove and rewrite QSOs and list entries, merge and
// sort the log, empty the contest for a new one and keep dated backups. Storage only: the
// rules of the marks, and the delete and edit that follow them, are analysis/'s.
//
// The rules of the files, kept by every operation that writes them and cited in the code as
// "file rule N":
// (1) A QSO is on disk before it is shown: its record of 160.txt is written and flushed
//     (fdatasync) before the screen shows it as logged.
// (2) That flush is the only sync on the key path of an entry, new multipliers included: the
//     lists and result.txt, which follow from 160.txt, are written at once but flushed only
//     by the next operation that needs them whole (a delete, an edit, F4, F6, F1, leaving),
//     through syncPendingFiles. A stop before that is repaired by rule 6.
// (3) A rebuilt file is written whole under a scratch name, flushed, then renamed over the
//     old one, which stays whole until the new one is complete.
// (4) The directory is synced after the last rename of an operation, once
//     (DirectorySyncBatch); each file is old or new and whole until then.
// (5) A list entry added for an entry under way is taken back when its QSO is not stored
//     (Esc, a refusal, a failed append, a restart or the end of the run).
// (6) Whatever a stop between the steps of an operation leaves, the start-up check repairs:
//     the marks, the lists and result.txt from the log, a partial last record set aside.
// (7) A QSO's frequency (160frq.txt) is written before its record and flushed in the first
//     idle turn after the commit, off the key path (or by the next syncPendingFiles). A
//     record belongs to the QSO of its call, date and time, never to a place in the file, so
//     a stop anywhere may leave a QSO without its frequency (exported as the band's 1800 kHz)
//     or a frequency of no QSO, which the start-up check drops; never a QSO with another's.
// (8) The check of rule 6 reads the log through unless the checked files are known sound as they
//     look: kavrin.chk is written only at the end of a run in which each of them stayed as
//     this program left it since they were found sound, and after they are flushed; a
//     failure, a crash or another writer leaves a look it does not hold (checkpoint.cpp).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "logstore/filenames.h"
#include "platform/platform.h"

namespace kavrin {

// ---- records.cpp -- fixed-width fields and the record layouts ---------------------------

// A fixed-width text field: assigned left-justified, blank-padded or cut on the right, and
// compared byte by byte over its whole width.
template <size_t N>
struct Field {
  static constexpr size_t width = N;
  std::array<char, N> b;
  constexpr Field() { b.fill(' '); }
  constexpr Field(std::string_view s) { assign(s); } // NOLINT: a text converts to its field
  constexpr void assign(std::string_view s) {
    b.fill(' ');
    std::copy_n(s.data(), s.size() < N ? s.size() : N, b.data());
  }
  constexpr Field& operator=(std::string_view s) {
    assign(s);
    return *this;
  }
  std::string_view view() const { return {b.data(), N}; }
  std::string text() const { // without trailing blanks
    size_t n = N;
    while (n > 0 && b[n - 1] == ' ') --n;
    return {b.data(), n};
  }
  bool blank() const { return text().empty(); }
  char operator[](size_t i) const { return b[i]; }
  bool operator==(const Field&) const = default;
  auto operator<=>(const Field& o) const { // unsigned bytes from the left
    int r = std::memcmp(b.data(), o.b.data(), N);
    return r <=> 0;
  }
};

// QsoRecord, 71 bytes, one line of text; the same layout serves 160.txt, base.txt,
// 160sort.txt and kavrin.log.
//
//   offset width field       content
//   0      1     separator   blank
//   1      11    call        the other station's call sign
//   12     1     separator   blank
//   13     5     dxcc        DXCC/WAE entity prefix, e.g. "DL", "SV/A"
//   18     1     separator   blank
//   19     1     dxccMark    "2" on the QSO that counts the entity, else "0"
//   20     2     separator   blanks
//   22     8     date        dd.mm.yy
//   30     2     separator   blanks
//   32     5     utc         hh:mm
//   37     2     separator   blanks
//   39     3     qrg         "1.8"
//   42     1     separator   blank
//   43     2     mode        "CW"
//   45     2     separator   blanks
//   47     3     rstSent     report sent
//   50     2     separator   blanks
//   52     3     rstRcvd     report received
//   55     1     separator   blank
//   56     5     county      county / DOK / department received
//   61     1     separator   blank
//   62     1     countyMark  "1" on the QSO that counts its county for its entity, else "0"
//   63     2     separator   blanks
//   65     4     suffix      ADD column: "/P", "/A", "/M", "/MM", "/QRP" or blank
//   69     2     line end    byte 10 (LF), then byte 13 (CR)
constexpr int qsoRecordLength = 71;
using QsoImage = std::array<uint8_t, qsoRecordLength>;
static_assert(sizeof(QsoImage) == 71);

// The offsets of the table, by field: the code that reads a field straight from a record's
// bytes names it (image + qsoAt.county). Checked against encodeQso below.
struct QsoOffsets {
  int call, dxcc, dxccMark, date, utc, qrg, mode, rstSent, rstRcvd, county, countyMark, suffix, lineEnd;
};
inline constexpr QsoOffsets qsoAt{1, 13, 19, 22, 32, 39, 43, 47, 52, 56, 62, 65, 69};
inline constexpr uint8_t lineFeed = 10, carriageReturn = 13; // the line end, in that order

struct QsoRecord {
  Field<11> call;
  Field<5> dxcc;
  Field<1> dxccMark;
  Field<8> date;
  Field<5> utc;
  Field<3> qrg;
  Field<2> mode;
  Field<3> rstSent;
  Field<3> rstRcvd;
  Field<5> county;
  Field<1> countyMark;
  Field<4> suffix;
  bool operator==(const QsoRecord&) const = default;
};

// Decoding takes the fields and ignores the separator and line-end bytes; encoding writes
// blanks between the fields and LF CR at the end, so every stored record carries them.
QsoRecord decodeQso(const uint8_t* bytes);
constexpr QsoImage encodeQso(const QsoRecord& r) {
  QsoImage img{};
  img.fill(' ');
  auto put = [&img](const auto& field, int at) { std::copy_n(field.b.data(), field.width, img.data() + at); };
  put(r.call, qsoAt.call);
  put(r.dxcc, qsoAt.dxcc);
  put(r.dxccMark, qsoAt.dxccMark);
  put(r.date, qsoAt.date);
  put(r.utc, qsoAt.utc);
  put(r.qrg, qsoAt.qrg);
  put(r.mode, qsoAt.mode);
  put(r.rstSent, qsoAt.rstSent);
  put(r.rstRcvd, qsoAt.rstRcvd);
  put(r.county, qsoAt.county);
  put(r.countyMark, qsoAt.countyMark);
  put(r.suffix, qsoAt.suffix);
  img[qsoAt.lineEnd] = lineFeed;
  img[qsoAt.lineEnd + 1] = carriageReturn;
  return img;
}

// The offsets against the encoding: a field filled alone fills exactly its bytes at its offset.
namespace layout {
template <size_t N>
constexpr bool standsAt(Field<N> QsoRecord::*field, int at) {
  QsoRecord r;
  (r.*field).b.fill('#');
  const QsoImage img = encodeQso(r);
  for (int i = 0; i < qsoRecordLength; ++i)
    if ((img[static_cast<size_t>(i)] == '#') != (i >= at && i < at + static_cast<int>(N))) return false;
  return true;
}
} // namespace layout
static_assert(layout::standsAt(&QsoRecord::call, qsoAt.call));
static_assert(layout::standsAt(&QsoRecord::dxcc, qsoAt.dxcc));
static_assert(layout::standsAt(&QsoRecord::dxccMark, qsoAt.dxccMark));
static_assert(layout::standsAt(&QsoRecord::date, qsoAt.date));
static_assert(layout::standsAt(&QsoRecord::utc, qsoAt.utc));
static_assert(layout::standsAt(&QsoRecord::qrg, qsoAt.qrg));
static_assert(layout::standsAt(&QsoRecord::mode, qsoAt.mode));
static_assert(layout::standsAt(&QsoRecord::rstSent, qsoAt.rstSent));
static_assert(layout::standsAt(&QsoRecord::rstRcvd, qsoAt.rstRcvd));
static_assert(layout::standsAt(&QsoRecord::county, qsoAt.county));
static_assert(layout::standsAt(&QsoRecord::countyMark, qsoAt.countyMark));
static_assert(layout::standsAt(&QsoRecord::suffix, qsoAt.suffix));
static_assert(encodeQso({})[qsoAt.lineEnd] == lineFeed && encodeQso({})[qsoAt.lineEnd + 1] == carriageReturn &&
              qsoAt.lineEnd + 2 == qsoRecordLength);
// And the encoding against the table: a QSO's line as the table spells it.
namespace layout {
constexpr bool sampleLineAsTabled() {
  QsoRecord r;
  r.call = "DL1ABC";
  r.dxcc = "DL";
  r.dxccMark = "2";
  r.date = "23.12.26";
  r.utc = "13:05";
  r.qrg = "1.8";
  r.mode = "CW";
  r.rstSent = "599";
  r.rstRcvd = "579";
  r.county = "B01";
  r.countyMark = "1";
  r.suffix = "/P";
  constexpr std::string_view line = " DL1ABC      DL    2  23.12.26  13:05  1.8 CW  599  579 B01   1  /P  \n\r";
  const QsoImage img = encodeQso(r);
  return std::equal(img.begin(), img.end(), line.begin(), line.end());
}
} // namespace layout
static_assert(layout::sampleLineAsTabled());
// Numeric value of a mark; a blank (or anything else that is no digit) counts as 0, as a
// digit its value.
int markValue(const Field<1>& mark);
// The values of the marks; their rules stand with the mark rules in analysis.h.
inline constexpr std::string_view dxccMarked = "2";   // dxccMark of the QSO that counts its entity
inline constexpr std::string_view countyMarked = "1"; // countyMark of the QSO that counts its pair
inline constexpr std::string_view unmarked = "0";     // either mark of every other QSO
inline bool carriesDxccMark(const QsoRecord& q) { return q.dxccMark.view() == dxccMarked; }
inline bool carriesCountyMark(const QsoRecord& q) { return q.countyMark.view() == countyMarked; }

// WorkedEntry, 5 bytes: one entity prefix (dxcc.txt) or county code (county.txt),
// left-justified and blank-padded, with nothing between entries.
constexpr int workedEntryLength = 5;
using WorkedEntry = Field<5>;

// ---- recordfile.cpp -- the record-file layer ---------------------------------------------

// When a record file's writes go to disk: at its close, or at the next syncPendingFiles
// (file rule 2: what follows from the log and is written on an entry's key path).
enum class Flush { AtClose, Later };

// A file of fixed-length records numbered from 1; every data file is read and written only
// through this. Reads are buffered so that a pass over a file costs few system calls; writes
// go straight to the file and are flushed to disk when the file is closed.
struct RecordFile {
  RecordFile() = default;
  RecordFile(Platform& p, std::string_view name, int length) { open(p, name, length); }
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;
  ~RecordFile();

  // Opens for reading and writing, creating an empty file when there is none; position 1.
  void open(Platform& p, std::string_view name, int length);
  // Opens an existing file for reading only (a supplied table that may not be writable).
  void openReadOnly(Platform& p, std::string_view name, int length);
  // Opens a scratch file: any old file of that name (or a link in its place) is removed and
  // the file is created afresh and empty.
  void openScratch(Platform& p, std::string_view name, int length);
  double count() const;               // file length / record length (a partial record is a fraction)
  long wholeCount() const;            // whole records
  long appendNumber() const;          // the record an append writes: count + 1, rounded half to even
  long roundedCount() const;          // count rounded half to even
  void read(long n, uint8_t* out);    // missing bytes read as NUL and set the end condition
  void write(long n, const uint8_t* in);
  void readNext(uint8_t* out);
  void writeNext(const uint8_t* in);
  // Whole records from record n on, as many as the window holds up to `most`: the first of
  // them, valid until the next call on the file, and their number (0 past the last whole
  // record). A pass over a large file without a copy of each record.
  const uint8_t* readRecords(long n, long most, long& got);
  // `count` records from record n on, as `count` writes of one record write them.
  void writeRecords(long n, const uint8_t* in, long count);
  // The read window given back while the file stays open: the next read fills a new one.
  void releaseWindow();
  void seek(long n) { pos = n; }
  long position() const { return pos; }
  bool atEnd() const { return eof; }
  long long byteLength() const { return size; }
  // Writes what is pending and flushes it to disk (or leaves that to syncPendingFiles); a
  // failure is reported.
  void close(Flush flush = Flush::AtClose);
  // After a failed write: what is pending is dropped, and the file is cut back to `length`
  // bytes (a length it had), flushed and closed, so that no part of a record stays. A
  // failure of its own is not reported: the first one is.
  void cutBack(long long length);
  // The same after a failed write to a file whose whole records may stay (base.txt): what is
  // pending goes out if it can, and the file is cut back to its last whole record.
  void cutToWholeRecords();
  bool isOpen() const { return fd >= 0; }

  // Records as decoded types.
  QsoRecord readQso(long n);
  void writeQso(long n, const QsoRecord& r);
  WorkedEntry readEntry(long n);
  void writeEntry(long n, const WorkedEntry& e);

  int recordLength = 0;
  std::string path;

 private:
  FileLook startOnOpened();
  void fill(long long offset);
  void flushPending();
  Platform* platform = nullptr;
  int fd = -1;
  long pos = 1;
  bool eof = false;
  bool dirty = false;
  long long size = 0;
  std::vector<uint8_t> buffer; // a window of the file for reading
  long long bufferStart = 0;
  long long bufferLength = 0;
  std::vector<uint8_t> pending; // written bytes not yet in the file, from pendingStart on
  long long pendingStart = 0;
};

// QSO records written on from a file's position a short run at a time, through a buffer of
// that run's size: a pass that rewrites a whole log holds no copy of it. A record may be
// changed in its place until the next one is added; finish() writes what is left.
struct QsoRunWriter {
  static constexpr long runRecords = 64;
  explicit QsoRunWriter(RecordFile& f) : file(f) {}
  uint8_t* add() { // room for the next record
    if (count == runRecords) finish();
    return run.data() + static_cast<size_t>(count++) * qsoRecordLength;
  }
  void finish() {
    file.writeRecords(file.position(), run.data(), count);
    count = 0;
  }
  RecordFile& file;
  std::array<uint8_t, runRecords * qsoRecordLength> run;
  long count = 0;
};

// The byte length of a data file as RecordFile's open finds it, by one look at the file
// where it is a regular file (a missing one is made, empty; a link or a folder is refused).
long long recordFileLength(Platform& p, std::string_view name, int length);
// A log holds at most 32,767 QSOs (the score's counts are 16-bit numbers). A 160.txt or a
// 160frq.txt of more records than that is damaged, and is named so by its length alone,
// before anything reads or copies it (a sparse file of gigabytes among them).
constexpr long mostLogRecords = 32767;
// "160.txt is damaged: 32768 records, a log holds at most 32767" for such a file
// `name` of records of `length` bytes; "" for one that fits, or none.
std::string overlongLogFile(Platform& p, std::string_view name, int length);
// The same for 160.txt, then 160frq.txt: the first that is too long, or "".
std::string overlongContestFile(Platform& p);
// Round half to the even neighbour (3.5 -> 4, 4.5 -> 4).
long roundHalfEven(double x);
// Bytes of a whole file; "" when it does not exist.
std::string readWholeFile(Platform& p, std::string_view name);
// Write a whole file safely: a scratch copy is written, flushed and renamed over the name.
void writeWholeFile(Platform& p, std::string_view name, std::string_view bytes);
// Copy a file the same safe way, a block at a time (a missing source gives an empty copy).
void copyWholeFile(Platform& p, std::string_view from, std::string_view to);
// Whether two files hold the same bytes, compared a block at a time; a missing file holds none.
bool sameFileBytes(Platform& p, std::string_view a, std::string_view b);
// Whether file `name` ends with the first `tailLength` bytes of file `tail` (false for a
// missing file or a length of 0).
bool fileEndsWith(Platform& p, std::string_view name, std::string_view tail, long long tailLength);
// Where an append of file `tail` (its first `tailLength` bytes) to file `name` began that a
// stop cut short: the offset of the first of name's whole records of `length` bytes from
// which name holds the start of tail and nothing else (some of it, not all). -1 for none.
long long cutShortAppendAt(Platform& p, std::string_view name, std::string_view tail, long long tailLength, int length);
// A file missing in the contest directory becomes a copy of the one of that name in the
// supplied folder, when there is one; a file that is there is never changed.
void supplyMissingFile(Platform& p, std::string_view name, const std::string& suppliedDir);

// ---- append.cpp -- appends to the log and the lists ----------------------------------------

long appendQsoRecord(Platform& p, const QsoRecord& r); // the next record of 160.txt, flushed; its number
// An entry at the end of a list, flushed by the next syncPendingFiles (file rule 2).
void appendListEntry(Platform& p, std::string_view listName, const WorkedEntry& entry);
bool listHolds(Platform& p, std::string_view listName, const WorkedEntry& entry);
// Rewrites a list without its last entry, through the scratch file "a".
void dropLastListEntry(Platform& p, std::string_view listName);

// ---- select.cpp -- F2: the QSO of a call -----------------------------------------------------

// A QSO of 160.txt and its record number; record 0 when there is none.
struct FoundQso {
  long record = 0;
  QsoRecord qso;
};
bool logIsEmpty(Platform& p); // 160.txt holds no byte; a missing log is created empty
// The first QSO whose call field is `call`, byte for byte.
FoundQso findQsoOfCall(Platform& p, const Field<11>& call);

// ---- rebuild.cpp -- the log and the lists rebuilt, a logged record rewritten ----------------

// 160.txt rebuilt without every record whose call field is `call` (file rule 3), then
// 160frq.txt without their frequencies; the records that went, with their old numbers, in
// log order. `eachKept`, when given, sees each record that stays, by its new number, before
// it is written, and may change its bytes: a mark handed on in the same pass.
using KeptRecord = std::function<void(long kept, uint8_t* image)>;
std::vector<FoundQso> removeQsosOfCall(Platform& p, const Field<11>& call, const KeptRecord& eachKept = {});
// Which entries of a value the rebuild of a list leaves out: every one, or the first only.
enum class ListDrop { Every, First };
// A worked list rebuilt without the entries of `value` (file rule 3) and, when `appended` is
// given, with that entry at its end: one copy where a rebuild and an append took two. Returns
// the entries left out.
long rebuildListWithout(Platform& p, std::string_view listName, const WorkedEntry& value, ListDrop which,
                        const WorkedEntry* appended = nullptr);
long countListEntries(Platform& p, std::string_view listName, const WorkedEntry& value);
QsoRecord readLoggedQso(Platform& p, long record);                 // record `record` of 160.txt as it stands
void writeLoggedQso(Platform& p, long record, const QsoRecord& r); // in place, flushed
// An edited QSO (its values in the log `old`) written in place, its frequency following a new
// call, date or time.
void storeEditedQso(Platform& p, long record, const QsoRecord& old, const QsoRecord& edited);

// ---- basesort.cpp -- F4: the all-time base and the sorted log -----------------------------

// What the merge does with a QSO of the log whose call base.txt does not hold as it is.
enum class MergeStep {
  Appended, // a call not yet there: the QSO is appended
  Updated,  // a known call with another county: its record takes the new county
};
struct MergeResult {
  long appended = 0;  // records appended to base.txt
  long updated = 0;   // QSOs of the log that gave a known call another county
  long rewritten = 0; // records of base.txt rewritten with a new county
};
// What a caller sees of a merge as it runs (either may be empty).
struct MergeWatch {
  std::function<void(long)> record; // before the nth QSO of the log is read
  std::function<void(const QsoRecord&, MergeStep)> step; // each QSO appended or updated, in log order, before its write
};
// 160.txt into base.txt: each call once, at its first QSO, with the county of its last QSO;
// the log is only read.
MergeResult mergeIntoBase(Platform& p, const MergeWatch& watch = {});
struct SortResult {
  long records = 0; // records written to 160sort.txt
};
// 160sort.txt afresh: the log sorted by call; `each` sees every record before it is written.
SortResult buildSortedLog(Platform& p, const std::function<void(const QsoRecord&)>& each = {});
// The exchange sort by call, done in memory; equal calls end in the order it leaves them.
void exchangeSortByCall(std::vector<QsoRecord>& records);

// ---- newcontest.cpp -- F1: the log into the archive, the contest files emptied -----------

// F1 archives a log once: when kavrin.log ends with its whole records already (an F1 that a
// stop cut short before the files were emptied), they are not appended again.
struct ArchiveResult {
  long appended = 0;            // QSOs appended to kavrin.log
  bool archivedAlready = false; // kavrin.log ended with the log: no QSO appended
};
// True when the log holds a whole record and kavrin.log ends with its whole records.
bool logIsArchived(Platform& p);
// The log appended to kavrin.log (made when there is none), then its frequencies to
// kavrin.frq; each of the two only when the archive does not end with it already.
ArchiveResult appendLogToArchive(Platform& p);
// result.txt, 160.txt, 160sort.txt, dxcc.txt and county.txt removed and made again, empty;
// 160frq.txt removed.
void emptyContestFiles(Platform& p);

// ---- frequency.cpp -- the frequency of each QSO, in a file beside the log ------------------

// FrequencyRecord, 40 bytes, one line of text. 160frq.txt holds one for each QSO of 160.txt
// that has a frequency (the rig's at its commit), in log order; kavrin.frq the same for the
// archive kavrin.log. A QSO without one (no rig, or an older log) simply has no record.
//
//   offset width field      content
//   0      11    call       the QSO's call field
//   11     1     separator  blank
//   12     8     date       the QSO's date field
//   20     1     separator  blank
//   21     5     utc        the QSO's utc field
//   26     1     separator  blank
//   27     11    hz         the frequency in Hz, digits right-aligned, blank-padded
//   38     2     line end   byte 10 (LF), then byte 13 (CR)
//
// A record belongs to the QSO with its call, date and utc (the k-th record of such a key to
// the k-th QSO of it, in file order), never to a place in the file: so it stays with its QSO
// through a delete, an edit, the sorted log and the archive, and a record left over by a stop
// in the middle of an operation (its QSO never stored, or gone) belongs to none and counts for
// nothing (file rule 8).
constexpr int frequencyRecordLength = 40;
using FrequencyImage = std::array<uint8_t, frequencyRecordLength>;
static_assert(sizeof(FrequencyImage) == 40);
constexpr long long frequencyMaxHz = 99'999'999'999; // 11 digits
// The band as the logger knows it: a QSO keeps a frequency only within it, and the exports
// and the report give a record outside it (an older 160frq.txt) none.
constexpr long long bandLowHz = 1'810'000, bandHighHz = 2'000'000; // 160 m
constexpr bool frequencyInBand(long long hz) { return hz >= bandLowHz && hz <= bandHighHz; }

struct FrequencyRecord {
  Field<11> call;
  Field<8> date;
  Field<5> utc;
  long long hz = 0; // 1 to frequencyMaxHz
  bool operator==(const FrequencyRecord&) const = default;
};
FrequencyRecord frequencyOf(const QsoRecord& q, long long hz); // the record of q at hz
FrequencyImage encodeFrequency(const FrequencyRecord& r);
bool decodeFrequency(const uint8_t* bytes, FrequencyRecord& out); // false for a damaged record

// The sound records of a frequency file in file order; `damaged` counts the records left out
// (bytes out of place, no number, a partial end). A missing file holds none.
// `numbers` (when given) gets each one's record number in the file, from 1.
std::vector<FrequencyRecord> readFrequencyRecords(Platform& p, std::string_view name, long* damaged = nullptr,
                                                  std::vector<long>* numbers = nullptr);
// For each QSO of `qsos`, the frequency its record gives, in Hz; 0 = none. `used` (when
// given) gets, per record, the QSO it belongs to, or -1 for none.
std::vector<long long> matchFrequencies(const std::vector<QsoRecord>& qsos, const std::vector<FrequencyRecord>& records,
                                        std::vector<long>* used = nullptr);
// The frequency of each whole record of a log (160.txt, 160sort.txt, kavrin.log) from its
// frequency file, in Hz; 0 = none, or one outside the band.
std::vector<long long> readQsoFrequencies(Platform& p, std::string_view log = logFile,
                                          std::string_view frequencies = frequencyFile);

// The commit: the record of a QSO about to be appended to the log goes to the end of
// 160frq.txt first (none for a frequency outside the band), written but not synced; syncFrequencyFile, in the first idle moment
// after, puts it on disk. A stop before that may lose it: the QSO is then without a frequency.
void writeQsoFrequency(Platform& p, const QsoRecord& q, long long hz);
void syncFrequencyFile(Platform& p);
// The records of 160frq.txt replaced whole (scratch copy, flushed, renamed); no records
// remove the file. The log is never touched.
void rewriteFrequencyFile(Platform& p, const std::vector<FrequencyRecord>& records);
// After a delete of every QSO of `call` (the log rebuilt first): their records go.
void dropFrequenciesOfCall(Platform& p, const Field<11>& call);
// An edit that changes a QSO's call, date or time: its record follows it in two steps around
// the write of the log, so that a stop anywhere leaves it with its QSO. Before the log's
// write the record is doubled under the new values; after it the old one goes. Nothing
// happens when the QSO has no record or its key is the same.
void beginFrequencyEdit(Platform& p, const QsoRecord& old, const QsoRecord& edited);
void endFrequencyEdit(Platform& p, const QsoRecord& old, const QsoRecord& edited);
// F1: 160frq.txt appended to kavrin.frq (flushed), after the log went to kavrin.log.
long appendFrequenciesToArchive(Platform& p);

// What the check of 160frq.txt against the log found, and what the file should hold.
struct FrequencyCheck {
  long records = 0;  // sound records in the file
  long damaged = 0;  // records that are no record (or a partial end)
  long orphans = 0;  // sound records of no QSO of the log
  bool outOfOrder = false; // the records do not follow the log's order
  std::vector<FrequencyRecord> kept; // the records of the log's QSOs, in log order
  std::vector<std::pair<long, long long>> offBand; // record number and Hz of each outside the band
  bool sound() const { return damaged == 0 && orphans == 0 && !outOfOrder; }
};
FrequencyCheck checkFrequencyFile(Platform& p, const std::vector<QsoRecord>& log);

// ---- backup.cpp -- dated copies of the contest files ----------------------------------------

constexpr int keptBackups = 20;
// The files a backup keeps; the missing ones are left out.
extern const std::vector<std::string_view> backedUpFiles;

// Where the dated copies go: "backup" in the contest directory, or the folder of the
// backup-dir setting (an absolute path, which may be on another disk and may be a link).
std::string backupRoot(const Platform& p);
// The host's present time in UTC, for file names and time stamps.
std::tm utcNow(const Platform& platform);

// Copies the contest files into backup/<yyyy-mm-ddThhmmss>/ of the contest directory and
// keeps the newest keptBackups folders. Nothing is written when no contest file exists or
// when the newest backup holds the same bytes. A copy that cannot be written throws
// PlatformError; an incomplete copy never gets a dated name. Returns the folder name (inside
// backup/) that holds the copy, "" for none.
std::string makeBackup(Platform& p);
void backupContestFiles(Platform& p); // the same, without the name

// ---- checkpoint.cpp -- how the contest files looked when they were last found sound --------
//
// The check at start-up reads the whole log; the checkpoint spares it when nothing has
// touched the files since they were last found sound. The program follows the checked files
// from the moment the check found them sound through each change of its own
// (Platform::followed); when it ends with every one of them as it left them, it writes
// kavrin.chk: the look of each file (length, times, inode) and a sum of the whole file, and
// the newest backup copy known to hold the files. A start whose files look exactly so is
// checked by that comparison, which reads each file once without parsing it; anything else
// (a crash, an error box, another program writing a file, a copied directory, a byte changed
// under the file system) gives a look or a sum that differs, and the whole check (file rule
// 8). A kavrin.chk that cannot be read, or of an older form, is none.

// The files the check at start-up reads.
extern const std::vector<std::string_view> checkedFiles;
// A file as the checkpoint keeps it.
struct CheckedLook {
  std::string name;   // in the contest directory
  FileLook look;
  uint64_t sum = 0;     // XXH3 of the whole file, 0 for a missing or empty one
  bool operator==(const CheckedLook&) const = default;
};
struct Checkpoint {
  std::vector<CheckedLook> files;                  // the checked files
  std::string backup;                              // the newest copy known to hold the files, or ""
  std::vector<std::pair<std::string, FileLook>> backupLooks; // the files and their copies then
};
CheckedLook lookAtChecked(Platform& p, std::string_view name);
std::optional<Checkpoint> readCheckpoint(Platform& p); // none when missing or not understood
void writeCheckpoint(Platform& p, const Checkpoint& c);
// Whether the checked files look as `c` says, sums included.
bool checkpointHolds(Platform& p, const Checkpoint& c);
// From now on the checked files are followed: they are sound as they look now.
void followCheckedFiles(Platform& p);
// Every checked file followed and still as this program left it (no file is read).
bool checkedFilesAsLeft(Platform& p);
void forgetCheckedFiles(Platform& p); // a failure may have left them apart: the next start checks
// At the end of a run: the checkpoint of the files as they are, when every checked file is
// as this program left it; nothing otherwise. A failure to write it is no failure of the run.
void sealCheckpoint(Platform& p);

} // namespace kavrin
