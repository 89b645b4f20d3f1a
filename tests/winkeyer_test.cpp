// winkeyer_test.cpp -- the WinKeyer's host protocol bytes-in, events-out and commands-out, and
// its port against a simulated WinKeyer on a pseudo-terminal pair: open and version, messages,
// busy and done, the clear, the knob, unplugging, floods and garbage, paths that are no port.
#include <sys/ioctl.h>

#include <chrono>
#include <fstream>

#include "tests/harness.h"
#include "tests/udp_peer.h"
#include "tests/winkeyer_sim.h"

namespace kavrin::test {
namespace {

using Kind = WinkeyerEventKind;

std::string bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s += static_cast<char>(b);
  return s;
}

TEST(WinkeyerProtocol, BytesAreDecoded) {
  struct Case {
    const char* what;
    bool awaitingVersion;
    std::string in;
    std::vector<WinkeyerEvent> out;
  };
  const Case cases[] = {
      {"a WK2's version", true, bytes({23}), {{Kind::Version, 23}}},
      {"a WK3's version", true, bytes({31}), {{Kind::Version, 31}}},
      {"a status before the version", true, bytes({0xc4, 30}), {{Kind::Status, 0x04}, {Kind::Version, 30}}},
      {"no version is 0 or 200", true, bytes({0, 0x7f}), {{Kind::Nonsense, 0}, {Kind::Nonsense, 0x7f}}},
      {"busy, then idle", false, bytes({0xc4, 0xc0}), {{Kind::Status, 0x04}, {Kind::Status, 0}}},
      {"the knob", false, bytes({0x80, 0x9e, 0xbf}), {{Kind::Pot, 0}, {Kind::Pot, 30}, {Kind::Pot, 63}}},
      {"echoes", false, "CQ 5/?", {{Kind::Echo, 'C'}, {Kind::Echo, 'Q'}, {Kind::Echo, ' '}, {Kind::Echo, '5'},
                                   {Kind::Echo, '/'}, {Kind::Echo, '?'}}},
      {"no status has 111 for its tag", false, bytes({0xe4, 0xff}), {{Kind::Nonsense, 0xe4}, {Kind::Nonsense, 0xff}}},
      {"controls and small letters are no echo", false, bytes({0x01, 'a', 0x7f}),
       {{Kind::Nonsense, 0x01}, {Kind::Nonsense, 'a'}, {Kind::Nonsense, 0x7f}}},
  };
  for (const Case& c : cases) {
    WinkeyerDecoder d{c.awaitingVersion};
    EXPECT_EQ(decodeWinkeyer(d, c.in), c.out) << c.what;
  }
  // The version is owed once: the same byte after it is an echo.
  WinkeyerDecoder d{true};
  EXPECT_EQ(decodeWinkeyer(d, bytes({30, 30})), (std::vector<WinkeyerEvent>{{Kind::Version, 30}, {Kind::Nonsense, 30}}));
}

TEST(WinkeyerProtocol, StatusBits) {
  EXPECT_TRUE(winkeyerBusy(0x04));
  EXPECT_TRUE(winkeyerBusy(0x05)); // busy with the buffer nearly full
  EXPECT_FALSE(winkeyerBusy(0x01));
  EXPECT_TRUE(winkeyerPushbutton(0x0c)); // WK2 mode: the pushbuttons, not busy
  EXPECT_FALSE(winkeyerBusy(0x0c));
}

TEST(WinkeyerProtocol, CommandsAreEncoded) {
  const std::pair<std::string, std::string> cases[] = {
      {winkeyerHostOpen(), bytes({0x13, 0x13, 0x13, 0x13, 0x00, 0x02})},
      {winkeyerHostClose(), bytes({0x00, 0x03})},
      {winkeyerClearBuffer(), bytes({0x0a})},
      {winkeyerSpeed(28), bytes({0x02, 28})},
      {winkeyerSpeed(2), bytes({0x02, cwSpeedMin})},
      {winkeyerSpeed(99), bytes({0x02, cwSpeedMax})},
      {winkeyerSetup(24, false), bytes({0x0e, 0x04, 0x02, 24})},
      {winkeyerSetup(24, true), bytes({0x0e, 0x04, 0x05, 10, 30, 0, 0x02, 24, 0x07})},
      {winkeyerMessage("cq test", 24), bytes({0x02, 24}) + "CQ TEST"},
      // cwdaemon's steps from the speed at that point, cancelled at the end
      {winkeyerMessage("++5NN-", 24), bytes({0x02, 24, 0x1c, 26, 0x1c, 28}) + "5NN" + bytes({0x1c, 26, 0x1e})},
      {winkeyerMessage("-A", cwSpeedMin), bytes({0x02, cwSpeedMin, 0x1c, cwSpeedMin}) + "A" + bytes({0x1e})},
      // the prosigns merged from their letters
      {winkeyerMessage("TU*=<(", 24),
       bytes({0x02, 24}) + "TU" + bytes({0x1b, 'A', 'R', 0x1b, 'B', 'T', 0x1b, 'S', 'K', 0x1b, 'K', 'N'})},
      {winkeyerMessage("!&>", 24), bytes({0x02, 24, 0x1b, 'S', 'N', 0x1b, 'A', 'S', 0x1b, 'B', 'K'})},
  };
  for (auto& [got, want] : cases) EXPECT_EQ(got, want);
}

TEST(WinkeyerProtocol, SignsWithoutATwinAreNamed) {
  const std::pair<std::string, char> cases[] = {
      {"CQ TEST DL0ABC/P 5NN? ,.", 0}, {"TU + - * = < ( ! & >", 0}, {"CQ ~", '~'}, {"QRL@", '@'},
      {"5NN %", '%'},
  };
  for (auto& [text, sign] : cases) EXPECT_EQ(winkeyerUnkeyable(text), sign) << text;
}

// The logger's side of the port, with a clock of the test.
struct WinkeyerPort : ::testing::Test {
  TempDir dir;
  std::string path = dir.path.string() + "/winkeyer";
  WinkeyerSim sim{path};
  CwKeyer k;
  double now = 1000;
  WinkeyerNews news; // what the turns of the last turnUntil brought

  ~WinkeyerPort() override { closeWinkeyer(k); }

  // Turns of the keyer (the clock standing) until `done`; false when it never came.
  bool turnUntil(const std::function<bool()>& done, int realMs = 10000) {
    news = {};
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
    for (;;) {
      WinkeyerNews n = pollWinkeyer(k, now);
      news.ended |= n.ended;
      news.speedChanged |= n.speedChanged;
      news.echo += n.echo;
      if (done()) return true;
      if (std::chrono::steady_clock::now() > until || k.fd < 0) return false;
      waitReadable(k.fd, 20);
    }
  }

  // Opened, answered and set up.
  void openAndAnswer(int speed = 24, bool pot = false) {
    openWinkeyer(k, path, speed, pot, now);
    ASSERT_GE(k.fd, 0);
    ASSERT_TRUE(sim.waitFor([&] { return sim.opens == 1; }));
    ASSERT_TRUE(turnUntil([&] { return k.link == CwLink::Ready; }));
    ASSERT_TRUE(sim.waitFor([&] { return sim.mode == 0x04 && sim.wpm != 0; }));
  }

  // The simulator's clock and the logger's move together; what the WinKeyer said is read.
  void advance(double ms) {
    const size_t before = sim.written;
    sim.advance(ms);
    now += ms;
    if (sim.written != before) waitReadable(k.fd, 1000);
    pollWinkeyer(k, now);
  }
};

TEST_F(WinkeyerPort, HostOpenIsAnsweredByAWk2AndAWk3) {
  for (uint8_t version : {23, 30, 31}) {
    closeWinkeyer(k);
    sim.plug();
    sim.opens = 0;
    sim.version = version;
    sim.received.clear();
    openAndAnswer(28);
    EXPECT_EQ(k.wk.version, version);
    EXPECT_EQ(k.wk.fault, WinkeyerFault::None);
    EXPECT_EQ(sim.received.substr(0, 6), winkeyerHostOpen());
    EXPECT_EQ(sim.wpm, 28);
  }
  sim.closes = 0;
  closeWinkeyer(k);
  ASSERT_TRUE(sim.waitFor([&] { return sim.closes == 1; })) << "Host Close when the logger leaves";
}

TEST_F(WinkeyerPort, AMessageIsKeyedWithBusyAndDone) {
  openAndAnswer(24);
  const size_t before = sim.received.size();
  ASSERT_TRUE(sendWinkeyerText(k, "TU DL0ABC", now));
  EXPECT_TRUE(k.sending);
  ASSERT_TRUE(sim.waitForBytes(before + 11));
  EXPECT_EQ(sim.received.substr(before), bytes({0x02, 24}) + "TU DL0ABC");
  advance(1);
  EXPECT_TRUE(sim.busy);
  ASSERT_TRUE(turnUntil([&] { return k.wk.busy; }));
  EXPECT_TRUE(k.sending);
  // The echo follows the keying sign by sign; done comes only when the WinKeyer says so.
  for (int i = 0; i < 200 && k.sending; ++i) {
    advance(100);
    ASSERT_EQ(sim.keyed.substr(0, k.wk.echoed.size()), k.wk.echoed);
  }
  ASSERT_TRUE(turnUntil([&] { return !k.sending; }));
  EXPECT_EQ(k.wk.echoed, "TU DL0ABC");
  EXPECT_EQ(sim.keyed, "TU DL0ABC");
}

TEST_F(WinkeyerPort, ClearBufferStopsTheKeyingAtOnce) {
  openAndAnswer(24);
  ASSERT_TRUE(sendWinkeyerText(k, "CQ TEST DL0ABC DL0ABC TEST", now));
  ASSERT_TRUE(sim.waitFor([&] { return sim.buffer.size() >= 20; }));
  advance(1);
  for (int i = 0; i < 15; ++i) advance(100);
  ASSERT_TRUE(turnUntil([&] { return k.wk.echoed == sim.keyed; }));
  ASSERT_FALSE(sim.keyed.empty());
  const std::string keyedBeforeClear = sim.keyed;
  ASSERT_TRUE(clearWinkeyer(k, now));
  EXPECT_FALSE(k.sending);
  ASSERT_TRUE(sim.waitFor([&] { return sim.received.back() == 0x0a; }));
  for (int i = 0; i < 50; ++i) advance(100);
  EXPECT_EQ(sim.keyed, keyedBeforeClear) << "nothing keyed after the clear";
  EXPECT_EQ(k.wk.echoed, keyedBeforeClear) << "what was keyed is what the echo showed";
  EXPECT_LT(keyedBeforeClear.size(), std::string("CQ TEST DL0ABC DL0ABC TEST").size());
}

TEST_F(WinkeyerPort, AMessageCutsInOnOneBeingKeyed) {
  openAndAnswer(24);
  ASSERT_TRUE(sendWinkeyerText(k, "CQ TEST DL0ABC", now));
  ASSERT_TRUE(sim.waitFor([&] { return sim.buffer.size() >= 10; }));
  advance(1);
  advance(300);
  ASSERT_TRUE(sendWinkeyerText(k, "DL1ABC 5NN", now));
  ASSERT_TRUE(sim.waitFor([&] { return sim.received.find("DL1ABC 5NN") != std::string::npos; }));
  const size_t clear = sim.received.rfind('\x0a');
  ASSERT_NE(clear, std::string::npos);
  EXPECT_LT(clear, sim.received.find("DL1ABC")) << "the buffer is cleared before the new message";
  EXPECT_TRUE(k.sending) << "the clear's idle status does not end the new message";
  for (int i = 0; i < 200 && k.sending; ++i) advance(100);
  ASSERT_TRUE(turnUntil([&] { return !k.sending; }));
  EXPECT_EQ(k.wk.echoed, "DL1ABC 5NN");
}

TEST_F(WinkeyerPort, TheKnobSetsTheSpeedOnlyWhenAskedTo) {
  struct Case {
    bool pot;
    int knob;
    int speed; // what the keyer keys after the knob turned to `knob`
  };
  for (const Case c : {Case{true, 18, 28}, Case{true, 30, 40}, Case{true, 0, 10}, Case{false, 18, 24}}) {
    closeWinkeyer(k);
    sim.plug();
    sim.opens = 0;
    sim.knob = 4;
    openAndAnswer(24, c.pot);
    if (c.pot) {
      EXPECT_EQ(sim.potMin, winkeyerPotMin);
      EXPECT_EQ(sim.potRange, winkeyerPotMax - winkeyerPotMin);
      ASSERT_TRUE(turnUntil([&] { return k.speed == 14; })) << "the knob's place is asked at the open";
    }
    sim.turnKnob(c.knob);
    if (c.pot) ASSERT_TRUE(turnUntil([&] { return k.speed == c.speed; }));
    else ASSERT_FALSE(turnUntil([&] { return k.speed != 24; }, 200));
    EXPECT_EQ(news.speedChanged, c.pot);
    ASSERT_TRUE(sendWinkeyerText(k, "E", now));
    ASSERT_TRUE(sim.waitFor([&] { return !sim.received.empty() && sim.received.back() == 'E'; }));
    EXPECT_EQ(sim.wpm, c.speed) << "pot " << c.pot << " knob " << c.knob;
  }
}

TEST_F(WinkeyerPort, AWinkeyerUnpluggedIsOpenedAgain) {
  openAndAnswer(24);
  ASSERT_TRUE(sendWinkeyerText(k, "CQ TEST", now));
  advance(1);
  sim.unplug();
  ASSERT_TRUE(turnUntil([&] { return k.fd < 0; }));
  EXPECT_EQ(k.wk.fault, WinkeyerFault::Gone);
  EXPECT_TRUE(k.wk.faultNew);
  EXPECT_EQ(k.link, CwLink::NoKeyer);
  EXPECT_FALSE(k.sending);
  EXPECT_FALSE(sendWinkeyerText(k, "TU", now));
  k.wk.faultNew = false; // told
  // Still gone at the next try: nothing new to tell.
  now += winkeyerRetryMs;
  pollWinkeyer(k, now);
  EXPECT_EQ(k.fd, -1);
  EXPECT_FALSE(k.wk.faultNew);
  // Plugged in again: opened at the next try, not before.
  sim.plug();
  sim.opens = 0;
  now += winkeyerRetryMs - 1;
  pollWinkeyer(k, now);
  EXPECT_EQ(k.fd, -1);
  now += 1;
  pollWinkeyer(k, now);
  ASSERT_GE(k.fd, 0);
  EXPECT_EQ(k.link, CwLink::NoKeyer) << "NO KEYER until it has answered";
  ASSERT_TRUE(sim.waitFor([&] { return sim.opens == 1; }));
  ASSERT_TRUE(turnUntil([&] { return k.link == CwLink::Ready; }));
  EXPECT_EQ(k.wk.fault, WinkeyerFault::None);
  ASSERT_TRUE(sendWinkeyerText(k, "TU", now));
  ASSERT_TRUE(sim.waitFor([&] { return sim.received.find("TU") != std::string::npos; }));
}

TEST_F(WinkeyerPort, AFloodIsReadABoundedAmountAndDropped) {
  openAndAnswer(24);
  sim.put(std::string(4000, static_cast<char>(0xc0)));
  int left = 0;
  for (int i = 0; i < 100 && left < 1000; ++i) {
    waitReadable(k.fd, 20);
    ASSERT_EQ(::ioctl(k.fd, FIONREAD, &left), 0);
  }
  ASSERT_GE(left, 1000);
  pollWinkeyer(k, now);
  ASSERT_EQ(::ioctl(k.fd, FIONREAD, &left), 0);
  EXPECT_GT(left, 0) << "one turn reads at most winkeyerReadMax bytes";
  ASSERT_TRUE(turnUntil([&] { return k.fd < 0; }));
  EXPECT_EQ(k.wk.fault, WinkeyerFault::Flood);
}

TEST_F(WinkeyerPort, GarbageIsDropped) {
  openAndAnswer(24);
  // A few stray bytes are borne...
  sim.put(bytes({0xff, 0x01, 0xff}));
  ASSERT_FALSE(turnUntil([&] { return k.fd < 0; }, 200));
  // ...a device that keeps answering nonsense is not.
  sim.put(std::string(40, static_cast<char>(0xf3)));
  ASSERT_TRUE(turnUntil([&] { return k.fd < 0; }));
  EXPECT_EQ(k.wk.fault, WinkeyerFault::Nonsense);
}

TEST_F(WinkeyerPort, ADeviceThatNeverAnswersIsNoWinkeyer) {
  sim.version = 0; // answers Host Open with a byte no WinKeyer sends
  openWinkeyer(k, path, 24, false, now);
  ASSERT_TRUE(sim.waitFor([&] { return sim.opens == 1; }));
  EXPECT_FALSE(turnUntil([&] { return k.link == CwLink::Ready; }, 200));
  now += winkeyerAnswerMs;
  pollWinkeyer(k, now);
  EXPECT_EQ(k.fd, -1);
  EXPECT_EQ(k.wk.fault, WinkeyerFault::NoAnswer);
}

TEST_F(WinkeyerPort, PathsThatAreNoPort) {
  { std::ofstream(dir.path.string() + "/file") << "not a port"; }
  const std::pair<std::string, WinkeyerFault> cases[] = {
      {dir.path.string() + "/file", WinkeyerFault::NotSerial},
      {dir.path.string() + "/missing", WinkeyerFault::Missing},
      {dir.path.string(), WinkeyerFault::NotSerial},
      {"/dev/null", WinkeyerFault::NotSerial}, // a character device, but no terminal
  };
  for (auto& [device, fault] : cases) {
    openWinkeyer(k, device, 24, false, now);
    EXPECT_EQ(k.fd, -1) << device;
    EXPECT_EQ(k.wk.fault, fault) << device;
    EXPECT_TRUE(k.wk.faultNew) << device;
    EXPECT_EQ(k.link, CwLink::NoKeyer) << device;
  }
}

} // namespace
} // namespace kavrin::test
