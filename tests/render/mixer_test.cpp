// The mixer sums voices, drops finished ones, loops, resamples and mutes.
#include "render/mixer.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/audio.h"

namespace render {
namespace {

std::shared_ptr<const platform::AudioClip> clip(std::vector<float> samples, int rate = 100) {
  return std::make_shared<const platform::AudioClip>(
      platform::AudioClip{"c", rate, std::move(samples)});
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

TEST(Mixer, LoopsStopsLimitsAndMutes) {
  Mixer m(100);
  m.start(7, clip({1.0f, -1.0f}), 1.0f, true);
  m.start(8, clip({1.0f, 1.0f, 1.0f, 1.0f, 1.0f}), 1.0f, false);
  std::vector<float> out(4);
  m.mix(out.data(), 4);
  EXPECT_EQ(out, (std::vector<float>{1.0f, 0.0f, 1.0f, 0.0f}));  // 2 limited to 1
  m.stop(8);
  m.setMuted(true);
  m.mix(out.data(), 4);
  EXPECT_EQ(out, (std::vector<float>(4, 0.0f)));
  m.setMuted(false);
  m.mix(out.data(), 2);
  EXPECT_FLOAT_EQ(out[0], 1.0f);  // the loop went on while muted: 8 samples, back at the start
  m.stop(7);
  m.stop(99);  // unknown: ignored
  EXPECT_EQ(m.voiceCount(), 0u);
}

TEST(Mixer, ReadsClipsOfAnotherRateAtTheirOwnSpeed) {
  Mixer m(200);  // twice the clip's rate: every clip sample lasts two output samples
  m.start(1, clip({0.0f, 1.0f}), 1.0f, false);
  std::vector<float> out(5);
  m.mix(out.data(), 5);
  EXPECT_FLOAT_EQ(out[0], 0.0f);
  EXPECT_FLOAT_EQ(out[1], 0.5f);
  EXPECT_FLOAT_EQ(out[2], 1.0f);
  EXPECT_FLOAT_EQ(out[3], 0.5f);  // fading to the silence after the last sample
  EXPECT_FLOAT_EQ(out[4], 0.0f);
}

}  // namespace
}  // namespace render
