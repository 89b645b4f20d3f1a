// export_test.cpp -- `kavrind cabrillo` and `kavrind adif` on a small fixture log: the files
// against hand-written ones, the Cabrillo columns checked line by line (no Cabrillo reader
// such as tlf is at hand), and the ADIF read back by an independent parser (adif-parser-ts).
#include <functional>
#include <map>
#include <sys/stat.h>

#include "tests/run_program.h"

namespace kavrin::test {
namespace {

namespace fs = std::filesystem;

const fs::path fixtures = fs::path(KAVRIN_TEST_FIXTURES) / "export";

// The fixture log, its lists and the settings the sponsor wants.
void fixtureContest(Harness& h) {
  for (const char* name : {"160.txt", "dxcc.txt", "county.txt"}) h.put(name, readFile(fixtures / name));
  Config& c = h.p.config;
  c.stationCall = "dl0abc";
  c.sentExchange = "C05";
  c.power = "LOW";
  c.name = "Hans Müller";
  c.address = "Hauptstraße 1 | 12345 Musterstadt | Germany";
  c.categoryAssisted = "non-assisted";
  c.categoryStation = "fixed";
  c.categoryTransmitter = "one";
  c.operators = "dl0abc";
  c.club = "Ortsverband Musterstadt";
  c.gridLocator = "jo62QM";
  c.email = "dl0abc@example.org";
  c.soapbox = "First time on 160 m. | Thanks for all the QSOs, and 73 from the shack of DL0ABC, where the night "
              "on the top band was long and cold";
}

std::string replaced(std::string s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
  return s;
}

// The expected files are kept with LF line ends and the version as a placeholder.
std::string expectedFile(const char* name) {
  std::string version = KAVRIN_VERSION;
  std::string s = readFile(fixtures / name);
  s = replaced(s, "@PROGRAMVERSION@", "<PROGRAMVERSION:" + std::to_string(version.size()) + ">" + version);
  s = replaced(s, "@VERSION@", version);
  return replaced(s, "\n", "\r\n");
}

TEST(Export, CabrilloMatchesTheHandWrittenFile) {
  Harness h;
  fixtureContest(h);
  CommandRun r = command(h.p, {"cabrillo"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, expectedFile("expected.cbr"));
}

// A line of an older 160frq.txt with the rig off the band gives its QSO the band's frequency.
TEST(Export, AFrequencyOffTheBandIsTheBands) {
  Harness h;
  fixtureContest(h);
  const std::string log = h.file(logFile);
  std::string lines;
  const long long hz[] = {3'532'000, 1'832'500, 99'999'999'999};
  std::vector<std::string> calls;
  for (size_t i = 0; i < 3; ++i) {
    QsoRecord q = decodeQso(reinterpret_cast<const uint8_t*>(log.data()) + i * qsoRecordLength);
    calls.push_back(upperAscii(q.call.text()));
    FrequencyImage img = encodeFrequency(frequencyOf(q, hz[i]));
    lines.append(reinterpret_cast<const char*>(img.data()), img.size());
  }
  h.put(frequencyFile, lines);
  // The line of each of the three calls (the exports go by time, not by the log's order).
  auto lineOf = [](const std::string& out, const std::string& call, const std::string& lead) {
    for (size_t at = out.find(lead); at != std::string::npos; at = out.find(lead, at + 1)) {
      std::string line = out.substr(at, out.find('\n', at) - at);
      if (line.find(" " + call + " ") != std::string::npos || line.find(">" + call + " ") != std::string::npos)
        return line;
    }
    return std::string();
  };
  const std::string cabrillo = command(h.p, {"cabrillo"}).out, adif = command(h.p, {"adif"}).out;
  const char* khz[] = {" 1800", " 1833", " 1800"};
  const char* mhz[] = {"<FREQ:3>1.8 ", "<FREQ:7>1.83250 ", "<FREQ:3>1.8 "};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(lineOf(cabrillo, calls[i], "QSO: ").substr(5, 5), khz[i]) << calls[i];
    EXPECT_NE(lineOf(adif, calls[i], "<CALL:").find(mhz[i]), std::string::npos) << calls[i] << ": "
                                                                                 << lineOf(adif, calls[i], "<CALL:");
  }
}

TEST(Export, AdifMatchesTheHandWrittenFile) {
  Harness h;
  fixtureContest(h);
  CommandRun r = command(h.p, {"adif"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, expectedFile("expected.adi"));
}

// Columns from..to (1-based, as the Cabrillo QSO template counts them) of a line.
std::string columns(const std::string& line, size_t from, size_t to) {
  return from > line.size() ? std::string() : line.substr(from - 1, to - from + 1);
}

bool allOf(const std::string& s, const char* allowed) { return s.find_first_not_of(allowed) == std::string::npos; }

const char* digits = "0123456789";
const char* callCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/";

// A field of the template: left-justified, blank-padded text of the given characters, or a
// right-justified number.
bool leftField(const std::string& f, const char* allowed) {
  size_t n = f.find_last_not_of(' ') + 1;
  return n > 0 && f[0] != ' ' && allOf(f.substr(0, n), allowed);
}
bool rightField(const std::string& f) {
  size_t n = f.find_first_not_of(' ');
  return n != std::string::npos && allOf(f.substr(n), digits);
}

// One QSO line in the columns of the QSO template:
//   QSO: freq  mo date       time call-sent     rst exch   call-rcvd     rst exch
//   1    6     12 15         26   31            45  49     56            70  74
void expectQsoColumns(const std::string& line, const std::string& ownCall) {
  EXPECT_LE(line.size(), 79u);
  EXPECT_EQ(columns(line, 1, 5), "QSO: ");
  EXPECT_EQ(columns(line, 6, 10), " 1800");
  EXPECT_EQ(columns(line, 11, 14), " CW ");
  std::string date = columns(line, 15, 24);
  EXPECT_TRUE(allOf(date.substr(0, 4) + date.substr(5, 2) + date.substr(8, 2), digits) && date[4] == '-' &&
              date[7] == '-')
      << date;
  EXPECT_EQ(line[24], ' ');
  EXPECT_TRUE(allOf(columns(line, 26, 29), digits));
  for (size_t blank : {30u, 44u, 48u, 55u, 69u}) EXPECT_EQ(line[blank - 1], ' ') << "column " << blank;
  EXPECT_TRUE(leftField(columns(line, 31, 43), callCharacters));
  EXPECT_EQ(columns(line, 31, 43).substr(0, ownCall.size()), ownCall);
  EXPECT_TRUE(rightField(columns(line, 45, 47)));
  EXPECT_TRUE(leftField(columns(line, 49, 54), callCharacters));
  EXPECT_TRUE(leftField(columns(line, 56, 68), callCharacters));
  EXPECT_TRUE(rightField(columns(line, 70, 72)));
  // The received exchange is always there: the district code, or "-" for none.
  ASSERT_GE(line.size(), 74u);
  EXPECT_EQ(line[72], ' ');
  EXPECT_TRUE(columns(line, 74, 79) == "-" || leftField(columns(line, 74, 79), callCharacters));
}

// Every line of a Cabrillo 3.0 log: CR LF ends, printable ASCII, START-OF-LOG first and
// END-OF-LOG last, header tags before the QSO lines, and each QSO line in the fixed columns
// of the QSO template with the station's own call and times that never go back.
void expectCabrilloLayout(const std::string& text, const std::string& ownCall) {
  ASSERT_GE(text.size(), 2u);
  ASSERT_EQ(text.substr(text.size() - 2), "\r\n");
  std::vector<std::string> lines;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find("\r\n", start);
    ASSERT_NE(end, std::string::npos);
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.front(), "START-OF-LOG: 3.0");
  EXPECT_EQ(lines.back(), "END-OF-LOG:");
  const std::vector<std::string> tags = {
      "CREATED-BY",    "CONTEST",          "CALLSIGN",         "CATEGORY-OPERATOR",    "CATEGORY-BAND",
      "CATEGORY-MODE", "CATEGORY-POWER",   "CATEGORY-ASSISTED", "CATEGORY-STATION",    "CATEGORY-TRANSMITTER",
      "CLAIMED-SCORE", "OPERATORS",        "CLUB",             "LOCATION",             "GRID-LOCATOR",
      "NAME",          "ADDRESS",          "EMAIL",            "SOAPBOX"};
  bool inQsos = false;
  std::string lastTime;
  for (size_t i = 1; i + 1 < lines.size(); ++i) {
    const std::string& line = lines[i];
    SCOPED_TRACE(line);
    for (char ch : line) EXPECT_TRUE(ch >= 32 && ch <= 126);
    if (line.rfind("QSO: ", 0) == 0) {
      inQsos = true;
      expectQsoColumns(line, ownCall);
      std::string time = columns(line, 15, 29);
      EXPECT_GE(time, lastTime);
      lastTime = time;
      continue;
    }
    EXPECT_FALSE(inQsos) << "a header line among the QSO lines";
    size_t colon = line.find(": ");
    ASSERT_NE(colon, std::string::npos);
    EXPECT_NE(std::find(tags.begin(), tags.end(), line.substr(0, colon)), tags.end());
    EXPECT_GT(line.size(), colon + 2) << "a tag without a value";
  }
  EXPECT_TRUE(inQsos);
}

TEST(Export, CabrilloLinesKeepTheColumnsOfTheQsoTemplate) {
  Harness h;
  fixtureContest(h);
  expectCabrilloLayout(command(h.p, {"cabrillo"}).out, "DL0ABC");
  // The widest own call and exchange the columns take.
  h.p.config.stationCall = "dl/ok1abc/qrp";
  h.p.config.sentExchange = "b12345";
  CommandRun r = command(h.p, {"cabrillo", "--contest", "sponsor-name"});
  EXPECT_EQ(r.status, 0) << r.err;
  expectCabrilloLayout(r.out, "DL/OK1ABC/QRP");
  EXPECT_NE(r.out.find("\r\nCONTEST: SPONSOR-NAME\r\n"), std::string::npos);
}

std::map<std::string, std::map<std::string, std::string>> readBackWithNode(const fs::path& adi) {
  ProgramRun run = runProgram({"node", (fs::path(KAVRIN_TEST_FIXTURES) / ".." / "adif" / "readback.js").string(),
                               adi.string()},
                              adi.parent_path());
  EXPECT_EQ(run.status, 0) << run.err;
  std::map<std::string, std::map<std::string, std::string>> fields;
  for (const std::string& line : linesOf(run.out)) {
    size_t a = line.find('\t'), b = line.find('\t', a + 1);
    if (a == std::string::npos || b == std::string::npos) continue;
    fields[line.substr(0, a)][line.substr(a + 1, b - a - 1)] = line.substr(b + 1);
  }
  return fields;
}

TEST(Export, AdifIsReadBackByAnIndependentParserWithTheSameFields) {
  fs::path readback = fs::path(KAVRIN_TEST_FIXTURES) / ".." / "adif";
  if (!fs::exists(readback / "node_modules" / "adif-parser-ts"))
    GTEST_SKIP() << "adif-parser-ts is not installed (npm install --prefix tests/adif)";
  Harness h;
  fixtureContest(h);
  fs::path adi = h.path("log.adi");
  ASSERT_EQ(command(h.p, {"adif", "-o", adi.string()}).status, 0);
  auto fields = readBackWithNode(adi);
  using Fields = std::map<std::string, std::string>;
  EXPECT_EQ(fields["header"], (Fields{{"text", "Contest log of DL0ABC, IARU Region 1 160 m CW, exported by kavrind"},
                                      {"adif_ver", "3.1.4"},
                                      {"programid", "kavrind"},
                                      {"programversion", KAVRIN_VERSION},
                                      {"created_timestamp", "20261223 120530"}}));
  auto qso = [](std::string call, std::string date, std::string time, std::string rstSent, std::string rstRcvd,
                std::string county, bool dok) {
    Fields f = {{"call", call},         {"qso_date", date},       {"time_on", time},
                {"band", "160m"},       {"mode", "CW"},           {"freq", "1.8"},
                {"rst_sent", rstSent},  {"rst_rcvd", rstRcvd},    {"station_callsign", "DL0ABC"},
                {"stx_string", "C05"},  {"contest_id", "IARU-R1-160-CW"}, {"operator", "DL0ABC"},
                {"my_gridsquare", "JO62qm"}, {"my_name", "Hans Mueller"}};
    if (!county.empty()) f["srx_string"] = county;
    if (dok) f["darc_dok"] = county;
    return f;
  };
  EXPECT_EQ(fields.size(), 7u);
  EXPECT_EQ(fields["record 1"], qso("OK1XY", "20261223", "1158", "599", "579", "", false));
  EXPECT_EQ(fields["record 2"], qso("DL1ABC", "20261223", "1205", "599", "599", "B01", true));
  EXPECT_EQ(fields["record 3"], qso("F6ABC", "20261223", "1205", "579", "599", "75", false));
  EXPECT_EQ(fields["record 4"], qso("DL/OK1ABC/P", "20261223", "1230", "559", "599", "Z1234", true));
  EXPECT_EQ(fields["record 5"], qso("SV2ASP/A", "20261223", "2359", "599", "599", "", false));
  EXPECT_EQ(fields["record 6"], qso("DL2ZZ/P", "20261224", "0010", "599", "589", "B01", true));
}

TEST(Export, OutputFileIsWrittenWhole) {
  Harness h;
  fixtureContest(h);
  fs::path file = h.path("DL0ABC.log");
  CommandRun r = command(h.p, {"cabrillo", "-o", file.string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "cabrillo: written to " + file.string() + "\n");
  EXPECT_EQ(readFile(file), expectedFile("expected.cbr"));
  EXPECT_FALSE(fs::exists(file.string() + ".new"));
}

// -o outside the contest directory: the export is written anew and renamed into place, so a
// device, a FIFO or a directory there is refused and left as it is (as root, -o /dev/null
// would otherwise put a file in the system's /dev/null).
TEST(Export, AnOutputThatIsNoFileIsRefusedAndLeftInPlace) {
  TempDir elsewhere;
  const fs::path fifo = elsewhere.path / "pipe", folder = elsewhere.path / "folder";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  fs::create_directory(folder);
  struct Case {
    fs::path output;
    const char* refusal;
  } cases[] = {{fifo, "a FIFO, not a file"}, {folder, "a directory, not a file"}};
  for (const Case& c : cases) {
    for (const char* command : {"cabrillo", "adif"}) {
      SCOPED_TRACE(c.output.string() + " " + command);
      Harness h;
      fixtureContest(h);
      CommandRun r = test::command(h.p, {command, "-o", c.output.string()});
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find(c.refusal), std::string::npos) << r.err;
      EXPECT_FALSE(fs::exists(c.output.string() + ".new"));
    }
  }
  EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);
  EXPECT_TRUE(fs::is_directory(folder));
}

TEST(Export, SettingsTheFileNeedsAreClearErrors) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::function<void(Config&)> change;
    std::string message;
  };
  const Case cases[] = {
      {"no own call", {"cabrillo"}, [](Config& c) { c.stationCall = ""; }, "the station's own call is not set"},
      {"no sent exchange", {"cabrillo"}, [](Config& c) { c.sentExchange = " "; }, "the sent exchange"},
      {"an own call too long", {"cabrillo"}, [](Config& c) { c.stationCall = "DL/OK1ABC/QRPX"; }, "at most 13"},
      {"power not of the categories", {"cabrillo"}, [](Config& c) { c.power = "medium"; }, "HIGH, LOW or QRP"},
      {"seven address lines", {"cabrillo"}, [](Config& c) { c.address = "1|2|3|4|5|6|7"; }, "more than 6 lines"},
      {"ADIF without own call", {"adif"}, [](Config& c) { c.stationCall = ""; }, "the station's own call is not set"},
      {"assisted not of the values", {"cabrillo"}, [](Config& c) { c.categoryAssisted = "yes"; },
       "must be one of ASSISTED, NON-ASSISTED"},
      {"transmitter not of the values", {"cabrillo"}, [](Config& c) { c.categoryTransmitter = "single"; },
       "category-transmitter \"SINGLE\" must be one of ONE, TWO, LIMITED, UNLIMITED, SWL"},
      {"station not of the values", {"cabrillo"}, [](Config& c) { c.categoryStation = "home"; },
       "category-station \"HOME\" must be one of DISTRIBUTED, FIXED"},
      {"an operator that is no call", {"cabrillo"}, [](Config& c) { c.operators = "DL0ABC Hans-Peter"; },
       "the operator \"HANS-PETER\" is no call sign"},
      {"a grid locator out of the grid", {"cabrillo"}, [](Config& c) { c.gridLocator = "JZ62"; },
       "such as JO31 or JO31lk"},
      {"a name without ASCII form", {"cabrillo"}, [](Config& c) { c.name = "Иван"; }, "without an ASCII form"},
      {"a club name too long", {"cabrillo"}, [](Config& c) { c.club = std::string(76, 'x'); }, "longer than 75"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    fixtureContest(h);
    c.change(h.p.config);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-o", h.path("out").string()});
    CommandRun r = command(h.p, args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(h.exists("out"));
  }
}

// Letters outside ASCII in the ASCII forms the README lists; a Latin-1 byte (a file saved by
// an older editor) counts as its character.
TEST(Export, TextIsWrittenInItsAsciiForm) {
  const std::pair<std::string, std::string> cases[] = {
      {"Jürgen Müßig", "Juergen Muessig"}, {"Österåsen", "Oesteraasen"}, {"Ærø Café", "Aeroe Cafe"},
      {"Łódź", "Lodz"},                    {"Dvořák", "Dvorak"},        {"\xFC\xDF", "uess"},
      {"plain\ttext", "plain text"},       {"", ""},
  };
  for (const auto& [text, ascii] : cases) EXPECT_EQ(asciiForm(text, "the name"), ascii) << text;
  EXPECT_THROW(asciiForm("line\nbreak", "the name"), std::invalid_argument);
  EXPECT_THROW(asciiForm("DL0ABC €", "the name"), std::invalid_argument);
}

// Two operators make a multi-op log; a host station's call ("@") is no operator.
TEST(Export, OperatorsDecideTheOperatorCategory) {
  const std::pair<std::string, std::string> cases[] = {
      {"dl0abc", "SINGLE-OP"}, {"dk9xy @dl0abc", "SINGLE-OP"}, {"dk9xy, dl1zz", "MULTI-OP"}};
  for (const auto& [operators, category] : cases) {
    Harness h;
    fixtureContest(h);
    h.p.config.operators = operators;
    CommandRun r = command(h.p, {"cabrillo"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\r\nCATEGORY-OPERATOR: " + category + "\r\n"), std::string::npos) << operators;
  }
}

// The call as the station signed it: a designator of the ADD column follows the call, with
// or without its slash as stored; /QRP and other text stay out.
TEST(Export, TheCallIsExportedAsSigned) {
  const struct {
    const char* call;
    const char* add;
    const char* exported;
  } cases[] = {
      {"DL1NUX", "/P", "DL1NUX/P"},     {"DL1NUX", "/MM", "DL1NUX/MM"}, {"DL1NUX", "A", "DL1NUX/A"},
      {"DL1NUX", "mm", "DL1NUX/MM"},    {"DL1NUX", "/QRP", "DL1NUX"},   {"DL1NUX", "QRP", "DL1NUX"},
      {"DL1NUX", "/X", "DL1NUX"},       {"DL1NUX", "", "DL1NUX"},       {"DL1NUX/P", "/P", "DL1NUX/P"},
      {"SV2ASP/A", "/A", "SV2ASP/A"},   {"DL/OK1ABC", "/M", "DL/OK1ABC/M"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.call) + " " + c.add);
    Harness h;
    fixtureContest(h);
    h.put("160.txt", qsoBytes({qso(c.call, "DL", '2', "B01", '1', "23.12.26", "12:05", "599", "599", c.add)}));
    h.put("dxcc.txt", entries({"DL"}));
    h.put("county.txt", entries({"B01"}));
    CommandRun cabrillo = command(h.p, {"cabrillo"});
    EXPECT_EQ(cabrillo.status, 0) << cabrillo.err;
    std::string call = c.exported;
    EXPECT_NE(cabrillo.out.find(" C05    " + call + std::string(13 - call.size(), ' ') + " 599 B01\r\n"),
              std::string::npos)
        << cabrillo.out;
    CommandRun adif = command(h.p, {"adif"});
    EXPECT_NE(adif.out.find("<CALL:" + std::to_string(call.size()) + ">" + call + " "), std::string::npos) << adif.out;
  }
}

// ADIF names the one operator; with several, who worked a QSO is not known.
TEST(Export, AdifNamesTheOperatorOnlyWhenThereIsOne) {
  const std::pair<std::string, bool> cases[] = {{"dk9xy", true}, {"dk9xy @dl0abc", true}, {"dk9xy dl1zz", false}};
  for (const auto& [operators, named] : cases) {
    Harness h;
    fixtureContest(h);
    h.p.config.operators = operators;
    std::string out = command(h.p, {"adif"}).out;
    EXPECT_EQ(out.find("<OPERATOR:5>DK9XY ") != std::string::npos, named) << operators;
    EXPECT_EQ(out.find("<OPERATOR:") != std::string::npos, named) << operators;
  }
}

// A tag that is not set is not written.
TEST(Export, UnsetTagsAreLeftOut) {
  Harness h;
  fixtureContest(h);
  Config& c = h.p.config;
  c.operators = c.categoryAssisted = c.categoryStation = c.categoryTransmitter = c.club = c.gridLocator = "";
  c.name = "";
  std::string out = command(h.p, {"cabrillo"}).out;
  for (const char* tag : {"OPERATORS:", "CATEGORY-ASSISTED:", "CATEGORY-STATION:", "CATEGORY-TRANSMITTER:", "CLUB:",
                          "LOCATION:", "GRID-LOCATOR:", "NAME:"})
    EXPECT_EQ(out.find(tag), std::string::npos) << tag;
  std::string adif = command(h.p, {"adif"}).out;
  for (const char* field : {"<OPERATOR:", "<MY_GRIDSQUARE:", "<MY_NAME:"})
    EXPECT_EQ(adif.find(field), std::string::npos) << field;
}

TEST(Export, DamagedRecordsAreLeftOutAndNamed) {
  Harness h;
  fixtureContest(h);
  std::string log = readFile(fixtures / "160.txt");
  log[71 + 12] = 'X';                                                          // record 2: a separator
  log.replace(2 * 71, 71, qsoBytes({qso("F6ABC", "F", '2', "75", '1', "1.1.26", "12:05")})); // record 3: its date
  log += log.substr(0, 30);                                                    // a partial record 7
  h.put("160.txt", log);
  for (const char* name : {"cabrillo", "adif"}) {
    SCOPED_TRACE(name);
    CommandRun r = command(h.p, {name});
    EXPECT_EQ(r.status, 1);
    std::vector<std::string> errors = linesOf(r.err);
    ASSERT_EQ(errors.size(), 4u) << r.err;
    EXPECT_EQ(errors[0], "160.txt record 2: separator at offset 12 is \"X\", not a blank -- left out of the export");
    EXPECT_EQ(errors[1], "160.txt record 3: date \"1.1.26\" is not dd.mm.yy -- left out of the export");
    EXPECT_EQ(errors[2], "160.txt record 7: partial record of 30 bytes at the end of the file -- left out of the export");
    EXPECT_NE(errors[3].find("3 QSO record(s) of 160.txt left out"), std::string::npos);
    EXPECT_EQ(r.out.find("OK1XY"), std::string::npos);
    EXPECT_EQ(r.out.find("F6ABC"), std::string::npos);
    EXPECT_NE(r.out.find("DL1ABC"), std::string::npos);
    EXPECT_NE(r.out.find("DL2ZZ/P"), std::string::npos);
  }
}

TEST(Export, AScoreTheLogDoesNotCallForIsPointedOut) {
  Harness h;
  fixtureContest(h);
  h.put("county.txt", entries({"B01", "75"})); // Z1234 of record 6 is not listed
  CommandRun r = command(h.p, {"cabrillo"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("\r\nCLAIMED-SCORE: 60\r\n"), std::string::npos);
  EXPECT_EQ(r.err, "kavrind cabrillo: the claimed score 60 follows dxcc.txt and county.txt, the log calls for 66; "
                   "see kavrind check\n");
}

// The QSO lines of a Cabrillo log, without the "QSO: " in front.
std::vector<std::string> qsoLines(const std::string& cabrillo) {
  std::vector<std::string> out;
  for (size_t at = cabrillo.find("QSO: "); at != std::string::npos; at = cabrillo.find("QSO: ", at + 1))
    out.push_back(cabrillo.substr(at + 5, cabrillo.find("\r\n", at) - at - 5));
  return out;
}

// After F1 the contest lives on in kavrin.log: --archive N exports the N-th contest counted
// from the newest, parted where two days lie between two records, with its frequencies from
// kavrin.frq. 160.txt is not the archive.
TEST(Export, AnArchivedContestIsExportedByItsNumberFromTheNewest) {
  auto q = [](const char* call, const char* date, const char* utc) { return qso(call, "DL", '2', "A01", '1', date, utc); };
  QsoRecord older = q("DL1AAA", "06.12.25", "22:00"), newer = q("DL2BBB", "05.12.26", "21:00"),
            newest = q("DL3CCC", "01.12.27", "20:00");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::vector<std::string> lines; // the QSO lines, or the message on standard error
  } cases[] = {
      {{"cabrillo", "--archive"}, 0, {" 1800 CW 2027-12-01 2000 DL0ABC        599 C05    DL3CCC        599 A01"}},
      {{"cabrillo", "--archive", "1"}, 0, {" 1800 CW 2027-12-01 2000 DL0ABC        599 C05    DL3CCC        599 A01"}},
      {{"cabrillo", "--archive=2"}, 0, {" 1850 CW 2026-12-05 2100 DL0ABC        599 C05    DL2BBB        599 A01"}},
      {{"cabrillo", "--archive", "3", "--contest", "X"}, 0,
       {" 1800 CW 2025-12-06 2200 DL0ABC        599 C05    DL1AAA        599 A01"}},
      {{"cabrillo", "--archive", "4"}, 1, {"kavrin.log holds 3 contest(s): there is no contest 4"}},
      {{"adif", "--archive", "9"}, 1, {"kavrin.log holds 3 contest(s): there is no contest 9"}},
      {{"cabrillo", "--archive=0"}, 2, {"--archive takes the number of a contest"}},
      {{"adif", "--archive", "DL"}, 2, {"unknown argument DL"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1] + (c.args.size() > 2 ? " " + c.args[2] : ""));
    Harness h;
    fixtureContest(h);
    h.put(archiveFile, qsoBytes({older, newer, newest}));
    FrequencyImage img = encodeFrequency(frequencyOf(newer, 1850200));
    h.put(archiveFrequencyFile, std::string(reinterpret_cast<const char*>(img.data()), img.size()));
    CommandRun r = command(h.p, c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.status == 0) {
      EXPECT_EQ(qsoLines(r.out), c.lines);
      EXPECT_NE(r.out.find("CLAIMED-SCORE: 3\r\n"), std::string::npos) << "one QSO x (2 + 1), as its log calls for";
    } else {
      EXPECT_NE(r.err.find(c.lines[0]), std::string::npos) << r.err;
      EXPECT_EQ(r.out, "");
    }
  }
  // ADIF of an archived contest: its frequency from kavrin.frq.
  Harness h;
  fixtureContest(h);
  h.put(archiveFile, qsoBytes({older, newer, newest}));
  CommandRun r = command(h.p, {"adif", "--archive", "2"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("<CALL:6>DL2BBB"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("DL3CCC"), std::string::npos) << r.out;
}

// A log without a QSO is no submission: the export says so and writes nothing.
TEST(Export, AnEmptyLogIsRefusedAndNothingIsWritten) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"cabrillo"}, "kavrind cabrillo: 160.txt holds no QSO to export; nothing written"},
      {{"adif"}, "kavrind adif: 160.txt holds no QSO to export; nothing written"},
      {{"cabrillo", "--archive"}, "kavrind cabrillo: kavrin.log holds no contest"},
      {{"adif", "--archive"}, "kavrind adif: kavrin.log holds no contest"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    Harness h;
    fixtureContest(h);
    h.put(logFile, "");
    std::vector<std::string> withOutput = c.args;
    withOutput.insert(withOutput.end(), {"-o", h.path("out").string()});
    CommandRun r = command(h.p, withOutput);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(h.exists("out"));
  }
}

TEST(Export, WrongArgumentsAreUsageErrors) {
  Harness h;
  fixtureContest(h);
  EXPECT_EQ(command(h.p, {"cabrillo", "--bogus"}).status, 2);
  EXPECT_EQ(command(h.p, {"cabrillo", "-o"}).status, 2);
  EXPECT_EQ(command(h.p, {"adif", "--contest", "X"}).status, 2);
}

} // namespace
} // namespace kavrin::test
