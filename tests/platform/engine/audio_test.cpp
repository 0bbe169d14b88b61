#include "platform/engine/audio.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/world.h"

namespace platform {
namespace {

std::shared_ptr<const AudioClip> clipOf(std::string name, float seconds) {
  constexpr int kRate = 8000;
  return std::make_shared<const AudioClip>(AudioClip{
      std::move(name), kRate, std::vector<float>(static_cast<size_t>(seconds * kRate), 0.25f)});
}

// Keeps the calls a front end's device would get.
struct RecordingDevice : AudioDevice {
  void play(uint64_t voice, std::shared_ptr<const AudioClip> clip, float volume,
            bool loop) override {
    calls.push_back("play " + std::to_string(voice) + " " + clip->name + " " +
                    std::to_string(volume).substr(0, 4) + (loop ? " loop" : ""));
  }
  void stop(uint64_t voice) override { calls.push_back("stop " + std::to_string(voice)); }
  std::vector<std::string> calls;
};

class AudioTest : public ::testing::Test {
 protected:
  NullAudioDevice& device() { return world.service<AudioSystem>().nullDevice(); }

  World world;
  Node& cannon = world.createNode("cannon");
  AudioSource& source = cannon.addComponent<AudioSource>();
};

// A long headless run plays sounds without end: the record keeps its latest entries and stays
// within its bound, still answering stops of the voices it holds.
TEST_F(AudioTest, TheNullDevicesRecordStaysBoundedOverALongRun) {
  source.setClip(clipOf("boom", 0.1f));
  const size_t plays = NullAudioDevice::kMaxRecorded * 3 + 5;
  for (size_t i = 0; i < plays; ++i) source.play();  // each play stops the one before
  EXPECT_EQ(device().given(), plays);
  EXPECT_LE(device().played().size(), NullAudioDevice::kMaxRecorded);
  EXPECT_LE(device().stopped().size(), NullAudioDevice::kMaxRecorded);
  EXPECT_GE(device().played().size(), NullAudioDevice::kMaxRecorded / 2);
  EXPECT_EQ(device().played().back().voice, source.voice());
  const uint64_t last = source.voice();
  source.stop();
  EXPECT_EQ(device().stopped().back(), last);
}

TEST(AudioClip, LengthIsSamplesOverRate) {
  EXPECT_FLOAT_EQ(clipOf("a", 0.5f)->length(), 0.5f);
  EXPECT_FLOAT_EQ((AudioClip{"b", 22050, std::vector<float>(44100)}.length()), 2.0f);
  EXPECT_EQ((AudioClip{"c", 0, std::vector<float>(10)}.length()), 0.0f);
}

TEST_F(AudioTest, PlayCutsThePreviousPlayAndTheNullDeviceRecordsBoth) {
  world.setTimeScale(0.5f);  // the record is in unscaled time
  world.tick(0.25f);
  source.setClip(clipOf("boom", 2.0f));
  source.play();
  const uint64_t first = source.voice();
  world.tick(0.25f);
  source.setClip(clipOf("splash", 1.0f));
  source.play();

  ASSERT_EQ(device().played().size(), 2u);
  EXPECT_EQ(device().played()[0].source, "cannon");
  EXPECT_EQ(device().played()[0].clip, "boom");
  EXPECT_DOUBLE_EQ(device().played()[0].time, 0.25);
  EXPECT_EQ(device().played()[1].clip, "splash");
  EXPECT_DOUBLE_EQ(device().played()[1].time, 0.5);
  EXPECT_NE(source.voice(), first);
  EXPECT_EQ(device().stopped(), std::vector<uint64_t>{first});
  EXPECT_TRUE(source.isPlaying());
}

TEST_F(AudioTest, PlaysForTheClipsLengthInUnscaledTime) {
  struct Case {
    bool loop;
    bool playingAfter;
  };
  for (const Case& c : {Case{false, false}, Case{true, true}}) {
    SCOPED_TRACE(c.loop);
    source.setClip(clipOf("horn", 0.5f));
    source.loop = c.loop;
    world.setTimeScale(0.0f);  // a frozen game does not hold sounds
    source.play();
    world.tick(0.375f);
    EXPECT_TRUE(source.isPlaying());
    world.tick(0.25f);
    EXPECT_EQ(source.isPlaying(), c.playingAfter);
    EXPECT_EQ(device().played().back().loop, c.loop);
  }
}

TEST_F(AudioTest, StopEndsTheVoiceOnTheDevice) {
  source.setClip(clipOf("horn", 1.0f));
  source.play();
  source.stop();
  EXPECT_FALSE(source.isPlaying());
  EXPECT_EQ(device().stopped(), std::vector<uint64_t>{source.voice()});
  source.stop();  // nothing more to stop
  EXPECT_EQ(device().stopped().size(), 1u);
}

TEST_F(AudioTest, SetDeviceRoutesVoicesAndDestroyedSourcesStopTheirs) {
  RecordingDevice real;
  world.service<AudioSystem>().setDevice(&real);
  source.setClip(clipOf("horn", 1.0f));
  source.setVolume(1.5f);  // clamped
  source.play();
  const uint64_t voice = source.voice();
  world.destroy(cannon);
  world.tick(0.1f);
  EXPECT_EQ(real.calls, (std::vector<std::string>{"play " + std::to_string(voice) + " horn 1.00",
                                                  "stop " + std::to_string(voice)}));
  EXPECT_TRUE(device().played().empty());

  world.service<AudioSystem>().setDevice(nullptr);
  auto& other = world.createNode("bell").addComponent<AudioSource>();
  other.setClip(clipOf("ding", 1.0f));
  other.setVolume(0.5f);
  other.play();
  ASSERT_EQ(device().played().size(), 1u);
  EXPECT_EQ(device().played()[0].source, "bell");
  EXPECT_EQ(device().played()[0].volume, 0.5f);
}

// A clip made on demand has its length at once; its samples are made only for a device that
// sounds: when one is given (in the order asked for, before it is handed a voice), or at once when
// one is in use already. The null device, all a headless run has, never needs them.
TEST_F(AudioTest, AClipMadeOnDemandGetsItsSamplesOnlyForADeviceThatSounds) {
  AudioSystem& audio = world.service<AudioSystem>();
  std::vector<std::string> made;
  const auto ramp = [&made](std::string name) {
    return [&made, name](std::vector<float>& s) {
      made.push_back(name);
      for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<float>(i);
    };
  };
  const auto boom = audio.makeOnDemand("boom", 8000, 4000, ramp("boom"));
  const auto bell = audio.makeOnDemand("bell", 8000, 800, ramp("bell"));
  EXPECT_FLOAT_EQ(boom->length(), 0.5f);
  EXPECT_EQ(boom->samples, std::vector<float>(4000, 0.0f));
  EXPECT_EQ(audio.clipsWaiting(), 2u);

  source.setClip(boom);
  source.play();  // the null device records the voice without the samples
  world.tick(0.25f);
  EXPECT_TRUE(source.isPlaying());
  audio.setDevice(nullptr);
  EXPECT_TRUE(made.empty());
  ASSERT_EQ(device().played().size(), 1u);
  EXPECT_EQ(device().played()[0].clip, "boom");
  source.stop();  // nothing of this world is left playing on the device below, which goes first

  RecordingDevice real;
  audio.setDevice(&real);
  EXPECT_EQ(made, (std::vector<std::string>{"boom", "bell"}));
  EXPECT_EQ(audio.clipsWaiting(), 0u);
  ASSERT_EQ(boom->samples.size(), 4000u);
  EXPECT_EQ(boom->samples[3999], 3999.0f);
  EXPECT_EQ(bell->samples[799], 799.0f);

  const auto cash = audio.makeOnDemand("cash", 8000, 10, ramp("cash"));
  EXPECT_EQ(made.back(), "cash");
  EXPECT_EQ(cash->samples[9], 9.0f);
  audio.setDevice(nullptr);
  audio.setDevice(&real);  // made once only
  EXPECT_EQ(made.size(), 3u);
  audio.setDevice(nullptr);
}

}  // namespace
}  // namespace platform
