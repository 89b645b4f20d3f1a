// mode_cases.h -- the modes of the one loop as a table of cases: the keys that lead from F9
// into each, for the tests of Esc while a message is keyed (cwdaemon and the WinKeyer).
#pragma once

#include <functional>

#include "tests/harness.h"

namespace kavrin::test {

struct ModeCase {
  const char* name;
  Mode mode;                             // the mode the keys lead to, kept after the Esc
  std::function<void(Harness&)> enter;   // the keys after F9
  bool mainScreen = true;                // the printout has the screen to itself
};

inline const ModeCase modeCases[] = {
    {"EntryLine", Mode::EntryLine, [](Harness& h) { h.type("OK1XY"); }},
    {"EditLine", Mode::EditLine, [](Harness& h) { h.key(keyF(2)).type("K1AA").key(keyEnter); }},
    {"DeleteConfirm", Mode::DeleteConfirm, [](Harness& h) { h.keys({keyF(2), keyF(2)}).type("K1AA").key(keyEnter); }},
    {"LogList", Mode::LogList, [](Harness& h) { h.key(keyF(7)).key(keyUp); }},
    {"NewContestQuestion", Mode::NewContestQuestion, [](Harness& h) { h.key(keyF(1)); }},
    {"PrintQuestion", Mode::PrintQuestion, [](Harness& h) { h.key(keyF(6)); }, false},
    {"ErrorBox", Mode::ErrorBox,
     [](Harness& h) { h.type("DL1ABC").at([&h] { h.failOpen("supplied/PRFX.TXT"); }).key(keyEnter); }},
};

} // namespace kavrin::test
