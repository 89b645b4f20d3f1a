// edit.cpp -- the edit line: a logged QSO rewritten field by field, with its marks repaired.
#include "screen/program.h"

namespace kavrin {

void editSelectedQso(Program&) {}

} // namespace kavrin
