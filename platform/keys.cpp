// keys.cpp -- turns the bytes a terminal sends into key codes: the xterm, VTE, Konsole, rxvt,
// Linux console and tmux forms of the function, cursor and Alt keys, 8-bit meta, a lone Esc
// after a short silence, everything unknown dropped.
#include <charconv>

#include "platform/platform.h"

namespace kavrin {

namespace {

constexpr char esc = 0x1B;
constexpr size_t maxSequence = 32; // an unfinished sequence longer than this is dropped

// Result of decoding the head of a buffer: bytes taken (0 = incomplete, wait for more) and
// the key they make, if any.
struct Step {
  size_t used = 0;
  std::optional<KeyCode> key;
};

// An escape sequence after its introducer: parameter bytes, intermediate bytes, final byte.
struct Sequence {
  std::string_view params;
  std::string_view intermediates;
  char final = 0;
};

bool isParam(unsigned char c) { return c >= 0x30 && c <= 0x3F; }
bool isIntermediate(unsigned char c) { return c >= 0x20 && c <= 0x2F; }
bool isFinal(unsigned char c) { return c >= 0x40 && c <= 0x7E; }
bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The numbers of a parameter string "a;b"; an empty field is 0 (the default).
// Returns false for private forms ("<", "?" ...) and more than two fields.
bool parseParams(std::string_view text, int& first, int& second) {
  first = second = 0;
  int* target = &first;
  size_t fields = 1;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ';') {
      if (++fields > 2) return false;
      target = &second;
      ++i;
      continue;
    }
    if (text[i] < '0' || text[i] > '9') return false;
    size_t j = i;
    while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
    auto [ptr, ec] = std::from_chars(text.data() + i, text.data() + j, *target);
    if (ec != std::errc() || ptr != text.data() + j) return false;
    i = j;
  }
  return true;
}

bool isPlainFKey(KeyCode k) { return k >= keyF(1) && k <= keyF(8); }

// F1-F8 with Shift, Ctrl or Alt (Alt: F1-F7 only), and Shift-F9, Shift-F11 and Shift-F12 (the
// second keys of the CW messages; GTK terminals keep Shift-F10 for the context menu); other
// modified keys are no keys of ours.
std::optional<KeyCode> modifiedFKey(KeyCode base, int modifier) {
  if (modifier == 2) {
    if (base == keyF9) return keyShiftF(9);
    if (base == keyF11) return keyShiftF11;
    if (base == keyF12) return keyShiftF12;
  }
  if (!isPlainFKey(base)) return std::nullopt;
  const int n = base - keyF1 + 1;
  switch (modifier) {
    case 2: return keyShiftF(n);
    case 5: return keyCtrlF(n);
    case 3: case 9: // Alt, or Meta
      if (n <= 7) return keyAltF(n);
      return std::nullopt;
    default: return std::nullopt;
  }
}

// The key of "Esc [ n ~": Insert, the page keys and F1-F12 as xterm, VTE, Konsole, rxvt and the Linux console send them.
// rxvt and the Linux console send Shift-F1..F10 as F11..F20 (23, 24, 25, 26, 28, 29, 31, 32,
// 33, 34): Shift-F3..F8 are taken from there, while Shift-F1 and Shift-F2 cannot be told from
// F11 and F12.
std::optional<KeyCode> tildeKey(int n) {
  switch (n) {
    case 2: return keyInsert;
    case 5: return keyPgUp;
    case 6: return keyPgDn;
    case 11: case 12: case 13: case 14: case 15: return keyF(n - 10);
    case 17: case 18: case 19: case 20: case 21: return keyF(n - 11);
    case 23: return keyF11;
    case 24: return keyF12;
    case 25: case 26: return keyShiftF(n - 22);
    case 28: case 29: return keyShiftF(n - 23);
    case 31: case 32: return keyShiftF(n - 24);
    default: return std::nullopt;
  }
}

// The key of a complete CSI ('[') or SS3 ('O') sequence, if it is one of ours.
std::optional<KeyCode> keyOf(char introducer, const Sequence& s) {
  if (!s.intermediates.empty()) return std::nullopt;
  int a = 0, b = 0;
  if (!parseParams(s.params, a, b)) return std::nullopt;
  std::optional<KeyCode> base;
  int modifier = 1;
  if (s.final == '~') {
    if (introducer != '[') return std::nullopt;
    base = tildeKey(a);
    if (!base) return std::nullopt;
    modifier = b == 0 ? 1 : b;
    // The rxvt forms of Shift-F3..F8 take no modifier; modifiedFKey says which keys take one.
    if (modifier != 1 && a > 24) return std::nullopt;
  } else if (s.final == '^') {
    // rxvt's Ctrl-F1..F8: "Esc [ 11 ^" ... "Esc [ 19 ^".
    if (introducer != '[' || s.params.find(';') != std::string_view::npos) return std::nullopt;
    base = tildeKey(a);
    if (!base || a > 19 || !isPlainFKey(*base)) return std::nullopt;
    return keyCtrlF(*base - keyF1 + 1);
  } else {
    switch (s.final) {
      case 'A': base = keyUp; break;
      case 'B': base = keyDown; break;
      case 'P': case 'Q': case 'R': case 'S': base = keyF(s.final - 'P' + 1); break;
      case 'M': if (introducer == 'O') base = keyEnter; break; // keypad Enter
      default: break;
    }
    if (!base) return std::nullopt;
    // "1;m" (xterm), or a lone "m" after SS3 (older xterm); the first field is otherwise 1.
    if (s.params.find(';') != std::string_view::npos) {
      if (a > 1) return std::nullopt;
      modifier = b == 0 ? 1 : b;
    } else if (introducer == 'O') {
      modifier = a == 0 ? 1 : a;
    } else {
      if (a > 1) return std::nullopt;
    }
  }
  if (modifier == 1) return base;
  // 2 Shift, 3 Alt, 5 Ctrl, 9 Meta; any other mix, and a modified cursor key, is no key of ours.
  return modifiedFKey(*base, modifier);
}

// The Alt keys of a letter: Alt-H (help), Alt-R (run or search and pounce), Alt-K (typed CW).
struct AltLetter {
  char lower;
  KeyCode key;
};
constexpr AltLetter altLetters[] = {{'h', keyAltH}, {'r', keyAltR}, {'k', keyAltK}};

std::optional<KeyCode> altLetterKey(unsigned char c) {
  for (const AltLetter& a : altLetters)
    if (c == static_cast<unsigned char>(a.lower) || c == static_cast<unsigned char>(a.lower - 32)) return a.key;
  return std::nullopt;
}

// The Alt key of an 8-bit meta character (Alt sets the top bit of the character: 0x80 + '1'
// is Alt-1), if it is one of ours.
std::optional<KeyCode> metaKey(uint32_t c) {
  if (c >= 0x80 + '1' && c <= 0x80 + '7') return keyAltDigit(static_cast<int>(c - 0x80 - '0'));
  if (c >= 0x80 && c < 0x100) return altLetterKey(static_cast<unsigned char>(c - 0x80));
  return std::nullopt;
}

// Decodes a character above 127: 8-bit meta, as a raw byte or in its UTF-8 form (a terminal
// in a UTF-8 locale encodes the 8-bit character), is an Alt key; any other character, whole,
// and a stray byte are dropped. So "±", "²" ... "·", "è", "È" (Alt-H), "ò", "Ò" (Alt-R), "ë" and
// "Ë" (Alt-K) are Alt keys too.
Step decodeHigh(std::string_view buf, bool final) {
  const unsigned char lead = buf[0];
  size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                : lead >= 0xF0 && lead <= 0xF4 ? 4 : 1;
  size_t i = 1;
  while (i < length && i < buf.size() && isContinuation(static_cast<unsigned char>(buf[i]))) ++i;
  if (i < length && i == buf.size() && !final) return {};
  if (i == length && length == 2) {
    const uint32_t c = (static_cast<uint32_t>(lead & 0x1F) << 6) | (static_cast<unsigned char>(buf[1]) & 0x3F);
    return {i, metaKey(c)};
  }
  if (i == 1) return {1, metaKey(lead)}; // a lone byte: 8-bit meta, or a stray byte
  return {i, {}};
}

// Decodes the sequence whose introducer ('[' or 'O') is at buf[at]; buf[at - 1] is Esc.
Step decodeSequence(std::string_view buf, size_t at, bool final) {
  const char introducer = buf[at];
  size_t i = at + 1;
  auto need = [&](size_t end) { return end > buf.size(); };
  if (introducer == '[') {
    // Linux console F1-F5: Esc [ [ A..E.
    if (!need(i + 1) && buf[i] == '[') {
      if (need(i + 2)) return final ? Step{buf.size(), {}} : Step{};
      const unsigned char c = buf[i + 1];
      if (!isFinal(c)) return {i + 1, {}};
      if (c >= 'A' && c <= 'E') return {i + 2, keyF(c - 'A' + 1)};
      return {i + 2, {}};
    }
    // X10 mouse report: Esc [ M and three raw bytes.
    if (!need(i + 1) && buf[i] == 'M') {
      if (need(i + 4)) return final ? Step{buf.size(), {}} : Step{};
      return {i + 4, {}};
    }
  }
  const size_t paramStart = i;
  while (i < buf.size() && isParam(static_cast<unsigned char>(buf[i]))) ++i;
  const size_t interStart = i;
  // '$' ends rxvt's shifted keys (Esc [ 2 3 $), so it is taken as a final byte.
  while (i < buf.size() && buf[i] != '$' && isIntermediate(static_cast<unsigned char>(buf[i]))) ++i;
  if (i == buf.size()) return final || i - at > maxSequence ? Step{buf.size(), {}} : Step{};
  const unsigned char c = buf[i];
  if (!isFinal(c) && c != '$') return {i, {}}; // broken off: drop what came, decode c afresh
  Sequence s{buf.substr(paramStart, interStart - paramStart), buf.substr(interStart, i - interStart),
             static_cast<char>(c)};
  return {i + 1, keyOf(introducer, s)};
}

// Decodes a buffer that starts with Esc.
Step decodeEscape(std::string_view buf, bool final) {
  if (buf.size() < 2) return final ? Step{1, keyEsc} : Step{};
  const unsigned char c = buf[1];
  if (c == '[' || c == 'O') return decodeSequence(buf, 1, final);
  if (c == esc) {
    // Esc before a function key's sequence is Alt (meta sends escape); otherwise the first
    // Esc stands alone.
    if (buf.size() < 3) return final ? Step{1, keyEsc} : Step{};
    if (buf[2] != '[' && buf[2] != 'O') return {1, keyEsc};
    Step inner = decodeSequence(buf.substr(1), 1, final);
    if (inner.used == 0) return inner;
    inner.used += 1;
    if (inner.key && isPlainFKey(*inner.key) && *inner.key != keyF(8))
      inner.key = keyAltF(*inner.key - keyF1 + 1);
    else
      inner.key.reset();
    return inner;
  }
  if (c >= '1' && c <= '7') return {2, keyAltDigit(c - '0')};
  if (std::optional<KeyCode> letter = altLetterKey(c)) return {2, letter};
  if (c >= 0x80) { // Alt with a non-ASCII character: the character is dropped too
    const Step high = decodeHigh(buf.substr(1), final);
    return high.used == 0 ? high : Step{1 + high.used, {}};
  }
  return {2, {}}; // Alt with any other key
}

// Decodes the head of a non-empty buffer. With `final`, nothing more will come for it, so an
// incomplete sequence is settled at once (a lone Esc is Esc, any other part is dropped).
Step decodeOne(std::string_view buf, bool final) {
  const unsigned char c = buf[0];
  if (c == esc) return decodeEscape(buf, final);
  if (c == '\r') return {buf.size() > 1 && buf[1] == '\n' ? 2u : 1u, keyEnter};
  if (c == '\n') return {1, keyEnter};
  if (c == 8 || c == 127) return {1, keyBackspace};
  if (c == keyCtrlK || c == keyCtrlR) return {1, static_cast<KeyCode>(c)};
  if (c >= 32 && c < 127) return {1, static_cast<KeyCode>(c)};
  if (c >= 0x80) return decodeHigh(buf, final);
  return {1, {}}; // other control characters (^C, ^S, Tab, ...) are no keys of ours
}

} // namespace

// A CR is given as Enter at once and then stays pending as "\r" for the escape time, so that
// the LF of a CR LF pair that comes in the next read is taken with it.
void decodeKeys(KeyDecoder& d, std::string_view bytes, double nowMs, std::vector<KeyCode>& out) {
  expireKeys(d, nowMs, out);
  const std::string buf = d.pending + std::string(bytes);
  const size_t oldLength = d.pending.size();
  const double oldSince = d.pendingSince;
  d.pending.clear();
  size_t pos = 0;
  if (oldLength > 0 && buf[0] == '\r') {
    pos = 1;
    if (pos < buf.size() && buf[pos] == '\n') ++pos;
  }
  while (pos < buf.size()) {
    const std::string_view rest = std::string_view(buf).substr(pos);
    if (rest == "\r") {
      out.push_back(keyEnter);
      d.pending = "\r";
      d.pendingSince = nowMs;
      return;
    }
    const Step step = decodeOne(rest, false);
    if (step.used == 0) {
      d.pending = std::string(rest);
      d.pendingSince = pos < oldLength ? oldSince : nowMs;
      return;
    }
    if (step.key) out.push_back(*step.key);
    pos += step.used;
  }
}

void expireKeys(KeyDecoder& d, double nowMs, std::vector<KeyCode>& out) {
  if (d.pending.empty() || nowMs - d.pendingSince < escapeTimeoutMs) return;
  const std::string buf = std::move(d.pending);
  d.pending.clear();
  if (buf[0] == '\r') return; // an Enter already given
  size_t pos = 0;
  while (pos < buf.size()) {
    const Step step = decodeOne(std::string_view(buf).substr(pos), true);
    if (step.key) out.push_back(*step.key);
    pos += step.used;
  }
}

double msUntilExpiry(const KeyDecoder& d, double nowMs) {
  if (d.pending.empty()) return -1;
  const double left = d.pendingSince + escapeTimeoutMs - nowMs;
  return left > 0 ? left : 0;
}

} // namespace kavrin
