// filecheck.cpp -- the rules the contest files keep (whole records with their separators and
// line ends, the multiplier marks of analysis.h with one list entry per mark, result.txt
// following the file lengths), every broken one found by file and record, and the plan that
// rebuilds the marks, lists and score from the log.
#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <map>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "analysis/analysis.h"

namespace kavrin {

namespace {

// The blank separators of a QsoRecord image, as a table by offset (the check reads every byte
// of every record at each start): the bytes before the line end that no field fills.
constexpr std::array<bool, qsoRecordLength> separatorTable = [] {
  QsoRecord q;
  auto fill = [](auto&... field) { (field.b.fill('#'), ...); };
  fill(q.call, q.dxcc, q.dxccMark, q.date, q.utc, q.qrg, q.mode, q.rstSent, q.rstRcvd, q.county, q.countyMark, q.suffix);
  const QsoImage img = encodeQso(q);
  std::array<bool, qsoRecordLength> t{};
  for (int i = 0; i < qsoAt.lineEnd; ++i) t[static_cast<size_t>(i)] = img[static_cast<size_t>(i)] == ' ';
  return t;
}();
static_assert(std::count(separatorTable.begin(), separatorTable.end(), true) == 18);

bool isSeparator(int offset) { return separatorTable[static_cast<size_t>(offset)]; }

std::string byteText(uint8_t b) {
  char buf[16];
  if (b >= 32 && b <= 126)
    std::snprintf(buf, sizeof buf, "\"%c\"", static_cast<char>(b));
  else
    std::snprintf(buf, sizeof buf, "0x%02X", b);
  return buf;
}

std::string quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

std::string codeText(const WorkedEntry& e) { return e.blank() ? "(blank)" : quoted(e.text()); }

std::string plural(long n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

std::string listOfNumbers(const std::vector<long>& numbers) {
  std::string s;
  for (size_t i = 0; i < numbers.size(); ++i) s += (i ? ", " : "") + std::to_string(numbers[i]);
  return s;
}

struct ListFile {
  std::vector<long> numbers;
  std::vector<WorkedEntry> entries;
  long long length = 0; // bytes of the file
};

// The entries of dxcc.txt or county.txt; a partial entry or one with bytes that are no text
// is reported and left out.
ListFile readListFile(Platform& p, std::string_view name, std::vector<Problem>& problems) {
  std::string bytes = readWholeFile(p, name);
  ListFile list;
  list.length = static_cast<long long>(bytes.size());
  long whole = static_cast<long>(bytes.size() / workedEntryLength);
  for (long n = 1; n <= whole; ++n) {
    std::string_view e(bytes.data() + (n - 1) * workedEntryLength, workedEntryLength);
    auto bad = std::find_if(e.begin(), e.end(), [](char c) { return c < 32 || c > 126; });
    if (bad != e.end()) {
      problems.push_back({std::string(name), n,
                          "byte " + byteText(static_cast<uint8_t>(*bad)) + " is no text; the entry is damaged", true});
      continue;
    }
    list.numbers.push_back(n);
    list.entries.emplace_back(e);
  }
  if (auto rest = bytes.size() % workedEntryLength; rest != 0)
    problems.push_back({std::string(name), whole + 1,
                        "partial entry of " + plural(static_cast<long>(rest), "byte", "bytes") + " at the end of the file",
                        true});
  return list;
}

// How many entries of a code a list may hold, where that is not simply one per mark.
struct EntryRange {
  size_t least = 0, most = 0;
};

// Compares a worked list with the entries the marks of the log call for, code by code: the
// order may differ (a delete or an edit appends the entry that passes on), the number of
// entries per code may not, except where `ranges` allows a span.
void compareList(std::string_view name, const ListFile& actual, const std::vector<WorkedEntry>& expected,
                 const std::vector<size_t>& expectedFrom, const QsoFile& log,
                 const std::map<WorkedEntry, EntryRange>& ranges, bool county, std::vector<Problem>& problems) {
  std::map<WorkedEntry, std::vector<size_t>> want, have;
  for (size_t i = 0; i < expected.size(); ++i) want[expected[i]].push_back(i);
  for (size_t i = 0; i < actual.entries.size(); ++i) have[actual.entries[i]].push_back(i);
  auto rangeOf = [&](const WorkedEntry& code) {
    auto r = ranges.find(code);
    if (r != ranges.end()) return r->second;
    size_t n = want.count(code) ? want[code].size() : 0;
    return EntryRange{n, n};
  };
  const std::string why = " (a pair under T0 or X5 whose code is listed for another entity may count "
                          "without an entry)";
  std::vector<Problem> found;
  for (auto& [code, at] : have) {
    EntryRange range = rangeOf(code);
    for (size_t k = range.most; k < at.size(); ++k) {
      std::string text;
      if (range.most == 0)
        text = codeText(code) + " is listed, but no QSO of the log counts it";
      else
        text = codeText(code) + " is listed " + plural(static_cast<long>(at.size()), "time", "times") +
               ", the log counts it " + plural(static_cast<long>(range.most), "time", "times");
      if (county && ranges.count(code)) text += why;
      found.push_back({std::string(name), actual.numbers[at[k]], text, true});
    }
  }
  for (auto& [code, at] : want) {
    size_t got = have.count(code) ? have[code].size() : 0;
    EntryRange range = rangeOf(code);
    for (size_t k = got; k < range.least && k < at.size(); ++k) {
      size_t from = expectedFrom[at[k]];
      std::string text = codeText(code) + " is missing: 160.txt record " + std::to_string(log.numbers[from]) +
                         " counts it";
      if (county) text += " under " + codeText(log.records[from].dxcc);
      found.push_back({std::string(name), 0, text, true});
    }
  }
  std::stable_sort(found.begin(), found.end(), [](const Problem& a, const Problem& b) {
    return (a.record == 0 ? 1L << 40 : a.record) < (b.record == 0 ? 1L << 40 : b.record);
  });
  problems.insert(problems.end(), found.begin(), found.end());
}

// The entries the T0/X5 rule (analysis.h) allows each code with pairs under T0 or X5: one per
// pair of a valid entity (and at least one), up to one per pair.
std::map<WorkedEntry, EntryRange> countyRanges(const QsoFile& log) {
  std::map<WorkedEntry, std::pair<size_t, size_t>> pairs; // code: valid pairs, T0/X5 pairs
  std::set<std::pair<WorkedEntry, WorkedEntry>> seen;
  for (const QsoRecord& r : log.records) {
    if (r.county.blank() || !seen.insert({r.dxcc, r.county}).second) continue;
    auto& [valid, invalid] = pairs[r.county];
    ++(isInvalidEntity(r.dxcc.text()) ? invalid : valid);
  }
  std::map<WorkedEntry, EntryRange> ranges;
  for (auto& [code, n] : pairs)
    if (n.second > 0) ranges[code] = {std::max<size_t>(n.first, 1), n.first + n.second};
  return ranges;
}

void checkMarks(const QsoFile& log, const MarkPlan& plan, std::vector<Problem>& problems) {
  std::map<WorkedEntry, long> firstOfEntity;
  std::map<std::pair<WorkedEntry, WorkedEntry>, long> firstOfPair;
  for (size_t i = 0; i < log.records.size(); ++i) {
    const QsoRecord& r = log.records[i];
    long n = log.numbers[i];
    firstOfEntity.emplace(r.dxcc, n);
    if (!r.county.blank()) firstOfPair.emplace(std::pair(r.dxcc, r.county), n);
    char dm = r.dxccMark[0], cm = r.countyMark[0];
    if (dm == plan.dxccMark[i] && cm == plan.countyMark[i]) continue;
    std::string entity = codeText(r.dxcc);
    if (dm != plan.dxccMark[i]) {
      std::string text = "dxccMark " + quoted(std::string(1, dm)) + ", but ";
      if (plan.dxccMark[i] == '2')
        text += "it is the first QSO of entity " + entity;
      else
        text += "entity " + entity + " was first worked in record " + std::to_string(firstOfEntity[r.dxcc]);
      problems.push_back({logFile, n, text + ": " + quoted(std::string(1, plan.dxccMark[i])) + " expected", true});
    }
    if (cm != plan.countyMark[i]) {
      std::string text = "countyMark " + quoted(std::string(1, cm)) + ", but ";
      if (r.county.blank())
        text += "the QSO has no county";
      else if (plan.countyMark[i] == '1')
        text += "it is the first QSO of county " + codeText(r.county) + " under " + entity;
      else
        text += "county " + codeText(r.county) + " under " + entity + " was first worked in record " +
                std::to_string(firstOfPair[{r.dxcc, r.county}]);
      problems.push_back({logFile, n, text + ": " + quoted(std::string(1, plan.countyMark[i])) + " expected", true});
    }
  }
}

void checkResult(Platform& p, const ResultRecord& want, std::vector<Problem>& problems) {
  std::string bytes = readWholeFile(p, resultFile);
  ResultRecord have; // an empty or missing file reads as all zeros
  if (!bytes.empty() && bytes.size() != resultRecordLength) {
    problems.push_back({resultFile, 0,
                        plural(static_cast<long>(bytes.size()), "byte", "bytes") + ", not one record of 14", true});
    return;
  }
  if (!bytes.empty()) have = decodeResult(reinterpret_cast<const uint8_t*>(bytes.data()));
  struct Item {
    const char* field;
    long stored, counted;
    std::string source;
  };
  const Item items[] = {
      {"qsoCount", have.qsoCount, want.qsoCount, "160.txt holds " + plural(want.qsoCount, "QSO", "QSOs")},
      {"dxccCount", have.dxccCount, want.dxccCount, "dxcc.txt holds " + plural(want.dxccCount, "entry", "entries")},
      {"dxccMulti", have.dxccMulti, want.dxccMulti, "twice the entities are " + std::to_string(want.dxccMulti)},
      {"countyCount", have.countyCount, want.countyCount,
       "county.txt holds " + plural(want.countyCount, "entry", "entries")},
      {"countyMulti", have.countyMulti, want.countyMulti, "the counties are " + std::to_string(want.countyMulti)},
      {"points", have.points, want.points, "the counts give " + std::to_string(want.points)},
  };
  for (const Item& it : items)
    if (it.stored != it.counted)
      problems.push_back({resultFile, 0, std::string(it.field) + " is " + std::to_string(it.stored) + ", " + it.source,
                          true});
}

} // namespace

ResultRecord countedResult(Platform& p) {
  auto lengthOf = [&](std::string_view name) {
    return static_cast<long long>(readWholeFile(p, name).size());
  };
  return countedResult(lengthOf(logFile), lengthOf(dxccListFile), lengthOf(countyListFile));
}

std::string problemText(const Problem& q) {
  return q.file + (q.record > 0 ? " record " + std::to_string(q.record) : std::string()) + ": " + q.text;
}

std::vector<std::string> recordDamage(const uint8_t* image) {
  std::vector<std::string> out;
  int nuls = 0, firstNul = -1, badText = 0, firstBadText = -1, badSeparators = 0, firstBadSeparator = -1;
  for (int i = 0; i < qsoAt.lineEnd; ++i) {
    uint8_t b = image[i];
    if (b == 0) {
      if (nuls++ == 0) firstNul = i;
    } else if (isSeparator(i)) {
      if (b != ' ' && badSeparators++ == 0) firstBadSeparator = i;
    } else if (b < 32 || b > 126) {
      if (badText++ == 0) firstBadText = i;
    }
  }
  auto more = [](int n) { return n > 1 ? " (and " + std::to_string(n - 1) + " more)" : std::string(); };
  if (nuls) out.push_back("NUL byte at offset " + std::to_string(firstNul) + more(nuls));
  if (badText)
    out.push_back("non-printable byte " + byteText(image[firstBadText]) + " at offset " + std::to_string(firstBadText) +
                  more(badText));
  if (badSeparators)
    out.push_back("separator at offset " + std::to_string(firstBadSeparator) + " is " +
                  byteText(image[firstBadSeparator]) + ", not a blank" + more(badSeparators));
  const uint8_t* end = image + qsoAt.lineEnd;
  if (end[0] != lineFeed || end[1] != carriageReturn)
    out.push_back("line end is " + byteText(end[0]) + " " + byteText(end[1]) + ", not LF CR");
  return out;
}

QsoFile readQsoFile(Platform& p, std::string_view name) {
  std::string bytes = readWholeFile(p, name);
  QsoFile f;
  f.length = static_cast<long long>(bytes.size());
  f.wholeRecords = static_cast<long>(bytes.size() / qsoRecordLength);
  for (long n = 1; n <= f.wholeRecords; ++n) {
    auto image = reinterpret_cast<const uint8_t*>(bytes.data()) + (n - 1) * qsoRecordLength;
    std::vector<std::string> damage = recordDamage(image);
    if (damage.empty()) {
      f.numbers.push_back(n);
      f.records.push_back(decodeQso(image));
      continue;
    }
    std::string text;
    for (size_t i = 0; i < damage.size(); ++i) text += (i ? "; " : "") + damage[i];
    f.damage.push_back({std::string(name), n, text, true});
  }
  if (auto rest = bytes.size() % qsoRecordLength; rest != 0)
    f.damage.push_back({std::string(name), f.wholeRecords + 1,
                        "partial record of " + plural(static_cast<long>(rest), "byte", "bytes") + " at the end of the file",
                        true});
  f.bytes = std::move(bytes);
  return f;
}

namespace {

// Whether one of the first records of the log is sound: the first, as a rule, so that a sound
// log of any length is answered without reading it all. False also when it cannot be read
// (the whole reading then says why).
bool soundRecordAtStart(Platform& p) {
  int fd = openFile(dataPath(p, logFile), O_RDONLY, true);
  if (fd < 0) return false;
  constexpr int looked = 64;
  std::array<uint8_t, qsoRecordLength * looked> bytes{};
  ssize_t n = 0;
  do n = ::pread(fd, bytes.data(), bytes.size(), 0);
  while (n < 0 && errno == EINTR);
  ::close(fd);
  for (ssize_t at = 0; at + qsoRecordLength <= n; at += qsoRecordLength)
    if (recordDamage(bytes.data() + at).empty()) return true;
  return false;
}

} // namespace

std::string notALogReason(Platform& p) {
  if (soundRecordAtStart(p)) return "";
  QsoFile log = readQsoFile(p, logFile);
  if (log.length == 0 || !log.records.empty()) return "";
  if (log.wholeRecords == 0) {
    // Less than a record: the beginning of a first QSO that a stop cut short is set aside at
    // start like any partial record; other bytes are no beginning of a record.
    std::string image = log.bytes;
    image.resize(qsoRecordLength - 2, ' ');
    image += "\n\r";
    if (recordDamage(reinterpret_cast<const uint8_t*>(image.data())).empty()) return "";
  }
  return problemText(log.damage.front());
}

namespace {

bool twoDigits(std::string_view s, size_t at, int& v) {
  if (!std::isdigit(static_cast<unsigned char>(s[at])) || !std::isdigit(static_cast<unsigned char>(s[at + 1])))
    return false;
  v = (s[at] - '0') * 10 + (s[at + 1] - '0');
  return true;
}

} // namespace

bool parseQsoDate(const Field<8>& date, QsoTime& t, std::string& why) {
  std::string_view d = date.view();
  int yy = 0;
  if (d[2] != '.' || d[5] != '.' || !twoDigits(d, 0, t.day) || !twoDigits(d, 3, t.month) || !twoDigits(d, 6, yy)) {
    why = "date " + quoted(date.text()) + " is not dd.mm.yy";
    return false;
  }
  t.year = 2000 + yy;
  static const int monthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = t.year % 4 == 0; // 2000-2099
  if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > monthDays[t.month - 1] ||
      (t.month == 2 && t.day == 29 && !leap)) {
    why = "date " + quoted(date.text()) + " is no day of the calendar";
    return false;
  }
  return true;
}

bool parseQsoUtc(const Field<5>& utc, QsoTime& t, std::string& why) {
  std::string_view u = utc.view();
  if (u[2] != ':' || !twoDigits(u, 0, t.hour) || !twoDigits(u, 3, t.minute) || t.hour > 23 || t.minute > 59) {
    why = "time " + quoted(utc.text()) + " is not hh:mm";
    return false;
  }
  return true;
}

bool parseQsoTime(const QsoRecord& r, QsoTime& t, std::string& why) {
  return parseQsoDate(r.date, t, why) && parseQsoUtc(r.utc, t, why);
}

namespace {

// 160frq.txt against the log: records of no QSO, damaged ones, and an order not the log's.
void checkFrequencies(Platform& p, const QsoFile& log, std::vector<Problem>& problems) {
  FrequencyCheck c = checkFrequencyFile(p, log.records);
  if (c.damaged)
    problems.push_back({frequencyFile, 0, plural(c.damaged, "record is", "records are") + " damaged", true});
  if (c.orphans)
    problems.push_back({frequencyFile, 0, plural(c.orphans, "record belongs", "records belong") + " to no QSO of the log", true});
  if (c.outOfOrder) problems.push_back({frequencyFile, 0, "the records do not follow the order of the log", true});
}

} // namespace

std::vector<Problem> checkRepairable(Platform& p, const QsoFile& log) {
  std::vector<Problem> problems = log.damage;
  MarkPlan plan = planMarks(log.records);
  checkMarks(log, plan, problems);
  ListFile dxcc = readListFile(p, dxccListFile, problems);
  compareList(dxccListFile, dxcc, plan.dxccList, plan.dxccListFrom, log, {}, false, problems);
  ListFile county = readListFile(p, countyListFile, problems);
  compareList(countyListFile, county, plan.countyList, plan.countyListFrom, log, countyRanges(log), true, problems);
  try {
    checkResult(p, countedResult(log.length, dxcc.length, county.length), problems);
  } catch (const PlatformError& e) {
    problems.push_back({resultFile, 0, e.what(), false});
  }
  checkFrequencies(p, log, problems);
  // A partial last record of base.txt (an F4 or an import cut short) would become a damaged
  // record under the next append; the length tells it without reading the base.
  struct stat st{};
  if (::lstat(dataPath(p, baseFile).c_str(), &st) == 0 && S_ISREG(st.st_mode))
    if (long rest = static_cast<long>(st.st_size % qsoRecordLength); rest != 0)
      problems.push_back({baseFile, static_cast<long>(st.st_size / qsoRecordLength) + 1,
                          "partial record of " + plural(rest, "byte", "bytes") + " at the end of the file", true});
  return problems;
}

std::vector<Problem> checkContestFiles(Platform& p) {
  QsoFile log = readQsoFile(p, logFile);
  std::vector<Problem> repairable = checkRepairable(p, log);
  // The dates follow the damage of the records and come before the marks.
  auto marksFrom = repairable.begin() + static_cast<long>(log.damage.size());
  std::vector<Problem> problems(repairable.begin(), marksFrom);
  for (size_t i = 0; i < log.records.size(); ++i) {
    QsoTime t;
    std::string why;
    if (!parseQsoTime(log.records[i], t, why)) problems.push_back({logFile, log.numbers[i], why, false});
  }
  problems.insert(problems.end(), marksFrom, repairable.end());

  // The base and the sorted log are not rebuilt from the log; their damage is reported.
  QsoFile base = readQsoFile(p, baseFile);
  for (Problem q : base.damage) {
    if (q.record > base.wholeRecords) continue; // its partial end is among the repairable ones
    q.repairable = false;
    problems.push_back(q);
  }
  std::map<Field<11>, long> calls;
  for (size_t i = 0; i < base.records.size(); ++i) {
    auto [at, fresh] = calls.emplace(base.records[i].call, base.numbers[i]);
    if (!fresh)
      problems.push_back({baseFile, base.numbers[i],
                          quoted(base.records[i].call.text()) + " is already in record " + std::to_string(at->second),
                          false});
  }
  for (Problem q : readQsoFile(p, sortedLogFile).damage) {
    q.repairable = false;
    problems.push_back(q);
  }
  // A rig off the band when an older logger stored the QSO: the exports give it none. The
  // line is the operator's to correct or remove; nothing here changes it.
  for (auto [record, hz] : checkFrequencyFile(p, log.records).offBand)
    problems.push_back({frequencyFile, record,
                        std::to_string(hz) + " Hz is outside the band (" + std::to_string(bandLowHz / 1000) + "-" +
                            std::to_string(bandHighHz / 1000) + " kHz): the exports give its QSO none",
                        false});
  return problems;
}

bool RepairPlan::writes() const {
  return std::any_of(steps.begin(), steps.end(), [](const RepairStep& s) { return s.write; });
}

RepairPlan planRepair(Platform& p, const QsoFile& log, const std::vector<Problem>& problems, DamagedRecords damaged) {
  auto problemIn = [&](std::string_view file) {
    return std::any_of(problems.begin(), problems.end(),
                       [&](const Problem& q) { return q.repairable && q.file == file; });
  };
  auto listBytes = [](const std::vector<WorkedEntry>& list) {
    std::string s;
    for (const WorkedEntry& e : list) s += e.view();
    return s;
  };
  RepairPlan plan;
  plan.setAside = static_cast<long>(log.length % qsoRecordLength);
  std::string dxccNow = readWholeFile(p, dxccListFile), countyNow = readWholeFile(p, countyListFile);
  RepairStep logStep{logFile, {}, {}, false}, dxccStep{dxccListFile, dxccNow, {}, false},
      countyStep{countyListFile, countyNow, {}, false};

  if (damaged == DamagedRecords::Keep) {
    // Only a partial last record goes; the whole records stay byte for byte, and with them the
    // marks and lists, which cannot be planned without the damaged records.
    logStep.bytes = log.bytes.substr(0, static_cast<size_t>(log.wholeRecords) * qsoRecordLength);
    logStep.what = "partial last record of " + plural(plan.setAside, "byte", "bytes") + " set aside";
    logStep.write = plan.setAside != 0;
  } else {
    MarkPlan marks = planMarks(log.records);
    for (size_t i = 0; i < log.records.size(); ++i) {
      QsoRecord r = log.records[i];
      if (r.dxccMark[0] != marks.dxccMark[i] || r.countyMark[0] != marks.countyMark[i])
        plan.remarked.push_back(log.numbers[i]);
      r.dxccMark = std::string(1, marks.dxccMark[i]);
      r.countyMark = std::string(1, marks.countyMark[i]);
      QsoImage img = encodeQso(r);
      logStep.bytes.append(reinterpret_cast<const char*>(img.data()), img.size());
    }
    for (const Problem& q : log.damage) plan.dropped.push_back(q.record);
    logStep.what = "marks set anew";
    if (!plan.remarked.empty())
      logStep.what +=
          " on " + std::string(plan.remarked.size() == 1 ? "record " : "records ") + listOfNumbers(plan.remarked);
    if (!plan.dropped.empty()) logStep.what += "; damaged records " + listOfNumbers(plan.dropped) + " left out";
    logStep.write = problemIn(logFile) && logStep.bytes != log.bytes;
    // A list that keeps its rules stays as it is, in the order the deletes and edits gave it.
    dxccStep.bytes = listBytes(marks.dxccList);
    dxccStep.write = problemIn(dxccListFile) && dxccStep.bytes != dxccNow;
    if (!dxccStep.write) dxccStep.bytes = dxccNow;
    countyStep.bytes = listBytes(marks.countyList);
    countyStep.write = problemIn(countyListFile) && countyStep.bytes != countyNow;
    if (!countyStep.write) countyStep.bytes = countyNow;
  }
  if (!logStep.write) logStep.bytes = log.bytes;
  auto entryCount = [](const std::string& s) { return static_cast<long>(s.size() / workedEntryLength); };
  dxccStep.what = plural(entryCount(dxccStep.bytes), "entry", "entries");
  countyStep.what = plural(entryCount(countyStep.bytes), "entry", "entries");

  // The score of the files as the repair leaves them, counted as the logger counts them.
  RepairStep resultStep{resultFile, readWholeFile(p, resultFile), {}, false};
  try {
    ResultRecord result = countedResult(static_cast<long long>(logStep.bytes.size()),
                                        static_cast<long long>(dxccStep.bytes.size()),
                                        static_cast<long long>(countyStep.bytes.size()));
    auto image = encodeResult(result);
    std::string bytes(reinterpret_cast<const char*>(image.data()), image.size());
    bool others = logStep.write || dxccStep.write || countyStep.write;
    resultStep.write = (problemIn(resultFile) || others) && bytes != resultStep.bytes;
    if (resultStep.write) resultStep.bytes = bytes;
    resultStep.what = plural(result.qsoCount, "QSO", "QSOs") + ", " + plural(result.dxccCount, "entity", "entities") +
                      ", " + plural(result.countyCount, "county", "counties") + ", " +
                      plural(result.points, "point", "points");
  } catch (const PlatformError& e) {
    resultStep.what = e.what(); // too long to count: the logger itself stops at the next score
  }
  // The frequencies follow the QSOs that stay; with damaged records kept they stay as they are.
  RepairStep frequencyStep{frequencyFile, readWholeFile(p, frequencyFile), {}, false};
  if (damaged == DamagedRecords::Drop && problemIn(frequencyFile)) {
    FrequencyCheck c = checkFrequencyFile(p, log.records);
    std::string bytes;
    for (const FrequencyRecord& r : c.kept) {
      FrequencyImage img = encodeFrequency(r);
      bytes.append(reinterpret_cast<const char*>(img.data()), img.size());
    }
    frequencyStep.write = bytes != frequencyStep.bytes;
    frequencyStep.bytes = bytes;
  }
  frequencyStep.what = plural(static_cast<long>(frequencyStep.bytes.size() / frequencyRecordLength), "frequency", "frequencies");
  // Of base.txt only a partial end goes; it is read only then.
  RepairStep baseStep{baseFile, {}, "unchanged", false};
  if (problemIn(baseFile)) {
    std::string base = readWholeFile(p, baseFile);
    plan.baseSetAside = static_cast<long>(base.size() % qsoRecordLength);
    baseStep.bytes = base.substr(0, base.size() - static_cast<size_t>(plan.baseSetAside));
    baseStep.write = plan.baseSetAside != 0;
    baseStep.what = "partial last record of " + plural(plan.baseSetAside, "byte", "bytes") + " set aside";
  }
  plan.steps = {logStep, dxccStep, countyStep, resultStep, frequencyStep, baseStep};
  return plan;
}

void writeRepair(Platform& p, const RepairPlan& plan) {
  for (const RepairStep& s : plan.steps)
    if (s.write) writeWholeFile(p, s.file, s.bytes);
}

std::string applyRepair(Platform& p, const RepairPlan& plan) {
  if (!plan.writes()) return "";
  std::string folder = makeBackup(p);
  writeRepair(p, plan);
  return folder;
}

} // namespace kavrin
