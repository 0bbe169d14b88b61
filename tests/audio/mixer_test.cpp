// The mixer sums voices, drops finished ones, loops, resamples and mutes; it limits the bus below
// full scale and fades every start, end and cut, so that a whole battle neither clips nor clicks.
#include "audio/mixer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <vector>

#include "actors/player_npc.h"
#include "audio/soundtrack.h"
#include "gameplay/gameplay_fixture.h"
#include "platform/engine/audio.h"

namespace audio {
namespace {

using Clip = std::shared_ptr<const platform::AudioClip>;

Clip clip(std::vector<float> samples, int rate = 100) {
  return std::make_shared<const platform::AudioClip>(
      platform::AudioClip{"c", rate, std::move(samples)});
}

constexpr int kRate = 44100;
constexpr float kPi = 3.14159265f;

Clip sine(float hz, float seconds, float peak, int rate = kRate) {
  std::vector<float> s(static_cast<size_t>(seconds * static_cast<float>(rate)));
  for (size_t i = 0; i < s.size(); ++i)
    s[i] = peak * std::sin(2.0f * kPi * hz * static_cast<float>(i) / static_cast<float>(rate));
  return clip(std::move(s), rate);
}

// The sound card takes the float bus as 16-bit samples.
int16_t toInt16(float v) {
  return static_cast<int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
}

size_t fullScaleSamples(const std::vector<float>& out) {
  return static_cast<size_t>(std::count_if(out.begin(), out.end(), [](float v) {
    const int16_t s = toInt16(v);
    return s >= 32767 || s <= -32767;
  }));
}

float largestStep(const std::vector<float>& out) {
  float step = 0.0f;
  for (size_t i = 1; i < out.size(); ++i) step = std::max(step, std::abs(out[i] - out[i - 1]));
  return step;
}

std::vector<float> mixFor(Mixer& m, int frames) {
  std::vector<float> out(static_cast<size_t>(frames));
  m.mix(out.data(), frames);
  return out;
}

TEST(Mixer, SumsVoicesScaledByVolumeAndDropsThemAtTheirEnd) {
  Mixer m(100);
  m.start(1, clip({0.5f, 0.5f, 0.5f}), 1.0f, false);
  m.start(2, clip({0.2f, 0.2f}), 0.5f, false);
  std::vector<float> out(4, 9.0f);
  m.mix(out.data(), 4);
  EXPECT_FLOAT_EQ(out[0], 0.6f);
  EXPECT_FLOAT_EQ(out[1], 0.6f);
  EXPECT_FLOAT_EQ(out[2], 0.5f);
  EXPECT_FLOAT_EQ(out[3], 0.0f);
  EXPECT_EQ(m.voiceCount(), 0u);
}

TEST(Mixer, LoopsStopsAndMutes) {
  Mixer m(100);  // too low a rate for fades: every change is immediate
  m.start(7, clip({0.4f, -0.4f}), 1.0f, true);
  m.start(8, clip({0.2f, 0.2f, 0.2f, 0.2f, 0.2f}), 1.0f, false);
  std::vector<float> out(4);
  m.mix(out.data(), 4);
  EXPECT_EQ(out, (std::vector<float>{0.6f, -0.2f, 0.6f, -0.2f}));  // under the knee: untouched
  m.stop(8);
  m.setMuted(true);
  m.mix(out.data(), 4);
  EXPECT_EQ(out, (std::vector<float>(4, 0.0f)));
  m.setMuted(false);
  m.mix(out.data(), 2);
  EXPECT_FLOAT_EQ(out[0], 0.4f);  // the loop went on while muted: 8 samples, back at the start
  m.stop(7);
  m.stop(99);  // unknown: ignored
  EXPECT_EQ(m.voiceCount(), 0u);
}

TEST(Mixer, ReadsClipsOfAnotherRateAtTheirOwnSpeed) {
  Mixer m(200);  // twice the clip's rate: every clip sample lasts two output samples
  m.start(1, clip({0.0f, 0.6f}), 1.0f, false);
  std::vector<float> out(5);
  m.mix(out.data(), 5);
  EXPECT_FLOAT_EQ(out[0], 0.0f);
  EXPECT_FLOAT_EQ(out[1], 0.3f);
  EXPECT_FLOAT_EQ(out[2], 0.6f);
  EXPECT_FLOAT_EQ(out[3], 0.3f);  // fading to the silence after the last sample
  EXPECT_FLOAT_EQ(out[4], 0.0f);
}

TEST(Mixer, LimitsLoudPeaksBelowFullScaleAndLeavesQuietOnesAlone) {
  Mixer m(kRate);
  // Four effects at their authored peak at once, then one quiet tone after the follower's release.
  for (uint64_t v = 1; v <= 4; ++v)
    m.start(v, sine(110.0f * static_cast<float>(v), 0.5f, 0.8f), 1, false);
  const std::vector<float> loud = mixFor(m, kRate / 2);
  EXPECT_EQ(fullScaleSamples(loud), 0u);
  EXPECT_LE(*std::max_element(loud.begin(), loud.end()), Mixer::kLimiterCeiling);
  EXPECT_GT(*std::max_element(loud.begin(), loud.end()), Mixer::kLimiterKnee);  // still loud
  mixFor(m, 2 * kRate);
  const Clip quiet = sine(220.0f, 0.5f, 0.5f);
  m.start(9, quiet, 1.0f, true);
  const std::vector<float> out = mixFor(m, kRate / 4);
  for (size_t i = kRate / 100; i < out.size(); ++i)  // past the fade-in
    ASSERT_FLOAT_EQ(out[i], quiet->samples[i]) << i;
}

// A loud low tone, which changes by under 0.01 a sample, is cut in every way a sound can end:
// nothing in the whole output may step by more than a few times that.
TEST(Mixer, NoSoundStartsEndsOrIsCutWithAClick) {
  constexpr float kMaxStep = 0.02f;
  const Clip tone = sine(60.0f, 0.37f, 0.75f);  // ends mid-swing, near its peak
  const Clip flat = clip(std::vector<float>(kRate / 4, 0.6f), kRate);  // starts and ends at 0.6
  using Mix = std::function<void(int frames)>;
  struct Case {
    const char* what;
    std::function<void(Mixer&, const Mix&)> act;
  };
  const std::vector<Case> cases{
      {"a clip that starts and ends at full level",
       [&](Mixer& m, const Mix&) { m.start(1, flat, 1.0f, false); }},
      {"a clip cut off mid-swing",
       [&](Mixer& m, const Mix& mix) {
         m.start(1, tone, 1.0f, false);
         mix(kRate / 10 + 123);
         m.stop(1);
       }},
      {"a source that plays again, cutting itself",
       [&](Mixer& m, const Mix& mix) {
         m.start(1, flat, 1.0f, false);
         mix(kRate / 10);
         m.start(1, flat, 1.0f, false);
       }},
      {"a loop stopped",
       [&](Mixer& m, const Mix& mix) {
         m.start(1, flat, 1.0f, true);
         mix(kRate / 2);
         m.stop(1);
       }},
      {"mute and unmute",
       [&](Mixer& m, const Mix& mix) {
         m.start(1, flat, 1.0f, true);
         mix(kRate / 10);
         m.setMuted(true);
         mix(kRate / 10);
         m.setMuted(false);
       }},
      {"the music switched off and on",
       [&](Mixer& m, const Mix& mix) {
         m.setLayer(Layer::Music, flat, 1.0f);
         mix(kRate);
         m.setLayerOn(Layer::Music, false);
         mix(kRate / 10);
         m.setLayerOn(Layer::Music, true);
       }},
  };
  for (const Case& c : cases) {
    Mixer m(kRate);
    std::vector<float> out;
    const Mix mix = [&](int frames) {
      const std::vector<float> block = mixFor(m, frames);
      out.insert(out.end(), block.begin(), block.end());
    };
    mix(100);  // silence before: a start from nothing counts too
    c.act(m, mix);
    mix(kRate / 2);
    EXPECT_LE(largestStep(out), kMaxStep) << c.what;
  }
}

// --- a whole battle through the mixer ---

// Keeps every voice the game starts and stops, with the time, so that the battle's sound can be
// mixed afterwards exactly as the sound card would have heard it.
class RecordingDevice : public platform::AudioDevice {
 public:
  struct Event {
    double time;
    uint64_t voice;
    Clip clip;  // null: a stop
    float volume;
    bool loop;
  };
  explicit RecordingDevice(const platform::World& world) : world_(world) {}
  void play(uint64_t voice, Clip c, float volume, bool loop) override {
    events.push_back({world_.time().unscaledTime, voice, std::move(c), volume, loop});
  }
  void stop(uint64_t voice) override {
    events.push_back({world_.time().unscaledTime, voice, nullptr, 0.0f, false});
  }
  std::vector<Event> events;

 private:
  const platform::World& world_;
};

// Mixes the recorded events with the music and the sea, clips given through `as`.
std::vector<float> mixRecording(const std::vector<RecordingDevice::Event>& events, double seconds,
                                const std::function<Clip(const Clip&)>& as) {
  Mixer m(kRate);
  m.setLayer(Layer::Music, shantyLoop(), kMusicVolume);
  m.setLayer(Layer::Ambience, surfLoop(), kSeaVolume);
  std::vector<float> out(static_cast<size_t>(seconds * kRate));
  size_t at = 0;
  auto mixTo = [&](size_t end) {
    end = std::min(end, out.size());
    if (end > at) m.mix(out.data() + at, static_cast<int>(end - at));
    at = std::max(at, end);
  };
  for (const auto& e : events) {
    mixTo(static_cast<size_t>(std::lround(e.time * kRate)));
    if (e.clip)
      m.start(e.voice, as(e.clip), e.volume, e.loop);
    else
      m.stop(e.voice);
  }
  mixTo(out.size());
  return out;
}

class BattleMix : public gameplay::GameplayTest {};

// Level 62: three ships of 80 soldiers, their guns, boats landing, duels. The player fires and
// taps four times a second, hits what he hits, and holds on long enough for all of it to sound.
TEST_F(BattleMix, ALevel62BattleNeverReachesFullScaleNorClicks) {
  support::writeSavedRecord(dataDir, {.currentLevel = 62, .currentShipInd = 1});
  start();
  RecordingDevice device(*world);
  world->service<platform::AudioSystem>().setDevice(&device);
  run(0.5f);
  game::PlayerNpc::remainingHp = 1000;  // the captain holds out to the end of the recording
  constexpr float kSeconds = 60.0f;
  for (int i = 0; i < static_cast<int>(kSeconds * 4.0f); ++i) {
    const float x = 540.0f + 240.0f * std::sin(static_cast<float>(i) * 0.7f);
    press(540.0f, 420.0f);
    frames(3);
    move(x, 520.0f);
    frames(3);
    release(x, 520.0f);
    frames(9);
  }
  world->service<platform::AudioSystem>().setDevice(nullptr);
  size_t plays = 0, stops = 0;
  for (const auto& e : device.events) (e.clip ? plays : stops) += 1;
  ASSERT_GT(plays, 200u);  // a dense battle: shots, blasts, guns, blades, grunts
  ASSERT_GT(stops, 10u);   // and sounds cut off by the next on their source

  const double seconds = kSeconds + 3.0;
  const std::vector<float> real =
      mixRecording(device.events, seconds, [](const Clip& c) { return c; });
  EXPECT_EQ(fullScaleSamples(real), 0u);

  // Clicks: the same battle with every clip a smooth low tone that starts at its peak and ends
  // mid-swing, with no fade of its own (a step of 0.006 a sample at most): every larger step in
  // the mix would come from a start, an end or a cut.
  std::map<const platform::AudioClip*, Clip> tones;
  const std::vector<float> smooth = mixRecording(device.events, seconds, [&](const Clip& c) {
    Clip& t = tones[c.get()];
    if (!t) {
      std::vector<float> s(c->samples.size());
      for (size_t i = 0; i < s.size(); ++i)
        s[i] = 0.8f * std::cos(2.0f * kPi * 50.0f * static_cast<float>(i) /
                               static_cast<float>(c->sampleRate));
      t = clip(std::move(s), c->sampleRate);
    }
    return t;
  });
  EXPECT_LE(largestStep(smooth), 0.05f);
}

}  // namespace
}  // namespace audio
