// rigctl.cpp -- the rig through hamlib's rigctld: a non-blocking TCP connection, the requests
// in rigctld's extended response protocol, and the blocks that answer them. A host name is
// resolved once at start; nothing here waits for the daemon.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/platform.h"

namespace kavrin {

namespace {

// At most five digits keeps the sum at 99999 or less, so it cannot overflow; "70000" gets through
// the loop and is refused by the range check. On false, port keeps its old value, which lets a
// caller's default stand.
bool parsePortText(std::string_view text, int& port) {
  if (text.empty() || text.size() > 5) return false;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > 65535) return false;
  port = value;
  return true;
}

// The daemon is gone (or never was): every answer it gave is forgotten, a restarted daemon
// is asked afresh.
void lose(Rig& r, double nowMs) {
  if (r.fd >= 0) ::close(r.fd);
  r.fd = -1;
  r.link = RigLink::Down;
  // pollRig leaves the link alone until this time. The resolved address is kept, so a retry needs
  // no name lookup.
  r.retryAt = nowMs + rigRetryMs;
  r.out.clear();
  r.in.clear();
  // Requests still waiting end here without a RigReply.
  r.asked.clear();
  r.hz = 0;
  r.mode.clear();
  r.answeredAt = 0;
}

// Starts one connection attempt from the stored socket address. The link ends up Up, Connecting or
// Down; pollRig finishes the Connecting case.
void connectRig(Rig& r, double nowMs) {
  if (r.address.empty()) return;
  const auto* a = reinterpret_cast<const sockaddr*>(r.address.data());
  int fd = ::socket(a->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    lose(r, nowMs);
    return;
  }
  r.fd = fd;
  r.connectingSince = nowMs;
  if (::connect(fd, a, static_cast<socklen_t>(r.address.size())) == 0) {
    r.link = RigLink::Up;
    // Due at once: the first frequency request goes out in the first turn after the link is up.
    r.nextPollAt = nowMs;
  } else if (errno == EINPROGRESS) {
    r.link = RigLink::Connecting;
  } else {
    lose(r, nowMs);
  }
}

// Nothing is sent here: the line joins r.out and pollRig sends it. One entry goes into asked for
// each line, because answers are matched to requests purely by their order.
bool queue(Rig& r, RigAsk ask, const std::string& line, double nowMs) {
  if (r.link != RigLink::Up) return false;
  // The deadline belongs to the oldest request. When others already wait, it is left running, and
  // takeBlock restarts it with each answer.
  if (r.asked.empty()) {
    r.askedAt = nowMs;
    r.deadline = nowMs + rigAnswerMs;
  }
  r.asked.push_back(ask);
  // "get_freq" goes out as "+\get_freq"; the plus asks for the extended response, whose closing
  // RPRT line marks the end of a block.
  r.out += "+\\" + line + "\n";
  return true;
}

// The caller has already matched the five characters "RPRT ", so the substr is in range. The
// example gives -11; a character that is no digit gives -1, so a garbled code counts as a failure.
int reportCode(std::string_view line) { // "RPRT -11"
  std::string_view n = line.substr(5);
  bool negative = !n.empty() && n[0] == '-';
  if (negative) n.remove_prefix(1);
  int v = 0;
  for (char c : n) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return negative ? -v : v;
}

// The value of a "Key: value" line of a block, "" when the block has none.
std::string valueOf(std::string_view block, std::string_view key) {
  size_t at = 0;
  while (at < block.size()) {
    size_t end = block.find('\n', at);
    if (end == std::string_view::npos) end = block.size();
    std::string_view line = block.substr(at, end - at);
    // The ": " after the key keeps a longer key with the same beginning from matching. At least
    // one character must follow, so an empty value counts as none.
    if (line.size() > key.size() + 2 && line.substr(0, key.size()) == key && line.substr(key.size(), 2) == ": ")
      return std::string(line.substr(key.size() + 2));
    at = end + 1;
  }
  return "";
}

// A frequency in Hz as rigctld prints it (an integer, or a number with decimals); 0 for none.
long long parseHz(const std::string& text) {
  if (text.empty() || text.size() > 20) return 0;
  bool dot = false, digits = false;
  // Signs, exponents and a second dot are refused before strtod sees the text. "14074000.000000"
  // passes and gives 14074000.
  for (char c : text) {
    if (c == '.' && !dot) dot = true;
    else if (c >= '0' && c <= '9') digits = true;
    else return 0;
  }
  if (!digits) return 0;
  double v = std::strtod(text.c_str(), nullptr);
  if (!(v >= 1 && v <= 99'999'999'999.0)) return 0;
  return std::llround(v);
}

// One to eight capitals or digits: "USB" passes, "usb" does not.
bool plainMode(const std::string& m) {
  if (m.empty() || m.size() > 8) return false;
  for (char c : m)
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

// One whole block, for the oldest request. False for a block nobody asked for: the peer
// answers more than it is asked, and is no rigctld to keep.
bool takeBlock(Rig& r, std::string_view block, int code, double nowMs, std::vector<RigReply>& replies) {
  if (r.asked.empty()) return false;
  RigAsk ask = r.asked.front();
  r.asked.pop_front();
  // The next request in line gets a full answer time of its own, counted from this answer.
  r.askedAt = nowMs;
  r.deadline = nowMs + rigAnswerMs;
  switch (ask) {
    case RigAsk::Frequency:
      if (code == 0) {
        // An error or an unreadable number leaves hz and answeredAt alone; the old frequency then
        // ages out in rigFrequencyAt.
        if (long long hz = parseHz(valueOf(block, "Frequency")); hz > 0) {
          r.hz = hz;
          r.answeredAt = nowMs;
        }
      }
      break;
    case RigAsk::Mode:
      if (code == 0) {
        std::string m = valueOf(block, "Mode");
        // A mode that arrives but is not plain clears the stored one; an error code leaves it.
        r.mode = plainMode(m) ? m : "";
      }
      break;
    // Frequency and mode answers are kept in the Rig; the outcome of other requests goes to
    // pollRig's caller.
    default: replies.push_back({ask, code}); break;
  }
  return true;
}

void sendPending(Rig& r, double nowMs) {
  while (!r.out.empty()) {
    // A send may take part of the buffer; just that part is erased. MSG_NOSIGNAL turns a closed
    // peer into an error return instead of a SIGPIPE.
    ssize_t n = ::send(r.fd, r.out.data(), r.out.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) {
      r.out.erase(0, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    lose(r, nowMs);
    return;
  }
}

// At most rigReadMax bytes a turn: what is left is read in the next turns, which the loop's
// wait starts at once, with the keys taken between them.
void receive(Rig& r, double nowMs, std::vector<RigReply>& replies) {
  for (size_t read = 0; read < rigReadMax;) {
    char bytes[1024];
    ssize_t n = ::recv(r.fd, bytes, std::min(sizeof bytes, rigReadMax - read), MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (n <= 0) { // closed, maybe in the middle of a block
      lose(r, nowMs);
      return;
    }
    read += static_cast<size_t>(n);
    r.in.append(bytes, static_cast<size_t>(n));
    // Whole blocks: each ends with its "RPRT n" line.
    size_t start = 0, at = 0;
    // start is where the current block begins, at where the current line does. With "Frequency:
    // 7074000\nRPRT 0\n" the RPRT line is found at 19, the block is the first 19 bytes, and start
    // moves to 26.
    while (at < r.in.size()) {
      size_t end = r.in.find('\n', at);
      if (end == std::string::npos) break;
      std::string_view line(r.in.data() + at, end - at);
      if (line.substr(0, 5) == "RPRT ") {
        if (!takeBlock(r, std::string_view(r.in.data() + start, at - start), reportCode(line), nowMs, replies)) {
          // lose empties r.in, which line points into, so the scan must stop here.
          lose(r, nowMs);
          return;
        }
        start = end + 1;
      }
      at = end + 1;
    }
    // Erased after the scan, since its offsets and views refer to r.in. An unfinished block stays
    // for the next bytes.
    r.in.erase(0, start);
    if (r.in.size() > rigReplyMax) { // no end of a block in sight: garbage
      lose(r, nowMs);
      return;
    }
  }
}

} // namespace

// rest is what follows the daemon's name. Parts that are left out keep the values already in
// hostOut and portOut: ":[::1]:4532" sets "::1" and 4532, while ":localhost" sets the host alone.
void parseDaemonAddress(std::string_view rest, std::string_view setting, std::string_view example,
                        const std::invalid_argument& wrong, std::string& hostOut, int& portOut) {
  if (rest.empty()) return;
  if (rest[0] != ':' || rest.size() == 1) throw wrong;
  rest.remove_prefix(1);
  std::string_view host = rest, port;
  if (rest[0] == '[') { // an IPv6 address, which has colons of its own
    size_t close = rest.find(']');
    if (close == std::string_view::npos || close == 1) throw wrong;
    host = rest.substr(1, close - 1);
    std::string_view after = rest.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':' || after.size() == 1) throw wrong;
      port = after.substr(1);
    }
  } else if (size_t colon = rest.find(':'); colon != std::string_view::npos) {
    host = rest.substr(0, colon);
    port = rest.substr(colon + 1);
    // "fe80::1" without brackets splits at its first colon into "fe80" and ":1"; the colon left in
    // the port gives it away.
    if (port.find(':') != std::string_view::npos)
      throw std::invalid_argument(std::string(setting) + ": an IPv6 address stands in brackets, e.g. " +
                                  std::string(example));
    if (port.empty()) throw wrong;
  }
  if (host.empty()) throw wrong;
  if (!port.empty() && !parsePortText(port, portOut))
    throw std::invalid_argument(std::string(setting) + ": the port must be a number from 1 to 65535");
  hostOut = std::string(host);
}

RigTarget parseRigSetting(std::string_view value) {
  const std::invalid_argument wrong("rig must be off or rigctld:HOST:PORT (e.g. rigctld:127.0.0.1:4532)");
  RigTarget t;
  if (value == "off") return t;
  constexpr std::string_view name = "rigctld";
  // A longer name such as "rigctldx" passes this test but fails in parseDaemonAddress, where the
  // rest must begin with a colon.
  if (value.substr(0, name.size()) != name) throw wrong;
  t.on = true;
  parseDaemonAddress(value.substr(name.size()), "rig", "rigctld:[::1]:4532", wrong, t.host, t.port);
  return t;
}

// Takes the first IPv4 address found, or the first address of all if there is none. The lookup can
// block. On false, address is unchanged.
bool resolveDaemonAddress(const std::string& host, int port, int sockType, std::vector<uint8_t>& address) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = sockType;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found) return false;
  const addrinfo* pick = found;
  for (const addrinfo* a = found; a; a = a->ai_next)
    if (a->ai_family == AF_INET) {
      pick = a;
      break;
    }
  // The socket address is copied out because freeaddrinfo releases the list; the vector's size
  // later serves as the length for connect.
  const auto* bytes = reinterpret_cast<const uint8_t*>(pick->ai_addr);
  address.assign(bytes, bytes + pick->ai_addrlen);
  ::freeaddrinfo(found);
  return true;
}

void openRig(Rig& r, const RigTarget& t, double nowMs) {
  // Closed before the reset, which would otherwise forget an open descriptor.
  closeRig(r);
  r = {};
  if (!t.on) return;
  if (!resolveDaemonAddress(t.host, t.port, SOCK_STREAM, r.address)) {
    // No retry follows from this state: pollRig returns at once until openRig is called again.
    r.link = RigLink::NoHost;
    return;
  }
  connectRig(r, nowMs);
}

void closeRig(Rig& r) {
  if (r.fd >= 0) ::close(r.fd);
  r.fd = -1;
  r.out.clear();
  r.in.clear();
  r.asked.clear();
  r.hz = 0;
  r.mode.clear();
}

// One turn of the link, without waiting: reconnect if due, finish a connection, read, check the
// deadline, ask, send. Replies read before a loss are still returned.
std::vector<RigReply> pollRig(Rig& r, double nowMs) {
  std::vector<RigReply> replies;
  if (r.link == RigLink::Off || r.link == RigLink::NoHost) return replies;
  if (r.link == RigLink::Down) {
    if (nowMs < r.retryAt) return replies;
    connectRig(r, nowMs);
  }
  if (r.link == RigLink::Connecting) {
    pollfd pf{r.fd, POLLOUT, 0};
    if (::poll(&pf, 1, 0) <= 0) {
      if (nowMs - r.connectingSince >= rigAnswerMs) lose(r, nowMs);
      return replies;
    }
    int error = 0;
    socklen_t length = sizeof error;
    // Writable means only that the attempt has ended; SO_ERROR tells whether it succeeded.
    if (::getsockopt(r.fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
      lose(r, nowMs);
      return replies;
    }
    r.link = RigLink::Up;
    r.nextPollAt = nowMs;
  }
  // Read before the deadline is checked, so an answer that has already arrived is not taken for a
  // stall.
  receive(r, nowMs, replies);
  if (r.link != RigLink::Up) return replies;
  if (!r.asked.empty() && nowMs >= r.deadline) { // a stalled daemon
    lose(r, nowMs);
    return replies;
  }
  // Asked only when nothing is waiting, so polls do not pile up behind a slow answer.
  if (r.asked.empty() && nowMs >= r.nextPollAt) {
    queue(r, RigAsk::Frequency, "get_freq", nowMs);
    queue(r, RigAsk::Mode, "get_mode", nowMs);
    r.nextPollAt = nowMs + rigPollMs;
  }
  sendPending(r, nowMs);
  return replies;
}

// True means queued, not tuned: the daemon's code comes later in a RigReply from pollRig.
bool tuneRig(Rig& r, long long hz, double nowMs) {
  return queue(r, RigAsk::Tune, "set_freq " + std::to_string(hz), nowMs);
}

bool sendRigMorse(Rig& r, std::string_view text, double nowMs) {
  return !text.empty() && queue(r, RigAsk::Morse, "send_morse " + std::string(text), nowMs);
}

bool stopRigMorse(Rig& r, double nowMs) { return queue(r, RigAsk::StopMorse, "stop_morse", nowMs); }

bool setRigSpeed(Rig& r, int wpm, double nowMs) {
  return queue(r, RigAsk::Speed, "set_level KEYSPD " + std::to_string(wpm), nowMs);
}

// lose sets hz to 0, so a new connection does not count as answering until its first good
// frequency.
bool rigAnswering(const Rig& r) { return r.link == RigLink::Up && r.hz > 0; }

long long rigFrequencyAt(const Rig& r, double nowMs) {
  return rigAnswering(r) && nowMs - r.answeredAt <= rigFreshMs ? r.hz : 0;
}

// What the caller's loop should wait for: a descriptor (-1 while down), its events, and the time
// by which pollRig has work to do anyway.
DeviceWait rigWait(const Rig& r) {
  switch (r.link) {
    case RigLink::Off:
    case RigLink::NoHost: return {};
    case RigLink::Down: return {-1, 0, r.retryAt};
    case RigLink::Connecting: return {r.fd, POLLOUT, r.connectingSince + rigAnswerMs};
    case RigLink::Up: break;
  }
  // POLLOUT is asked for only while bytes are unsent; an idle socket is nearly always writable and
  // would end the wait at once.
  const short events = static_cast<short>(POLLIN | (r.out.empty() ? 0 : POLLOUT));
  return {r.fd, events, r.asked.empty() ? r.nextPollAt : r.deadline};
}

} // namespace kavrin
