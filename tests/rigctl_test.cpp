// rigctl_test.cpp -- the rig through rigctld: the setting, the client against the real rigctld
// with hamlib's dummy rig (started by the test on a free loopback port, stopped by its process
// id), a QSO's frequency into the files and the exports, QSY from the call field, CW through
// the rig, and a fault server of the test that sends garbage, stalls or closes mid-reply.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/app.h"
#include "app/commands.h"
#include "tests/harness.h"
#include "tests/udp_peer.h"

namespace kavrin::test {
namespace {

// Gives the first executable rigctld among the three directories, or an empty string, which makes
// RealRig skip its tests.
std::string rigctldBinary() {
  for (const char* d : {"/usr/bin", "/usr/local/bin", "/bin"}) {
    std::string candidate = std::string(d) + "/rigctld";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

// Binding to port 0 lets the kernel choose a free port, which getsockname then reads back. The
// socket is closed before returning, so the number is only likely to stay free: a caller must be
// ready to find it taken. A failed bind gives 0.
int freeTcpPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) == 0)
    port = ntohs(a.sin_port);
  ::close(fd);
  return port;
}

// Gives a connected descriptor that the caller must close, or -1 when nobody accepts on the
// loopback port.
int connectTo(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  // Two seconds at most for each recv, so a daemon that accepts and then says nothing cannot hang
  // commandOnce.
  timeval tv{2, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  return fd;
}

// rigctld with the dummy rig, in the foreground, its trace (-vvvvv shows a morse text) in a file.
struct Rigctld {
  // Destroyed after the body of ~Rigctld has run, so the daemon writing its trace here has ended
  // by then.
  TempDir dir;
  pid_t pid = -1;
  int port = 0;
  // Set before the constructor's body runs, which start() relies on. When it is empty, execl
  // fails, the child ends with 127 and start() gives false.
  std::string binary = rigctldBinary();

  explicit Rigctld(int onPort = 0) {
    port = onPort ? onPort : freeTcpPort();
    // Another program may take the free port before rigctld binds it: rigctld then ends, and
    // another port is tried.
    for (int attempt = 0; attempt < 5 && !start() && !onPort; ++attempt) {
      stop();
      port = freeTcpPort();
    }
  }
  // True when our rigctld listens (it has not ended and the port answers).
  bool start() {
    std::string out = (dir.path / "rigctld.out").string();
    std::string portText = std::to_string(port);
    pid = fork();
    if (pid == 0) {
      int in = ::open("/dev/null", O_RDONLY);
      int log = ::open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      if (in < 0 || log < 0) _exit(126);
      ::dup2(in, 0);
      ::dup2(log, 1);
      ::dup2(log, 2);
      ::execl(binary.c_str(), binary.c_str(), "-m", "1", "-T", "127.0.0.1", "-t", portText.c_str(), "-vvvvv",
              static_cast<char*>(nullptr));
      _exit(127);
    }
    // It takes a moment to listen (seconds on a loaded machine).
    for (int i = 0; i < 1000; ++i) {
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return false;
      }
      int fd = connectTo(port);
      if (fd >= 0) {
        ::close(fd);
        // Someone answers; ours, unless rigctld ends now for want of the port.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (::waitpid(pid, &status, WNOHANG) == pid) {
          pid = -1;
          return false;
        }
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  void stop() {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      int status = 0;
      ::waitpid(pid, &status, 0);
    }
    pid = -1;
  }
  ~Rigctld() { stop(); }
  std::string log() const { return readFile(dir.path / "rigctld.out"); }
  // For a failure's message: whether the daemon still runs, and the end of its trace.
  std::string state() {
    int status = 0;
    std::string alive = "rigctld runs";
    if (pid <= 0 || ::waitpid(pid, &status, WNOHANG) != 0) {
      alive = "rigctld has ended (status " + std::to_string(status) + ")";
      pid = -1;
    }
    std::string trace = log();
    return "\n" + alive + "; its trace ends:\n" + trace.substr(trace.size() > 1500 ? trace.size() - 1500 : 0);
  }
  // One command of the default protocol on a connection of the test; the first line answered.
  // A connection the daemon drops unanswered (it happens with clients that come and go
  // quickly) is tried again.
  std::string command(const std::string& line) const {
    for (int attempt = 0; attempt < 5; ++attempt) {
      std::string got = commandOnce(line);
      if (!got.empty()) return got;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return "";
  }
  std::string commandOnce(const std::string& line) const {
    int fd = connectTo(port);
    if (fd < 0) return "";
    std::string bytes = line + "\n";
    (void)!::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    std::string got;
    char buf[256];
    while (got.find('\n') == std::string::npos) {
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return got.substr(0, got.find('\n'));
  }
};

// Turns of the client until `done` holds or the time is up.
template <typename Done>
bool pump(Rig& r, Done done, int timeoutMs = 10000) {
  const double until = hostMonotonicMs() + timeoutMs;
  while (hostMonotonicMs() < until) {
    pollRig(r, hostMonotonicMs());
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// Idle turns of the logger's loop, from a hook, until `done` holds; the loop's clock moves on
// with each, as the daemon's time does.
template <typename Done>
bool pumpLoop(Harness& h, Done done, int timeoutMs = 10000) {
  const double until = hostMonotonicMs() + timeoutMs;
  while (hostMonotonicMs() < until) {
    loopTurn(h.p, std::nullopt);
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    h.elapse(5);
  }
  return false;
}

TEST(RigSetting, TheTargetIsParsed) {
  // Without a port 4532 is taken. An IPv6 host stands in brackets, which are not part of the
  // stored host.
  const std::pair<std::string, RigTarget> good[] = {
      {"off", {}},
      {"rigctld", {true, "127.0.0.1", 4532}},
      {"rigctld:192.168.1.20", {true, "192.168.1.20", 4532}},
      {"rigctld:127.0.0.1:4533", {true, "127.0.0.1", 4533}},
      {"rigctld:[::1]:4000", {true, "::1", 4000}},
  };
  for (auto& [value, target] : good) EXPECT_EQ(parseRigSetting(value), target) << value;
  // Ports 0 and 65536 lie just outside the valid range. An IPv6 address without brackets is
  // refused, since its colons cannot be told from the one before the port.
  for (const char* bad : {"on", "", "rigctld:", "rigctld:h:", "rigctld:h:0", "rigctld:h:65536", "rigctld:::1:4532",
                          "rigctld:[::1", "rigctldx"})
    EXPECT_THROW(parseRigSetting(bad), std::invalid_argument) << bad;
  EXPECT_TRUE(parseCwSetting("rig").viaRig);
}

TEST(RigSetting, FileAndCommandLine) {
  TempDir d;
  auto load = [&](const std::string& file, std::vector<std::string> args = {}) -> std::string {
    Program p;
    writeFile(d.path / "kavrin.cfg", file);
    args.insert(args.begin(), {"--dir", d.path.string()});
    try {
      loadSettings(p.platform, p.config, parseOptions(args));
    } catch (const std::invalid_argument& e) {
      return e.what();
    }
    return p.config.rig.on ? "rig " + p.config.rig.host + ":" + std::to_string(p.config.rig.port) +
                                 (p.config.rate ? " rate" : "") + (p.config.cw.viaRig ? " cw" : "")
                           : std::string(p.config.rate ? "off rate" : "off");
  };
  EXPECT_EQ(load(""), "off rate") << "no rig and the rate on by default";
  EXPECT_EQ(load("rig = rigctld\nrate = off\n"), "rig 127.0.0.1:4532");
  EXPECT_EQ(load("rig = rigctld:127.0.0.1:4600\n", {"--set", "cw=rig", "--set", "call=DL0ABC", "--set", "exchange=B01"}),
            "rig 127.0.0.1:4600 rate cw");
  EXPECT_EQ(load("rate = maybe\n"), "kavrin.cfg line 1: rate must be on or off");
  EXPECT_EQ(load("call = DL0ABC\nexchange = B01\ncw = rig\n"), "cw = rig needs a rig (rig = rigctld:HOST:PORT)");
  EXPECT_NE(load("rig = hamlib\n").find("rig must be off or rigctld:HOST:PORT"), std::string::npos);
}

TEST(RigState, TheStationLineTexts) {
  Rig r;
  EXPECT_EQ(rigStateText(r), "NO RIG");
  r.link = RigLink::Up;
  r.hz = 1832500;
  // Hz become kHz with two decimals: 1832500 gives 1832.50, and 14025010 gives 14025.01.
  r.mode = "CW";
  EXPECT_EQ(rigStateText(r), "RIG 1832.50 CW");
  r.hz = 14025010;
  r.mode = "USB";
  EXPECT_EQ(rigStateText(r), "RIG 14025.01 USB");
}

// Each test gets its own fixture and so its own daemon, started when the member is constructed,
// before SetUp runs. SetUp then puts the rig on 1832.5 kHz CW, the state the tests start from;
// "RPRT 0" is the daemon's report of success.
struct RealRig : ::testing::Test {
  Rigctld daemon;
  void SetUp() override {
    if (daemon.binary.empty()) GTEST_SKIP() << "rigctld is not installed (Debian: libhamlib-utils)";
    ASSERT_EQ(daemon.command("F 1832500"), "RPRT 0");
    ASSERT_EQ(daemon.command("M CW 500"), "RPRT 0");
  }
};

TEST_F(RealRig, TheClientReadsFrequencyAndModeAndTunes) {
  Rig r;
  openRig(r, {true, "127.0.0.1", daemon.port}, hostMonotonicMs());
  ASSERT_TRUE(pump(r, [&] { return r.hz == 1832500 && r.mode == "CW"; }));
  EXPECT_EQ(rigFrequencyAt(r, hostMonotonicMs()), 1832500);
  EXPECT_EQ(rigFrequencyAt(r, r.answeredAt + rigFreshMs + 1), 0) << "an answer over a second old is none";
  ASSERT_TRUE(tuneRig(r, 1845500, hostMonotonicMs()));
  std::vector<RigReply> replies;
  for (double until = hostMonotonicMs() + 3000; replies.empty() && hostMonotonicMs() < until;) {
    replies = pollRig(r, hostMonotonicMs());
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_FALSE(replies.empty());
  EXPECT_EQ(replies[0].ask, RigAsk::Tune);
  EXPECT_EQ(replies[0].code, 0);
  EXPECT_EQ(daemon.command("f"), "1845500");
  closeRig(r);
}

TEST_F(RealRig, TheDaemonRestartedIsReadAfresh) {
  Rig r;
  openRig(r, {true, "127.0.0.1", daemon.port}, hostMonotonicMs());
  ASSERT_TRUE(pump(r, [&] { return r.hz == 1832500; })) << "link " << static_cast<int>(r.link) << " hz " << r.hz
                                                          << " " << daemon.command("f");
  daemon.stop();
  ASSERT_TRUE(pump(r, [&] { return r.link == RigLink::Down; }));
  EXPECT_EQ(rigStateText(r), "NO RIG");
  ASSERT_TRUE(daemon.start()) << daemon.log(); // a fresh dummy rig: its own default frequency
  ASSERT_TRUE(pump(r, [&] { return rigAnswering(r); }, static_cast<int>(rigRetryMs) + 10000));
  EXPECT_NE(r.hz, 1832500);
  EXPECT_EQ(std::to_string(r.hz), daemon.command("f"));
  closeRig(r);
}

TEST_F(RealRig, AQsoCarriesTheRigsFrequencyIntoTheFilesAndTheExports) {
  Harness h;
  h.p.config.rig = {true, "127.0.0.1", daemon.port};
  h.p.config.stationCall = "DL0ABC";
  h.p.config.sentExchange = "B01";
  h.key(keyUp).at([&] {
    ASSERT_TRUE(pumpLoop(h, [&] { return h.text(2, 16, 14) == "RIG 1832.50 CW"; })) << h.row(2);
    EXPECT_EQ(h.cell(2, 16).fg, 10);
    EXPECT_EQ(h.text(18, 44, 4), "1832");
    EXPECT_EQ(h.p.entry.work.qrg.text(), "1.8"); // the record keeps the band
  });
  h.qso("DL1ABC", "B01");
  h.at([&] { EXPECT_EQ(h.text(13, 44, 4), "1.8 ") << "the window keeps the record's 1.8"; });
  h.run();
  EXPECT_EQ(readQsoFrequencies(h.p.platform), std::vector<long long>{1832500});
  EXPECT_EQ(h.file(logFile).substr(39, 3), "1.8");
  std::string cabrillo = cabrilloLog(h.p.platform, h.p.config, defaultContestName).text;
  EXPECT_NE(cabrillo.find("QSO:  1833 CW "), std::string::npos) << cabrillo;
  std::string adif = adifLog(h.p.platform, h.p.config).text;
  EXPECT_NE(adif.find("<FREQ:7>1.83250"), std::string::npos) << adif;
  EXPECT_NE(adif.find("<BAND:4>160m"), std::string::npos);
}

// Typing that never pauses: the frequency is on disk within a second of its QSO all the same,
// synced in a key's turn after the key's echo.
TEST_F(RealRig, TheFrequencyIsSyncedWithinASecondWhateverIsTyped) {
  Harness h;
  h.p.config.rig = {true, "127.0.0.1", daemon.port};
  const std::string frequencies = dataPath(h.p.platform, frequencyFile);
  h.key(keyUp).at([&] { ASSERT_TRUE(pumpLoop(h, [&] { return rigAnswering(h.p.rig); })); });
  h.qso("DL1ABC", "B01").at([&] {
    EXPECT_TRUE(h.p.station.frequencyOwed);
    EXPECT_TRUE(h.p.platform.unsyncedFiles.count(frequencies));
  });
  const std::string typed = "OK1XYZ";
  for (size_t i = 0; i < typed.size(); ++i) {
    h.at([&] { h.elapse(frequencySyncMs / 4); }).key(typed[i]).at([&, i] {
      const bool due = static_cast<double>(i + 1) * frequencySyncMs / 4 >= frequencySyncMs;
      EXPECT_EQ(h.p.platform.unsyncedFiles.count(frequencies), due ? 0u : 1u) << "after key " << i + 1;
      EXPECT_EQ(h.p.station.frequencyOwed, !due);
    });
  }
  h.run();
  EXPECT_EQ(h.p.entry.callText, typed);
  EXPECT_EQ(readQsoFrequencies(h.p.platform).size(), 1u);
}

TEST_F(RealRig, ARigAwayFromTheBandOrGoneStandsOut) {
  Harness h;
  h.p.config.rig = {true, "127.0.0.1", daemon.port};
  h.p.colours.frameColour = 3; // yellow clear colour: the line draws its own background
  h.key(keyUp).at([&] {
    ASSERT_TRUE(pumpLoop(h, [&] { return h.text(2, 16, 14) == "RIG 1832.50 CW"; }));
    EXPECT_EQ(h.cell(2, 16).bg, 0);
    daemon.command("F 3550000");
    ASSERT_TRUE(pumpLoop(h, [&] { return h.text(2, 16, 14) == "RIG 3550.00 CW"; }));
    EXPECT_EQ(h.cell(2, 16).fg, 0);
    EXPECT_EQ(h.cell(2, 16).bg, 14);
  });
  h.qso("OK1XYZ").at([&] { // stored as a QSO without a frequency: 3550 kHz is no 160 m
    EXPECT_FALSE(h.p.station.frequencyOwed);
    daemon.command("F 1832500");
    daemon.command("M USB 2400");
    ASSERT_TRUE(pumpLoop(h, [&] { return h.text(2, 16, 15) == "RIG 1832.50 USB"; }));
    EXPECT_EQ(h.cell(2, 16).bg, 14) << "not CW";
    EXPECT_EQ(h.text(18, 44, 4), "1832");
    daemon.stop();
    ASSERT_TRUE(pumpLoop(h, [&] { return h.text(2, 16, 6) == "NO RIG"; }));
    EXPECT_EQ(h.cell(2, 16).bg, 14);
    EXPECT_EQ(h.text(2, 22, 10), std::string(10, ' ')) << "the longer text before is gone";
    EXPECT_EQ(h.text(18, 44, 4), "1.8 ") << "column 47 blank again";
  });
  h.qso("DL1ABC", "B01").key(keyUp); // logging goes on without a rig
  h.run();
  EXPECT_EQ(readQsoFrequencies(h.p.platform), (std::vector<long long>{0, 0}));
  EXPECT_FALSE(h.exists(frequencyFile));
}

// The modes over the entry line (the delete confirmation, the F7 list, the F1 question) keep
// the rig's kHz in the QRG field, not "1.8" over its first three columns, and row 2 lives on.
TEST_F(RealRig, TheModesOverTheEntryLineKeepTheRigOnScreen) {
  Harness h;
  h.p.config.rig = {true, "127.0.0.1", daemon.port};
  h.key(keyUp).at([&] { ASSERT_TRUE(pumpLoop(h, [&] { return h.text(2, 16, 14) == "RIG 1832.50 CW"; })); });
  for (char c = 'A'; c <= 'K'; ++c) h.qso(std::string("DL1AA") + c, "B01"); // F7 lists more than the window
  // The kHz the rig is set to at the moment; the hooks share it, and each one moves it up by one.
  long long khz = 1840;
  auto rigFollowed = [&](const char* mode) {
    // khz is captured by reference because its value counts when the hook runs. mode is copied,
    // since the parameter is gone by then. With khz at 1840, the hook expects 1840 in row 18,
    // tunes to 1841, waits for "RIG 1841.00 CW" in row 2 and finds row 18 still at 1840.
    return [&h, &khz, this, mode] {
      EXPECT_EQ(h.text(18, 44, 4), std::to_string(khz)) << mode;
      ++khz;
      daemon.command("F " + std::to_string(khz * 1000));
      std::string shown = "RIG " + std::to_string(khz) + ".00 CW";
      EXPECT_TRUE(pumpLoop(h, [&] { return h.text(2, 16, 14) == shown; })) << mode << ": " << h.row(2);
      EXPECT_EQ(h.text(18, 44, 4), std::to_string(khz - 1)) << mode << ": row 18 stays as the mode drew it";
    };
  };
  h.at([&] { daemon.command("F 1840000"); ASSERT_TRUE(pumpLoop(h, [&] { return h.text(18, 44, 4) == "1840"; })); });
  h.key(keyF1 + 1).key(keyF1 + 1).type("DL1AAA").key(keyEnter).at(rigFollowed("delete confirmation")).key(keyEsc);
  // Back on the entry line, the field catches up with the rig. The next hook starts by expecting
  // this value, so it must be on screen first.
  h.at([&] { ASSERT_TRUE(pumpLoop(h, [&] { return h.text(18, 44, 4) == std::to_string(khz); })); });
  h.key(keyF1 + 6).at(rigFollowed("F7 list")).key(keyEsc);
  h.at([&] { ASSERT_TRUE(pumpLoop(h, [&] { return h.text(18, 44, 4) == std::to_string(khz); })); });
  h.key(keyF1).at(rigFollowed("F1 question")).type("N");
  h.run();
}

TEST_F(RealRig, AFrequencyInTheCallFieldTunesTheRig) {
  Harness h;
  h.p.config.rig = {true, "127.0.0.1", daemon.port};
  h.key(keyUp).at([&] { ASSERT_TRUE(pumpLoop(h, [&] { return rigAnswering(h.p.rig); })); });
  h.type("1845").key(keyEnter).at([&] {
    // The logger's own reading shows the tuning; the daemon is asked once, not at every turn
    // (new connections many times a second beside the logger's are what the daemon copes with worst).
    ASSERT_TRUE(pumpLoop(h, [&] { return h.p.rig.hz == 1845000; })) << daemon.state();
    EXPECT_EQ(daemon.command("f"), "1845000") << daemon.state();
    EXPECT_EQ(h.p.entry.callText, "");
    EXPECT_EQ(h.message(), std::string(27, ' '));
  });
  h.type("18425").key(keyEnter).at([&] {
    ASSERT_TRUE(pumpLoop(h, [&] { return h.p.rig.hz == 1842500; })) << daemon.state();
    EXPECT_EQ(daemon.command("f"), "1842500") << daemon.state();
  });
  h.type("1700").key(keyEnter).at([&] {
    EXPECT_EQ(daemon.command("f"), "1842500") << "outside the band" << daemon.state();
    EXPECT_EQ(h.p.entry.callText, "1700") << "taken as a call, as without a rig";
  });
  h.run();
  EXPECT_FALSE(h.exists(frequencyFile)) << "nothing logged";
}

TEST_F(RealRig, CwThroughTheRig) {
  Harness h;
  h.p.config.rig = {true, "127.0.0.1", daemon.port};
  h.p.config.cw = parseCwSetting("rig");
  h.p.config.cwSpeed = 26;
  h.key(keyUp).at([&] { ASSERT_TRUE(pumpLoop(h, [&] { return rigAnswering(h.p.rig); })); });
  h.key(keyF9).at([&] {
    EXPECT_EQ(h.text(24, 60, 21), " CW 26 WPM SENDING   ");
    // The text sent is only visible in the daemon's trace, which is why it runs with -vvvvv.
    ASSERT_TRUE(pumpLoop(h, [&] { return daemon.log().find("CQ TEST DL0ABC DL0ABC TEST") != std::string::npos; }))
        << daemon.log();
    EXPECT_NE(daemon.log().find("'KEYSPD' '26'"), std::string::npos);
  });
  // The dummy rig cannot stop a message: shown, and nothing breaks.
  h.key(keyEsc).at([&] {
    ASSERT_TRUE(pumpLoop(h, [&] { return h.text(24, 60, 21) == " CW 26 WPM NO STOP   "; })) << h.row(24);
    EXPECT_EQ(h.message(), "RIG CANNOT STOP CW...      ");
    EXPECT_EQ(h.cell(24, 60).bg, 14);
  });
  // After the failed stop, the call and Enter must still move on to the next field.
  h.type("DL1ABC").key(keyEnter).at([&] { EXPECT_EQ(h.p.entry.entryField, EntryField::RstSent); });
  h.run();
  EXPECT_EQ(h.exitStatus, -1);
}

// Typed CW, Enter's messages and the CQ's repeat go through the rig as through cwdaemon; the
// rig's "sending" ends by the text's length on the loop's clock, and what waits follows it.
TEST_F(RealRig, TypedCwAndTheRepeatThroughTheRig) {
  Harness h;
  h.p.config.rig = {true, "127.0.0.1", daemon.port};
  h.p.config.cw = parseCwSetting("rig");
  h.p.config.cwSpeed = 60;
  h.p.config.cwMessages[0] = "CQ {mycall}";
  h.p.config.cwRepeatSeconds = 2;
  // Turns of the loop with the loop's clock moved on 20 ms each, four times the real time the
  // rig is given to answer.
  auto pumpFast = [&](auto done, int turns = 2000) {
    for (int i = 0; i < turns; ++i) {
      loopTurn(h.p, std::nullopt);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      h.elapse(20);
    }
    return false;
  };
  auto keyedAt = [&](const std::string& text, size_t from = 0) { return daemon.log().find(text, from); };
  h.key(keyUp).at([&] { ASSERT_TRUE(pumpLoop(h, [&] { return rigAnswering(h.p.rig); })); });
  h.key(keyAltK).type("agx").key(keyBackspace).type("n qrz?").key(keyEnter).at([&] {
    EXPECT_EQ(h.p.keyerRun.queued, std::deque<std::string>{"QRZ?"}); // behind AGN, keyed by its length
    ASSERT_TRUE(pumpFast([&] { return keyedAt("QRZ?") != std::string::npos; })) << daemon.log();
    EXPECT_LT(keyedAt("AGN"), keyedAt("QRZ?"));
    EXPECT_EQ(keyedAt("AGX"), std::string::npos);
    ASSERT_TRUE(pumpFast([&] { return !keyerBusy(h.p); }));
  });
  // Esc drops the word waiting behind the one keyed, and ends typed CW.
  h.key(keyAltK).type("ab cd ").key(keyEsc).at([&] {
    EXPECT_EQ(currentMode(h.p), Mode::EntryLine);
    EXPECT_FALSE(keyerBusy(h.p));
    ASSERT_TRUE(pumpLoop(h, [&] { return keyedAt("stop_morse") != std::string::npos; })) << daemon.log();
    pumpFast([] { return false; }, 150); // three seconds of the loop's clock: nothing more goes out
    EXPECT_NE(keyedAt(" AB "), std::string::npos) << daemon.log();
    EXPECT_EQ(keyedAt(" CD "), std::string::npos) << daemon.log();
  });
  h.key(keyF9).at([&] {
    ASSERT_TRUE(pumpFast([&] { return h.text(24, 60, 21) == " CW 60 WPM REPEAT    "; })) << h.row(24);
    const size_t first = keyedAt("CQ DL0ABC");
    ASSERT_NE(first, std::string::npos);
    // In the pause the rig is read as always: a QSY shows on row 2.
    ASSERT_EQ(daemon.command("F 1835000"), "RPRT 0");
    ASSERT_TRUE(pumpLoop(h, [&] { return h.text(2, 16, 14) == "RIG 1835.00 CW"; })) << h.row(2);
    ASSERT_TRUE(pumpFast([&] { return keyedAt("CQ DL0ABC", first + 1) != std::string::npos; })) << daemon.log();
  });
  h.key('d').at([&] {
    EXPECT_FALSE(h.p.keyerRun.repeating);
    EXPECT_EQ(h.p.entry.callText, "D");
  });
  h.run();
}

// A server of the test on loopback that answers as it is told. The floods answer the first
// request with short whole replies, again and again, as fast as the socket takes them.
enum class Fault { Garbage, Stall, CloseMidReply, FloodReports, FloodBlocks };
struct FaultServer {
  int listener = -1, port = 0;
  Fault fault;
  std::thread worker;
  std::atomic<bool> stop{false};
  explicit FaultServer(Fault f) : fault(f) {
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listener, 4);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &n);
    port = ntohs(a.sin_port);
    worker = std::thread([this] { serve(); });
  }
  ~FaultServer() {
    stop = true;
    ::shutdown(listener, SHUT_RDWR);
    worker.join();
    ::close(listener);
  }
  void serve() {
    while (!stop) {
      int fd = ::accept(listener, nullptr, nullptr);
      if (fd < 0) return;
      char buf[512];
      ssize_t n = ::recv(fd, buf, sizeof buf, 0); // the first request
      if (n > 0) {
        if (fault == Fault::Garbage) {
          std::string junk(8192, 'x');
          for (size_t i = 0; i < junk.size(); i += 97) junk[i] = '\n';
          (void)!::send(fd, junk.data(), junk.size(), MSG_NOSIGNAL);
        } else if (fault == Fault::CloseMidReply) {
          std::string part = "get_freq:\nFrequency: 18";
          (void)!::send(fd, part.data(), part.size(), MSG_NOSIGNAL);
        } else if (fault == Fault::FloodReports || fault == Fault::FloodBlocks) {
          std::string one = fault == Fault::FloodReports ? "RPRT 0\n" : "get_freq:\nFrequency: 1832500\nRPRT 0\n";
          std::string many;
          while (many.size() < 65536) many += one;
          while (!stop && ::send(fd, many.data(), many.size(), MSG_NOSIGNAL) > 0) {
          }
        }
      }
      if (fault == Fault::Stall) {
        while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      ::close(fd);
    }
  }
};

// Each fault ends the link; all but the stall as soon as it is read, long before the
// answer's deadline (the client's clock moves 5 ms a turn here).
TEST(RigFaults, EachEndsInNoRigAndTheTurnsNeverWait) {
  const struct {
    Fault fault;
    bool beforeDeadline;
  } cases[] = {{Fault::Garbage, true},      {Fault::Stall, false},      {Fault::CloseMidReply, true},
               {Fault::FloodReports, true}, {Fault::FloodBlocks, true}};
  for (auto [f, beforeDeadline] : cases) {
    FaultServer server(f);
    Rig r;
    double clock = 1000;
    openRig(r, {true, "127.0.0.1", server.port}, clock);
    double longest = 0;
    bool down = false;
    for (double until = hostMonotonicMs() + 10000; !down && hostMonotonicMs() < until; clock += 5) {
      double t0 = hostMonotonicMs();
      pollRig(r, clock);
      longest = std::max(longest, hostMonotonicMs() - t0);
      down = r.link == RigLink::Down;
      if (!down) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(down) << static_cast<int>(f);
    if (beforeDeadline) {
      EXPECT_LT(clock, 1000 + rigAnswerMs / 2) << static_cast<int>(f);
    }
    EXPECT_EQ(r.hz, 0) << static_cast<int>(f);
    EXPECT_EQ(rigStateText(r), "NO RIG");
    EXPECT_LT(longest, 500) << "a turn waited for the daemon";
    closeRig(r);
  }
}

TEST(RigFaults, NothingListeningIsNoRigAndIsTriedAgain) {
  Rig r;
  // Just released by freeTcpPort, so a connection to it should be refused.
  const int port = freeTcpPort();
  openRig(r, {true, "127.0.0.1", port}, 0);
  pollRig(r, 1);
  ASSERT_TRUE(pump(r, [&] { return r.link == RigLink::Down; }));
  // The failure must leave a time for the next try.
  EXPECT_GT(r.retryAt, 0);
  closeRig(r);
}

int localPort(int fd) {
  sockaddr_in a{};
  socklen_t n = sizeof a;
  return ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) == 0 ? ntohs(a.sin_port) : -1;
}

// Peers that keep the rig's and the keyer's sockets full of replies nobody asked for: every
// key is taken and the QSO stored, the rig's link is dropped and the keyer gets a socket the
// flood does not know.
TEST(DeviceFloods, KeysAndAQsoGoOnWhileBothPeersFlood) {
  FaultServer rig(Fault::FloodReports);
  UdpPeer daemon;
  std::atomic<bool> stop{false};
  std::thread flood;
  Harness h;
  h.p.config.rig = {true, "127.0.0.1", rig.port};
  h.p.config.cw = {true, "127.0.0.1", daemon.port};
  int floodedPort = -1;
  h.at([&] {
    ASSERT_TRUE(daemon.receive(2000)) << "the keyer's speed request";
    floodedPort = localPort(h.p.keyer.fd);
    flood = std::thread([&] {
      while (!stop) daemon.reply("h1\r\n");
    });
    ASSERT_TRUE(waitReadable(h.p.keyer.fd, 2000));
    // The first turn connected and asked; the flood that answers is read by the keys' turns.
    ASSERT_EQ(h.p.rig.link, RigLink::Up);
    ASSERT_TRUE(waitReadable(h.p.rig.fd, 2000)) << "the rig's flood";
  });
  h.type("DL1ABC").at([&] { EXPECT_EQ(h.text(18, qsoColumn.call, 6), "DL1ABC"); });
  h.key(keyEnter).key(keyEnter).key(keyEnter).type("B01").key(keyEnter).at([&] {
    EXPECT_EQ(h.text(2, 16, 6), "NO RIG");
    EXPECT_EQ(h.p.rig.link, RigLink::Down);
    EXPECT_NE(localPort(h.p.keyer.fd), floodedPort);
  });
  h.run();
  stop = true;
  flood.join();
  EXPECT_EQ(h.file(logFile).size(), 71u);
  EXPECT_NE(h.file(logFile).find("DL1ABC"), std::string::npos);
}

// A frequency typed into the call field with no rig to tune: a rig set that does not answer
// says so; without a rig, or outside the band, the digits go to the checks of a call as they
// always have (the fixture's prefix table even knows them).
TEST(RigAbsent, AFrequencyInTheCallFieldSaysWhyNothingTuned) {
  const std::string noRig = "NO RIG...                  ";
  auto enter = [](bool rigSet, const std::string& typed) {
    Harness h;
    h.p.config.rig = {rigSet, "127.0.0.1", freeTcpPort()};
    std::pair<std::string, EntryField> seen;
    h.type(typed).key(keyEnter).at([&] { seen = {h.message(), h.p.entry.entryField}; });
    h.run();
    EXPECT_FALSE(h.exists(frequencyFile)) << typed;
    return seen;
  };
  const struct {
    const char* name;
    bool rigSet;
    const char* typed;
    bool saysNoRig;
  } cases[] = {
      {"a rig set that does not answer", true, "18325", true},
      {"the same, in kHz", true, "1832", true},
      {"a rig set, outside the band", true, "1700", false},
      {"no rig set", false, "18325", false},
  };
  for (const auto& c : cases) {
    auto [message, field] = enter(c.rigSet, c.typed);
    if (c.saysNoRig) {
      EXPECT_EQ(message, noRig) << c.name;
      EXPECT_EQ(field, EntryField::Call) << c.name << ": the digits stay for the next Enter";
    } else {
      EXPECT_EQ(std::make_pair(message, field), enter(false, c.typed)) << c.name << ": as a call, as without a rig";
      EXPECT_NE(message, noRig) << c.name;
    }
  }
}

TEST(RigOff, NothingOfTheRigIsDrawn) {
  Harness h;
  h.qso("DL1ABC", "B01").key(keyUp).at([&] {
    // With no rig configured, the columns of the rig text stay blank, the QRG field shows the
    // band, and no frequency file is created.
    EXPECT_EQ(h.text(2, 16, 22), std::string(22, ' '));
    EXPECT_EQ(h.text(18, 44, 3), "1.8");
  });
  h.run();
  EXPECT_FALSE(h.exists(frequencyFile));
}

} // namespace
} // namespace kavrin::test
