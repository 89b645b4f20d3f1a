// winkeyer.cpp -- the WinKeyer: the bytes of K1EL's WinKeyer 2/3 host protocol both ways, and
// its serial port, opened non-blocking, read a bounded amount a turn and opened again after
// it went away. Nothing here waits for the device.
#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "platform/platform.h"

namespace kavrin {

namespace {

// Command bytes, by their names in the datasheet.
constexpr char cmdAdmin = 0x00;          // Admin Command, followed by its sub-command
constexpr char adminHostOpen = 0x02;     //   Host Open: answered with the version byte
constexpr char adminHostClose = 0x03;    //   Host Close
constexpr char cmdSetWpmSpeed = 0x02;    // Set WPM Speed <wpm>
constexpr char cmdSetupSpeedPot = 0x05;  // Setup Speed Pot <min> <range> <0>
constexpr char cmdGetSpeedPot = 0x07;    // Get Speed Pot: answered with a speed pot byte
constexpr char cmdClearBuffer = 0x0a;    // Clear Buffer
constexpr char cmdSetWinkeyerMode = 0x0e; // Set WinKeyer Mode <mode register>
constexpr char cmdNull = 0x13;           // Null Command
constexpr char cmdMergeLetters = 0x1b;   // Merge Letters <a> <b>: one sign, buffered
constexpr char cmdBufferedSpeed = 0x1c;  // Buffered Speed Change <wpm>
constexpr char cmdCancelBufferedSpeed = 0x1e; // Cancel Buffered Speed Change, buffered

// The mode register: serial echoback on; iambic B, paddles as wired, no autospace or contest
// spacing, the paddle watchdog on and no paddle echo (the paddle's signs are not the message's).
constexpr uint8_t modeSerialEchoback = 0x04;

// The tags of the bytes the WinKeyer sends.
constexpr uint8_t tagMask = 0xc0;
constexpr uint8_t tagStatus = 0xc0;      // 110xxxxx
constexpr uint8_t tagStatusMask = 0xe0;
constexpr uint8_t tagPot = 0x80;         // 10xxxxxx
constexpr uint8_t potValueMask = 0x3f;
constexpr uint8_t statusBusy = 0x04;
constexpr uint8_t statusPushbutton = 0x08; // WK2 mode: this status byte reports the pushbuttons
constexpr uint8_t versionLowest = 10;    // WK1 answered 10; a WK2 20-29, a WK3 30-39
constexpr uint8_t versionHighest = 63;

// cwdaemon's prosigns, and the two letters each is merged from.
struct Prosign {
  char sign;
  char first, second;
};
constexpr Prosign prosigns[] = {{'*', 'A', 'R'}, {'=', 'B', 'T'}, {'<', 'S', 'K'}, {'(', 'K', 'N'},
                                {'!', 'S', 'N'}, {'&', 'A', 'S'}, {'>', 'B', 'K'}};
constexpr std::string_view plainSigns = " /?.,"; // keyed by the WinKeyer as cwdaemon keys them

const Prosign* prosignOf(char c) {
  for (const Prosign& p : prosigns)
    if (p.sign == c) return &p;
  return nullptr;
}

bool plainSign(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || plainSigns.find(c) != std::string_view::npos;
}

int clampSpeed(int wpm) { return std::clamp(wpm, cwSpeedMin, cwSpeedMax); }

std::string command(std::initializer_list<int> bytes) {
  std::string out;
  for (int b : bytes) out += static_cast<char>(b);
  return out;
}

void noteNonsense(Winkeyer& w) { ++w.nonsense; }
void noteSound(Winkeyer& w) { w.nonsense = std::max(0, w.nonsense - 1); }

// The port is given up: the reason is kept, told once, and the port opened again later.
void dropPort(CwKeyer& k, WinkeyerFault why, double nowMs) {
  Winkeyer& w = k.wk;
  if (k.fd >= 0) ::close(k.fd);
  k.fd = -1;
  k.sending = false;
  k.link = CwLink::NoKeyer;
  // The first reason stands, told once, until the WinKeyer answers again: an adapter unplugged
  // is "unplugged" while its path is missing at each try.
  if (w.fault == WinkeyerFault::None) {
    w.fault = why;
    w.faultNew = true;
  }
  w.busy = w.awaitingBusy = false;
  w.out.clear();
  w.decoder = {};
  w.version = 0;
  w.retryAt = nowMs + winkeyerRetryMs;
}

WinkeyerFault openFault(int err) {
  switch (err) {
    case ENOENT: case ENOTDIR: return WinkeyerFault::Missing;
    case EACCES: case EPERM: return WinkeyerFault::NoAccess;
    case ENXIO: case ENODEV: case EIO: return WinkeyerFault::Gone;
    case ENOTTY: return WinkeyerFault::NotSerial;
    default: return WinkeyerFault::CannotOpen;
  }
}

// The host speed, raw, no flow control; reads never wait.
bool setUpPort(int fd) {
  termios t{};
  if (::tcgetattr(fd, &t) != 0) return false;
  ::cfmakeraw(&t);
  t.c_cflag &= ~(CSIZE | PARENB | CRTSCTS);
  t.c_cflag |= CS8 | CSTOPB | CREAD | CLOCAL;
  t.c_iflag &= ~(IXON | IXOFF | IXANY);
  // With O_NONBLOCK a read then answers EAGAIN when nothing has come, and 0 only at a hang-up
  // (VMIN 0 would answer 0 for both).
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  if (::cfsetispeed(&t, B1200) != 0 || ::cfsetospeed(&t, B1200) != 0) return false;
  if (::tcsetattr(fd, TCSANOW, &t) != 0) return false;
  // A serial WinKeyer draws its power from DTR and RTS; a pseudo-terminal has neither lines
  // (ENOTTY) nor needs them, and a USB one works either way.
  int lines = TIOCM_DTR | TIOCM_RTS;
  (void)::ioctl(fd, TIOCMBIS, &lines);
  ::tcflush(fd, TCIFLUSH); // what the port held before is no answer of ours
  return true;
}

void tryOpen(CwKeyer& k, double nowMs) {
  Winkeyer& w = k.wk;
  struct stat st{};
  if (::stat(w.device.c_str(), &st) != 0) return dropPort(k, openFault(errno), nowMs);
  if (!S_ISCHR(st.st_mode)) return dropPort(k, WinkeyerFault::NotSerial, nowMs);
  const int fd = ::open(w.device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return dropPort(k, openFault(errno), nowMs);
  if (!::isatty(fd) || !setUpPort(fd)) {
    const int err = errno;
    ::close(fd);
    return dropPort(k, err == ENOTTY || err == EINVAL ? WinkeyerFault::NotSerial : openFault(err), nowMs);
  }
  k.fd = fd;
  w.rdev = st.st_rdev;
  w.checkedAt = w.openedAt = w.floodSince = nowMs;
  w.floodBytes = 0;
  w.nonsense = 0;
  w.decoder.awaitingVersion = true;
  w.out = winkeyerHostOpen();
  // Until it answers, row 24 keeps what it said: IDLE at the start, NO KEYER after a fault.
  k.link = w.fault == WinkeyerFault::None ? CwLink::Unknown : CwLink::NoKeyer;
}

// Writes what is waiting; a device that went away is dropped.
void writeOut(CwKeyer& k, double nowMs) {
  Winkeyer& w = k.wk;
  while (k.fd >= 0 && !w.out.empty()) {
    const ssize_t n = ::write(k.fd, w.out.data(), w.out.size());
    if (n > 0) {
      w.out.erase(0, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return; // the line is full: next turn
    return dropPort(k, WinkeyerFault::Gone, nowMs);
  }
}

// The path still names the device opened: a USB adapter unplugged and another plugged in may
// leave the descriptor open on nothing.
void checkPath(CwKeyer& k, double nowMs) {
  Winkeyer& w = k.wk;
  if (nowMs - w.checkedAt < winkeyerRetryMs) return;
  w.checkedAt = nowMs;
  struct stat st{};
  if (::stat(w.device.c_str(), &st) != 0 || !S_ISCHR(st.st_mode) || st.st_rdev != w.rdev)
    dropPort(k, WinkeyerFault::Gone, nowMs);
}

void takeEvent(CwKeyer& k, const WinkeyerEvent& e, WinkeyerNews& news) {
  Winkeyer& w = k.wk;
  switch (e.kind) {
    case WinkeyerEventKind::Version:
      noteSound(w);
      w.version = e.value;
      w.fault = WinkeyerFault::None;
      w.faultNew = false;
      k.link = CwLink::Ready;
      w.out += winkeyerSetup(k.speed, w.pot);
      break;
    case WinkeyerEventKind::Status:
      noteSound(w);
      if (winkeyerPushbutton(e.value)) break;
      if (winkeyerBusy(e.value)) {
        w.busy = true;
        w.awaitingBusy = false;
      } else {
        const bool wasSending = k.sending;
        w.busy = false;
        // A message sent after the last busy (one cutting in) is not done by this report.
        if (wasSending && !w.awaitingBusy) news.ended = true;
      }
      k.sending = w.busy || w.awaitingBusy;
      break;
    case WinkeyerEventKind::Pot: {
      noteSound(w);
      if (!w.pot) break; // the knob is ignored: PgUp and PgDn rule
      const int wpm = std::clamp(winkeyerPotMin + e.value, winkeyerPotMin, winkeyerPotMax);
      if (wpm != k.speed) {
        k.speed = wpm;
        w.out += winkeyerSpeed(wpm);
        news.speedChanged = true;
      }
      break;
    }
    case WinkeyerEventKind::Echo:
      // The paddle's signs are not echoed (the mode register): an echo with nothing sent is nonsense.
      if (!k.sending) {
        noteNonsense(w);
        break;
      }
      noteSound(w);
      w.awaitingBusy = false;
      w.echoed += static_cast<char>(e.value);
      news.echo += static_cast<char>(e.value);
      break;
    case WinkeyerEventKind::Nonsense: noteNonsense(w); break;
  }
}

} // namespace

// ---- the bytes --------------------------------------------------------------------------

std::vector<WinkeyerEvent> decodeWinkeyer(WinkeyerDecoder& d, std::string_view bytes) {
  std::vector<WinkeyerEvent> events;
  for (char c : bytes) {
    const auto b = static_cast<uint8_t>(c);
    if ((b & tagStatusMask) == tagStatus) events.push_back({WinkeyerEventKind::Status, static_cast<uint8_t>(b & 0x1f)});
    else if ((b & tagMask) == tagStatus) events.push_back({WinkeyerEventKind::Nonsense, b}); // 111xxxxx
    else if ((b & tagMask) == tagPot) events.push_back({WinkeyerEventKind::Pot, static_cast<uint8_t>(b & potValueMask)});
    else if (d.awaitingVersion) {
      const bool version = b >= versionLowest && b <= versionHighest;
      events.push_back({version ? WinkeyerEventKind::Version : WinkeyerEventKind::Nonsense, b});
      if (version) d.awaitingVersion = false;
    } else if (b >= 0x20 && b < 0x60) {
      events.push_back({WinkeyerEventKind::Echo, b}); // the capitals, digits and signs it keys
    } else {
      events.push_back({WinkeyerEventKind::Nonsense, b});
    }
  }
  return events;
}

bool winkeyerPushbutton(uint8_t status) { return (status & statusPushbutton) != 0; }
bool winkeyerBusy(uint8_t status) { return !winkeyerPushbutton(status) && (status & statusBusy) != 0; }

std::string winkeyerHostOpen() {
  // Four Null Commands end a command a host before us left half sent (K1EL's advice).
  return command({cmdNull, cmdNull, cmdNull, cmdNull, cmdAdmin, adminHostOpen});
}

std::string winkeyerSetup(int wpm, bool pot) {
  std::string out = command({cmdSetWinkeyerMode, modeSerialEchoback});
  if (pot) out += command({cmdSetupSpeedPot, winkeyerPotMin, winkeyerPotMax - winkeyerPotMin, 0});
  out += winkeyerSpeed(wpm);
  if (pot) out += command({cmdGetSpeedPot});
  return out;
}

std::string winkeyerSpeed(int wpm) { return command({cmdSetWpmSpeed, clampSpeed(wpm)}); }
std::string winkeyerClearBuffer() { return command({cmdClearBuffer}); }
std::string winkeyerHostClose() { return command({cmdAdmin, adminHostClose}); }

std::string winkeyerMessage(std::string_view text, int wpm) {
  wpm = clampSpeed(wpm);
  std::string out = winkeyerSpeed(wpm);
  bool changed = false;
  for (char c : text) {
    c = upperAscii(c);
    if (c == '+' || c == '-') {
      wpm = clampSpeed(wpm + (c == '+' ? cwSpeedStep : -cwSpeedStep));
      out += command({cmdBufferedSpeed, wpm});
      changed = true;
    } else if (const Prosign* p = prosignOf(c)) {
      out += command({cmdMergeLetters, p->first, p->second});
    } else if (plainSign(c)) {
      out += c;
    }
  }
  // The next message starts at the speed set, not at the last step of this one.
  if (changed) out += command({cmdCancelBufferedSpeed});
  return out;
}

char winkeyerUnkeyable(std::string_view text) {
  for (char c : text) {
    c = upperAscii(c);
    if (!plainSign(c) && !prosignOf(c) && c != '+' && c != '-') return c;
  }
  return 0;
}

// ---- the port ---------------------------------------------------------------------------

void openWinkeyer(CwKeyer& k, std::string_view device, int speed, bool pot, double nowMs) {
  closeWinkeyer(k);
  k = {};
  k.speed = clampSpeed(speed);
  k.link = CwLink::Unknown;
  k.wk.device = std::string(device);
  k.wk.pot = pot;
  tryOpen(k, nowMs);
  writeOut(k, nowMs);
}

void closeWinkeyer(CwKeyer& k) {
  if (k.fd < 0) return;
  Winkeyer& w = k.wk;
  w.out.clear();
  if (k.sending) w.out += winkeyerClearBuffer();
  w.out += winkeyerHostClose();
  writeOut(k, 0);
  if (k.fd >= 0) ::close(k.fd);
  k.fd = -1;
  k.sending = false;
}

WinkeyerNews pollWinkeyer(CwKeyer& k, double nowMs) {
  WinkeyerNews news;
  Winkeyer& w = k.wk;
  if (w.device.empty()) return news;
  if (k.fd < 0) {
    if (nowMs < w.retryAt) return news;
    tryOpen(k, nowMs);
  }
  if (k.fd >= 0) checkPath(k, nowMs);
  writeOut(k, nowMs);
  if (k.fd < 0) return news;

  char bytes[winkeyerReadMax];
  ssize_t n = 0;
  do {
    n = ::read(k.fd, bytes, sizeof bytes);
  } while (n < 0 && errno == EINTR);
  if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
    dropPort(k, WinkeyerFault::Gone, nowMs); // end of file, EIO, ENXIO: unplugged
    return news;
  }
  if (n > 0) {
    if (nowMs - w.floodSince >= 1000) {
      w.floodSince = nowMs;
      w.floodBytes = 0;
    }
    w.floodBytes += static_cast<size_t>(n);
    for (const WinkeyerEvent& e : decodeWinkeyer(w.decoder, std::string_view(bytes, static_cast<size_t>(n))))
      takeEvent(k, e, news);
    if (w.floodBytes > winkeyerFloodBytes) {
      dropPort(k, WinkeyerFault::Flood, nowMs);
      return news;
    }
    if (w.nonsense > winkeyerNonsenseMax) {
      dropPort(k, WinkeyerFault::Nonsense, nowMs);
      return news;
    }
  }
  if (w.decoder.awaitingVersion && nowMs - w.openedAt >= winkeyerAnswerMs) {
    dropPort(k, WinkeyerFault::NoAnswer, nowMs);
    return news;
  }
  if (w.awaitingBusy && nowMs - w.sentAt >= winkeyerBusyMs) {
    dropPort(k, WinkeyerFault::NoAnswer, nowMs);
    return news;
  }
  writeOut(k, nowMs); // what the bytes asked for (the setup after the version, the knob's speed)
  return news;
}

bool sendWinkeyerText(CwKeyer& k, std::string_view text, double nowMs) {
  Winkeyer& w = k.wk;
  if (k.fd < 0 || k.link != CwLink::Ready || text.empty()) return false;
  // A message cuts in on one being keyed: the WinKeyer's buffer is cleared first.
  if (k.sending) {
    w.out.clear();
    w.out += winkeyerClearBuffer();
  }
  w.out += winkeyerMessage(text, k.speed);
  w.echoed.clear();
  w.awaitingBusy = true;
  w.sentAt = nowMs;
  k.sending = true;
  writeOut(k, nowMs);
  return k.fd >= 0;
}

bool setWinkeyerSpeed(CwKeyer& k, int wpm, double nowMs) {
  k.speed = clampSpeed(wpm);
  if (k.fd < 0 || k.link != CwLink::Ready) return false;
  k.wk.out += winkeyerSpeed(k.speed);
  writeOut(k, nowMs);
  return k.fd >= 0;
}

DeviceWait winkeyerWait(const CwKeyer& k) {
  const Winkeyer& w = k.wk;
  if (w.device.empty()) return {};
  if (k.fd < 0) return {-1, 0, w.retryAt};
  double due = w.checkedAt + winkeyerRetryMs;
  if (w.decoder.awaitingVersion) due = std::min(due, w.openedAt + winkeyerAnswerMs);
  if (w.awaitingBusy) due = std::min(due, w.sentAt + winkeyerBusyMs);
  return {k.fd, static_cast<short>(POLLIN | (w.out.empty() ? 0 : POLLOUT)), due};
}

bool clearWinkeyer(CwKeyer& k, double nowMs) {
  Winkeyer& w = k.wk;
  k.sending = false;
  w.awaitingBusy = w.busy = false;
  if (k.fd < 0) return false;
  // What was not yet written would be keyed after the clear: it goes first.
  w.out = winkeyerClearBuffer();
  writeOut(k, nowMs);
  return k.fd >= 0;
}

} // namespace kavrin
