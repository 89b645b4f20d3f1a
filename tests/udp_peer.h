// udp_peer.h -- a UDP socket of the test on 127.0.0.1 that stands where cwdaemon would: it
// reads the keyer's datagrams and answers them.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavrin::test {

inline bool waitReadable(int fd, int timeoutMs) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, timeoutMs) > 0;
}

struct UdpPeer {
  int fd = -1;
  int port = 0;
  sockaddr_in from{};      // the sender of the last datagram
  socklen_t fromLength = 0;

  UdpPeer() {
    fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t n = sizeof a;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) == 0)
      port = ntohs(a.sin_port);
  }
  ~UdpPeer() { close(); }
  UdpPeer(const UdpPeer&) = delete;
  UdpPeer& operator=(const UdpPeer&) = delete;

  void close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }

  std::optional<std::string> receive(int timeoutMs = 1000) {
    if (!waitReadable(fd, timeoutMs)) return std::nullopt;
    char bytes[2048];
    fromLength = sizeof from;
    ssize_t n = ::recvfrom(fd, bytes, sizeof bytes, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (n < 0) return std::nullopt;
    return std::string(bytes, static_cast<size_t>(n));
  }

  // Every datagram until none has come for quietMs.
  std::vector<std::string> receiveAll(int quietMs = 50) {
    std::vector<std::string> all;
    while (auto d = receive(quietMs)) all.push_back(*d);
    return all;
  }

  void reply(std::string_view bytes) {
    ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLength);
  }
};

// A loopback UDP port with nothing behind it (bound for a moment, then let go).
inline int freeLoopbackPort() {
  UdpPeer probe;
  return probe.port;
}

} // namespace kavrin::test
