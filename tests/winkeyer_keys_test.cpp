// winkeyer_keys_test.cpp -- the CW keys of the logger with cw = winkeyer:DEVICE, against a
// simulated WinKeyer on a pseudo-terminal pair: the messages' bytes, busy and done on row 24,
// Esc in every mode, the knob, unplugging, floods and garbage, and ports that are no port.
#include <sys/ioctl.h>

#include <chrono>
#include <fstream>

#include "tests/harness.h"
#include "tests/mode_cases.h"
#include "tests/udp_peer.h"
#include "tests/winkeyer_sim.h"

namespace kavrin::test {
namespace {

const std::string idle = " CW 24 WPM IDLE      ";
const std::string sending = " CW 24 WPM SENDING   ";
const std::string noKeyer = " CW 24 WPM NO KEYER  ";

std::string bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s += static_cast<char>(b);
  return s;
}

// A run of the logger with its WinKeyer, and the turns that move both clocks.
struct WinkeyerRun {
  TempDir dev;
  WinkeyerSim sim{(dev.path / "winkeyer").string()};
  Harness h;
  size_t mark = 0; // the host's bytes the test has looked at

  WinkeyerRun() {
    h.p.config.cw = parseCwSetting("winkeyer:" + sim.link);
    h.p.config.sentExchange = "B01";
  }
  std::string state() { return h.text(24, 60, 21); }

  // Idle turns of the loop, its clock standing, until `done`; false when it never came.
  bool turnsUntil(const std::function<bool()>& done, int realMs = 10000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
    for (;;) {
      loopTurn(h.p, std::nullopt);
      if (done()) return true;
      if (std::chrono::steady_clock::now() > until) return false;
      if (!waitReadable(h.p.keyer.fd, 20)) sim.pump();
    }
  }
  // The WinKeyer has answered Host Open and been set up.
  void answered() {
    ASSERT_TRUE(sim.waitFor([&] { return sim.opens >= 1; }));
    ASSERT_TRUE(turnsUntil([&] { return h.p.keyer.link == CwLink::Ready; }));
    const size_t open = sim.received.rfind(winkeyerHostOpen()) + winkeyerHostOpen().size();
    const size_t setup = winkeyerSetup(h.p.keyer.speed, h.p.config.winkeyerPot).size();
    ASSERT_TRUE(sim.waitFor([&] { return sim.received.size() >= open + setup; }));
    mark = open + setup;
  }
  // Both clocks move on by `ms`; a turn of the loop reads what the WinKeyer said meanwhile.
  void elapse(double ms) {
    const size_t before = sim.written;
    sim.advance(ms);
    h.elapse(ms);
    if (sim.written != before) waitReadable(h.p.keyer.fd, 1000);
    loopTurn(h.p, std::nullopt);
  }
  // What the host sent since the last look, once it ends with `last`.
  std::string sentEndingWith(const std::string& last) {
    EXPECT_TRUE(sim.waitFor([&] {
      return sim.received.size() >= mark + last.size() && sim.received.compare(sim.received.size() - last.size(), last.size(), last) == 0;
    })) << last;
    std::string s = sim.received.substr(mark);
    mark = sim.received.size();
    return s;
  }
  // A message under way, keyed for `ms` of the WinKeyer's clock, its echo read.
  void keyedFor(double ms) {
    ASSERT_TRUE(sim.waitFor([&] { return sim.buffer.size() >= 10; }));
    for (double t = 0; t < ms; t += 100) elapse(100);
    ASSERT_TRUE(turnsUntil([&] { return h.p.keyer.wk.echoed == sim.keyed; }));
    ASSERT_FALSE(sim.keyed.empty());
  }
};

struct WinkeyerKeys : ::testing::Test, WinkeyerRun {};

TEST_F(WinkeyerKeys, MessageKeysSendTheirTexts) {
  const std::pair<KeyCode, std::string> cases[] = {
      {keyF9, "CQ TEST DL0ABC DL0ABC TEST"}, {keyShiftF(9), "CQ TEST DL0ABC DL0ABC TEST"},
      {keyF10, "OK1XYZ 5NN B01"},            {keyInsert, "OK1XYZ 5NN B01"},
      {keyF11, "TU DL0ABC"},                 {keyShiftF11, "TU DL0ABC"},
      {keyF12, "DL0ABC"},                    {keyShiftF12, "DL0ABC"},
  };
  h.at([&] {
    answered();
    EXPECT_EQ(state(), idle);
  });
  h.type("ok1xyz");
  bool first = true;
  for (const auto& [key, text] : cases) {
    h.key(key).at([&, key, text, first] {
      // Each message after the first cuts in on the one before: Clear Buffer first.
      EXPECT_EQ(sentEndingWith(text), (first ? "" : bytes({0x0a})) + bytes({0x02, 24}) + text) << key;
      EXPECT_EQ(state(), sending);
      EXPECT_EQ(h.cell(24, 60).bg, 4);
    });
    first = false;
  }
  h.run();
  EXPECT_EQ(h.p.entry.callText, "OK1XYZ");
}

TEST_F(WinkeyerKeys, SpeedStepsAndProsignsAreTheWinkeyersCommands) {
  h.p.config.cwMessages[2] = "TU+ {mycall}- <";
  h.at([&] { answered(); });
  h.key(keyF11).at([&] {
    EXPECT_EQ(sentEndingWith(bytes({0x1e})), bytes({0x02, 24}) + "TU" + bytes({0x1c, 26}) + " DL0ABC" +
                                                 bytes({0x1c, 24}) + " " + bytes({0x1b, 'S', 'K', 0x1e}));
  });
  h.key(keyEsc).key(keyPgUp).at([&] {
    EXPECT_EQ(sentEndingWith(bytes({0x02, 26})), bytes({0x0a, 0x02, 26}));
    EXPECT_EQ(state(), " CW 26 WPM IDLE      ");
  });
  h.key(keyPgDn).key(keyPgDn).at([&] { EXPECT_EQ(sentEndingWith(bytes({0x02, 22})), bytes({0x02, 24, 0x02, 22})); });
  h.run();
}

TEST_F(WinkeyerKeys, AMessageOfTheCallIsNotSentWithoutOne) {
  h.at([&] { answered(); });
  h.key(keyF10).at([&] {
    EXPECT_EQ(h.message(), "NO CALL TYPED FOR THIS KEY ");
    EXPECT_FALSE(h.p.keyer.sending);
  });
  h.run();
  sim.pump();
  EXPECT_EQ(sim.received.find("5NN"), std::string::npos);
}

// Row 24 follows what the WinKeyer says, not a guess of how long the message takes.
TEST_F(WinkeyerKeys, BusyAndDoneAreTheWinkeyers) {
  h.at([&] { answered(); });
  h.key(keyF12).at([&] {
    EXPECT_EQ(state(), sending);
    ASSERT_TRUE(sim.waitFor([&] { return sim.buffer.size() == 6; }));
    elapse(1);
    ASSERT_TRUE(turnsUntil([&] { return h.p.keyer.wk.busy; }));
    h.elapse(60000); // the logger's clock alone: DL0ABC would long be keyed
    loopTurn(h.p, std::nullopt);
    EXPECT_EQ(state(), sending);
    for (int i = 0; i < 100 && h.p.keyer.sending; ++i) elapse(100);
    EXPECT_EQ(state(), idle);
    EXPECT_EQ(h.cell(24, 60).bg, 0);
    EXPECT_EQ(h.p.keyer.wk.echoed, "DL0ABC");
  });
  // The paddle keys: the WinKeyer is busy without a message of ours.
  h.at([&] {
    sim.busy = true;
    sim.status();
    ASSERT_TRUE(turnsUntil([&] { return state() == sending; }));
    sim.busy = false;
    sim.status();
    ASSERT_TRUE(turnsUntil([&] { return state() == idle; }));
  });
  h.run();
}

TEST_F(WinkeyerKeys, LeavingClosesTheHost) {
  h.at([&] { answered(); });
  h.key(keyF9).at([&] { sentEndingWith("TEST"); });
  h.run(); // the script runs out while the CQ is keyed
  EXPECT_EQ(sentEndingWith(bytes({0x00, 0x03})), bytes({0x0a, 0x00, 0x03}));
  EXPECT_EQ(h.p.keyer.fd, -1);
}

TEST_F(WinkeyerKeys, EscInTheEmptyCallFieldEndsTheRunWithHostClose) {
  h.at([&] { answered(); });
  h.key(keyEsc).expectEnd();
  h.run();
  EXPECT_EQ(h.exitStatus, 0);
  EXPECT_EQ(sentEndingWith(bytes({0x00, 0x03})), bytes({0x00, 0x03}));
}

TEST_F(WinkeyerKeys, TheKnobSetsTheSpeedWhenOn) {
  h.p.config.winkeyerPot = true;
  sim.knob = 8;
  h.at([&] {
    answered();
    ASSERT_TRUE(turnsUntil([&] { return state() == " CW 18 WPM IDLE      "; }));
    EXPECT_EQ(sentEndingWith(bytes({0x02, 18})), bytes({0x02, 18})); // the WinKeyer keys at the knob's speed
    sim.turnKnob(20);
    ASSERT_TRUE(turnsUntil([&] { return state() == " CW 30 WPM IDLE      "; }));
    EXPECT_EQ(sentEndingWith(bytes({0x02, 30})), bytes({0x02, 30}));
  });
  h.key(keyF12).at([&] { EXPECT_EQ(sentEndingWith("DL0ABC"), bytes({0x02, 30}) + "DL0ABC"); });
  h.run();
  EXPECT_EQ(sim.potMin, winkeyerPotMin);
  EXPECT_EQ(sim.potRange, winkeyerPotMax - winkeyerPotMin);
}

TEST_F(WinkeyerKeys, TheKnobIsIgnoredWhenOff) {
  h.at([&] {
    answered();
    sim.turnKnob(20);
    EXPECT_FALSE(turnsUntil([&] { return state() != idle; }, 200));
  });
  h.key(keyPgUp).key(keyF12).at([&] { EXPECT_EQ(sentEndingWith("DL0ABC"), bytes({0x02, 26, 0x02, 26}) + "DL0ABC"); });
  h.run();
  EXPECT_EQ(sim.received.find(bytes({0x05})), std::string::npos) << "no Setup Speed Pot";
}

TEST_F(WinkeyerKeys, AWinkeyerPluggedInAgainWorksWithoutARestart) {
  h.at([&] { answered(); });
  h.key(keyF9).at([&] {
    elapse(1);
    sim.unplug();
    ASSERT_TRUE(turnsUntil([&] { return state() == noKeyer; }));
    EXPECT_EQ(h.message(), "WINKEYER UNPLUGGED...      ");
    EXPECT_EQ(h.cell(24, 60).bg, 14);
    EXPECT_EQ(h.tones().back(), (Tone{500, 2}));
    h.tones().clear();
    elapse(winkeyerRetryMs); // tried again, still gone: told once only
    EXPECT_EQ(state(), noKeyer);
    EXPECT_TRUE(h.tones().empty());
  });
  h.key(keyF12).at([&] {
    EXPECT_EQ(h.message(), "WINKEYER UNPLUGGED...      "); // the key's refusal says why
    EXPECT_EQ(state(), noKeyer);
    sim.plug();
    sim.opens = 0;
    elapse(winkeyerRetryMs);
    answered();
    EXPECT_EQ(state(), idle);
  });
  h.key(keyF12).at([&] {
    EXPECT_EQ(sentEndingWith("DL0ABC"), bytes({0x02, 24}) + "DL0ABC");
    EXPECT_EQ(state(), sending);
    EXPECT_EQ(h.message(), std::string(27, ' ')); // the failure is over
  });
  h.run();
}

TEST_F(WinkeyerKeys, AFloodNeverHoldsTheKeys) {
  h.at([&] {
    answered();
    sim.put(std::string(4000, static_cast<char>(0xc0)));
    int waiting = 0;
    for (int i = 0; i < 100 && waiting < 1000; ++i) {
      waitReadable(h.p.keyer.fd, 20);
      ioctl(h.p.keyer.fd, FIONREAD, &waiting);
    }
    ASSERT_GE(waiting, 1000);
  });
  h.type("OK1XYZ").at([&] {
    EXPECT_EQ(h.p.entry.callText, "OK1XYZ"); // each key a turn, the port read a bounded amount in it
    int left = 0;
    if (h.p.keyer.fd >= 0) ioctl(h.p.keyer.fd, FIONREAD, &left);
    EXPECT_TRUE(h.p.keyer.fd < 0 || left > 0);
    ASSERT_TRUE(turnsUntil([&] { return state() == noKeyer; }));
    EXPECT_EQ(h.message(), "WINKEYER FLOODS THE PORT...");
  });
  h.run();
}

TEST_F(WinkeyerKeys, GarbageIsDroppedWithAMessage) {
  h.at([&] {
    answered();
    sim.put(std::string(40, static_cast<char>(0xf5)));
    ASSERT_TRUE(turnsUntil([&] { return state() == noKeyer; }));
    EXPECT_EQ(h.message(), "WINKEYER SENDS NONSENSE... ");
  });
  h.run();
}

// Enter's messages go to the WinKeyer as to cwdaemon: one behind the other, the next once the
// WinKeyer says the one before is done.
TEST_F(WinkeyerKeys, EnterSendsTheStepsMessages) {
  h.p.config.esm = true;
  h.at([&] { answered(); });
  h.key(keyEnter).at([&] { EXPECT_EQ(sentEndingWith("TEST"), bytes({0x02, 24}) + "CQ TEST DL0ABC DL0ABC TEST"); });
  h.type("OK1XYZ").key(keyEnter).at([&] {
    elapse(1);
    EXPECT_EQ(sim.received.find("5NN"), std::string::npos) << "behind the CQ being keyed";
    for (int i = 0; i < 300 && sim.received.find("5NN") == std::string::npos; ++i) elapse(100);
    EXPECT_EQ(sentEndingWith("B01"), bytes({0x02, 24}) + "OK1XYZ 5NN B01"); // no Clear Buffer: the CQ was done
    EXPECT_EQ(sim.keyed.substr(0, 26), "CQ TEST DL0ABC DL0ABC TEST");
  });
  h.run();
}

// Typed CW: what the WinKeyer has keyed, by its echo, stands out from what waits to be keyed.
TEST_F(WinkeyerKeys, TypedCwShowsWhatTheWinkeyerKeyed) {
  const auto colourAt = [&](int i) { return h.cell(messageRow, messageColumn + 3 + i).fg; };
  h.at([&] { answered(); });
  h.key(keyAltK).type("TEST ").at([&] {
    EXPECT_EQ(sentEndingWith("TEST "), bytes({0x02, 24}) + "TEST ");
    EXPECT_EQ(h.text(messageRow, messageColumn, 8), "CW:TEST ");
    ASSERT_TRUE(sim.waitFor([&] { return sim.buffer.size() == 5; }));
    elapse(1); // the T begins
    // The echo may reach the port a moment after the WinKeyer's first byte on a busy machine.
    ASSERT_TRUE(turnsUntil([&] { return h.p.keyer.wk.echoed == "T"; })) << h.p.keyer.wk.echoed;
    EXPECT_EQ(colourAt(0), 4);
    EXPECT_EQ(colourAt(1), 0);
    for (int i = 0; i < 100 && sim.keyed.size() < 3; ++i) elapse(20);
    ASSERT_TRUE(turnsUntil([&] { return h.p.keyer.wk.echoed == sim.keyed; })) << h.p.keyer.wk.echoed;
    EXPECT_EQ(colourAt(2), 4); // TES keyed
    EXPECT_EQ(colourAt(3), 0);
  });
  h.run();
}

// A port that cannot be used is told at the start; the contest goes on without CW.
TEST(WinkeyerPorts, APathThatIsNoPortIsToldAndTheContestGoesOn) {
  TempDir dev;
  { std::ofstream(dev.path / "file") << "no port"; }
  const std::pair<std::string, std::string> cases[] = {
      {(dev.path / "file").string(), "CW PORT IS NO SERIAL PORT  "},
      {(dev.path / "missing").string(), "CW PORT NOT FOUND...       "},
      {"/dev/null", "CW PORT IS NO SERIAL PORT  "},
  };
  for (const auto& [path, message] : cases) {
    Harness h;
    h.p.config.cw = parseCwSetting("winkeyer:" + path);
    h.at([&] {
      EXPECT_EQ(h.text(24, 60, 21), noKeyer) << path;
      EXPECT_EQ(h.message(), message) << path;
    });
    h.key(keyF9).at([&] { EXPECT_EQ(h.message(), message) << path; });
    h.qso("OK1XYZ");
    h.run();
    EXPECT_EQ(h.file("160.txt").size(), qsoRecordLength) << path;
  }
}

// Esc while a message is keyed clears the WinKeyer's buffer in every mode, and the mode stays.
struct WinkeyerModes : ::testing::TestWithParam<ModeCase>, WinkeyerRun {
  WinkeyerModes() {
    std::vector<QsoRecord> log;
    for (int i = 0; i < 15; ++i) log.push_back(qso("K" + std::to_string(i + 1) + "AA", "K", '0'));
    install(h, contestOf(log));
  }
};

TEST_P(WinkeyerModes, EscClearsTheBufferMidMessage) {
  const ModeCase& c = GetParam();
  std::string keyedBeforeClear;
  h.at([&] { answered(); });
  h.key(keyF9).at([&] { keyedFor(1500); });
  c.enter(h);
  h.key(keyEsc).at([&] {
    EXPECT_EQ(sentEndingWith(bytes({0x0a})).back(), 0x0a);
    EXPECT_TRUE(sim.buffer.empty());
    EXPECT_FALSE(h.p.keyer.sending);
    EXPECT_EQ(currentMode(h.p), c.mode);
    if (c.mainScreen) {
      EXPECT_EQ(state(), idle);
    }
    keyedBeforeClear = sim.keyed;
    for (int i = 0; i < 30; ++i) elapse(100);
    EXPECT_EQ(sim.keyed, keyedBeforeClear) << "nothing keyed after the clear";
    EXPECT_EQ(h.p.keyer.wk.echoed, keyedBeforeClear) << "what was keyed is what the echo showed";
  });
  h.run();
  EXPECT_LT(keyedBeforeClear.size(), std::string("CQ TEST DL0ABC DL0ABC TEST").size());
  EXPECT_EQ(h.file("160.txt").size(), 15u * qsoRecordLength);
}

INSTANTIATE_TEST_SUITE_P(Modes, WinkeyerModes, ::testing::ValuesIn(modeCases),
                         [](const auto& param) { return std::string(param.param.name); });

} // namespace
} // namespace kavrin::test
