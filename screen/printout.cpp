// printout.cpp -- F6 on the screen and the printer: the pages of reports/ sent line by line,
// first to the screen, then to the printer. Printing is a mode of the loop that prints a QSO
// between two polls of the keyboard (Esc stops it); the two questions are a mode of their own.
#include <chrono>

#include "screen/program.h"

namespace kavrin {

namespace {

// The scrolling screen is handed to the terminal before a printer line whenever some time
// has passed, so that it follows a slow printer without costing a fast one a full redraw per
// line.
constexpr auto presentEvery = std::chrono::milliseconds(50);

// The screen shows a tab as the blanks up to the next tab stop (so a printed line, tab and
// 71 characters, fits the 80 columns) and a form feed as an empty line.
std::string screenForm(std::string_view line) {
  std::string out;
  for (char c : line) {
    if (c == '\t')
      out.append(8 - out.size() % 8, ' ');
    else if (c != '\f')
      out += c;
  }
  return out;
}

// A line on the screen only, white on black; the screen scrolls at the bottom.
void showLine(Program& p, std::string_view line) {
  Console& c = console(p);
  setColour(c, 15, 0);
  writeText(c, screenForm(line), true);
}

void sendLines(Program& p, const PrintLines& lines) {
  for (const PrintLine& l : lines) {
    if (l.to != LineTo::Printer) showLine(p, l.text);
    if (l.to == LineTo::Screen) continue;
    if (l.to == LineTo::Both) {
      auto now = std::chrono::steady_clock::now();
      if (now - p.printout.shown >= presentEvery) {
        presentScreen(p.platform);
        p.printout.shown = now;
      }
    }
    printLine(p.platform, l.text);
  }
}

bool yes(KeyCode k) { return k == 'Y' || k == 'y'; }

// A question on the screen; the printer has everything before it on paper meanwhile.
void ask(Program& p, const PrintLines& question, PrintStage stage) {
  sendLines(p, question);
  flushPrinter(p.platform);
  p.printout.stage = stage;
  leaveMode(p);
  enterMode(p, Mode::PrintQuestion);
}

void printNextLogRecord(Program& p) {
  PrintoutRun& run = p.printout;
  sendLines(p, logPageHeader(run.logPager, p.config.stationCall));
  sendLines(p, logPageLine(run.logPager, run.file->readQso(run.next++)));
}

// After the last QSO: the result page, then the question of the control log.
void printResultPage(Program& p) {
  PrintoutRun& run = p.printout;
  run.file->close();
  run.file.reset();
  sendLines(p, logPagesEnd());
  clearScreen(console(p));
  sendLines(p, resultPageHeading(++run.logPager.page));
  sendLines(p, resultPageLines(loadResult(p.platform), p.config.stationCall));
  ask(p, controlQuestion(), PrintStage::ControlQuestion);
}

// 160sort.txt, built from 160.txt with the sort of F4 when it holds no record yet; an
// existing one is printed as it stands.
void startControlLog(Program& p) {
  PrintoutRun& run = p.printout;
  leaveMode(p); // the question goes, the printout's screen stays
  enterMode(p, Mode::Printing);
  run.file = std::make_unique<RecordFile>(p.platform, sortedLogFile, qsoRecordLength);
  if (run.file->wholeCount() == 0) {
    run.file->close();
    sendLines(p, sortNotice());
    buildSortedLog(p.platform);
    run.file->open(p.platform, sortedLogFile, qsoRecordLength);
  }
  run.count = run.file->wholeCount();
  run.next = 1;
  run.controlPager = {};
  run.stage = PrintStage::ControlLog;
}

void endControlLog(Program& p) {
  p.printout.file->close();
  p.printout.file.reset();
  ask(p, exitQuestion(), PrintStage::ExitQuestion);
}

// The farewell and the directory listing; the program then ends with the clock as it is.
Next sayFarewell(Program& p) {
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
  p.farewell = text;
  return Next::End;
}

} // namespace

void printContestLog(Program& p) {
  syncPendingFiles(p.platform); // file rule 2
  PrintoutRun& run = p.printout;
  run = {};
  run.file = std::make_unique<RecordFile>(p.platform, logFile, qsoRecordLength);
  run.count = run.file->wholeCount();
  if (run.count == 0) {
    run.file->close();
    run = {};
    return;
  }
  Console& c = console(p);
  setColour(c, 15, 0);
  clearScreen(c);
  run.logPager.date = run.file->readQso(1).date;
  run.logPager.operators = operatorClassOf(p.config.operators);
  enterMode(p, Mode::Printing);
  printNextLogRecord(p); // the keyboard is polled after each QSO
}

Next printingKey(Program& p, KeyCode key) {
  if (key != keyEsc) return Next::Stay; // other keys typed meanwhile are dropped
  p.printout.file->close();
  p.printout.file.reset();
  return restartProgram(p);
}

Next printingWork(Program& p) {
  PrintoutRun& run = p.printout;
  if (run.stage == PrintStage::LogPages) {
    if (run.next <= run.count)
      printNextLogRecord(p);
    else
      printResultPage(p);
    return Next::Stay;
  }
  if (run.next <= run.count) {
    sendLines(p, controlLogLines(run.controlPager, run.file->readQso(run.next++), p.config.stationCall));
    if (run.next <= run.count) return Next::Stay;
  }
  endControlLog(p);
  return Next::Stay;
}

Next printQuestionKey(Program& p, KeyCode key) {
  if (!yes(key)) return restartProgram(p); // Esc and every other key too
  if (p.printout.stage == PrintStage::ExitQuestion) return sayFarewell(p);
  startControlLog(p);
  if (p.printout.count == 0) endControlLog(p);
  return Next::Stay;
}

} // namespace kavrin
