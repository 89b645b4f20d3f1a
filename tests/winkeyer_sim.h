// winkeyer_sim.h -- a simulated WinKeyer on the master side of a pseudo-terminal pair, written
// from K1EL's WinKeyer 2/3 datasheet: it answers Host Open with its version, keys its buffer at
// the set speed by a clock the test moves, reports busy and done in status bytes, echoes each
// character as it begins to key it, clears its buffer on Clear Buffer, sends the speed pot when
// asked or when the test turns the knob, and can be unplugged and plugged in again. A symlink
// in the test's directory stands for the port's stable name (as /dev/serial/by-id/ does).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace kavrin::test {

struct WinkeyerSim {
  // One entry of the WinKeyer's buffer.
  struct Item {
    enum Kind { Sign, SpeedChange, CancelSpeed } kind = Sign;
    std::string text; // the character, or the two of a merged prosign
    int wpm = 0;
  };

  std::string link;               // the stable name the logger is given
  int master = -1;
  uint8_t version = 23;           // 23: a WK2; 30 or 31: a WK3
  bool hostOpen = false;
  int opens = 0, closes = 0;      // Host Open and Host Close received
  int wpm = 0;                    // Set WPM Speed; 0: the knob
  int bufferedWpm = 0;            // a Buffered Speed Change in force; 0: none
  int potMin = 5, potRange = 25;  // Setup Speed Pot
  int knob = 0;                   // the knob over potMin
  uint8_t mode = 0;               // the mode register
  std::string received;           // every byte the host sent
  size_t written = 0;             // bytes it has sent the host
  std::string keyed;              // every character keyed (what it echoed)
  std::deque<Item> buffer;
  double now = 0;                 // the simulator's clock, ms
  double signEnds = -1;           // the end of the sign being keyed; < 0: none
  bool busy = false;
  std::string command;            // a command not yet whole

  explicit WinkeyerSim(std::string linkPath) : link(std::move(linkPath)) { plug(); }
  ~WinkeyerSim() { unplug(); }
  WinkeyerSim(const WinkeyerSim&) = delete;
  WinkeyerSim& operator=(const WinkeyerSim&) = delete;

  // A new pseudo-terminal pair, the stable name pointed at its slave.
  void plug() {
    unplug();
    int slave = -1;
    char name[256] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) return;
    ::close(slave); // the logger opens it by its name
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    std::filesystem::remove(link + ".new");
    std::filesystem::create_symlink(name, link + ".new");
    std::filesystem::rename(link + ".new", link);
    hostOpen = false;
    command.clear();
    buffer.clear();
    busy = false;
    signEnds = -1;
  }
  // The master closed: the slave's reads end with EIO, its name vanishes.
  void unplug() {
    if (master >= 0) ::close(master);
    master = -1;
  }

  void put(std::string_view bytes) {
    if (master < 0) return;
    while (!bytes.empty()) {
      ssize_t n = ::write(master, bytes.data(), bytes.size());
      if (n <= 0) return; // full: a flood test writes more than fits, and loses the rest
      written += static_cast<size_t>(n);
      bytes.remove_prefix(static_cast<size_t>(n));
    }
  }
  void putByte(int b) { put(std::string(1, static_cast<char>(b))); }

  void status() {
    if (hostOpen) putByte(0xc0 | (busy ? 0x04 : 0));
  }

  // Reads what the host has sent and acts on it.
  void pump() {
    if (master < 0) return;
    char bytes[512];
    for (;;) {
      ssize_t n = ::read(master, bytes, sizeof bytes);
      if (n <= 0) return; // EAGAIN, or EIO before the slave is opened
      for (ssize_t i = 0; i < n; ++i) take(static_cast<uint8_t>(bytes[i]));
    }
  }

  // Waits (for real, by poll) until the host has sent what `done` looks for; false after 10 s
  // (the pty hands bytes on through a kernel worker, late on a loaded machine).
  bool waitFor(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      pump();
      if (done()) return true;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (left.count() <= 0 || master < 0) return false;
      pollfd p{master, POLLIN, 0};
      ::poll(&p, 1, static_cast<int>(left.count()));
    }
  }
  bool waitForBytes(size_t total) {
    return waitFor([&] { return received.size() >= total; });
  }

  int speedNow() const {
    if (bufferedWpm) return bufferedWpm;
    return wpm ? wpm : potMin + knob;
  }

  // Moves the clock, keying the buffer sign by sign.
  void advance(double ms) {
    pump();
    const double until = now + ms;
    for (;;) {
      if (signEnds >= 0 && signEnds <= until) {
        now = signEnds;
        signEnds = -1;
      }
      if (signEnds < 0) startNext();
      if (signEnds < 0 || signEnds > until) break;
    }
    if (signEnds < 0 && busy) {
      busy = false;
      status();
    }
    now = until;
  }

  void turnKnob(int value) {
    knob = value;
    if (hostOpen) putByte(0x80 | (value & 0x3f));
  }

private:
  // The next sign of the buffer, its echo, and busy when it starts.
  void startNext() {
    while (!buffer.empty()) {
      Item item = buffer.front();
      buffer.pop_front();
      if (item.kind == Item::SpeedChange) {
        bufferedWpm = item.wpm;
        continue;
      }
      if (item.kind == Item::CancelSpeed) {
        bufferedWpm = 0;
        continue;
      }
      if (!busy) {
        busy = true;
        status();
      }
      if (mode & 0x04) put(item.text); // serial echoback
      keyed += item.text;
      signEnds = now + morseMs(item.text, speedNow());
      return;
    }
  }

  // The host's bytes: commands by their datasheet numbers, characters into the buffer.
  void take(uint8_t b) {
    received += static_cast<char>(b);
    if (command.empty() && b >= 0x20) {
      if (hostOpen) buffer.push_back({Item::Sign, std::string(1, static_cast<char>(b)), 0});
      return;
    }
    command += static_cast<char>(b);
    const auto at = [&](size_t i) { return static_cast<uint8_t>(command[i]); };
    size_t need = 1;
    switch (at(0)) {
      case 0x00: need = 2; break;                                  // Admin
      case 0x02: case 0x0e: case 0x1c: need = 2; break;            // Set WPM Speed, Set WinKeyer Mode, Buffered Speed Change
      case 0x05: need = 4; break;                                  // Setup Speed Pot
      case 0x1b: need = 3; break;                                  // Merge Letters
      default: need = 1; break;
    }
    if (command.size() < need) return;
    const std::string c = command;
    command.clear();
    switch (at0(c)) {
      case 0x00:
        if (c[1] == 0x02) {
          hostOpen = true;
          ++opens;
          putByte(version);
        } else if (c[1] == 0x03) {
          hostOpen = false;
          ++closes;
          wpm = 0;
        }
        break;
      case 0x02: wpm = static_cast<uint8_t>(c[1]); bufferedWpm = 0; break;
      case 0x05: potMin = c[1]; potRange = c[2]; break;
      case 0x07: if (hostOpen) putByte(0x80 | (knob & 0x3f)); break;
      case 0x0a:                                                   // Clear Buffer
        buffer.clear();
        signEnds = -1;
        bufferedWpm = 0;
        if (busy) {
          busy = false;
          status();
        }
        break;
      case 0x0e: mode = static_cast<uint8_t>(c[1]); break;
      case 0x1b: buffer.push_back({Item::Sign, c.substr(1, 2), 0}); break;
      case 0x1c: buffer.push_back({Item::SpeedChange, "", static_cast<uint8_t>(c[1])}); break;
      case 0x1e: buffer.push_back({Item::CancelSpeed, "", 0}); break;
      default: break;                                              // Null and the rest
    }
  }
  static uint8_t at0(const std::string& c) { return static_cast<uint8_t>(c[0]); }
};

} // namespace kavrin::test
