// delete.cpp -- deleting a QSO, rebuilding the log without it, and handing its multiplier
// marks on to the next QSO that qualifies.
#include "screen/program.h"

namespace kavrin {

void deleteSelectedQso(Program&) {}
void removeDxccFromList(Program&, const Field<5>&) {}
void removeCountyFromList(Program&, const Field<5>&) {}
void passDxccMarkAfterDelete(Program&) {}
void passCountyMarkAfterDelete(Program&) {}
void passDxccMarkAfterEdit(Program&) {}
void passCountyMarkAfterEdit(Program&) {}

} // namespace kavrin
