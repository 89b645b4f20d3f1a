// reports.h -- the printed contest log with its result page and control log, the on-screen
// log list, the archive log, and the clean-up of the contest files.
#pragma once

#include <string>
#include <string_view>

#include "logstore/logstore.h"

namespace kavrin {

struct Program;

// ---- printout.cpp -- F6: log pages, result page, control log, exit question ---------------

void printContestLog(Program& p); // returns only when the log is empty
std::string qsoLine(const QsoRecord& r); // a tab and the fields as printed

// ---- loglist.cpp -- F7: paging through the log in the window ------------------------------

void listLog(Program& p);

// ---- archive.cpp -- kavrin.log and the files of a new contest -----------------------------

void extendArchiveLog(Program& p);
void resetContestFiles(Program& p);

} // namespace kavrin
