// loop_test.cpp -- start-up, the key table, the settings keys, leaving, restarts and the
// error box.
#include <poll.h>

#include "tests/harness.h"

namespace kavrin::test {
namespace {

std::string entryDate(Harness& h) { return h.text(18, 25, 8); }
std::string entryTime(Harness& h) { return h.text(18, 36, 5); }

// The offset set with F5 lives only in the run: the next run starts from the host's offset.
TEST(Loop, EscInTheEmptyCallFieldLeavesAndTheNextRunStartsFromTheHostsOffset) {
  Harness h;
  h.key(keyF(5)).at([&] { EXPECT_EQ(h.text(22, 42, 3), "- 2"); }).key(keyEsc);
  h.run();
  EXPECT_EQ(h.exitStatus, 0);
  h.key(keyUp).at([&] {
    EXPECT_EQ(h.text(22, 42, 3), "- 1");
    EXPECT_EQ(h.text(18, 36, 5), "12:05");
  });
  h.run();
}

// A habitual Esc after ALREADY WORKED (the stop key of the keyer) clears the entry line and
// must not end the run; only Esc in the empty call field leaves.
TEST(Loop, EscWithACallTypedClearsTheEntryLineAndTheNextEscLeaves) {
  Harness h;
  install(h, contestOf({qso("DL1AB", "DL", '2')}));
  std::string log;
  h.at([&] { log = h.file("160.txt"); });
  h.type("dl1ab").key(keyEnter).at([&] { EXPECT_EQ(h.text(23, 54, 20), "DL1AB ALREADY WORKED"); });
  h.key(keyEsc).at([&] {
    EXPECT_TRUE(h.p.entry.callText.empty());
    EXPECT_EQ(h.p.entry.entryField, EntryField::Call);
    EXPECT_EQ(h.text(18, 3, 12), "█" + std::string(11, ' '));
    EXPECT_EQ(h.message(), std::string(27, ' '));
    EXPECT_EQ(h.text(13, 3, 5), "DL1AB") << "the window shows the log";
  });
  h.type("ok1").key(keyEsc).at([&] { EXPECT_TRUE(h.p.entry.callText.empty()); });
  h.key(keyEsc).expectEnd();
  h.run();
  EXPECT_EQ(h.exitStatus, 0);
  EXPECT_EQ(h.file("160.txt"), log);
}

TEST(Loop, EntryLineShowsUtcDateAndTime) {
  Harness h;
  h.key(keyUp).at([&] {
    EXPECT_EQ(entryDate(h), "23.12.26");
    EXPECT_EQ(entryTime(h), "12:05");
    EXPECT_EQ(h.text(18, 44, 3), "1.8");
    EXPECT_EQ(h.text(18, 50, 2), "CW");
  });
  h.run();
}

TEST(Loop, StartUpJustAfterMidnightGoesBackToTheDayBefore) {
  Harness h;
  setFakeTime(h.p.platform, 2027, 1, 1, 0, 30, 0);
  h.key(keyUp).at([&] {
    EXPECT_EQ(entryTime(h), "23:30");
    EXPECT_EQ(entryDate(h), "31.12.26");
  });
  h.run();
}

TEST(Loop, TwentyFourPressesOfF5ComeBackToTheStart) {
  Harness h;
  std::vector<std::string> shown;
  for (int i = 0; i < 24; ++i) h.key(keyF(5)).at([&] { shown.push_back(h.text(22, 42, 3)); });
  h.key(keyUp).at([&] {
    EXPECT_EQ(h.p.utcOffset, -1);
    EXPECT_EQ(entryTime(h), "12:05");
    EXPECT_EQ(entryDate(h), "23.12.26");
  });
  h.run();
  ASSERT_EQ(shown.size(), 24u);
  EXPECT_EQ(shown[0], "- 2");
  EXPECT_EQ(shown[9], "-11");
  EXPECT_EQ(shown[10], "+12");
  EXPECT_EQ(shown[13], "+ 9");
  EXPECT_EQ(shown[22], "± 0");
  EXPECT_EQ(shown[23], "- 1");
}

TEST(Loop, UtcOffsetForms) {
  const std::pair<int, const char*> cases[] = {{0, "± 0"}, {1, "+ 1"}, {9, "+ 9"},  {10, "+10"},
                                               {12, "+12"}, {-1, "- 1"}, {-9, "- 9"}, {-11, "-11"}};
  for (auto [offset, text] : cases) EXPECT_EQ(utcOffsetText(offset), text) << offset;
}

// From -11 to 12 the clock moves 23 hours forward, so the date moves with it.
TEST(Loop, OffsetTwelveIsThirteenHoursAheadOfUtcWithItsDate) {
  Harness h;
  setFakeTime(h.p.platform, 2026, 12, 23, 0, 30, 0); // 23:30 UTC of the day before
  for (int i = 0; i < 10; ++i) h.key(keyF(5)); // -2 ... -11
  h.key(keyF(5)).key(keyUp).at([&] {
    EXPECT_EQ(h.text(22, 42, 3), "+12");
    EXPECT_EQ(entryTime(h), "12:30");
    EXPECT_EQ(entryDate(h), "23.12.26");
  });
  h.key(keyEsc);
  h.run();
  EXPECT_EQ(h.exitStatus, 0);
}

TEST(Loop, F8TwiceTurnsTheToneOffAndOnAgain) {
  Harness h;
  h.key(keyF(8)).at([&] {
    EXPECT_EQ(h.text(20, 78, 1), " ");
    EXPECT_EQ(h.p.tones.signal, 0);
  });
  h.key(keyF(8));
  h.run();
  ASSERT_EQ(h.tones().size(), 2u);
  EXPECT_EQ(h.tones()[0], (Tone{5000, 1}));
  EXPECT_EQ(h.tones()[1], (Tone{1100, 1}));
  EXPECT_EQ(h.text(20, 78, 1), "√");
  EXPECT_EQ(h.p.tones.signal, 4000);
}

TEST(Loop, ToneOffMakesEveryBeepASilence) {
  Harness h;
  h.key(keyF(8)).type("D").key(keyEnter);
  h.run();
  ASSERT_GT(h.tones().size(), 1u);
  for (size_t i = 1; i < h.tones().size(); ++i) EXPECT_EQ(h.tones()[i].hz, 0);
}

TEST(Loop, F3CyclesTheSuffix) {
  Harness h;
  std::vector<std::string> shown;
  for (int i = 0; i < 7; ++i) h.key(keyF(3)).at([&] { shown.push_back(h.text(18, 75, 4)); });
  h.run();
  EXPECT_EQ(shown, (std::vector<std::string>{"/P  ", "/A  ", "/M  ", "/MM ", "/QRP", "    ", "/P  "}));
}

TEST(Loop, ColourKeysAreStoredAndRedraw) {
  Harness h;
  h.key(keyAltF(2)).key(keyAltDigit(3));
  h.run();
  EXPECT_EQ(h.file("farbe.set"), std::string("\x04\x00\x03\x00", 4));
  EXPECT_EQ(h.cell(1, 1).fg, 3);
  EXPECT_EQ(h.cell(24, 1).bg, 14); // frame 3 clears in yellow
}

TEST(Loop, AltF6AndAltF7GiveLightBackgrounds) {
  for (auto [key, frame] : {std::pair{keyAltF(6), 11}, std::pair{keyAltF(7), 10}}) {
    Harness h;
    h.key(key);
    h.run();
    EXPECT_EQ(h.cell(17, 3).bg, frame);
    EXPECT_EQ(h.cell(19, 1).bg, frame);
  }
}

TEST(Loop, ColourKeysWaitForAnEmptyEntryLine) {
  Harness h;
  h.type("DL1ABC").key(keyEnter).key(keyAltF(2));
  h.run();
  EXPECT_EQ(h.p.entry.entryField, EntryField::RstSent);
  EXPECT_EQ(h.file("farbe.set"), std::string("\x0F\x00\x04\x00", 4));
}

// Each second key does what the key it stands for does: the same farbe.set, the same screen.
TEST(Loop, SecondColourKeysDoWhatTheirAltKeysDo) {
  std::vector<std::pair<KeyCode, KeyCode>> pairs;
  for (int n = 1; n <= 7; ++n) {
    pairs.push_back({keyShiftF(n), keyAltF(n)});
    pairs.push_back({keyCtrlF(n), keyAltDigit(n)});
  }
  for (auto [second, primary] : pairs) {
    Harness a, b;
    a.key(keyAltF(3)).key(second); // a frame colour first, so that a log colour shows too
    b.key(keyAltF(3)).key(primary);
    a.run();
    b.run();
    EXPECT_EQ(a.file("farbe.set"), b.file("farbe.set")) << second;
    EXPECT_EQ(screenDump(a.p.platform.console), screenDump(b.p.platform.console)) << second;
    EXPECT_NE(a.file("farbe.set"), std::string("\x00\x00\x07\x00", 4)) << second;
  }
}

TEST(Loop, SecondColourKeysWaitForAnEmptyEntryLine) {
  Harness h;
  h.type("DL1ABC").key(keyEnter).keys({keyShiftF(2), keyCtrlF(3)});
  h.run();
  EXPECT_EQ(h.p.entry.entryField, EntryField::RstSent);
  EXPECT_EQ(h.file("farbe.set"), std::string("\x0F\x00\x04\x00", 4));
}

TEST(Loop, ShiftF8AsksForANewContestLikeF1) {
  Harness h;
  std::string log = qsoBytes({qso("DL1ABC", "DL", '2')});
  h.put("160.txt", log);
  h.key(keyShiftF(8)).at([&] { EXPECT_EQ(h.message(), "DELETE OLD CONTEST ? (Y/N) "); }).key('y');
  h.run();
  EXPECT_EQ(h.file("kavrin.log"), log);
  EXPECT_EQ(h.file("160.txt"), "");
}

TEST(Loop, CtrlF8RunsTheHelpEditorLikeAltH) {
  Harness h;
  h.put("supplied/kavrind.hlp", "the supplied help");
  h.key(keyCtrlF(8)).key(keyUp);
  h.run();
  ASSERT_EQ(h.p.platform.editorCalls.size(), 1u);
  EXPECT_EQ(h.p.platform.editorCalls[0], h.path("kavrind.hlp").string());
  EXPECT_EQ(h.text(22, 42, 3), "- 1");
  EXPECT_EQ(h.text(18, 36, 5), "12:05");
}

// F9-F12 and the keys without a second meaning are nothing in the loop: no field, file,
// tone or cell changes.
TEST(Loop, UnusedFunctionKeysDoNothing) {
  Harness h;
  std::string before, colours;
  size_t tones = 0;
  h.type("OK1").at([&] {
    before = screenDump(h.p.platform.console);
    colours = h.file("farbe.set");
    tones = h.tones().size();
  });
  h.keys({keyF9, keyF10, keyF11, keyF12, keyShiftF(9), keyShiftF(10), keyCtrlF(9), keyCtrlF(10),
          keyAltF(8), keyAltF(9), keyShiftF1 - 1, keyCtrlF1 - 1});
  h.run();
  EXPECT_EQ(h.p.entry.callText, "OK1");
  EXPECT_EQ(screenDump(h.p.platform.console), before);
  EXPECT_EQ(h.file("farbe.set"), colours);
  EXPECT_EQ(h.tones().size(), tones);
  EXPECT_TRUE(h.p.platform.editorCalls.empty());
}

TEST(Loop, CursorKeysDoNothingInTheLoop) {
  Harness h;
  h.type("OK1").keys({keyUp, keyDown, keyPgUp, keyPgDn, 9, 127});
  h.run();
  EXPECT_EQ(h.p.entry.callText, "OK1");
}

// The editor gets a copy of the supplied help in the contest directory, never the supplied
// file itself.
TEST(Loop, HelpKeyRunsTheEditorOnACopyAndRestarts) {
  Harness h;
  h.put("supplied/kavrind.hlp", "the supplied help");
  h.key(keyAltH).key(keyUp);
  h.run();
  ASSERT_EQ(h.p.platform.editorCalls.size(), 1u);
  EXPECT_EQ(h.p.platform.editorCalls[0], h.path("kavrind.hlp").string());
  EXPECT_EQ(h.file("kavrind.hlp"), "the supplied help");
  EXPECT_EQ(h.file("supplied/kavrind.hlp"), "the supplied help");
  EXPECT_EQ(h.text(22, 42, 3), "- 1");
  EXPECT_EQ(h.text(18, 36, 5), "12:05");
}

// The help restarts the logger: an entry in its county field is abandoned, and the new entity
// it put in dxcc.txt goes again, as with Esc, so that no multiplier counts without its QSO.
TEST(Loop, HelpInTheMiddleOfAnEntryTakesBackItsNewEntity) {
  for (KeyCode help : {keyAltH, keyCtrlF(8)}) {
    Harness h;
    h.put("160.txt", qsoBytes({qso("OK1XYZ", "OK", '2')}));
    h.put("dxcc.txt", entries({"OK"}));
    h.type("DL1ABC").keys({keyEnter, keyEnter, keyEnter}).at([&] {
      EXPECT_EQ(h.p.entry.entryField, EntryField::County);
      EXPECT_EQ(h.file("dxcc.txt"), entries({"OK", "DL"}));
    });
    h.key(help).key(keyUp);
    h.run();
    EXPECT_EQ(h.file("dxcc.txt"), entries({"OK"})) << help;
    EXPECT_EQ(h.file("160.txt").size(), 71u) << help;
  }
}

TEST(Loop, HelpKeyPrefersTheDirectorysOwnHelpText) {
  Harness h;
  h.put("kavrind.hlp", "our own help");
  h.key(keyAltH);
  h.run();
  ASSERT_EQ(h.p.platform.editorCalls.size(), 1u);
  EXPECT_EQ(h.p.platform.editorCalls[0], h.path("kavrind.hlp").string());
}

TEST(Loop, NewContestCancelledByAnyOtherKey) {
  for (KeyCode k : {KeyCode{'n'}, keyEsc, keyF(1), keyEnter}) {
    Harness h;
    h.put("160.txt", qsoBytes({qso("DL1ABC", "DL", '2')}));
    h.key(keyF(1)).at([&] { EXPECT_EQ(h.message(), "DELETE OLD CONTEST ? (Y/N) "); }).key(k);
    h.run();
    EXPECT_EQ(h.file("160.txt").size(), 71u) << k;
    EXPECT_EQ(h.message(), std::string(27, ' '));
    EXPECT_EQ(h.tones().back(), (Tone{500, 2}));
  }
}

TEST(Loop, NewContestArchivesAndEmptiesTheFiles) {
  Harness h;
  std::string log = qsoBytes({qso("DL1ABC", "DL", '2', "B01", '1')});
  h.put("160.txt", log);
  h.put("dxcc.txt", entries({"DL"}));
  h.put("county.txt", entries({"B01"}));
  h.put("base.txt", log);
  h.key(keyF(1)).key('y');
  h.run();
  EXPECT_EQ(h.file("kavrin.log"), log);
  for (const char* f : {"160.txt", "dxcc.txt", "county.txt", "160sort.txt", "result.txt"}) {
    EXPECT_TRUE(h.exists(f)) << f;
    EXPECT_EQ(h.file(f), "") << f;
  }
  EXPECT_EQ(h.file("base.txt"), log);
  EXPECT_EQ(h.message(), "O.K. READY ...             ");
}

TEST(Loop, FailureShowsTheErrorBoxAndEnterStartsAfresh) {
  Harness h;
  // The checks of Enter read the prefix table (the log was read while the call was typed).
  h.type("DL1ABC").at([&] { h.failOpen("supplied/PRFX.TXT"); }).key(keyEnter).at([&] {
    EXPECT_EQ(h.text(12, 7, 68), "║ < An error occurs...  please check all and start kavrind again > ║");
    EXPECT_EQ(h.text(13, 7, 68), "║             Retry: <ENTER>        Stop kavrind: <ESC>            ║");
    EXPECT_EQ(h.cell(12, 7).bg, 1);
  });
  h.keys({'x', keyF(1), keyUp}).at([&] { EXPECT_EQ(h.text(12, 9, 1), "<"); }); // nothing happens
  h.key(keyEnter).key(keyUp).at([&] {
    EXPECT_EQ(h.text(12, 1, 3), "║  "); // the window again
    EXPECT_EQ(h.text(18, 36, 5), "12:05");
  });
  h.run();
  EXPECT_EQ(h.exitStatus, -1);
}

TEST(Loop, EscInTheErrorBoxEndsWithBreakOff) {
  Harness h;
  h.type("DL1ABC").at([&] { h.failOpen("supplied/PRFX.TXT"); }).key(keyEnter).key(keyEsc);
  h.run();
  EXPECT_EQ(h.exitStatus, 1);
  EXPECT_EQ(h.text(1, 1, 9), "break-off");
  EXPECT_EQ(h.cell(1, 1).fg, 4);
  EXPECT_EQ(h.text(2, 1, 29), "Check all parts and try again");
  EXPECT_EQ(h.cell(2, 1).fg, 1);
}

} // namespace
} // namespace kavrin::test

namespace kavrin::test {
namespace {

int backupCount(const Harness& h) {
  if (!h.exists("backup")) return 0;
  int n = 0;
  for (auto& e : std::filesystem::directory_iterator(h.path("backup"))) n += e.is_directory();
  return n;
}

TEST(Loop, BackupAtStartAndAfterF4) {
  Harness h;
  install(h, contestOf({qso("DL1ABC", "DL", '2')}));
  h.key(keyUp).at([&] { EXPECT_EQ(backupCount(h), 1); });
  h.at([&] { h.p.platform.clock.fakeUtc += 5; }).key(keyF(4));
  h.run();
  EXPECT_EQ(backupCount(h), 2);
}

TEST(Loop, BackupThatCannotBeWrittenIsShownAndTheLoggerGoesOn) {
  Harness h;
  h.put("160.txt", qsoBytes({qso("DL1ABC", "DL", '2')}));
  h.put("backup", "a file where the folder should be");
  h.key(keyUp).at([&] {
    EXPECT_EQ(h.message(), "BACKUP FAILED! SEE ROW 25  ");
    EXPECT_NE(h.row(25).find("backup"), std::string::npos);
  });
  h.qso("OK1XYZ");
  h.run();
  EXPECT_EQ(h.file("160.txt").size(), 142u);
}

} // namespace
} // namespace kavrin::test

namespace kavrin::test {
namespace {

// A restart, or the end of the run, in the middle of an entry drops the entry and takes back
// what it added to the lists: no multiplier stays without its QSO.
TEST(Loop, RestartInTheMiddleOfAnEntryTakesBackItsListEntries) {
  struct Case {
    const char* name;
    std::function<void(Harness&)> keys; // from the county field of OK1XYZ, county B01 typed
    bool ends;                          // the run ends there
  };
  auto logWriteFails = [](Harness& h) { h.at([&h] { h.failWrite("160.txt"); }); };
  const Case cases[] = {
      {"printout answered N", [](Harness& h) { h.key(keyF(6)).type("n"); }, false},
      {"printout stopped with Esc", [](Harness& h) { h.key(keyF(6)).typeAhead(keyEsc); }, false},
      {"help text", [](Harness& h) { h.key(keyAltH); }, false},
      {"printout answered Y, Y: the end", [](Harness& h) { h.key(keyF(6)).type("yy"); }, true},
      // The county is listed and the QSO cannot be written.
      {"Enter in the error box",
       [&](Harness& h) {
         logWriteFails(h);
         h.key(keyEnter).key(keyEnter);
       },
       false},
      {"Esc in the error box",
       [&](Harness& h) {
         logWriteFails(h);
         h.key(keyEnter).key(keyEsc);
       },
       true},
  };
  for (const Case& c : cases) {
    Harness h;
    ContestFiles before{{qso("DL1ABC", "DL", '2', "A01", '1')}, {"DL"}, {"A01"}};
    install(h, before);
    h.type("OK1XYZ").keys({keyEnter, keyEnter, keyEnter}).type("B01");
    h.at([&] { EXPECT_EQ(h.file("dxcc.txt"), entries({"DL", "OK"})) << c.name; });
    c.keys(h);
    if (c.ends) {
      h.run();
      EXPECT_GE(h.exitStatus, 0) << c.name;
      expectFiles(h, before, c.name);
      continue;
    }
    h.at([&] { expectFiles(h, before, c.name); });
    h.qso("G4ABC"); // the contest goes on from the files as they were before the entry
    h.run();
    EXPECT_EQ(h.exitStatus, -1) << c.name;
    ContestFiles after = before;
    after.log.push_back(qso("G4ABC", "G", '2', "", '0', "23.12.26", "12:05"));
    after.dxcc.push_back("G");
    expectFiles(h, after, c.name);
  }
}

// A failure after the QSO is stored (here the score) leaves the QSO with its multipliers (a
// new entity and a new county): the restart takes nothing back, so its check of the files
// finds only the score to repair. Were the entries taken back, that check would list them
// again and say so.
TEST(Loop, FailureAfterTheQsoIsStoredKeepsItsListEntries) {
  Harness h;
  install(h, {{qso("DL1ABC", "DL", '2', "A01", '1')}, {"DL"}, {"A01"}});
  h.type("OK1XYZ").keys({keyEnter, keyEnter, keyEnter}).type("B01");
  h.at([&] { h.failWrite("result.txt"); });
  h.key(keyEnter).at([&] { EXPECT_EQ(h.text(12, 9, 1), "<"); }); // the error box
  h.key(keyEnter).key(keyUp).at([&] {
    EXPECT_EQ(h.text(13, 3, 6), "OK1XYZ");
    EXPECT_EQ(h.file("dxcc.txt"), entries({"DL", "OK"}));
    EXPECT_EQ(h.file("county.txt"), entries({"A01", "B01"}));
    EXPECT_EQ(h.row(25).substr(0, 17), "Repaired: score; ");
  });
  h.run();
  EXPECT_EQ(h.file("160.txt").size(), 142u);
  EXPECT_EQ(h.file("dxcc.txt"), entries({"DL", "OK"}));
  EXPECT_EQ(h.file("county.txt"), entries({"A01", "B01"}));
}

// When the undo fails too, the way out does not loop: the restart goes on, and the check of
// the start repairs the list.
TEST(Loop, UndoThatFailsDoesNotStopTheRestart) {
  Harness h;
  install(h, {{qso("DL1ABC", "DL", '2')}, {"DL"}, {}});
  h.type("OK1XYZ").keys({keyEnter, keyEnter, keyEnter});
  h.at([&] { h.failRename("dxcc.txt"); }); // the undo's rebuild of the list
  h.key(keyAltH).key(keyUp).at([&] {
    EXPECT_EQ(h.p.entry.entryField, EntryField::Call);
    EXPECT_EQ(h.text(13, 3, 6), "DL1ABC");
    EXPECT_EQ(h.text(25, 1, 19), "Repaired: dxcc.txt;"); // the undo did fail
  });
  h.qso("G4ABC");
  h.run();
  EXPECT_EQ(h.exitStatus, -1);
  EXPECT_EQ(h.file("160.txt").size(), 142u);
  EXPECT_EQ(h.file("dxcc.txt"), entries({"DL", "G"}));
}

// The loop's one wait: each device's descriptor is watched, and the wait lasts until the
// first timer is due. The clocks stand at a quarter past a second: the clock's next second
// is 752 ms away.
TEST(LoopWait, TheWaitEndsAtTheFirstTimerDue) {
  struct Case {
    const char* name;
    std::function<void(Program&, double now)> set;
    int waitMs;
  };
  const int socketFd = 0; // only handed to the wait here, never polled
  const Case cases[] = {
      {"idle, the indexes read: the clock's second", [](Program&, double) {}, 752},
      {"idle, the indexes not yet read ahead", [](Program& p, double) { p.liveRows.prepared = false; }, 200},
      {"the rig's next question",
       [&](Program& p, double now) {
         p.config.rig.on = true;
         p.rig.link = RigLink::Up;
         p.rig.fd = socketFd;
         p.rig.nextPollAt = now + 120;
       },
       120},
      {"the rig's answer awaited: its deadline is far, the clock's second first",
       [&](Program& p, double now) {
         p.config.rig.on = true;
         p.rig.link = RigLink::Up;
         p.rig.fd = socketFd;
         p.rig.asked.push_back(RigAsk::Frequency);
         p.rig.deadline = now + rigAnswerMs;
       },
       752},
      {"the rig's next connection",
       [](Program& p, double now) {
         p.config.rig.on = true;
         p.rig.link = RigLink::Down;
         p.rig.retryAt = now + 40;
       },
       40},
      {"the keyer's next probe",
       [&](Program& p, double now) {
         p.config.cw.on = true;
         p.keyer.fd = socketFd;
         p.keyer.probedAt = now - cwProbeMs + 100;
       },
       100},
      {"the reply of the message asked for again",
       [&](Program& p, double now) {
         p.config.cw.on = true;
         p.keyer.fd = socketFd;
         p.keyer.sending = true;
         p.keyer.sentAt = p.keyer.askedAt = now - cwReplyAskMs + 300;
         p.keyer.sentLength = 20;
         p.keyer.probedAt = now;
       },
       300},
      {"the end of a message keyed by the rig",
       [](Program& p, double now) {
         p.config.cw = parseCwSetting("rig");
         p.keyer.sending = true;
         p.keyer.endsAt = now + 30;
       },
       30},
      {"the owed frequency's sync",
       [](Program& p, double now) {
         p.station.frequencyOwed = true;
         p.station.frequencyOwedAt = now - frequencySyncMs + 50;
       },
       50},
      {"a timer already due",
       [](Program& p, double now) {
         p.station.frequencyOwed = true;
         p.station.frequencyOwedAt = now - 5000;
       },
       0},
  };
  for (const Case& c : cases) {
    Harness h;
    h.p.platform.clock.fakeUtc += 0.25;
    h.p.liveRows.prepared = true;
    const double now = monotonicMs(h.p.platform);
    c.set(h.p, now);
    const std::vector<DeviceWait> devices = deviceWaits(h.p);
    EXPECT_EQ(loopWaitMs(h.p, devices), c.waitMs) << c.name;
    h.p.rig.fd = h.p.keyer.fd = -1; // nothing of the test's to close
  }
}

TEST(LoopWait, EachDeviceGivesItsDescriptor) {
  Harness h;
  EXPECT_TRUE(deviceWaits(h.p).empty()) << "no rig, no keyer: the wait watches the terminal alone";
  h.p.config.rig.on = h.p.config.cw.on = true;
  h.p.rig.link = RigLink::Connecting;
  h.p.rig.fd = 7;
  h.p.keyer.fd = 8;
  std::vector<DeviceWait> devices = deviceWaits(h.p);
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[0].fd, 7);
  EXPECT_EQ(devices[0].events, POLLOUT) << "a connection under way";
  EXPECT_EQ(devices[1].fd, 8);
  EXPECT_EQ(devices[1].events, POLLIN);
  h.p.rig.link = RigLink::Up;
  EXPECT_EQ(deviceWaits(h.p)[0].events, POLLIN) << "connected, nothing to send";
  h.p.rig.out = "+\\get_freq\n";
  EXPECT_EQ(deviceWaits(h.p)[0].events, POLLIN | POLLOUT) << "bytes the socket did not take yet";
  h.p.rig.fd = h.p.keyer.fd = -1;
}

} // namespace
} // namespace kavrin::test
