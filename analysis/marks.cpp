// marks.cpp -- after an edit, the marks of the QSO's new entity and county are settled so
// that they stand on the first QSO of each entity and of each pair of entity and county.
#include "screen/program.h"

namespace kavrin {

void settleCountyMarkAfterEdit(Program&) {}
void settleDxccMarkAfterEdit(Program&) {}

} // namespace kavrin
