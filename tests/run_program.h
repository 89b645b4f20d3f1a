// run_program.h -- runs another program (kavrind itself, node) from a test and collects its
// exit status and output; and runs a subcommand in-process with its two streams.
#pragma once

#include <fcntl.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "app/commands.h"
#include "tests/harness.h"

namespace kavrin::test {

struct ProgramRun {
  int status = -1; // the exit status, -1 when it did not exit normally
  std::string out, err;
};

// argv[0] is the program (looked up in PATH); it runs in `cwd` with no standard input.
inline ProgramRun runProgram(const std::vector<std::string>& argv, const std::filesystem::path& cwd) {
  TempDir capture;
  std::string outPath = (capture.path / "out").string(), errPath = (capture.path / "err").string();
  pid_t pid = fork();
  if (pid == 0) {
    int in = ::open("/dev/null", O_RDONLY);
    int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || ::chdir(cwd.c_str()) != 0) _exit(126);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    std::vector<char*> args;
    std::vector<std::string> copy = argv;
    for (std::string& a : copy) args.push_back(a.data());
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    _exit(127);
  }
  ProgramRun r;
  int status = 0;
  if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.status = WEXITSTATUS(status);
  r.out = readFile(outPath);
  r.err = readFile(errPath);
  return r;
}

struct CommandRun {
  int status = -1;
  std::string out, err;
};

inline CommandRun command(Program& p, const std::vector<std::string>& args) {
  std::ostringstream out, err;
  CommandRun r;
  r.status = runCommand(p.platform, p.config, args, out, err);
  r.out = out.str();
  r.err = err.str();
  return r;
}

// The lines of a text, without their line ends.
inline std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

} // namespace kavrin::test
