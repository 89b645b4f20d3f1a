// entry_test.cpp -- whole QSOs typed on the entry line: the files, the screen and the tones.
#include <cstring>

#include "tests/harness.h"

namespace kavrin::test {
namespace {

// EXPECT_EQ records a wrong size but does not stop, so resize pads a shorter file with zero bytes
// and decodeResult still has 14 bytes to read. An earlier score must already be on disk wherever
// this is called, or the size check fails.
ResultRecord storedResult(const Harness& h) {
  std::string b = h.file("result.txt");
  EXPECT_EQ(b.size(), 14u);
  b.resize(14);
  return decodeResult(reinterpret_cast<const uint8_t*>(b.data()));
}

// Gives the signal of a refused call: four tones of 0.5 with three silences of 0.8 between them, a
// frequency of 0 being silence. No silence follows the last tone, and the tests compare the whole
// list, so an extra tone before or after it fails too.
std::vector<Tone> repeated(double hz) {
  return {{hz, 0.5}, {0, 0.8}, {hz, 0.5}, {0, 0.8}, {hz, 0.5}, {0, 0.8}, {hz, 0.5}};
}

TEST(Entry, FirstQsoOfAContestFillsLogAndLists) {
  Harness h;
  h.qso("dl1abc", "b01");
  h.run();
  // The '2' marks an entity new to the contest and the '1' a new county; both marks are '0' when
  // nothing new was worked. They match the weights in the score.
  EXPECT_EQ(h.file("160.txt"), qsoBytes({qso("DL1ABC", "DL", '2', "B01", '1', "23.12.26", "12:05")}));
  EXPECT_EQ(h.file("dxcc.txt"), entries({"DL"}));
  EXPECT_EQ(h.file("county.txt"), entries({"B01"}));
  EXPECT_EQ(storedResult(h), computeResult(1, 1, 1));
  EXPECT_EQ(h.text(13, 3, 6), "DL1ABC");
  EXPECT_EQ(h.cell(13, 17).fg, 14);
  EXPECT_EQ(h.cell(13, 67).fg, 11);
  // One QSO times (2 x 1 entity + 1 county) gives 3.
  EXPECT_EQ(h.text(15, 69, 3), " 3 ");
  EXPECT_EQ(h.p.entry.entryField, EntryField::Call);
  EXPECT_EQ(h.text(18, 3, 12), "█           ");
}

// The keys and the at() callbacks form a script that h.run() plays, so the checks in a callback
// see the state between two keystrokes, while those after h.run() see the end state.
TEST(Entry, ScreenAtEachStepOfANewEntity) {
  Harness h;
  h.type("OK1XYZ").key(keyEnter).at([&] {
    EXPECT_EQ(h.text(18, 17, 5), "OK   ");
    // The report field opens with 599 already proposed and the cursor behind it, so Enter alone
    // accepts it.
    EXPECT_EQ(h.text(18, 55, 4), "599█");
    EXPECT_EQ(h.message(), "*NEW DXCCWAE*              ");
    EXPECT_EQ(h.cell(23, 54).fg, 14);
    // The name (14) and the text after it (27) fill 41 of the 70 columns. Of the 29 left, 14 go
    // before and 15 after.
    EXPECT_EQ(h.text(8, 6, 70), std::string(14, ' ') + "Czech Republic is an ALL TIME NEW COUNTRY" + std::string(15, ' '));
    EXPECT_EQ(h.cell(8, 6).bg, 1);
    EXPECT_EQ(h.p.entry.entryField, EntryField::RstSent);
    EXPECT_EQ(h.file("dxcc.txt"), ""); // not yet
  });
  h.key(keyEnter).at([&] {
    EXPECT_EQ(h.text(18, 61, 4), "599█");
    EXPECT_EQ(h.p.entry.entryField, EntryField::RstRcvd);
  });
  h.key(keyEnter).at([&] {
    EXPECT_EQ(h.file("dxcc.txt"), entries({"OK"})); // the entity goes in with the report received
    EXPECT_EQ(h.p.entry.entryField, EntryField::County);
  });
  h.run();
  const std::vector<Tone> newDxcc = {{600, 1}, {0, 1}, {1000, 1}, {0, 1}, {600, 1}, {0, 1}, {700, 1}};
  EXPECT_EQ(h.tones(), newDxcc);
}

TEST(Entry, CountryBoxCentresNamesOfEveryLength) {
  // Each row holds the name length and the blanks before and after. A name of 30 makes a text of
  // 57 and leaves 13 blanks, split 6 and 7: the odd one goes to the right. A name of 29 leaves 14,
  // split evenly.
  for (auto [n, before, after] : {std::tuple{30, 6, 7}, std::tuple{29, 7, 7}, std::tuple{14, 14, 15}}) {
    Harness h;
    std::string name(static_cast<size_t>(n), 'N');
    // A table with a single entity lets the test set the length of the name that K1ABC brings up.
    h.put("PRFX.TXT", fixturePrefixTable({{"K", "K", name}}));
    h.type("K1ABC").key(keyEnter);
    h.run();
    EXPECT_EQ(h.text(8, 6, 70), std::string(static_cast<size_t>(before), ' ') + name +
                                    " is an ALL TIME NEW COUNTRY" + std::string(static_cast<size_t>(after), ' '))
        << n;
  }
}

// A refusal leaves the typed call in the field for correction, so both the current field and
// callText are checked after the message and the tones.
TEST(Entry, RefusedCalls) {
  struct Case {
    const char* call;
    const char* message;
    double hz;
  };
  const Case cases[] = {
      {"", "THIS IS NOT A CALL, HI...  ", 3000},      {"DL", "THIS IS NOT A CALL, HI...  ", 3000},
      {"QRZ", "WRONG CALLSIGN...         ", 2000},    {"O5ABC", "WRONG CALLSIGN...         ", 2000},
      {"DL1ABC/", "WRONG CALLSIGN...         ", 2000}, {"/DL1ABC", "WRONG CALLSIGN...         ", 2000},
      {"5X1AB", "WRONG CALLSIGN...         ", 2000},
  };
  for (const Case& c : cases) {
    Harness h;
    h.type(c.call).key(keyEnter);
    h.run();
    // The expected texts differ in length, 27 and 26 columns, so the comparison reads as many
    // columns as the text has. Their trailing blanks count: remains of a longer message would show
    // there.
    EXPECT_EQ(h.text(23, 54, static_cast<int>(std::strlen(c.message))), c.message) << c.call;
    EXPECT_EQ(h.tones(), repeated(c.hz)) << c.call;
    EXPECT_EQ(h.p.entry.entryField, EntryField::Call) << c.call;
    EXPECT_EQ(h.p.entry.callText, c.call) << c.call;
  }
}

// Runs once with no table at all and once with a table of zero length; both must end in the same
// refusal.
TEST(Entry, MissingOrEmptyTableRefusesEveryCallAndStaysUsable) {
  for (bool empty : {false, true}) {
    Harness h;
    // The supplied copy has to go, since the case without a table would otherwise still find one.
    std::filesystem::remove(h.path("supplied/PRFX.TXT"));
    if (empty) h.put("PRFX.TXT", "");
    // The refused call stays in the field, so two Backspaces and XY turn DL1ABC into DL1AXY, and
    // the second Enter looks up a different call. F8 then shows that keys still work.
    h.type("DL1ABC").key(keyEnter).keys({keyBackspace, keyBackspace}).type("XY").key(keyEnter).key(keyF(8));
    h.run();
    EXPECT_EQ(h.text(23, 54, 26), "WRONG CALLSIGN...         ");
    EXPECT_EQ(h.text(20, 78, 1), " "); // still answering keys
    EXPECT_EQ(h.file("160.txt"), "");
    EXPECT_EQ(h.exists("PRFX.TXT"), empty); // no table is made up in the directory
  }
}

TEST(Entry, DuplicateIsRefusedWithTheCallInRed) {
  Harness h;
  h.put("160.txt", qsoBytes({qso("DL1ABC/P", "DL", '2')}));
  h.type("DL1ABC").key(keyEnter);
  h.run();
  EXPECT_EQ(h.message(), "DL1ABC ALREADY WORKED      ");
  EXPECT_EQ(h.cell(23, 54).fg, 4);
  // The call takes columns 54 to 59 and a blank takes 60, so column 61 is the A of ALREADY: the
  // red ends with the call.
  EXPECT_EQ(h.cell(23, 61).fg, 0);
  EXPECT_EQ(h.tones(), repeated(1000));
  EXPECT_EQ(h.p.entry.entryField, EntryField::Call);
}

// The endings /P, /QRP and /VLP do not make a new station, whichever side carries them, but /1 and
// /A do. SV2ASP/A therefore may be worked after SV2ASP.
TEST(Entry, DuplicateRulesAgainstTheLog) {
  const std::tuple<const char*, const char*, bool> cases[] = {
      {"DL1ABC/P", "DL1ABC", true}, {"DL1ABC/P", "DL1ABC/QRP", true}, {"DL1ABC/P", "DL1ABC/1", false},
      {"DL1ABC", "DL1ABC/VLP", true}, {"SV2ASP", "SV2ASP/A", false},
  };
  for (auto [logged, typed, dupe] : cases) {
    Harness h;
    h.put("160.txt", qsoBytes({qso(logged, "DL", '2')}));
    h.type(typed).key(keyEnter);
    h.run();
    // Only the dupe refusal itself counts: a call refused for another reason also stays put.
    std::string worked = std::string(typed) + " ALREADY WORKED";
    // Pads to the 27 columns of the message window, so the comparison also covers the blanks
    // behind the text.
    worked.resize(27, ' ');
    if (dupe) {
      EXPECT_EQ(h.message(), worked) << logged << " " << typed;
      EXPECT_EQ(h.tones(), repeated(1000)) << logged << " " << typed;
      EXPECT_EQ(h.p.entry.entryField, EntryField::Call) << logged << " " << typed;
    } else {
      EXPECT_EQ(h.message().find("ALREADY WORKED"), std::string::npos) << logged << " " << typed;
      EXPECT_EQ(h.p.entry.entryField, EntryField::RstSent) << logged << " " << typed; // on to the report sent
    }
  }
}

TEST(Entry, CallFieldEditing) {
  Harness h;
  // Plants a message so that the next step can show whether a key clears it; it is planted again
  // before each later check of that kind.
  h.at([&] { showMessage(h.p, "OLD MESSAGE"); });
  // Eleven characters fill the field exactly, and accepting them blanks the message.
  h.type("dl1abcdefgh").at([&] { EXPECT_EQ(h.message(), std::string(27, ' ')); });
  h.at([&] { showMessage(h.p, "OLD MESSAGE"); }).type("X").at([&] {
    EXPECT_EQ(h.p.entry.callText, "DL1ABCDEFGH"); // a twelfth character is ignored
    EXPECT_EQ(h.message().substr(0, 11), "OLD MESSAGE"); // and leaves the message
  });
  h.keys({keyBackspace, keyBackspace}).at([&] {
    EXPECT_EQ(h.text(18, 3, 11), "DL1ABCDEF█ ");
    showMessage(h.p, "OLD MESSAGE");
  });
  h.type(":").at([&] {
    EXPECT_EQ(h.p.entry.callText, "DL1ABCDEF");
    EXPECT_EQ(h.message(), std::string(27, ' ')); // a refused sign blanks the message
  });
  h.run();
}

// Enter leaves a report field only when it holds three digits; with fewer it does nothing.
TEST(Entry, ReportFieldsTakeDigitsOneToNine) {
  Harness h;
  h.type("G4ABC").key(keyEnter).type("0").at([&] { EXPECT_EQ(h.p.entry.rstSentText, "599"); });
  // The 5 replaces the proposed 599, 7 and 9 complete 579, and the last 5 meets a full field and
  // starts it afresh, which leaves 5.
  h.type("5795").at([&] {
    EXPECT_EQ(h.p.entry.rstSentText, "5");
    EXPECT_EQ(h.text(18, 55, 4), "5█  ");
  });
  h.key(keyEnter).at([&] { EXPECT_EQ(h.p.entry.entryField, EntryField::RstSent); }); // too short
  // 79 completes 579 and Enter moves on. In the next field 3 replaces 599, and both Enters are
  // refused, so the entity has not reached dxcc.txt yet.
  h.type("79").key(keyEnter).type("3").key(keyEnter).key(keyEnter).at([&] {
    EXPECT_EQ(h.p.entry.entryField, EntryField::RstRcvd);
    EXPECT_EQ(h.file("dxcc.txt"), "");
  });
  // The first Backspace removes the 3 and the second meets an empty field. After 344 one Enter
  // accepts the report and the other stores the QSO with a blank county.
  h.key(keyBackspace).key(keyBackspace).type("344").key(keyEnter).key(keyEnter);
  h.run();
  EXPECT_EQ(h.file("160.txt"), qsoBytes({qso("G4ABC", "G", '2', "", '0', "23.12.26", "12:05", "579", "344")}));
  EXPECT_EQ(h.file("dxcc.txt"), entries({"G"}));
}

TEST(Entry, CountyFieldTakesFiveCharactersInCapitals) {
  Harness h;
  // The field is full at 75ABC, so d is dropped; Backspace leaves 75AB and z makes it 75ABZ.
  h.type("F5ABC").keys({keyEnter, keyEnter, keyEnter}).type("75abcd").key(keyBackspace).type("z").key(keyEnter);
  h.run();
  EXPECT_EQ(decodeQso(reinterpret_cast<const uint8_t*>(h.file("160.txt").data())).county.text(), "75ABZ");
}

TEST(Entry, BlankCountyIsStoredWithoutTouchingTheCountyList) {
  Harness h;
  h.qso("DL1ABC");
  h.run();
  EXPECT_EQ(h.file("160.txt"), qsoBytes({qso("DL1ABC", "DL", '2', "", '0', "23.12.26", "12:05")}));
  // The list may be absent or present with no content; both count as untouched.
  EXPECT_FALSE(h.exists("county.txt") && !h.file("county.txt").empty());
}

// By the county field DL is already in dxcc.txt, written when the received report was accepted.
// Esc has to remove that entry again and leave G and F in their order; the county text was not yet
// on disk, so its list stays empty.
TEST(Entry, EscInTheCountyFieldTakesBackANewEntity) {
  Harness h;
  ContestFiles before = contestOf({qso("G4AAA", "G", '2'), qso("F5AAA", "F", '2')});
  install(h, before);
  h.type("DL1ABC").keys({keyEnter, keyEnter, keyEnter}).type("B01").key(keyEsc);
  h.run();
  EXPECT_EQ(h.file("dxcc.txt"), entries({"G", "F"}));
  EXPECT_EQ(h.file("county.txt"), "");
  EXPECT_EQ(h.file("160.txt"), qsoBytes(before.log));
  EXPECT_FALSE(h.exists("a"));
  EXPECT_EQ(h.p.entry.entryField, EntryField::Call);
  EXPECT_EQ(h.exitStatus, -1);
}

// Esc comes before the received report here, so dxcc.txt has nothing to take back. It clears the
// call and the suffix but keeps the place in the F3 cycle: the next F3 gives /A, the second
// suffix, as two presses do in SuffixChosenWithF3IsStored.
TEST(Entry, EscInAReportFieldDiscardsTheEntry) {
  Harness h;
  h.type("DL1ABC").key(keyEnter).key(keyF(3)).key(keyEsc).at([&] {
    EXPECT_EQ(h.p.entry.entryField, EntryField::Call);
    EXPECT_EQ(h.p.lookup.prefixRecord, 1);
    EXPECT_EQ(h.p.entry.callText, "");
    EXPECT_TRUE(h.p.entry.work.suffix.blank());
  });
  h.key(keyF(3)).at([&] { EXPECT_EQ(h.text(18, 75, 4), "/A  "); }); // the cycle goes on
  h.run();
  EXPECT_EQ(h.file("dxcc.txt"), "");
  EXPECT_EQ(h.tones().back(), (Tone{4000, 0.2}));
}

// A county counts once per entity: K is new under DL and again under OK, but not for the second DL
// station. The list stores a bare K both times, so its entries do not tell which entity they
// belong to.
TEST(Entry, CountyWorkedUnderAnotherEntityCountsAgain) {
  Harness h;
  h.qso("DL1ABC", "K").qso("OK1XYZ", "K").qso("DL2XYZ", "K");
  h.run();
  EXPECT_EQ(h.file("county.txt"), entries({"K", "K"}));
  std::string log = h.file("160.txt");
  // Records are 71 bytes long with the county mark at byte 62, so the three marks lie at 62, 133
  // and 204. The ASSERT stops the test before a shorter log is indexed.
  ASSERT_EQ(log.size(), 3u * 71);
  EXPECT_EQ(log[62], '1');
  EXPECT_EQ(log[71 + 62], '1');
  EXPECT_EQ(log[142 + 62], '0');
  EXPECT_EQ(storedResult(h), computeResult(3, 2, 2));
}

// An entity announced as invalid still enters dxcc.txt and takes the usual steps of a new one. Its
// county K is already listed from the DL contact, and that gives the message with asterisks.
TEST(Entry, InvalidEntityIsAnnouncedAndCounted) {
  Harness h;
  h.qso("DL1ABC", "K").type("T0ABC").key(keyEnter).at([&] {
    EXPECT_EQ(h.message(), "UNVALID DXCC               ");
    EXPECT_EQ(h.cell(23, 54).fg, 4);
    EXPECT_NE(h.text(8, 6, 70).find("Invalid T0 is an ALL TIME NEW COUNTRY"), std::string::npos);
  });
  h.keys({keyEnter, keyEnter}).type("K").key(keyEnter).at([&] {
    EXPECT_EQ(h.text(23, 54, 25), "*UNVALID DXCC AND COUNTY*");
  });
  h.run();
  EXPECT_EQ(h.file("dxcc.txt"), entries({"DL", "T0"}));
  EXPECT_EQ(h.file("county.txt"), entries({"K"})); // marked, but not listed again
  EXPECT_EQ(h.file("160.txt")[71 + 62], '1');
}

// Q is in no list yet, so the message comes without the asterisks seen in the test above, and the
// county is added to the list.
TEST(Entry, InvalidEntityWithANewCounty) {
  Harness h;
  h.type("X5ABC").keys({keyEnter, keyEnter, keyEnter}).type("Q").key(keyEnter).at([&] {
    EXPECT_EQ(h.text(23, 54, 23), "UNVALID DXCC AND COUNTY");
  });
  h.run();
  EXPECT_EQ(h.file("county.txt"), entries({"Q"}));
}

TEST(Entry, NewCountyMessageAndTones) {
  Harness h;
  // DL is worked beforehand, so no tones for a new entity mix with those of the new county.
  install(h, contestOf({qso("DL2XX", "DL", '2')}));
  h.type("DL1ABC").keys({keyEnter, keyEnter, keyEnter}).type("B01").key(keyEnter).at([&] {
    // The county note starts at column 68, clear of a *NEW DXCCWAE* note, which takes columns 54
    // to 66.
    EXPECT_EQ(h.text(23, 68, 12), "*NEW COUNTY*");
    EXPECT_EQ(h.cell(23, 68).fg, 1);
  });
  h.run();
  const std::vector<Tone> t = {{800, 1}, {0, 0.6}, {600, 1}, {0, 0.6}, {800, 1}};
  EXPECT_EQ(h.tones(), t);
}

TEST(Entry, CountyProposedFromTheBase) {
  Harness h;
  std::vector<QsoRecord> base;
  // Fifty other calls come first, so the lookup has to go past them to find DL1ABC in the last
  // record.
  for (int i = 0; i < 50; ++i) base.push_back(qso("OK" + std::to_string(i) + "AA", "OK", '2', "X" + std::to_string(i)));
  base.push_back(qso("DL1ABC", "DL", '2', "b01"));
  h.put("base.txt", qsoBytes(base));
  h.type("DL1ABC").key(keyEnter).at([&] {
    EXPECT_EQ(h.p.entry.countyText, "b01");
    EXPECT_EQ(h.text(18, 67, 3), "B01"); // shown in capitals
  });
  h.keys({keyEnter, keyEnter, keyEnter});
  h.run();
  // A proposal accepted untouched is stored as the base has it, in small letters, unlike a typed
  // county, which is stored in capitals.
  EXPECT_EQ(decodeQso(reinterpret_cast<const uint8_t*>(h.file("160.txt").data())).county.text(), "b01");
}

// A proposed county is replaced by the first character typed; Backspace edits it as typed
// text, and Enter takes it. "\b" is Backspace.
TEST(Entry, TypingOverAProposedCountyReplacesIt) {
  struct Case {
    const char* typed;
    const char* stored;
    const char* shown; // columns 67 to 72 before the Enter
  };
  // In "\b7" the Backspace turns the proposal into typed text, so B36 becomes B3 and the 7 is
  // added instead of replacing it. The fourth Backspace before k meets an empty field. In "z12345"
  // the field is full at Z1234 and the 5 is dropped.
  const Case cases[] = {{"", "B36", "B36█  "},      {"B37", "B37", "B37█  "},      {"b", "B", "B█    "},
                        {"\b7", "B37", "B37█  "},   {"\b\b\b\bk", "K", "K█    "}, {"z12345", "Z1234", "Z1234█"},
                        {".B37", "B37", "B37█  "}}; // a refused sign leaves the proposal
  for (const Case& c : cases) {
    Harness h;
    h.put("base.txt", qsoBytes({qso("DL1NEO", "DL", '2', "B36")}));
    std::string shown;
    // The field is copied before the Enter, because storing the QSO frees the line for the next
    // call.
    h.type("DL1NEO").keys({keyEnter, keyEnter, keyEnter}).type(c.typed).at([&] { shown = h.text(18, 67, 6); });
    h.key(keyEnter);
    h.run();
    EXPECT_EQ(shown, c.shown) << c.typed;
    std::string log = h.file("160.txt");
    // Stops this test before decodeQso reads a whole record from a shorter string.
    ASSERT_EQ(log.size(), 71u) << c.typed;
    EXPECT_EQ(decodeQso(reinterpret_cast<const uint8_t*>(log.data())).county.text(), c.stored) << c.typed;
    EXPECT_EQ(h.file("county.txt"), entries({c.stored})) << c.typed;
  }
}

TEST(Entry, BrowsingChoosesAnotherEntity) {
  Harness h;
  h.type("SV2ABC").key(keyEnter).at([&] { EXPECT_EQ(h.p.lookup.prefixRecord, 1336); });
  h.type("p").at([&] {
    EXPECT_EQ(h.text(18, 17, 5), "UA   "); // back to the R section
    // The box for a browsed entity shows the bare name, 15 letters in 70 columns, on background 4
    // instead of the 1 used for a new country.
    EXPECT_EQ(h.text(8, 6, 70), std::string(27, ' ') + "European Russia" + std::string(28, ' '));
    EXPECT_EQ(h.cell(8, 6).bg, 4);
    EXPECT_TRUE(h.p.lookup.manualDxccPending);
  });
  // Capital and small letters both browse: after p has gone back to UA, two steps forward end on
  // SV/A.
  h.type("N").type("n").at([&] { EXPECT_EQ(h.text(18, 17, 5), "SV/A "); });
  h.keys({keyEnter, keyEnter, keyEnter, keyEnter});
  h.run();
  EXPECT_EQ(h.file("dxcc.txt"), entries({"SV/A"}));
  // The browsed entity replaces the one found from the call: it starts at byte 13 of the record,
  // and the '2' for a new entity stands at byte 19.
  EXPECT_EQ(h.file("160.txt").substr(13, 7), "SV/A  2");
  EXPECT_FALSE(h.p.lookup.manualDxccPending);
}

TEST(Entry, AthosCallSetsItsRecordWithoutReadingTheTable) {
  Harness h;
  h.type("SV2ASP/A").key(keyEnter).at([&] {
    EXPECT_EQ(h.p.lookup.lookupDxcc, "SV/A");
    EXPECT_EQ(h.p.lookup.prefixRecord, athosRecord);
  });
  // The record number set for this call must be a real position in the table, since browsing goes
  // on from it, here to SV9.
  h.type("N").at([&] { EXPECT_EQ(h.text(18, 17, 5), "SV9  "); });
  h.run();
}

TEST(Entry, BrowsingAtTheEndsOfTheTableNeverLoops) {
  Harness h;
  // A table whose first and last records are fillers.
  h.put("PRFX.TXT", fixturePrefixTable({{"G", "G", "England"}, {"K", "K", "United States"}}, 1800));
  // Both ends are pushed with more steps than there are entities; the line must stay on G and then
  // on K, neither wrapping round nor hanging.
  h.type("G4ABC").key(keyEnter).type("PPPP").at([&] { EXPECT_EQ(h.text(18, 17, 5), "G    "); });
  h.type("NNNN").at([&] { EXPECT_EQ(h.text(18, 17, 5), "K    "); });
  h.run();
}

TEST(Entry, BrowsingAnEmptyTableDoesNothing) {
  Harness h;
  // The table is emptied after the call is accepted, so the browse keys find no records while SV/A
  // is already on the line and has to stay there.
  h.type("SV2ASP/A").key(keyEnter).at([&] { h.put("PRFX.TXT", ""); });
  h.type("PN").at([&] {
    EXPECT_FALSE(h.p.lookup.manualDxccPending);
    EXPECT_EQ(h.text(18, 17, 5), "SV/A ");
  });
  h.run();
}

// DL1ABC leaves a successful lookup behind. Were it not reset, the call with no entry of its own
// would be accepted as DL.
TEST(Entry, ACallWithoutEntryNeverTakesAnEarlierEntity) {
  Harness h;
  h.type("DL1ABC").key(keyEnter).key(keyEsc).type("5X1AB").key(keyEnter);
  h.run();
  EXPECT_EQ(h.text(23, 54, 26), "WRONG CALLSIGN...         ");
  EXPECT_EQ(h.p.entry.entryField, EntryField::Call);
}

TEST(Entry, QsoCarriesTheTimeOfItsLastEnter) {
  Harness h;
  // Three minutes pass while the received report is open. A time taken when the call was entered
  // would be stored as 12:05.
  h.type("DL1ABC").key(keyEnter).key(keyEnter).at([&] { h.p.platform.clock.fakeUtc += 180; });
  h.key(keyEnter).key(keyEnter).key(keyF(3)); // F3 after the commit: the stored QSO has no suffix
  h.run();
  EXPECT_EQ(h.file("160.txt").substr(32, 5), "12:08");
}

TEST(Entry, SuffixChosenWithF3IsStored) {
  Harness h;
  h.type("DL1ABC").key(keyF(3)).key(keyF(3)).key(keyEnter).keys({keyEnter, keyEnter, keyEnter});
  h.run();
  EXPECT_EQ(h.file("160.txt").substr(65, 4), "/A  ");
  // Storing a QSO starts the suffix cycle again, whereas Esc in a report field leaves it where it
  // was.
  EXPECT_EQ(h.p.suffixIndex, 0);
}

TEST(Entry, TotalsLosingDigitsLeaveNothingBehind) {
  Harness h;
  h.at([&] {
    // 1000 QSOs times (2 x 100 + 150) gives 350000, the wide number that the 2 shown next has to
    // cover completely.
    h.p.result = computeResult(1000, 100, 150);
    showTotals(h.p);
    EXPECT_EQ(h.text(15, 69, 8), " 350000 ");
    h.p.result = computeResult(1, 1, 0);
    showTotals(h.p);
  });
  h.run();
  EXPECT_EQ(h.text(15, 69, 10), " 2        ");
  EXPECT_EQ(h.text(15, 6, 7), " 1     ");
}

TEST(Entry, ScoreExamples) {
  ResultRecord a = computeResult(10, 3, 4);
  EXPECT_EQ(a.dxccMulti, 6);
  EXPECT_EQ(a.countyMulti, 4);
  EXPECT_EQ(a.points, 100);
  ResultRecord b = computeResult(100, 20, 15);
  // The fields are QSOs, entities, entity multiplier (doubled), counties, county multiplier and
  // points: 100 x (40 + 15) = 5500.
  EXPECT_EQ(b, (ResultRecord{100, 20, 40, 15, 15, 5500}));
  EXPECT_EQ(computeResult(0, 5, 5).points, 0);
  // The product is formed in single precision: 4,097 x 4,097 = 16,785,409 is stored as 16,785,408.
  EXPECT_EQ(computeResult(4097, 2048, 1).points, 16785408);
  // Counts take two bytes each in result.txt, and 40000 is above 32767, the largest signed value
  // of that size; such a count throws instead of wrapping.
  EXPECT_THROW(computeResult(40000, 1, 1), PlatformError);
  auto bytes = encodeResult(b);
  // Five two-byte numbers and a four-byte one, low byte first: 7C 15 00 00 is 0x157C, or 5500. The
  // length 14 is given because the text holds zero bytes, and a string built without it would end
  // after the first byte.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), 14),
            std::string("\x64\x00\x14\x00\x28\x00\x0F\x00\x0F\x00\x7C\x15\x00\x00", 14));
}

TEST(Entry, ScoreCountsPartialRecordsRounded) {
  Harness h;
  std::string three = qsoBytes({qso("A1A", "K", '2'), qso("B1B", "K", '0'), qso("C1C", "K", '0')});
  // Put in place after start-up, which would set the partial record aside.
  h.at([&] {
    // The count comes from the file size: 3 x 71 + 40 = 253 bytes, and 253 / 71 is about 3.56,
    // which rounds to 4.
    h.put("160.txt", three + std::string(40, ' '));
    h.put("dxcc.txt", entries({"K"}));
    updateScore(h.p);
  });
  h.run();
  EXPECT_EQ(storedResult(h).qsoCount, 4);
}

TEST(Entry, DamagedFilesNeverCrashOrSpoilWholeRecords) {
  Harness h;
  std::string good = qsoBytes({qso("DL1ABC", "DL", '2', "B01", '1')});
  // The log becomes a good record, one of zero bytes, one with a stray byte and a seven-byte
  // fragment.
  std::string damaged = good + std::string(71, '\0');
  damaged += good;
  damaged[71 + 71 + 12] = 'X'; // a stray byte in a separator
  damaged += "partial";
  h.put("160.txt", damaged);
  std::string base = std::string(71, '\0') + good.substr(0, 30);
  h.put("base.txt", base);
  h.qso("OK1XYZ", "K");
  h.run();
  std::string log = h.file("160.txt");
  EXPECT_EQ(log.substr(0, 71), good);
  EXPECT_EQ(log.substr(142, 71), damaged.substr(142, 71));
  // The fragment has to be gone before the new QSO is appended, or the new record would start off
  // a 71-byte boundary and be unreadable.
  EXPECT_EQ(log.size() % 71, 0u);
  EXPECT_EQ(decodeQso(reinterpret_cast<const uint8_t*>(log.data() + log.size() - 71)).call.text(), "OK1XYZ");
  EXPECT_EQ(h.file("base.txt"), base.substr(0, 71)) << "the damaged record stays, the partial end is set aside";
}

// The record of a stored QSO is the one flush on the key path of its entry, a new entity
// and a new county included; the lists and result.txt go to disk with the next operation
// that needs them whole (here F4) or at the end of the run.
TEST(Entry, AStoredQsoCostsOneSyncNewMultipliersIncluded) {
  Harness h;
  install(h, {{qso("DL1ABC", "DL", '2', "A01", '1')}, {"DL"}, {"A01"}});
  long syncs = 0;
  // Counts from here, so that flushes made during start-up do not enter the difference.
  h.at([&] { syncs = h.p.platform.fileSyncs; });
  h.qso("OK1XYZ", "B01").at([&] {
    EXPECT_EQ(h.p.platform.fileSyncs - syncs, 1);
    EXPECT_EQ(h.p.platform.unsyncedFiles,
              (std::set<std::string>{h.path("county.txt"), h.path("dxcc.txt"), h.path("result.txt")}));
    EXPECT_EQ(h.file("county.txt"), entries({"A01", "B01"}));
  });
  h.key(keyF(4)).at([&] { EXPECT_TRUE(h.p.platform.unsyncedFiles.empty()); });
  // G is a new entity, so this QSO leaves changed lists waiting again and gives the end of the run
  // something to flush.
  h.qso("G4ABC").key(keyEsc).expectEnd();
  h.run();
  EXPECT_TRUE(h.p.platform.unsyncedFiles.empty());
  EXPECT_EQ(h.file("dxcc.txt"), entries({"DL", "OK", "G"}));
}

// The commit sends the screen to the terminal twice before it stores the score: first the
// entry line freed for the next call, then the window and the totals with the QSO. By the
// first the record is flushed.
TEST(Entry, TheStoredQsoReachesTheTerminalOnlyOnceItsRecordIsOnDisk) {
  Harness h;
  install(h, {{qso("DL1ABC", "DL", '2', "A01", '1')}, {"DL"}, {"A01"}});
  const std::string stored = qsoBytes({qso("DL1ABC", "DL", '2', "A01", '1')});
  long syncs = 0;
  int shown = 0;
  h.at([&] {
    syncs = h.p.platform.fileSyncs;
    h.p.platform.presenting = [&] {
      // Screens sent before the second record is in the log are passed over and not counted.
      if (h.file("160.txt").size() != 2 * stored.size()) return;
      // The count is raised in this test, so the first matching screen takes this branch and the
      // second finds shown equal to 2 below. Later screens are counted but not checked.
      if (shown++ == 0) {
        EXPECT_EQ(h.p.platform.fileSyncs - syncs, 1);
        EXPECT_EQ(h.p.platform.unsyncedFiles.count(h.path("160.txt")), 0u);
        EXPECT_EQ(h.text(entryRow, 3, 6), "\u2588     ") << "the call field is free, with its cursor";
      } else if (shown == 2) {
        EXPECT_EQ(h.text(13, 3, 6), "OK1XYZ");
        EXPECT_EQ(h.text(15, 69, 3), " 10") << "2 QSOs x (2 x 2 entities + 1 county)";
        EXPECT_NE(storedResult(h), computeResult(2, 2, 1)) << "the score is stored after the screen is sent";
      }
    };
  });
  h.qso("OK1XYZ").at([&] {
    // Unhooks the callback once the QSO is stored, so later screens run none of its checks; it
    // also refers to local variables of this test.
    h.p.platform.presenting = nullptr;
    EXPECT_GE(shown, 2); // the hook saw the stored QSO go out
    EXPECT_EQ(storedResult(h), computeResult(2, 2, 1));
  });
  h.run();
}

} // namespace
} // namespace kavrin::test
