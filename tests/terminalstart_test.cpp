// terminalstart_test.cpp -- the real logger started on terminals it can and cannot draw on:
// the binary on a pseudo-terminal with TERM set, beside descriptions compiled for the test.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <optional>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/run_program.h"

using namespace kavrin;
using namespace kavrin::test;

namespace {

// Descriptions no installed database has: a screen that cannot place the cursor, and a
// printing terminal that could but is refused by curses as hardcopy.
constexpr char testDescriptions[] =
    "kavrin-nocup|a screen without cursor addressing,\n"
    "\tcols#80, lines#25, bel=^G, clear=\\E[H\\E[J, cr=\\r, cud1=\\n,\n"
    "kavrin-paper|a printing terminal,\n"
    "\thc, cols#80, lines#25, bel=^G, cr=\\r, cud1=\\n, cup=\\E[%i%p1%d;%p2%dH,\n";

struct PtyRun {
  int status = -1; // the exit status, -1 when it did not exit within the time
  std::string shown; // every byte the terminal was sent
};

// kavrind in a 25x80 pseudo-terminal with TERM as given (none: unset) and TERMINFO, until it
// ends; once `showsThen` has been shown, Esc is typed (which leaves the empty entry line).
PtyRun runOnPty(const std::optional<std::string>& term, const std::filesystem::path& terminfo,
                const std::filesystem::path& dir, const std::string& showsThen) {
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  int fd = -1;
  const pid_t pid = ::forkpty(&fd, nullptr, nullptr, &ws);
  if (pid == 0) {
    if (term) ::setenv("TERM", term->c_str(), 1);
    else ::unsetenv("TERM");
    ::setenv("TERMINFO", terminfo.c_str(), 1);
    ::execl(KAVRIN_BINARY, KAVRIN_BINARY, "--dir", dir.c_str(), "--sound", "off", static_cast<char*>(nullptr));
    _exit(127);
  }
  PtyRun r;
  if (pid < 0) return r;
  bool escTyped = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
      ::kill(pid, SIGKILL); // it neither ended nor showed what was waited for
      break;
    }
    char bytes[4096];
    const ssize_t n = ::read(fd, bytes, sizeof bytes);
    if (n <= 0) break; // the terminal's other side has closed: the program has ended
    r.shown.append(bytes, static_cast<size_t>(n));
    if (!escTyped && !showsThen.empty() && r.shown.find(showsThen) != std::string::npos)
      escTyped = ::write(fd, "\x1b", 1) == 1;
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && escTyped == !showsThen.empty())
    r.status = WEXITSTATUS(status);
  ::close(fd);
  return r;
}

} // namespace

TEST(TerminalStart, ATerminalThatCannotCarryTheScreenIsRefusedWithItsReason) {
  TempDir terminfo;
  {
    std::ofstream(terminfo.path / "test.ti") << testDescriptions;
    const ProgramRun tic = runProgram({"tic", "-x", "-o", terminfo.path.string(), "test.ti"}, terminfo.path);
    ASSERT_EQ(tic.status, 0) << tic.err;
  }
  struct Case {
    const char* what;
    std::optional<std::string> term;
    std::string says;
  };
  const Case cases[] = {
      {"no TERM", std::nullopt, "kavrind: TERM is not set, so the terminal's type is unknown"},
      {"an empty TERM", "", "kavrind: TERM is not set, so the terminal's type is unknown"},
      {"an unknown TERM", "kavrin-unknown",
       "kavrind: no description of the terminal \"kavrin-unknown\" (TERM) was found in the terminfo database"},
      {"a generic terminal", "dumb", "kavrind: the terminal \"dumb\" (TERM) cannot place the cursor"},
      {"a description without cup", "kavrin-nocup",
       "kavrind: the terminal \"kavrin-nocup\" (TERM) cannot place the cursor"},
      {"a hardcopy terminal", "kavrin-paper", "kavrind: the terminal \"kavrin-paper\" (TERM) cannot place the cursor"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir base;
    const std::filesystem::path dir = base.path / "contest";
    const PtyRun r = runOnPty(c.term, terminfo.path, dir, "");
    EXPECT_EQ(r.status, 2) << r.shown;
    EXPECT_NE(r.shown.find(c.says), std::string::npos) << r.shown;
    EXPECT_EQ(r.shown.find("stdin and stdout"), std::string::npos) << r.shown;
    EXPECT_FALSE(std::filesystem::exists(dir)) << "a refused logger made its directory";
  }

  // Beside them a terminal that can: the screen comes, and Esc leaves it.
  TempDir base;
  const PtyRun r = runOnPty("xterm-256color", terminfo.path, base.path / "contest", "IARU-REGION-I");
  EXPECT_EQ(r.status, 0) << r.shown;
  EXPECT_TRUE(std::filesystem::exists(base.path / "contest" / "160.txt"));
}
