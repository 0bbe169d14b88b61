// Sounds synthesised for the device that plays them: mono floats at 22050 Hz, each normalised to
// the same peak. A clip's length is set when the scene is built; its samples are made only when a
// device that sounds is given (at the window's start), so a headless run never spends on them.
//
// Every clip is a pure function of its recipe: the noise comes from a private generator with a
// fixed seed, never from the game's random stream, so building a scene draws nothing, and a clip
// made later is the same clip.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/audio.h"
#include "scene/builders.h"
#include "scene/tuning.h"

namespace scene {

namespace t = tuning;

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kRate = static_cast<float>(t::kSampleRate);
constexpr float kFadeSeconds = 0.008f;  // ends ramp to silence, so no clip clicks

class Noise {
 public:
  explicit Noise(uint32_t seed) : state_(seed ? seed : 1u) {}
  float next() {  // xorshift32 mapped to [-1, 1]
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<float>(state_) / 2147483647.5f - 1.0f;
  }

 private:
  uint32_t state_;
};

class LowPass {
 public:
  explicit LowPass(float cutoffHz) : a_(1.0f - std::exp(-2.0f * kPi * cutoffHz / kRate)) {}
  float operator()(float x) { return y_ += a_ * (x - y_); }

 private:
  float a_;
  float y_ = 0.0f;
};

/// Linear attack, then exponential decay with time constant tau.
float envelope(float time, float attack, float tau) {
  if (time < attack) return time / attack;
  return std::exp(-(time - attack) / tau);
}

size_t framesOf(float seconds) { return static_cast<size_t>(seconds * kRate + 0.5f); }

float timeOf(size_t i) { return static_cast<float>(i) / kRate; }

void finish(std::vector<float>& s, float target = t::kSoundPeak) {
  float peak = 0.0f;
  for (float v : s) peak = std::max(peak, std::abs(v));
  const float gain = peak > 0.0f ? target / peak : 0.0f;
  const size_t fade = std::min(s.size(), static_cast<size_t>(kFadeSeconds * kRate));
  for (size_t i = 0; i < s.size(); ++i) {
    float g = gain;
    if (i < fade / 4) g *= static_cast<float>(i) / static_cast<float>(fade / 4);
    if (i + fade >= s.size()) g *= static_cast<float>(s.size() - 1 - i) / static_cast<float>(fade);
    s[i] *= g;
  }
}

// A clip of `seconds` whose samples `write` puts into the silence it is given, when a device
// that sounds wants them; then they are brought to the peak.
ClipRef onDemand(platform::AudioSystem& audio, std::string name, float seconds,
                 std::function<void(std::vector<float>&)> write, float peak = t::kSoundPeak) {
  return audio.makeOnDemand(std::move(name), t::kSampleRate, framesOf(seconds),
                            [write = std::move(write), peak](std::vector<float>& s) {
                              write(s);
                              finish(s, peak);
                            });
}

struct Boom {
  float seconds, baseHz, dropHz, dropTau, bodyTau, crackHz, crackTau, rumbleTau;
  uint32_t seed;
};

// A falling sine for the body, a filtered crack for the blast and a long low rumble.
void boom(std::vector<float>& s, const Boom& b) {
  Noise noise(b.seed);
  LowPass crack(b.crackHz), rumble(220.0f), rumble2(220.0f);
  float phase = 0.0f;
  for (size_t i = 0; i < s.size(); ++i) {
    const float time = timeOf(i);
    phase += 2.0f * kPi * (b.baseHz + b.dropHz * std::exp(-time / b.dropTau)) / kRate;
    const float n = noise.next();
    // Filtered noise is quiet, hence the larger gains on the crack and the rumble.
    s[i] = std::sin(phase) * envelope(time, 0.004f, b.bodyTau) +
           2.7f * crack(n) * envelope(time, 0.001f, b.crackTau) +
           6.4f * rumble2(rumble(n)) * envelope(time, 0.02f, b.rumbleTau);
  }
}

struct Blast {
  float seconds, rumbleHz, tau, crackle;
  uint32_t seed;
};

// Filtered noise with a thump under it and sparse crackle of debris on top.
void explosion(std::vector<float>& s, const Blast& b) {
  Noise noise(b.seed);
  LowPass body(b.rumbleHz), body2(b.rumbleHz), pops(3000.0f);
  float phase = 0.0f;
  float pop = 0.0f;
  for (size_t i = 0; i < s.size(); ++i) {
    const float time = timeOf(i);
    const float n = noise.next();
    phase += 2.0f * kPi * (45.0f + 40.0f * std::exp(-time / 0.1f)) / kRate;
    if (noise.next() > 1.0f - b.crackle * 2.0f) pop = noise.next();
    pop *= 0.995f;
    s[i] = 5.0f * body2(body(n)) * envelope(time, 0.006f, b.tau) +
           0.8f * std::sin(phase) * envelope(time, 0.003f, 0.18f) +
           0.5f * pops(pop) * envelope(time, 0.05f, b.tau * 0.7f);
  }
}

// The splash of an enemy ball: bright noise that falls off fast, with a low plunge.
void splash(std::vector<float>& s, float seconds) {
  Noise noise(97);
  LowPass low(600.0f), high(4000.0f);
  float phase = 0.0f;
  for (size_t i = 0; i < s.size(); ++i) {
    const float time = timeOf(i);
    const float n = noise.next();
    const float band = high(n) - low(n);
    phase += 2.0f * kPi * (180.0f - 120.0f * time / seconds) / kRate;
    s[i] = 2.0f * band * envelope(time, 0.01f, 0.16f) +
           0.6f * std::sin(phase) * envelope(time, 0.005f, 0.08f);
  }
}

// A short voiced "hugh": a falling pitch whose harmonics are weighted by two vowel formants.
void grunt(std::vector<float>& s, float pitchHz, uint32_t seed) {
  constexpr int kHarmonics = 24;
  std::array<float, kHarmonics> weight{};
  for (int k = 1; k <= kHarmonics; ++k) {
    const float f = pitchHz * static_cast<float>(k);
    const float f1 = (f - 640.0f) / 220.0f, f2 = (f - 1150.0f) / 260.0f;
    weight[static_cast<size_t>(k - 1)] =
        std::exp(-f1 * f1) + 0.5f * std::exp(-f2 * f2) + 0.25f / static_cast<float>(k);
  }
  Noise noise(seed);
  LowPass breath(1500.0f);
  float phase = 0.0f;
  const float length = t::kGruntSeconds;
  for (size_t i = 0; i < s.size(); ++i) {
    const float time = timeOf(i);
    phase += 2.0f * kPi * pitchHz * (1.0f - 0.18f * time / length) / kRate;
    float voice = 0.0f;
    for (int k = 1; k <= kHarmonics; ++k)
      voice += weight[static_cast<size_t>(k - 1)] * std::sin(phase * static_cast<float>(k));
    const float shape = std::pow(std::sin(kPi * time / length), 0.6f);
    s[i] = (voice + 0.6f * breath(noise.next())) * shape;
  }
}

// Steel on steel: inharmonic partials ringing down after a sharp scrape.
void clang(std::vector<float>& s, float baseHz, uint32_t seed) {
  constexpr std::array<float, 5> kRatio{1.0f, 2.32f, 3.71f, 5.15f, 6.93f};
  constexpr std::array<float, 5> kAmp{1.0f, 0.6f, 0.45f, 0.3f, 0.2f};
  constexpr std::array<float, 5> kTau{0.22f, 0.16f, 0.11f, 0.08f, 0.05f};
  Noise noise(seed);
  for (size_t i = 0; i < s.size(); ++i) {
    const float time = timeOf(i);
    float v = 0.0f;
    for (size_t p = 0; p < kRatio.size(); ++p)
      v += kAmp[p] * std::sin(2.0f * kPi * baseHz * kRatio[p] * time) *
           envelope(time, 0.0005f, kTau[p]);
    v += 0.8f * noise.next() * envelope(time, 0.0005f, 0.012f);
    s[i] = v;
  }
}

// A bell tone added into s from `start` seconds on.
void bell(std::vector<float>& s, float start, float hz, float tau, float gain) {
  constexpr std::array<float, 4> kRatio{1.0f, 2.0f, 3.0f, 4.2f};
  constexpr std::array<float, 4> kAmp{1.0f, 0.5f, 0.25f, 0.12f};
  for (size_t i = static_cast<size_t>(start * kRate); i < s.size(); ++i) {
    const float time = timeOf(i) - start;
    float v = 0.0f;
    for (size_t p = 0; p < kRatio.size(); ++p)
      v += kAmp[p] * std::sin(2.0f * kPi * hz * kRatio[p] * time);
    s[i] += gain * v * envelope(time, 0.002f, tau);
  }
}

void cash(std::vector<float>& s) {
  bell(s, 0.0f, 1567.98f, 0.16f, 0.8f);  // G6
  bell(s, 0.11f, 2093.0f, 0.22f, 1.0f);  // C7
  Noise noise(31);
  LowPass low(2500.0f);
  for (float start : {0.02f, 0.05f, 0.09f, 0.14f}) {  // coins settling
    for (size_t i = static_cast<size_t>(start * kRate); i < s.size(); ++i) {
      const float time = timeOf(i) - start;
      const float n = noise.next();
      s[i] += 0.5f * (n - low(n)) * envelope(time, 0.0005f, 0.01f);
    }
  }
}

void placeCannon(std::vector<float>& s) {
  Noise noise(53);
  LowPass thud(400.0f);
  constexpr float kKnockAt = 0.14f;  // the wheels settle just after the drop
  for (size_t i = 0; i < s.size(); ++i) {
    const float time = timeOf(i);
    float v = std::sin(2.0f * kPi * 75.0f * time) * envelope(time, 0.002f, 0.07f) +
              2.0f * thud(noise.next()) * envelope(time, 0.001f, 0.05f);
    if (time >= kKnockAt) {
      const float k = time - kKnockAt;
      v += 0.6f * std::sin(2.0f * kPi * 320.0f * k) * envelope(k, 0.001f, 0.03f);
    }
    s[i] = v;
  }
}

// A soft note (odd harmonics, like a flute or a toy horn) added into s.
void note(std::vector<float>& s, float start, float length, float hz, float gain,
          float vibrato = 0.0f) {
  const size_t from = static_cast<size_t>(start * kRate);
  const size_t to = std::min(s.size(), static_cast<size_t>((start + length) * kRate));
  float phase = 0.0f;
  for (size_t i = from; i < to; ++i) {
    const float time = timeOf(i) - start;
    const float wobble = 1.0f + vibrato * std::sin(2.0f * kPi * 5.5f * time);
    phase += 2.0f * kPi * hz * wobble / kRate;
    const float tone = std::sin(phase) + 0.35f * std::sin(2.0f * phase) +
                       0.15f * std::sin(3.0f * phase) + 0.08f * std::sin(5.0f * phase);
    const float attack = std::min(1.0f, time / 0.015f);
    const float release = std::min(1.0f, (length - time) / 0.06f);
    s[i] += gain * tone * attack * release * std::exp(-time / (length * 1.5f));
  }
}

void success(std::vector<float>& s) {
  // C major rising, then the chord held.
  note(s, 0.00f, 0.30f, 523.25f, 0.8f);
  note(s, 0.15f, 0.30f, 659.25f, 0.8f);
  note(s, 0.30f, 0.30f, 783.99f, 0.8f);
  for (float hz : {523.25f, 659.25f, 783.99f}) note(s, 0.45f, 0.95f, hz, 0.4f);
  note(s, 0.45f, 0.95f, 1046.5f, 0.9f);
}

void failed(std::vector<float>& s) {
  // Three steps down and a long wobbling last note: the "wah wah" of a lost battle.
  note(s, 0.00f, 0.36f, 392.0f, 0.8f);
  note(s, 0.36f, 0.36f, 369.99f, 0.8f);
  note(s, 0.72f, 0.36f, 349.23f, 0.8f);
  note(s, 1.08f, 0.82f, 329.63f, 0.9f, 0.015f);
}

}  // namespace

SoundBank synthesiseSounds(platform::AudioSystem& audio) {
  SoundBank b;
  const auto booming = [&audio](std::string name, const Boom& boomed) {
    return onDemand(audio, std::move(name), boomed.seconds,
                    [boomed](std::vector<float>& s) { boom(s, boomed); });
  };
  const auto blasting = [&audio](std::string name, const Blast& blast) {
    return onDemand(audio, std::move(name), blast.seconds,
                    [blast](std::vector<float>& s) { explosion(s, blast); });
  };
  const auto clanging = [&audio](std::string name, float baseHz, uint32_t seed) {
    return onDemand(audio, std::move(name), t::kSwordHitSeconds,
                    [baseHz, seed](std::vector<float>& s) { clang(s, baseHz, seed); });
  };
  b.cannon =
      booming("cannon", {t::kCannonSeconds, 40.0f, 70.0f, 0.12f, 0.28f, 1800.0f, 0.09f, 0.45f, 11});
  b.enemyCannon = booming(
      "enemyCannon", {t::kEnemyCannonSeconds, 60.0f, 80.0f, 0.08f, 0.2f, 2600.0f, 0.07f, 0.3f, 12});
  b.enemyExplosion = onDemand(audio, "enemyExplosion", t::kEnemyExplosionSeconds,
                              [](std::vector<float>& s) { splash(s, t::kEnemyExplosionSeconds); });
  b.explosion1 = blasting("explosion1", {t::kExplosionSeconds[0], 300.0f, 0.32f, 0.004f, 21});
  b.explosion2 = blasting("explosion2", {t::kExplosionSeconds[1], 450.0f, 0.22f, 0.006f, 22});
  b.explosion3 = blasting("explosion3", {t::kExplosionSeconds[2], 220.0f, 0.45f, 0.003f, 23});
  for (size_t i = 0; i < t::kGruntPitches.size(); ++i) {
    const float pitch = t::kGruntPitches[i];
    const auto seed = static_cast<uint32_t>(41 + i);
    b.grunts.push_back(onDemand(audio, "maleGrunt" + std::to_string(i + 1), t::kGruntSeconds,
                                [pitch, seed](std::vector<float>& s) { grunt(s, pitch, seed); }));
  }
  b.swordHit1 = clanging("swordHit1", 1250.0f, 61);
  b.swordHit2 = clanging("swordHit2", 980.0f, 62);
  b.cash = onDemand(audio, "cash", t::kCashSeconds, cash);
  b.placeCannon = onDemand(audio, "placeCannon", t::kPlaceCannonSeconds, placeCannon);
  b.success = onDemand(audio, "success", t::kSuccessSeconds, success, t::kJinglePeak);
  b.failed = onDemand(audio, "failedLevel", t::kFailedSeconds, failed, t::kJinglePeak);
  return b;
}

// --- The player's ball dropping into the sea: played by the Hud, apart from the game's sounds. ---

namespace {

void ballSplash(std::vector<float>& s) {
  // A short falling "plop" as the ball goes in, spray over it, and a few bubbles after.
  Noise noise(113);
  LowPass sprayLow(900.0f), sprayHigh(5200.0f), hiss(2600.0f);
  float phase = 0.0f;
  for (size_t i = 0; i < s.size(); ++i) {
    const float time = timeOf(i);
    const float n = noise.next();
    phase += 2.0f * kPi * (150.0f + 330.0f * std::exp(-time / 0.035f)) / kRate;
    const float spray = sprayHigh(n) - sprayLow(n);
    s[i] = 1.1f * std::sin(phase) * envelope(time, 0.002f, 0.06f) +
           2.4f * spray * envelope(time, 0.012f, 0.14f) +
           0.6f * hiss(n) * envelope(time, 0.05f, 0.3f);
  }
  for (const float start : {0.22f, 0.31f, 0.43f}) {  // bubbles rising behind the ball
    float bubble = 0.0f;
    for (size_t i = static_cast<size_t>(start * kRate); i < s.size(); ++i) {
      const float time = timeOf(i) - start;
      bubble += 2.0f * kPi * (520.0f + 900.0f * time / 0.05f) / kRate;
      s[i] += 0.35f * std::sin(bubble) * envelope(time, 0.002f, 0.025f);
    }
  }
}

}  // namespace

ClipRef synthesiseBallSplash(platform::AudioSystem& audio) {
  return onDemand(audio, "ballSplash", t::kBallSplashSeconds, ballSplash);
}

// --- The cannon's reload cues: played by the reload ring, apart from the game's sounds. ---

namespace {

// A latch snapping home: a bright tick, a second one a moment later, and a short metal ring.
void reloadClick(std::vector<float>& s) {
  Noise noise(131);
  LowPass low(3000.0f);
  for (const float start : {0.0f, 0.045f}) {
    const float gain = start == 0.0f ? 1.0f : 0.7f;
    for (size_t i = static_cast<size_t>(start * kRate); i < s.size(); ++i) {
      const float time = timeOf(i) - start;
      const float n = noise.next();
      s[i] +=
          gain * (1.4f * (n - low(n)) * envelope(time, 0.0004f, 0.004f) +
                  0.6f * std::sin(2.0f * kPi * 2350.0f * time) * envelope(time, 0.0005f, 0.02f));
    }
  }
}

// "Not yet": a soft, low knock on wood, muffled, with no ring.
void notYet(std::vector<float>& s) {
  Noise noise(137);
  LowPass thud(700.0f);
  for (size_t i = 0; i < s.size(); ++i) {
    const float time = timeOf(i);
    const float pitch = 190.0f + 60.0f * std::exp(-time / 0.02f);
    s[i] = std::sin(2.0f * kPi * pitch * time) * envelope(time, 0.002f, 0.035f) +
           1.2f * thud(noise.next()) * envelope(time, 0.001f, 0.015f);
  }
}

}  // namespace

ReloadSounds synthesiseReloadSounds(platform::AudioSystem& audio) {
  return {onDemand(audio, "reloadClick", t::kReloadClickSeconds, reloadClick),
          onDemand(audio, "reloadNotYet", t::kReloadNotYetSeconds, notYet)};
}

}  // namespace scene
