// select.cpp -- F2: the edit and delete modes, and the search of a logged QSO by its call.
#include "screen/program.h"

namespace kavrin {

void showSelectPrompt(Program& p) { p.entry.selectMode = 0; }
void findSelectedQso(Program& p) { p.entry.callText.clear(); }

} // namespace kavrin
