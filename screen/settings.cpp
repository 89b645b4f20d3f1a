// settings.cpp -- the operator's settings: the two colours in farbe.set, the tone switch and
// the beep table, the UTC offset with the clock rule, and the suffix cycle of the ADD column.
#include "screen/program.h"

namespace kavrin {

std::array<uint8_t, 4> encodeColours(const ColourSettings& c) {
  auto l = static_cast<uint16_t>(c.logColour), f = static_cast<uint16_t>(c.frameColour);
  return {static_cast<uint8_t>(l & 0xFF), static_cast<uint8_t>(l >> 8),
          static_cast<uint8_t>(f & 0xFF), static_cast<uint8_t>(f >> 8)};
}

ColourSettings decodeColours(const uint8_t* b) {
  return {static_cast<int16_t>(b[0] | (b[1] << 8)), static_cast<int16_t>(b[2] | (b[3] << 8))};
}

void readColours(Program& p) {
  // A new directory gets the supplied colours: an empty farbe.set draws black on black.
  supplyMissingFile(p.platform, coloursFile, p.config.dataDir);
  RecordFile f(p.platform, coloursFile, colourRecordLength);
  std::array<uint8_t, 4> bytes{};
  f.read(1, bytes.data());
  f.close();
  p.colours = decodeColours(bytes.data());
}

void saveAndRedraw(Program& p) {
  RecordFile f(p.platform, coloursFile, colourRecordLength);
  auto bytes = encodeColours(p.colours);
  f.write(1, bytes.data());
  f.close();
  drawMainScreen(p);
  showRecentQsos(p);
  showTypedCall(p);
  loadTotals(p);
  showTotals(p);
}

void colourKey(Program& p, KeyCode key) {
  static constexpr int16_t logColours[7] = {15, 7, 4, 12, 3, 1, 6};
  static constexpr int16_t frameColours[7] = {4, 3, 7, 1, 6, 11, 10};
  if (key >= keyAlt1 && key < keyAlt1 + 7) {
    p.colours.logColour = logColours[key - keyAlt1];
    saveAndRedraw(p);
    showRecentQsos(p);
  } else if (key >= keyAltF1 && key < keyAltF1 + 7) {
    p.colours.frameColour = frameColours[key - keyAltF1];
    saveAndRedraw(p);
  }
}

void setToneTable(Program& p) { p.tones = p.toneOn ? ToneTable{} : ToneTable{0, 0, 0, 0, 0, 0, 0, 0, 0}; }

void beep(Program& p, double hz, double ticks) {
  if (tonesPending(p))
    p.pendingTones.push_back({hz, ticks});
  else
    playTone(p.platform, hz, ticks);
}

void beepPattern(Program& p, double hz, std::initializer_list<double> ticks) {
  bool sound = true;
  for (double t : ticks) {
    beep(p, sound ? hz : 0, t);
    sound = !sound;
  }
}

void queueTones(Program& p, double hz, std::initializer_list<double> ticks) {
  bool sound = true;
  for (double t : ticks) {
    p.pendingTones.push_back({sound ? hz : 0, t});
    sound = !sound;
  }
}

void queueTones(Program& p, std::initializer_list<Tone> tones) {
  p.pendingTones.insert(p.pendingTones.end(), tones.begin(), tones.end());
}

bool tonesPending(const Program& p) { return !p.pendingTones.empty(); }

void playNextTone(Program& p) {
  if (p.pendingTones.empty()) return;
  Tone t = p.pendingTones.front();
  p.pendingTones.pop_front();
  playTone(p.platform, t.hz, t.ticks);
}

void playPendingTones(Program& p) {
  while (tonesPending(p)) playNextTone(p);
}

void toggleTone(Program& p) {
  p.toneOn = !p.toneOn;
  setToneTable(p);
  showToneMark(p);
  beep(p, p.toneOn ? 1100 : 5000, 1); // these two sound whatever the switch
}

void stepUtcOffset(Program& p) {
  int old = p.utcOffset;
  p.utcOffset -= 1;
  if (p.utcOffset == -12) p.utcOffset = 12;
  // The clock stays exactly utcOffset hours off the station clock: from -11 to 12 it moves
  // 23 hours forward, the same hour as one back, so that the date is right as well.
  moveClockHours(p.platform, p.utcOffset - old);
  showUtcOffset(p);
  beep(p, p.tones.signal, 0.2);
}

void nextSuffix(Program& p) {
  static constexpr std::string_view suffixes[6] = {"", "/P", "/A", "/M", "/MM", "/QRP"};
  p.suffixIndex = (p.suffixIndex + 1) % 6;
  p.entry.work.suffix = suffixes[p.suffixIndex];
  putEntryText(p, qsoColumn.suffix, p.entry.work.suffix.view());
}

} // namespace kavrin
