// main.cpp -- kavrind: the full-screen logger in a terminal, or one of its subcommands on the
// contest files when a command name follows the options.
#include <cstdio>
#include <iostream>

#include "app/app.h"
#include "app/commands.h"

using namespace kavrin;

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  Program p;
  bool soundOn = true;
  Options o;
  try {
    o = parseOptions(args);
    if (o.help) {
      std::cout << usageText();
      return 0;
    }
    if (o.version) {
      std::cout << "kavrind " << KAVRIN_VERSION << "\n";
      return 0;
    }
    loadSettings(p, o, soundOn);
  } catch (const std::invalid_argument& e) {
    std::cerr << "kavrind: " << e.what() << "\n(try kavrind --help)\n";
    return 2;
  }
  if (!o.rest.empty()) return runCommand(p, o.rest, std::cout, std::cerr);
  p.platform.terminal = openTerminal();
  if (!p.platform.terminal) {
    std::cerr << "kavrind: the logger needs a terminal (stdin and stdout must be a tty)\n";
    return 2;
  }
  openSound(p.platform.speaker, soundOn ? SoundMode::Device : SoundMode::Silent);
  int status = runKavrin(p);
  closeSound(p.platform.speaker);
  closeTerminal(p.platform.terminal);
  p.platform.terminal = nullptr;
  std::fputs(p.farewell.c_str(), stdout);
  return status;
}
