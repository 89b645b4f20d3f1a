// printout.cpp -- F6: the contest log page by page, the result page, the control log sorted
// by call, and the question whether to leave the program.
#include <cctype>
#include <chrono>

#include "screen/program.h"

namespace kavrin {

namespace {

constexpr int logLinesPerPage = 58;
constexpr int controlLinesPerPage = 62;
constexpr char tab = '\t';
constexpr std::string_view formFeed = "\f";

std::string singleRule(int n) { return std::string(static_cast<size_t>(n), '\xC4'); } // ─
std::string doubleRule(int n) { return std::string(static_cast<size_t>(n), '\xCD'); } // ═

// The screen shows a tab as the blanks up to the next tab stop (so a printed line, tab and
// 71 characters, fits the 80 columns) and a form feed as an empty line.
std::string screenForm(std::string_view line) {
  std::string out;
  for (char c : line) {
    if (c == tab)
      out.append(8 - out.size() % 8, ' ');
    else if (c != '\f')
      out += c;
  }
  return out;
}

// One run of the printout. The scrolling screen is handed to the terminal before a printer
// line whenever some time has passed, so that it follows a slow printer without costing a
// fast one a full redraw per line.
struct Printout {
  Program& p;
  std::chrono::steady_clock::time_point shown{};
};
constexpr auto presentEvery = std::chrono::milliseconds(50);

// A line on the screen only, white on black; the screen scrolls at the bottom.
void showLine(Printout& run, std::string_view line) {
  Console& c = console(run.p);
  setColour(c, 15, 0);
  writeText(c, screenForm(line), true);
}

// A line on the screen, then on the printer (which adds CR LF).
void printOut(Printout& run, std::string_view line) {
  showLine(run, line);
  auto now = std::chrono::steady_clock::now();
  if (now - run.shown >= presentEvery) {
    presentScreen(run.p.platform);
    run.shown = now;
  }
  printLine(run.p.platform, line);
}

// One poll without waiting: an Esc typed meanwhile stops the printout; other keys are dropped.
bool escapeTyped(Printout& run) {
  std::optional<KeyCode> k = pollKey(run.p.platform);
  return k && *k == keyEsc;
}

bool yes(KeyCode k) { return k == 'Y' || k == 'y'; }

std::string stationUpper(Program& p) { return cp437(upperAscii(p.config.stationCall)); }

void printPageHeader(Printout& run, int page, const Field<8>& date) {
  printOut(run, "");
  printOut(run, "");
  printOut(run, "\tCONTEST LOG FROM...  " + stationUpper(run.p) + "                                  page " +
                    numberText(page));
  printOut(run, "\t" + doubleRule(70));
  printOut(run, "\tIARU-Region-I Contest 160 mtrs CW  " + std::string(date.view()));
  printOut(run, "\tClass: Single OP( ) Multi OP( )       M(DXCC)=Multi(2)/M(Cty)=Multi(1)");
  printOut(run, "\t");
  printOut(run, "\tCALL        DXCC  M  DATE      UTC    QRG  MDE RSTs RSTr COUNTY M ADD.");
  printOut(run, "\t" + singleRule(70));
  printOut(run, "\t");
}

void printControlHeader(Printout& run) {
  printOut(run, formFeed);
  printOut(run, "");
  printOut(run, "");
  printOut(run, "\tControl log from amateur radio station " + cp437(run.p.config.stationCall) + " **************");
  printOut(run, "\t" + singleRule(70));
}

// The log pages; the header of a page carries the date of the record read last, so page 1
// shows the first QSO's date and every later page that of the last QSO of the page before.
void printLogPages(Printout& run, RecordFile& log, long n, int& page) {
  QsoRecord current = log.readQso(1);
  int lines = 0;
  for (long i = 1; i <= n; ++i) {
    if (lines == 0) printPageHeader(run, page, current.date);
    current = log.readQso(i);
    printOut(run, qsoLine(current));
    if (++lines == logLinesPerPage) {
      printOut(run, formFeed);
      ++page;
      lines = 0;
    }
    if (escapeTyped(run)) {
      log.close();
      restartProgram(run.p);
    }
  }
}

void printResultPage(Printout& run, int page) {
  clearScreen(console(run.p));
  printOut(run, "");
  printOut(run, "\tIARU-Region-I Contest 160 mtrs CW   *** RESULT ***           page " + numberText(page));
  printOut(run, "");
  ResultRecord r = loadResult(run.p.platform);
  printOut(run, "\tQSO: " + numberText(r.qsoCount));
  printOut(run, "\tDXCC: " + numberText(r.dxccCount) + "\t\tDXCC-Multi: " + numberText(r.dxccMulti));
  printOut(run, "\tCOUNTIES: " + numberText(r.countyCount) + "\t\tCOUNTY-Multi: " + numberText(r.countyMulti));
  showLine(run, "\t" + singleRule(69));
  printLine(run.p.platform, "\t" + singleRule(70));
  printOut(run, "\tRESULT  " + stationUpper(run.p) + ": " + numberText(r.points) + " points");
  printOut(run, "\t" + doubleRule(32));
  printOut(run, "\t");
  printOut(run, "\t");
  printOut(run, "\tWith best regards, the Operator(s): ");
}

// 160sort.txt from 160.txt when it holds no record yet: the same sort as F4, written as a
// scratch file and renamed over the empty one.
void buildControlLog(Printout& run) {
  showLine(run, "\t");
  showLine(run, "\t160sort.txt wird noch erstellt und sortiert...");
  showLine(run, "\t");
  buildSortedLog(run.p.platform);
}

void printControlLog(Printout& run) {
  RecordFile sorted(run.p.platform, sortedLogFile, qsoRecordLength);
  if (sorted.wholeCount() == 0) {
    sorted.close();
    buildControlLog(run);
    sorted.open(run.p.platform, sortedLogFile, qsoRecordLength);
  }
  long n = sorted.wholeCount();
  int lines = 0;
  for (long i = 1; i <= n; ++i) {
    if (escapeTyped(run)) {
      sorted.close();
      restartProgram(run.p);
    }
    QsoRecord r = sorted.readQso(i);
    if (lines == 0) printControlHeader(run);
    printOut(run, qsoLine(r));
    if (++lines == controlLinesPerPage) lines = 0;
  }
  sorted.close();
}

// The farewell and the directory listing; the program then ends with the clock as it is.
[[noreturn]] void sayFarewell(Program& p) {
  closePrinter(p.platform); // a printout that did not complete goes to the error box
  Console& c = console(p);
  clearScreen(c);
  std::string text;
  auto say = [&](int fg, const std::string& line) {
    setColour(c, fg, 0);
    writeText(c, cp437(line), true);
    text += line + "\n";
  };
  say(4, "Good luck in the contest...");
  say(9, "73 de Torvin/QX0ZZZ");
  unsigned long long freeBytes = 0;
  for (const std::string& line : listDirectory(p.platform, freeBytes)) say(7, line);
  say(7, std::to_string(freeBytes) + " bytes free");
  throw EndRequest{0, text};
}

} // namespace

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

void printContestLog(Program& p) {
  syncPendingFiles(p.platform); // file rule 2
  RecordFile log(p.platform, logFile, qsoRecordLength);
  long n = log.wholeCount();
  if (n == 0) {
    log.close();
    return;
  }
  Console& c = console(p);
  setColour(c, 15, 0);
  clearScreen(c);
  Printout run{p};
  int page = 1;
  printLogPages(run, log, n, page);
  log.close();
  printOut(run, "\t" + singleRule(26) + "RESULT on next page" + singleRule(25));
  printOut(run, formFeed);

  printResultPage(run, ++page);
  showLine(run, "");
  showLine(run, "\tPrint also the sorted control log ?  ( y/n )");
  flushPrinter(p.platform); // the result page is on paper while the question waits
  if (!yes(waitAnyKey(p.platform))) restartProgram(p);

  printControlLog(run);
  showLine(run, "");
  showLine(run, "Exit kavrin ?  ( y/n )");
  flushPrinter(p.platform);
  if (!yes(waitAnyKey(p.platform))) restartProgram(p);
  sayFarewell(p);
}

} // namespace kavrin
