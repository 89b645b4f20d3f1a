// report_test.cpp -- `kavrind report`: a small night with hand-computed figures against the
// report structure, the text compared whole, the page's tables read back by an XML parser,
// every SVG and the page checked by xmllint, the page rendered by headless chromium, the
// archive's contests and the edge cases.
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>

#include "tests/run_program.h"

namespace kavrin::test {
namespace {

namespace fs = std::filesystem;

const fs::path fixtures = fs::path(KAVRIN_TEST_FIXTURES) / "report";

// ---- a small XML reader: the page is written as well-formed XML ---------------------------

struct XmlNode {
  std::string name;
  std::map<std::string, std::string> attributes;
  std::vector<XmlNode> children;
  std::string text; // a text node has no name
  std::string attribute(const std::string& a) const {
    auto it = attributes.find(a);
    return it == attributes.end() ? "" : it->second;
  }
  bool hasClass(const std::string& c) const {
    std::string all = " " + attribute("class") + " ";
    return all.find(" " + c + " ") != std::string::npos;
  }
};

std::string decodeEntities(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '&') {
      out += s[i];
      continue;
    }
    size_t end = s.find(';', i);
    std::string e(s.substr(i + 1, end - i - 1));
    static const std::map<std::string, std::string> named = {
        {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"#39", "'"}};
    auto it = named.find(e);
    out += it == named.end() ? "?" : it->second;
    i = end;
  }
  return out;
}

// Parses elements, attributes and text; the doctype and comments are passed over. Throws on
// what is not well formed in the ways that matter here (an unclosed or crossed element).
XmlNode parseXml(std::string_view s) {
  XmlNode root;
  std::vector<XmlNode*> open = {&root};
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] != '<') {
      size_t end = s.find('<', i);
      if (end == std::string_view::npos) end = s.size();
      XmlNode t;
      t.text = decodeEntities(s.substr(i, end - i));
      open.back()->children.push_back(t);
      i = end;
      continue;
    }
    if (s.substr(i, 4) == "<!--") {
      i = s.find("-->", i) + 3;
      continue;
    }
    if (s.substr(i, 2) == "<!" || s.substr(i, 2) == "<?") {
      i = s.find('>', i) + 1;
      continue;
    }
    size_t end = s.find('>', i);
    std::string_view tag = s.substr(i + 1, end - i - 1);
    i = end + 1;
    if (tag[0] == '/') {
      if (open.size() < 2 || open.back()->name != tag.substr(1)) throw std::runtime_error("crossed </" + std::string(tag));
      open.pop_back();
      continue;
    }
    bool empty = tag.back() == '/';
    if (empty) tag.remove_suffix(1);
    XmlNode e;
    size_t at = tag.find_first_of(" \n");
    e.name = std::string(tag.substr(0, at));
    while (at != std::string_view::npos && at < tag.size()) {
      size_t nameStart = tag.find_first_not_of(" \n", at);
      if (nameStart == std::string_view::npos) break;
      size_t eq = tag.find('=', nameStart);
      size_t q1 = tag.find('"', eq), q2 = tag.find('"', q1 + 1);
      e.attributes[std::string(tag.substr(nameStart, eq - nameStart))] = decodeEntities(tag.substr(q1 + 1, q2 - q1 - 1));
      at = q2 + 1;
    }
    open.back()->children.push_back(e);
    if (!empty) open.push_back(&open.back()->children.back());
  }
  if (open.size() != 1) throw std::runtime_error("unclosed <" + open.back()->name + ">");
  return root;
}

void collect(const XmlNode& n, const std::function<bool(const XmlNode&)>& want, std::vector<const XmlNode*>& out) {
  if (want(n)) out.push_back(&n);
  for (const XmlNode& c : n.children) collect(c, want, out);
}
std::vector<const XmlNode*> all(const XmlNode& n, const std::string& name, const std::string& cls = "") {
  std::vector<const XmlNode*> out;
  collect(n, [&](const XmlNode& e) { return e.name == name && (cls.empty() || e.hasClass(cls)); }, out);
  return out;
}
std::string textOf(const XmlNode& n) {
  std::string s = n.text;
  for (const XmlNode& c : n.children) s += textOf(c);
  return s;
}
// The body cells of a table, row by row.
std::vector<std::vector<std::string>> cells(const XmlNode& table) {
  std::vector<std::vector<std::string>> rows;
  for (const XmlNode* body : all(table, "tbody"))
    for (const XmlNode* tr : all(*body, "tr")) {
      rows.emplace_back();
      for (const XmlNode* td : all(*tr, "td")) rows.back().push_back(textOf(*td));
    }
  return rows;
}

// ---- the fixture: a night of three hours ---------------------------------------------------

// 12 QSOs from 22:05 to 00:15 UTC across midnight, with a break of 45 minutes (22:21 to 23:06);
// the second hour brings a new entity (F) and a new county (C03). Two QSOs stand out of time
// order in the log, as an edit of the time leaves them.
std::vector<QsoRecord> nightLog() {
  return {
      qso("DL1AAA", "DL", '2', "A01", '1', "05.12.26", "22:05"), qso("DL2BBB", "DL", '0', "B02", '1', "05.12.26", "22:07"),
      qso("OK1CCC", "OK", '2', "", '0', "05.12.26", "22:12"),    qso("DL3DDD", "DL", '0', "A01", '0', "05.12.26", "22:20"),
      qso("G4EEE", "G", '2', "", '0', "05.12.26", "22:21"),      qso("DL4FFF", "DL", '0', "C03", '1', "05.12.26", "23:06"),
      qso("F5GGG", "F", '2', "", '0', "05.12.26", "23:10"),      qso("OK2III", "OK", '0', "", '0', "05.12.26", "23:58"),
      qso("DL5HHH", "DL", '0', "B02", '0', "05.12.26", "23:30"), qso("DL6JJJ", "DL", '0', "A01", '0', "06.12.26", "00:02"),
      qso("K1LLL", "K", '2', "", '0', "06.12.26", "00:03"),      qso("DL7MMM", "DL", '0', "D04", '1', "06.12.26", "00:15"),
  };
}

long at(int day, int hour, int minute) { return qsoMinute({2026, 12, day, hour, minute}); }

void setStation(Config& c) {
  c.stationCall = "dl0abc";
  c.operators = "dl0abc dl1xyz";
  c.categoryAssisted = "non-assisted";
}

TEST(ReportFigures, TheNightEqualsTheHandComputedTable) {
  CoreDir c;
  install(c, contestOf(nightLog()));
  c.put("PRFX.TXT", standardPrefixTable());
  ContestReport r = makeReport(readContestLog(c.p), readReportTables(c.p, c.x, "", std::string(hamradioCtyFile)),
                               {"DL0ABC", "IARU-R1-160-CW", "", {}}, defaultBreakMinutes);

  EXPECT_EQ(r.qsos, 12);
  EXPECT_EQ(r.firstMinute, at(5, 22, 5));
  EXPECT_EQ(r.lastMinute, at(6, 0, 15));
  EXPECT_TRUE(r.claimed);
  EXPECT_EQ(r.summary, (ReportScore{12, 5, 4, 14, 168}));
  EXPECT_TRUE(r.warnings.empty());
  EXPECT_TRUE(r.skipped.empty());
  // hour, QSOs, total, new entities, new counties, score at the end: QSOs x (2 x entities + counties)
  EXPECT_EQ(r.hours, (std::vector<RateHour>{
                         {at(5, 22, 0), 5, 5, 3, 2, {5, 3, 2, 8, 40}},
                         {at(5, 23, 0), 4, 9, 1, 1, {9, 4, 3, 11, 99}},
                         {at(6, 0, 0), 3, 12, 1, 1, {12, 5, 4, 14, 168}},
                     }));
  std::vector<std::pair<long, long>> steps = {{0, 0},  {2, 4},   {3, 6},   {5, 8},   {5, 8},   {5, 8},  {5, 8},
                                              {6, 9},  {7, 11},  {7, 11},  {8, 11},  {8, 11},  {9, 11}, {11, 13},
                                              {12, 14}, {12, 14}, {12, 14}, {12, 14}, {12, 14}};
  ASSERT_EQ(r.steps.size(), steps.size());
  for (size_t i = 0; i < steps.size(); ++i)
    EXPECT_EQ(r.steps[i], (RateStep{at(5, 22, 0) + 10 * static_cast<long>(i), steps[i].first, steps[i].second})) << i;
  EXPECT_EQ(r.best, (std::vector<BestWindow>{{10, 3, at(5, 22, 5)}, {30, 5, at(5, 22, 5)}, {60, 6, at(5, 23, 6)}}));
  EXPECT_EQ(r.breaks, (std::vector<ReportBreak>{{at(5, 22, 21), at(5, 23, 6)}}));
  EXPECT_EQ(r.onMinutes, 130 - 45);
  using K = MultiplierKind;
  EXPECT_EQ(r.multipliers, (std::vector<NewMultiplier>{
                               {at(5, 22, 5), K::Entity, "DL", "", "DL1AAA", 1},
                               {at(5, 22, 5), K::County, "DL", "A01", "DL1AAA", 1},
                               {at(5, 22, 7), K::County, "DL", "B02", "DL2BBB", 2},
                               {at(5, 22, 12), K::Entity, "OK", "", "OK1CCC", 3},
                               {at(5, 22, 21), K::Entity, "G", "", "G4EEE", 5},
                               {at(5, 23, 6), K::County, "DL", "C03", "DL4FFF", 6},
                               {at(5, 23, 10), K::Entity, "F", "", "F5GGG", 7},
                               {at(6, 0, 3), K::Entity, "K", "", "K1LLL", 11},
                               {at(6, 0, 15), K::County, "DL", "D04", "DL7MMM", 12},
                           }));
  EXPECT_EQ(r.entities, (std::vector<QsoCount>{{"DL", "Germany", 7},
                                               {"OK", "Czech Republic", 2},
                                               {"F", "France", 1},
                                               {"G", "England", 1},
                                               {"K", "United States", 1}}));
  EXPECT_EQ(r.continents, (std::vector<QsoCount>{{"EU", "Europe", 11}, {"NA", "North America", 1}}));
  EXPECT_TRUE(r.frequencies.empty());

  ContestReport shorter = makeReport(readContestLog(c.p), {}, {}, 20);
  EXPECT_EQ(shorter.breaks, (std::vector<ReportBreak>{{at(5, 22, 21), at(5, 23, 6)},
                                                      {at(5, 23, 10), at(5, 23, 30)},
                                                      {at(5, 23, 30), at(5, 23, 58)}}));
  EXPECT_EQ(shorter.onMinutes, 130 - 45 - 20 - 28);
}

// The report names each call as the station signed it, as the Cabrillo and ADIF logs do.
TEST(ReportFigures, CallsAreNamedAsSigned) {
  CoreDir c;
  install(c, contestOf({qso("DL1AAA", "DL", '2', "A01", '1', "05.12.26", "22:05", "599", "599", "/P"),
                        qso("OK1CCC", "OK", '2', "", '0', "05.12.26", "22:12", "599", "599", "/QRP"),
                        qso("G4EEE/M", "G", '2', "", '0', "05.12.26", "22:21", "599", "599", "/M")}));
  ContestReport r = makeReport(readContestLog(c.p), {}, {"DL0ABC", "IARU-R1-160-CW", "", {}}, defaultBreakMinutes);
  std::vector<std::string> calls;
  for (const NewMultiplier& m : r.multipliers) calls.push_back(m.call);
  EXPECT_EQ(calls, (std::vector<std::string>{"DL1AAA/P", "DL1AAA/P", "OK1CCC", "G4EEE/M"}));
}

// The report's points are formed as the score forms them, in single precision: 4,097 QSOs
// times 4,097 multipliers (2,048 entities, one county) are 16,785,408 points, as result.txt and
// the Cabrillo claim hold them, and the log and the files agree.
TEST(ReportFigures, PointsAreTheScoresSinglePrecisionProduct) {
  std::vector<QsoRecord> log;
  for (int i = 0; i < 2048; ++i)
    log.push_back(qso("DL" + std::to_string(i), "E" + std::to_string(i), '0', i == 0 ? "A01" : "", '0', "05.12.26", "22:05"));
  log.resize(4097, qso("DL1AAA", "E0", '0', "", '0', "05.12.26", "22:06"));
  CoreDir c;
  install(c, contestOf(log));
  ContestReport r = makeReport(readContestLog(c.p), {}, {}, defaultBreakMinutes);
  EXPECT_EQ(r.summary, (ReportScore{4097, 2048, 1, 4097, 16785408}));
  EXPECT_TRUE(r.warnings.empty()) << testing::PrintToString(r.warnings);
  ASSERT_FALSE(r.hours.empty());
  EXPECT_EQ(r.hours.back().end.points, 16785408) << "the rate sheet's score at the hour's end";
}

TEST(ReportFigures, QsosPerFiveKilohertzWhereTheyHaveAFrequency) {
  ReportLog log;
  log.file = logFile;
  std::vector<QsoRecord> night = contestOf(nightLog()).log;
  for (size_t i = 0; i < night.size(); ++i) log.qsos.push_back({static_cast<long>(i + 1), night[i], std::nullopt});
  EXPECT_TRUE(makeReport(log, {}, {}, 30).frequencies.empty()) << "no QSO has a frequency: no histogram";

  log.qsos[0].frequency = 1832500; // 1830-1835
  log.qsos[1].frequency = 1834990;
  log.qsos[2].frequency = 1835000; // 1835-1840
  log.qsos[3].frequency = 1846010; // 1845-1850, with an empty bin before it
  ContestReport r = makeReport(log, {}, {}, 30);
  EXPECT_EQ(r.frequencies, (std::vector<QsoCount>{
                               {"1830", "1830-1835", 2}, {"1835", "1835-1840", 1}, {"1840", "1840-1845", 0},
                               {"1845", "1845-1850", 1}}));
  std::vector<ReportTable> tables = reportTables(r);
  ASSERT_EQ(tables.back().name, "frequencies");
  EXPECT_EQ(tables.back().notes, std::vector<std::string>{"8 QSOs have no frequency."});

  log.qsos[4].frequency = 14025000; // a rig left on 20 m: only the bins that hold QSOs
  EXPECT_EQ(makeReport(log, {}, {}, 30).frequencies.size(), 4u);
}

TEST(ReportFigures, ContinentsFromTheCountryFile) {
  std::string cty = "Fed. Rep. of Germany:     14:  28:  EU:   51.00:   -10.00:    -1.0:  DL:\n"
                    "    DA,DB,DC,DL,=DL0XX(14)[28];\n"
                    "Sicily:                   15:  28:  EU:   37.50:   -14.00:    -1.0:  *IT9:\n"
                    "    IB9,IT9;\n"
                    "Agalega & St. Brandon:    39:  53:  AF:  -10.45:   -56.67:    -4.0:  3B6:\n"
                    "    3B6,3B7;\n"
                    "Crozet Island:            39:  68:  AF:  -46.42:   -51.75:    -5.0:  FT/w:\n"
                    "    FT0W;\n";
  EXPECT_EQ(parseContinents(cty), (std::map<std::string, std::string>{
                                      {"DL", "EU"}, {"IT9", "EU"}, {"3B6", "AF"}, {"FT/W", "AF"}}));
  // A damaged file gives no continents, and the page says where it is damaged.
  CoreDir c;
  c.put("cty.dat", cty + "Nowhere:  1:  2:  XX:  0.00:  0.00:  0.0:  NW:\n    NW;\n");
  ReportTables t = readReportTables(c.p, c.x, "", (c.dir.path / "cty.dat").string());
  EXPECT_TRUE(t.continents.empty());
  EXPECT_EQ(t.noContinents, "the country file " + (c.dir.path / "cty.dat").string() +
                                " is damaged (line 9: \"XX\" is no continent)");
}

// ---- the command ---------------------------------------------------------------------------

struct NightRun {
  Harness h;
  CommandRun run;
  explicit NightRun(const std::vector<std::string>& args) {
    install(h, contestOf(nightLog()));
    setStation(h.p.config);
    h.p.config.restMinutes = 30; // the night's 45-minute gap is a rest, and --break takes it
    run = command(h.p, args);
  }
};

TEST(ReportCommand, TheTextOfTheNightWhole) {
  NightRun n({"report", "--text"});
  EXPECT_EQ(n.run.status, 0) << n.run.err;
  EXPECT_EQ(n.run.err, "");
  std::string expected = readFile(fixtures / "night.txt");
  if (getenv("KAVRIN_GENERATE")) writeFile(fixtures / "night.txt", n.run.out);
  EXPECT_EQ(n.run.out, expected);
  EXPECT_FALSE(n.h.exists(reportFile)) << "--text writes no page";
}

// The page's tables, each by its class, read back by the parser.
std::map<std::string, std::vector<std::vector<std::string>>> pageTables(const XmlNode& page) {
  std::map<std::string, std::vector<std::vector<std::string>>> out;
  for (const XmlNode* t : all(page, "table")) out[t->attribute("class")] = cells(*t);
  return out;
}

TEST(ReportCommand, ThePageHoldsTheNightsNumbers) {
  NightRun n({"report"});
  EXPECT_EQ(n.run.status, 0) << n.run.err;
  EXPECT_EQ(n.run.out, "report: written to " + n.h.path(reportFile).string() + "\n");
  std::string html = n.h.file(reportFile);
  EXPECT_EQ(html.rfind("<!DOCTYPE html>\n", 0), 0u);
  for (const char* outside : {"<script", "http:", "https:", "url(", "@import", "src=", "href="}) {
    // The only addresses are the namespaces of XHTML and SVG.
    std::string rest = html;
    for (const char* ns : {"http://www.w3.org/1999/xhtml", "http://www.w3.org/2000/svg"})
      for (size_t at = rest.find(ns); at != std::string::npos; at = rest.find(ns)) rest.erase(at, std::strlen(ns));
    EXPECT_EQ(rest.find(outside), std::string::npos) << outside;
  }
  XmlNode page = parseXml(html);
  auto tables = pageTables(page);
  using Rows = std::vector<std::vector<std::string>>;
  EXPECT_EQ(tables["summary"], (Rows{{"QSOs", "12"},
                                     {"Entities", "5"},
                                     {"Counties", "4"},
                                     {"Multipliers (2 per entity, 1 per county)", "14"},
                                     {"Claimed score (QSOs x multipliers)", "168"}}));
  EXPECT_EQ(tables["rate"], (Rows{{"2026-12-05 22:00", "5", "5", "3", "2", "40"},
                                  {"2026-12-05 23:00", "4", "9", "1", "1", "99"},
                                  {"2026-12-06 00:00", "3", "12", "1", "1", "168"}}));
  EXPECT_EQ(tables["best"], (Rows{{"10", "3", "18", "2026-12-05 22:05"},
                                  {"30", "5", "10", "2026-12-05 22:05"},
                                  {"60", "6", "6", "2026-12-05 23:06"}}));
  EXPECT_EQ(tables["breaks"], (Rows{{"2026-12-05 22:21", "2026-12-05 23:06", "45"}}));
  EXPECT_EQ(tables["steps"].size(), 19u);
  EXPECT_EQ(tables["steps"][14], (std::vector<std::string>{"2026-12-06 00:20", "12", "14"}));
  EXPECT_EQ(tables["multipliers"].size(), 9u);
  EXPECT_EQ(tables["multipliers"][5], (std::vector<std::string>{"2026-12-05 23:06", "county", "C03 (DL)", "DL4FFF"}));
  EXPECT_EQ(tables["entities"][0], (std::vector<std::string>{"DL", "Germany", "7"}));
  EXPECT_EQ(tables["continents"], (Rows{{"EU", "Europe", "11"}, {"NA", "North America", "1"}}));
  EXPECT_EQ(tables.count("frequencies"), 0u) << "no QSO has a frequency";

  // The parts in their order, and the charts: a bar per hour, the two lines over the same hours.
  std::vector<std::string> parts;
  for (const XmlNode* s : all(page, "section", "part")) parts.push_back(s->attribute("class"));
  EXPECT_EQ(parts, (std::vector<std::string>{"part summary", "part rate", "part steps", "part best", "part breaks",
                                             "part multipliers", "part entities", "part continents"}));
  EXPECT_EQ(all(page, "rect", "hour-bar").size(), 3u);
  EXPECT_EQ(all(page, "polyline").size(), 2u);
  for (const XmlNode* line : all(page, "polyline")) {
    std::string points = line->attribute("points");
    EXPECT_EQ(std::count(points.begin(), points.end(), ','), 19) << "one point every 10 minutes";
  }
  std::vector<std::string> hourLabels;
  for (const XmlNode* svg : all(page, "svg", "hours"))
    for (const XmlNode* t : all(*svg, "text")) hourLabels.push_back(textOf(*t));
  for (const char* h : {"22", "23", "00", "05.12.", "06.12.", "UTC"})
    EXPECT_NE(std::find(hourLabels.begin(), hourLabels.end(), h), hourLabels.end()) << h;
  std::string heading = textOf(*all(page, "header")[0]);
  for (const char* want : {"DL0ABC", "IARU-R1-160-CW", "Operators: DL0ABC DL1XYZ", "MULTI-OP HIGH NON-ASSISTED",
                           "Period: 2026-12-05 22:05 to 2026-12-06 00:15 UTC"})
    EXPECT_NE(heading.find(want), std::string::npos) << want;
}

// Each <svg> block of a page, as its own document.
std::vector<std::string> svgBlocks(const std::string& html) {
  std::vector<std::string> out;
  for (size_t at = html.find("<svg"); at != std::string::npos; at = html.find("<svg", at + 1))
    out.push_back(html.substr(at, html.find("</svg>", at) + 6 - at));
  return out;
}

void expectWellFormed(const fs::path& page, const std::string& name) {
  ProgramRun whole = runProgram({"xmllint", "--noout", page.string()}, page.parent_path());
  EXPECT_EQ(whole.status, 0) << name << ": " << whole.err;
  int n = 0;
  for (const std::string& svg : svgBlocks(readFile(page))) {
    fs::path one = page.parent_path() / ("chart" + std::to_string(++n) + ".svg");
    writeFile(one, svg);
    ProgramRun r = runProgram({"xmllint", "--noout", one.string()}, page.parent_path());
    EXPECT_EQ(r.status, 0) << name << " chart " << n << ": " << r.err;
    fs::remove(one);
  }
}

TEST(ReportCommand, EveryChartAndThePageAreWellFormed) {
  NightRun n({"report"});
  // A station text with characters of its own: escaped, and still UTF-8.
  n.h.p.config.operators = "DL0ABC <&> \"ÄÖ\" \xE4";
  n.h.p.config.stationCall = "DL0ABC\x01";
  ASSERT_EQ(command(n.h.p, {"report"}).status, 0);
  expectWellFormed(n.h.path(reportFile), "night");
  EXPECT_EQ(svgBlocks(n.h.file(reportFile)).size(), 2u);
  std::string heading = textOf(*all(parseXml(n.h.file(reportFile)), "header")[0]);
  EXPECT_NE(heading.find("Operators: DL0ABC <&> \"ÄÖ\" ä"), std::string::npos) << heading;
}

// The page in a real browser: headless chromium dumps the DOM it built and takes a picture.
TEST(ReportCommand, ChromiumRendersOneBarPerHour) {
  NightRun n({"report"});
  ASSERT_EQ(n.run.status, 0);
  TempDir profile;
  const std::string url = "file://" + n.h.path(reportFile).string();
  // Root may run chromium only without its sandbox; the window is set, tall enough for the page.
  std::vector<std::string> browser = {"chromium", "--headless", "--no-sandbox", "--disable-gpu",
                                      "--hide-scrollbars", "--no-first-run",
                                      "--user-data-dir=" + profile.path.string(), "--window-size=1000,3600"};
  std::vector<std::string> dump = browser;
  dump.insert(dump.end(), {"--dump-dom", url});
  ProgramRun dom = runProgram(dump, profile.path);
  ASSERT_EQ(dom.status, 0) << dom.err;
  fs::path dumped = profile.path / "dom.html";
  writeFile(dumped, dom.out);
  // The dumped DOM is HTML as the browser serialises it; libxml2's HTML parser reads it.
  ProgramRun bars = runProgram({"xmllint", "--html", "--xpath", "count(//svg[contains(@class,'hours')]//rect[@class='hour-bar'])",
                                dumped.string()},
                               profile.path);
  EXPECT_EQ(bars.out, "3\n") << bars.err.substr(0, 300);
  ProgramRun tables = runProgram({"xmllint", "--html", "--xpath", "count(//table)", dumped.string()}, profile.path);
  EXPECT_EQ(tables.out, "8\n");

  fs::path shot = profile.path / "report.png";
  std::vector<std::string> picture = browser;
  picture.insert(picture.end(), {"--screenshot=" + shot.string(), url});
  ProgramRun r = runProgram(picture, profile.path);
  ASSERT_EQ(r.status, 0) << r.err;
  std::string png = readFile(shot);
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  auto be32 = [&](size_t at) {
    return (static_cast<uint32_t>(static_cast<unsigned char>(png[at])) << 24) |
           (static_cast<uint32_t>(static_cast<unsigned char>(png[at + 1])) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(png[at + 2])) << 8) |
           static_cast<uint32_t>(static_cast<unsigned char>(png[at + 3]));
  };
  EXPECT_EQ(be32(16), 1000u); // the IHDR chunk: width and height
  EXPECT_EQ(be32(20), 3600u);
  if (const char* keep = getenv("KAVRIN_REPORT_SCREENSHOT")) fs::copy_file(shot, keep, fs::copy_options::overwrite_existing);
}

TEST(ReportCommand, OptionsOutputAndRefusals) {
  {
    NightRun n({"report", "--break", "20", "-o", "elsewhere.html"});
    EXPECT_EQ(n.run.status, 0) << n.run.err;
    // -o is a name from the working directory, like cabrillo's.
    fs::path written = fs::absolute("elsewhere.html");
    EXPECT_EQ(pageTables(parseXml(readFile(written)))["breaks"].size(), 3u);
    fs::remove(written);
    EXPECT_FALSE(n.h.exists(reportFile));
  }
  struct Refusal {
    std::vector<std::string> args;
    std::string message;
  };
  for (const Refusal& c : std::vector<Refusal>{
           {{"report", "--break", "0"}, "--break takes the minutes of a break, 1 to 1440, not \"0\""},
           {{"report", "--break=1441"}, "not \"1441\""},
           {{"report", "--break", "x"}, "not \"x\""},
           {{"report", "--break"}, "--break needs a value"},
           {{"report", "--pdf"}, "unknown argument --pdf"},
       }) {
    Harness h;
    CommandRun r = command(h.p, c.args);
    EXPECT_EQ(r.status, exitUsage) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(h.exists(reportFile));
  }
  // A link in the contest directory is never written through.
  Harness h;
  install(h, contestOf(nightLog()));
  h.put("target.html", "kept");
  fs::create_symlink(h.path("target.html"), h.path(reportFile));
  CommandRun r = command(h.p, {"report"});
  EXPECT_EQ(r.status, exitProblems);
  EXPECT_NE(r.err.find("a symbolic link, not a file"), std::string::npos) << r.err;
  EXPECT_EQ(h.file("target.html"), "kept");
}

TEST(ReportCommand, WhereTheFilesDisagreeThePageSaysSo) {
  struct Case {
    std::string name;
    std::function<void(Harness&)> spoil;
    std::string warning;
  };
  for (const Case& c : std::vector<Case>{
           {"result.txt from before the last QSO", [](Harness& h) { h.put(resultFile, resultBytes(computeResult(11, 5, 3))); },
            "result.txt holds 143 points (11 QSOs, 5 entities, 3 counties), the files count 168 points (12 QSOs, 5 "
            "entities, 4 counties); see kavrind check"},
           {"a county missing from county.txt", [](Harness& h) { h.put(countyListFile, entries({"A01", "B02", "C03"})); },
            "the claimed score 156 follows dxcc.txt and county.txt, the log calls for 168; see kavrind check"},
       }) {
    Harness h;
    install(h, contestOf(nightLog()));
    c.spoil(h);
    CommandRun r = command(h.p, {"report"});
    EXPECT_EQ(r.status, 0) << c.name;
    EXPECT_NE(r.err.find("kavrind report: " + c.warning), std::string::npos) << c.name << ": " << r.err;
    std::string notes;
    XmlNode page = parseXml(h.file(reportFile));
    for (const XmlNode* p : all(page, "p", "note")) notes += textOf(*p) + "\n";
    EXPECT_NE(notes.find("Note: " + c.warning + "."), std::string::npos) << c.name << ": " << notes;
  }
  // Without a country file the continents are left out, and the page says why.
  Harness h;
  install(h, contestOf(nightLog()));
  h.p.config.countryFile = h.path("cty.dat").string();
  ASSERT_EQ(command(h.p, {"report"}).status, 0);
  XmlNode page = parseXml(h.file(reportFile));
  EXPECT_EQ(pageTables(page).count("continents"), 0u);
  std::vector<const XmlNode*> part = all(page, "section", "continents");
  ASSERT_EQ(part.size(), 1u);
  EXPECT_NE(textOf(*part[0]).find("No continents: there is no country file " + h.path("cty.dat").string()),
            std::string::npos);
}

std::string frequencyBytes(const std::vector<std::pair<QsoRecord, long long>>& qsos) {
  std::string out;
  for (const auto& [q, hz] : qsos) {
    FrequencyImage img = encodeFrequency(frequencyOf(q, hz));
    out.append(reinterpret_cast<const char*>(img.data()), img.size());
  }
  return out;
}

TEST(ReportCommand, TheRigsFrequenciesGiveTheHistogram) {
  std::vector<QsoRecord> night = contestOf(nightLog()).log;
  using Rows = std::vector<std::vector<std::string>>;
  {
    Harness h;
    install(h, contestOf(nightLog()));
    // The records of 160frq.txt find their QSOs by call, date and time, in any order.
    h.put(frequencyFile, frequencyBytes({{night[11], 1838010}, {night[0], 1832500}, {night[1], 1834990},
                                         {night[2], 1835000}}));
    ASSERT_EQ(command(h.p, {"report"}).status, 0);
    expectWellFormed(h.path(reportFile), "frequencies");
    XmlNode page = parseXml(h.file(reportFile));
    EXPECT_EQ(pageTables(page)["frequencies"], (Rows{{"1830-1835", "2"}, {"1835-1840", "2"}}));
    EXPECT_EQ(all(page, "rect", "frequency-bar").size(), 2u);
    EXPECT_NE(textOf(page).find("8 QSOs have no frequency."), std::string::npos);
    CommandRun text = command(h.p, {"report", "--text"});
    EXPECT_NE(text.out.find("\nQSOS PER 5 KHZ\nkHz        QSOs\n1830-1835     2\n1835-1840     2\n"), std::string::npos)
        << text.out;
  }
  // The archive's frequencies come from kavrin.frq, beside it.
  Harness h;
  h.put(archiveFile, qsoBytes(night));
  h.put(archiveFrequencyFile, frequencyBytes({{night[3], 1829990}}));
  ASSERT_EQ(command(h.p, {"report", "--archive"}).status, 0);
  EXPECT_EQ(pageTables(parseXml(h.file(archiveReportFile)))["frequencies"], (Rows{{"1825-1830", "1"}}));
}

// ---- the edge cases --------------------------------------------------------------------------

TEST(ReportCommand, EdgeCases) {
  auto dl = [](const char* call, const char* utc, const char* county = "") {
    return qso(call, "DL", '0', county, '0', "05.12.26", utc);
  };
  std::string damaged = qsoBytes({dl("DL1AAA", "22:00")});
  damaged[12] = 'X'; // the separator after the call
  struct Case {
    std::string name;
    std::string log;       // 160.txt as it stands (the lists follow its sound records)
    long qsos, hours;      // in the figures, clock hours on the rate sheet
    std::vector<long> best; // QSOs in the best 10, 30 and 60 minutes
    std::vector<long> breaks; // their minutes
    long onMinutes;
    long skipped;
    int status;
  };
  for (const Case& c : std::vector<Case>{
           {"no QSO", "", 0, 0, {}, {}, 0, 0, 0},
           {"one QSO", qsoBytes({dl("DL1AAA", "22:05", "A01")}), 1, 1, {1, 1, 1}, {}, 0, 0, 0},
           {"all QSOs in one minute",
            qsoBytes({dl("DL1AAA", "22:59"), dl("DL2BBB", "22:59"), dl("DL3CCC", "22:59")}), 3, 1, {3, 3, 3}, {}, 0, 0, 0},
           {"a break of exactly the limit", qsoBytes({dl("DL1AAA", "22:00"), dl("DL2BBB", "22:30")}), 2, 1, {1, 1, 2},
            {30}, 0, 0, 0},
           {"a gap a minute short of the limit", qsoBytes({dl("DL1AAA", "22:00"), dl("DL2BBB", "22:29")}), 2, 1,
            {1, 2, 2}, {}, 29, 0, 0},
           {"a damaged record", qsoBytes({dl("DL2BBB", "22:10")}) + damaged + qsoBytes({dl("DL3CCC", "23:40")}), 2, 2,
            {1, 1, 1}, {90}, 0, 1, exitProblems},
           {"a time that is no time", qsoBytes({dl("DL1AAA", "22:10"), dl("DL2BBB", "25:10")}), 1, 1, {1, 1, 1}, {}, 0,
            1, exitProblems},
       }) {
    Harness h;
    QsoFile sound;
    h.put(logFile, c.log);
    {
      Platform& p = h.p.platform;
      sound = readQsoFile(p, logFile);
      ContestFiles lists = contestOf(sound.records);
      h.put(dxccListFile, entries(lists.dxcc));
      h.put(countyListFile, entries(lists.county));
    }
    CommandRun r = command(h.p, {"report"});
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
    ASSERT_TRUE(h.exists(reportFile)) << c.name << ": the page is written all the same";
    expectWellFormed(h.path(reportFile), c.name);

    ContestReport report = makeReport(readContestLog(h.p.platform), {}, {}, defaultBreakMinutes);
    EXPECT_EQ(report.qsos, c.qsos) << c.name;
    EXPECT_EQ(static_cast<long>(report.hours.size()), c.hours) << c.name;
    std::vector<long> best, breaks;
    for (const BestWindow& b : report.best) best.push_back(b.qsos);
    for (const ReportBreak& b : report.breaks) breaks.push_back(b.to - b.from);
    EXPECT_EQ(best, c.best) << c.name;
    EXPECT_EQ(breaks, c.breaks) << c.name;
    EXPECT_EQ(report.onMinutes, c.onMinutes) << c.name;
    EXPECT_EQ(static_cast<long>(report.skipped.size()), c.skipped) << c.name;

    XmlNode page = parseXml(h.file(reportFile));
    EXPECT_EQ(static_cast<long>(all(page, "rect", "hour-bar").size()), c.hours) << c.name;
    std::string text = textOf(page);
    if (c.qsos == 0) {
      EXPECT_NE(text.find("The log holds no QSO."), std::string::npos) << c.name;
    }
    for (const Problem& q : report.skipped) {
      EXPECT_NE(text.find("Left out: " + problemText(q) + "."), std::string::npos) << c.name;
      EXPECT_NE(r.err.find(problemText(q) + " -- left out of the report"), std::string::npos) << c.name;
    }
  }
}

// ---- the archive -----------------------------------------------------------------------------

TEST(ReportCommand, TheArchivePartsItsContestsWhereTwoDaysLieBetween) {
  struct Case {
    std::string name;
    std::vector<QsoRecord> archive;
    std::vector<long> qsosPerContest;
  };
  auto q = [](const char* call, const char* date, const char* utc) { return qso(call, "DL", '0', "", '0', date, utc); };
  for (const Case& c : std::vector<Case>{
           {"empty", {}, {}},
           {"two days apart exactly", {q("DL1AAA", "05.12.26", "22:00"), q("DL2BBB", "07.12.26", "22:00")}, {2}},
           {"a minute more", {q("DL1AAA", "05.12.26", "22:00"), q("DL2BBB", "07.12.26", "22:01")}, {1, 1}},
           {"three nights",
            {q("DL1AAA", "06.12.25", "22:00"), q("DL2BBB", "06.12.25", "23:00"), q("DL1AAA", "05.12.26", "21:00"),
             q("DL3CCC", "05.12.26", "21:30"), q("DL4DDD", "06.12.26", "01:00"), q("DL1AAA", "01.01.27", "10:00")},
            {2, 3, 1}},
       }) {
    Harness h;
    h.put(archiveFile, qsoBytes(c.archive));
    CommandRun r = command(h.p, {"report", "--archive"});
    EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
    EXPECT_EQ(r.out, "report: written to " + h.path(archiveReportFile).string() + "\n") << c.name;
    EXPECT_FALSE(h.exists(reportFile)) << c.name;
    XmlNode page = parseXml(h.file(archiveReportFile));
    std::vector<long> qsos;
    for (const XmlNode* contest : all(page, "section", "contest"))
      qsos.push_back(std::stol(cells(*all(*contest, "table", "summary")[0])[0][1]));
    EXPECT_EQ(qsos, c.qsosPerContest) << c.name;
    if (c.archive.empty()) {
      EXPECT_NE(textOf(page).find("The archive holds no contest."), std::string::npos);
    }
  }

  // The text: one part per contest, each scored as its own log calls for.
  Harness h;
  h.put(archiveFile, qsoBytes({q("DL1AAA", "06.12.25", "22:00"), q("OK1BBB", "06.12.25", "22:10"),
                               q("DL1AAA", "05.12.26", "21:00")}));
  h.put(logFile, qsoBytes({q("G4XYZ", "26.12.26", "12:00")})); // not the archive
  CommandRun r = command(h.p, {"report", "--archive", "--text"});
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> lines = linesOf(r.out);
  EXPECT_EQ(lines[0], "KAVRIN REPORT OF THE ARCHIVE kavrin.log: 2 contests");
  EXPECT_NE(r.out.find("==== CONTEST 1 OF 2 ====\nDL0ABC  IARU-R1-160-CW\nCategory: SINGLE-OP HIGH\n"
                       "Period: 2025-12-06 22:00 to 2025-12-06 22:10 UTC\n"),
            std::string::npos)
      << r.out;
  auto score = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("Score (", 0) == 0; });
  ASSERT_NE(score, lines.end());
  EXPECT_EQ(score->substr(score->size() - 2), " 4") << "2 QSOs x 2 for the one entity";
  EXPECT_NE(r.out.find("==== CONTEST 2 OF 2 ====\n"), std::string::npos);
  EXPECT_EQ(r.out.find("G4XYZ"), std::string::npos);
}

} // namespace
} // namespace kavrin::test
