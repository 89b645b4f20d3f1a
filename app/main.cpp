// main.cpp -- kavrind: the full-screen logger in a terminal, or one of its subcommands on the
// contest files when a command name follows the options.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <unistd.h>

#include "app/app.h"
#include "app/commands.h"
#include "screen/program.h"

using namespace kavrin;

int main(int argc, char** argv) {
  // A write past the file-size limit (ulimit -f) must fail with EFBIG and be reported like
  // any other failed write, not kill the program with the terminal left raw.
  std::signal(SIGXFSZ, SIG_IGN);
  std::vector<std::string> args(argv + 1, argv + argc);
  Program p;
  Options o;
  try {
    o = parseOptions(args);
    if (o.help) {
      std::cout << usageText();
      return 0;
    }
    if (o.version) {
      std::cout << versionText();
      return 0;
    }
    loadSettings(p.platform, p.config, o);
  } catch (const std::invalid_argument& e) {
    std::cerr << "kavrind: " << e.what() << "\n(try kavrind --help)\n";
    return 2;
  } catch (const PlatformError& e) {
    std::cerr << "kavrind: " << e.what() << "\n";
    return 1;
  }
  if (!o.rest.empty()) return runCommand(p.platform, p.config, o.rest, std::cout, std::cerr);
  // No directory is made for a logger that cannot start.
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::cerr << "kavrind: the logger needs a terminal (stdin and stdout must be a tty)\n";
    return 2;
  }
  // A terminal the screen cannot be drawn on would take keys and store QSOs unseen.
  if (std::string refused = terminalRefusal(std::getenv("TERM")); !refused.empty()) {
    std::cerr << "kavrind: " << refused << "\n";
    return 2;
  }
  try {
    // A new contest starts in a new directory; the line stays on the terminal after the end.
    std::cout << makeContestDirectory(o.dir, o.settings) << std::flush;
  } catch (const PlatformError& e) {
    std::cerr << "kavrind: " << e.what() << "\n";
    return 1;
  } catch (const std::runtime_error& e) {
    std::cerr << "kavrind: " << e.what() << "\n";
    return 2;
  }
  // One logger per directory, and no writing command beside it, before anything is written.
  ContestLock lock;
  try {
    if (std::string taken = lockContest(p.platform, lock); !taken.empty()) {
      std::cerr << "kavrind: " << taken << "\n";
      return 1;
    }
  } catch (const PlatformError& e) {
    std::cerr << "kavrind: " << e.what() << "\n";
    return 1;
  }
  p.platform.terminal = openTerminal();
  if (!p.platform.terminal) {
    std::cerr << "kavrind: curses could not take the terminal \"" << (std::getenv("TERM") ? std::getenv("TERM") : "")
              << "\" (TERM)\n";
    return 2;
  }
  openSound(p.platform.speaker, p.config.sound ? SoundMode::Device : SoundMode::Silent);
  int status = 1;
  std::string failure;
  try {
    status = runKavrin(p);
  } catch (const std::exception& e) {
    // Not a failure of the platform but a fault of the program: the terminal is restored
    // before the reason is told.
    failure = e.what();
  }
  closeSound(p.platform.speaker);
  closeTerminal(p.platform.terminal);
  p.platform.terminal = nullptr;
  if (!failure.empty()) {
    std::cerr << "kavrind: stopped by an internal error: " << failure << "\n";
    return 1;
  }
  std::fputs(p.farewell.c_str(), stdout);
  return status;
}
