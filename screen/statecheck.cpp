// statecheck.cpp -- what the state table at the head of screen.h and the comments of
// EntryState, SelectState and EditState promise, as a table of checks run at the end of every
// loop turn in debug builds and under the test harness.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "screen/program.h"

namespace kavrin {

namespace {

// Clamping the depth keeps the search inside the array even when the depth itself is broken, which
// matters because the other checks still run after modesStacked has failed. Slots at or above the
// depth are ignored, so a mode left there does not count as standing.
bool onStack(const Program& p, Mode m) {
  const int depth = std::clamp(p.modes.depth, 0, static_cast<int>(p.modes.stack.size()));
  return std::find(p.modes.stack.begin(), p.modes.stack.begin() + depth, m) != p.modes.stack.begin() + depth;
}

// The modes that stand right over the entry line: every move of the state table from it, and
// the printout's question that takes the printing's place.
bool overTheEntryLine(Mode m) { return m != Mode::EntryLine && m != Mode::ErrorBox; }

// Depth 1 passes on the entry line alone. At depth 2 the upper mode may be the error box itself.
// At depth 3 the middle one may not, so an error box over an error box is a fault. The range test
// comes first because the lines after it index the stack.
bool modesStacked(const Program& p) {
  const Modes& s = p.modes;
  if (s.depth < 1 || s.depth > 3 || s.stack[0] != Mode::EntryLine) return false;
  if (s.depth == 2) return s.stack[1] != Mode::EntryLine;
  return s.depth < 3 || (overTheEntryLine(s.stack[1]) && s.stack[2] == Mode::ErrorBox);
}

// Compares with freshly built values, so the reset p.select = {} satisfies it. A field added to
// SelectState is not watched until it is compared here too.
bool noSelectionWhenOff(const Program& p) {
  const SelectState& s = p.select;
  return s.selectMode != SelectMode::Off ||
         (s.selectedRecord == 0 && s.searchKey == Field<11>() && s.foundQso == QsoRecord{});
}

// The columns, field and record are compared with a default EditState instead of zero, so the
// check follows whatever start values the type declares.
bool editStateOnlyInTheEditLine(const Program& p) {
  if (onStack(p, Mode::EditLine)) return true;
  const EditState& e = p.edit;
  const EditState none;
  return e.dateText.empty() && e.utcText.empty() && e.utcColumn == none.utcColumn && e.suffixText.empty() &&
         !e.suffixProposed && e.editField == none.editField && e.old == none.old && e.editRecord == none.editRecord;
}

// The widths come from the fields of a QsoRecord, so a changed record layout moves these limits
// with it. A text that fills its field exactly still passes.
bool fitsFields(const Program& p) {
  const EntryState& e = p.entry;
  const EditState& d = p.edit;
  const QsoRecord q;
  return e.callText.size() <= q.call.width && e.rstSentText.size() <= q.rstSent.width &&
         e.rstRcvdText.size() <= q.rstRcvd.width && e.countyText.size() <= q.county.width &&
         d.dateText.size() <= q.date.width && d.utcText.size() <= q.utc.width && d.suffixText.size() <= q.suffix.width;
}

// Stepping back to the call field or starting a selection must therefore drop EntityNews::New
// first, or this check fails at the end of the turn.
bool entityNewPastTheCall(const Program& p) {
  return p.entry.entityNews != EntityNews::New ||
         (p.entry.entryField != EntryField::Call && p.select.selectMode == SelectMode::Off);
}

// Stricter than entityNewPastTheCall: once dxccListed is set, it has to be cleared before the
// entry leaves the county field.
bool listedMeansCounty(const Program& p) {
  const EntryState& e = p.entry;
  return !e.dxccListed ||
         (e.entryField == EntryField::County && e.entityNews == EntityNews::New && p.select.selectMode == SelectMode::Off);
}

// The edit line is exempt because it can stand in its call field while the other texts of the QSO
// are filled.
bool callFieldHoldsOnlyTheCall(const Program& p) {
  const EntryState& e = p.entry;
  return e.entryField != EntryField::Call || onStack(p, Mode::EditLine) ||
         (e.rstSentText.empty() && e.rstRcvdText.empty() && !e.dxccListed);
}

// A plain function pointer, so a lambda in the table cannot capture anything and has to judge from
// the Program alone.
struct Promise {
  const char* says;
  bool (*holds)(const Program&);
};

// Most rows are implications written as "not the case, or the rule holds", so they pass when their
// case does not arise. The order of the rows only sets the order of the report.
constexpr Promise promises[] = {
    {"the entry line is the first mode on the stack, one mode at most stands over it and the error box over that",
     modesStacked},
    {"the edit line stands in an edit selection with the QSO the search found",
     [](const Program& p) {
       // findSelectedQso sets selectedRecord to 0 when nothing matches, so an edit line opened
       // after a failed search is caught here.
       return !onStack(p, Mode::EditLine) || (p.select.selectMode == SelectMode::Edit && p.select.selectedRecord > 0);
     }},
    {"the delete confirmation stands in a delete selection with the QSO the search found",
     [](const Program& p) {
       return !onStack(p, Mode::DeleteConfirm) ||
              (p.select.selectMode == SelectMode::Delete && p.select.selectedRecord > 0);
     }},
    {"with the selection off nothing is selected", noSelectionWhenOff},
    {"the edit line's state lives only while the edit line stands", editStateOnlyInTheEditLine},
    {"the edit line types into the entry line's field its own field stands in",
     [](const Program& p) {
       return !onStack(p, Mode::EditLine) || p.entry.entryField == entryFieldOf(p.edit.editField);
     }},
    {"only the edit line has the ADD field",
     [](const Program& p) { return p.entry.entryField != EntryField::Suffix || onStack(p, Mode::EditLine); }},
    {"the F2 search types its call into the call field",
     [](const Program& p) {
       // The edit line is let through because it moves across the fields while the selection stays
       // in Edit.
       return p.select.selectMode == SelectMode::Off || onStack(p, Mode::EditLine) ||
              p.entry.entryField == EntryField::Call;
     }},
    {"an entity found new belongs to an entry past its call, outside F2", entityNewPastTheCall},
    {"a listed entity means the county field of an entry whose entity was found new", listedMeansCounty},
    {"in the call field of the entry line nothing past the call is typed", callFieldHoldsOnlyTheCall},
    {"a proposal is a value",
     [](const Program& p) {
       return (!p.entry.countyProposed || !p.entry.countyText.empty()) &&
              (!p.edit.suffixProposed || !p.edit.suffixText.empty());
     }},
    {"the typed texts fit their fields", fitsFields},
    {"the call is typed in capitals",
     [](const Program& p) {
       // Compares with plain a to z, so digits and the slash of a portable call pass and the
       // locale plays no part.
       return std::none_of(p.entry.callText.begin(), p.entry.callText.end(), [](char c) { return c >= 'a' && c <= 'z'; });
     }},
    {"the F7 list's log is open exactly while the list stands",
     [](const Program& p) { return (p.logList.log != nullptr) == onStack(p, Mode::LogList); }},
};

} // namespace

// Goes through the whole table instead of stopping at the first failure, since one wrong step
// often breaks several promises. The texts returned state the rule that was broken, and an empty
// list means the state is sound.
std::vector<std::string> entryStateFaults(const Program& p) {
  std::vector<std::string> faults;
  for (const Promise& promise : promises)
    if (!promise.holds(p)) faults.emplace_back(promise.says);
  return faults;
}

// Prints every broken promise before the abort, because nothing after it runs.
void assertEntryState(const Program& p) {
  const std::vector<std::string> faults = entryStateFaults(p);
  if (faults.empty()) return;
  std::fprintf(stderr, "kavrind: the entry's state breaks what it promises:\n");
  for (const std::string& f : faults) std::fprintf(stderr, "  %s\n", f.c_str());
  std::abort();
}

} // namespace kavrin
