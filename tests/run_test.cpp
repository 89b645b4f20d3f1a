// run_test.cpp -- the run from the entry line against a UDP socket of the test where cwdaemon
// would be: Enter's messages in RUN and S&P, the queue behind the text keyed, the F-keys and
// Esc over it, Alt-R, typed CW, the CQ's repeat on the loop's clock, and the settings.
#include "app/app.h"
#include "tests/harness.h"
#include "tests/udp_peer.h"

namespace kavrin::test {
namespace {

const std::string esc = "\x1b";
const std::string cq = "CQ TEST DL0ABC DL0ABC TEST";

struct Run : ::testing::Test {
  UdpPeer daemon;
  Harness h;
  Run() {
    h.p.config.cw = {true, "127.0.0.1", daemon.port};
    h.p.config.sentExchange = "B01";
    h.p.config.esm = true;
  }
  std::string state() const { return h.text(24, 60, 21); }
  // The texts that came since the last look, without the requests before them.
  std::vector<std::string> texts() {
    std::vector<std::string> t;
    for (std::string& d : daemon.receiveAll(50))
      if (d.empty() || d[0] != '\x1b') t.push_back(d);
    return t;
  }
  // cwdaemon's reply to the text keyed, taken by a turn of the loop without a key.
  void keyed() {
    if (!h.p.keyer.sending) return;
    daemon.receiveAll(20); // the peer answers the last sender
    daemon.reply("h" + std::to_string(h.p.keyer.serial) + "\r\n");
    ASSERT_TRUE(waitReadable(h.p.keyer.fd, 2000));
    loopTurn(h.p, std::nullopt);
  }
  // Keys typed one by one, each text they key keyed to its end.
  void typeKeyed(const std::vector<KeyCode>& keys) {
    for (KeyCode k : keys) h.key(k).at([this] { keyed(); });
  }
};

std::vector<KeyCode> keysOf(std::string_view text) {
  std::vector<KeyCode> keys;
  for (char c : text) keys.push_back(c == '\r' ? keyEnter : static_cast<KeyCode>(c));
  return keys;
}

// ---- the steps of RUN and S&P: the Enter of each and what it keys

struct StepCase {
  const char* name;
  RunMode mode;
  std::vector<KeyCode> before;  // keys first, each text they key keyed to its end
  std::vector<std::string> out; // what the Enter after them keys
  std::string dupeMessage = ""; // cw-dupe
};

std::vector<StepCase> stepCases() {
  const RunMode run = RunMode::Run, sp = RunMode::SearchAndPounce;
  return {
      {"RunEmptyCallCallsCq", run, {}, {cq}},
      {"RunCallGetsTheExchange", run, keysOf("DL1ABC"), {"DL1ABC 5NN B01"}},
      {"RunReportSentKeysNothing", run, keysOf("DL1ABC\r"), {}},
      {"RunReportReceivedKeysNothing", run, keysOf("DL1ABC\r\r"), {}},
      {"RunStoredQsoGetsTu", run, keysOf("DL1ABC\r\r\r"), {"TU DL0ABC"}},
      {"RunDupeKeysNothingByDefault", run, keysOf("OK1XYZ"), {}},
      {"RunDupeKeysCwDupe", run, keysOf("OK1XYZ"), {"OK1XYZ QSO B4"}, "{call} QSO B4"},
      {"RunTooShortKeysNothing", run, keysOf("DL"), {}, "{call} QSO B4"},
      {"RunWrongCallKeysNothing", run, keysOf("QRZ"), {}},
      {"RunF2SearchKeysNothing", run, {keyF(2), 'O', 'K', '1', 'X', 'Y', 'Z'}, {}},
      {"SpEmptyCallKeysNothing", sp, {}, {}},
      {"SpCallGetsTheOwnCall", sp, keysOf("DL1ABC"), {"DL0ABC"}},
      {"SpReportsKeyNothing", sp, keysOf("DL1ABC\r"), {}},
      {"SpStoredQsoGetsTheExchange", sp, keysOf("DL1ABC\r\r\r"), {"5NN B01"}},
      {"SpDupeKeysNothing", sp, keysOf("OK1XYZ"), {}, "{call} QSO B4"},
  };
}

struct Steps : Run, ::testing::WithParamInterface<StepCase> {};

TEST_P(Steps, EnterKeysTheMessageOfTheStep) {
  const StepCase& c = GetParam();
  install(h, contestOf({qso("OK1XYZ", "OK", '2')}));
  h.p.keyerRun.runMode = c.mode;
  h.p.config.cwDupe = c.dupeMessage;
  h.key(keyUp).at([&] { daemon.receiveAll(50); }); // the speed at start
  typeKeyed(c.before);
  h.key(keyEnter).at([&] { EXPECT_EQ(texts(), c.out); });
  h.run();
}

INSTANTIATE_TEST_SUITE_P(Run, Steps, ::testing::ValuesIn(stepCases()),
                         [](const ::testing::TestParamInfo<StepCase>& i) { return std::string(i.param.name); });

TEST_F(Run, TheCqOfEnterTakesThePlaceOfTheRefusal) {
  h.key(keyUp).at([&] { h.tones().clear(); });
  h.key(keyEnter).at([&] {
    EXPECT_EQ(texts(), std::vector<std::string>{cq});
    EXPECT_EQ(h.message(), std::string(27, ' '));
    EXPECT_EQ(h.tones(), std::vector<Tone>{});
    EXPECT_EQ(state(), " RUN 24 WPM SENDING  ");
  });
  h.run();
  EXPECT_EQ(currentMode(h.p), Mode::EntryLine);
}

// F11's placeholders come from the QSO just stored, whose entry line is empty by then.
TEST_F(Run, TheStoredQsosMessageIsFilledFromIt) {
  h.p.config.cwMessages[2] = "{call} TU {rst}";
  typeKeyed(keysOf("DL1ABC\r579\r\r"));
  h.key(keyEnter).at([&] {
    EXPECT_EQ(texts(), std::vector<std::string>{"DL1ABC TU 57N"});
    EXPECT_EQ(h.file("160.txt").size(), qsoRecordLength); // on disk before it was keyed
    EXPECT_EQ(h.p.entry.callText, "");
  });
  h.run();
}

TEST_F(Run, AQsoTheLogCannotCountKeysNothing) {
  std::vector<QsoRecord> log(static_cast<size_t>(maxScoreCount), qso("K1AAA", "K", '0'));
  log[0] = qso("K1AAA", "K", '2');
  install(h, {log, {"K"}, {}});
  h.key(keyUp).at([&] { daemon.receiveAll(50); });
  h.type("OK1XY").key(keyEnter).at([&] {
    EXPECT_EQ(h.message(), "LOG FULL: QSO NOT STORED...");
    EXPECT_EQ(texts(), std::vector<std::string>{});
  });
  h.run();
}

// The call passes, but its new entity would not count: the commit refuses the QSO, and TU is
// not keyed for a QSO that is not in the log.
TEST_F(Run, AQsoRefusedAtItsCommitKeysNoTu) {
  std::vector<std::string> dxcc;
  std::vector<QsoRecord> log;
  for (int i = 0; i < maxScoreCount / 2; ++i) {
    char code[8];
    std::snprintf(code, sizeof code, "E%04X", i); // as many distinct entities as count
    dxcc.push_back(code);
    log.push_back(qso("K1AAA", code, '2'));
  }
  install(h, {log, dxcc, {}});
  typeKeyed(keysOf("DL1ABC\r\r\r"));
  h.key(keyEnter).at([&] {
    EXPECT_EQ(h.message(), "LOG FULL: QSO NOT STORED...");
    EXPECT_EQ(h.p.entry.entryField, EntryField::County); // refused at the commit, not at the call
    EXPECT_EQ(texts(), std::vector<std::string>{});
  });
  h.run();
}

// ---- the queue behind the text keyed

TEST_F(Run, EnterWaitsForTheTextKeyedAndTheQueueFollowsInOrder) {
  h.key(keyF9).at([&] { EXPECT_EQ(texts(), std::vector<std::string>{cq}); });
  h.type("DL1ABC").key(keyEnter).at([&] {
    EXPECT_EQ(texts(), std::vector<std::string>{}); // behind the CQ, not over it
    EXPECT_EQ(h.p.keyerRun.queued, std::deque<std::string>{"DL1ABC 5NN B01"});
    EXPECT_EQ(state(), " RUN 24 WPM SENDING  ");
  });
  h.at([&] {
    keyed();
    EXPECT_EQ(texts(), std::vector<std::string>{"DL1ABC 5NN B01"});
  });
  h.keys({keyEnter, keyEnter, keyEnter}).at([&] {
    EXPECT_EQ(texts(), std::vector<std::string>{});
    keyed();
    EXPECT_EQ(texts(), std::vector<std::string>{"TU DL0ABC"});
    keyed();
    EXPECT_EQ(state(), " RUN 24 WPM IDLE     ");
  });
  h.run();
}

// Two steps queued behind one text go out as one, with one blank between them.
TEST_F(Run, TheQueuedTextsGoOutTogether) {
  h.key(keyF9).at([&] { texts(); });
  h.type("DL1ABC").keys({keyEnter, keyEnter, keyEnter, keyEnter}).at([&] {
    EXPECT_EQ(h.p.keyerRun.queued, (std::deque<std::string>{"DL1ABC 5NN B01", "TU DL0ABC"}));
    keyed();
    EXPECT_EQ(texts(), std::vector<std::string>{"DL1ABC 5NN B01 TU DL0ABC"});
  });
  h.run();
}

TEST_F(Run, AnFKeyCutsInAndTheQueueGoes) {
  h.key(keyF9).at([&] { texts(); });
  h.type("DL1ABC").key(keyEnter).key(keyF12).at([&] {
    EXPECT_EQ(daemon.receiveAll(50), (std::vector<std::string>{esc + "4", esc + "224", esc + "h2", "DL0ABC"}));
    EXPECT_TRUE(h.p.keyerRun.queued.empty());
    keyed();
    EXPECT_EQ(texts(), std::vector<std::string>{});
  });
  h.run();
}

TEST_F(Run, EscStopsTheKeyingAndEmptiesTheQueue) {
  h.key(keyF9).at([&] { texts(); });
  h.type("DL1ABC").key(keyEnter).key(keyEsc).at([&] {
    EXPECT_EQ(daemon.receiveAll(50), std::vector<std::string>{esc + "4"});
    EXPECT_TRUE(h.p.keyerRun.queued.empty());
    EXPECT_EQ(h.p.entry.entryField, EntryField::RstSent); // only the keying stopped
    EXPECT_EQ(state(), " RUN 24 WPM IDLE     ");
  });
  h.at([&] {
    daemon.reply("h1\r\n"); // the CQ's reply, late
    waitReadable(h.p.keyer.fd, 1000);
    loopTurn(h.p, std::nullopt);
    EXPECT_EQ(texts(), std::vector<std::string>{});
  });
  h.run();
}

// ---- RUN and S&P

TEST_F(Run, AltRAndCtrlRSwitchBetweenRunAndSearchAndPounce) {
  h.key(keyUp).at([&] { EXPECT_EQ(state(), " RUN 24 WPM IDLE     "); });
  h.key(keyAltR).at([&] { EXPECT_EQ(state(), " S&P 24 WPM IDLE     "); });
  h.key(keyCtrlR).at([&] { EXPECT_EQ(state(), " RUN 24 WPM IDLE     "); });
  h.type("DL1ABC").key(keyAltR).at([&] {
    EXPECT_EQ(state(), " S&P 24 WPM IDLE     ");
    EXPECT_EQ(h.p.entry.callText, "DL1ABC"); // the call typed stays
  });
  h.run();
}

TEST_F(Run, TheStatesFitTheKeyersCells) {
  h.p.config.cw.port = freeLoopbackPort();
  h.at([&] { waitReadable(h.p.keyer.fd, 2000); }).key(keyUp).at([&] {
    EXPECT_EQ(state(), " RUN 24 WPM NO DAEMON");
  });
  h.key(keyAltR).at([&] { EXPECT_EQ(state(), " S&P 24 WPM NO DAEMON"); });
  h.run();
}

TEST_F(Run, WithoutEsmEnterAndAltRAreAsAlways) {
  h.p.config.esm = false;
  std::string before;
  h.key(keyUp).at([&] {
    daemon.receiveAll(50);
    before = screenDump(h.p.platform.console);
    EXPECT_EQ(state(), " CW 24 WPM IDLE      ");
  });
  h.keys({keyAltR, keyCtrlR}).at([&] { EXPECT_EQ(screenDump(h.p.platform.console), before); });
  h.key(keyEnter).at([&] {
    EXPECT_EQ(h.message(), "THIS IS NOT A CALL, HI...  ");
    EXPECT_EQ(texts(), std::vector<std::string>{});
  });
  h.qso("DL1ABC").at([&] { EXPECT_EQ(texts(), std::vector<std::string>{}); });
  h.run();
}

// ---- typed CW

TEST_F(Run, TypedCwKeysEachWordAtItsBlankAndBackspaceTakesBackTheWord) {
  std::string entryLine;
  h.type("ok1xyz").at([&] {
    daemon.receiveAll(50);
    entryLine = h.row(18);
  });
  h.key(keyAltK).at([&] {
    EXPECT_EQ(currentMode(h.p), Mode::TypedCw);
    EXPECT_EQ(h.message(), "CW:" + std::string(24, ' '));
  });
  h.type("agn").at([&] {
    EXPECT_EQ(texts(), std::vector<std::string>{});
    EXPECT_EQ(h.message(), "CW:AGN" + std::string(21, ' '));
    EXPECT_EQ(h.cell(23, 57).fg, 1); // not yet keyed: Backspace can take it back
  });
  h.key(keyBackspace).at([&] { EXPECT_EQ(h.text(23, 54, 6), "CW:AG "); });
  h.type("n ").at([&] {
    EXPECT_EQ(texts(), std::vector<std::string>{"AGN "});
    EXPECT_EQ(h.cell(23, 57).fg, 0);
  });
  h.key(keyBackspace).at([&] { EXPECT_EQ(h.text(23, 54, 7), "CW:AGN "); }); // gone to the keyer
  // Signs cwdaemon would take as requests or speed changes are not typed.
  h.type("+-*qrz?").key(keyEnter).at([&] {
    EXPECT_EQ(texts(), std::vector<std::string>{}); // behind AGN
    EXPECT_EQ(currentMode(h.p), Mode::EntryLine);
    EXPECT_EQ(h.message(), std::string(27, ' '));
    EXPECT_EQ(h.row(18), entryLine);
    EXPECT_EQ(h.p.entry.callText, "OK1XYZ");
    keyed();
    EXPECT_EQ(texts(), std::vector<std::string>{"QRZ?"});
  });
  h.run();
}

TEST_F(Run, AltKAndCtrlKEndTypedCwAsEnterDoes) {
  for (KeyCode end : {keyAltK, keyCtrlK, keyEnter})
    h.key(keyCtrlK).type("de").key(end).at([&, end] {
      EXPECT_EQ(currentMode(h.p), Mode::EntryLine) << end;
      EXPECT_EQ(texts(), std::vector<std::string>{"DE"}) << end;
      keyed();
    });
  h.run();
}

TEST_F(Run, EscStopsTheTypedCwAndEndsIt) {
  h.type("ok1xyz").key(keyAltK).type("agn qrz").at([&] { EXPECT_EQ(texts(), std::vector<std::string>{"AGN "}); });
  h.key(keyEsc).at([&] {
    EXPECT_EQ(daemon.receiveAll(50), std::vector<std::string>{esc + "4"});
    EXPECT_EQ(currentMode(h.p), Mode::EntryLine);
    EXPECT_EQ(h.p.entry.callText, "OK1XYZ");
    EXPECT_TRUE(h.p.keyerRun.queued.empty());
  });
  h.key(keyEsc).at([&] { EXPECT_EQ(h.p.entry.callText, ""); }); // the next Esc is the usual one
  h.run();
}

TEST_F(Run, TypedCwGivesTheMessageAreaBackAndScrolls) {
  h.type("ab").key(keyEnter).key(keyAltK).type("cq cq de dl0abc dl0abc test k").at([&] {
    EXPECT_EQ(h.message(), "CW: DE DL0ABC DL0ABC TEST K"); // the last 24 of 29
  });
  h.key(keyAltK).at([&] { EXPECT_EQ(h.message(), "THIS IS NOT A CALL, HI...  "); });
  h.run();
}

// ---- the CQ's repeat, on the loop's clock

struct Repeat : Run {
  Repeat() { h.p.config.cwRepeatSeconds = 5; }
  // A turn of the loop without a key, the loop's clock moved on first.
  void idleAfter(double ms) {
    h.elapse(ms);
    loopTurn(h.p, std::nullopt);
  }
};

TEST_F(Repeat, TheCqGoesAgainEachTimeItsPauseHasPassed) {
  h.key(keyF9).at([&] {
    EXPECT_EQ(texts(), std::vector<std::string>{cq});
    EXPECT_EQ(state(), " RUN 24 WPM SENDING  ");
    idleAfter(6000); // the pause counts from the end of the CQ, not from its start
    EXPECT_EQ(texts(), std::vector<std::string>{});
    keyed();
    EXPECT_EQ(state(), " RUN 24 WPM REPEAT   ");
    EXPECT_EQ(h.cell(24, 60).fg, 11);
    EXPECT_LE(loopWaitMs(h.p, deviceWaits(h.p)), 5000); // the loop wakes for it
    idleAfter(4000);
    EXPECT_LE(loopWaitMs(h.p, deviceWaits(h.p)), 1000);
    idleAfter(999);
    EXPECT_EQ(texts(), std::vector<std::string>{});
    idleAfter(1);
    EXPECT_EQ(texts(), std::vector<std::string>{cq});
    EXPECT_EQ(state(), " RUN 24 WPM SENDING  ");
    keyed();
    idleAfter(5000);
    EXPECT_EQ(texts(), std::vector<std::string>{cq}); // and again
  });
  h.run();
}

TEST_F(Repeat, EnterOfTheRunInTheEmptyCallFieldRepeatsToo) {
  h.key(keyEnter).at([&] {
    EXPECT_EQ(texts(), std::vector<std::string>{cq});
    keyed();
    idleAfter(5000);
    EXPECT_EQ(texts(), std::vector<std::string>{cq});
  });
  h.run();
}

TEST_F(Repeat, AKeyStopsItAndDoesWhatItDoes) {
  h.key(keyF9).at([&] {
    texts();
    keyed();
  });
  h.key('d').at([&] {
    EXPECT_EQ(h.p.entry.callText, "D");
    EXPECT_EQ(state(), " RUN 24 WPM IDLE     ");
    idleAfter(60000);
    EXPECT_EQ(texts(), std::vector<std::string>{});
  });
  h.run();
}

TEST_F(Repeat, EscInThePauseStopsOnlyTheRepeat) {
  h.key(keyF9).at([&] {
    texts();
    keyed();
  });
  h.key(keyEsc).at([&] {
    EXPECT_EQ(state(), " RUN 24 WPM IDLE     ");
    idleAfter(60000);
    EXPECT_EQ(texts(), std::vector<std::string>{});
  });
  h.key(keyEsc).expectEnd(); // the next Esc in the empty call field ends the run
  h.run();
  EXPECT_EQ(h.exitStatus, 0);
}

TEST_F(Repeat, EscWhileTheCqIsKeyedStopsTheKeyingAndTheRepeat) {
  h.key(keyF9).at([&] {
    texts();
    keyed();
    idleAfter(5000);
    EXPECT_EQ(texts(), std::vector<std::string>{cq});
  });
  h.key(keyEsc).at([&] {
    EXPECT_EQ(daemon.receiveAll(50), std::vector<std::string>{esc + "4"});
    EXPECT_FALSE(keyerBusy(h.p));
    idleAfter(60000);
    EXPECT_EQ(texts(), std::vector<std::string>{});
  });
  h.run();
  EXPECT_EQ(h.exitStatus, -1); // still running
}

// The repeat is a state of the loop: the clock and the keys go on in its pause.
TEST_F(Repeat, TheClockGoesOnInThePause) {
  h.key(keyF9).at([&] {
    texts();
    keyed();
    EXPECT_EQ(h.text(18, 36, 5), "12:05");
    h.p.platform.clock.fakeUtc += 120;
    idleAfter(1000);
    EXPECT_EQ(h.text(18, 36, 5), "12:07");
    EXPECT_EQ(state(), " RUN 24 WPM REPEAT   ");
  });
  h.run();
}

// ---- the settings

struct RunSettings : ::testing::Test {
  TempDir d;
  Program p;
  std::string load(const std::string& file) {
    p.config = Config{};
    p.platform.printer.settings = PrinterSettings{};
    writeFile(d.path / "kavrin.cfg", file);
    try {
      loadSettings(p.platform, p.config, parseOptions({"--dir", d.path.string()}));
    } catch (const std::invalid_argument& e) {
      return e.what();
    }
    return "";
  }
};

TEST_F(RunSettings, DefaultsAndValues) {
  EXPECT_EQ(load(""), "");
  EXPECT_FALSE(p.config.esm);
  EXPECT_EQ(p.config.cwDupe, "");
  EXPECT_EQ(p.config.cwSp, "5NN {exch}");
  EXPECT_EQ(p.config.cwRepeatSeconds, 0);
  EXPECT_EQ(load("esm = on\ncw-dupe = {call} QSO B4\ncw-sp = {rst} {exch}\ncw-repeat = 60\n"), "");
  EXPECT_TRUE(p.config.esm);
  EXPECT_EQ(p.config.cwDupe, "{call} QSO B4");
  EXPECT_EQ(p.config.cwSp, "{rst} {exch}");
  EXPECT_EQ(p.config.cwRepeatSeconds, 60);
}

TEST_F(RunSettings, BadOnesStopTheStart) {
  const std::pair<std::string, std::string> cases[] = {
      {"esm = yes\n", "kavrin.cfg line 1: esm must be on or off"},
      {"cw-repeat = 61\n", "kavrin.cfg line 1: cw-repeat must be 0 (off) or the seconds between two CQs, 1 to 60"},
      {"cw-repeat = -1\n", "kavrin.cfg line 1: cw-repeat must be 0 (off) or the seconds between two CQs, 1 to 60"},
      {"cw-repeat = 5s\n", "kavrin.cfg line 1: cw-repeat must be 0 (off) or the seconds between two CQs, 1 to 60"},
      {"cw-dupe = QSO {b4}\n", "kavrin.cfg line 1: cw-dupe: unknown placeholder {b4} (known: {mycall} {call} {exch} {rst})"},
      {"cw-sp = 5NN {exch\n", "kavrin.cfg line 1: cw-sp: a { without its }"},
      // An Enter message keying a setting left empty, as the F-keys' are refused.
      {"cw = cwdaemon\ncall = DL0ABC\ncw-f10 = {call} 5NN\nesm = on\n", "cw-sp keys {exch}, but no exchange is set (exchange = ...)"},
      {"cw = cwdaemon\nexchange = B01\ncw-f9 = CQ\ncw-f11 = TU\ncw-f12 = DE\nesm = on\ncw-dupe = {mycall} QSO B4\n",
       "cw-dupe keys {mycall}, but no call is set (call = ...)"},
      // Without esm they key nothing: the start goes on as before.
      {"cw = cwdaemon\ncall = DL0ABC\ncw-f10 = {call} 5NN\n", ""},
  };
  for (const auto& [file, why] : cases) EXPECT_EQ(load(file), why) << file;
}

} // namespace
} // namespace kavrin::test
