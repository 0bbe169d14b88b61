// The hook the browser build copies its files back to storage from: called once for every file
// the game writes, and not for a write that failed.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "platform/engine/world.h"
#include "platform/services/analytics.h"
#include "platform/system/atomic_file.h"
#include "platform/system/data_dir.h"
#include "support/scratch.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

int calls = 0;
void count() { ++calls; }

TEST(FilesChangedTest, EveryWrittenFileCallsTheHookOnce) {
  const support::ScratchDir scratch("files_changed");
  const fs::path& dir = scratch.path();
  calls = 0;
  setFilesChangedHook(&count);

  EXPECT_FALSE(replaceFileAtomically(dir, "saveData", "{}"));
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(replaceFileAtomically(dir / "missing", "saveData", "{}"));
  EXPECT_EQ(calls, 1) << "a failed write changed nothing";

  World world{std::make_unique<VirtualClock>(DateTime::fromCivil(2024, 5, 2, 18, 30, 0), 0)};
  world.service<DataDirectory>().setPath(dir);
  auto& analytics = world.service<AnalyticsClient>();
  EXPECT_TRUE(analytics.send());
  EXPECT_EQ(calls, 1) << "nothing to send writes nothing";
  analytics.report("level_start", {{"level_number", 1}});
  EXPECT_TRUE(analytics.send());
  EXPECT_EQ(calls, 2);

  setFilesChangedHook(nullptr);
  EXPECT_FALSE(replaceFileAtomically(dir, "saveData", "{}"));
  EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace platform
