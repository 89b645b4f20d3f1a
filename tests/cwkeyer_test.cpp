// cwkeyer_test.cpp -- the CW keyer: the message texts, the cw settings, the bytes cwdaemon is
// sent for each request, its replies, and the CW keys of the logger against a UDP socket of
// the test on 127.0.0.1.
#include <chrono>
#include <thread>

#include "app/app.h"
#include "tests/harness.h"
#include "tests/run_program.h"
#include "tests/udp_peer.h"

namespace kavrin::test {
namespace {

const std::string esc = "\x1b";

TEST(CwMessage, PlaceholdersAreFilled) {
  const CwValues v{"dl0abc", "ok1xyz", "b01", "599"};
  const std::pair<std::string, std::string> cases[] = {
      {"CQ TEST {mycall} {mycall} TEST", "CQ TEST DL0ABC DL0ABC TEST"},
      {"{call} 5NN {exch}", "OK1XYZ 5NN B01"},
      {"{call} {rst} {exch}", "OK1XYZ 5NN B01"},
      {"tu {mycall}", "TU DL0ABC"},
      {"  {call}   de  {mycall} ", "OK1XYZ DE DL0ABC"}, // blanks made one, none at the ends
      {"QRL? = AR*", "QRL? = AR*"},                       // cwdaemon's own signs pass
      {"", ""},
  };
  for (auto& [tmpl, text] : cases) EXPECT_EQ(expandCwMessage(tmpl, v), text) << tmpl;
}

TEST(CwMessage, EmptyAndOddValues) {
  // No call typed yet: the message closes up round the gap.
  EXPECT_EQ(expandCwMessage("{call} 5NN {exch}", {"DL0ABC", "", "B01", "599"}), "5NN B01");
  // Values key only the signs of a call: "+" and "-" would change cwdaemon's speed, Esc is a request.
  EXPECT_EQ(expandCwMessage("{mycall}", {"dl0abc/p+-\x1b" "4", "", "", ""}), "DL0ABC/P4");
  EXPECT_EQ(expandCwMessage("{rst}", {"", "", "", "579"}), "57N");
  EXPECT_EQ(cutNumbers("599"), "5NN");
}

TEST(CwMessage, TemplatesThatCannotBeUsed) {
  const std::pair<std::string, std::string> cases[] = {
      {"CQ {mycall}", ""},
      {"{call} {rst} {exch} {mycall}", ""},
      {"CQ {mycal}", "unknown placeholder {mycal}"},
      {"CQ {}", "unknown placeholder {}"},
      {"CQ {MYCALL}", "unknown placeholder {MYCALL}"},
      {"CQ {mycall", "a { without its }"},
      {"CQ mycall}", "a } without its {"},
      {"CQ\x1b" "4", "only printable ASCII"},
      {"CQ \xc3\xa4", "only printable ASCII"},
      {std::string(201, 'E'), "longer than 200"},
  };
  for (auto& [tmpl, why] : cases) {
    std::string error = cwTemplateError(tmpl);
    if (why.empty()) EXPECT_EQ(error, "") << tmpl;
    else EXPECT_NE(error.find(why), std::string::npos) << tmpl << ": " << error;
  }
}

TEST(CwSetting, TheTargetIsParsed) {
  const std::pair<std::string, CwTarget> good[] = {
      {"off", {}},
      {"cwdaemon", {true, "127.0.0.1", 6789}},
      {"cwdaemon:192.168.1.20", {true, "192.168.1.20", 6789}},
      {"cwdaemon:127.0.0.1:6790", {true, "127.0.0.1", 6790}},
      {"cwdaemon:shack-pc:6789", {true, "shack-pc", 6789}},
      {"cwdaemon:[::1]:7000", {true, "::1", 7000}},
      {"cwdaemon:[::1]", {true, "::1", 6789}},
      {"winkeyer:/dev/ttyUSB0", {true, "127.0.0.1", 6789, false, "/dev/ttyUSB0"}},
      {"winkeyer:/dev/serial/by-id/usb-FTDI_FT231X_USB_UART_DN0123-if00-port0",
       {true, "127.0.0.1", 6789, false, "/dev/serial/by-id/usb-FTDI_FT231X_USB_UART_DN0123-if00-port0"}},
  };
  for (auto& [value, target] : good) EXPECT_EQ(parseCwSetting(value), target) << value;
  for (const char* bad : {"on", "", "cwdaemon:", "cwdaemon:host:", "cwdaemon::6789", "cwdaemon:h:0",
                          "cwdaemon:h:65536", "cwdaemon:h:67x", "cwdaemon:::1:6789", "cwdaemon:[::1",
                          "cwdaemon:[::1]6789", "cwdaemonx", "winkeyer:", "winkeyer"})
    EXPECT_THROW(parseCwSetting(bad), std::invalid_argument) << bad;
}

struct CwSettings : ::testing::Test {
  TempDir d;
  Program p;
  void load(const std::string& file, std::vector<std::string> args = {}) {
    // What loadSettings sets, afresh (a whole new Program trips GCC 12's maybe-uninitialized
    // false positive in the optimised build).
    p.config = Config{};
    p.platform.printer.settings = PrinterSettings{};
    writeFile(d.path / "kavrin.cfg", file);
    args.insert(args.begin(), {"--dir", d.path.string()});
    loadSettings(p.platform, p.config, parseOptions(args));
  }
  std::string error(const std::string& file, std::vector<std::string> args = {}) {
    try {
      load(file, args);
    } catch (const std::invalid_argument& e) {
      return e.what();
    }
    return "";
  }
};

TEST_F(CwSettings, OffByDefaultWithMessagesForTheContest) {
  load("call = DL0ABC\n");
  EXPECT_FALSE(p.config.cw.on);
  EXPECT_EQ(p.config.cwSpeed, 24);
  EXPECT_EQ(p.config.cwMessages[0], "CQ TEST {mycall} {mycall} TEST");
  EXPECT_EQ(p.config.cwMessages[1], "{call} 5NN {exch}");
}

TEST_F(CwSettings, FileAndCommandLine) {
  load("call = DL0ABC\nexchange = B01\ncw = cwdaemon:127.0.0.1:6790\ncw-speed = 28\ncw-f11 = TU {mycall} TEST\n",
       {"--set", "cw-f12=DE {mycall}", "--set", "cw-speed=30"});
  EXPECT_EQ(p.config.cw, (CwTarget{true, "127.0.0.1", 6790}));
  EXPECT_EQ(p.config.cwSpeed, 30);
  EXPECT_EQ(p.config.cwMessages[2], "TU {mycall} TEST");
  EXPECT_EQ(p.config.cwMessages[3], "DE {mycall}");
}

TEST_F(CwSettings, BadOnesStopTheStart) {
  EXPECT_EQ(error("cw-f9 = CQ {mycal}\n"),
            "kavrin.cfg line 1: cw-f9: unknown placeholder {mycal} (known: {mycall} {call} {exch} {rst})");
  EXPECT_EQ(error("", {"--set", "cw-f10={call} {nr}"}).find("cw-f10: unknown placeholder {nr}"), 0u);
  EXPECT_NE(error("cw-speed = 70\n").find("cw-speed must be a number of words per minute from 5 to 60"),
            std::string::npos);
  EXPECT_NE(error("cw-speed = fast\n").find("cw-speed must be"), std::string::npos);
  EXPECT_NE(error("cw = on\n").find("cw must be off, rig, cwdaemon:HOST:PORT"), std::string::npos);
  EXPECT_EQ(error("cw-f13 = CQ\n"), "kavrin.cfg line 1: unknown setting cw-f13");
  // A keyer that would key a blank for the station's call or exchange.
  EXPECT_EQ(error("cw = cwdaemon\nexchange = B01\n"), "cw-f9 keys {mycall}, but no call is set (call = ...)");
  EXPECT_EQ(error("cw = cwdaemon\ncall = DL0ABC\n"), "cw-f10 keys {exch}, but no exchange is set (exchange = ...)");
  EXPECT_EQ(error("call = DL0ABC\n"), ""); // the keyer off needs neither
  EXPECT_EQ(error("cw = cwdaemon\n", {"check"}), ""); // nor a command, which keys nothing
}

TEST_F(CwSettings, TheWinkeyersOwn) {
  load("call = DL0ABC\nexchange = B01\ncw = winkeyer:/dev/ttyUSB0\n");
  EXPECT_EQ(p.config.cw.winkeyer, "/dev/ttyUSB0");
  EXPECT_FALSE(p.config.winkeyerPot);
  load("call = DL0ABC\nexchange = B01\ncw = winkeyer:/dev/ttyUSB0\nwinkeyer-pot = on\n");
  EXPECT_TRUE(p.config.winkeyerPot);
  EXPECT_EQ(error("winkeyer-pot = yes\n"), "kavrin.cfg line 1: winkeyer-pot must be on or off");
  // cwdaemon's speed steps and prosigns are the WinKeyer's commands; a sign with neither is refused.
  const std::string station = "call = DL0ABC\nexchange = B01\n";
  EXPECT_EQ(error(station + "cw = winkeyer:/dev/ttyUSB0\ncw-f11 = TU+ {mycall}- * = < ( ! & >\n"), "");
  EXPECT_EQ(error(station + "cw = winkeyer:/dev/ttyUSB0\ncw-f12 = {mycall} ~\n"),
            "cw-f12 keys \"~\", which a WinKeyer has no sign for");
  EXPECT_EQ(error(station + "cw = cwdaemon\ncw-f12 = {mycall} ~\n"), ""); // cwdaemon has one
  // A placeholder's name is no sign it keys.
  EXPECT_EQ(error(station + "cw = winkeyer:/dev/ttyUSB0\ncw-f10 = {call} {rst} {exch}\n"), "");
}

TEST_F(CwSettings, ABadMessageIsExitStatusTwo) {
  writeFile(d.path / "kavrin.cfg", "cw-f9 = CQ {foo}\n");
  // The settings fail before the terminal is looked at.
  ProgramRun r = runProgram({KAVRIN_BINARY, "--dir", d.path.string()}, d.path);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("cw-f9: unknown placeholder {foo}"), std::string::npos) << r.err;
}

// ---- the bytes of each request, against a socket of the test -----------------------------

struct Keyer : ::testing::Test {
  UdpPeer daemon;
  CwKeyer k;
  ~Keyer() override { closeKeyer(k); }
  void open(int speed = 24) {
    openKeyer(k, {true, "127.0.0.1", daemon.port}, speed, 0);
    ASSERT_GE(k.fd, 0);
  }
};

TEST_F(Keyer, EachRequestSendsItsBytes) {
  open();
  EXPECT_EQ(daemon.receiveAll(), (std::vector<std::string>{esc + "224"})); // the speed, at once
  ASSERT_TRUE(sendCwText(k, "CQ TEST DL0ABC", 1000));
  EXPECT_EQ(daemon.receiveAll(), (std::vector<std::string>{esc + "224", esc + "h1", "CQ TEST DL0ABC"}));
  EXPECT_TRUE(k.sending);
  ASSERT_TRUE(setCwSpeed(k, 26));
  EXPECT_EQ(daemon.receiveAll(), (std::vector<std::string>{esc + "226"}));
  // A new message while one is keyed stops that one first.
  ASSERT_TRUE(sendCwText(k, "TU", 1100));
  EXPECT_EQ(daemon.receiveAll(), (std::vector<std::string>{esc + "4", esc + "226", esc + "h2", "TU"}));
  ASSERT_TRUE(abortCw(k));
  EXPECT_EQ(daemon.receiveAll(), (std::vector<std::string>{esc + "4"}));
  EXPECT_FALSE(k.sending);
}

// A peer that sends more in one turn than any request is answered with gets a socket of the
// keyer's that it does not know; cwdaemon's own port is kept.
TEST_F(Keyer, AFloodOfRepliesRenewsTheSocket) {
  open();
  daemon.receiveAll();
  ASSERT_TRUE(sendCwText(k, "CQ", 0));
  daemon.receiveAll();
  const sockaddr_in flooded = daemon.from;
  for (int i = 0; i < 3 * cwReadMax; ++i) daemon.reply("h7\r\n"); // no reply of ours
  ASSERT_TRUE(waitReadable(k.fd, 1000));
  EXPECT_EQ(pollKeyer(k, 10), CwNews::None);
  ASSERT_GE(k.fd, 0);
  EXPECT_TRUE(k.sending);
  daemon.from = flooded;
  daemon.reply("h7\r\n");
  EXPECT_FALSE(waitReadable(k.fd, 50)) << "the flooded socket is gone";
  // The message's reply is asked for again at once, from the new socket.
  EXPECT_EQ(pollKeyer(k, 20), CwNews::None);
  auto d = daemon.receive();
  ASSERT_TRUE(d);
  EXPECT_EQ(*d, esc + "h1");
  EXPECT_NE(daemon.from.sin_port, flooded.sin_port);
  daemon.reply("h1\r\n");
  ASSERT_TRUE(waitReadable(k.fd, 1000));
  EXPECT_EQ(pollKeyer(k, 30), CwNews::Ended);
}

// Idle, cwdaemon is sent the speed it has, which keys nothing, every cwProbeMs; while a
// message is keyed its reply is asked for instead.
TEST_F(Keyer, IdleTheSpeedIsSentEveryProbe) {
  open();
  daemon.receiveAll();
  EXPECT_EQ(pollKeyer(k, cwProbeMs - 1), CwNews::None);
  EXPECT_EQ(daemon.receiveAll(), std::vector<std::string>{});
  pollKeyer(k, cwProbeMs);
  EXPECT_EQ(daemon.receiveAll(), std::vector<std::string>{esc + "224"});
  EXPECT_EQ(keyerWait(k).dueAtMs, 2 * cwProbeMs);
  ASSERT_TRUE(sendCwText(k, "CQ", 2 * cwProbeMs));
  daemon.receiveAll();
  pollKeyer(k, 2 * cwProbeMs + cwReplyAskMs);
  EXPECT_EQ(daemon.receiveAll(), std::vector<std::string>{esc + "h1"});
}

TEST_F(Keyer, SpeedStaysInCwdaemonsRange) {
  open(99);
  EXPECT_EQ(k.speed, 60);
  setCwSpeed(k, 3);
  EXPECT_EQ(k.speed, 5);
  EXPECT_EQ(daemon.receiveAll(), (std::vector<std::string>{esc + "260", esc + "25"}));
}

TEST_F(Keyer, TheReplyOfTheMessageEndsIt) {
  open();
  daemon.receiveAll();
  sendCwText(k, "CQ", 0);
  sendCwText(k, "TU", 0); // replaces the CQ: its reply and cwdaemon's "break" end nothing
  daemon.receiveAll();
  daemon.reply("break\r\n");
  daemon.reply("h1\r\n");
  ASSERT_TRUE(waitReadable(k.fd, 1000));
  EXPECT_EQ(pollKeyer(k, 10), CwNews::None);
  EXPECT_TRUE(k.sending);
  EXPECT_EQ(k.link, CwLink::Ready);
  daemon.reply("h2\r\n");
  ASSERT_TRUE(waitReadable(k.fd, 1000));
  EXPECT_EQ(pollKeyer(k, 20), CwNews::Ended);
  EXPECT_FALSE(k.sending);
  EXPECT_EQ(k.lastReply, "h2");
  EXPECT_EQ(pollKeyer(k, 30), CwNews::None); // nothing waits
}

// A daemon that is alive and silent is asked for the reply about once a second and keeps the
// deadline of the message.
TEST_F(Keyer, AReplyOverdueIsNoAnswer) {
  open();
  sendCwText(k, "TEST", 5000);
  daemon.receiveAll();
  // TEST at 24 WPM is well under two seconds of keying; the deadline allows for much more.
  EXPECT_GT(cwReplyDeadline(k), 5000 + 2000);
  const double deadline = cwReplyDeadline(k);
  EXPECT_EQ(pollKeyer(k, 5999), CwNews::None);
  EXPECT_EQ(daemon.receiveAll(), std::vector<std::string>{});
  EXPECT_EQ(pollKeyer(k, 6000), CwNews::None);
  EXPECT_EQ(pollKeyer(k, 6500), CwNews::None);
  EXPECT_EQ(pollKeyer(k, 7000), CwNews::None);
  EXPECT_EQ(daemon.receiveAll(), (std::vector<std::string>{esc + "h1", esc + "h1"}));
  EXPECT_EQ(cwReplyDeadline(k), deadline);
  EXPECT_EQ(pollKeyer(k, cwReplyDeadline(k) - 1), CwNews::None);
  EXPECT_EQ(pollKeyer(k, cwReplyDeadline(k) + 1), CwNews::NoAnswer);
  EXPECT_EQ(k.link, CwLink::NoAnswer);
  EXPECT_FALSE(k.sending);
}

TEST_F(Keyer, SlowingDownWhileKeyedMovesTheDeadline) {
  open(40);
  sendCwText(k, "CQ TEST DL0ABC DL0ABC TEST", 0);
  const double fast = cwReplyDeadline(k);
  setCwSpeed(k, 20);
  EXPECT_GT(cwReplyDeadline(k), fast);
  setCwSpeed(k, 50); // the part keyed slowly stays slow
  EXPECT_GT(cwReplyDeadline(k), fast);
  // A text that slows itself down with cwdaemon's "-" signs.
  sendCwText(k, "CQ", 0);
  const double plain = cwReplyDeadline(k);
  sendCwText(k, "CQ-----", 0);
  EXPECT_EQ(k.slowestSpeed, 40);
  EXPECT_GT(cwReplyDeadline(k), plain);
}

TEST(KeyerLink, NothingListeningIsRefused) {
  CwKeyer k;
  openKeyer(k, {true, "127.0.0.1", freeLoopbackPort()}, 24, 0);
  ASSERT_GE(k.fd, 0);
  // The port unreachable of the speed request comes back on the socket.
  for (int i = 0; i < 50 && k.link != CwLink::Refused; ++i) {
    waitReadable(k.fd, 20);
    pollKeyer(k, 0);
  }
  EXPECT_EQ(k.link, CwLink::Refused);
  // A message goes out (the daemon may have come since) and is refused in its turn.
  ASSERT_TRUE(sendCwText(k, "CQ", 0));
  CwNews news = CwNews::None;
  for (int i = 0; i < 50 && news == CwNews::None; ++i) {
    waitReadable(k.fd, 20);
    news = pollKeyer(k, 0);
  }
  EXPECT_EQ(news, CwNews::Refused);
  EXPECT_FALSE(k.sending);
  closeKeyer(k);
  EXPECT_EQ(k.fd, -1);
}

TEST(KeyerLink, OffOpensNothing) {
  CwKeyer k;
  openKeyer(k, {}, 24, 0);
  EXPECT_EQ(k.fd, -1);
  EXPECT_EQ(k.link, CwLink::Off);
  EXPECT_FALSE(sendCwText(k, "CQ", 0));
  EXPECT_EQ(pollKeyer(k, 0), CwNews::None);
}

// ---- the CW keys of the logger --------------------------------------------------------------

struct CwKeys : ::testing::Test {
  UdpPeer daemon;
  Harness h;
  CwKeys() {
    h.p.config.cw = {true, "127.0.0.1", daemon.port};
    h.p.config.sentExchange = "B01";
  }
  std::string state() { return h.text(24, 60, 21); }
  // Idle turns of the loop, from a hook, until row 24 shows `shown`: each once the keyer's
  // socket has news, or after the loop's clock has moved on by `stepMs` when it has none.
  bool keyerShows(std::string_view shown, double stepMs = cwReplyAskMs, int turns = 100) {
    for (int turn = 0; turn < turns && state() != shown; ++turn) {
      if (!waitReadable(h.p.keyer.fd, 20)) h.elapse(stepMs);
      loopTurn(h.p, std::nullopt);
    }
    return state() == shown;
  }
  // The datagrams of a message, without the speed and reply requests before it.
  std::vector<std::string> texts() {
    std::vector<std::string> t;
    for (std::string& d : daemon.receiveAll(50))
      if (d.empty() || d[0] != '\x1b') t.push_back(d);
    return t;
  }
};

TEST_F(CwKeys, FunctionKeysSendTheirMessages) {
  h.key(keyUp).at([&] {
    EXPECT_EQ(daemon.receiveAll(50), (std::vector<std::string>{esc + "224"}));
    EXPECT_EQ(state(), " CW 24 WPM IDLE      ");
  });
  h.key(keyF9).at([&] {
    EXPECT_EQ(daemon.receiveAll(50), (std::vector<std::string>{esc + "224", esc + "h1", "CQ TEST DL0ABC DL0ABC TEST"}));
    EXPECT_EQ(state(), " CW 24 WPM SENDING   ");
    EXPECT_EQ(h.cell(24, 60).bg, 4);
    EXPECT_EQ(h.cell(24, 59).ch, ' '); // column 59 stays blank
  });
  h.type("ok1xyz").key(keyF10).at([&] { EXPECT_EQ(texts(), std::vector<std::string>{"OK1XYZ 5NN B01"}); });
  h.key(keyEnter).key(keyF11).at([&] { EXPECT_EQ(texts(), std::vector<std::string>{"TU DL0ABC"}); });
  h.key(keyF12).at([&] {
    EXPECT_EQ(texts(), std::vector<std::string>{"DL0ABC"});
    daemon.reply("h4\r\n");
    waitReadable(h.p.keyer.fd, 1000);
  });
  h.key(keyUp).at([&] {
    EXPECT_EQ(state(), " CW 24 WPM IDLE      ");
    EXPECT_EQ(h.cell(24, 60).bg, 0);
  });
  h.run();
  EXPECT_EQ(h.p.entry.entryField, EntryField::RstSent); // the keys leave the entry where it is
}

// For desktops that take F10 and F11 (GNOME Terminal: its menu and full screen).
TEST_F(CwKeys, SecondKeysSendTheSameMessages) {
  const std::pair<KeyCode, std::string> cases[] = {{keyShiftF(9), "CQ TEST DL0ABC DL0ABC TEST"},
                                                   {keyInsert, "OK1XYZ 5NN B01"},
                                                   {keyShiftF11, "TU DL0ABC"},
                                                   {keyShiftF12, "DL0ABC"}};
  h.type("ok1xyz");
  for (const auto& [key, text] : cases)
    h.key(key).at([&, key, text] { EXPECT_EQ(texts(), std::vector<std::string>{text}) << key; });
  h.run();
  EXPECT_EQ(h.p.entry.callText, "OK1XYZ"); // no key of them typed into the call
}

TEST_F(CwKeys, TheReportSentIsTheOneTyped) {
  h.p.config.cwMessages[1] = "{call} {rst}";
  h.type("ok1xyz").key(keyF10).at([&] { EXPECT_EQ(texts(), std::vector<std::string>{"OK1XYZ 5NN"}); });
  h.key(keyEnter).type("579").key(keyF10).at([&] { EXPECT_EQ(texts(), std::vector<std::string>{"OK1XYZ 57N"}); });
  h.key(keyEnter).key(keyF10).at([&] { EXPECT_EQ(texts(), std::vector<std::string>{"OK1XYZ 57N"}); });
  h.run();
}

TEST_F(CwKeys, PgUpAndPgDnChangeTheSpeed) {
  h.p.config.cwSpeed = 58;
  h.keys({keyPgUp, keyPgUp}).at([&] {
    EXPECT_EQ(daemon.receiveAll(50), (std::vector<std::string>{esc + "258", esc + "260", esc + "260"}));
    EXPECT_EQ(state(), " CW 60 WPM IDLE      ");
  });
  h.key(keyPgDn).at([&] { EXPECT_EQ(daemon.receiveAll(50), (std::vector<std::string>{esc + "258"})); });
  h.run();
  EXPECT_EQ(h.p.keyer.speed, 58);
}

TEST_F(CwKeys, EscWhileSendingOnlyStopsTheSending) {
  h.type("ok1xyz").key(keyEnter).key(keyF10).at([&] { daemon.receiveAll(50); });
  h.key(keyEsc).at([&] {
    EXPECT_EQ(daemon.receiveAll(50), (std::vector<std::string>{esc + "4"}));
    EXPECT_EQ(state(), " CW 24 WPM IDLE      ");
    EXPECT_EQ(h.p.entry.entryField, EntryField::RstSent); // the entry is not abandoned
    EXPECT_EQ(h.p.entry.callText, "OK1XYZ");
  });
  h.key(keyEsc).at([&] { EXPECT_EQ(h.p.entry.entryField, EntryField::Call); }); // now the usual Esc
  bool stayed = false;
  h.key(keyF9).key(keyEsc).key(keyUp).at([&] { stayed = true; }); // not left
  h.key(keyEsc);
  h.run();
  EXPECT_TRUE(stayed);
  EXPECT_EQ(h.exitStatus, 0);
}

TEST_F(CwKeys, EscAfterTheReplyActsAsAlways) {
  h.key(keyF9).at([&] {
    daemon.receiveAll(50);
    daemon.reply("h1\r\n");
    waitReadable(h.p.keyer.fd, 1000);
  });
  h.key(keyEsc);
  h.run();
  EXPECT_EQ(h.exitStatus, 0);
  EXPECT_EQ(daemon.receiveAll(50), std::vector<std::string>{}); // no abort was needed
}

TEST_F(CwKeys, LeavingStopsTheSending) {
  // However the run ends (here the script runs out while a message is keyed).
  h.key(keyF9).at([&] { daemon.receiveAll(50); });
  h.run();
  EXPECT_EQ(daemon.receiveAll(50), (std::vector<std::string>{esc + "4"}));
  EXPECT_EQ(h.p.keyer.fd, -1);
}

TEST_F(CwKeys, EscInTheErrorBoxStopsTheSendingFirst) {
  // The checks of Enter cannot read the prefix table.
  h.key(keyF9).type("DL1ABC").at([&] { h.failOpen("supplied/PRFX.TXT"); });
  h.key(keyEnter).at([&] {
    EXPECT_EQ(h.text(13, 7, 4), "║   ");
    daemon.receiveAll(50);
  });
  h.key(keyEsc).at([&] { EXPECT_EQ(daemon.receiveAll(50), (std::vector<std::string>{esc + "4"})); });
  h.key(keyEsc);
  h.run();
  EXPECT_EQ(h.exitStatus, 1);
}

TEST_F(CwKeys, RestartsAndRedrawsKeepTheKeyer) {
  int fd = -1;
  h.key(keyUp).at([&] { fd = h.p.keyer.fd; }).key(keyAltH).key(keyPgUp).at([&] {
    EXPECT_EQ(h.p.keyer.fd, fd);
    EXPECT_EQ(state(), " CW 26 WPM IDLE      ");
  });
  h.key(keyAltF(2)).at([&] { EXPECT_EQ(state(), " CW 26 WPM IDLE      "); }); // the screen drawn anew
  h.run();
}

TEST_F(CwKeys, NoDaemonIsShownAndTheContestGoesOn) {
  h.p.config.cw.port = freeLoopbackPort();
  // The port unreachable of the speed request comes back on the socket.
  h.at([&] {
    ASSERT_TRUE(keyerShows(" CW 24 WPM NO DAEMON ")) << state();
    EXPECT_EQ(h.cell(24, 60).bg, 14);
  });
  h.key(keyF9).at([&] {
    ASSERT_TRUE(keyerShows(" CW 24 WPM NO DAEMON ")) << state();
    EXPECT_EQ(h.message(), "CWDAEMON NOT RUNNING...    ");
    EXPECT_EQ(h.tones().back(), (Tone{500, 2}));
    EXPECT_EQ(state(), " CW 24 WPM NO DAEMON ");
  });
  h.qso("OK1XYZ");
  h.run();
  EXPECT_EQ(h.file("160.txt").size(), 71u);
}

// A connected UDP socket hears of a closed port only from a datagram it sends; the reply is
// asked for again while a message is keyed, so a daemon that ends shows within two seconds.
TEST_F(CwKeys, ADaemonThatEndsMidMessageIsNoDaemonWithinTwoSeconds) {
  h.p.config.cwSpeed = 10; // the CQ keys for half a minute
  double closedAt = 0, shownAfter = -1;
  h.key(keyF9).at([&] {
    daemon.receiveAll(50);
    EXPECT_EQ(state(), " CW 10 WPM SENDING   ");
    daemon.close();
    closedAt = monotonicMs(h.p.platform);
    // Turns of the loop 50 ms of its clock apart, or sooner when the socket has news.
    if (keyerShows(" CW 10 WPM NO DAEMON ", 50)) shownAfter = monotonicMs(h.p.platform) - closedAt;
  });
  h.run();
  ASSERT_GE(shownAfter, 0) << state();
  EXPECT_LT(shownAfter, 2000);
  EXPECT_EQ(h.message(), "CWDAEMON NOT RUNNING...    ");
  EXPECT_EQ(h.tones().back(), (Tone{500, 2}));
}

// A message that went out ends the keyer's own failure message; a message of the entry stays.
TEST_F(CwKeys, AGoodSendClearsTheKeyersFailureMessage) {
  h.p.keyer.link = CwLink::NoHost;
  h.key(keyF9).at([&] {
    EXPECT_EQ(h.message(), "CW HOST NOT FOUND...       ");
    h.p.keyer.link = CwLink::Off; // the host is found now
    startKeyer(h.p);
  });
  h.key(keyF9).at([&] {
    EXPECT_EQ(state(), " CW 24 WPM SENDING   ");
    EXPECT_EQ(h.message(), std::string(27, ' '));
  });
  h.type("ab").key(keyEnter).at([&] { EXPECT_EQ(h.message(), "THIS IS NOT A CALL, HI...  "); });
  h.key(keyF12).at([&] { EXPECT_EQ(h.message(), "THIS IS NOT A CALL, HI...  "); });
  h.run();
}

TEST_F(CwKeys, NoAnswerIsShown) {
  h.key(keyF9).at([&] { h.p.keyer.sentAt -= 600000; }).key(keyUp).at([&] {
    EXPECT_EQ(h.message(), "CWDAEMON DOES NOT ANSWER...");
    EXPECT_EQ(state(), " CW 24 WPM NO ANSWER ");
  });
  h.run();
}

TEST_F(CwKeys, AHostThatDidNotResolveIsShown) {
  h.p.keyer.link = CwLink::NoHost; // as the start leaves it (no name is looked up in a test)
  h.key(keyUp).at([&] { EXPECT_EQ(state(), " CW 24 WPM NO HOST   "); });
  h.key(keyF9).at([&] { EXPECT_EQ(h.message(), "CW HOST NOT FOUND...       "); });
  h.qso("OK1XYZ");
  h.run();
  EXPECT_EQ(h.file("160.txt").size(), 71u);
}

// "5NN B01" to nobody: a message that keys the call waits for a call to be typed.
TEST_F(CwKeys, AMessageOfTheCallIsNotSentWithoutOne) {
  h.key(keyUp).at([&] {
    daemon.receiveAll(50);
    h.tones().clear();
  });
  h.key(keyF10).at([&] {
    EXPECT_EQ(h.message(), "NO CALL TYPED FOR THIS KEY ");
    EXPECT_EQ(h.tones(), (std::vector<Tone>{{3000, 0.5}, {0, 0.8}, {3000, 0.5}, {0, 0.8}, {3000, 0.5}, {0, 0.8},
                                            {3000, 0.5}}));
    EXPECT_EQ(daemon.receiveAll(50), std::vector<std::string>{});
    EXPECT_EQ(state(), " CW 24 WPM IDLE      ");
  });
  h.key(keyF9).at([&] { EXPECT_EQ(texts(), std::vector<std::string>{"CQ TEST DL0ABC DL0ABC TEST"}); });
  h.type("ok1xyz").key(keyF10).at([&] { EXPECT_EQ(texts(), std::vector<std::string>{"OK1XYZ 5NN B01"}); });
  h.run();
}

TEST_F(CwKeys, AnEmptyMessageIsNotSent) {
  h.p.config.cwMessages[1] = "";
  h.key(keyF10).at([&] {
    EXPECT_EQ(h.message(), "NO TEXT FOR THIS CW KEY... ");
    EXPECT_EQ(texts(), std::vector<std::string>{});
  });
  h.run();
}

TEST(CwKeysOff, NothingChanges) {
  Harness h;
  std::string before;
  std::vector<Tone> tones;
  h.type("OK1").key(keyUp).at([&] {
    before = screenDump(h.p.platform.console);
    tones = h.tones();
  });
  h.keys({keyF9, keyF10, keyF11, keyF12, keyPgUp, keyPgDn, keyAltR, keyCtrlR, keyAltK, keyCtrlK}).key(keyUp).at([&] {
    EXPECT_EQ(currentMode(h.p), Mode::EntryLine);
    EXPECT_EQ(screenDump(h.p.platform.console), before);
    EXPECT_EQ(h.tones(), tones);
    EXPECT_EQ(h.text(24, 59, 22), std::string(22, ' '));
  });
  h.keys({keyEsc, keyEsc}).expectEnd(); // the typed call cleared, then the end
  h.run();
  EXPECT_EQ(h.exitStatus, 0);
  EXPECT_EQ(h.p.keyer.fd, -1);
}

} // namespace
} // namespace kavrin::test
