// export.cpp -- `kavrind cabrillo` and `kavrind adif`: the contest log as a Cabrillo 3.0 file
// for the sponsor and as an ADIF 3.1 file for other programs. Both read 160.txt as the logger
// writes it; a damaged record, or one whose date or time cannot be read, is reported and left
// out. A QSO's frequency is the rig's from 160frq.txt; a QSO without one has the band's
// 1800 kHz (1.8 MHz).
#include <algorithm>
#include <filesystem>
#include <ostream>
#include <stdexcept>

#include "app/commands.h"

namespace kavrin {

namespace {

constexpr const char* lineEnd = "\r\n";
const std::string programName = "kavrind";

std::string trim(std::string_view s) {
  size_t a = s.find_first_not_of(" \t");
  if (a == std::string_view::npos) return "";
  size_t b = s.find_last_not_of(" \t");
  return std::string(s.substr(a, b - a + 1));
}

std::vector<std::string> splitLines(std::string_view s) { // "line 1 | line 2"
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t bar = s.find('|', start);
    std::string piece = trim(s.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
    if (!piece.empty()) out.push_back(piece);
    if (bar == std::string_view::npos) return out;
    start = bar + 1;
  }
}

// Breaks a text into lines of at most `width` characters at blanks; a longer word stands alone.
std::vector<std::string> wrap(const std::string& text, size_t width) {
  std::vector<std::string> out;
  std::string line;
  size_t i = 0;
  while (i < text.size()) {
    size_t j = text.find(' ', i);
    std::string word = text.substr(i, j == std::string::npos ? std::string::npos : j - i);
    i = j == std::string::npos ? text.size() : j + 1;
    if (word.empty()) continue;
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      out.push_back(line);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  if (!line.empty()) out.push_back(line);
  return out;
}

bool isCallText(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return c == '/' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
  });
}

std::string ownCall(const Config& c) {
  std::string call = upperAscii(trim(c.stationCall));
  if (call.empty())
    throw std::invalid_argument("the station's own call is not set (call = ... in kavrin.cfg, or --call CALL)");
  if (!isCallText(call) || call.size() > 13)
    throw std::invalid_argument("the station's own call \"" + call + "\" is no call sign of at most 13 characters");
  return call;
}

std::string sentExchange(const Config& c, bool required) {
  std::string x = upperAscii(trim(c.sentExchange));
  if (x.empty() && required)
    throw std::invalid_argument(
        "the sent exchange, the station's own county/DOK, is not set (exchange = ... in kavrin.cfg, or --exchange CODE)");
  if (!x.empty() && (!isCallText(x) || x.size() > 6))
    throw std::invalid_argument("the sent exchange \"" + x + "\" must be letters and digits, at most 6");
  return x;
}

// Letters outside ASCII in the order of their code points from U+00C0, each with its ASCII
// form ("" where the code point is no letter of this kind).
constexpr const char* latinForms[] = {
    "A", "A", "A", "A", "Ae", "Aa", "Ae", "C", "E", "E", "E", "E", "I", "I", "I", "I",     // C0-CF
    "D", "N", "O", "O", "O", "O", "Oe", "x", "Oe", "U", "U", "U", "Ue", "Y", "Th", "ss",   // D0-DF
    "a", "a", "a", "a", "ae", "aa", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",     // E0-EF
    "d", "n", "o", "o", "o", "o", "oe", "", "oe", "u", "u", "u", "ue", "y", "th", "y",     // F0-FF
    "A", "a", "A", "a", "A", "a", "C", "c", "C", "c", "C", "c", "C", "c", "D", "d",        // 100-10F
    "D", "d", "E", "e", "E", "e", "E", "e", "E", "e", "E", "e", "G", "g", "G", "g",        // 110-11F
    "G", "g", "G", "g", "H", "h", "H", "h", "I", "i", "I", "i", "I", "i", "I", "i",        // 120-12F
    "I", "i", "IJ", "ij", "J", "j", "K", "k", "k", "L", "l", "L", "l", "L", "l", "L",      // 130-13F
    "l", "L", "l", "N", "n", "N", "n", "N", "n", "n", "N", "n", "O", "o", "O", "o",        // 140-14F
    "O", "o", "Oe", "oe", "R", "r", "R", "r", "R", "r", "S", "s", "S", "s", "S", "s",      // 150-15F
    "S", "s", "T", "t", "T", "t", "T", "t", "U", "u", "U", "u", "U", "u", "U", "u",        // 160-16F
    "U", "u", "U", "u", "W", "w", "Y", "y", "Y", "Z", "z", "Z", "z", "Z", "z", "s",        // 170-17F
};
static_assert(std::size(latinForms) == 0x180 - 0xC0);

} // namespace

// A text for a plain ASCII file: letters outside ASCII in an ASCII form (German umlauts as
// ae, oe, ue, ß as ss, other accented Latin letters without their accent). A byte that is
// not part of valid UTF-8 is taken as a Latin-1 character (a kavrin.cfg saved by an older
// editor). Control characters are not allowed, nor characters without an ASCII form.
std::string asciiForm(std::string_view text, std::string_view what) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    char32_t cp = c;
    size_t length = 1;
    if (c >= 0xC2 && c <= 0xDF && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) {
      cp = static_cast<char32_t>((c & 0x1F) << 6 | (static_cast<unsigned char>(text[i + 1]) & 0x3F));
      length = 2;
    } else if (c >= 0xE0 && c <= 0xF4 && i + 2 < text.size()) {
      // A character of three or four bytes has no ASCII form here either way.
      cp = 0x10000;
      length = c >= 0xF0 ? 4 : 3;
      if (i + length > text.size()) length = text.size() - i;
    }
    i += length;
    if (cp == '\t') cp = ' ';
    if (cp >= 0x20 && cp < 0x7F) {
      out += static_cast<char>(cp);
      continue;
    }
    const char* form = cp >= 0xC0 && cp < 0x180 ? latinForms[cp - 0xC0] : "";
    if (cp == 0xA0) form = " ";
    if (*form == '\0')
      throw std::invalid_argument(std::string(what) + " \"" + std::string(text) +
                                  "\" has a character without an ASCII form; write it in Latin letters");
    out += form;
  }
  return out;
}

namespace {

// The values a Cabrillo 3.0 header tag allows; an empty setting leaves the tag out.
std::string categoryValue(const std::string& setting, std::string_view tag, std::vector<std::string_view> allowed) {
  std::string v = upperAscii(trim(setting));
  if (v.empty() || std::find(allowed.begin(), allowed.end(), v) != allowed.end()) return v;
  std::string list;
  for (std::string_view a : allowed) list += (list.empty() ? "" : ", ") + std::string(a);
  throw std::invalid_argument(std::string(tag) + " \"" + v + "\" must be one of " + list);
}

// OPERATORS: the calls of the operators, parted by blanks (or commas); a host station's
// call may stand with "@" before it.
std::vector<std::string> operatorCalls(const std::string& setting) {
  std::string text = upperAscii(setting);
  for (char& c : text)
    if (c == ',') c = ' ';
  std::vector<std::string> calls;
  for (const std::string& word : wrap(trim(text), 1)) {
    std::string call = word[0] == '@' ? word.substr(1) : word;
    if (!isCallText(call) || call.size() > 13)
      throw std::invalid_argument("the operator \"" + word + "\" is no call sign of at most 13 characters");
    calls.push_back(word);
  }
  return calls;
}

// GRID-LOCATOR: a Maidenhead locator of 4 or 6 characters (JO31 or JO31lk).
std::string gridLocator(const std::string& setting) {
  std::string g = trim(setting);
  if (g.empty()) return g;
  auto between = [](char c, char a, char b) { return c >= a && c <= b; };
  auto low = [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); };
  bool ok = (g.size() == 4 || g.size() == 6) && between(upperAscii(g[0]), 'A', 'R') && between(upperAscii(g[1]), 'A', 'R') &&
            between(g[2], '0', '9') && between(g[3], '0', '9') &&
            (g.size() == 4 || (between(low(g[4]), 'a', 'x') && between(low(g[5]), 'a', 'x')));
  if (!ok) throw std::invalid_argument("the grid locator \"" + g + "\" must be a locator such as JO31 or JO31lk");
  std::string out = {upperAscii(g[0]), upperAscii(g[1]), g[2], g[3]};
  if (g.size() == 6) out += std::string{low(g[4]), low(g[5])};
  return out;
}

// A free text tag: one line of ASCII, at most `width` characters.
std::string textTag(const std::string& setting, std::string_view what, size_t width) {
  std::string v = trim(asciiForm(trim(setting), what));
  if (v.size() > width)
    throw std::invalid_argument(std::string(what) + " is longer than " + std::to_string(width) + " characters");
  return v;
}

// The QSOs of the log that can be exported, in time order (log order among equal times).
struct ExportQso {
  QsoTime time;
  QsoRecord record;
  long number = 0;  // in the file read
  long long hz = 0; // the rig's frequency at the QSO (160frq.txt, kavrin.frq), 0 = none
};

// The contest's log (160.txt with 160frq.txt), or with `archive` N > 0 the N-th contest of
// kavrin.log counted from the newest, parted as the report parts the archive, with its
// frequencies from kavrin.frq. Throws std::invalid_argument when the archive has no such contest.
std::vector<ExportQso> exportableQsos(Platform& p, int archive, std::vector<Problem>& leftOut) {
  std::vector<ExportQso> qsos;
  std::string_view file = logFile;
  if (archive == 0) {
    QsoFile log = readQsoFile(p, logFile);
    leftOut = log.damage;
    std::vector<long long> hz = matchFrequencies(log.records, readFrequencyRecords(p, frequencyFile));
    for (size_t i = 0; i < log.records.size(); ++i) qsos.push_back({{}, log.records[i], log.numbers[i], hz[i]});
  } else {
    file = archiveFile;
    std::vector<ReportLog> logs = readArchiveLogs(p);
    if (logs.empty())
      throw std::invalid_argument(std::string(archiveFile) + " holds no contest (F1 puts the old one there); nothing written");
    if (static_cast<size_t>(archive) > logs.size())
      throw std::invalid_argument(std::string(archiveFile) + " holds " + std::to_string(logs.size()) +
                                  " contest(s): there is no contest " + std::to_string(archive) +
                                  " counted from the newest");
    const ReportLog& log = logs[logs.size() - static_cast<size_t>(archive)];
    leftOut = log.skipped;
    for (const ReportQso& q : log.qsos) qsos.push_back({{}, q.qso, q.record, q.frequency.value_or(0)});
  }
  // The time of each QSO; one without a readable date and time is named and left out (the
  // predicate of a removal may not change the elements, so the times are read first).
  std::vector<ExportQso> timed;
  for (ExportQso& q : qsos) {
    if (!frequencyInBand(q.hz)) q.hz = 0; // an older file's rig off the band: the band's frequency
    std::string why;
    if (parseQsoTime(q.record, q.time, why))
      timed.push_back(q);
    else
      leftOut.push_back({std::string(file), q.number, why});
  }
  qsos = std::move(timed);
  std::stable_sort(leftOut.begin(), leftOut.end(), [](const Problem& a, const Problem& b) { return a.record < b.record; });
  std::stable_sort(qsos.begin(), qsos.end(), [](const ExportQso& a, const ExportQso& b) { return a.time < b.time; });
  return qsos;
}

// ADIF's FREQ in MHz: the rig's frequency to 10 Hz (1.83250), else the band's 1.8.
std::string mhzText(long long hz) {
  if (hz <= 0) return "1.8";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%lld.%05lld", hz / 1000000, (hz % 1000000) / 10);
  return buf;
}

// The rules ask every station for its report and a district code (DOK, department, county
// ...); a station that sent none has "-" in the received exchange, so that the QSO line keeps
// all the fields of its template and a robot reads no field as missing.
constexpr std::string_view noExchange = "-";
std::string receivedExchange(const QsoRecord& r) {
  std::string county = r.county.text();
  return county.empty() ? std::string(noExchange) : county;
}

std::string padRight(std::string s, size_t width) {
  if (s.size() < width) s.resize(width, ' ');
  return s;
}
std::string padLeft(const std::string& s, size_t width) {
  return s.size() < width ? std::string(width - s.size(), ' ') + s : s;
}

std::string twoDigits(int v) { return std::string(1, static_cast<char>('0' + v / 10)) + static_cast<char>('0' + v % 10); }

std::string isoDate(const QsoTime& t) {
  return std::to_string(t.year) + "-" + twoDigits(t.month) + "-" + twoDigits(t.day);
}

std::string adifField(std::string_view name, std::string_view value) {
  return "<" + std::string(name) + ":" + std::to_string(value.size()) + ">" + std::string(value);
}

// The options every export takes: -o FILE, --archive [N]; the Cabrillo export also
// --contest NAME.
struct ExportOptions {
  std::string output;
  std::string contest = std::string(defaultContestName);
  int archive = 0; // the contest of kavrin.log counted from the newest, 0 = 160.txt
};

constexpr int mostArchivedContests = 9999;

// N of "--archive N" or "--archive=N": 1 to mostArchivedContests.
bool archiveNumber(std::string_view text, int& n) {
  if (text.empty() || text.size() > 4 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  n = std::stoi(std::string(text));
  return n >= 1 && n <= mostArchivedContests;
}

bool parseExportOptions(const CommandArgs& args, bool withContest, ExportOptions& o, std::ostream& err) {
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string_view longName, std::string& into) { return optionValue(args, i, longName, into, err); };
    bool ok = true;
    if (a == "-o" || a == "--output" || a.rfind("--output=", 0) == 0)
      ok = value("--output", o.output);
    else if (withContest && (a == "--contest" || a.rfind("--contest=", 0) == 0))
      ok = value("--contest", o.contest);
    else if (a == "--archive") {
      // The number is optional: the newest contest when none follows.
      o.archive = 1;
      if (i + 1 < args.size() && archiveNumber(args[i + 1], o.archive)) ++i;
    } else if (a.rfind("--archive=", 0) == 0) {
      if (!archiveNumber(std::string_view(a).substr(10), o.archive)) {
        err << "kavrind " << args[0] << ": --archive takes the number of a contest, 1 the newest, not \""
            << a.substr(10) << "\"\n";
        return false;
      }
    } else {
      err << "kavrind " << args[0] << ": unknown argument " << a << "\n";
      return false;
    }
    if (!ok) return false;
  }
  return true;
}

int finishExport(Platform& p, const ExportResult& r, const ExportOptions& o, std::string_view what, std::ostream& out,
                 std::ostream& err) {
  for (const Problem& q : r.leftOut) err << problemText(q) << " -- left out of the export\n";
  std::string source = o.archive == 0 ? std::string(logFile)
                                      : "contest " + std::to_string(o.archive) + " of " + std::string(archiveFile);
  // A log without a QSO is no submission: nothing is written.
  if (r.qsos == 0) {
    err << "kavrind " << what << ": " << source << " holds no QSO to export; nothing written\n";
    return exitProblems;
  }
  if (!r.warning.empty()) err << "kavrind " << what << ": " << r.warning << "\n";
  if (o.output.empty()) {
    out << r.text;
  } else {
    std::string path = std::filesystem::absolute(o.output).string();
    writeWholeFile(p, path, r.text);
    out << what << ": written to " << o.output << "\n";
  }
  if (r.leftOut.empty()) return 0;
  err << "kavrind " << what << ": " << r.leftOut.size() << " QSO record(s) of " << source << " left out; see kavrind check\n";
  return exitProblems;
}

} // namespace

ExportResult cabrilloLog(Platform& p, const Config& c, std::string_view contestName, int archive) {
  std::string call = ownCall(c);
  std::string exchange = sentExchange(c, true);
  std::string power = upperAscii(trim(c.power));
  if (power != "HIGH" && power != "LOW" && power != "QRP")
    throw std::invalid_argument("power \"" + c.power + "\" must be HIGH, LOW or QRP");
  std::string contest = upperAscii(trim(contestName));
  if (contest.empty() || contest.find(' ') != std::string::npos)
    throw std::invalid_argument("the contest name \"" + std::string(contestName) + "\" must be one word");
  std::string name = textTag(c.name, "the name", 75);
  std::vector<std::string> address = splitLines(asciiForm(c.address, "the address"));
  if (address.size() > 6) throw std::invalid_argument("the address has more than 6 lines (lines are parted by |)");
  for (const std::string& line : address)
    if (line.size() > 45) throw std::invalid_argument("the address line \"" + line + "\" is longer than 45 characters");
  std::string assisted = categoryValue(c.categoryAssisted, "category-assisted", {"ASSISTED", "NON-ASSISTED"});
  std::string transmitter =
      categoryValue(c.categoryTransmitter, "category-transmitter", {"ONE", "TWO", "LIMITED", "UNLIMITED", "SWL"});
  std::string station = categoryValue(c.categoryStation, "category-station",
                                      {"DISTRIBUTED", "FIXED", "MOBILE", "PORTABLE", "ROVER", "ROVER-LIMITED",
                                       "ROVER-UNLIMITED", "EXPEDITION", "HQ", "SCHOOL", "EXPLORER"});
  std::vector<std::string> operators = operatorCalls(c.operators);
  long operating = std::count_if(operators.begin(), operators.end(), [](const std::string& o) { return o[0] != '@'; });
  std::string club = textTag(c.club, "the club", 75);
  std::string location = textTag(c.location, "the location", 75);
  std::string grid = gridLocator(c.gridLocator);
  std::string email = textTag(c.email, "the e-mail address", 75);

  ExportResult r;
  std::vector<ExportQso> qsos = exportableQsos(p, archive, r.leftOut);
  r.qsos = static_cast<long>(qsos.size());
  // The score is claimed as the logger counts it, from the lengths of the files; lists that
  // do not follow the log give another score than the log calls for. An archived contest
  // keeps no lists: its score is the one its log calls for.
  ResultRecord claimed = archive == 0 ? countedResult(p) : ResultRecord{};
  if (r.leftOut.empty() || archive != 0) {
    std::vector<ExportQso> inLogOrder = qsos;
    std::sort(inLogOrder.begin(), inLogOrder.end(),
              [](const ExportQso& a, const ExportQso& b) { return a.number < b.number; });
    std::vector<QsoRecord> log;
    for (const ExportQso& q : inLogOrder) log.push_back(q.record);
    MarkPlan plan = planMarks(log);
    ResultRecord called = computeResult(static_cast<long>(log.size()), static_cast<long>(plan.dxccList.size()),
                                        static_cast<long>(plan.countyList.size()));
    if (archive != 0)
      claimed = called;
    else if (called.points != claimed.points)
      r.warning = "the claimed score " + std::to_string(claimed.points) + " follows dxcc.txt and county.txt, the log " +
                  "calls for " + std::to_string(called.points) + "; see kavrind check";
  }
  std::vector<std::string> lines = {
      "START-OF-LOG: 3.0",
      "CREATED-BY: " + programName + " " + KAVRIN_VERSION,
      "CONTEST: " + contest,
      "CALLSIGN: " + call,
      // More than one operator (a host station's "@" call not counted) is a multi-op log.
      std::string("CATEGORY-OPERATOR: ") + (operating > 1 ? "MULTI-OP" : "SINGLE-OP"),
      "CATEGORY-BAND: 160M",
      "CATEGORY-MODE: CW",
      "CATEGORY-POWER: " + power,
  };
  auto optional = [&](std::string_view tag, const std::string& value) {
    if (!value.empty()) lines.push_back(std::string(tag) + ": " + value);
  };
  optional("CATEGORY-ASSISTED", assisted);
  optional("CATEGORY-STATION", station);
  optional("CATEGORY-TRANSMITTER", transmitter);
  lines.push_back("CLAIMED-SCORE: " + std::to_string(claimed.points));
  std::string operatorList;
  for (const std::string& o : operators) operatorList += (operatorList.empty() ? "" : " ") + o;
  optional("OPERATORS", operatorList);
  optional("CLUB", club);
  optional("LOCATION", location);
  optional("GRID-LOCATOR", grid);
  optional("NAME", name);
  for (const std::string& line : address) lines.push_back("ADDRESS: " + line);
  optional("EMAIL", email);
  for (const std::string& piece : splitLines(asciiForm(c.soapbox, "the soapbox")))
    for (const std::string& line : wrap(piece, 75)) lines.push_back("SOAPBOX: " + line);
  // A single operator's rests are marked in the log, as the contest's rules ask.
  if (long limit = operatingLimitOf(c); limit > 0) {
    std::vector<long> minutes;
    for (const ExportQso& q : qsos) minutes.push_back(qsoMinute(q.time));
    std::sort(minutes.begin(), minutes.end());
    for (const Rest& rest : operatingTime(minutes, std::nullopt, c.restMinutes, limit).rests)
      lines.push_back("SOAPBOX: " + restText(rest));
  }
  // QSO: freq  mo date       time call-sent     rst exch   call-rcvd     rst exch
  //      5     2  10         4    13            3   6      13            3   6
  for (const ExportQso& q : qsos) {
    const QsoRecord& rec = q.record;
    // The rig's frequency rounded to the kHz, half up (1832.5 is 1833); the band without one.
    std::string khz = q.hz > 0 ? std::to_string((q.hz + 500) / 1000) : "1800";
    std::string line = "QSO: " + padLeft(khz, 5) + " CW " + isoDate(q.time) + " " + twoDigits(q.time.hour) +
                       twoDigits(q.time.minute) + " " + padRight(call, 13) + " " + padLeft(rec.rstSent.text(), 3) +
                       " " + padRight(exchange, 6) + " " + padRight(signedCall(rec), 13) + " " +
                       padLeft(rec.rstRcvd.text(), 3) + " " + receivedExchange(rec);
    lines.push_back(trim(line));
  }
  lines.push_back("END-OF-LOG:");
  for (const std::string& line : lines) r.text += line + lineEnd;
  return r;
}

ExportResult adifLog(Platform& p, const Config& c, int archive) {
  std::string call = ownCall(c);
  // The ADIF list of contest ids names no id for this contest; the name of the Cabrillo log
  // stands for it.
  std::string contest = upperAscii(trim(c.contest.empty() ? std::string(defaultContestName) : c.contest));
  std::string exchange = sentExchange(c, false);
  // OPERATOR names the one operator of a QSO: with several the log does not say who worked
  // which, and the field stays out (a host station's "@" call is no operator).
  std::vector<std::string> operators = operatorCalls(c.operators);
  std::erase_if(operators, [](const std::string& o) { return o[0] == '@'; });
  std::string operatorCall = operators.size() == 1 ? operators[0] : "";
  std::string grid = gridLocator(c.gridLocator);
  std::string name = textTag(c.name, "the name", 75);
  ExportResult r;
  std::vector<ExportQso> qsos = exportableQsos(p, archive, r.leftOut);
  r.qsos = static_cast<long>(qsos.size());
  std::tm t = utcNow(p);
  char stamp[80];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d %02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                t.tm_min, t.tm_sec);
  r.text = "Contest log of " + call + ", IARU Region 1 160 m CW, exported by " + programName + lineEnd;
  const std::pair<std::string_view, std::string> header[] = {
      {"ADIF_VER", "3.1.4"}, {"PROGRAMID", programName}, {"PROGRAMVERSION", KAVRIN_VERSION}, {"CREATED_TIMESTAMP", stamp}};
  for (const auto& [field, value] : header) r.text += adifField(field, value) + lineEnd;
  r.text += std::string("<EOH>") + lineEnd;
  for (const ExportQso& q : qsos) {
    const QsoRecord& rec = q.record;
    std::string county = rec.county.text();
    std::vector<std::string> fields = {
        adifField("CALL", signedCall(rec)),
        adifField("QSO_DATE", std::to_string(q.time.year) + twoDigits(q.time.month) + twoDigits(q.time.day)),
        adifField("TIME_ON", twoDigits(q.time.hour) + twoDigits(q.time.minute)),
        adifField("BAND", "160m"),
        adifField("MODE", "CW"),
        adifField("FREQ", mhzText(q.hz)),
        adifField("RST_SENT", rec.rstSent.text()),
        adifField("RST_RCVD", rec.rstRcvd.text()),
        adifField("STATION_CALLSIGN", call),
        adifField("CONTEST_ID", contest),
    };
    if (!county.empty()) fields.push_back(adifField("SRX_STRING", county));
    if (!exchange.empty()) fields.push_back(adifField("STX_STRING", exchange));
    if (!county.empty() && rec.dxcc.text() == "DL") fields.push_back(adifField("DARC_DOK", county));
    if (!operatorCall.empty()) fields.push_back(adifField("OPERATOR", operatorCall));
    if (!grid.empty()) fields.push_back(adifField("MY_GRIDSQUARE", grid));
    if (!name.empty()) fields.push_back(adifField("MY_NAME", name));
    std::string line;
    for (const std::string& f : fields) line += f + " ";
    r.text += line + "<EOR>" + lineEnd;
  }
  return r;
}

int cabrilloCommand(Platform& p, const Config& c, const CommandArgs& args, std::ostream& out, std::ostream& err) {
  ExportOptions o;
  if (!c.contest.empty()) o.contest = c.contest;
  if (!parseExportOptions(args, true, o, err)) return exitUsage;
  ExportResult r;
  try {
    r = cabrilloLog(p, c, o.contest, o.archive);
  } catch (const std::invalid_argument& e) {
    err << "kavrind cabrillo: " << e.what() << "\n";
    return exitProblems;
  }
  return finishExport(p, r, o, "cabrillo", out, err);
}

int adifCommand(Platform& p, const Config& c, const CommandArgs& args, std::ostream& out, std::ostream& err) {
  ExportOptions o;
  if (!parseExportOptions(args, false, o, err)) return exitUsage;
  ExportResult r;
  try {
    r = adifLog(p, c, o.archive);
  } catch (const std::invalid_argument& e) {
    err << "kavrind adif: " << e.what() << "\n";
    return exitProblems;
  }
  return finishExport(p, r, o, "adif", out, err);
}

} // namespace kavrin
