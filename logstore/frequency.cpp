// frequency.cpp -- the frequency of each QSO, kept in 160frq.txt beside the log (and in
// kavrin.frq beside the archive): its records, how a record finds its QSO, and the writes
// that keep each record with its QSO through the commit, a delete, an edit and F1.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

#include "logstore/logstore.h"

namespace kavrin {

namespace {

// The digits fill bytes 27 to 37, so the field ends just before the line end at byte 38.
constexpr int hzOffset = 27, hzWidth = 11;

// Builds its text from errno, so a caller that closes a descriptor on the way has to keep the
// first error and put it back.
[[noreturn]] void failure(const std::string& path, const char* what) {
  throw PlatformError(std::string(what) + " " + path + ": " + std::strerror(errno));
}

// The key a record and its QSO share: call, date and utc, 24 bytes.
std::string keyOf(const Field<11>& call, const Field<8>& date, const Field<5>& utc) {
  // The views keep their padding blanks, so the three parts have fixed widths and can be joined
  // without separators: a short call cannot run into the date.
  std::string k(call.view());
  k += date.view();
  k += utc.view();
  return k;
}
std::string keyOf(const QsoRecord& q) { return keyOf(q.call, q.date, q.utc); }
std::string keyOf(const FrequencyRecord& r) { return keyOf(r.call, r.date, r.utc); }

std::string bytesOf(const std::vector<FrequencyRecord>& records) {
  std::string bytes;
  bytes.reserve(records.size() * frequencyRecordLength);
  for (const FrequencyRecord& r : records) {
    FrequencyImage img = encodeFrequency(r);
    bytes.append(reinterpret_cast<const char*>(img.data()), img.size());
  }
  return bytes;
}

// A link counts as existing even when its target is gone, because lstat looks at the name itself;
// an lstat that fails for whatever reason counts as no file.
bool exists(Platform& p, std::string_view name) {
  struct stat st{};
  return ::lstat(dataPath(p, name).c_str(), &st) == 0;
}

// Appends bytes at the end of the whole records of a file (a partial end is written over),
// flushed to disk when `sync`.
void appendRecords(Platform& p, std::string_view name, std::string_view bytes, bool sync) {
  std::string path = dataPath(p, name);
  checkFault(p, &FaultPlan::opens, &FaultPlan::failOpenAt, "open", name);
  lookBeforeChange(p, path); // the open may create it
  // Opened without O_APPEND: on Linux that flag makes pwrite ignore its offset, and a partial
  // record at the end could not be written over.
  int fd = openFile(path, O_WRONLY | O_CREAT, true);
  if (fd < 0) failure(path, "cannot open");
  struct stat st{};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    failure(path, "cannot read the size of");
  }
  // Nothing owns the descriptor here, so it is closed by hand if the check throws.
  try {
    checkFault(p, &FaultPlan::writes, &FaultPlan::failWriteAt, "write " + path, name);
  } catch (...) {
    ::close(fd);
    throw;
  }
  noteFileChange(p, path);
  // Rounds down to the last whole record: in a file of 95 bytes the write starts at 80 and covers
  // the 15 stray bytes.
  off_t at = st.st_size - st.st_size % frequencyRecordLength;
  size_t done = 0;
  while (done < bytes.size()) {
    // pwrite may take fewer bytes than asked, so each turn goes on from what is done, at the
    // matching offset.
    ssize_t w = ::pwrite(fd, bytes.data() + done, bytes.size() - done, at + static_cast<off_t>(done));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      // close may change errno, and the message should name the error of the write.
      int e = errno;
      ::close(fd);
      errno = e;
      failure(path, "cannot write");
    }
    done += static_cast<size_t>(w);
  }
  // Cuts off what is left of a partial end that the new bytes did not cover. With whole records to
  // write this does not arise; with none, a file of 95 bytes goes back to 80.
  if (st.st_size > at + static_cast<off_t>(bytes.size()) && ::ftruncate(fd, at + static_cast<off_t>(bytes.size())) != 0) {
    int e = errno;
    ::close(fd);
    errno = e;
    failure(path, "cannot write");
  }
  noteFileChanged(p, path, fd);
  if (sync) ++p.fileSyncs;
  bool failed = sync && ::fdatasync(fd) != 0;
  // close stands first in the expression: after a failed flush the other order would skip it and
  // leak the descriptor.
  failed = ::close(fd) != 0 || failed;
  if (failed) failure(path, "cannot save");
  if (!sync) p.unsyncedFiles.insert(path); // file rule 7: flushed in the first idle turn
}

} // namespace

FrequencyRecord frequencyOf(const QsoRecord& q, long long hz) { return {q.call, q.date, q.utc, hz}; }

FrequencyImage encodeFrequency(const FrequencyRecord& r) {
  FrequencyImage img;
  img.fill(' ');
  std::memcpy(img.data(), r.call.b.data(), 11);
  std::memcpy(img.data() + 12, r.date.b.data(), 8);
  std::memcpy(img.data() + 21, r.utc.b.data(), 5);
  std::string digits = std::to_string(r.hz);
  // The copy below counts back from the field's end, so more than 11 digits would run into the utc
  // field. Values up to frequencyMaxHz pass uncut.
  if (digits.size() > static_cast<size_t>(hzWidth)) digits = digits.substr(digits.size() - hzWidth);
  // Right-aligned: 1825000 has 7 digits and starts at 27 + 11 - 7 = 31, leaving bytes 27 to 30
  // blank.
  std::memcpy(img.data() + hzOffset + hzWidth - digits.size(), digits.data(), digits.size());
  img[38] = 10;
  img[39] = 13;
  return img;
}

// Strict on purpose of the layout: text, separators, line end and number must all fit, and `out`
// is changed only when they do.
bool decodeFrequency(const uint8_t* b, FrequencyRecord& out) {
  for (int i = 0; i < 38; ++i)
    if (b[i] < 32 || b[i] > 126) return false;
  if (b[11] != ' ' || b[20] != ' ' || b[26] != ' ' || b[38] != 10 || b[39] != 13) return false;
  long long hz = 0;
  int i = hzOffset;
  while (i < hzOffset + hzWidth && b[i] == ' ') ++i;
  // A field of blanks holds no number.
  if (i == hzOffset + hzWidth) return false;
  for (; i < hzOffset + hzWidth; ++i) {
    // Blanks are accepted only before the digits, so a left-aligned number is refused too. Eleven
    // digits at most cannot overflow hz.
    if (b[i] < '0' || b[i] > '9') return false;
    hz = hz * 10 + (b[i] - '0');
  }
  // Zero is refused because matchFrequencies uses 0 for a QSO without a frequency.
  if (hz <= 0) return false;
  FrequencyRecord r;
  std::memcpy(r.call.b.data(), b, 11);
  std::memcpy(r.date.b.data(), b + 12, 8);
  std::memcpy(r.utc.b.data(), b + 21, 5);
  r.hz = hz;
  out = r;
  return true;
}

std::vector<FrequencyRecord> readFrequencyRecords(Platform& p, std::string_view name, long* damaged,
                                                  std::vector<long>* numbers) {
  std::string bytes = readWholeFile(p, name);
  std::vector<FrequencyRecord> records;
  long bad = 0;
  size_t whole = bytes.size() / frequencyRecordLength;
  records.reserve(whole);
  for (size_t n = 0; n < whole; ++n) {
    FrequencyRecord r;
    if (decodeFrequency(reinterpret_cast<const uint8_t*>(bytes.data()) + n * frequencyRecordLength, r)) {
      records.push_back(r);
      // Numbers count the damaged records as well: with the second of three damaged, the two sound
      // ones get 1 and 3. The vector is added to, not cleared first.
      if (numbers) numbers->push_back(static_cast<long>(n) + 1);
    } else {
      ++bad;
    }
  }
  // A partial end counts as one damaged record, whatever its length.
  if (bytes.size() % frequencyRecordLength != 0) ++bad;
  if (damaged) *damaged = bad;
  return records;
}

std::vector<long long> matchFrequencies(const std::vector<QsoRecord>& qsos, const std::vector<FrequencyRecord>& records,
                                        std::vector<long>* used) {
  std::vector<long long> hz(qsos.size(), 0);
  // Sized before the early return, so the caller finds one element per record in either case.
  if (used) used->assign(records.size(), -1);
  if (records.empty()) return hz;
  // The QSOs of each key in log order; the k-th record of a key takes the k-th of them.
  std::map<std::string, std::vector<long>> byKey;
  for (size_t i = 0; i < qsos.size(); ++i) byKey[keyOf(qsos[i])].push_back(static_cast<long>(i));
  std::map<std::string, size_t> taken;
  for (size_t j = 0; j < records.size(); ++j) {
    auto it = byKey.find(keyOf(records[j]));
    if (it == byKey.end()) continue;
    size_t& k = taken[it->first];
    // More records than QSOs under one key: with two QSOs and three records, the first two records
    // are matched in order and the third keeps -1.
    if (k >= it->second.size()) continue;
    long qso = it->second[k++];
    hz[static_cast<size_t>(qso)] = records[j].hz;
    if (used) (*used)[j] = qso;
  }
  return hz;
}

std::vector<long long> readQsoFrequencies(Platform& p, std::string_view log, std::string_view frequencies) {
  std::vector<FrequencyRecord> records = readFrequencyRecords(p, frequencies);
  std::string bytes = readWholeFile(p, log);
  std::vector<QsoRecord> qsos;
  size_t whole = bytes.size() / qsoRecordLength;
  qsos.reserve(whole);
  for (size_t n = 0; n < whole; ++n)
    qsos.push_back(decodeQso(reinterpret_cast<const uint8_t*>(bytes.data()) + n * qsoRecordLength));
  std::vector<long long> hz = matchFrequencies(qsos, records);
  // Filtered after the matching, so a record outside the band still uses up its QSO and the later
  // records of the same key do not move up to the wrong one.
  for (long long& f : hz)
    if (!frequencyInBand(f)) f = 0;
  return hz;
}

void writeQsoFrequency(Platform& p, const QsoRecord& q, long long hz) {
  // Both ends of the band count as inside: 1810000 is written, 1809999 is not, and the QSO then
  // simply has no record.
  if (!frequencyInBand(hz)) return;
  FrequencyImage img = encodeFrequency(frequencyOf(q, hz));
  appendRecords(p, frequencyFile, {reinterpret_cast<const char*>(img.data()), img.size()}, false);
}

void syncFrequencyFile(Platform& p) {
  std::string path = dataPath(p, frequencyFile);
  int fd = openFile(path, O_RDONLY, true);
  if (fd < 0) {
    // No file means that there is nothing to flush.
    if (errno == ENOENT) return;
    failure(path, "cannot open");
  }
  ++p.fileSyncs;
  bool failed = ::fdatasync(fd) != 0;
  failed = ::close(fd) != 0 || failed;
  if (failed) failure(path, "cannot save");
  // Reached only after a successful flush, so a failed one leaves the path listed as unsynced.
  p.unsyncedFiles.erase(path);
}

void rewriteFrequencyFile(Platform& p, const std::vector<FrequencyRecord>& records) {
  if (records.empty()) {
    // No records are stored as no file, not as an empty one; removing is skipped when there is
    // nothing to remove.
    if (exists(p, frequencyFile)) removeFile(p, frequencyFile);
    return;
  }
  writeWholeFile(p, frequencyFile, bytesOf(records));
}

void dropFrequenciesOfCall(Platform& p, const Field<11>& call) {
  if (!exists(p, frequencyFile)) return;
  std::vector<FrequencyRecord> records = readFrequencyRecords(p, frequencyFile);
  std::vector<FrequencyRecord> kept;
  kept.reserve(records.size());
  for (const FrequencyRecord& r : records)
    if (r.call != call) kept.push_back(r);
  // Without a record of this call the file is not touched. When it is rewritten, damaged records
  // go as well, since the reader returned only the sound ones.
  if (kept.size() != records.size()) rewriteFrequencyFile(p, kept);
}

namespace {

// The first record of the old QSO's key, when the edit changes the key; -1 for none.
long editedRecord(const std::vector<FrequencyRecord>& records, const QsoRecord& old, const QsoRecord& edited) {
  // An edit of other fields, such as the county, keeps the key: both steps then leave the file
  // alone.
  if (keyOf(old) == keyOf(edited)) return -1;
  const std::string key = keyOf(old);
  for (size_t j = 0; j < records.size(); ++j)
    if (keyOf(records[j]) == key) return static_cast<long>(j);
  return -1;
}

} // namespace

void beginFrequencyEdit(Platform& p, const QsoRecord& old, const QsoRecord& edited) {
  if (!exists(p, frequencyFile)) return;
  std::vector<FrequencyRecord> records = readFrequencyRecords(p, frequencyFile);
  long j = editedRecord(records, old, edited);
  if (j < 0) return;
  FrequencyRecord moved = frequencyOf(edited, records[static_cast<size_t>(j)].hz);
  // The double goes right behind the old record, so the file keeps the log's order once the old
  // one is erased.
  records.insert(records.begin() + j + 1, moved);
  rewriteFrequencyFile(p, records);
}

void endFrequencyEdit(Platform& p, const QsoRecord& old, const QsoRecord& edited) {
  if (!exists(p, frequencyFile)) return;
  // Read afresh, because beginFrequencyEdit has rewritten the file since. The search is by the old
  // key, so it finds the old record and not its double.
  std::vector<FrequencyRecord> records = readFrequencyRecords(p, frequencyFile);
  long j = editedRecord(records, old, edited);
  if (j < 0) return;
  records.erase(records.begin() + j);
  rewriteFrequencyFile(p, records);
}

long appendFrequenciesToArchive(Platform& p) {
  if (!exists(p, frequencyFile)) return 0;
  std::vector<FrequencyRecord> records = readFrequencyRecords(p, frequencyFile);
  if (records.empty()) return 0;
  std::string bytes = bytesOf(records);
  // An append that a stop cut short: the archive holds the start of these records already
  // (the append writes over a part of a record at the end).
  long long resumed = cutShortAppendAt(p, archiveFrequencyFile, frequencyFile, static_cast<long long>(bytes.size()),
                                       frequencyRecordLength);
  if (resumed >= 0) {
    struct stat st{};
    long long whole = ::lstat(dataPath(p, archiveFrequencyFile).c_str(), &st) == 0
                          ? st.st_size - st.st_size % frequencyRecordLength : resumed;
    // Drops what the archive holds already. Say three records (120 bytes) were being appended at
    // 400 and the archive stopped at 455 bytes: whole is 440, so the first 40 bytes go and the
    // other 80 are written from 440 on.
    bytes.erase(0, static_cast<size_t>(whole - resumed));
  }
  appendRecords(p, archiveFrequencyFile, bytes, true);
  // Counts the records of 160frq.txt, including those that an earlier append had already brought
  // over.
  return static_cast<long>(records.size());
}

FrequencyCheck checkFrequencyFile(Platform& p, const std::vector<QsoRecord>& log) {
  FrequencyCheck c;
  // A missing file gives the empty result, which counts as sound.
  if (!exists(p, frequencyFile)) return c;
  std::vector<long> numbers;
  std::vector<FrequencyRecord> records = readFrequencyRecords(p, frequencyFile, &c.damaged, &numbers);
  c.records = static_cast<long>(records.size());
  // Reported apart from the other findings: a frequency outside the band does not make sound()
  // false, and its record still goes into `kept` when it has a QSO.
  for (size_t j = 0; j < records.size(); ++j)
    if (!frequencyInBand(records[j].hz)) c.offBand.push_back({numbers[j], records[j].hz});
  std::vector<long> used;
  std::vector<long long> hz = matchFrequencies(log, records, &used);
  long last = -1;
  for (long qso : used) {
    if (qso < 0) {
      ++c.orphans;
      continue;
    }
    // `used` runs in file order, so a QSO index below the one before shows a record out of place:
    // 0, 2, 1 is caught at the 1. Orphans are passed over and leave `last` as it was.
    if (qso < last) c.outOfOrder = true;
    last = qso;
  }
  // Walking the log instead of the records puts `kept` in log order, whatever order the file had.
  for (size_t i = 0; i < log.size(); ++i)
    if (hz[i] > 0) c.kept.push_back(frequencyOf(log[i], hz[i]));
  return c;
}

} // namespace kavrin
