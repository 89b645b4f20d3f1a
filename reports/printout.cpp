// printout.cpp -- the pages of the F6 printout as lines: the log pages with their headers, the
// result page, the control log sorted by call, and the screen's lines between them.
#include "reports/reports.h"

namespace kavrin {

namespace {

// Counts QSO lines alone. With the ten header lines a full log page has 68 lines before its form
// feed; the control log's 62 come with four header lines.
constexpr int logLinesPerPage = 58;
constexpr int controlLinesPerPage = 62;
constexpr char tab = '\t';
constexpr std::string_view formFeed = "\f";

// One CP437 byte fills one cell, so n is the width in columns as well as in bytes. It must not be
// negative: the cast would turn it into a huge length.
std::string singleRule(int n) { return std::string(static_cast<size_t>(n), '\xC4'); } // ─
std::string doubleRule(int n) { return std::string(static_cast<size_t>(n), '\xCD'); } // ═

std::string stationUpper(std::string_view station) { return cp437(upperAscii(station)); }

void add(PrintLines& out, std::string text, LineTo to = LineTo::Both) { out.push_back({std::move(text), to}); }

} // namespace

// Both the log pages and the control log print this line. The order and the gaps belong to the
// column titles in logPageHeader, so change them together.
std::string qsoLine(const QsoRecord& r) {
  std::string s(1, tab);
  s.reserve(72);
  auto field = [&](std::string_view v, std::string_view gap) {
    s += v;
    s += gap;
  };
  field(r.call.view(), " ");
  field(r.dxcc.view(), " ");
  field(r.dxccMark.view(), "  ");
  field(r.date.view(), "  ");
  field(r.utc.view(), "  ");
  field(r.qrg.view(), "  ");
  field(r.mode.view(), "  ");
  field(r.rstSent.view(), "  ");
  field(r.rstRcvd.view(), "  ");
  field(r.county.view(), "  ");
  field(r.countyMark.view(), "  ");
  field(r.suffix.view(), "");
  return s;
}

// Counts words by their ends: a word counts when a blank, comma or tab closes it and it did not
// begin with '@'. "A1A, B2B @C3C" closes A1A (1) and B2B (2), passes over the host and gives
// Multi. An empty setting, or a host alone, gives Unset.
OperatorClass operatorClassOf(std::string_view operators) {
  int calls = 0;
  bool inWord = false, host = false;
  // The loop runs one step past the end and reads a blank there, so that the last word is closed
  // and counted too.
  for (size_t i = 0; i <= operators.size(); ++i) {
    char c = i < operators.size() ? operators[i] : ' ';
    if (c == ' ' || c == ',' || c == '\t') {
      if (inWord && !host) ++calls;
      inWord = false;
      continue;
    }
    // Only the first character of a word decides whether it is a host.
    if (!inWord) host = c == '@';
    inWord = true;
  }
  return calls == 0 ? OperatorClass::Unset : calls == 1 ? OperatorClass::Single : OperatorClass::Multi;
}

// Can be called before every QSO, since it gives nothing once the page has a line. It does not
// count anything itself: logPageLine must follow, or the next call gives the same header again.
PrintLines logPageHeader(const LogPager& pager, std::string_view station) {
  PrintLines out;
  if (pager.lines != 0) return out;
  add(out, "");
  add(out, "");
  add(out, "\tCONTEST LOG FROM...  " + stationUpper(station) + "                                  page " +
               numberText(pager.page));
  add(out, "\t" + doubleRule(70));
  add(out, "\tIARU-Region-I Contest 160 mtrs CW  " + std::string(pager.date.view()));
  // An Unset class leaves both boxes blank.
  const char* single = pager.operators == OperatorClass::Single ? "X" : " ";
  const char* multi = pager.operators == OperatorClass::Multi ? "X" : " ";
  add(out, std::string("\tClass: Single OP(") + single + ") Multi OP(" + multi +
               ")       M(DXCC)=Multi(2)/M(Cty)=Multi(1)");
  add(out, "\t");
  add(out, "\tCALL        DXCC  M  DATE      UTC    QRG  MDE RSTs RSTr COUNTY M ADD.");
  add(out, "\t" + singleRule(70));
  add(out, "\t");
  return out;
}

PrintLines logPageLine(LogPager& pager, const QsoRecord& r) {
  PrintLines out;
  // Set after this page's header was built, so the date shows up in the next page's header.
  pager.date = r.date;
  add(out, qsoLine(r));
  // The 58th QSO ends its page at once, without waiting for a 59th. The zeroed count is what makes
  // logPageHeader begin the next page.
  if (++pager.lines == logLinesPerPage) {
    add(out, std::string(formFeed));
    ++pager.page;
    pager.lines = 0;
  }
  return out;
}

PrintLines logPagesEnd() {
  PrintLines out;
  add(out, "\t" + singleRule(26) + "RESULT on next page" + singleRule(25));
  add(out, std::string(formFeed));
  return out;
}

PrintLines logPages(const std::vector<QsoRecord>& log, std::string_view station) {
  PrintLines out;
  // An empty log prints nothing, not even the closing rule, and front() below needs a record.
  if (log.empty()) return out;
  LogPager pager;
  // The first header is built before logPageLine has stored any date, so the date is filled in
  // here.
  pager.date = log.front().date;
  for (const QsoRecord& r : log) {
    for (PrintLine& l : logPageHeader(pager, station)) out.push_back(std::move(l));
    for (PrintLine& l : logPageLine(pager, r)) out.push_back(std::move(l));
  }
  for (PrintLine& l : logPagesEnd()) out.push_back(std::move(l));
  return out;
}

PrintLines resultPageHeading(int page) {
  PrintLines out;
  add(out, "");
  add(out, "\tIARU-Region-I Contest 160 mtrs CW   *** RESULT ***           page " + numberText(page));
  add(out, "");
  return out;
}

PrintLines resultPageLines(const ResultRecord& r, std::string_view station) {
  PrintLines out;
  add(out, "\tQSO: " + numberText(r.qsoCount));
  add(out, "\tDXCC: " + numberText(r.dxccCount) + "\t\tDXCC-Multi: " + numberText(r.dxccMulti));
  add(out, "\tCOUNTIES: " + numberText(r.countyCount) + "\t\tCOUNTY-Multi: " + numberText(r.countyMulti));
  add(out, "\t" + singleRule(69), LineTo::Screen); // the rule is one shorter on the screen
  add(out, "\t" + singleRule(70), LineTo::Printer);
  add(out, "\tRESULT  " + stationUpper(station) + ": " + numberText(r.points) + " points");
  add(out, "\t" + doubleRule(32));
  add(out, "\t");
  add(out, "\t");
  add(out, "\tWith best regards, the Operator(s): ");
  return out;
}

PrintLines controlQuestion() {
  return {{"", LineTo::Screen}, {"\tPrint also the sorted control log ?  ( y/n )", LineTo::Screen}};
}

PrintLines sortNotice() {
  return {{"\t", LineTo::Screen}, {"\t160sort.txt wird noch erstellt und sortiert...", LineTo::Screen}, {"\t", LineTo::Screen}};
}

// The form feed stands before a page and not after it, unlike in logPageLine. After exactly 62
// QSOs no empty page follows; the 63rd brings the next form feed and header.
PrintLines controlLogLines(ControlPager& pager, const QsoRecord& r, std::string_view station) {
  PrintLines out;
  if (pager.lines == 0) { // each page begins with its form feed, the first one too
    add(out, std::string(formFeed));
    add(out, "");
    add(out, "");
    // The station keeps its case here, while the log and result pages print it in capitals.
    add(out, "\tControl log from amateur radio station " + cp437(station) + " **************");
    add(out, "\t" + singleRule(70));
  }
  add(out, qsoLine(r));
  if (++pager.lines == controlLinesPerPage) pager.lines = 0;
  return out;
}

// Keeps the order it is given, so the caller must have sorted the records. With none there is no
// header and no form feed.
PrintLines controlLog(const std::vector<QsoRecord>& sorted, std::string_view station) {
  PrintLines out;
  ControlPager pager;
  for (const QsoRecord& r : sorted)
    for (PrintLine& l : controlLogLines(pager, r, station)) out.push_back(std::move(l));
  return out;
}

PrintLines exitQuestion() { return {{"", LineTo::Screen}, {"Exit kavrin ?  ( y/n )", LineTo::Screen}}; }

} // namespace kavrin
