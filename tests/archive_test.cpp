// archive_test.cpp -- F1: the log appended to kavrin.log, the contest files emptied, the
// screen reset; and the recount of the result without showing it.
#include <map>

#include "tests/harness.h"

namespace kavrin::test {
namespace {

// Each test fills the harness directory, queues keys and callbacks, and lets h.run() play them in
// order, so an at() callback sees the state left by the keys queued before it. putContest gives
// most tests the same starting files, and what the run leaves in those files, on the screen, in
// the tone list and on the fake clock is then compared. The recount test at the end skips the
// keyboard and calls recountResult directly. Old records and contest records carry different
// calls, so bytes that were appended, copied twice or lost show up in a plain comparison.
std::vector<QsoRecord> archived(int n) {
  std::vector<QsoRecord> v;
  for (int i = 1; i <= n; ++i) v.push_back(qso("OLD" + std::to_string(i), "DL", '0', "", '0', "20.12.25"));
  return v;
}

// Three QSOs with three entities and one county; putContest writes worked lists and a result that
// agree with these counts, so a record added here must be added there too.
const std::vector<QsoRecord> contestLog = {qso("DL1ABC", "DL", '2', "B01", '1', "23.12.26", "12:00"),
                                           qso("OK1XYZ", "OK", '2', "", '0', "23.12.26", "12:01"),
                                           qso("G4AAA", "G", '2', "", '0', "23.12.26", "12:02", "579", "559", "/P")};

// A contest in progress, with every file a new contest touches or must not touch.
void putContest(Harness& h) {
  h.put("kavrin.log", qsoBytes(archived(10)));
  h.put("160.txt", qsoBytes(contestLog));
  h.put("160sort.txt", qsoBytes(contestLog));
  h.put("dxcc.txt", entries({"DL", "OK", "G"}));
  h.put("county.txt", entries({"B01"}));
  // Three QSOs, three entities and one county, scored as in the recount table below: 3 * (3 * 2 +
  // 1) = 21.
  auto r = encodeResult(computeResult(3, 3, 1));
  h.put("result.txt", std::string(reinterpret_cast<const char*>(r.data()), r.size()));
  // Shares a call with the contest log but has its own date, so a change made to base.txt by F1
  // would show.
  h.put("base.txt", qsoBytes({qso("DL1ABC", "DL", '0', "B01", '0', "01.01.25")}));
}

TEST(NewContest, ArchivesTheLogAndEmptiesTheContestFiles) {
  Harness h;
  putContest(h);
  std::string base = h.file("base.txt");
  h.key(keyF(1)).key('y');
  h.run();
  EXPECT_EQ(h.file("kavrin.log"), qsoBytes(archived(10)) + qsoBytes(contestLog));
  // The files must stay in place with no bytes in them; a deleted file would fail the exists check
  // even though its content also reads as empty.
  for (const char* name : {"result.txt", "160.txt", "160sort.txt", "dxcc.txt", "county.txt"}) {
    EXPECT_TRUE(h.exists(name)) << name;
    EXPECT_EQ(h.file(name), "") << name;
  }
  EXPECT_EQ(h.file("base.txt"), base);
  EXPECT_EQ(h.message(), "O.K. READY ...             ");
  for (int col : {6, 22, 30, 50, 59, 69}) EXPECT_EQ(h.text(15, col, 3), " 0 ") << col;
  EXPECT_EQ(h.text(13, 3, 11), std::string(11, ' ')); // the window is blank
  EXPECT_EQ(h.cell(18, 3).ch, 0xDB);
  EXPECT_EQ(h.p.entry.entryField, EntryField::Call);
  EXPECT_TRUE(h.p.lookup.lookupDxcc.empty());
}

// A stop between the archive and the emptying left the log in kavrin.log and in 160.txt: the
// start says so, and the next F1 empties the contest without a second copy.
TEST(NewContest, ALogArchivedByAnF1CutShortIsNotArchivedTwice) {
  Harness h;
  putContest(h);
  // The archive already ends with exactly the bytes of 160.txt, which is the state after the
  // append and before the emptying.
  h.put("kavrin.log", qsoBytes(archived(10)) + qsoBytes(contestLog));
  std::string started;
  // The callback stands before F1 in the queue, so it reads the line the start left there before
  // F1 replaces it.
  h.at([&] { started = h.row(25); }).key(keyF(1)).key('y');
  h.run();
  EXPECT_EQ(started.substr(0, 52), "This log is in kavrin.log already (an F1 cut short):");
  EXPECT_EQ(h.file("kavrin.log"), qsoBytes(archived(10)) + qsoBytes(contestLog));
  EXPECT_EQ(h.file("160.txt"), "");
  EXPECT_EQ(h.row(25).substr(0, 50), "kavrin.log held this log already (an F1 cut short)");
}

// The second F1 finds 160.txt empty, so the archive stays at 13 records. It is answered with a
// capital Y, which must count like the small one.
TEST(NewContest, SecondNewContestAppendsNothing) {
  Harness h;
  putContest(h);
  h.key(keyF(1)).key('y').key(keyF(1)).key('Y');
  h.run();
  EXPECT_EQ(h.file("kavrin.log"), qsoBytes(archived(10)) + qsoBytes(contestLog));
  EXPECT_EQ(h.file("160.txt"), "");
}

// Only 160.txt is put here: the archive and the other contest files need not exist for F1 to work.
TEST(NewContest, FirstArchiveIsCreated) {
  Harness h;
  h.put("160.txt", qsoBytes(contestLog));
  h.key(keyF(1)).key('y');
  h.run();
  EXPECT_EQ(h.file("kavrin.log"), qsoBytes(contestLog));
}

TEST(NewContest, TonesAndPauses) {
  Harness h;
  putContest(h);
  size_t tones = 0;
  double clock = 0;
  // The tone count and the clock are taken after the start and one harmless key, so that only what
  // F1 adds is compared.
  h.key(keyUp).at([&] {
    tones = h.tones().size();
    clock = h.p.platform.clock.fakeUtc;
  });
  h.key(keyF(1)).key('y');
  h.run();
  // The first tone belongs to the question, since it also sounds when the answer is no; the three
  // short ones follow a yes. A frequency of 0 is a pause.
  std::vector<Tone> expected = {{4000, 5}, {4000, 0.8}, {0, 1}, {4000, 0.8}, {0, 1}, {4000, 0.8}};
  EXPECT_EQ(std::vector<Tone>(h.tones().begin() + static_cast<long>(tones), h.tones().end()), expected);
  EXPECT_DOUBLE_EQ(h.p.platform.clock.fakeUtc - clock, 1.0); // the two messages stand half a second each
}

class NewContestRefusedTest : public ::testing::TestWithParam<KeyCode> {};

TEST_P(NewContestRefusedTest, AnyKeyButYChangesNothing) {
  Harness h;
  putContest(h);
  // Takes the bytes of every file before the run, including kavrin.log, because a refused F1 must
  // not even have started the archive.
  std::map<std::string, std::string> before;
  for (const char* name : {"kavrin.log", "160.txt", "160sort.txt", "dxcc.txt", "county.txt", "result.txt", "base.txt"})
    before[name] = h.file(name);
  size_t tones = 0;
  h.key(keyUp).at([&] { tones = h.tones().size(); });
  h.key(keyF(1)).key(GetParam());
  h.run();
  for (auto& [name, bytes] : before) EXPECT_EQ(h.file(name), bytes) << name;
  EXPECT_EQ(std::vector<Tone>(h.tones().begin() + static_cast<long>(tones), h.tones().end()),
            (std::vector<Tone>{{4000, 5}, {500, 2}}));
  EXPECT_EQ(h.message(), std::string(27, ' '));
}

// Esc, Enter and a second F1 count as a no. 255 + 'Y' is 344, a key code beyond the characters,
// and must not pass for a Y.
INSTANTIATE_TEST_SUITE_P(Keys, NewContestRefusedTest,
                         ::testing::Values(KeyCode{'n'}, KeyCode{'N'}, keyEsc, keyEnter, keyF(1), 255 + 'Y'));

// A P/N choice of entity in the report-sent field belongs to the entry that F1 throws away;
// the first QSO of the new contest keeps the entity of its own call.
TEST(NewContest, BrowsedEntityDoesNotReachTheNextContest) {
  Harness h;
  putContest(h);
  h.type("dl1xyz").key(keyEnter).type("n");
  // Makes sure that a choice really is pending; without it the test would pass with nothing to
  // throw away.
  h.at([&] { ASSERT_TRUE(h.p.lookup.manualDxccPending); });
  h.key(keyF(1)).key('y');
  h.qso("ok1abc");
  h.run();
  std::string log = h.file("160.txt");
  // Has to stop the test on a wrong size, because decodeQso reads a whole record from the buffer.
  ASSERT_EQ(log.size(), static_cast<size_t>(qsoRecordLength));
  QsoRecord r = decodeQso(reinterpret_cast<const uint8_t*>(log.data()));
  EXPECT_EQ(r.call.text(), "OK1ABC");
  EXPECT_EQ(r.dxcc.text(), "OK");
  EXPECT_EQ(h.file("dxcc.txt"), entries({"OK"}));
}

struct RecountCase {
  int qsos, entities, counties;
  // Holds the QSOs, the entities, the entities doubled, the counties twice, and the score. For
  // 100, 20 and 15 that is 100 * (40 + 15) = 5500.
  ResultRecord expected;
};
void PrintTo(const RecountCase& c, std::ostream* os) {
  *os << c.qsos << "Qsos" << c.entities << "Entities" << c.counties << "Counties";
}

class RecountTest : public ::testing::TestWithParam<RecountCase> {};

TEST_P(RecountTest, StoresTheCountsWithoutShowingThem) {
  const RecountCase& c = GetParam();
  Harness h;
  // The records are nothing but blanks, so the counts can come only from the file lengths.
  h.put("160.txt", std::string(static_cast<size_t>(c.qsos) * qsoRecordLength, ' '));
  h.put("dxcc.txt", std::string(static_cast<size_t>(c.entities) * workedEntryLength, ' '));
  h.put("county.txt", std::string(static_cast<size_t>(c.counties) * workedEntryLength, ' '));
  // A copy of the whole console, compared at the end to prove that no cell was drawn.
  Console screen = h.p.platform.console;
  recountResult(h.p);
  EXPECT_EQ(h.p.result, c.expected);
  EXPECT_EQ(decodeResult(reinterpret_cast<const uint8_t*>(h.file("result.txt").data())), c.expected);
  EXPECT_EQ(h.file("result.txt").size(), static_cast<size_t>(resultRecordLength));
  EXPECT_TRUE(h.p.platform.console.cells == screen.cells);
}

// With no QSO the score is 0 whatever the multipliers; the last case gives 10 * (6 + 4) = 100.
INSTANTIATE_TEST_SUITE_P(Counts, RecountTest,
                         ::testing::Values(RecountCase{100, 20, 15, {100, 20, 40, 15, 15, 5500}},
                                           RecountCase{0, 5, 3, {0, 5, 10, 3, 3, 0}},
                                           RecountCase{10, 3, 4, {10, 3, 6, 4, 4, 100}}),
                         ::testing::PrintToStringParamName());

} // namespace
} // namespace kavrin::test
