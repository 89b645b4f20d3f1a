// export.cpp -- `kavrind cabrillo` and `kavrind adif`: the contest log as a Cabrillo 3.0 file
// for the sponsor and as an ADIF 3.1 file for other programs. Both read 160.txt as the logger
// writes it; a damaged record, or one whose date or time cannot be read, is reported and left
// out. The log keeps the band, not the frequency: 1800 kHz (1.8 MHz) stands for every QSO.
#include <algorithm>
#include <filesystem>
#include <ostream>
#include <stdexcept>

#include "app/commands.h"

namespace kavrin {

namespace {

constexpr const char* lineEnd = "\r\n";
const std::string programName = "kavrind";

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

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

std::string ownCall(Program& p) {
  std::string call = upper(trim(p.config.stationCall));
  if (call.empty())
    throw std::invalid_argument("the station's own call is not set (call = ... in kavrin.cfg, or --call CALL)");
  if (!isCallText(call) || call.size() > 13)
    throw std::invalid_argument("the station's own call \"" + call + "\" is no call sign of at most 13 characters");
  return call;
}

std::string sentExchange(Program& p, bool required) {
  std::string x = upper(trim(p.config.sentExchange));
  if (x.empty() && required)
    throw std::invalid_argument(
        "the sent exchange, the station's own county/DOK, is not set (exchange = ... in kavrin.cfg, or --exchange CODE)");
  if (!x.empty() && (!isCallText(x) || x.size() > 6))
    throw std::invalid_argument("the sent exchange \"" + x + "\" must be letters and digits, at most 6");
  return x;
}

// The QSOs of the log that can be exported, in time order (log order among equal times).
struct ExportQso {
  QsoTime time;
  QsoRecord record;
  long number = 0; // in 160.txt
};

std::vector<ExportQso> exportableQsos(Program& p, std::vector<Problem>& leftOut) {
  QsoFile log = readQsoFile(p, "160.txt");
  leftOut = log.damage;
  std::vector<ExportQso> qsos;
  for (size_t i = 0; i < log.records.size(); ++i) {
    ExportQso q{{}, log.records[i], log.numbers[i]};
    std::string why;
    if (parseQsoTime(q.record, q.time, why))
      qsos.push_back(q);
    else
      leftOut.push_back({"160.txt", log.numbers[i], why});
  }
  std::stable_sort(leftOut.begin(), leftOut.end(), [](const Problem& a, const Problem& b) { return a.record < b.record; });
  std::stable_sort(qsos.begin(), qsos.end(), [](const ExportQso& a, const ExportQso& b) { return a.time < b.time; });
  return qsos;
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

// The options every export takes: -o FILE; the Cabrillo export also --contest NAME.
struct ExportOptions {
  std::string output;
  std::string contest = std::string(defaultContestName);
};

bool parseExportOptions(const CommandArgs& args, bool withContest, ExportOptions& o, std::ostream& err) {
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string_view longName, std::string& into) {
      std::string prefix = std::string(longName) + "=";
      if (a.rfind(prefix, 0) == 0) {
        into = a.substr(prefix.size());
        return true;
      }
      if (i + 1 >= args.size()) {
        err << "kavrind " << args[0] << ": " << a << " needs a value\n";
        return false;
      }
      into = args[++i];
      return true;
    };
    bool ok;
    if (a == "-o" || a == "--output" || a.rfind("--output=", 0) == 0)
      ok = value("--output", o.output);
    else if (withContest && (a == "--contest" || a.rfind("--contest=", 0) == 0))
      ok = value("--contest", o.contest);
    else {
      err << "kavrind " << args[0] << ": unknown argument " << a << "\n";
      return false;
    }
    if (!ok) return false;
  }
  return true;
}

int finishExport(Program& p, const ExportResult& r, const ExportOptions& o, std::string_view what, std::ostream& out,
                 std::ostream& err) {
  for (const Problem& q : r.leftOut) err << problemText(q) << " -- left out of the export\n";
  if (!r.warning.empty()) err << "kavrind " << what << ": " << r.warning << "\n";
  if (o.output.empty()) {
    out << r.text;
  } else {
    std::string path = std::filesystem::absolute(o.output).string();
    writeWholeFile(p.platform, path, r.text);
    out << what << ": written to " << o.output << "\n";
  }
  if (r.leftOut.empty()) return 0;
  err << "kavrind " << what << ": " << r.leftOut.size() << " QSO record(s) of 160.txt left out; see kavrind check\n";
  return exitProblems;
}

} // namespace

ExportResult cabrilloLog(Program& p, std::string_view contestName) {
  const Config& c = p.config;
  std::string call = ownCall(p);
  std::string exchange = sentExchange(p, true);
  std::string power = upper(trim(c.power));
  if (power != "HIGH" && power != "LOW" && power != "QRP")
    throw std::invalid_argument("power \"" + c.power + "\" must be HIGH, LOW or QRP");
  std::string contest = upper(trim(contestName));
  if (contest.empty() || contest.find(' ') != std::string::npos)
    throw std::invalid_argument("the contest name \"" + std::string(contestName) + "\" must be one word");
  std::string name = trim(c.name);
  if (name.size() > 75) throw std::invalid_argument("the name is longer than 75 characters");
  std::vector<std::string> address = splitLines(c.address);
  if (address.size() > 6) throw std::invalid_argument("the address has more than 6 lines (lines are parted by |)");
  for (const std::string& line : address)
    if (line.size() > 45) throw std::invalid_argument("the address line \"" + line + "\" is longer than 45 characters");

  ExportResult r;
  std::vector<ExportQso> qsos = exportableQsos(p, r.leftOut);
  // The score is claimed as the logger counts it, from the lengths of the files; lists that
  // do not follow the log give another score than the log calls for.
  ResultRecord claimed = countedResult(p);
  if (r.leftOut.empty()) {
    std::vector<ExportQso> inLogOrder = qsos;
    std::sort(inLogOrder.begin(), inLogOrder.end(),
              [](const ExportQso& a, const ExportQso& b) { return a.number < b.number; });
    std::vector<QsoRecord> log;
    for (const ExportQso& q : inLogOrder) log.push_back(q.record);
    MarkPlan plan = planMarks(log);
    ResultRecord called = computeResult(static_cast<long>(log.size()), static_cast<long>(plan.dxccList.size()),
                                        static_cast<long>(plan.countyList.size()));
    if (called.points != claimed.points)
      r.warning = "the claimed score " + std::to_string(claimed.points) + " follows dxcc.txt and county.txt, the log " +
                  "calls for " + std::to_string(called.points) + "; see kavrind check";
  }
  std::vector<std::string> lines = {
      "START-OF-LOG: 3.0",
      "CREATED-BY: " + programName + " " + KAVRIN_VERSION,
      "CONTEST: " + contest,
      "CALLSIGN: " + call,
      "CATEGORY-OPERATOR: SINGLE-OP",
      "CATEGORY-BAND: 160M",
      "CATEGORY-MODE: CW",
      "CATEGORY-POWER: " + power,
      "CLAIMED-SCORE: " + std::to_string(claimed.points),
  };
  if (!name.empty()) lines.push_back("NAME: " + name);
  for (const std::string& line : address) lines.push_back("ADDRESS: " + line);
  if (std::string email = trim(c.email); !email.empty()) lines.push_back("EMAIL: " + email);
  for (const std::string& piece : splitLines(c.soapbox))
    for (const std::string& line : wrap(piece, 75)) lines.push_back("SOAPBOX: " + line);
  // QSO: freq  mo date       time call-sent     rst exch   call-rcvd     rst exch
  //      5     2  10         4    13            3   6      13            3   6
  for (const ExportQso& q : qsos) {
    const QsoRecord& rec = q.record;
    std::string line = "QSO: " + padLeft("1800", 5) + " CW " + isoDate(q.time) + " " + twoDigits(q.time.hour) +
                       twoDigits(q.time.minute) + " " + padRight(call, 13) + " " + padLeft(rec.rstSent.text(), 3) +
                       " " + padRight(exchange, 6) + " " + padRight(rec.call.text(), 13) + " " +
                       padLeft(rec.rstRcvd.text(), 3) + " " + rec.county.text();
    lines.push_back(trim(line));
  }
  lines.push_back("END-OF-LOG:");
  for (const std::string& line : lines) r.text += line + lineEnd;
  return r;
}

ExportResult adifLog(Program& p) {
  std::string call = ownCall(p);
  std::string exchange = sentExchange(p, false);
  ExportResult r;
  std::vector<ExportQso> qsos = exportableQsos(p, r.leftOut);
  std::tm t = utcNow(p.platform);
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
        adifField("CALL", rec.call.text()),
        adifField("QSO_DATE", std::to_string(q.time.year) + twoDigits(q.time.month) + twoDigits(q.time.day)),
        adifField("TIME_ON", twoDigits(q.time.hour) + twoDigits(q.time.minute)),
        adifField("BAND", "160m"),
        adifField("MODE", "CW"),
        adifField("FREQ", "1.8"),
        adifField("RST_SENT", rec.rstSent.text()),
        adifField("RST_RCVD", rec.rstRcvd.text()),
        adifField("STATION_CALLSIGN", call),
    };
    if (!county.empty()) fields.push_back(adifField("SRX_STRING", county));
    if (!exchange.empty()) fields.push_back(adifField("STX_STRING", exchange));
    if (!county.empty() && rec.dxcc.text() == "DL") fields.push_back(adifField("DARC_DOK", county));
    std::string line;
    for (const std::string& f : fields) line += f + " ";
    r.text += line + "<EOR>" + lineEnd;
  }
  return r;
}

int cabrilloCommand(Program& p, const CommandArgs& args, std::ostream& out, std::ostream& err) {
  ExportOptions o;
  if (!p.config.contest.empty()) o.contest = p.config.contest;
  if (!parseExportOptions(args, true, o, err)) return exitUsage;
  ExportResult r;
  try {
    r = cabrilloLog(p, o.contest);
  } catch (const std::invalid_argument& e) {
    err << "kavrind cabrillo: " << e.what() << "\n";
    return exitProblems;
  }
  return finishExport(p, r, o, "cabrillo", out, err);
}

int adifCommand(Program& p, const CommandArgs& args, std::ostream& out, std::ostream& err) {
  ExportOptions o;
  if (!parseExportOptions(args, false, o, err)) return exitUsage;
  ExportResult r;
  try {
    r = adifLog(p);
  } catch (const std::invalid_argument& e) {
    err << "kavrind adif: " << e.what() << "\n";
    return exitProblems;
  }
  return finishExport(p, r, o, "adif", out, err);
}

} // namespace kavrin
