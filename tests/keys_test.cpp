// keys_test.cpp -- the decoder of terminal bytes into key codes: the forms of xterm, VTE,
// Konsole, rxvt, the Linux console and tmux, 8-bit meta, the Esc time-out, split reads, and
// random input.
#include <gtest/gtest.h>

#include <random>

#include "platform/platform.h"

namespace kavrin {
namespace {

struct Read {
  std::string bytes;
  double atMs;
};

struct KeysCase {
  const char* name;
  std::vector<Read> reads;
  std::vector<KeyCode> keys;
};

// Feeds the reads in turn, then lets every pending sequence time out.
std::vector<KeyCode> decodeAll(const std::vector<Read>& reads) {
  KeyDecoder d;
  std::vector<KeyCode> out;
  for (const Read& r : reads) decodeKeys(d, r.bytes, r.atMs, out);
  expireKeys(d, reads.back().atMs + 1000, out);
  EXPECT_TRUE(d.pending.empty());
  return out;
}

std::vector<Read> at0(std::string bytes) { return {{std::move(bytes), 0}}; }

const std::string E = "\x1b";

std::vector<KeysCase> keyCases() {
  return {
      {"printable", at0("aZ/9 ~"), {'a', 'Z', '/', '9', ' ', '~'}},
      {"cr", at0("\r"), {13}},
      {"lf", at0("\n"), {13}},
      {"cr lf is one enter", at0("\r\nx\r\n"), {13, 'x', 13}},
      {"two crs", at0("\r\r"), {13, 13}},
      {"lf cr", at0("\n\r"), {13, 13}},
      {"cr lf split", {{"\r", 0}, {"\n", 10}}, {13}},
      {"cr then lf much later", {{"\r", 0}, {"\n", 60}}, {13, 13}},
      {"backspace both forms", at0("\x08\x7f"), {8, 8}},
      {"lone esc", at0(E), {27}},
      {"esc esc", at0(E + E), {27, 27}},
      {"esc esc then alt digit", at0(E + E + "1"), {27, keyAltDigit(1)}},
      {"esc then enter after the time-out", {{E, 0}, {"\r", 50}}, {27, 13}},
      // function keys
      {"f1-f4 ss3", at0(E + "OP" + E + "OQ" + E + "OR" + E + "OS"), {314, 315, 316, 317}},
      {"f1-f4 tilde", at0(E + "[11~" + E + "[12~" + E + "[13~" + E + "[14~"), {314, 315, 316, 317}},
      {"f1-f4 csi 1", at0(E + "[1P" + E + "[1Q" + E + "[1R" + E + "[1S"), {314, 315, 316, 317}},
      {"f1 csi bare", at0(E + "[P"), {314}},
      {"f5-f8", at0(E + "[15~" + E + "[17~" + E + "[18~" + E + "[19~"), {318, 319, 320, 321}},
      {"f1-f5 linux console", at0(E + "[[A" + E + "[[E"), {314, 318}},
      // Alt keys
      {"alt f1-f4 xterm", at0(E + "[1;3P" + E + "[1;3Q" + E + "[1;3R" + E + "[1;3S"), {359, 360, 361, 362}},
      {"alt f1 old xterm", at0(E + "O3P"), {359}},
      {"alt f5-f7 xterm", at0(E + "[15;3~" + E + "[17;3~" + E + "[18;3~"), {363, 364, 365}},
      {"alt f1 meta modifier", at0(E + "[1;9P"), {359}},
      {"alt f1 tilde form", at0(E + "[11;3~"), {359}},
      {"alt f1 meta sends escape", at0(E + E + "OP"), {359}},
      {"alt f4 meta sends escape", at0(E + E + "[14~"), {362}},
      {"alt f7 meta sends escape", at0(E + E + "[18~"), {365}},
      {"alt f8 is no key", at0(E + "[19;3~" + E + E + "[19~x"), {'x'}},
      // F9-F12: the same in xterm, VTE, Konsole, rxvt and the Linux console
      {"f9-f12", at0(E + "[20~" + E + "[21~" + E + "[23~" + E + "[24~"), {keyF9, keyF10, keyF11, keyF12}},
      // Shift-F9, Shift-F11, Shift-F12 and Insert: the second keys of the CW messages
      {"shift f9 f11 f12", at0(E + "[20;2~" + E + "[23;2~" + E + "[24;2~"), {keyShiftF(9), keyShiftF11, keyShiftF12}},
      {"insert everywhere", at0(E + "[2~"), {keyInsert}},
      {"other modified f9-f12 and insert are no keys",
       at0(E + "[21;2~" + E + "[20;5~" + E + "[21;5~" + E + "[23;3~" + E + "[24;5~" + E + "[20^" + E + "[33~" + E + E +
           "[20~" + E + "[2;2~" + E + "[2;5~x"),
       {'x'}},
      // Shift-F1..F8: xterm, VTE, Konsole and tmux; older xterm and Konsole put the modifier after SS3
      {"shift f1-f4 xterm", at0(E + "[1;2P" + E + "[1;2Q" + E + "[1;2R" + E + "[1;2S"),
       {keyShiftF(1), keyShiftF(2), keyShiftF(3), keyShiftF(4)}},
      {"shift f5-f8 xterm", at0(E + "[15;2~" + E + "[17;2~" + E + "[18;2~" + E + "[19;2~"),
       {keyShiftF(5), keyShiftF(6), keyShiftF(7), keyShiftF(8)}},
      {"shift f1 old xterm and konsole", at0(E + "O2P" + E + "O2S"), {keyShiftF(1), keyShiftF(4)}},
      {"shift f1 tilde form", at0(E + "[11;2~"), {keyShiftF(1)}},
      // rxvt and the Linux console: Shift-F3..F8 come as F13..F18; Shift-F1/F2 are F11/F12
      {"shift f3-f8 rxvt and linux console", at0(E + "[25~" + E + "[26~" + E + "[28~" + E + "[29~" + E + "[31~" + E + "[32~"),
       {keyShiftF(3), keyShiftF(4), keyShiftF(5), keyShiftF(6), keyShiftF(7), keyShiftF(8)}},
      {"rxvt forms take no modifier", at0(E + "[25;2~" + E + "[31;5~x"), {'x'}},
      // Ctrl-F1..F8
      {"ctrl f1-f4 xterm", at0(E + "[1;5P" + E + "[1;5Q" + E + "[1;5R" + E + "[1;5S"),
       {keyCtrlF(1), keyCtrlF(2), keyCtrlF(3), keyCtrlF(4)}},
      {"ctrl f5-f8 xterm", at0(E + "[15;5~" + E + "[17;5~" + E + "[18;5~" + E + "[19;5~"),
       {keyCtrlF(5), keyCtrlF(6), keyCtrlF(7), keyCtrlF(8)}},
      {"ctrl f1 old xterm and konsole", at0(E + "O5P"), {keyCtrlF(1)}},
      {"ctrl f1-f8 rxvt", at0(E + "[11^" + E + "[14^" + E + "[15^" + E + "[17^" + E + "[19^"),
       {keyCtrlF(1), keyCtrlF(4), keyCtrlF(5), keyCtrlF(6), keyCtrlF(8)}},
      {"other rxvt ctrl forms are no keys", at0(E + "[23^" + E + "[25^" + E + "[5^" + E + "[11;2^" + E + "[11@x"), {'x'}},
      {"ctrl shift and shift alt are no keys", at0(E + "[1;6P" + E + "[15;4~" + E + "[1;7Q" + E + E + "[1;2Px"), {'x'}},
      {"shift and ctrl cursor keys are no keys", at0(E + "[1;2A" + E + "[1;5B" + E + "[5;5~x"), {'x'}},
      {"alt 1-7", at0(E + "1" + E + "4" + E + "7"), {375, 378, 381}},
      {"alt 8 is no key", at0(E + "8x"), {'x'}},
      {"alt h both cases", at0(E + "h" + E + "H"), {290, 290}},
      {"alt r and alt k both cases", at0(E + "r" + E + "R" + E + "k" + E + "K"), {274, 274, 292, 292}},
      {"ctrl r and ctrl k", at0("\x12x\x0b"), {keyCtrlR, 'x', keyCtrlK}},
      // cursor keys
      {"up down", at0(E + "[A" + E + "[B" + E + "OA" + E + "OB"), {327, 335, 327, 335}},
      {"page keys", at0(E + "[5~" + E + "[6~"), {328, 336}},
      {"keypad enter", at0(E + "OM"), {13}},
      // unknown sequences vanish whole
      {"ctrl up", at0(E + "[1;5Ax"), {'x'}},
      {"alt up meta sends escape", at0(E + E + "[Ax"), {'x'}},
      {"left right home end", at0(E + "[C" + E + "[D" + E + "[H" + E + "OF" + E + "[1~x"), {'x'}},
      {"delete", at0(E + "[3~x"), {'x'}},
      {"bracketed paste marks", at0(E + "[200~a" + E + "[201~"), {'a'}},
      {"sgr mouse", at0(E + "[<0;10;5Mx"), {'x'}},
      {"x10 mouse", at0(E + "[M !!x"), {'x'}},
      {"device reply", at0(E + "[?1;2cx"), {'x'}},
      {"rxvt shifted key", at0(E + "[23$x"), {'x'}},
      {"long parameter run", at0(E + "[" + std::string(40, '1') + "~"), {}},
      {"broken off sequence", at0(E + "[1;" + E + "[A"), {327}},
      {"alt with another key", at0(E + "x" + E + "\r" + "y"), {'y'}},
      {"incomplete sequence times out", at0(E + "[1;"), {}},
      {"ss3 alone times out", at0(E + "O"), {}},
      // control characters and UTF-8
      {"controls", at0(std::string("\x03\x13\x1a\t\x01\x00", 6)), {}},
      {"umlauts", at0("a\xc3\xbc\xc3\x9f" "b"), {'a', 'b'}},
      {"euro and emoji", at0("\xe2\x82\xac\xf0\x9f\x98\x80z"), {'z'}},
      {"stray continuation and bad leads", at0("\x80\xbf\xc0\xff" "z"), {'z'}},
      {"alt umlaut", at0(E + "\xc3\xbcz"), {'z'}},
      // 8-bit meta: Alt sets the top bit, sent as the byte or, in a UTF-8 locale, its UTF-8 form
      {"8-bit alt 1-7", at0("\xb1\xb4\xb7"), {keyAltDigit(1), keyAltDigit(4), keyAltDigit(7)}},
      {"8-bit alt 1-7 utf-8", at0("\xc2\xb1\xc2\xb2\xc2\xb7"), {keyAltDigit(1), keyAltDigit(2), keyAltDigit(7)}},
      {"8-bit alt h", at0("\xe8" "a\xc8"), {keyAltH, 'a', keyAltH}},
      {"8-bit alt h utf-8", at0("\xc3\xa8\xc3\x88"), {keyAltH, keyAltH}},
      {"8-bit alt h alone waits like a utf-8 lead", {{"\xe8", 0}, {"z", 20}}, {keyAltH, 'z'}},
      {"8-bit alt h at the end of the input", at0("\xe8"), {keyAltH}},
      {"8-bit alt r and alt k", at0("\xf2\xd2" "a\xeb\xcb"), {keyAltR, keyAltR, 'a', keyAltK, keyAltK}},
      {"8-bit alt r and alt k utf-8", at0("\xc3\xb2\xc3\x92\xc3\xab\xc3\x8b"), {keyAltR, keyAltR, keyAltK, keyAltK}},
      {"8-bit alt r alone waits like a utf-8 lead", {{"\xf2", 0}, {"z", 20}}, {keyAltR, 'z'}},
      {"8-bit alt of other keys is nothing", at0("\xb0\xb8\xe7\xe9\xc2\xb0\xc2\xb8\xc3\xa9\xc3\x89z"), {'z'}},
      {"a character led by the alt h byte is no key", at0("\xe8\xaf\x95z"), {'z'}},
      {"utf-8 alt form split", {{"\xc2", 0}, {"\xb3", 20}}, {keyAltDigit(3)}},
      {"esc before an 8-bit alt form drops both", at0(E + "\xc2\xb1" + E + "\xb1z"), {'z'}},
      {"utf8 split", {{"\xc3", 0}, {"\xbcz", 20}}, {'z'}},
      {"utf8 split beyond the time-out", {{"\xe2\x82", 0}, {"\xacz", 80}}, {'z'}},
      // split reads
      {"esc then sequence within the time-out", {{E, 0}, {"[A", 10}}, {327}},
      {"sequence split in the middle", {{E + "[1", 0}, {"5~", 49}}, {318}},
      {"meta form split", {{E + E, 0}, {"OP", 30}}, {359}},
      {"esc then digit within the time-out", {{E, 0}, {"1", 30}}, {375}},
      {"esc then digit after the time-out", {{E, 0}, {"1", 60}}, {27, '1'}},
      {"esc then sequence after the time-out", {{E, 0}, {"[A", 60}}, {27, '[', 'A'}},
      {"time-out counts from the first byte", {{E, 0}, {"[", 30}, {"A", 55}}, {'A'}},
      {"enter then esc", {{"\r", 0}, {E, 10}}, {13, 27}},
  };
}

TEST(Keys, DecodesTerminalInput) {
  for (const KeysCase& c : keyCases()) EXPECT_EQ(decodeAll(c.reads), c.keys) << c.name;
}

TEST(Keys, LoneEscWaitsForTheTimeOut) {
  KeyDecoder d;
  std::vector<KeyCode> out;
  decodeKeys(d, "\x1b", 100, out);
  EXPECT_TRUE(out.empty());
  EXPECT_DOUBLE_EQ(msUntilExpiry(d, 120), 30);
  expireKeys(d, 149.9, out);
  EXPECT_TRUE(out.empty());
  expireKeys(d, 150, out);
  EXPECT_EQ(out, std::vector<KeyCode>{27});
  EXPECT_LT(msUntilExpiry(d, 150), 0);
  // a later read finds nothing left to merge with
  decodeKeys(d, "h", 400, out);
  EXPECT_EQ(out, (std::vector<KeyCode>{27, 'h'}));
}

TEST(Keys, ExpiryIsReportedForPendingInput) {
  KeyDecoder d;
  std::vector<KeyCode> out;
  EXPECT_LT(msUntilExpiry(d, 0), 0);
  decodeKeys(d, "ab", 0, out);
  EXPECT_LT(msUntilExpiry(d, 0), 0);
  decodeKeys(d, "\x1b[", 10, out);
  EXPECT_DOUBLE_EQ(msUntilExpiry(d, 10), escapeTimeoutMs);
  decodeKeys(d, "1", 40, out); // still the same sequence: the time runs from its first byte
  EXPECT_DOUBLE_EQ(msUntilExpiry(d, 40), 20);
  EXPECT_DOUBLE_EQ(msUntilExpiry(d, 90), 0);
  // an Enter is given at once, even while its LF may still follow
  decodeKeys(d, "5~\r", 45, out);
  EXPECT_EQ(out, (std::vector<KeyCode>{'a', 'b', keyF(5), keyEnter}));
}

bool isValidKey(KeyCode k) {
  if (k == 8 || k == 13 || k == 27 || k == keyCtrlK || k == keyCtrlR || (k >= 32 && k <= 126)) return true;
  if (k == keyAltH || k == keyAltR || k == keyAltK || (k >= keyF(1) && k <= keyF(10)) || k == keyF11 || k == keyF12 || k == keyUp ||
      k == keyPgUp || k == keyDown || k == keyPgDn)
    return true;
  if ((k >= keyShiftF(1) && k <= keyShiftF(9)) || (k >= keyCtrlF(1) && k <= keyCtrlF(8))) return true;
  if (k == keyShiftF11 || k == keyShiftF12 || k == keyInsert) return true;
  return (k >= keyAltF(1) && k <= keyAltF(7)) || (k >= keyAltDigit(1) && k <= keyAltDigit(7));
}

// Random input rich in the bytes of escape sequences, CR/LF and UTF-8.
std::string randomBytes(std::mt19937& rng) {
  static const std::string alphabet =
      "\x1b\x1b\x1b[[OO0123456789;;~~^ABPQMhHrk$<?\r\n\x7f\x08\x0b\x12\xc3\xbc\xe2\x82\xac\xc2\xb1\xe8\xa8\xf2";
  std::uniform_int_distribution<int> length(0, 24), pick(0, static_cast<int>(alphabet.size())),
      anyByte(0, 255);
  std::string s;
  for (int n = length(rng); n > 0; --n) {
    int i = pick(rng);
    s += i == static_cast<int>(alphabet.size()) ? static_cast<char>(anyByte(rng)) : alphabet[i];
  }
  return s;
}

TEST(Keys, RandomInputGivesOnlyValidKeysAndSplitsDoNotMatter) {
  std::mt19937 rng(1820);
  for (int round = 0; round < 20000; ++round) {
    const std::string bytes = randomBytes(rng);
    const std::vector<KeyCode> whole = decodeAll({{bytes, 0}});
    for (KeyCode k : whole) ASSERT_TRUE(isValidKey(k)) << k << " from " << testing::PrintToString(bytes);

    // the same bytes in two reads within the time-out decode the same
    const size_t cut = std::uniform_int_distribution<size_t>(0, bytes.size())(rng);
    const double later = std::uniform_real_distribution<double>(0, escapeTimeoutMs - 1)(rng);
    ASSERT_EQ(decodeAll({{bytes.substr(0, cut), 0}, {bytes.substr(cut), later}}), whole)
        << testing::PrintToString(bytes) << " cut at " << cut;

    // and beyond the time-out they still give valid keys only, with nothing left over
    KeyDecoder d;
    std::vector<KeyCode> out;
    decodeKeys(d, bytes.substr(0, cut), 0, out);
    ASSERT_LE(d.pending.size(), 40u);
    decodeKeys(d, bytes.substr(cut), 75, out);
    ASSERT_LE(d.pending.size(), 40u);
    expireKeys(d, 200, out);
    ASSERT_TRUE(d.pending.empty());
    for (KeyCode k : out) ASSERT_TRUE(isValidKey(k)) << k;
  }
}

} // namespace
} // namespace kavrin
