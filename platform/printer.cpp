// printer.cpp -- the line printer: a file, a device, or a command reading the lines on its
// standard input. Lines end with CR LF; tabs and form feeds go through as single bytes. The
// lines of a page are sent with one write, in the order they were printed.
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/platform.h"

namespace kavrin {

namespace {

[[noreturn]] void printerFailure(const Printer& pr, const std::string& what) {
  throw PlatformError("printer " + pr.settings.target + ": " + what);
}

std::vector<std::string> splitWords(std::string_view line) {
  std::vector<std::string> words;
  std::istringstream in{std::string(line)};
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

void openPrinter(Platform& p) {
  Printer& pr = p.printer;
  switch (pr.settings.kind) {
  case PrinterKind::Capture:
    return;
  case PrinterKind::File: {
    std::string path = pr.settings.target;
    if (path.empty()) printerFailure(pr, "no file name");
    if (path[0] != '/') path = dataPath(p, path);
    // A printout file is never written through a link; a device name is often one.
    pr.fd = openFile(path, O_WRONLY | O_CREAT | O_APPEND, true);
    break;
  }
  case PrinterKind::Device:
    pr.fd = openFile(pr.settings.target, O_WRONLY | O_NOCTTY, false);
    break;
  case PrinterKind::Command: {
    // The command line is split into words and run directly, never through a shell.
    std::vector<std::string> words = splitWords(pr.settings.target);
    if (words.empty()) printerFailure(pr, "no command");
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) printerFailure(pr, std::strerror(errno));
    // A command that cannot be started (not found, not executable) is told at once, before
    // the first line, by its errno on a pipe that a successful exec closes.
    int started[2];
    if (pipe2(started, O_CLOEXEC) != 0) {
      ::close(fds[0]);
      ::close(fds[1]);
      printerFailure(pr, std::strerror(errno));
    }
    pid_t pid = fork();
    if (pid < 0) {
      for (int fd : {fds[0], fds[1], started[0], started[1]}) ::close(fd);
      printerFailure(pr, std::strerror(errno));
    }
    if (pid == 0) {
      dup2(fds[0], 0);
      int devnull = ::open("/dev/null", O_WRONLY);
      if (devnull >= 0) {
        dup2(devnull, 1);
        dup2(devnull, 2);
      }
      std::vector<char*> argv;
      for (auto& w : words) argv.push_back(w.data());
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      int why = errno;
      (void)!::write(started[1], &why, sizeof why);
      _exit(127);
    }
    ::close(started[1]);
    int why = 0;
    ssize_t n;
    do {
      n = ::read(started[0], &why, sizeof why);
    } while (n < 0 && errno == EINTR);
    ::close(started[0]);
    if (n == static_cast<ssize_t>(sizeof why)) {
      ::close(fds[0]);
      ::close(fds[1]);
      ::waitpid(pid, nullptr, 0);
      throw PlatformError("cannot start the printer " + words[0] + ": " + std::strerror(why));
    }
    ::close(fds[0]);
    pr.fd = fds[1];
    pr.child = pid;
    std::signal(SIGPIPE, SIG_IGN); // a command that dies shows as a failed write
    break;
  }
  }
  if (pr.fd < 0) printerFailure(pr, std::strerror(errno));
}

} // namespace

PrinterSettings parsePrinterSetting(std::string_view value) {
  PrinterSettings s;
  auto colon = value.find(':');
  std::string_view kind = colon == std::string_view::npos ? "file" : value.substr(0, colon);
  std::string_view target = colon == std::string_view::npos ? value : value.substr(colon + 1);
  if (kind == "file")
    s.kind = PrinterKind::File;
  else if (kind == "device")
    s.kind = PrinterKind::Device;
  else if (kind == "command")
    s.kind = PrinterKind::Command;
  else
    throw std::invalid_argument("printer setting must be file:PATH, device:PATH or command:CMD");
  s.target = std::string(target);
  if (s.target.empty()) throw std::invalid_argument("printer setting has no target");
  return s;
}

namespace {
constexpr size_t pageBytesLimit = 1 << 16; // a page without form feeds goes out at this size
} // namespace

void printLine(Platform& p, std::string_view text) {
  Printer& pr = p.printer;
  std::string bytes = pr.settings.utf8 ? cp437ToUtf8Text(text) : std::string(text);
  bytes += "\r\n";
  checkFault(p, &FaultPlan::writes, &FaultPlan::failWriteAt, "printer");
  if (pr.settings.kind == PrinterKind::Capture) {
    pr.captured += bytes;
    return;
  }
  if (pr.fd < 0) openPrinter(p);
  // A form feed begins the next sheet: the page before it goes out whole.
  if (text.find('\f') != std::string_view::npos) flushPrinter(p);
  pr.pending += bytes;
  if (pr.pending.size() >= pageBytesLimit) flushPrinter(p);
}

void flushPrinter(Platform& p) {
  Printer& pr = p.printer;
  if (pr.fd < 0 || pr.pending.empty()) return;
  std::string bytes;
  bytes.swap(pr.pending);
  const char* data = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(pr.fd, data, left);
    ++pr.writeCalls;
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      std::string why = std::strerror(errno);
      try {
        closePrinter(p);
      } catch (const PlatformError&) {
        // the failed write is the one reported
      }
      printerFailure(pr, why);
    }
    data += n;
    left -= static_cast<size_t>(n);
  }
}

void closePrinter(Platform& p) {
  Printer& pr = p.printer;
  bool failed = false;
  if (pr.fd >= 0 && !pr.pending.empty()) {
    try {
      flushPrinter(p);
    } catch (const PlatformError&) {
      failed = true; // flushPrinter closed it
    }
  }
  pr.pending.clear();
  if (pr.fd >= 0) {
    int fd = pr.fd;
    pr.fd = -1;
    if (pr.settings.kind == PrinterKind::File) {
      // The printout is on disk before the program says it is done (EINVAL: a FIFO or the
      // like, which holds nothing to flush).
      try {
        checkFault(p, &FaultPlan::syncs, &FaultPlan::failSyncAt, "printer");
        failed = (::fsync(fd) != 0 && errno != EINVAL) || failed;
      } catch (const PlatformError&) {
        failed = true;
      }
    }
    failed = ::close(fd) != 0 || failed;
  }
  if (pr.child > 0) {
    int status = 0;
    while (waitpid(pr.child, &status, 0) < 0 && errno == EINTR) {
    }
    pr.child = -1;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) failed = true;
  }
  if (failed) printerFailure(pr, "the printout did not complete");
}

} // namespace kavrin
