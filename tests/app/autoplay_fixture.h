// A whole game in a headless world for the built-in player: the real scene on a virtual clock,
// the game's generator seeded, a private data directory and the debug log captured.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "app/autoplayer.h"
#include "core/game_state.h"
#include "platform/engine/clock.h"
#include "platform/engine/log.h"
#include "platform/engine/random.h"
#include "platform/engine/world.h"
#include "platform/system/data_dir.h"
#include "platform/system/save_store.h"
#include "scene/scene.h"
#include "support/scratch_fixture.h"

namespace app {

class AutoplayWorld : public support::ScratchTest {
 protected:
  void SetUp() override {
    game::resetGameState();
    platform::setSaveStoreDirectory(dataDir);
  }
  void TearDown() override {
    player.reset();
    world.reset();
    game::resetGameState();
  }

  /// A fresh world and scene whose clock starts at `now`, the game's generator seeded with
  /// `seed`; nobody plays yet.
  void startWorld(uint64_t seed, const char* now = "2026-12-23T10:00:00") {
    player.reset();
    platform::random().seed(seed);
    world = std::make_unique<platform::World>(
        std::make_unique<platform::VirtualClock>(*platform::parseIso(now), 0));
    world->service<platform::DataDirectory>().setPath(dataDir);
    game = scene::buildGameScene(*world);
  }

  /// startWorld, and the built-in player with `options` takes the pointer.
  void startPlaying(uint64_t seed, const AutoplayOptions& options,
                    const char* now = "2026-12-23T10:00:00") {
    startWorld(seed, now);
    player = std::make_unique<Autoplayer>(*world, game, options);
  }

  const std::filesystem::path dataDir = scratch_.path();
  platform::CaptureLog log;
  std::unique_ptr<platform::World> world;
  scene::GameScene game{};
  std::unique_ptr<Autoplayer> player;
};

}  // namespace app
