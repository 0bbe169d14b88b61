// Shared set-up for game tests: fresh process-wide state, a private data directory for the
// save store, a fixed random seed and a captured debug log.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/game_state.h"
#include "platform/engine/log.h"
#include "platform/engine/random.h"
#include "platform/system/save_store.h"

namespace game::testing {

class GameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetGameState();
    platform::random().seed(1234);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dataDir = std::filesystem::path(::testing::TempDir()) / "broadside-game-tests" /
              (std::string(info->test_suite_name()) + "." + info->name());
    std::filesystem::remove_all(dataDir);
    std::filesystem::create_directories(dataDir);
    platform::setSaveStoreDirectory(dataDir);
  }
  void TearDown() override { resetGameState(); }

  std::filesystem::path dataDir;
  platform::CaptureLog log;
};

}  // namespace game::testing
