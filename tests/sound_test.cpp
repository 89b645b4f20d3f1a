// sound_test.cpp -- tones are recorded in order in every mode; recording does not wait,
// the silent and device modes take the tone's full time.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/platform.h"

namespace kavrin {
namespace {

double secondsTaken(const std::function<void()>& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(Sound, RecordModeKeepsTonesInOrderWithoutWaiting) {
  Platform p;
  openSound(p.speaker, SoundMode::Record);
  const double taken = secondsTaken([&] {
    playTone(p, 800, 0.5);
    playTone(p, 0, 0.8);
    playTone(p, 1200, 0.2);
    playTone(p, 440, 1820); // 100 s if it were waited
  });
  EXPECT_EQ(p.speaker.played, (std::vector<Tone>{{800, 0.5}, {0, 0.8}, {1200, 0.2}, {440, 1820}}));
  EXPECT_LT(taken, 10.0);
  closeSound(p.speaker);
}

// Without a sound device (or with one) a tone lasts its ticks of 1/18.2 s, silence as well.
TEST(Sound, SilentAndDeviceModesTakeTheToneTime) {
  for (SoundMode mode : {SoundMode::Silent, SoundMode::Device}) {
    Platform p;
    openSound(p.speaker, mode);
    const double taken = secondsTaken([&] {
      playTone(p, 700, 0.91); // 50 ms
      playTone(p, 0, 0.91);
      playTone(p, 700, 0); // nothing to wait
    });
    EXPECT_GE(taken, 0.099) << static_cast<int>(mode);
    EXPECT_EQ(p.speaker.played, (std::vector<Tone>{{700, 0.91}, {0, 0.91}, {700, 0}}));
    closeSound(p.speaker);
    closeSound(p.speaker); // a second close does nothing
    EXPECT_EQ(p.speaker.device, nullptr);
  }
}

} // namespace
} // namespace kavrin
