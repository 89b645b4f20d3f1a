// cwdaemon_test.cpp -- the keyer against the real cwdaemon, started by the test in the
// foreground on a free port with its null keying device and no sound, stopped by its process
// id. The keyer talks to it on 127.0.0.1 only.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "tests/harness.h"
#include "tests/udp_peer.h"

namespace kavrin::test {
namespace {

std::string cwdaemonBinary() {
  std::vector<std::string> dirs = {"/usr/sbin", "/usr/local/sbin", "/sbin"};
  if (const char* path = std::getenv("PATH")) {
    std::string all = path;
    for (size_t at = 0; at <= all.size();) {
      size_t colon = all.find(':', at);
      if (colon == std::string::npos) colon = all.size();
      dirs.push_back(all.substr(at, colon - at));
      at = colon + 1;
    }
  }
  for (const std::string& d : dirs) {
    std::string candidate = d + "/cwdaemon";
    if (!d.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

struct Daemon {
  TempDir dir;
  std::string binary;
  pid_t pid = -1;
  int port = 0;

  explicit Daemon(const std::string& program) : binary(program), port(freeLoopbackPort()) { start(); }
  // On the same port again after stop().
  void start() {
    std::string out = (dir.path / "cwdaemon.out").string();
    std::string portText = std::to_string(port);
    pid = fork();
    if (pid == 0) {
      int in = ::open("/dev/null", O_RDONLY);
      int log = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (in < 0 || log < 0) _exit(126);
      ::dup2(in, 0);
      ::dup2(log, 1);
      ::dup2(log, 2);
      // Foreground, null keying device, no sound, the test's port; what it does goes to the log.
      ::execl(binary.c_str(), binary.c_str(), "-n", "-d", "null", "-x", "n", "-y", "i", "-p", portText.c_str(),
              static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  void stop() {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      int status = 0;
      ::waitpid(pid, &status, 0);
    }
    pid = -1;
  }
  ~Daemon() { stop(); }
  std::string log() const { return readFile(dir.path / "cwdaemon.out"); }
};

// Polls until the message ends (or the time is up); the news that ended it.
CwNews awaitEnd(CwKeyer& k, int timeoutMs) {
  const double until = hostMonotonicMs() + timeoutMs;
  while (hostMonotonicMs() < until) {
    waitReadable(k.fd, 20);
    CwNews news = pollKeyer(k, hostMonotonicMs());
    if (news != CwNews::None) return news;
  }
  return CwNews::None;
}

// cwdaemon takes a moment to open its port: a short message is sent until one is answered.
bool awaitDaemon(CwKeyer& k) {
  for (int attempt = 0; attempt < 50; ++attempt) {
    if (sendCwText(k, "E", hostMonotonicMs()) && awaitEnd(k, 1000) == CwNews::Ended) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

struct WithCwdaemon : ::testing::Test {
  std::unique_ptr<Daemon> daemon;
  CwKeyer k;
  void SetUp() override {
    std::string binary = cwdaemonBinary();
    if (binary.empty()) GTEST_SKIP() << "cwdaemon is not installed (Debian package cwdaemon)";
    daemon = std::make_unique<Daemon>(binary);
    openKeyer(k, {true, "127.0.0.1", daemon->port}, 40, hostMonotonicMs());
    ASSERT_GE(k.fd, 0);
    ASSERT_TRUE(awaitDaemon(k)) << daemon->log();
  }
  void TearDown() override { closeKeyer(k); }
};

TEST_F(WithCwdaemon, ItRepliesOnceTheTextHasBeenKeyed) {
  const double start = hostMonotonicMs();
  ASSERT_TRUE(sendCwText(k, "TEST", start));
  EXPECT_EQ(awaitEnd(k, 5000), CwNews::Ended) << daemon->log();
  const double took = hostMonotonicMs() - start;
  // TEST is 21 units, 630 ms at 40 WPM; the reply comes when the last sign has been keyed.
  EXPECT_GT(took, 450) << "the reply came before the text was keyed";
  EXPECT_LT(took, cwKeyingMs(4, 40) + 10000); // only that it came: a loaded machine is slow
  EXPECT_EQ(k.lastReply, "h" + std::to_string(k.serial));
  EXPECT_EQ(k.link, CwLink::Ready);
}

// The reply asked for again while a message is keyed comes once, when the text has been keyed.
TEST_F(WithCwdaemon, TheReplyAskedAgainComesOnceTheTextHasBeenKeyed) {
  const double start = hostMonotonicMs();
  ASSERT_TRUE(sendCwText(k, "TEST TEST TEST", start)); // about 2.4 seconds at 40 WPM
  EXPECT_EQ(awaitEnd(k, 15000), CwNews::Ended) << daemon->log();
  EXPECT_GT(hostMonotonicMs() - start, 2000) << "the reply came before the text was keyed";
  EXPECT_FALSE(waitReadable(k.fd, 300)) << "a second reply came";
  ASSERT_TRUE(sendCwText(k, "E", hostMonotonicMs()));
  EXPECT_EQ(awaitEnd(k, 10000), CwNews::Ended);
  EXPECT_EQ(k.lastReply, "h" + std::to_string(k.serial));
}

// cwdaemon stopped by its process id in the middle of a message: the keyer says so at once.
TEST_F(WithCwdaemon, ADaemonStoppedMidMessageIsRefusedWithinTwoSeconds) {
  ASSERT_TRUE(sendCwText(k, "TEST TEST TEST TEST TEST", hostMonotonicMs()));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  daemon->stop();
  // Long before the rest of the message would have been keyed (the two seconds of the keyer's
  // own clock are held by the keyer tests; a loaded machine may take longer here).
  EXPECT_EQ(awaitEnd(k, 8000), CwNews::Refused);
  EXPECT_EQ(k.link, CwLink::Refused);
}

TEST_F(WithCwdaemon, AbortStopsALongMessageAtOnce) {
  setCwSpeed(k, 20);
  // About 30 seconds of keying at 20 WPM.
  ASSERT_TRUE(sendCwText(k, "CQ TEST DL0ABC DL0ABC TEST CQ TEST DL0ABC DL0ABC TEST CQ TEST DL0ABC", hostMonotonicMs()));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(abortCw(k));
  for (int i = 0; i < 250 && k.lastReply != "break"; ++i) { // cwdaemon's "break", polled for
    waitReadable(k.fd, 20);
    pollKeyer(k, hostMonotonicMs());
  }
  EXPECT_EQ(k.lastReply, "break");
  // The next message is keyed at once, not after the rest of the long one.
  setCwSpeed(k, 40);
  const double start = hostMonotonicMs();
  ASSERT_TRUE(sendCwText(k, "E", start));
  EXPECT_EQ(awaitEnd(k, 10000), CwNews::Ended);
  EXPECT_LT(hostMonotonicMs() - start, 10000); // the rest of the long one would take 25 seconds
}

TEST_F(WithCwdaemon, ANewMessageReplacesTheOneBeingKeyed) {
  setCwSpeed(k, 20);
  ASSERT_TRUE(sendCwText(k, "CQ TEST DL0ABC DL0ABC TEST CQ TEST DL0ABC DL0ABC TEST", hostMonotonicMs()));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  setCwSpeed(k, 40);
  const double start = hostMonotonicMs();
  ASSERT_TRUE(sendCwText(k, "TU", start)); // the abort, then the new message and its reply request
  EXPECT_EQ(awaitEnd(k, 10000), CwNews::Ended) << daemon->log();
  EXPECT_LT(hostMonotonicMs() - start, 10000); // the rest of the long one would take 20 seconds
  EXPECT_EQ(k.lastReply, "h" + std::to_string(k.serial));
}

// Idle, the keyer sends cwdaemon the speed it has every cwProbeMs of the loop's clock: a
// daemon that ends is NO DAEMON within five seconds, one started again is IDLE again, and no
// key is needed for either.
TEST_F(WithCwdaemon, TheLoggerSeesADaemonEndAndComeBackWhileIdle) {
  closeKeyer(k);
  Harness h;
  h.p.config.cw = {true, "127.0.0.1", daemon->port};
  auto state = [&] { return h.text(24, 60, 21); };
  // Idle turns, each once the socket has news, or after 100 ms of the loop's clock without.
  double waited = 0;
  auto shows = [&](std::string_view shown, int turns) {
    waited = 0;
    for (int turn = 0; turn < turns && state() != shown; ++turn) {
      if (!waitReadable(h.p.keyer.fd, 50)) {
        h.elapse(100);
        waited += 100;
      }
      loopTurn(h.p, std::nullopt);
    }
    return state() == shown;
  };
  h.key(keyUp).at([&] {
    EXPECT_EQ(state(), " CW 24 WPM IDLE      ");
    daemon->stop();
    ASSERT_TRUE(shows(" CW 24 WPM NO DAEMON ", 100)) << state();
    EXPECT_LE(waited, 5000);
    EXPECT_EQ(h.message(), std::string(27, ' ')) << "nothing was lost: no message, no tone";
    daemon->start(); // it takes a moment to listen: its probes are refused until then
    ASSERT_TRUE(shows(" CW 24 WPM IDLE      ", 400)) << state() << "\n" << daemon->log();
  });
  h.key(keyF9).at([&] { EXPECT_EQ(state(), " CW 24 WPM SENDING   "); });
  h.run();
}

TEST_F(WithCwdaemon, TheLoggerKeysF9AndEscStopsIt) {
  closeKeyer(k);
  Harness h;
  h.p.config.cw = {true, "127.0.0.1", daemon->port};
  h.p.config.cwSpeed = 50;
  h.p.config.cwMessages[0] = "{mycall}"; // about 1.7 seconds
  h.p.config.cwMessages[2] = "CQ TEST {mycall} {mycall} TEST CQ TEST {mycall} {mycall} TEST";
  double sent = 0;
  auto awaitReply = [&](int timeoutMs) {
    waitReadable(h.p.keyer.fd, timeoutMs);
    return hostMonotonicMs() - sent;
  };
  h.key(keyF9).at([&] {
    sent = hostMonotonicMs();
    EXPECT_EQ(h.text(24, 60, 21), " CW 50 WPM SENDING   ");
    EXPECT_GT(awaitReply(10000), 1000); // once DL0ABC has been keyed
  });
  h.key(keyUp).at([&] {
    EXPECT_EQ(h.text(24, 60, 21), " CW 50 WPM IDLE      ");
    EXPECT_EQ(h.p.keyer.link, CwLink::Ready);
  });
  // Esc in the middle of the long F11 message; then F9 is keyed at once, not after the rest.
  h.type("ok1xyz").key(keyEnter).key(keyF11).key(keyEsc).at([&] {
    EXPECT_FALSE(h.p.keyer.sending);
    EXPECT_EQ(h.p.entry.entryField, EntryField::RstSent); // Esc only stopped the sending
    awaitReply(2000);                   // cwdaemon's "break"
  });
  h.key(keyUp).at([&] { EXPECT_EQ(h.p.keyer.lastReply, "break"); });
  h.key(keyF9).at([&] {
    sent = hostMonotonicMs();
    EXPECT_LT(awaitReply(20000), 10000); // not after the rest of the long F11 message (12 s)
  });
  h.key(keyUp).at([&] { EXPECT_EQ(h.text(24, 60, 21), " CW 50 WPM IDLE      "); });
  h.run();
}

// The texts cwdaemon was given to key, in order, from its log.
std::vector<std::string> keyedTexts(const Daemon& d) {
  std::vector<std::string> texts;
  const std::string log = d.log();
  const std::string mark = "II: request: \"";
  for (size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1)) {
    const size_t from = at + mark.size();
    texts.push_back(log.substr(from, log.find("\"\n", from) - from));
  }
  return texts;
}

// Turns of the loop without a key until the keyer has keyed all it was given.
bool keyAll(Harness& h, int timeoutMs = 30000) {
  const double until = hostMonotonicMs() + timeoutMs;
  while (hostMonotonicMs() < until) {
    if (!keyerBusy(h.p)) return true;
    waitReadable(h.p.keyer.fd, 50);
    loopTurn(h.p, std::nullopt);
  }
  return false;
}

struct RunWithCwdaemon : WithCwdaemon {
  Harness h;
  void SetUp() override {
    WithCwdaemon::SetUp();
    if (IsSkipped()) return;
    closeKeyer(k);
    h.p.config.cw = {true, "127.0.0.1", daemon->port};
    h.p.config.cwSpeed = 60;
    h.p.config.sentExchange = "B01";
    h.p.config.esm = true;
  }
};

// A run QSO: the exchange waits behind the CQ being keyed, TU follows the stored QSO.
TEST_F(RunWithCwdaemon, TheStepsOfARunGoOutInOrder) {
  h.key(keyUp).at([&] { ASSERT_TRUE(keyAll(h)); });
  h.key(keyEnter).type("dl1abc").key(keyEnter).at([&] {
    EXPECT_FALSE(h.p.keyerRun.queued.empty()) << "the CQ is keyed still";
    ASSERT_TRUE(keyAll(h)) << daemon->log();
  });
  h.keys({keyEnter, keyEnter, keyEnter}).at([&] { ASSERT_TRUE(keyAll(h)); });
  h.key(keyAltR).type("ok1xyz").key(keyEnter).at([&] { ASSERT_TRUE(keyAll(h)); });
  h.keys({keyEnter, keyEnter, keyEnter}).at([&] { ASSERT_TRUE(keyAll(h)); });
  h.run();
  const std::vector<std::string> all = keyedTexts(*daemon);
  ASSERT_GE(all.size(), 5u) << daemon->log();
  EXPECT_EQ(std::vector<std::string>(all.end() - 5, all.end()),
            (std::vector<std::string>{"CQ TEST DL0ABC DL0ABC TEST", "DL1ABC 5NN B01", "TU DL0ABC", "DL0ABC", "5NN B01"}));
}

TEST_F(RunWithCwdaemon, TypedCwGoesOutWordByWord) {
  h.key(keyUp).at([&] { ASSERT_TRUE(keyAll(h)); });
  h.key(keyAltK).type("agx").key(keyBackspace).type("n qrz?").key(keyEnter).at([&] { ASSERT_TRUE(keyAll(h)); });
  // Esc stops the word being keyed and drops the one typed behind it.
  h.key(keyCtrlK).type("test test test test test ").type("de").key(keyEsc).at([&] {
    EXPECT_EQ(currentMode(h.p), Mode::EntryLine);
    EXPECT_FALSE(keyerBusy(h.p));
    waitReadable(h.p.keyer.fd, 2000); // cwdaemon's "break"
  });
  h.key(keyUp).at([&] { EXPECT_EQ(h.p.keyer.lastReply, "break"); });
  h.run();
  const std::vector<std::string> all = keyedTexts(*daemon);
  ASSERT_GE(all.size(), 3u) << daemon->log();
  EXPECT_EQ(std::vector<std::string>(all.end() - 3, all.end()), (std::vector<std::string>{"AGN ", "QRZ?", "TEST "}))
      << daemon->log();
}

} // namespace
} // namespace kavrin::test
