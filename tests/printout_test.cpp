// printout_test.cpp -- F6: the printer bytes of whole printouts, the page breaks and header
// dates, Esc while printing, the two questions, the farewell, and printers that fail.
#include "tests/harness.h"

namespace kavrin::test {
namespace {

// A printed line: the text in code page 437, then CR LF.
std::string L(std::string_view utf8) { return cp437(utf8) + "\r\n"; }
std::string times(std::string_view utf8, int n) {
  // Appends the UTF-8 bytes as they stand; the conversion to code page 437 is left to L, so a rule
  // such as times("─", 70) must go through L before it counts as 70 printed characters.
  std::string s;
  for (int i = 0; i < n; ++i) s += utf8;
  return s;
}
// Puts a blank on both sides of the number, which is why "page " followed by num(1) prints as
// "page  1 " with two blanks before the digit and one after.
std::string num(long v) { return " " + std::to_string(v) + " "; }
const std::string FF = L("\f");

// The QSO line written out by its columns: a tab and 71 characters.
std::string line(const QsoRecord& r) {
  char buf[128];
  // The widths are minimum widths, so short fields are padded but longer ones are not cut. The
  // columns hold only while a call has at most 11 characters, a DXCC at most 5 and a suffix at
  // most 4.
  std::snprintf(buf, sizeof buf, "\t%-11s %-5s %s  %-8s  %-5s  %-3s  %-2s  %-3s  %-3s  %-5s  %s  %-4s",
                r.call.text().c_str(), r.dxcc.text().c_str(), r.dxccMark.text().c_str(), r.date.text().c_str(),
                r.utc.text().c_str(), r.qrg.text().c_str(), r.mode.text().c_str(), r.rstSent.text().c_str(),
                r.rstRcvd.text().c_str(), r.county.text().c_str(), r.countyMark.text().c_str(),
                r.suffix.text().c_str());
  return L(buf);
}
// Both ends are included: lines(log, 59, 63) gives five lines. The last number must not exceed the
// size of the log, and a first number above the last gives an empty string.
std::string lines(const std::vector<QsoRecord>& log, size_t first, size_t last) { // 1-based
  std::string s;
  for (size_t i = first; i <= last; ++i) s += line(log[i - 1]);
  return s;
}

// Ten lines, with only the page number and the date varying. The caller picks the record that
// gives the date, since on later pages it is not the first QSO of that page. Both class brackets
// are empty, which fits a run without the operators setting.
std::string pageHeader(int page, const QsoRecord& dated) {
  return L("") + L("") + L("\tCONTEST LOG FROM...  DL0ABC                                  page " + num(page)) +
         L("\t" + times("═", 70)) + L("\tIARU-Region-I Contest 160 mtrs CW  " + dated.date.text()) +
         L("\tClass: Single OP( ) Multi OP( )       M(DXCC)=Multi(2)/M(Cty)=Multi(1)") + L("\t") +
         L("\tCALL        DXCC  M  DATE      UTC    QRG  MDE RSTs RSTr COUNTY M ADD.") +
         L("\t" + times("─", 70)) + L("\t");
}
// The text line is 26 + 19 + 25 = 70 characters wide, like the other rules, and the form feed
// belongs to it. Expected texts therefore join resultPage directly behind it.
const std::string resultRule = L("\t──────────────────────────RESULT on next page─────────────────────────") + FF;

// Has no form feed at its end. Whatever follows must bring its own, as controlHeader does; when
// the control log is declined, the printout ends with the greeting line.
std::string resultPage(int page, const ResultRecord& r) {
  return L("") + L("\tIARU-Region-I Contest 160 mtrs CW   *** RESULT ***           page " + num(page)) + L("") +
         L("\tQSO: " + num(r.qsoCount)) + L("\tDXCC: " + num(r.dxccCount) + "\t\tDXCC-Multi: " + num(r.dxccMulti)) +
         L("\tCOUNTIES: " + num(r.countyCount) + "\t\tCOUNTY-Multi: " + num(r.countyMulti)) +
         L("\t" + times("─", 70)) + L("\tRESULT  DL0ABC: " + num(r.points) + " points") + L("\t" + times("═", 32)) +
         L("\t") + L("\t") + L("\tWith best regards, the Operator(s): ");
}

// Begins with the form feed that ends the page before it, so a page break inside the control log
// is this header alone, with no separate FF in the expected text.
std::string controlHeader() {
  return FF + L("") + L("") + L("\tControl log from amateur radio station dl0abc **************") +
         L("\t" + times("─", 70));
}

// QSO i of a fixture log: the calls fall as the log goes on, so the control log reverses it;
// every QSO has a date of its own.
QsoRecord nth(int i) {
  char date[32];
  // Day and month come from remainder and quotient by 28, so each date exists in the calendar: i =
  // 27 gives 28.01, i = 28 gives 01.02 and i = 58 gives 03.03. The month stays within 12 up to i =
  // 335.
  std::snprintf(date, sizeof date, "%02d.%02d.26", i % 28 + 1, i / 28 + 1);
  // Calls run G999, G998 and so on, all of equal length up to i = 900, so text order is the exact
  // reverse of log order. Only QSO 1 carries a DXCC mark and only QSO 2 a county mark; odd QSOs
  // have no county. A log of one QSO thus counts one DXCC and no county.
  return qso("G" + std::to_string(1000 - i), "G", i == 1 ? '2' : '0', i % 2 ? "" : "B01", i == 2 ? '1' : '0', date,
             "12:00");
}
std::vector<QsoRecord> fixtureLog(int n) {
  std::vector<QsoRecord> v;
  for (int i = 1; i <= n; ++i) v.push_back(nth(i));
  return v;
}

// Printer bytes compared with the first difference shown, not two whole printouts.
#define EXPECT_BYTES(actual, expected) expectBytes(actual, expected, __LINE__)
// The line comes in as a parameter because the failure must point at the calling test;
// EXPECT_BYTES supplies it with __LINE__.
void expectBytes(const std::string& actual, const std::string& expected, int line) {
  if (actual == expected) return;
  // The form with four iterators stops at the end of the shorter string, so a printout that is
  // merely cut off is reported as differing at its own length.
  size_t at = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end()).first - actual.begin();
  // The excerpt starts 80 bytes before the difference, or at the beginning when fewer precede it,
  // so the subtraction cannot wrap below zero.
  size_t from = at < 80 ? 0 : at - 80;
  ADD_FAILURE_AT(__FILE__, line) << "printer bytes differ at " << at << " (sizes " << actual.size() << ", "
                                 << expected.size() << ")\n  actual:   " << ::testing::PrintToString(actual.substr(from, 160))
                                 << "\n  expected: " << ::testing::PrintToString(expected.substr(from, 160));
}

// Tells a return to the start screen from an end of the program: the exit status is still -1 here,
// while the farewell leaves 0 and the error box 1.
bool restarted(const Harness& h) { return h.text(2, 2, 14) == "  Kavrin v1.5 " && h.exitStatus == -1; }

TEST(QsoLine, FieldsStandAtTheirColumnsUntrimmed) {
  QsoRecord r = qso("SV1/DL1ABC", "SV/A", '2', "B01", '1', "23.12.26", "12:05", "579", "559", "/QRP");
  EXPECT_EQ(qsoLine(r), "\tSV1/DL1ABC  SV/A  2  23.12.26  12:05  1.8  CW  579  559  B01    1  /QRP");
  QsoRecord blank = qso("G4AB", "G", '0');
  EXPECT_EQ(qsoLine(blank), "\tG4AB        G     0  23.12.26  12:00  1.8  CW  599  599         0      ");
  // One tab and 71 characters: the trailing blanks of the empty suffix must be sent too.
  EXPECT_EQ(qsoLine(blank).size(), 72u);
}

TEST(Printout, OneQsoThroughToTheFarewell) {
  Harness h;
  h.put("160.txt", qsoBytes({qso("DL1ABC", "DL", '2', "B01", '1', "23.12.26", "12:00")}));
  h.put("result.txt", resultBytes(computeResult(1, 1, 1)));
  std::string atFirstQuestion;
  // The screen is copied while the first question waits for its key, because the answer makes the
  // control log scroll over the result page.
  h.key(keyF(6)).at([&] { atFirstQuestion = screenDump(h.p.platform.console); });
  h.key('y').key('Y');
  h.run();
  const std::string qsoLineBytes = "\tDL1ABC      DL    2  23.12.26  12:00  1.8  CW  599  599  B01    1      \r\n";
  // The bytes are spelled out here instead of being built with pageHeader and resultPage, so a
  // mistake in those helpers cannot hide itself in this test.
  std::string expected =
      "\r\n"
      "\r\n"
      "\tCONTEST LOG FROM...  DL0ABC                                  page  1 \r\n"
      "\t" + std::string(70, '\xCD') + "\r\n"
      "\tIARU-Region-I Contest 160 mtrs CW  23.12.26\r\n"
      "\tClass: Single OP( ) Multi OP( )       M(DXCC)=Multi(2)/M(Cty)=Multi(1)\r\n"
      "\t\r\n"
      "\tCALL        DXCC  M  DATE      UTC    QRG  MDE RSTs RSTr COUNTY M ADD.\r\n"
      "\t" + std::string(70, '\xC4') + "\r\n"
      "\t\r\n" + qsoLineBytes +
      "\t" + std::string(26, '\xC4') + "RESULT on next page" + std::string(25, '\xC4') + "\r\n"
      "\f\r\n"
      "\r\n"
      "\tIARU-Region-I Contest 160 mtrs CW   *** RESULT ***           page  2 \r\n"
      "\r\n"
      "\tQSO:  1 \r\n"
      "\tDXCC:  1 \t\tDXCC-Multi:  2 \r\n"
      "\tCOUNTIES:  1 \t\tCOUNTY-Multi:  1 \r\n"
      "\t" + std::string(70, '\xC4') + "\r\n"
      "\tRESULT  DL0ABC:  3  points\r\n"
      "\t" + std::string(32, '\xCD') + "\r\n"
      "\t\r\n"
      "\t\r\n"
      "\tWith best regards, the Operator(s): \r\n"
      "\f\r\n"
      "\r\n"
      "\r\n"
      "\tControl log from amateur radio station dl0abc **************\r\n"
      "\t" + std::string(70, '\xC4') + "\r\n" + qsoLineBytes;
  EXPECT_BYTES(h.printed(), expected);
  // With a single record, sorting changes nothing, so the sorted file must equal the log byte for
  // byte.
  EXPECT_EQ(h.file("160sort.txt"), h.file("160.txt"));

  // The screen showed the result page (tabs as blanks to the next stop, the rule one shorter).
  std::vector<std::string> rows;
  // Cuts the dump into screen rows. The loop relies on a newline after the last row as well:
  // without it, end would be npos and end + 1 would wrap to 0.
  for (size_t at = 0; at < atFirstQuestion.size();) {
    size_t end = atFirstQuestion.find('\n', at);
    rows.push_back(atFirstQuestion.substr(at, end - at));
    at = end + 1;
  }
  // For a row of blanks only, find_last_not_of gives npos, and npos + 1 is 0, so the whole row is
  // erased and an empty string remains.
  auto trimmed = [](std::string s) { return s.erase(s.find_last_not_of(' ') + 1); };
  EXPECT_EQ(trimmed(rows[1]), "        IARU-Region-I Contest 160 mtrs CW   *** RESULT ***           page  2");
  // The first tab ends at column 8 and the nine characters of "DXCC:  1 " reach column 17. The two
  // tabs then move to 24 and 32, which makes 15 blanks.
  EXPECT_EQ(trimmed(rows[4]), "        DXCC:  1 " + std::string(15, ' ') + "DXCC-Multi:  2");
  EXPECT_EQ(trimmed(rows[6]), "        " + times("─", 69));
  EXPECT_EQ(trimmed(rows[13]), "        Print also the sorted control log ?  ( y/n )");

  // The farewell, the listing, and the end with the clock left on UTC.
  EXPECT_EQ(h.exitStatus, 0);
  // Searching backwards from position 0 can match only at the very beginning, so this tests that
  // the farewell starts with the text.
  EXPECT_EQ(h.p.farewell.rfind("Good luck in the contest...\n73 de Torvin/QX0ZZZ\n", 0), 0u);
  EXPECT_NE(h.p.farewell.find("\n160sort.txt"), std::string::npos);
  EXPECT_NE(h.p.farewell.find(" bytes free\n"), std::string::npos);
  EXPECT_EQ(h.text(1, 1, 27), "Good luck in the contest...");
  EXPECT_EQ(h.cell(1, 1).fg, 4);
  EXPECT_EQ(h.text(2, 1, 19), "73 de Torvin/QX0ZZZ");
  EXPECT_EQ(h.cell(2, 1).fg, 9);
  EXPECT_EQ(h.cell(3, 1).fg, 7);
  EXPECT_EQ(clockTime(h.p.platform).substr(0, 5), "12:05"); // the clock left on UTC
}

// The expected printout is a function because the log and the result it needs exist only inside
// the test. It is a plain function pointer, so the lambdas given for it must not capture anything.
struct PagesCase {
  int qsos;
  std::string (*expected)(const std::vector<QsoRecord>& log, const ResultRecord& r);
};
// googletest finds this by argument-dependent lookup and uses it to name a case by its size in
// failure messages, in place of a dump of the raw bytes of the struct.
void PrintTo(const PagesCase& c, std::ostream* os) { *os << c.qsos << "Qsos"; }

class PagesTest : public ::testing::TestWithParam<PagesCase> {};

// The log pages and the result page, answered N at the control-log question.
TEST_P(PagesTest, PagesBreakAfter58WithTheDateOfTheLastQsoPrinted) {
  const PagesCase& c = GetParam();
  std::vector<QsoRecord> log = fixtureLog(c.qsos);
  ContestFiles files = contestOf(log);
  // The counts are taken from the same generated DXCC and county files that are installed, so the
  // expected result page agrees with the files the program reads.
  ResultRecord r = computeResult(c.qsos, static_cast<long>(files.dxcc.size()), static_cast<long>(files.county.size()));
  Harness h;
  install(h, files);
  h.key(keyF(6)).key('n');
  h.run();
  EXPECT_BYTES(h.printed(), c.expected(log, r));
  EXPECT_TRUE(restarted(h));
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, PagesTest,
    ::testing::Values(
        PagesCase{1, [](const auto& l, const auto& r) { return pageHeader(1, l[0]) + lines(l, 1, 1) + resultRule + resultPage(2, r); }},
        PagesCase{57, [](const auto& l, const auto& r) { return pageHeader(1, l[0]) + lines(l, 1, 57) + resultRule + resultPage(2, r); }},
        PagesCase{58, [](const auto& l, const auto& r) {
                    // The form feed follows the 58th line at once, without regard to whether
                    // another QSO comes. With exactly 58 the result rule therefore stands on page
                    // 2 without a header, and the result page becomes number 3, not 2 as with 57.
                    return pageHeader(1, l[0]) + lines(l, 1, 58) + FF + resultRule + resultPage(3, r);
                  }},
        PagesCase{59, [](const auto& l, const auto& r) {
                    // Index 57 is QSO 58, the last one printed before the break; the header of
                    // page 2 takes its date from there and not from QSO 59, which stands below it.
                    return pageHeader(1, l[0]) + lines(l, 1, 58) + FF + pageHeader(2, l[57]) + lines(l, 59, 59) +
                           resultRule + resultPage(3, r);
                  }},
        PagesCase{117, [](const auto& l, const auto& r) {
                     // Two full pages hold 2 x 58 = 116 QSOs, so the third header is dated by
                     // index 115, QSO 116, and the result page is number 4.
                     return pageHeader(1, l[0]) + lines(l, 1, 58) + FF + pageHeader(2, l[57]) + lines(l, 59, 116) + FF +
                            pageHeader(3, l[115]) + lines(l, 117, 117) + resultRule + resultPage(4, r);
                   }}),
    [](const auto& param) { return std::to_string(param.param.qsos) + "Qsos"; });

TEST(Printout, SecondPageHeaderShowsTheDateOfThe58thQso) {
  std::vector<QsoRecord> log = fixtureLog(59);
  Harness h;
  h.put("160.txt", qsoBytes(log));
  h.key(keyF(6)).key('n');
  h.run();
  std::string p = h.printed();
  size_t second = p.find("page  2 ");
  ASSERT_NE(second, std::string::npos);
  // Starting from the page number, the next "CW  " is the end of the contest title, and the eight
  // characters behind those four are the date.
  EXPECT_EQ(p.substr(p.find("CW  ", second) + 4, 8), "03.03.26"); // QSO 58; QSO 59 is of 04.03.26
  EXPECT_EQ(log[57].date.text(), "03.03.26");
}

TEST(Printout, ControlLogOf63HasTwoPagesSortedByCall) {
  std::vector<QsoRecord> log = fixtureLog(63);
  ResultRecord r = computeResult(63, 1, 1);
  // Reversing the log is enough to get the sorted order, because the fixture calls fall from QSO
  // to QSO.
  std::vector<QsoRecord> sorted(log.rbegin(), log.rend());
  Harness h;
  h.put("160.txt", qsoBytes(log));
  h.put("result.txt", resultBytes(r));
  h.key(keyF(6)).key('y').key('n');
  h.run();
  // The two parts break at different lengths: log pages after 58 QSOs, control pages after 62.
  // With 63 QSOs the log has 5 on its second page and the control log has 1.
  std::string expected = pageHeader(1, log[0]) + lines(log, 1, 58) + FF + pageHeader(2, log[57]) + lines(log, 59, 63) +
                         resultRule + resultPage(3, r) + controlHeader() + lines(sorted, 1, 62) + controlHeader() +
                         lines(sorted, 63, 63);
  EXPECT_BYTES(h.printed(), expected);
  EXPECT_EQ(h.file("160sort.txt"), qsoBytes(sorted));
  EXPECT_TRUE(restarted(h));
}

TEST(Printout, BuildMessageStandsAboveTheControlLog) {
  Harness h;
  h.put("160.txt", qsoBytes(fixtureLog(2)));
  std::vector<std::string> rows;
  // The rows are copied while the second question waits, when both the build message and the short
  // control log of two QSOs are still on the screen.
  h.key(keyF(6)).key('y').at([&] {
    for (int row = 1; row <= 25; ++row) rows.push_back(h.row(row));
  });
  h.key('n');
  h.run();
  // Three lines on the screen only, then the control header.
  auto at = std::find(rows.begin(), rows.end(), std::string(8, ' ') + "160sort.txt wird noch erstellt und sortiert..." +
                                                   std::string(80 - 8 - 46, ' '));
  ASSERT_NE(at, rows.end());
  EXPECT_EQ(*(at - 1), std::string(80, ' '));
  EXPECT_EQ(*(at + 1), std::string(80, ' '));
  // Below the message come its blank row, the row of the form feed line and the two empty lines of
  // the header, so the title is five rows down. The text starts at column 8 because of the tab.
  EXPECT_EQ((at + 5)->substr(8, 39), "Control log from amateur radio station ");
}

TEST(Printout, ExistingSortedLogIsPrintedAsItStands) {
  Harness h;
  h.put("160.txt", qsoBytes(fixtureLog(3)));
  // These calls do not occur in the log, so a control log rebuilt from 160.txt could not pass for
  // the old file.
  std::vector<QsoRecord> old = {qso("OLD1", "DL", '2'), qso("OLD2", "DL", '0')};
  h.put("160sort.txt", qsoBytes(old));
  h.key(keyF(6)).key('y').key('n');
  h.run();
  std::string p = h.printed();
  std::string tail = controlHeader() + lines(old, 1, 2);
  // Stops the test when the printout is shorter than the tail; otherwise the subtraction in the
  // next check would wrap around.
  ASSERT_GE(p.size(), tail.size());
  EXPECT_EQ(p.substr(p.size() - tail.size()), tail);
  EXPECT_EQ(h.file("160sort.txt"), qsoBytes(old));
}

TEST(Printout, MissingResultFilePrintsZerosAndStaysEmpty) {
  Harness h;
  // Stored from inside the run, since a log present at the start would have its result counted by
  // the start-up check and result.txt would not be missing at F6.
  h.at([&] { h.put("160.txt", qsoBytes(fixtureLog(1))); }); // after the start-up check
  h.key(keyF(6)).at([&] {
    EXPECT_TRUE(h.exists("result.txt"));
    EXPECT_EQ(h.file("result.txt"), "");
  });
  h.key('n');
  h.run();
  // A value-initialised record prints as zeros in every count, which is what an empty result file
  // has to give.
  EXPECT_NE(h.printed().find(resultPage(2, ResultRecord{})), std::string::npos);
  // The restart's check then counts the log.
  EXPECT_EQ(h.file("result.txt"), resultBytes(computeResult(1, 1, 0)));
}

TEST(Printout, EmptyLogReturnsAtOnce) {
  Harness h;
  std::string before;
  h.key(keyUp).at([&] { before = screenDump(h.p.platform.console); });
  // Compared inside EXPECT_TRUE so that a failure does not print two whole screens.
  h.key(keyF(6)).at([&] { EXPECT_TRUE(screenDump(h.p.platform.console) == before); });
  h.run();
  EXPECT_BYTES(h.printed(), "");
  EXPECT_FALSE(h.exists("160sort.txt"));
}

struct EscapeCase {
  const char* name;
  int qsos;
  bool inControlLog;
  int keysBeforeEsc; // other keys typed first; each poll takes one and drops it
  std::string (*expected)(const std::vector<QsoRecord>& log);
};

class EscapeTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeTest, PrintingStopsAfterTheCurrentLineAndRestarts) {
  const EscapeCase& c = GetParam();
  std::vector<QsoRecord> log = fixtureLog(c.qsos);
  Harness h;
  h.put("160.txt", qsoBytes(log));
  h.key(keyF(6));
  // The first question takes its answer before the typed-ahead keys are looked at, so those are
  // left for the polls of the control log.
  if (c.inControlLog) h.key('y');
  // Alternates a function key and a letter, so that both kinds are shown to be dropped without
  // stopping the printout.
  for (int i = 0; i < c.keysBeforeEsc; ++i) h.typeAhead(i % 2 ? 'x' : keyF(1));
  h.typeAhead(keyEsc);
  h.run();
  std::string p = h.printed();
  // Cuts away everything up to the end of the result page, whose last line ends in these 15
  // characters, and leaves only the control log part for the comparison.
  if (c.inControlLog) p = p.substr(p.find("Operator(s): \r\n") + 15);
  EXPECT_BYTES(p, c.expected(log));
  EXPECT_TRUE(restarted(h));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EscapeTest,
    ::testing::Values(
        EscapeCase{"AtOnce", 10, false, 0, [](const auto& l) { return pageHeader(1, l[0]) + lines(l, 1, 1); }},
        EscapeCase{"AfterFourLines", 10, false, 3, [](const auto& l) { return pageHeader(1, l[0]) + lines(l, 1, 4); }},
        EscapeCase{"AfterTheFormFeed", 60, false, 57,
                   [](const auto& l) { return pageHeader(1, l[0]) + lines(l, 1, 58) + FF; }},
        EscapeCase{"BeforeTheControlLog", 5, true, 0, [](const auto&) { return std::string(); }},
        EscapeCase{"InTheControlLog", 5, true, 2,
                   [](const auto& l) {
                     std::vector<QsoRecord> s(l.rbegin(), l.rend());
                     return controlHeader() + lines(s, 1, 2);
                   }}),
    [](const auto& param) { return std::string(param.param.name); });

struct AnswerCase {
  const char* name;
  KeyCode first, second; // 0: not asked
  bool controlPrinted, ended;
};

class AnswerTest : public ::testing::TestWithParam<AnswerCase> {};

// A yes to the first question prints the control log and a yes to the second ends the program;
// every other key tried here leads back to the start screen.
TEST_P(AnswerTest, OnlyYGoesOn) {
  const AnswerCase& c = GetParam();
  Harness h;
  h.put("160.txt", qsoBytes(fixtureLog(2)));
  h.key(keyF(6)).key(c.first);
  if (c.second) h.key(c.second);
  h.run();
  EXPECT_EQ(h.printed().find("Control log from") != std::string::npos, c.controlPrinted);
  // The sorted file is built only after a yes to the first question, so it exists exactly when the
  // control log was printed.
  EXPECT_EQ(h.exists("160sort.txt"), c.controlPrinted);
  if (c.ended) {
    EXPECT_EQ(h.exitStatus, 0);
    EXPECT_NE(h.p.farewell.find("73 de Torvin/QX0ZZZ"), std::string::npos);
  } else {
    EXPECT_TRUE(restarted(h));
    EXPECT_EQ(h.p.farewell, "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, AnswerTest,
    ::testing::Values(AnswerCase{"FirstLowerN", 'n', 0, false, false}, AnswerCase{"FirstUpperN", 'N', 0, false, false},
                      AnswerCase{"FirstEsc", keyEsc, 0, false, false}, AnswerCase{"FirstF1", keyF(1), 0, false, false},
                      AnswerCase{"FirstEnter", keyEnter, 0, false, false},
                      AnswerCase{"FirstExtendedY", 255 + 'Y', 0, false, false},
                      AnswerCase{"SecondLowerN", 'y', 'n', true, false}, AnswerCase{"SecondEsc", 'Y', keyEsc, true, false},
                      AnswerCase{"SecondF1", 'y', keyF(1), true, false}, AnswerCase{"SecondX", 'y', 'x', true, false},
                      AnswerCase{"SecondLowerY", 'y', 'y', true, true}, AnswerCase{"SecondUpperY", 'Y', 'Y', true, true}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(Printout, FilePrinterHoldsThePrintoutAfterTheRestart) {
  Harness h;
  std::vector<QsoRecord> log = fixtureLog(1);
  install(h, contestOf(log));
  // Set before the run, so the whole printout goes to the file and can be compared with the same
  // expected text as a captured one.
  h.p.platform.printer.settings = {PrinterKind::File, "print.prn", false};
  h.key(keyF(6)).key('n');
  h.run();
  EXPECT_BYTES(h.file("print.prn"),
               pageHeader(1, log[0]) + lines(log, 1, 1) + resultRule + resultPage(2, computeResult(1, 1, 0)));
  EXPECT_TRUE(restarted(h));
}

// A printer file gets the same bytes as the captured printer, a page per write; the result
// page is sent before the question that follows it waits.
TEST(Printout, FilePrinterGetsAPageAtATime) {
  // 130 QSOs make three log pages (58, 58, 14), one result page and three control pages (62, 62,
  // 6), so both kinds of page break occur.
  std::vector<QsoRecord> log = fixtureLog(130);
  Harness captured;
  captured.put("160.txt", qsoBytes(log));
  captured.key(keyF(6)).key('y').key('n');
  captured.run();

  Harness h;
  h.put("160.txt", qsoBytes(log));
  h.p.platform.printer.settings = {PrinterKind::File, "print.prn", false};
  std::string beforeAnswer;
  h.key(keyF(6)).at([&] { beforeAnswer = h.file("print.prn"); }).key('y').key('n');
  h.run();
  EXPECT_BYTES(h.file("print.prn"), captured.printed());
  // The control header begins right where the result page ends, so its position is the number of
  // bytes that must be in the file while the question still waits.
  EXPECT_EQ(beforeAnswer.size(), captured.printed().find(controlHeader())); // the result page is out
  std::string p = captured.printed();
  // Form feeds stand between pages and none follows the last, hence the added one: 6 form feeds
  // make 7 pages. This is the upper limit for the writes.
  long pages = std::count(p.begin(), p.end(), '\f') + 1;
  EXPECT_LE(h.p.platform.printer.writeCalls, pages);
  EXPECT_GE(h.p.platform.printer.writeCalls, 3);
}

// A printer that cannot be opened, fails on a line or fails at its end goes to the error
// box; the files are as they were.
struct PrinterFailCase {
  const char* name;
  PrinterSettings settings;
  int failingWrite; // 0: no injected failure
};

class PrinterFailTest : public ::testing::TestWithParam<PrinterFailCase> {};

TEST_P(PrinterFailTest, GoesToTheErrorBoxAndLosesNothing) {
  const PrinterFailCase& c = GetParam();
  Harness h;
  std::string log = qsoBytes(fixtureLog(70));
  h.put("160.txt", log);
  h.put("result.txt", resultBytes(computeResult(70, 1, 1)));
  h.p.platform.printer.settings = c.settings;
  bool boxShown = false;
  h.at([&] {
    // Counted from the writes already made at this moment, so that file writes during the start do
    // not use up the count and the 20th write from here fails.
    if (c.failingWrite) h.p.platform.faults.failWriteAt = h.p.platform.faults.writes + c.failingWrite;
  });
  // A command may fail only when it is closed, at the restart after the answer.
  auto look = [&] { boxShown = boxShown || h.row(12).find("An error occurs...") != std::string::npos; };
  h.key(keyF(6)).at(look).key('n').at(look).key(keyEsc);
  h.run();
  EXPECT_TRUE(boxShown);
  EXPECT_EQ(h.exitStatus, 1);
  EXPECT_EQ(h.file("160.txt"), log);
  EXPECT_EQ(h.file("result.txt"), resultBytes(computeResult(70, 1, 1)));
  if (c.failingWrite) {
    std::string p = h.printed();
    // Each printed line is one write on the captured printer, so a failure at write 20 leaves 19
    // complete lines.
    EXPECT_EQ(std::count(p.begin(), p.end(), '\n'), c.failingWrite - 1); // the lines before the failing one
  }
}

INSTANTIATE_TEST_SUITE_P(
    Printers, PrinterFailTest,
    ::testing::Values(PrinterFailCase{"FailsOnLine20", {PrinterKind::Capture, "", false}, 20},
                      PrinterFailCase{"DeviceMissing", {PrinterKind::Device, "/nonexistent/lp0", false}, 0},
                      PrinterFailCase{"FileInMissingDirectory", {PrinterKind::File, "/nonexistent/dir/x.prn", false}, 0},
                      PrinterFailCase{"CommandFails", {PrinterKind::Command, "false", false}, 0}),
    [](const auto& param) { return std::string(param.param.name); });

// The Class line of the log pages ticks the class the operators setting gives; without the
// setting both brackets stay empty.
TEST(Printout, TheClassLineTicksTheOperatorsClass) {
  // A single call ticks Single and two calls tick Multi. The entry marked with @ does not count as
  // a second operator, so "dk9xy @dl0abc" is still Single.
  const std::pair<std::string, std::string> cases[] = {
      {"", "Single OP( ) Multi OP( )"},
      {"dl0abc", "Single OP(X) Multi OP( )"},
      {"dk9xy @dl0abc", "Single OP(X) Multi OP( )"},
      {"dk9xy, dl1zz", "Single OP( ) Multi OP(X)"},
  };
  for (const auto& [operators, ticked] : cases) {
    SCOPED_TRACE(operators);
    Harness h;
    install(h, contestOf({qso("DL1ABC", "DL", '2', "B01", '1')}));
    h.p.config.operators = operators;
    h.key(keyF(6)).key('n').key('y');
    h.run();
    EXPECT_NE(h.printed().find("\tClass: " + ticked + "       M(DXCC)"), std::string::npos) << h.printed();
  }
  // A list with nothing but blanks and a comma names no operator, so it must not be taken for one
  // or two empty calls.
  EXPECT_EQ(operatorClassOf(" , "), OperatorClass::Unset);
}

// A command printer that cannot be started is told before the first line goes anywhere,
// with its cause, not after a whole printout that went nowhere.
TEST(Printout, ACommandThatCannotBeStartedIsToldBeforeTheFirstLine) {
  TempDir bin;
  // Written as an ordinary file without the execute permission, so the command is found but
  // starting it is refused, a different cause from a missing program.
  writeFile(bin.path / "noexec", "#!/bin/sh\ncat >/dev/null\n");
  // The message names the program alone: the arguments "-d office" are left out of the expected
  // text.
  const std::pair<std::string, std::string> cases[] = {
      {"kavrin-no-such-printer -d office", "cannot start the printer kavrin-no-such-printer: No such file or directory"},
      {(bin.path / "noexec").string(), "cannot start the printer " + (bin.path / "noexec").string() +
                                           ": Permission denied"},
  };
  for (const auto& [command, cause] : cases) {
    SCOPED_TRACE(command);
    Harness h;
    h.put("160.txt", qsoBytes(fixtureLog(70)));
    h.put("result.txt", resultBytes(computeResult(70, 1, 1)));
    h.p.platform.printer.settings = {PrinterKind::Command, command, false};
    std::string reason;
    bool box = false;
    h.key(keyF(6)).at([&] {
      box = h.row(12).find("An error occurs...") != std::string::npos;
      reason = h.row(25);
    });
    h.key(keyEsc);
    h.run();
    EXPECT_TRUE(box);
    EXPECT_NE(reason.find(cause), std::string::npos) << reason;
    // The log of 70 QSOs fills more than one page, so a failure noticed only after output began
    // would show up as at least one write.
    EXPECT_EQ(h.p.platform.printer.writeCalls, 0);
  }
}

TEST(Printout, FailureWhileBuildingTheControlLogLeavesItEmpty) {
  Harness h;
  std::string log = qsoBytes(fixtureLog(3));
  h.put("160.txt", log);
  // The second write to the temporary file fails, so the build stops in the middle of the copy,
  // when 160sort.txt already exists but has no records yet.
  h.failWrite("temporer.txt", 2); // the sorted copy of the log
  h.key(keyF(6)).key('y').key(keyEsc);
  h.run();
  EXPECT_EQ(h.exitStatus, 1);
  EXPECT_EQ(h.file("160.txt"), log);
  EXPECT_TRUE(h.exists("160sort.txt"));
  // An empty file is what keeps a half-built control log from being printed later: a sorted log
  // that holds records is printed as it stands and not rebuilt.
  EXPECT_EQ(h.file("160sort.txt"), ""); // the next F6 builds it again
}

} // namespace
} // namespace kavrin::test
