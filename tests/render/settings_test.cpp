// The mute setting survives a restart in settings.json, apart from the save.
#include "render/settings.h"

#include <gtest/gtest.h>

#include <fstream>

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

}  // namespace
}  // namespace render
