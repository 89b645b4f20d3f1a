// keylatency.cpp -- times the real logger in a pseudo-terminal: from start to the first
// complete screen, from each key of the call field to the first bytes of its redraw, Enter
// and Esc on a new call, optionally the Enter that stores a QSO (with --commits N, beside one
// append and fdatasync of a record in DIR, the floor of a stored QSO; the N QSOs stay in its
// log), F4 and the restart after F6 (the printout goes to /dev/null); then the logger's peak
// memory.
// With --deletes N, N QSOs of the log are deleted with F2 (F2 twice, the call, Enter, Enter), as
// an operator deletes one in the night: the logger's CPU from the confirming Enter until it is
// quiet again (the indexes it reads again after the delete included). With --f4 and --beside,
// both loggers run F4 and the deletes in turns, and the peak memory of each is shown after
// them. The deleted QSOs are gone from DIR's log (make a new one with benchdir).
// --rounds N types the calls N times (20 by default) before the rest.
// Beside the keys it times a program that answers each key at once: the floor of a pty here.
// With --beside another logger (another build, or the same with VAR=VALUE in its environment)
// types the same keys in a terminal of its own, its rounds between the first logger's, so
// that both are timed on the same machine at the same time; the bytes each key's redraw sent
// are counted for both.
// With --idle SECONDS each logger is first left alone that long: its wake-ups a second (the
// times it went to sleep, from /proc) and its CPU. --set KEY=VALUE goes to each logger's
// command line (rig = rigctld:..., cw = cwdaemon:... for the idle of a station with its
// devices). --flood-rig and --flood-cw start peers of their own on loopback that keep the
// logger's rig socket full of "RPRT 0" lines and its keyer socket full of replies, and set
// rig and cw to them: the keys are then timed under the flood.
// Usage: keylatency [--commits N] [--restarts N] [--f4] [--deletes N] [--rounds N] [--scp on|off] [--idle SECONDS]
//                   [--set KEY=VALUE]... [--flood-rig] [--flood-cw]
//                   [--beside KAVRIND2 DIR2 [--beside-env VAR=VALUE]...] KAVRIND DIR [CALL...]
//   (the logger runs in DIR with the tones off)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

double nowMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Reads what the terminal got until nothing came for `quietMs`; returns the time of the
// first byte (or -1 when none came within `firstMs`).
double drain(int fd, double firstMs, double quietMs, std::string* into = nullptr, double* last = nullptr) {
  double first = -1;
  double start = nowMs();
  for (;;) {
    double wait = first < 0 ? firstMs - (nowMs() - start) : quietMs;
    if (wait <= 0) return first;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(wait) + 1) <= 0) return first;
    char buf[65536];
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) return first;
    if (first < 0) first = nowMs();
    if (last) *last = nowMs();
    if (into) into->append(buf, static_cast<size_t>(n));
  }
}

double percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1))];
}

// One round of the calls typed into a terminal and rubbed out again: the time from each key
// to the first bytes of its answer, to its last bytes, and how many bytes it was.
bool typeRound(int fd, const std::vector<std::string>& calls, std::vector<double>& times,
               std::vector<double>* lastTimes = nullptr, std::vector<double>* sizes = nullptr) {
  for (const std::string& call : calls) {
    std::string sequence = call + std::string(call.size(), '\x7f');
    for (char c : sequence) {
      double sent = nowMs(), last = -1;
      std::string answer;
      if (::write(fd, &c, 1) != 1) return false;
      double first = drain(fd, 1000, 5, &answer, &last);
      if (first >= 0) times.push_back(first - sent);
      if (lastTimes && last >= 0) lastTimes->push_back(last - sent);
      if (sizes && first >= 0) sizes->push_back(static_cast<double>(answer.size()));
    }
  }
  return true;
}

double mean(const std::vector<double>& v) {
  double sum = 0;
  for (double x : v) sum += x;
  return v.empty() ? 0 : sum / static_cast<double>(v.size());
}

// The logger in a 25x80 pseudo-terminal of its own, with the tones off and the printout to
// /dev/null; `env` is added to its environment.
// An empty folder for the station's settings: the logger times what the directory holds, not
// what this machine's user or system has set.
struct EmptyFolder {
  char path[32] = "/tmp/keylatency-XXXXXX";
  EmptyFolder() {
    if (!::mkdtemp(path)) std::strcpy(path, "/nonexistent");
  }
  ~EmptyFolder() { ::rmdir(path); }
};
const EmptyFolder noSettings;

pid_t startLogger(const char* program, const char* dir, const std::string& scp, const std::vector<std::string>& env,
                  const std::vector<std::string>& settings, int& fd) {
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  pid_t pid = ::forkpty(&fd, nullptr, nullptr, &ws);
  if (pid != 0) return pid;
  ::setenv("TERM", "xterm-256color", 1);
  ::setenv("XDG_CONFIG_HOME", noSettings.path, 1);
  ::setenv("XDG_CONFIG_DIRS", noSettings.path, 1);
  for (const std::string& setting : env) {
    const size_t eq = setting.find('=');
    if (eq != std::string::npos) ::setenv(setting.substr(0, eq).c_str(), setting.substr(eq + 1).c_str(), 1);
  }
  std::string scpSetting = "scp=" + scp;
  std::vector<const char*> args = {program, "--dir", dir, "--sound", "off", "--printer", "file:/dev/null"};
  if (scp != "auto") args.insert(args.end(), {"--set", scpSetting.c_str()});
  for (const std::string& s : settings) args.insert(args.end(), {"--set", s.c_str()});
  args.push_back(nullptr);
  ::execv(program, const_cast<char* const*>(args.data()));
  _exit(127);
}

// What a logger's keys took, the way each is printed.
struct KeyFigures {
  std::vector<double> first, last, bytes;
  double cpu = 0;
};

void printKeys(const char* who, const KeyFigures& k) {
  std::printf("%skeys: %zu, to the first bytes of the redraw: p50 %.3f ms, p99 %.3f ms, max %.3f ms\n", who,
              k.first.size(), percentile(k.first, 0.5), percentile(k.first, 0.99), percentile(k.first, 1.0));
  std::printf("%sthe same keys to the last bytes of the redraw (rows 24 and 25 included): p50 %.3f ms, p99 %.3f ms\n",
              who, percentile(k.last, 0.5), percentile(k.last, 0.99));
  std::printf("%sbytes sent per key: p50 %.0f, mean %.1f, max %.0f\n", who, percentile(k.bytes, 0.5), mean(k.bytes),
              percentile(k.bytes, 1.0));
  if (!k.first.empty())
    std::printf("%sthe logger's CPU per key (the redraw's writes included): %.3f ms\n", who,
                k.cpu / static_cast<double>(k.first.size()));
}

// The floor of a key on this machine's pseudo-terminals: a child in raw mode that answers each
// byte at once with as many bytes as the logger's redraw of a key.
pid_t startEcho(int& fd) {
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  pid_t pid = ::forkpty(&fd, nullptr, nullptr, &ws);
  if (pid != 0) return pid;
  termios t{};
  ::tcgetattr(0, &t);
  ::cfmakeraw(&t);
  ::tcsetattr(0, TCSANOW, &t);
  char answer[120];
  std::memset(answer, 'x', sizeof answer);
  for (char c; ::read(0, &c, 1) == 1;)
    if (::write(1, answer, sizeof answer) != static_cast<ssize_t>(sizeof answer)) break;
  _exit(0);
}

// The CPU time a process has had so far, in ms (the kernel's scheduler count, in ns).
double cpuMs(pid_t pid) {
  std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/schedstat").c_str(), "r");
  unsigned long long ns = 0;
  if (f && std::fscanf(f, "%llu", &ns) != 1) ns = 0;
  if (f) std::fclose(f);
  return static_cast<double>(ns) / 1e6;
}

// How often a process has gone to sleep so far: each is a wake-up of it later.
long sleepsOf(pid_t pid) {
  std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
  long n = 0;
  for (char line[256]; f && std::fgets(line, sizeof line, f);)
    if (std::strncmp(line, "voluntary_ctxt_switches:", 24) == 0) n = std::atol(line + 24);
  if (f) std::fclose(f);
  return n;
}

// A socket of ours on a free loopback port: TCP listening, or UDP bound.
int loopbackSocket(int type, int& port) {
  int s = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      (type == SOCK_STREAM && ::listen(s, 8) != 0) || ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) != 0)
    return -1;
  port = ntohs(a.sin_port);
  return s;
}

// A rigctld that answers every connection with "RPRT 0" lines as fast as the socket takes
// them: a child of ours, one grandchild per connection.
pid_t startRigFlood(int& port) {
  int s = loopbackSocket(SOCK_STREAM, port);
  if (s < 0) return -1;
  pid_t pid = ::fork();
  if (pid != 0) {
    ::close(s);
    return pid;
  }
  ::signal(SIGCHLD, SIG_IGN);
  ::signal(SIGPIPE, SIG_IGN);
  std::string many;
  while (many.size() < 65536) many += "RPRT 0\n";
  for (;;) {
    int c = ::accept(s, nullptr, nullptr);
    if (c < 0) continue;
    if (::fork() == 0) {
      while (::send(c, many.data(), many.size(), MSG_NOSIGNAL) > 0) {
      }
      _exit(0);
    }
    ::close(c);
  }
}

// A cwdaemon that answers each sender with replies, again and again, to every port that has
// sent it anything.
pid_t startCwFlood(int& port) {
  int s = loopbackSocket(SOCK_DGRAM, port);
  if (s < 0) return -1;
  pid_t pid = ::fork();
  if (pid != 0) {
    ::close(s);
    return pid;
  }
  std::vector<sockaddr_in> senders;
  for (;;) {
    char buf[512];
    sockaddr_in from{};
    socklen_t n = sizeof from;
    while (::recvfrom(s, buf, sizeof buf, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &n) >= 0) {
      bool known = false;
      for (const sockaddr_in& a : senders) known = known || (a.sin_port == from.sin_port);
      if (!known) senders.push_back(from);
      n = sizeof from;
    }
    if (senders.empty()) {
      pollfd p{s, POLLIN, 0};
      ::poll(&p, 1, 100);
    }
    for (const sockaddr_in& a : senders)
      (void)!::sendto(s, "h1\r\n", 4, MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&a), sizeof a);
  }
}

// The peak memory (VmHWM) and the memory now (VmRSS) of a process, printed.
void printMemory(const char* who, pid_t pid) {
  std::FILE* procStatus = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
  for (char line[256]; procStatus && std::fgets(line, sizeof line, procStatus);)
    if (std::strncmp(line, "VmHWM:", 6) == 0 || std::strncmp(line, "VmRSS:", 6) == 0)
      std::printf("%smemory of the logger, %s", who, line);
  if (procStatus) std::fclose(procStatus);
}

bool send(int fd, const std::string& keys) {
  return ::write(fd, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
}

// F4 (base.txt and 160sort.txt written; the logger stays in the entry line): the time to the
// last bytes of its redraw.
bool runF4(int fd, std::vector<double>& times) {
  double sent = nowMs(), last = -1;
  if (!send(fd, "\x1b[14~")) return false;
  drain(fd, 20000, 300, nullptr, &last);
  if (last >= 0) times.push_back(last - sent);
  drain(fd, 500, 300); // the idle turn after it reads the indexes again
  return true;
}

// One QSO deleted with F2: F2 twice (the delete), the call, Enter (the QSO shown), Enter (the
// delete confirmed). The logger's CPU from the confirming Enter until nothing came for 300 ms
// (its idle turns after the delete included; the same quiet costs both loggers alike).
bool runDelete(int fd, pid_t pid, const std::string& call, std::vector<double>& cpu) {
  for (const std::string& step : {std::string("\x1b[12~"), std::string("\x1b[12~"), call, std::string("\r")}) {
    if (!send(fd, step)) return false;
    drain(fd, 1000, 50);
  }
  const double before = cpuMs(pid);
  if (!send(fd, "\r")) return false;
  drain(fd, 5000, 300);
  cpu.push_back(cpuMs(pid) - before);
  return true;
}

// What the night's F4 and deletes took for one logger.
struct NightFigures {
  std::vector<double> f4, deleteCpu;
};

void printNight(const char* who, const NightFigures& n) {
  if (!n.f4.empty())
    std::printf("%sF4: %zu, to the last bytes of the screen: p50 %.1f ms, max %.1f ms\n", who, n.f4.size(),
                percentile(n.f4, 0.5), percentile(n.f4, 1.0));
  if (!n.deleteCpu.empty()) {
    std::printf("%sF2 delete: %zu, the logger's CPU from the confirming Enter: p50 %.3f ms, min %.3f ms, max %.3f ms\n",
                who, n.deleteCpu.size(), percentile(n.deleteCpu, 0.5), percentile(n.deleteCpu, 0),
                percentile(n.deleteCpu, 1.0));
  }
}

} // namespace

// One record appended to a file of DIR and flushed with fdatasync, as the logger stores a QSO.
// One append + fdatasync of a record per call to `next`. A sync after a pause costs several
// times one that follows another at once (the journal is idle), so the floor of a commit is
// taken with the same pause before it as the keys before a commit make.
struct SyncFloor {
  std::string path;
  int f = -1;
  std::vector<double> times;
  SyncFloor(const std::string& dir, const char* name) : path(dir + "/" + name) {
    f = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_TRUNC, 0644);
  }
  ~SyncFloor() {
    if (f >= 0) ::close(f);
    ::unlink(path.c_str());
  }
  void next() {
    char record[71];
    std::memset(record, ' ', sizeof record);
    double t = nowMs();
    if (f >= 0 && ::write(f, record, sizeof record) == static_cast<ssize_t>(sizeof record) && ::fdatasync(f) == 0)
      times.push_back(nowMs() - t);
  }
};

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0); // each figure as it comes, also into a file
  int commits = 0;
  int restarts = 0;
  bool f4 = false;
  int deletes = 0;
  int rounds = 20;
  std::string scp = "auto"; // the setting as the directory has it
  const char* besideProgram = nullptr;
  const char* besideDir = nullptr;
  std::vector<std::string> besideEnv;
  double idleSeconds = 0;
  std::vector<std::string> settings;
  bool floodRig = false, floodCw = false;
  int at = 1;
  for (; at < argc && argv[at][0] == '-'; ++at) {
    std::string o = argv[at];
    if (o == "--commits" && at + 1 < argc)
      commits = std::atoi(argv[++at]);
    else if (o == "--restarts" && at + 1 < argc)
      restarts = std::atoi(argv[++at]);
    else if (o == "--f4")
      f4 = true;
    else if (o == "--deletes" && at + 1 < argc)
      deletes = std::atoi(argv[++at]);
    else if (o == "--rounds" && at + 1 < argc)
      rounds = std::max(1, std::atoi(argv[++at]));
    else if (o == "--scp" && at + 1 < argc)
      scp = argv[++at];
    else if (o == "--beside" && at + 2 < argc)
      besideProgram = argv[++at], besideDir = argv[++at];
    else if (o == "--beside-env" && at + 1 < argc)
      besideEnv.push_back(argv[++at]);
    else if (o == "--idle" && at + 1 < argc)
      idleSeconds = std::atof(argv[++at]);
    else if (o == "--set" && at + 1 < argc)
      settings.push_back(argv[++at]);
    else if (o == "--flood-rig")
      floodRig = true;
    else if (o == "--flood-cw")
      floodCw = true;
    else
      break;
  }
  if (argc - at < 2) {
    std::fprintf(stderr, "usage: keylatency [--commits N] [--restarts N] [--f4] [--deletes N] [--rounds N] [--scp on|off] [--idle SECONDS]\n"
                         "                  [--set KEY=VALUE]... [--flood-rig] [--flood-cw]\n"
                         "                  [--beside KAVRIND2 DIR2 [--beside-env VAR=VALUE]...] KAVRIND DIR [CALL...]\n");
    return 2;
  }
  const char* program = argv[at];
  const char* dir = argv[at + 1];
  std::vector<std::string> calls(argv + at + 2, argv + argc);
  if (calls.empty()) calls = {"DL1ABC", "OK1XYZ", "G4ABC", "DK9ZZ", "SP5ABC", "ZZ9QQQ"};
  std::vector<pid_t> floods;
  struct Flood {
    bool on;
    pid_t (*start)(int& port);
    const char* setting;
  };
  for (const Flood& f : {Flood{floodRig, startRigFlood, "rig=rigctld:127.0.0.1:"},
                         Flood{floodCw, startCwFlood, "cw=cwdaemon:127.0.0.1:"}}) {
    int port = 0;
    if (!f.on) continue;
    pid_t flood = f.start(port);
    if (flood < 0) {
      std::perror("flood");
      return 1;
    }
    floods.push_back(flood);
    settings.push_back(f.setting + std::to_string(port));
  }
  int fd = -1;
  double started = nowMs();
  pid_t pid = startLogger(program, dir, scp, {}, settings, fd);
  if (pid < 0) {
    std::perror("forkpty");
    return 1;
  }
  std::string screen;
  double lastOutput = 0;
  double firstOutput = drain(fd, 5000, 150, &screen, &lastOutput);
  std::printf("start-up: first output after %.1f ms, the last of the screen after %.1f ms (%zu bytes)\n",
              firstOutput - started, lastOutput - started, screen.size());
  drain(fd, 500, 300); // the first idle turn reads the indexes and the MASTER.SCP
  int besideFd = -1;
  pid_t beside = -1;
  if (besideProgram) {
    beside = startLogger(besideProgram, besideDir, scp, besideEnv, settings, besideFd);
    if (beside < 0) {
      std::perror("forkpty");
      return 1;
    }
    drain(besideFd, 5000, 150);
    drain(besideFd, 500, 300);
  }

  if (idleSeconds > 0) {
    // Both loggers idle at the same time, their terminals read meanwhile.
    const long sleeps = sleepsOf(pid), besideSleeps = beside > 0 ? sleepsOf(beside) : 0;
    const double cpu = cpuMs(pid), besideCpu = beside > 0 ? cpuMs(beside) : 0, from = nowMs();
    while (nowMs() - from < idleSeconds * 1000) {
      drain(fd, 50, 1);
      if (beside > 0) drain(besideFd, 50, 1);
    }
    const double took = (nowMs() - from) / 1000;
    std::printf("idle for %.1f s: %.2f wake-ups a second, CPU %.4f %%\n", took,
                static_cast<double>(sleepsOf(pid) - sleeps) / took, (cpuMs(pid) - cpu) / (took * 10));
    if (beside > 0)
      std::printf("beside: idle for %.1f s: %.2f wake-ups a second, CPU %.4f %%\n", took,
                  static_cast<double>(sleepsOf(beside) - besideSleeps) / took, (cpuMs(beside) - besideCpu) / (took * 10));
  }

  // The logger's rounds, the floor's and the other logger's alternate, so that all see the
  // same machine.
  KeyFigures keys, besideKeys;
  std::vector<double> floorKeys;
  int echoFd = -1;
  pid_t echo = startEcho(echoFd);
  for (int round = 0; round < rounds; ++round) {
    double cpuBefore = cpuMs(pid);
    if (!typeRound(fd, calls, keys.first, &keys.last, &keys.bytes)) return 1;
    keys.cpu += cpuMs(pid) - cpuBefore;
    if (echo > 0 && !typeRound(echoFd, calls, floorKeys)) break;
    if (beside > 0) {
      cpuBefore = cpuMs(beside);
      if (!typeRound(besideFd, calls, besideKeys.first, &besideKeys.last, &besideKeys.bytes)) return 1;
      besideKeys.cpu += cpuMs(beside) - cpuBefore;
    }
  }
  if (echo > 0) {
    ::kill(echo, SIGTERM);
    ::waitpid(echo, nullptr, 0);
    ::close(echoFd);
  }
  printKeys("", keys);
  std::printf("the same keys to a program that answers at once (the pty's floor): p50 %.3f ms, p99 %.3f ms\n",
              percentile(floorKeys, 0.5), percentile(floorKeys, 0.99));
  if (beside > 0) printKeys("beside: ", besideKeys);
  // The night's F4 and F2 deletes, the loggers in turns; the QSOs deleted are spread over the
  // log (benchdir's calls DL0X, DL1X, ...: the first sixty carry an entity's mark).
  if (deletes > 0 || (f4 && beside > 0)) {
    // The peak before them: what the night's F4 and deletes add is the rise over it.
    printMemory("before F4 and the deletes: ", pid);
    if (beside > 0) printMemory("beside: before F4 and the deletes: ", beside);
    NightFigures night, besideNight;
    if (f4) {
      if (!runF4(fd, night.f4)) return 1;
      if (beside > 0 && !runF4(besideFd, besideNight.f4)) return 1;
      f4 = false; // not again below
    }
    for (int i = 0; i < deletes; ++i) {
      const std::string call = "DL" + std::to_string((i * 7919) % 10000) + "X";
      if (!runDelete(fd, pid, call, night.deleteCpu)) return 1;
      if (beside > 0 && !runDelete(besideFd, beside, call, besideNight.deleteCpu)) return 1;
    }
    printNight("", night);
    printMemory("", pid);
    if (beside > 0) {
      printNight("beside: ", besideNight);
      printMemory("beside: ", beside);
    }
  }
  if (beside > 0) {
    char esc = 27;
    for (int i = 0; i < 2; ++i) {
      if (::write(besideFd, &esc, 1) != 1) break;
      drain(besideFd, 1000, 200);
    }
    ::kill(beside, SIGTERM);
    ::waitpid(beside, nullptr, 0);
    ::close(besideFd);
  }
  // Enter on a new call of an entity already worked (no box, no tone), then Esc; the time
  // to the first bytes is the work of the checks and the redraw.
  std::vector<double> enters, escapes;
  char esc = 27, enter = 13;
  for (int i = 0; i < 200; ++i) {
    std::string call = "DL" + std::to_string(900 + i) + "ZZ";
    if (::write(fd, call.data(), call.size()) != static_cast<ssize_t>(call.size())) return 1;
    drain(fd, 1000, 20);
    double sent = nowMs();
    if (::write(fd, &enter, 1) != 1) return 1;
    double first = drain(fd, 1000, 20);
    if (first >= 0) enters.push_back(first - sent);
    sent = nowMs();
    if (::write(fd, &esc, 1) != 1) return 1;
    first = drain(fd, 1000, 100);
    if (first >= 0) escapes.push_back(first - sent);
  }
  std::printf("Enter on a new call: %zu, to the first bytes of the redraw: p50 %.3f ms, p99 %.3f ms, max %.3f ms\n",
              enters.size(), percentile(enters, 0.5), percentile(enters, 0.99), percentile(enters, 1.0));
  std::printf("Esc after it (the lone-Esc wait included): p50 %.3f ms, p99 %.3f ms, max %.3f ms\n",
              percentile(escapes, 0.5), percentile(escapes, 0.99), percentile(escapes, 1.0));
  if (f4) {
    const std::string key = "\x1b[14~";
    double sent = nowMs(), last = 0;
    if (::write(fd, key.data(), key.size()) != static_cast<ssize_t>(key.size())) return 1;
    drain(fd, 20000, 300, nullptr, &last);
    std::printf("F4: %.1f ms to the last bytes of the screen\n", last - sent);
  }
  // F6 prints the log, then N at its first question starts the logger again.
  std::vector<double> again;
  for (int i = 0; i < restarts; ++i) {
    const std::string key = "\x1b[17~";
    if (::write(fd, key.data(), key.size()) != static_cast<ssize_t>(key.size())) return 1;
    drain(fd, 20000, 150);
    char no = 'n';
    double sent = nowMs(), last = -1;
    if (::write(fd, &no, 1) != 1) return 1;
    drain(fd, 5000, 150, nullptr, &last);
    if (last >= 0) again.push_back(last - sent);
    drain(fd, 500, 300); // the first idle turn after it reads the indexes again
  }
  if (restarts > 0)
    std::printf("restart after F6 N: %zu, to the last bytes of the screen: p50 %.1f ms, min %.1f ms, max %.1f ms\n",
                again.size(), percentile(again, 0.5), percentile(again, 0), percentile(again, 1.0));
  if (commits > 0) {
    // QSOs of an entity worked already; every fourth brings a county new to county.txt. The
    // keys before the last Enter are sent and their redraw waited for; the last Enter stores
    // the QSO.
    std::vector<double> all, newCounty, complete;
    SyncFloor paused(dir, "keylatency.sync"), backToBack(dir, "keylatency.sync2");
    for (int i = 0; i < commits; ++i) {
      std::string call = "DL" + std::to_string(7000 + i) + "QQ";
      std::string county = i % 4 == 0 ? "Q" + std::to_string(i) : "C1";
      double keysFrom = nowMs();
      for (const std::string& step : {call + "\r", std::string("\r"), std::string("\r"), county}) {
        if (::write(fd, step.data(), step.size()) != static_cast<ssize_t>(step.size())) return 1;
        drain(fd, 1000, 20);
      }
      double sent = nowMs();
      if (::write(fd, &enter, 1) != 1) return 1;
      double last = -1;
      double first = drain(fd, 1000, 30, nullptr, &last);
      if (first < 0) continue;
      all.push_back(first - sent);
      complete.push_back(last - sent);
      if (i % 4 == 0) newCounty.push_back(first - sent);
      double gap = nowMs() - keysFrom;
      ::usleep(static_cast<useconds_t>(gap * 1000));
      paused.next();
    }
    for (int i = 0; i < 200; ++i) backToBack.next();
    std::printf("commit of a QSO: %zu, to the first bytes of the redraw: p50 %.3f ms, p99 %.3f ms; with a new county: p50 %.3f ms\n",
                all.size(), percentile(all, 0.5), percentile(all, 0.99), percentile(newCounty, 0.5));
    // The last bytes may take in a redraw of the clock's second, now and then: the p50 alone.
    std::printf("the same commits to the last bytes of the redraw (the window, the totals, row 2): p50 %.3f ms\n",
                percentile(complete, 0.5));
    std::printf("one append + fdatasync of a record in DIR after the same pause: p50 %.3f ms, p99 %.3f ms\n",
                percentile(paused.times, 0.5), percentile(paused.times, 0.99));
    std::printf("one append + fdatasync of a record right after another: p50 %.3f ms\n",
                percentile(backToBack.times, 0.5));
  }
  printMemory("", pid);
  for (int i = 0; i < 2; ++i) {
    if (::write(fd, &esc, 1) != 1) return 1;
    drain(fd, 1000, 200);
  }
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
  for (pid_t flood : floods) {
    ::kill(flood, SIGTERM);
    ::waitpid(flood, nullptr, 0);
  }
  return 0;
}
