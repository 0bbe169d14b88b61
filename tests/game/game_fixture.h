// Shared set-up for game tests: fresh process-wide state, a private data directory for the
// save store, a fixed random seed and a captured debug log.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "core/game_state.h"
#include "platform/engine/log.h"
#include "platform/engine/random.h"
#include "platform/system/save_store.h"
#include "support/scratch_fixture.h"

namespace game::testing {

class GameTest : public support::ScratchTest {
 protected:
  void SetUp() override {
    resetGameState();
    platform::random().seed(1234);
    platform::setSaveStoreDirectory(dataDir);
  }
  void TearDown() override { resetGameState(); }

  const std::filesystem::path dataDir = scratch_.path();
  platform::CaptureLog log;
};

}  // namespace game::testing
