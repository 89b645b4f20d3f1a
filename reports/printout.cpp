// printout.cpp -- F6: the contest log page by page, the result page, the control log sorted
// by call, and the question whether to leave the program.
#include "screen/program.h"

namespace kavrin {

void printContestLog(Program&) {}
std::string qsoLine(const QsoRecord&) { return {}; }

} // namespace kavrin
