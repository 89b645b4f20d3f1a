// cwkeyer.cpp -- the CW keyer: a UDP socket connected to cwdaemon, the bytes of its requests,
// and the replies that tell when a message has been keyed. Nothing here waits: every send
// and receive is non-blocking, and a host name is resolved only when the keyer is opened.
#include <algorithm>
#include <cerrno>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/platform.h"

namespace kavrin {

namespace {

constexpr char esc = '\x1b';
constexpr double unitsPerCharacter = 30; // the longest sign with its gap, with room to spare
constexpr double replyMarginMs = 3000;   // cwdaemon's start of keying, PTT delay, the network

int clampSpeed(int wpm) { return std::clamp(wpm, cwSpeedMin, cwSpeedMax); }

// One datagram. A refusal pending from an earlier datagram is reported by this send instead
// of the datagram going out; the daemon may have been started since, so it is tried once more.
bool sendDatagram(CwKeyer& k, std::string_view bytes) {
  if (k.fd < 0) return false;
  bool refused = false;
  for (int attempt = 0; attempt < 3; ++attempt) {
    ssize_t n = ::send(k.fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n == static_cast<ssize_t>(bytes.size())) {
      if (refused) k.link = CwLink::Unknown; // this one went out; its fate shows at the next poll
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == ECONNREFUSED && !refused) {
      refused = true;
      continue;
    }
    break;
  }
  k.link = refused ? CwLink::Refused : CwLink::Failed;
  k.refusedSinceProbe = k.refusedSinceProbe || refused;
  return false;
}

// cwdaemon keys "+" and "-" in a text as 2 WPM faster and slower from there on.
int slowestSpeedOf(std::string_view text, int wpm) {
  int slowest = wpm;
  for (char c : text) {
    if (c == '+') wpm = std::min(wpm + cwSpeedStep, cwSpeedMax);
    if (c == '-') wpm = std::max(wpm - cwSpeedStep, cwSpeedMin);
    slowest = std::min(slowest, wpm);
  }
  return slowest;
}

std::string speedRequest(int wpm) { return std::string{esc, '2'} + std::to_string(wpm); }
std::string replyRequest(unsigned serial) { return std::string{esc, 'h'} + std::to_string(serial); }

// A socket connected to the resolved address; false (link Failed) when none can be made.
bool connectKeyer(CwKeyer& k) {
  const auto* a = reinterpret_cast<const sockaddr*>(k.address.data());
  int fd = ::socket(a->sa_family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP);
  if (fd >= 0 && ::connect(fd, a, static_cast<socklen_t>(k.address.size())) == 0) {
    k.fd = fd;
    return true;
  }
  if (fd >= 0) ::close(fd);
  k.link = CwLink::Failed;
  return false;
}

// One datagram without a second try: a refusal pending from the one before is what it finds.
bool sendOnce(CwKeyer& k, std::string_view bytes) {
  ssize_t n = 0;
  do {
    n = ::send(k.fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  if (n < 0 && errno == ECONNREFUSED) {
    k.link = CwLink::Refused;
    k.refusedSinceProbe = true;
    return false;
  }
  return n == static_cast<ssize_t>(bytes.size());
}

// Idle: the speed it has, which keys nothing. A probe that came back unrefused found a daemon.
void probe(CwKeyer& k, double nowMs) {
  if (k.link == CwLink::Refused && !k.refusedSinceProbe) k.link = CwLink::Unknown;
  k.refusedSinceProbe = false;
  k.probedAt = nowMs;
  const std::string request = speedRequest(k.speed);
  if (!sendOnce(k, request) && k.link == CwLink::Refused) sendOnce(k, request); // this one goes out too
}

// More datagrams in one turn than any request is answered with: the socket is given up for a
// new one, which the peer does not know; a message being keyed is asked for again from it.
void dropFlood(CwKeyer& k) {
  ::close(k.fd);
  k.fd = -1;
  if (connectKeyer(k) && k.sending) k.askedAt -= cwReplyAskMs;
}

} // namespace

CwTarget parseCwSetting(std::string_view value) {
  const std::invalid_argument wrong("cw must be off, rig, cwdaemon:HOST:PORT (e.g. cwdaemon:127.0.0.1:6789) or "
                                    "winkeyer:DEVICE (e.g. winkeyer:/dev/ttyUSB0)");
  CwTarget t;
  if (value == "off") return t;
  constexpr std::string_view winkeyer = "winkeyer:";
  if (value.substr(0, winkeyer.size()) == winkeyer) {
    t.winkeyer = std::string(value.substr(winkeyer.size()));
    if (t.winkeyer.empty()) throw std::invalid_argument("cw = winkeyer: needs the WinKeyer's serial port (e.g. winkeyer:/dev/ttyUSB0)");
    t.on = true;
    return t;
  }
  if (value == "rig") {
    t.on = t.viaRig = true;
    return t;
  }
  constexpr std::string_view name = "cwdaemon";
  if (value.substr(0, name.size()) != name) throw wrong;
  t.on = true;
  parseDaemonAddress(value.substr(name.size()), "cw", "cwdaemon:[::1]:6789", wrong, t.host, t.port);
  return t;
}

void openKeyer(CwKeyer& k, const CwTarget& t, int speed, double nowMs) {
  closeKeyer(k);
  k = {};
  k.speed = clampSpeed(speed);
  if (!t.on) return;
  if (!resolveDaemonAddress(t.host, t.port, SOCK_DGRAM, k.address)) {
    k.link = CwLink::NoHost;
    return;
  }
  if (!connectKeyer(k)) return;
  k.link = CwLink::Unknown;
  // cwdaemon keeps the speed it was last given; this also tells at once when nothing listens.
  k.probedAt = nowMs;
  sendDatagram(k, speedRequest(k.speed));
}

void closeKeyer(CwKeyer& k) {
  if (k.fd < 0) return;
  if (k.sending) abortCw(k);
  ::close(k.fd);
  k.fd = -1;
  k.sending = false;
}

bool sendCwText(CwKeyer& k, std::string_view text, double nowMs) {
  if (k.fd < 0 || text.empty()) return false;
  text = text.substr(0, cwTextMax);
  // A new message replaces the one being keyed, as the operator answers a caller at once.
  if (k.sending && !abortCw(k)) return false;
  ++k.serial;
  if (!sendDatagram(k, speedRequest(k.speed)) || !sendDatagram(k, replyRequest(k.serial)) ||
      !sendDatagram(k, text))
    return false;
  k.sending = true;
  k.sentAt = k.askedAt = nowMs;
  k.sentLength = text.size();
  k.slowestSpeed = slowestSpeedOf(text, k.speed);
  return true;
}

bool setCwSpeed(CwKeyer& k, int wpm) {
  k.speed = clampSpeed(wpm);
  if (k.sending) k.slowestSpeed = std::min(k.slowestSpeed, k.speed);
  return sendDatagram(k, speedRequest(k.speed));
}

bool abortCw(CwKeyer& k) {
  k.sending = false;
  return sendDatagram(k, std::string{esc, '4'});
}

double cwKeyingMs(size_t characters, int wpm) {
  const double unitMs = 1200.0 / clampSpeed(wpm); // PARIS: 50 units a word
  return static_cast<double>(characters) * unitsPerCharacter * unitMs;
}

double morseMs(std::string_view text, int wpm) {
  // Each sign's dits and dahs: a dit 1 unit, a dah 3, 1 between them, 3 between signs, 7
  // between words (a word space takes the 3 after the sign before it).
  static constexpr std::pair<char, const char*> signs[] = {
      {'A', ".-"},    {'B', "-..."},  {'C', "-.-."},  {'D', "-.."},   {'E', "."},     {'F', "..-."},
      {'G', "--."},   {'H', "...."},  {'I', ".."},    {'J', ".---"},  {'K', "-.-"},   {'L', ".-.."},
      {'M', "--"},    {'N', "-."},    {'O', "---"},   {'P', ".--."},  {'Q', "--.-"},  {'R', ".-."},
      {'S', "..."},   {'T', "-"},     {'U', "..-"},   {'V', "...-"},  {'W', ".--"},   {'X', "-..-"},
      {'Y', "-.--"},  {'Z', "--.."},  {'0', "-----"}, {'1', ".----"}, {'2', "..---"}, {'3', "...--"},
      {'4', "....-"}, {'5', "....."}, {'6', "-...."}, {'7', "--..."}, {'8', "---.."}, {'9', "----."},
      {'/', "-..-."}, {'?', "..--.."}, {'=', "-...-"}, {'.', ".-.-.-"}, {',', "--..--"}, {'+', ".-.-."}};
  double units = 0;
  for (char c : text) {
    if (c == ' ') {
      units += 4;
      continue;
    }
    const char* code = "......"; // a sign without a code of ours: as long as a long one
    for (auto& [sign, dits] : signs)
      if (sign == upperAscii(c)) code = dits;
    for (const char* d = code; *d; ++d) units += (*d == '-' ? 3 : 1) + 1;
    units += 2; // 3 after the sign, one of them counted above
  }
  return units * 1200.0 / clampSpeed(wpm);
}

double cwReplyDeadline(const CwKeyer& k) {
  return k.sentAt + cwKeyingMs(k.sentLength, k.slowestSpeed) + replyMarginMs;
}

CwNews pollKeyer(CwKeyer& k, double nowMs) {
  if (k.fd < 0) return CwNews::None;
  CwNews news = CwNews::None;
  for (int datagrams = 0;; ++datagrams) {
    if (datagrams == cwReadMax) {
      dropFlood(k);
      if (k.fd < 0) return news;
      break;
    }
    char bytes[512];
    const ssize_t n = ::recv(k.fd, bytes, sizeof bytes, MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno != ECONNREFUSED) break; // nothing more has come
      k.link = CwLink::Refused;
      k.refusedSinceProbe = true;
      if (k.sending) {
        k.sending = false;
        news = CwNews::Refused;
      }
      continue;
    }
    std::string reply(bytes, static_cast<size_t>(n));
    while (!reply.empty() && (reply.back() == '\n' || reply.back() == '\r')) reply.pop_back();
    k.lastReply = reply;
    k.link = CwLink::Ready;
    if (k.sending && reply == "h" + std::to_string(k.serial)) {
      k.sending = false;
      news = CwNews::Ended;
    }
  }
  if (k.sending && nowMs >= cwReplyDeadline(k)) {
    k.sending = false;
    k.link = CwLink::NoAnswer;
    news = CwNews::NoAnswer;
  }
  // The same request again: cwdaemon keeps one reply for the text it keys, so a living daemon
  // answers once as before, and a closed port answers this datagram with a refusal that the
  // next poll reads. The deadline stays that of the message.
  if (k.sending && nowMs - k.askedAt >= cwReplyAskMs) {
    k.askedAt = nowMs;
    const std::string ask = replyRequest(k.serial);
    ssize_t n = 0;
    do {
      n = ::send(k.fd, ask.data(), ask.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    if (n < 0 && errno == ECONNREFUSED) { // the refusal of an earlier datagram
      k.sending = false;
      k.link = CwLink::Refused;
      k.refusedSinceProbe = true;
      news = CwNews::Refused;
    }
  }
  if (!k.sending && nowMs >= k.probedAt + cwProbeMs) probe(k, nowMs);
  return news;
}

DeviceWait keyerWait(const CwKeyer& k) {
  if (k.fd < 0) return {};
  const double due = k.sending ? std::min(k.askedAt + cwReplyAskMs, cwReplyDeadline(k)) : k.probedAt + cwProbeMs;
  return {k.fd, POLLIN, due};
}

} // namespace kavrin
