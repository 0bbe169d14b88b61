// The sound and reduce-motion settings survive a restart in settings.json, apart from the save;
// files written before a setting existed still load.
#include "render/settings.h"

#include <gtest/gtest.h>

#include "support/file_kinds.h"
#include "support/scratch.h"

namespace render {
namespace {

TEST(Settings, RoundTripAndDefaults) {
  const support::ScratchDir scratch("settings");
  const auto& dir = scratch.path();
  EXPECT_EQ(loadSettings(dir), (Settings{false, true}));
  ASSERT_FALSE(saveSettings(dir, {true, true}));
  EXPECT_TRUE(loadSettings(dir).muted);
  ASSERT_FALSE(saveSettings(dir, {false, false}));
  EXPECT_EQ(loadSettings(dir), (Settings{false, false}));
  EXPECT_FALSE(std::filesystem::exists(dir / "saveData"));
  support::writeFile(dir / kSettingsFile, "{\"muted\": ");
  EXPECT_EQ(loadSettings(dir), Settings{});
  support::writeFile(dir / kSettingsFile, "{\"muted\": \"yes\", \"music\": 0, \"volume\": 3}");
  EXPECT_EQ(loadSettings(dir), Settings{});
}

TEST(Settings, AFileWithoutTheMusicSettingKeepsItsMuteAndPlaysMusic) {
  const support::ScratchDir scratch("settings-old");
  const auto& dir = scratch.path();
  for (const bool muted : {false, true}) {
    support::writeFile(dir / kSettingsFile, (muted ? "{\"muted\":true}\n" : "{\"muted\":false}\n"));
    EXPECT_EQ(loadSettings(dir), (Settings{muted, true})) << muted;
  }
}

TEST(Settings, TheSoundKeyStepsFromAllOnToMusicOffToMutedAndBack) {
  const Settings allOn{false, true}, musicOff{false, false}, muted{true, false};
  EXPECT_EQ(nextSoundStep(allOn), musicOff);
  EXPECT_EQ(nextSoundStep(musicOff), muted);
  EXPECT_EQ(nextSoundStep(muted), allOn);
  EXPECT_EQ(nextSoundStep({true, true}), allOn);  // muted by an earlier version
  // The sound key leaves reduce motion as it was.
  const Settings calm{.muted = false, .music = true, .reduceMotion = true};
  EXPECT_TRUE(nextSoundStep(calm).reduceMotion);
  EXPECT_TRUE(nextSoundStep(nextSoundStep(calm)).reduceMotion);
}

// A file from before reduceMotion existed loads as it was; the new member loads on its own or
// beside the old one, and a member of the wrong kind keeps its default.
TEST(Settings, FilesWithAndWithoutReduceMotionLoad) {
  const support::ScratchDir scratch("settings-motion");
  const auto& dir = scratch.path();
  const struct {
    const char* file;
    Settings expected;
  } cases[] = {
      {"{\"muted\": true}\n", {.muted = true, .reduceMotion = false}},
      {"{\"muted\": false}\n", {.muted = false, .reduceMotion = false}},
      {"{\"muted\": true, \"reduceMotion\": true}\n", {.muted = true, .reduceMotion = true}},
      {"{\"reduceMotion\": true}", {.muted = false, .reduceMotion = true}},
      {"{\"muted\": true, \"reduceMotion\": 1}", {.muted = true, .reduceMotion = false}},
      {"{\"music\": false, \"reduceMotion\": true}",
       {.muted = false, .music = false, .reduceMotion = true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    support::writeFile(dir / kSettingsFile, c.file);
    EXPECT_EQ(loadSettings(dir), c.expected);
  }
  for (const Settings s : {Settings{.muted = true, .reduceMotion = true},
                           Settings{.muted = false, .reduceMotion = true},
                           Settings{.muted = true, .music = false, .reduceMotion = false}}) {
    ASSERT_FALSE(saveSettings(dir, s));
    EXPECT_EQ(loadSettings(dir), s);
  }
}

// The window opens with the defaults, at once, whatever stands in the file's place.
TEST(Settings, AnythingButASmallFileGivesTheDefaultsWithoutWaiting) {
  const support::ScratchDir scratch("settings-kinds");
  const auto dir = scratch / "data";
  auto kinds = file_kinds::unreadableKinds();
  kinds.push_back(
      {"huge", [](const std::filesystem::path& p) { file_kinds::makeSparse(p, 3'000'000'000); }});
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    kind.make(dir / kSettingsFile);
    EXPECT_FALSE(loadSettings(dir).muted);
  }
}

}  // namespace
}  // namespace render
