// The mute setting survives a restart in settings.json, apart from the save.
#include "render/settings.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/file_kinds.h"

namespace render {
namespace {

TEST(Settings, RoundTripAndDefaults) {
  const auto dir = std::filesystem::path(::testing::TempDir()) / "broadside-settings";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  EXPECT_FALSE(loadSettings(dir).muted);
  ASSERT_FALSE(saveSettings(dir, {true}));
  EXPECT_TRUE(loadSettings(dir).muted);
  EXPECT_FALSE(std::filesystem::exists(dir / "saveData"));
  std::ofstream(dir / kSettingsFile) << "{\"muted\": ";
  EXPECT_FALSE(loadSettings(dir).muted);
  std::ofstream(dir / kSettingsFile) << "{\"muted\": \"yes\", \"volume\": 3}";
  EXPECT_FALSE(loadSettings(dir).muted);
}

// The window opens with the defaults, at once, whatever stands in the file's place.
TEST(Settings, AnythingButASmallFileGivesTheDefaultsWithoutWaiting) {
  const auto dir = std::filesystem::path(::testing::TempDir()) / "broadside-settings-kinds";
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
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace render
