// fuzz_records.cpp -- the record layouts: QsoRecord (71 bytes), WorkedEntry (5), the result
// record (14), farbe.set (4) and the frequency record (40). A decoded record encodes back to the same bytes wherever the
// layout holds every byte as a field; a QSO record keeps its fields and gets its separators
// and line end set right; a record the checker finds sound comes back byte for byte.
#include <algorithm>

#include "app/commands.h"
#include "screen/screen.h"
#include "tests/fuzz/fuzz_support.h"

using namespace kavrin;
using namespace kavrin::fuzz;

namespace {

bool isSeparatorOffset(int i) {
  static constexpr int separators[] = {0, 12, 18, 20, 21, 30, 31, 37, 38, 42, 45, 46, 50, 51, 55, 61, 63, 64};
  return std::find(std::begin(separators), std::end(separators), i) != std::end(separators);
}

void checkQso(const uint8_t* b) {
  QsoRecord r = decodeQso(b);
  QsoImage img = encodeQso(r);
  for (int i = 0; i < 69; ++i) {
    uint8_t expected = isSeparatorOffset(i) ? ' ' : b[i];
    require(img[i] == expected, "QSO byte not kept", "offset " + std::to_string(i));
  }
  require(img[69] == 10 && img[70] == 13, "QSO line end is not LF CR");
  require(decodeQso(img.data()) == r, "QSO decode of its own encoding differs");
  // A record the checker passes is stored exactly as the layout writes it; one it faults only
  // for its separators or line end is set right by the layout.
  std::vector<std::string> damage = recordDamage(b);
  bool same = std::equal(img.begin(), img.end(), b);
  if (damage.empty()) require(same, "a sound record is not its own encoding");
  for (const std::string& d : damage)
    if (same) require(d.find("separator") == std::string::npos && d.find("line end") == std::string::npos,
                      "a well-laid record faulted for its layout", d);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Every record layout over the same bytes, padded with NUL as a read past the end is.
  std::array<uint8_t, qsoRecordLength> qsoBytes{};
  std::copy_n(data, std::min<size_t>(size, qsoBytes.size()), qsoBytes.begin());
  checkQso(qsoBytes.data());

  WorkedEntry e;
  std::copy_n(data, std::min<size_t>(size, workedEntryLength), e.b.begin());
  require(WorkedEntry(e.view()) == e, "worked entry does not survive its text");
  require(e.text().size() <= static_cast<size_t>(workedEntryLength), "worked entry text too long");

  std::array<uint8_t, resultRecordLength> resultBytes{};
  std::copy_n(data, std::min<size_t>(size, resultBytes.size()), resultBytes.begin());
  require(encodeResult(decodeResult(resultBytes.data())) == resultBytes, "result record does not round-trip");

  std::array<uint8_t, colourRecordLength> colourBytes{};
  std::copy_n(data, std::min<size_t>(size, colourBytes.size()), colourBytes.begin());
  require(encodeColours(decodeColours(colourBytes.data())) == colourBytes, "farbe.set does not round-trip");

  // A frequency record the decoder takes encodes back to the same bytes but for the padding
  // of its number (leading zeros become blanks), and decodes to itself.
  std::array<uint8_t, frequencyRecordLength> frequencyBytes{};
  std::copy_n(data, std::min<size_t>(size, frequencyBytes.size()), frequencyBytes.begin());
  if (FrequencyRecord f; decodeFrequency(frequencyBytes.data(), f)) {
    FrequencyImage img = encodeFrequency(f);
    require(std::equal(img.begin(), img.begin() + 27, frequencyBytes.begin()), "frequency record key not kept");
    FrequencyRecord back;
    require(decodeFrequency(img.data(), back) && back == f, "frequency record does not round-trip");
    require(f.hz > 0 && f.hz <= frequencyMaxHz, "frequency out of range");
  }

  // A recomputed score that fits the record is stored and read back unchanged.
  if (size >= 6) {
    long qsos = data[0] | (data[1] << 8), entities = data[2] | (data[3] << 8), counties = data[4] | (data[5] << 8);
    try {
      ResultRecord r = computeResult(qsos, entities, counties);
      require(decodeResult(encodeResult(r).data()) == r, "a computed score does not round-trip");
      require(r.qsoCount == qsos && r.dxccMulti == 2 * entities && r.countyMulti == counties, "score counts");
    } catch (const PlatformError&) {
      require(qsos > 32767 || 2 * entities + counties > 32767, "a countable score refused");
    }
  }
  return 0;
}
