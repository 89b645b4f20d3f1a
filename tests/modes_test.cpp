// modes_test.cpp -- the modes of the one loop with a keyer set: in each of them Esc while a
// message is keyed only stops the sending, and the keyer's replies reach row 24 wherever the
// main screen stands.
#include "tests/harness.h"
#include "tests/mode_cases.h"
#include "tests/udp_peer.h"

namespace kavrin::test {
namespace {

const std::string abortCw = "\x1b" "4";

struct ModesTest : ::testing::TestWithParam<ModeCase> {
  UdpPeer daemon;
  Harness h;
  ModesTest() {
    h.p.config.cw = {true, "127.0.0.1", daemon.port};
    std::vector<QsoRecord> log;
    for (int i = 0; i < 15; ++i) log.push_back(qso("K" + std::to_string(i + 1) + "AA", "K", '0'));
    install(h, contestOf(log));
  }
  std::string state() const { return h.text(24, 60, 21); }
};

TEST_P(ModesTest, EscWhileSendingStopsItAndTheModeStays) {
  const ModeCase& c = GetParam();
  h.key(keyF9).at([&] { daemon.receiveAll(50); });
  c.enter(h);
  h.key(keyEsc).at([&] {
    EXPECT_EQ(daemon.receiveAll(50), std::vector<std::string>{abortCw});
    EXPECT_FALSE(h.p.keyer.sending);
    EXPECT_EQ(currentMode(h.p), c.mode);
    if (c.mainScreen) {
      EXPECT_EQ(state(), " CW 24 WPM IDLE      ");
    }
  });
  h.run();
  EXPECT_EQ(h.file("160.txt").size(), 15u * qsoRecordLength); // nothing deleted, nothing left
}

TEST_P(ModesTest, TheDaemonsReplyReachesRowTwentyFourInTheMode) {
  const ModeCase& c = GetParam();
  h.key(keyF9).at([&] { daemon.receiveAll(50); });
  c.enter(h);
  h.at([&] {
    if (c.mainScreen) {
      EXPECT_EQ(state(), " CW 24 WPM SENDING   ");
    }
    daemon.reply("h1\r\n");
    ASSERT_TRUE(waitReadable(h.p.keyer.fd, 2000));
    EXPECT_EQ(loopTurn(h.p, std::nullopt), Next::Stay); // a wait that ended without a key
    EXPECT_FALSE(h.p.keyer.sending);
    EXPECT_EQ(currentMode(h.p), c.mode);
    if (c.mainScreen) {
      EXPECT_EQ(state(), " CW 24 WPM IDLE      ");
    } else {
      EXPECT_EQ(state().find("CW 24 WPM"), std::string::npos); // the printout's screen stays its own
    }
  });
  h.run();
}

INSTANTIATE_TEST_SUITE_P(Modes, ModesTest, ::testing::ValuesIn(modeCases),
                         [](const auto& param) { return std::string(param.param.name); });

// The printout polls the keyboard between its lines: an Esc typed while a message is keyed
// stops the sending and the printout goes on; the next Esc stops the printout.
TEST(ModesPrinting, EscStopsTheSendingFirstThenThePrintout) {
  UdpPeer daemon;
  Harness h;
  h.p.config.cw = {true, "127.0.0.1", daemon.port};
  std::vector<QsoRecord> log;
  for (int i = 0; i < 3; ++i) log.push_back(qso("K" + std::to_string(i + 1) + "AA", "K", '0'));
  install(h, contestOf(log));
  h.key(keyF9).at([&] { daemon.receiveAll(50); }).key(keyF(6)).typeAhead(keyEsc);
  h.at([&] {
    EXPECT_EQ(daemon.receiveAll(50), std::vector<std::string>{abortCw});
    EXPECT_EQ(currentMode(h.p), Mode::PrintQuestion); // every page printed
    EXPECT_NE(h.printed().find("*** RESULT ***"), std::string::npos);
  });
  h.key(keyF9).at([&] { EXPECT_EQ(currentMode(h.p), Mode::EntryLine); }); // not Y: the restart
  h.key(keyF9).at([&] { daemon.receiveAll(50); }).key(keyF(6)).typeAhead(keyEsc).typeAhead(keyEsc);
  h.at([&] {
    EXPECT_EQ(daemon.receiveAll(50), std::vector<std::string>{abortCw});
    EXPECT_EQ(currentMode(h.p), Mode::EntryLine); // the second Esc stopped the printout
    EXPECT_EQ(h.printed().find("*** RESULT ***"), h.printed().rfind("*** RESULT ***")); // once
  });
  h.run();
}

// F7 takes PgUp and PgDn for the list: the speed stays, nothing goes to cwdaemon.
TEST(ModesLogList, PgUpAndPgDnPageTheListAndLeaveTheSpeed) {
  UdpPeer daemon;
  Harness h;
  h.p.config.cw = {true, "127.0.0.1", daemon.port};
  std::vector<QsoRecord> log;
  for (int i = 0; i < 25; ++i) log.push_back(qso("K" + std::to_string(i + 1) + "AA", "K", '0'));
  install(h, contestOf(log));
  h.key(keyF(7)).at([&] { daemon.receiveAll(50); });
  h.key(keyPgUp).at([&] {
    EXPECT_EQ(h.text(23, 74, 4), " 15 ");
    EXPECT_EQ(h.text(13, 3, 5), "K15AA");
  });
  h.key(keyPgDn).at([&] { EXPECT_EQ(h.text(23, 74, 4), " 25 "); });
  h.run();
  EXPECT_EQ(h.p.keyer.speed, 24);
  EXPECT_EQ(daemon.receiveAll(50), std::vector<std::string>{});
}

// LIST in Morse at 700 Hz, the tones F7 opens the list with.
std::vector<Tone> listInMorse() {
  std::vector<Tone> t;
  bool sound = true;
  for (double ticks : {0.5, 0.8, 1.5, 0.8, 0.5, 0.8, 0.5, 2.0, 0.5, 0.8, 0.5, 2.0, 0.5, 0.8, 0.5, 0.8, 0.5, 2.0, 1.5}) {
    t.push_back({sound ? 700.0 : 0.0, ticks});
    sound = !sound;
  }
  return t;
}

// F7's opening tones sound in turns of the loop: an Esc typed while they sound stops the
// message at once, and the list stays and its tones play out. Another key typed meanwhile
// waits for their end, as it always has.
struct ModesLogListTones : ::testing::Test {
  UdpPeer daemon;
  Harness h;
  size_t before = 0; // tones before F7
  ModesLogListTones() {
    h.p.config.cw = {true, "127.0.0.1", daemon.port};
    std::vector<QsoRecord> log;
    for (int i = 0; i < 15; ++i) log.push_back(qso("K" + std::to_string(i + 1) + "AA", "K", '0'));
    install(h, contestOf(log));
    h.key(keyF9).at([&] {
      daemon.receiveAll(50);
      before = h.tones().size();
    });
  }
  std::vector<Tone> since() { return {h.tones().begin() + static_cast<long>(before), h.tones().end()}; }
  std::string state() const { return h.text(24, 60, 21); }
};

TEST_F(ModesLogListTones, EscDuringTheOpeningTonesStopsTheSendingAtOnce) {
  h.key(keyF(7)).typeAhead(keyEsc).meanwhile([&] {
    EXPECT_EQ(daemon.receiveAll(50), std::vector<std::string>{abortCw});
    EXPECT_LT(since().size(), listInMorse().size()); // before the tones end
    EXPECT_EQ(currentMode(h.p), Mode::LogList);
    EXPECT_EQ(state(), " CW 24 WPM IDLE      ");
  });
  h.at([&] {
    EXPECT_EQ(since(), listInMorse());
    EXPECT_EQ(currentMode(h.p), Mode::LogList);
    EXPECT_EQ(h.text(14, 5, 4), "LIST");
    EXPECT_EQ(h.text(23, 74, 4), " 15 ");
  });
  h.run();
}

TEST_F(ModesLogListTones, AnotherKeyTypedDuringThemIsTakenAfterTheirEnd) {
  h.key(keyF(7)).meanwhile([&] { EXPECT_LT(since().size(), listInMorse().size()); }).typeAhead(keyUp);
  h.at([&] {
    EXPECT_EQ(since(), listInMorse());
    EXPECT_EQ(h.text(23, 74, 4), " 14 ");
    EXPECT_EQ(state(), " CW 24 WPM SENDING   ");
    EXPECT_EQ(daemon.receiveAll(50), std::vector<std::string>{});
  });
  h.run();
}

} // namespace
} // namespace kavrin::test
