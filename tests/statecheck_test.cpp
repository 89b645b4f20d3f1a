// statecheck_test.cpp -- the promises of the entry's state: a state as reset keeps them all,
// each broken one is named, and a scripted run stops at the turn that breaks one.
#include "tests/harness.h"

namespace kavrin::test {
namespace {

// The mode goes into the slot at depth, and depth then grows by one, so the mode of the last call
// lies on top.
void over(Program& p, Mode m) { p.modes.stack[static_cast<size_t>(p.modes.depth++)] = m; }

struct BrokenState {
  const char* name;
  // Gets a fresh Program and must break exactly one promise. Fields that other promises tie to the
  // broken one have to be set to agree with it, or a second fault is reported and the case fails.
  std::function<void(Program&)> breakIt;
  // Compared as a prefix, so the rest of the message may be reworded without touching the case.
  std::string named; // the start of the promise named
};

TEST(StateCheck, EachBrokenPromiseIsNamed) {
  const BrokenState cases[] = {
      {"the error box at the bottom", [](Program& p) { p.modes.stack[0] = Mode::ErrorBox; }, "the entry line is the first"},
      {"two modes over the entry line",
       [](Program& p) {
         over(p, Mode::TypedCw);
         over(p, Mode::NewContestQuestion);
       },
       "the entry line is the first"},
      {"the edit line without an edit selection", [](Program& p) { over(p, Mode::EditLine); }, "the edit line stands in"},
      {"the delete confirmation in the edit mode",
       [](Program& p) {
         // An edit selection with its record is consistent in itself. With the selection left off,
         // the record number alone would already be a fault, as in the found QSO case below.
         p.select.selectMode = SelectMode::Edit;
         p.select.selectedRecord = 1;
         over(p, Mode::DeleteConfirm);
       },
       "the delete confirmation stands in"},
      {"a found QSO with the selection off", [](Program& p) { p.select.selectedRecord = 3; }, "with the selection off"},
      {"the edit line's date after it ended", [](Program& p) { p.edit.dateText = "24.12.26"; }, "the edit line's state"},
      {"the edit line in another field than its own",
       [](Program& p) {
         // Selection, record and mode agree here, which leaves the mismatch of Time against
         // RstRcvd as the one fault.
         p.select.selectMode = SelectMode::Edit;
         p.select.selectedRecord = 1;
         over(p, Mode::EditLine);
         p.edit.editField = EditField::Time;
         p.entry.entryField = EntryField::RstRcvd;
       },
       "the edit line types into"},
      {"the ADD field on the entry line", [](Program& p) { p.entry.entryField = EntryField::Suffix; }, "only the edit line"},
      {"the F2 search past the call field",
       [](Program& p) {
         p.select.selectMode = SelectMode::Delete;
         p.entry.entryField = EntryField::RstSent;
       },
       "the F2 search types"},
      {"a new entity in the call field", [](Program& p) { p.entry.entityNews = EntityNews::New; }, "an entity found new"},
      {"a listed entity in the report's field",
       [](Program& p) {
         // A new entity is a fault while the call field is current, so the entry moves on to
         // RstRcvd first. Only the listed flag is then wrong.
         p.entry.entityNews = EntityNews::New;
         p.entry.entryField = EntryField::RstRcvd;
         p.entry.dxccListed = true;
       },
       "a listed entity means"},
      {"a report typed in the call field", [](Program& p) { p.entry.rstSentText = "579"; }, "in the call field"},
      {"a county proposed that is none", [](Program& p) { p.entry.countyProposed = true; }, "a proposal is a value"},
      {"a call longer than its field", [](Program& p) { p.entry.callText = "DL1ABCDEFGHI"; }, "the typed texts fit"},
      {"a call in small letters", [](Program& p) { p.entry.callText = "dl1abc"; }, "the call is typed in capitals"},
      {"the F7 list's log open after the list", [](Program& p) { p.logList.log = std::make_unique<RecordFile>(); },
       "the F7 list's log"},
  };
  // The baseline for the cases: a fault present after reset would be counted in them as well.
  Program reset;
  EXPECT_EQ(entryStateFaults(reset), std::vector<std::string>{}) << "a state as reset keeps every promise";
  for (const BrokenState& c : cases) {
    Program p;
    c.breakIt(p);
    std::vector<std::string> faults = entryStateFaults(p);
    // Stops the whole test on a wrong count, since faults[0] below does not exist in an empty
    // list.
    ASSERT_EQ(faults.size(), 1u) << c.name << ": " << testing::PrintToString(faults);
    EXPECT_EQ(faults[0].rfind(c.named, 0), 0u) << c.name << ": " << faults[0];
  }
}

// The harness checks at the end of every turn: a hook that breaks a promise ends the run at the
// next key, with the promise named.
TEST(StateCheckDeathTest, AScriptedRunStopsAtTheTurnThatBreaksAPromise) {
  // The child process runs the test binary afresh up to the death test instead of going on from a
  // bare fork, which stays reliable when threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The harness is built inside the statement, so it lives only in the child. The child must end
  // with a failure and its stderr must contain the text below. The flag is set after "DL1", while
  // the call is still being typed.
  EXPECT_DEATH(
      {
        Harness h;
        h.type("DL1").at([&h] { h.p.entry.dxccListed = true; }).type("A");
        h.run();
      },
      "a listed entity means the county field");
}

} // namespace
} // namespace kavrin::test
