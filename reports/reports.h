// reports.h -- the printed contest log as lines: the log pages, the result page and the
// control log, built from records alone (no screen, no printer, no keys).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "analysis/analysis.h"
#include "logstore/logstore.h"

namespace kavrin {

// ---- printout.cpp -- the pages of the F6 printout ------------------------------------------

// Where a line goes: the screen shows every printed line before the printer gets it; the
// questions and the sort notice are the screen's alone.
enum class LineTo { Both, Screen, Printer };
struct PrintLine {
  std::string text; // CP437, a tab first where the page has one; "\f" alone is a form feed
  LineTo to = LineTo::Both;
  bool operator==(const PrintLine&) const = default;
};
using PrintLines = std::vector<PrintLine>;

std::string qsoLine(const QsoRecord& r); // a tab and the fields as printed

// Where the log pages stand. A page's header carries the date of the record read last, so
// page 1 shows the first QSO's date and every later page that of the last QSO before it.
// The operator class the log pages' header ticks: none without the operators setting.
enum class OperatorClass { Unset, Single, Multi };
// From the operators setting (calls parted by blanks or commas; a host's "@" call is none).
OperatorClass operatorClassOf(std::string_view operators);
struct LogPager {
  int page = 1;   // the page being printed
  int lines = 0;  // QSO lines on it so far
  Field<8> date;  // of the record read last; the first record's before any is printed
  OperatorClass operators = OperatorClass::Unset; // ticked on the Class line
};
PrintLines logPageHeader(const LogPager& pager, std::string_view station); // none unless a page begins
PrintLines logPageLine(LogPager& pager, const QsoRecord& r);  // the QSO; a form feed ends a full page
PrintLines logPagesEnd();                                    // "RESULT on next page" and a form feed
PrintLines logPages(const std::vector<QsoRecord>& log, std::string_view station); // all of the above

PrintLines resultPageHeading(int page);                                  // before result.txt is read
PrintLines resultPageLines(const ResultRecord& r, std::string_view station); // the counts and points
PrintLines controlQuestion(); // screen only
PrintLines sortNotice();      // screen only: 160sort.txt is being built

struct ControlPager {
  int lines = 0; // QSO lines on the control page so far
};
// The QSO, after the control header (form feed first) when a page begins.
PrintLines controlLogLines(ControlPager& pager, const QsoRecord& r, std::string_view station);
PrintLines controlLog(const std::vector<QsoRecord>& sorted, std::string_view station);
PrintLines exitQuestion(); // screen only

} // namespace kavrin
