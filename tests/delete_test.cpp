// delete_test.cpp -- F2 F2: deleting a QSO by its call, the log rebuilt without it, the
// multiplier marks handed on and the worked lists repaired; Esc at the confirmation.
#include "tests/harness.h"

namespace kavrin::test {
namespace {

using Files = ContestFiles;

// Stops at the confirmation, so nothing is deleted yet: the caller adds keyEnter to delete or
// keyEsc to give up. The keys are a script that runs with the rest of the test, and a callback
// given to at() right after this call sees the screen while the question is still open.
Harness& deleteKeys(Harness& h, std::string_view call) {
  return h.key(keyF(2)).key(keyF(2)).type(call).key(keyEnter);
}

// The log, the entity list and the county list all have to end up empty, since no other QSO can
// take over the marks '2' and '1'.
TEST(Delete, TheOnlyQsoTakesItsEntityAndCountyWithIt) {
  Harness h;
  install(h, {{qso("DL1AB", "DL", '2', "B01", '1')}, {"DL"}, {"B01"}});
  // The call is typed in small letters but stored in capitals, so the search has to match both.
  // Clearing the tones at the confirmation leaves only those of the delete itself for the check
  // below.
  deleteKeys(h, "dl1ab").at([&] { h.tones().clear(); }).key(keyEnter);
  h.run();
  expectFiles(h, {{}, {}, {}}, "only QSO");
  // The search works on bytes: the set holds the blank and the bytes of the divider, so npos means
  // the row shows nothing else.
  EXPECT_EQ(h.text(13, 2, 78).find_first_not_of(" │"), std::string::npos) << "row 13 is blanked";
  for (int col : {6, 22, 30, 50, 59, 69}) EXPECT_EQ(h.text(15, col, 3), " 0 ") << col;
  EXPECT_EQ(h.message(), "O.K. QSO DELETED ...       ");
  EXPECT_EQ(h.text(17, 7, 8), std::string(8, ' ')) << "the mode tag is erased";
  // text() counts cells, not bytes: the cursor block is one cell but several bytes in UTF-8, so 12
  // cells are the block and 11 blanks.
  EXPECT_EQ(h.text(18, 3, 12), "█" + std::string(11, ' '));
  EXPECT_EQ(h.tones(), (std::vector<Tone>{{ToneTable{}.signal, 1}}));
  EXPECT_EQ(h.p.select.selectMode, SelectMode::Off);
  EXPECT_EQ(h.p.select.selectedRecord, 0);
  EXPECT_TRUE(h.p.entry.callText.empty());
}

TEST(Delete, EveryQsoWithTheCallGoesAndTheOthersKeepTheirOrder) {
  Harness h;
  // DL1AB is QSO 3 and QSO 7, with other QSOs before, between and after, so a wrong order or a
  // missed second copy shows up in the expected log.
  std::vector<QsoRecord> log = {qso("G4XY", "G", '2'),       qso("OK1XY", "OK", '2'), qso("DL1AB", "DL", '2'),
                                qso("DL2CD", "DL", '0'),     qso("F5AA", "F", '2'),   qso("G3ZZ", "G", '0'),
                                qso("DL1AB", "DL", '0', "", '0', "23.12.26", "12:40"), qso("OK2ZZ", "OK", '0')};
  install(h, {log, {"G", "OK", "DL", "F"}, {}});
  std::string shown;
  // The message has to be read between the search and the Enter, because the delete replaces it.
  // It names the first match, counted from 1: NO. 3 is log[2].
  deleteKeys(h, "DL1AB").at([&] { shown = h.message(); }).key(keyEnter);
  h.run();
  EXPECT_EQ(shown, "DELETE QSO ... NO. 3       ");
  log[3].dxccMark = "2"; // DL2CD is the first DL now
  // Indexes 2 and 6 are gone. DL loses its place as third entry and comes back behind F, because
  // DL2CD now brings it.
  expectFiles(h, {{log[0], log[1], log[3], log[4], log[5], log[7]}, {"G", "OK", "F", "DL"}, {}}, "twice");
}

// The rebuilds of a delete share one directory sync, made after the last rename and before
// the screen says the QSO is deleted.
TEST(Delete, OneDirectorySyncFollowsTheLastRename) {
  Harness h;
  install(h, {{qso("DL1AB", "DL", '2', "K", '1'), qso("OK1XY", "OK", '2', "B", '1'), qso("DL2CD", "DL", '0', "K", '0')},
               {"DL", "OK"},
               {"K", "B"}});
  // The -1 makes the test fail if the callback that sets syncsShown is never reached.
  int renamesBefore = 0, syncsBefore = 0, syncsShown = -1;
  // The counters run on from the start of the program, so their values at the confirmation are
  // taken off to leave what the delete alone did.
  deleteKeys(h, "DL1AB").at([&] {
    renamesBefore = h.p.platform.faults.renames;
    syncsBefore = h.p.platform.faults.syncs;
  });
  h.key(keyEnter).at([&] {
    EXPECT_EQ(h.message(), "O.K. QSO DELETED ...       ");
    // Counted while the success message is on the screen; a sync made only later would leave 0
    // here and fail the test.
    syncsShown = h.p.platform.faults.syncs - syncsBefore;
  });
  h.run();
  EXPECT_EQ(h.p.platform.faults.renames - renamesBefore, 3) << "the log and both lists";
  EXPECT_EQ(syncsShown, 1);
  expectFiles(h,
              {{qso("OK1XY", "OK", '2', "B", '1'), qso("DL2CD", "DL", '2', "K", '1')}, {"OK", "DL"}, {"B", "K"}},
              "one sync");
}

// One row of the table: the files before, the call to delete and the files expected afterwards.
// Files holds the log, the entity list and the county list, in that order.
struct DeleteCase {
  const char* name;
  Files before;
  const char* call;
  Files after;
};
// GoogleTest finds this through the namespace of DeleteCase, so it has to stay beside the type;
// without it a failing case would be printed as raw bytes.
void PrintTo(const DeleteCase& c, std::ostream* os) { *os << c.name; }


// Empty because it only ties the parameter type to the suite; each case builds its own Harness and
// shares no state with the others.
class DeleteListsTest : public ::testing::TestWithParam<DeleteCase> {};

TEST_P(DeleteListsTest, MarksAndListsFollowTheDeletion) {
  const DeleteCase& c = GetParam();
  Harness h;
  install(h, c.before);
  deleteKeys(h, c.call).key(keyEnter);
  h.run();
  expectFiles(h, c.after, c.name);
}

// The order within the lists counts. In CodeListedTwiceOneStays DL leaves the entity list and
// returns at its end, which is where it stood, so that list looks untouched, while K, K, M shrinks
// to K, M. In the cases with A01, one marked QSO is left after the delete, and so is one entry,
// whether the list began with one or two. The names become parts of the test names, so they must
// be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, DeleteListsTest,
    ::testing::Values(
        // The mark passes to a later QSO and the entity moves to the end of dxcc.txt.
        DeleteCase{"DxccMarkPassesOn",
                   {{qso("G4XY", "G", '2'), qso("DL1AB", "DL", '2'), qso("OK1XY", "OK", '2'), qso("DL2CD", "DL", '0')},
                    {"G", "DL", "OK"},
                    {}},
                   "DL1AB",
                   {{qso("G4XY", "G", '2'), qso("OK1XY", "OK", '2'), qso("DL2CD", "DL", '2')}, {"G", "OK", "DL"}, {}}},
        // The county mark passes only to a QSO of the same entity, and its entry moves to the end.
        DeleteCase{"CountyMarkPassesOn",
                   {{qso("DL1AB", "DL", '2', "K", '1'), qso("OK1XY", "OK", '2', "B", '1'), qso("DL2CD", "DL", '0', "K", '0')},
                    {"DL", "OK"},
                    {"K", "B"}},
                   "DL1AB",
                   {{qso("OK1XY", "OK", '2', "B", '1'), qso("DL2CD", "DL", '2', "K", '1')}, {"OK", "DL"}, {"B", "K"}}},
        // County K under D and under E: the E QSO does not take D's mark; one K goes.
        DeleteCase{"SameCountyOtherEntity",
                   {{qso("DL1AB", "DL", '2', "K", '1'), qso("OK1XY", "OK", '2', "K", '1')}, {"DL", "OK"}, {"K", "K"}},
                   "DL1AB",
                   {{qso("OK1XY", "OK", '2', "K", '1')}, {"OK"}, {"K"}}},
        DeleteCase{"CodeListedTwiceOneStays",
                   {{qso("OK1XY", "OK", '2', "K", '1'), qso("G4XY", "G", '2'), qso("DL1AB", "DL", '2', "K", '1'),
                     qso("DL2CD", "DL", '0', "M", '1')},
                    {"OK", "G", "DL"},
                    {"K", "K", "M"}},
                   "DL1AB",
                   {{qso("OK1XY", "OK", '2', "K", '1'), qso("G4XY", "G", '2'), qso("DL2CD", "DL", '2', "M", '1')},
                    {"OK", "G", "DL"},
                    {"K", "M"}}},
        DeleteCase{"UnmarkedQsoLeavesTheListsAlone",
                   {{qso("DL1AB", "DL", '2', "K", '1'), qso("OK1XY", "OK", '2'), qso("DL2CD", "DL", '0', "K", '0')},
                    {"DL", "OK"},
                    {"K"}},
                   "DL2CD",
                   {{qso("DL1AB", "DL", '2', "K", '1'), qso("OK1XY", "OK", '2')}, {"DL", "OK"}, {"K"}}},
        // A second QSO with the deleted call hands its own county mark on as well.
        DeleteCase{"SecondQsoWithTheCallHandsItsMarkOn",
                   {{qso("DL1AB", "DL", '2', "A", '1'), qso("OK1XY", "OK", '2'), qso("DL1AB", "DL", '0', "B", '1'),
                     qso("DL2CD", "DL", '0', "B", '0')},
                    {"DL", "OK"},
                    {"A", "B"}},
                   "DL1AB",
                   {{qso("OK1XY", "OK", '2'), qso("DL2CD", "DL", '2', "B", '1')}, {"OK", "DL"}, {"B"}}},
        // X51AA's county came when A01 was listed already: it has no entry of its own to lose.
        DeleteCase{"InvalidEntityWithoutItsOwnEntry",
                   {{qso("DL1AA", "DL", '2', "A01", '1'), qso("X51AA", "X5", '2', "A01", '1')}, {"DL", "X5"}, {"A01"}},
                   "X51AA",
                   {{qso("DL1AA", "DL", '2', "A01", '1')}, {"DL"}, {"A01"}}},
        // Its pair keeps the one entry when the entity that brought it goes.
        DeleteCase{"InvalidEntityKeepsTheLastEntry",
                   {{qso("DL1AA", "DL", '2', "A01", '1'), qso("X51AA", "X5", '2', "A01", '1')}, {"DL", "X5"}, {"A01"}},
                   "DL1AA",
                   {{qso("X51AA", "X5", '2', "A01", '1')}, {"X5"}, {"A01"}}},
        DeleteCase{"InvalidEntityWithItsOwnEntry",
                   {{qso("X51AA", "X5", '2', "A01", '1'), qso("DL1AA", "DL", '2', "A01", '1')}, {"X5", "DL"}, {"A01", "A01"}},
                   "X51AA",
                   {{qso("DL1AA", "DL", '2', "A01", '1')}, {"DL"}, {"A01"}}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(Delete, ConfirmationWaitsForEnterOrEscAndEscChangesNoFile) {
  Harness h;
  // OK1XY carries a suffix so that a value left behind in the ADD column would be seen after Esc.
  // The same f serves as the expected result.
  Files f{{qso("DL1AB", "DL", '2', "B01", '1'), qso("OK1XY", "OK", '2', "", '0', "23.12.26", "12:10", "599", "599", "/QRP")},
          {"DL", "OK"},
          {"B01"}};
  install(h, f);
  deleteKeys(h, "OK1XY");
  // None of these keys is an answer, not even y or Y; only Enter and Esc end the wait.
  h.keys({keyF(1), keyF(2), keyF(7), keyUp, keyPgDn, 'y', 'Y', '5', keyBackspace, ' '});
  h.at([&] {
    EXPECT_EQ(h.p.select.selectMode, SelectMode::Delete) << "still waiting";
    EXPECT_EQ(h.message(), "DELETE QSO ... NO. 2       ");
    h.tones().clear();
  });
  h.key(keyEsc);
  h.run();
  expectFiles(h, f, "Esc");
  EXPECT_EQ(h.p.select.selectMode, SelectMode::Off);
  EXPECT_EQ(h.p.select.selectedRecord, 0);
  EXPECT_TRUE(h.p.entry.callText.empty());
  EXPECT_EQ(h.text(17, 7, 8), std::string(8, ' '));
  EXPECT_EQ(h.message(), std::string(27, ' '));
  // OK1XY is the found QSO as well as the last one in the log, so its text alone says little about
  // the window; the colour check that follows adds to it.
  EXPECT_EQ(h.text(13, 3, 5), "OK1XY");
  EXPECT_EQ(h.cell(13, 3).fg, 15) << "the window is shown again in the log colour";
  EXPECT_EQ(h.tones(), (std::vector<Tone>{{ToneTable{}.signal, 1}}));
  EXPECT_EQ(h.text(18, 75, 4), "    ") << "the ADD column is empty";
  const QsoRecord& w = h.p.entry.work;
  EXPECT_TRUE(w.call.blank() && w.dxcc.blank() && w.county.blank() && w.suffix.blank()) << "the found QSO is forgotten";
  EXPECT_EQ(h.p.select.searchKey, Field<11>());
}

// The QSO found for the delete must not linger in the work record after Esc: its ADD value
// would be stored with the next QSO.
TEST(Delete, AfterEscTheNextQsoCarriesNothingOfTheFoundOne) {
  Harness h;
  install(h, {{qso("OK1XY", "OK", '2', "B01", '1', "23.12.26", "12:10", "599", "599", "/QRP")}, {"OK"}, {"B01"}});
  deleteKeys(h, "OK1XY").key(keyEsc).qso("G4ABC");
  h.run();
  std::string log = h.file("160.txt");
  // ASSERT rather than EXPECT: the decoding below starts at the second record and would read past
  // the end of a shorter log.
  ASSERT_EQ(log.size(), 2u * qsoRecordLength);
  QsoRecord stored = decodeQso(reinterpret_cast<const uint8_t*>(log.data() + qsoRecordLength));
  // The county is blank too, although the found QSO had B01, so neither its suffix nor its county
  // has been carried over.
  EXPECT_EQ(stored, qso("G4ABC", "G", '2', "", '0', "23.12.26", "12:05"));
}

// The two QSOs have different suffixes, so /QRP on the entry line would come from the deleted QSO,
// while /P in the log window belongs to the one that remains.
TEST(Delete, AfterADeleteTheAddColumnIsEmpty) {
  Harness h;
  install(h, {{qso("OK1XY", "OK", '2', "", '0', "23.12.26", "12:10", "599", "599", "/P"),
               qso("G4XY", "G", '2', "", '0', "23.12.26", "12:11", "599", "599", "/QRP")},
              {"OK", "G"},
              {}});
  deleteKeys(h, "G4XY").key(keyEnter);
  h.run();
  EXPECT_EQ(h.text(18, 75, 4), "    ");
  EXPECT_EQ(h.p.entry.work.suffix, Field<4>());
  EXPECT_EQ(h.text(13, 75, 2), "/P");
}

TEST(Delete, AFailedSearchWaitsForNoConfirmation) {
  Harness h;
  install(h, {{qso("OK1XY", "OK", '2'), qso("G4XY", "G", '2')}, {"OK", "G"}, {}});
  // After the failed search G4XY is typed as a new search; its first Enter finds the QSO and the
  // second confirms. Were a confirmation pending after XX1XX, the letters would be ignored and the
  // first Enter taken as the answer.
  deleteKeys(h, "XX1XX").type("G4XY").key(keyEnter).key(keyEnter);
  h.run();
  expectFiles(h, {{qso("OK1XY", "OK", '2')}, {"OK"}, {}}, "second search");
}

struct FaultCase {
  const char* name;
  // A pointer to member picks the kind of operation to fail, such as writes, opens or renames.
  int FaultPlan::*kind;
  const char* file;
  int nth; // of that file
};
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }


class DeleteFaultTest : public ::testing::TestWithParam<FaultCase> {};

// The old log stays whole until its copy is complete and renamed over it.
TEST_P(DeleteFaultTest, AFailedRebuildLeavesTheOldLogWhole) {
  const FaultCase& c = GetParam();
  Harness h;
  Files f{{qso("DL1AB", "DL", '2'), qso("OK1XY", "OK", '2'), qso("G4XY", "G", '2')}, {"DL", "OK", "G"}, {}};
  install(h, f);
  // The fault is set only at the confirmation, so opening and searching the log before it run
  // undisturbed.
  deleteKeys(h, "DL1AB").at([&] { h.p.platform.faults.onFile.push_back({c.kind, c.file, c.nth}); });
  h.key(keyEnter);
  h.run();
  EXPECT_EQ(h.file("160.txt"), qsoBytes(f.log)) << c.name;
  // The entity list has to stay as well: with DL1AB still in the log, a list without DL would no
  // longer match it.
  EXPECT_EQ(h.file("dxcc.txt"), entries(f.dxcc)) << c.name;
  EXPECT_NE(h.row(12).find("An error occurs"), std::string::npos) << c.name;
}

// The cases fail at different stages: opening the scratch file, writing to it for the second time,
// when the copy has already begun, and the rename for 160.txt.
INSTANTIATE_TEST_SUITE_P(Table, DeleteFaultTest,
                         ::testing::Values(FaultCase{"CopyWrite", &FaultPlan::writes, "temporer.txt", 2},
                                           FaultCase{"ScratchOpen", &FaultPlan::opens, "temporer.txt", 1},
                                           FaultCase{"Rename", &FaultPlan::renames, "160.txt", 1}),
                         [](const auto& param) { return std::string(param.param.name); });

} // namespace
} // namespace kavrin::test
