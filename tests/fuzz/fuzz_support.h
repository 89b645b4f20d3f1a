// fuzz_support.h -- what the fuzz targets share: the set of key codes the decoder may give,
// a reader of the fuzzer's bytes, and the failure report of a broken property.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace kavrin::fuzz {

// Every key code the decoder may hand to the loop: the one-character keys and the extended
// keys of the key table. A decoder change that gives a new key adds it here.
inline bool isKnownKeyCode(KeyCode k) {
  if (k == keyBackspace || k == keyEnter || k == keyEsc || k == keyCtrlK || k == keyCtrlR) return true;
  if (k >= 32 && k <= 126) return true;                      // printable ASCII
  if (k == keyAltH || k == keyAltR || k == keyAltK || k == keyUp || k == keyDown || k == keyPgUp || k == keyPgDn) return true;
  if (k >= keyF(1) && k <= keyF(8)) return true;
  if (k == 322 || k == 323 || k == 388 || k == 389) return true; // F9-F12
  if (k >= 339 && k <= 358) return true;                     // Shift- and Ctrl-F1..F10
  if (k == keyShiftF11 || k == keyShiftF12 || k == keyInsert) return true; // second CW keys
  if (k >= keyAltF(1) && k <= keyAltF(1) + 9) return true;   // Alt-F1..F10
  if (k >= keyAltDigit(1) && k <= keyAltDigit(7)) return true;
  return false;
}

// Takes the fuzzer's bytes piece by piece; past the end every read gives zeros.
struct Input {
  std::string_view rest;
  uint8_t byte() {
    if (rest.empty()) return 0;
    auto b = static_cast<uint8_t>(rest[0]);
    rest.remove_prefix(1);
    return b;
  }
  std::string_view take(size_t n) {
    std::string_view s = rest.substr(0, n);
    rest.remove_prefix(s.size());
    return s;
  }
};

[[noreturn]] inline void broken(const char* property, const std::string& detail = "") {
  std::fprintf(stderr, "property broken: %s %s\n", property, detail.c_str());
  std::abort();
}

inline void require(bool ok, const char* property, const std::string& detail = "") {
  if (!ok) broken(property, detail);
}

} // namespace kavrin::fuzz
