#include "audio/soundtrack.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "platform/engine/audio.h"

namespace audio {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kRate = static_cast<float>(kSoundtrackRate);

class Noise {  // xorshift32 in [-1, 1]: the same surf on every start
 public:
  explicit Noise(uint32_t seed) : state_(seed) {}
  float next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<float>(state_) / 2147483647.5f - 1.0f;
  }

 private:
  uint32_t state_;
};

float onePoleCoefficient(float cutoffHz) { return 1.0f - std::exp(-2.0f * kPi * cutoffHz / kRate); }

std::shared_ptr<const platform::AudioClip> normalised(const char* name, std::vector<float> s) {
  float peak = 0.0f;
  for (float v : s) peak = std::max(peak, std::abs(v));
  if (peak > 0.0f)
    for (float& v : s) v /= peak;
  auto clip = std::make_shared<platform::AudioClip>();
  clip->name = name;
  clip->sampleRate = kSoundtrackRate;
  clip->samples = std::move(s);
  return clip;
}

// --- the tune ---

constexpr float kBeat = 60.0f / 96.0f;
constexpr int kBars = 8;

// A loop's worth of samples; a note that rings past the end is folded onto the start, so the
// last bar runs on into the first.
class Loop {
 public:
  explicit Loop(float seconds) : s_(static_cast<size_t>(std::lround(seconds * kRate)), 0.0f) {}
  void add(float atSeconds, size_t i, float v) {
    s_[(static_cast<size_t>(std::lround(atSeconds * kRate)) + i) % s_.size()] += v;
  }
  std::vector<float> take() { return std::move(s_); }

 private:
  std::vector<float> s_;
};

// Attack, hold, release: the soft edges that keep a synthesised note from clicking.
float envelope(float t, float length, float attack, float release) {
  if (t < attack) return t / attack;
  if (t > length - release) return std::max(0.0f, (length - t) / release);
  return 1.0f;
}

// A tin whistle: nearly a sine, a breath of the octave, vibrato that grows into held notes.
void whistle(Loop& loop, float at, float beats, float hz, float gain) {
  const float length = beats * kBeat * 0.94f;
  const size_t n = static_cast<size_t>(length * kRate);
  float phase = 0.0f;
  for (size_t i = 0; i < n; ++i) {
    const float t = static_cast<float>(i) / kRate;
    const float depth = 0.004f * std::min(1.0f, std::max(0.0f, t - 0.15f) / 0.3f);
    phase += 2.0f * kPi * hz * (1.0f + depth * std::sin(2.0f * kPi * 5.2f * t)) / kRate;
    const float tone =
        std::sin(phase) + 0.16f * std::sin(2.0f * phase) + 0.05f * std::sin(3.0f * phase);
    const float swell = 0.85f + 0.15f * std::exp(-t / 0.12f);  // a little push at the tongue
    loop.add(at, i, gain * tone * swell * envelope(t, length, 0.035f, 0.08f));
  }
}

// A plucked bass: bright at the pluck, the upper harmonics dying first.
void pluck(Loop& loop, float at, float hz) {
  constexpr float kLength = 1.1f;
  const size_t n = static_cast<size_t>(kLength * kRate);
  for (size_t i = 0; i < n; ++i) {
    const float t = static_cast<float>(i) / kRate;
    const float w = 2.0f * kPi * hz * t;
    const float tone = std::sin(w) * std::exp(-t / 0.5f) +
                       0.5f * std::sin(2.0f * w) * std::exp(-t / 0.2f) +
                       0.25f * std::sin(3.0f * w) * std::exp(-t / 0.1f);
    loop.add(at, i, 0.42f * tone * envelope(t, kLength, 0.006f, 0.08f));
  }
}

// A squeezebox chord on the off-beat: reedy tones with a slow wheeze of the bellows.
void squeeze(Loop& loop, float at, std::initializer_list<float> chord) {
  const float length = 0.42f * kBeat;
  const size_t n = static_cast<size_t>(length * kRate);
  for (float hz : chord)
    for (size_t i = 0; i < n; ++i) {
      const float t = static_cast<float>(i) / kRate;
      const float p = 2.0f * kPi * hz * t;
      const float reed = std::sin(p) + 0.4f * std::sin(2.0f * p) + 0.22f * std::sin(3.0f * p) +
                         0.1f * std::sin(4.0f * p);
      loop.add(at, i, 0.07f * reed * envelope(t, length, 0.03f, 0.07f));
    }
}

struct Note {
  float beats;
  float hz;  // 0: a rest
};

constexpr float A1 = 55.0f, C2 = 65.41f, D2 = 73.42f, E2 = 82.41f, F2 = 87.31f, G2 = 98.0f,
                A2 = 110.0f, C3 = 130.81f, D3 = 146.83f, E3 = 164.81f, F3 = 174.61f, G3 = 196.0f,
                A3 = 220.0f, C4 = 261.63f, D4 = 293.66f, E4 = 329.63f, F4 = 349.23f, G4 = 392.0f,
                A4 = 440.0f, C5 = 523.25f, D5 = 587.33f, E5 = 659.25f, F5 = 698.46f;

}  // namespace

std::shared_ptr<const platform::AudioClip> shantyLoop() {
  Loop loop(kBars * 4 * kBeat);
  // The tune: two four-bar lines, the second climbing to the top and rolling home.
  const Note tune[] = {
      {1, A4},    {0.5f, D5}, {0.5f, D5}, {1, D5}, {1, A4},                 // Dm
      {1, G4},    {0.5f, C5}, {0.5f, C5}, {1, C5}, {1, G4},                 // C
      {0.5f, F4}, {0.5f, G4}, {1, A4},    {1, D5}, {0.5f, C5}, {0.5f, A4},  // Dm
      {1, E4},    {1, A4},    {1, G4},    {1, E4},                          // Am
      {1, A4},    {0.5f, D5}, {0.5f, E5}, {1, F5}, {1, D5},                 // Dm
      {1, E5},    {0.5f, C5}, {0.5f, D5}, {1, E5}, {1, C5},                 // C
      {1, A4},    {0.5f, F4}, {0.5f, A4}, {1, G4}, {1, E4},                 // F C
      {3, D4},    {0.5f, 0},  {0.5f, A3},                                   // Dm
  };
  float beat = 0.0f;
  for (const Note& n : tune) {
    if (n.hz > 0.0f) whistle(loop, beat * kBeat, n.beats, n.hz, 0.34f);
    beat += n.beats;
  }
  // Bass on the strong beats (root, then fifth), chords on the off-beats, bar by bar.
  struct Bar {
    float root, fifth;
    std::initializer_list<float> first, second;  // the chords on beats 2 and 4
  };
  const std::initializer_list<float> dm{D3, F3, A3}, c{C3, E3, G3}, am{A2, C3, E3}, f{F3, A3, C4};
  const Bar bars[kBars] = {{D2, A2, dm, dm}, {C2, G2, c, c}, {D2, A2, dm, dm}, {A1, E2, am, am},
                           {D2, A2, dm, dm}, {C2, G2, c, c}, {F2, C2, f, c},   {D2, A2, dm, dm}};
  for (int b = 0; b < kBars; ++b) {
    const float at = static_cast<float>(b * 4) * kBeat;
    pluck(loop, at, bars[b].root);
    pluck(loop, at + 2.0f * kBeat, bars[b].fifth);
    squeeze(loop, at + kBeat, bars[b].first);
    squeeze(loop, at + 3.0f * kBeat, bars[b].second);
  }
  return normalised("shanty", loop.take());
}

std::shared_ptr<const platform::AudioClip> surfLoop() {
  constexpr float kSeconds = 24.0f;
  constexpr float kOverlap = 1.0f;  // made longer by this, then folded back for the seam
  const size_t n = static_cast<size_t>(kSeconds * kRate);
  const size_t extra = static_cast<size_t>(kOverlap * kRate);
  // Waves: when each starts to rise, and how big it breaks.
  constexpr float kWaveAt[] = {0.5f, 4.6f, 8.3f, 12.9f, 16.4f, 20.7f};
  constexpr float kWaveSize[] = {1.0f, 0.7f, 0.9f, 0.65f, 1.0f, 0.8f};
  auto swell = [&](float t) {
    float v = 0.0f;
    for (size_t k = 0; k < std::size(kWaveAt); ++k)
      for (float lap : {-kSeconds, 0.0f, kSeconds}) {  // the same swell on every lap
        const float x = t - kWaveAt[k] - lap;
        if (x < 0.0f) continue;
        constexpr float kRise = 1.8f;
        const float r = x < kRise ? std::sin(0.5f * kPi * x / kRise) : 1.0f;
        v += kWaveSize[k] * r * r * (x < kRise ? 1.0f : std::exp(-(x - kRise) / 2.2f));
      }
    return std::min(1.0f, v);
  };
  std::vector<float> s(n + extra);
  Noise noise(0x5eau);
  float wash = 0.0f, wash2 = 0.0f, low = 0.0f, hissLow = 0.0f;
  const float lowA = onePoleCoefficient(110.0f), hissA = onePoleCoefficient(2500.0f);
  for (size_t i = 0; i < s.size(); ++i) {
    const float t = std::fmod(static_cast<float>(i) / kRate, kSeconds);
    const float w = swell(t);
    const float x = noise.next();
    // A breaking wave is loud and bright; the sea between them a low hush.
    const float a = onePoleCoefficient(250.0f + 1400.0f * w);
    wash += a * (x - wash);
    wash2 += a * (wash - wash2);
    low += lowA * (x - low);
    hissLow += hissA * (x - hissLow);
    const float hiss = x - hissLow;
    s[i] = (0.25f + 0.75f * w) * wash2 * 2.2f + 1.6f * low + 0.05f * w * w * hiss;
  }
  // The seam: the first second crossfades from the run-on past the end to the loop's own start.
  for (size_t i = 0; i < extra; ++i) {
    const float p = 0.5f * kPi * static_cast<float>(i) / static_cast<float>(extra);
    s[i] = s[n + i] * std::cos(p) + s[i] * std::sin(p);
  }
  s.resize(n);
  return normalised("surf", std::move(s));
}

}  // namespace audio
