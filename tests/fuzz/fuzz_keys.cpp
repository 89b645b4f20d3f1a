// fuzz_keys.cpp -- the key decoder: bytes arriving at given times become keys. Every key is
// one the key table knows, a sequence waiting for more bytes stays short, and input that
// arrives at one moment decodes to the same keys however it is split into reads.
#include <vector>

#include "tests/fuzz/fuzz_support.h"

using namespace kavrin;
using namespace kavrin::fuzz;

namespace {

void checkKeys(const std::vector<KeyCode>& keys) {
  for (KeyCode k : keys) require(isKnownKeyCode(k), "key outside the key table", std::to_string(k));
}

std::vector<KeyCode> decodeAt(const std::vector<std::string_view>& reads, double nowMs) {
  KeyDecoder d;
  std::vector<KeyCode> keys;
  for (std::string_view r : reads) {
    decodeKeys(d, r, nowMs, keys);
    require(d.pending.size() <= 64, "a pending sequence grows without bound");
  }
  expireKeys(d, nowMs + 10 * escapeTimeoutMs, keys);
  require(d.pending.empty(), "bytes left pending after the escape time");
  return keys;
}

// A sequence longer than the decoder keeps is dropped when a read ends inside it, so a split
// there may decode differently; such inputs are left out of the split property.
bool hasLongSequence(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != 0x1B) continue;
    size_t j = i + 1;
    while (j < s.size() && (s[j] == 0x1B || s[j] == '[' || s[j] == 'O')) ++j;
    size_t run = 0;
    while (j < s.size() && static_cast<unsigned char>(s[j]) >= 0x20 && static_cast<unsigned char>(s[j]) <= 0x3F) ++j, ++run;
    if (run > 24) return true;
  }
  return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view all(reinterpret_cast<const char*>(data), size);
  if (size == 0) return 0;

  // Timed reads: each read is a delay byte (0-255 ms after the one before), a length byte,
  // and that many bytes.
  Input in{all};
  KeyDecoder d;
  std::vector<KeyCode> keys;
  double now = 1000;
  while (!in.rest.empty()) {
    now += in.byte();
    expireKeys(d, now, keys);
    decodeKeys(d, in.take(in.byte() % 64), now, keys);
    require(d.pending.size() <= 64, "a pending sequence grows without bound");
    require(msUntilExpiry(d, now) <= escapeTimeoutMs, "a wait longer than the escape time");
  }
  expireKeys(d, now + escapeTimeoutMs, keys);
  require(d.pending.empty(), "bytes left pending after the escape time");
  checkKeys(keys);

  // The same bytes all at one moment: one read, or two reads split at any point.
  std::vector<KeyCode> whole = decodeAt({all}, 0);
  checkKeys(whole);
  if (hasLongSequence(all)) return 0;
  for (size_t at = 1; at < size && at < 128; ++at) {
    std::vector<KeyCode> split = decodeAt({all.substr(0, at), all.substr(at)}, 0);
    require(split == whole, "a split read gives other keys", "at " + std::to_string(at));
  }
  return 0;
}
