// report.cpp -- `kavrind report`: the figures of the contest (or of each contest of the
// archive) computed by the core, laid out as the tables both writers show, and written as one
// HTML page or as plain text.
#include <filesystem>
#include <ostream>

#include "app/commands.h"

namespace kavrin {

namespace {

std::string trimmed(std::string_view s) {
  size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
  return a == std::string_view::npos ? std::string() : std::string(s.substr(a, b - a + 1));
}

std::string number(long v) { return std::to_string(v); }

std::string plural(long n, const char* one, const char* many) { return number(n) + " " + (n == 1 ? one : many); }

std::string multiplierText(const NewMultiplier& m) {
  return m.kind == MultiplierKind::Entity ? m.entity : m.county + " (" + m.entity + ")";
}

} // namespace

std::string durationText(long minutes) {
  std::string mm = number(minutes % 60);
  return number(minutes / 60) + ":" + (mm.size() < 2 ? "0" : "") + mm;
}

ReportHeading reportHeading(const Config& c) {
  ReportHeading h;
  h.call = upperAscii(trimmed(c.stationCall));
  h.contest = upperAscii(trimmed(c.contest.empty() ? std::string(defaultContestName) : c.contest));
  std::string operators = upperAscii(c.operators);
  for (char& ch : operators)
    if (ch == ',' || ch == '\t') ch = ' ';
  long operating = 0;
  for (size_t at = 0; at < operators.size();) {
    size_t from = operators.find_first_not_of(' ', at);
    if (from == std::string::npos) break;
    size_t to = operators.find(' ', from);
    if (to == std::string::npos) to = operators.size();
    std::string call = operators.substr(from, to - from);
    h.operators += (h.operators.empty() ? "" : " ") + call;
    operating += call[0] != '@'; // a host station's call is no operator
    at = to;
  }
  // As the Cabrillo header counts them: more than one operator is a multi-op station.
  h.categories.push_back(operating > 1 ? "MULTI-OP" : "SINGLE-OP");
  for (const std::string* setting : {&c.power, &c.categoryAssisted, &c.categoryStation, &c.categoryTransmitter}) {
    std::string v = upperAscii(trimmed(*setting));
    if (!v.empty()) h.categories.push_back(v);
  }
  return h;
}

std::vector<ReportTable> reportTables(const ContestReport& r) {
  std::vector<ReportTable> tables;
  const ReportScore& s = r.summary;
  ReportTable summary{"summary", "Summary", {{"", false}, {"", true}}, {}, {}};
  summary.rows = {{"QSOs", number(s.qsos)},
                  {"Entities", number(s.entities)},
                  {"Counties", number(s.counties)},
                  {"Multipliers (2 per entity, 1 per county)", number(s.multipliers)},
                  {r.claimed ? "Claimed score (QSOs x multipliers)" : "Score (QSOs x multipliers)", number(s.points)}};
  if (!r.claimed) summary.notes.push_back("The archive keeps no score: the figures follow the log's multipliers.");
  for (const std::string& w : r.warnings) summary.notes.push_back("Note: " + w + ".");
  for (const Problem& q : r.skipped) summary.notes.push_back("Left out: " + problemText(q) + ".");
  tables.push_back(summary);
  if (r.qsos == 0) return tables;

  ReportTable rate{"rate", "Rate sheet",
                   {{"Hour (UTC)", false}, {"QSOs", true}, {"Total", true}, {"New entities", true},
                    {"New counties", true}, {"Score", true}},
                   {}, {}};
  for (const RateHour& h : r.hours) {
    bool empty = h.qsos == 0;
    rate.rows.push_back({minuteText(h.start), empty ? "-" : number(h.qsos), number(h.total),
                         empty ? "-" : number(h.newEntities), empty ? "-" : number(h.newCounties),
                         number(h.end.points)});
  }
  rate.notes.push_back("Score: the QSOs so far times the multipliers so far, at the end of the hour.");
  tables.push_back(rate);

  ReportTable steps{"steps", "Every 10 minutes",
                    {{"Before (UTC)", false}, {"QSOs", true}, {"Multipliers", true}}, {}, {}};
  for (const RateStep& st : r.steps) steps.rows.push_back({minuteText(st.at), number(st.qsos), number(st.multipliers)});
  tables.push_back(steps);

  ReportTable best{"best", "Best minutes",
                   {{"Minutes", true}, {"QSOs", true}, {"Per hour", true}, {"From (UTC)", false}}, {}, {}};
  for (const BestWindow& b : r.best)
    best.rows.push_back({number(b.minutes), number(b.qsos), number(b.qsos * 60 / b.minutes), minuteText(b.start)});
  tables.push_back(best);

  ReportTable breaks{"breaks", "Breaks",
                     {{"From (UTC)", false}, {"To (UTC)", false}, {"Minutes", true}}, {}, {}};
  for (const ReportBreak& b : r.breaks)
    breaks.rows.push_back({minuteText(b.from), minuteText(b.to), number(b.to - b.from)});
  breaks.notes.push_back("On-time " + durationText(r.onMinutes) + " of " + durationText(r.lastMinute - r.firstMinute) +
                         " from the first QSO to the last; a break is a gap of at least " +
                         plural(r.breakLimit, "minute", "minutes") + " between two QSOs" +
                         (r.breaks.empty() ? ", and there was none." : "."));
  // The operating time counts the rests of the rules' length; with --break at its default the
  // breaks above are those rests.
  const OperatingTime& op = r.operating;
  std::string against = op.limit <= 0       ? "; no operating limit is set."
                        : op.left() < 0     ? " against the limit of " + durationText(op.limit) + ": " +
                                                  durationText(-op.left()) + " past it."
                                            : " against the limit of " + durationText(op.limit) + ": " +
                                                  durationText(op.left()) + " left.";
  breaks.notes.push_back("Operating time " + durationText(op.operating) + against);
  if (r.restLimit != r.breakLimit) {
    std::string list;
    for (const Rest& rest : op.rests)
      list += (list.empty() ? " " : ", ") + minuteText(rest.from) + " to " + minuteText(rest.to) + " (" +
              durationText(rest.minutes()) + ")";
    breaks.notes.push_back("Rests (gaps of at least " + plural(r.restLimit, "minute", "minutes") + "):" +
                           (list.empty() ? " none." : list + "."));
  }
  tables.push_back(breaks);


  ReportTable timeline{"multipliers", "Multipliers",
                       {{"Time (UTC)", false}, {"New", false}, {"Multiplier", false}, {"Call", false}}, {}, {}};
  for (const NewMultiplier& m : r.multipliers)
    timeline.rows.push_back({minuteText(m.minute), m.kind == MultiplierKind::Entity ? "entity" : "county",
                             multiplierText(m), m.call});
  timeline.notes.push_back("Each multiplier with the QSO that counted it; a county counts once under each entity.");
  tables.push_back(timeline);

  ReportTable entities{"entities", "QSOs by entity", {{"Entity", false}, {"Name", false}, {"QSOs", true}}, {}, {}};
  for (const QsoCount& c : r.entities) entities.rows.push_back({c.key, c.name, number(c.qsos)});
  tables.push_back(entities);

  ReportTable continents{"continents", "QSOs by continent", {{"Continent", false}, {"Name", false}, {"QSOs", true}},
                         {}, {}};
  for (const QsoCount& c : r.continents) continents.rows.push_back({c.key, c.name, number(c.qsos)});
  if (!r.noContinents.empty()) continents.notes.push_back("No continents: " + r.noContinents + ".");
  tables.push_back(continents);

  if (!r.frequencies.empty()) {
    ReportTable frequencies{"frequencies", "QSOs per 5 kHz", {{"kHz", false}, {"QSOs", true}}, {}, {}};
    long with = 0;
    for (const QsoCount& c : r.frequencies) {
      frequencies.rows.push_back({c.name, number(c.qsos)});
      with += c.qsos;
    }
    if (with < r.qsos) frequencies.notes.push_back(plural(r.qsos - with, "QSO has", "QSOs have") + " no frequency.");
    tables.push_back(frequencies);
  }
  return tables;
}

namespace {

struct ReportOptions {
  std::string output;
  bool text = false;
  bool archive = false;
  long breakMinutes = 0; // not given: the rest-minutes setting
};

bool parseReportOptions(const CommandArgs& args, ReportOptions& o, std::ostream& err) {
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string_view longName, std::string& into) { return optionValue(args, i, longName, into, err); };
    if (a == "--text") {
      o.text = true;
    } else if (a == "--archive") {
      o.archive = true;
    } else if (a == "-o" || a == "--output" || a.rfind("--output=", 0) == 0) {
      if (!value("--output", o.output)) return false;
      if (o.output.empty()) {
        err << "kavrind report: " << a << " needs a file name\n";
        return false;
      }
    } else if (a == "--break" || a.rfind("--break=", 0) == 0) {
      std::string v;
      if (!value("--break", v)) return false;
      bool digits = !v.empty() && v.size() <= 4 && v.find_first_not_of("0123456789") == std::string::npos;
      o.breakMinutes = digits ? std::stol(v) : 0;
      if (o.breakMinutes < 1 || o.breakMinutes > 1440) {
        err << "kavrind report: --break takes the minutes of a break, 1 to 1440, not \"" << v << "\"\n";
        return false;
      }
    } else {
      err << "kavrind report: unknown argument " << a << "\n";
      return false;
    }
  }
  return true;
}

} // namespace

int reportCommand(Platform& p, const Config& c, const CommandArgs& args, std::ostream& out, std::ostream& err) {
  ReportOptions o;
  if (!parseReportOptions(args, o, err)) return exitUsage;
  std::vector<ReportLog> logs;
  if (o.archive)
    logs = readArchiveLogs(p);
  else
    logs.push_back(readContestLog(p));
  Indexes indexes; // the prefix table, read once for the report
  const std::string country = countryFilePath(p, c.countryFile); // the contest directory's own first
  ReportTables tables = readReportTables(p, indexes, c.dataDir, country.empty() ? c.countryFile : country);
  ReportHeading heading = reportHeading(c);
  std::vector<ContestReport> contests;
  size_t skipped = 0;
  for (const ReportLog& log : logs) {
    contests.push_back(makeReport(log, tables, heading, o.breakMinutes > 0 ? o.breakMinutes : c.restMinutes));
    contests.back().operating = operatingTimeOfLog(log.qsos, c.restMinutes, operatingLimitOf(c));
    contests.back().restLimit = c.restMinutes;
    for (const Problem& q : contests.back().skipped) err << problemText(q) << " -- left out of the report\n";
    for (const std::string& w : contests.back().warnings) err << "kavrind report: " << w << "\n";
    skipped += contests.back().skipped.size();
  }
  ReportScope scope = o.archive ? ReportScope::Archive : ReportScope::Contest;
  if (o.text && o.output.empty()) {
    out << reportText(contests, scope);
  } else {
    std::string page = o.text ? reportText(contests, scope) : reportHtml(contests, scope);
    std::string name = o.output.empty() ? std::string(o.archive ? archiveReportFile : reportFile)
                                        : std::filesystem::absolute(o.output).string();
    writeWholeFile(p, name, page);
    out << "report: written to " << (o.output.empty() ? dataPath(p, name) : o.output) << "\n";
  }
  if (skipped == 0) return 0;
  err << "kavrind report: " << skipped << " record(s) of " << (o.archive ? archiveFile : logFile)
      << " left out; see kavrind check\n";
  return exitProblems;
}

} // namespace kavrin
