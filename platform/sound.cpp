// sound.cpp -- tones: a sine tone on the default ALSA device, or the same time waited in
// silence where there is no device; every tone is recorded, in order, in every mode.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <numbers>
#include <vector>

#ifdef KAVRIN_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif

#include "platform/platform.h"

namespace kavrin {

struct Sound {
#ifdef KAVRIN_HAVE_ALSA
  snd_pcm_t* pcm = nullptr;
#endif
};

namespace {

constexpr unsigned sampleRate = 48000;
constexpr double fadeSeconds = 0.002;     // ramps at both ends keep the tone from clicking
constexpr double amplitude = 0.3 * 32767; // a beep, not a blast
constexpr long chunkFrames = sampleRate / 100; // 10 ms: keys are read between the chunks

double monotonicSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

void sleepUntil(double deadline) {
  const double whole = std::floor(deadline);
  timespec ts{static_cast<time_t>(whole), static_cast<long>((deadline - whole) * 1e9)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

// Waits until the deadline. Keys typed meanwhile are read as they come, with their own time,
// so that an Esc typed during a tone is not taken together with a key typed after it.
void waitUntil(Platform& p, double deadline) {
  for (;;) {
    const double left = deadline - monotonicSeconds();
    if (left <= 0) return;
    if (p.terminal) {
      const size_t before = p.keyboard.buffer.size();
      readTerminalKeys(p, static_cast<int>(std::ceil(left * 1000)));
      if (p.keyboard.buffer.size() != before) continue;
    }
    sleepUntil(deadline);
  }
}

#ifdef KAVRIN_HAVE_ALSA

// ALSA reports a missing device on stderr, which would write over the screen.
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

Sound* openDevice() {
  snd_lib_error_set_handler(quietAlsa);
  snd_pcm_t* pcm = nullptr;
  if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0) < 0) return nullptr;
  // 50 ms of buffer: a drain at the end of a tone is short, the writes block in small steps
  if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1, sampleRate,
                         1, 50000) < 0) {
    snd_pcm_close(pcm);
    return nullptr;
  }
  return new Sound{pcm};
}

void closeDevice(Sound* s) {
  snd_pcm_close(s->pcm);
  delete s;
}

// Plays the tone to its end (drained); false when the device fails.
bool playOnDevice(Platform& p, Sound& s, double hz, double seconds) {
  if (snd_pcm_prepare(s.pcm) < 0) return false;
  const long frames = std::lround(seconds * sampleRate);
  const double fade = static_cast<double>(std::min(std::lround(fadeSeconds * sampleRate), frames / 2));
  const bool audible = hz > 0 && hz < sampleRate / 2.0;
  const double step = 2 * std::numbers::pi * hz / sampleRate;
  std::vector<int16_t> chunk(static_cast<size_t>(chunkFrames));
  for (long n = 0; n < frames;) {
    const long count = std::min(chunkFrames, frames - n);
    for (long i = 0; i < count; ++i) {
      const long k = n + i;
      const double edge = static_cast<double>(std::min(k, frames - 1 - k));
      const double envelope = fade > 0 ? std::min(1.0, edge / fade) : 1.0;
      chunk[static_cast<size_t>(i)] =
          audible ? static_cast<int16_t>(std::lround(amplitude * envelope * std::sin(step * k))) : 0;
    }
    long done = 0;
    while (done < count) {
      snd_pcm_sframes_t written = snd_pcm_writei(s.pcm, chunk.data() + done,
                                                 static_cast<snd_pcm_uframes_t>(count - done));
      if (written < 0) written = snd_pcm_recover(s.pcm, static_cast<int>(written), 1);
      if (written < 0) return false;
      done += written;
    }
    n += count;
    readTerminalKeys(p, 0);
  }
  return snd_pcm_drain(s.pcm) >= 0;
}

#else

Sound* openDevice() { return nullptr; }
void closeDevice(Sound*) {}
bool playOnDevice(Platform&, Sound&, double, double) { return false; }

#endif

} // namespace

void openSound(Speaker& s, SoundMode mode) {
  closeSound(s);
  s.mode = mode;
  if (mode == SoundMode::Device) s.device = openDevice(); // none: tones are waited silently
}

void closeSound(Speaker& s) {
  if (!s.device) return;
  closeDevice(s.device);
  s.device = nullptr;
}

void playTone(Platform& p, double hz, double ticks) {
  Speaker& s = p.speaker;
  s.played.push_back({hz, ticks});
  if (s.mode == SoundMode::Record) return;
  presentScreen(p); // the screen shows what the tone goes with
  const double seconds = ticks > 0 ? ticks / ticksPerSecond : 0;
  if (!(seconds > 0)) return;
  const double deadline = monotonicSeconds() + seconds;
  if (s.mode == SoundMode::Device && s.device) {
    if (!playOnDevice(p, *s.device, hz, seconds))
      closeSound(s); // a device that failed is not tried again; the rest of the tone is waited
  }
  waitUntil(p, deadline); // also where a device took the samples faster than it plays them
}

} // namespace kavrin
