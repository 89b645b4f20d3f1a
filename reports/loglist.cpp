// loglist.cpp -- F7: paging through the whole log in the recent-QSO window.
#include "screen/program.h"

namespace kavrin {

void listLog(Program&) {}

} // namespace kavrin
