// A whole game in a headless world: the real scene, a fixed clock start, a fixed seed, a private
// data directory and a captured debug log. Input goes in as the window's would.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "actors/enemy_npc.h"
#include "actors/rowing.h"
#include "core/game_state.h"
#include "core/ui_manager.h"
#include "level/spawner.h"
#include "platform/engine/canvas.h"
#include "platform/engine/clock.h"
#include "platform/engine/input.h"
#include "platform/engine/log.h"
#include "platform/engine/node.h"
#include "platform/engine/random.h"
#include "platform/engine/world.h"
#include "platform/system/data_dir.h"
#include "platform/system/save_store.h"
#include "scene/scene.h"
#include "support/saved_record.h"
#include "support/scratch_fixture.h"

namespace gameplay {

class GameplayTest : public support::ScratchTest {
 protected:
  static constexpr float kFrame = 1.0f / 60.0f;

  void SetUp() override {
    game::resetGameState();
    platform::random().seed(2026);
    platform::setSaveStoreDirectory(dataDir);
  }

  void TearDown() override {
    world.reset();
    game::resetGameState();
  }

  /// Builds the world (on the given clock, or the fixed one) and the scene; the first tick runs
  /// every onBegin.
  void start(std::unique_ptr<platform::Clock> clock = nullptr) {
    if (!clock)
      clock =
          std::make_unique<platform::VirtualClock>(*platform::parseIso("2026-12-23T18:30:00"), 0);
    world = std::make_unique<platform::World>(std::move(clock));
    world->service<platform::DataDirectory>().setPath(dataDir);
    game = scene::buildGameScene(*world);
  }

  /// Starts and runs until the first level is laid out (the start-up waits 0.2 s).
  void startLevel(std::unique_ptr<platform::Clock> clock = nullptr) {
    start(std::move(clock));
    run(0.5f);
  }

  void run(float seconds) {
    const long frames = std::lround(seconds / kFrame);
    for (long i = 0; i < frames; ++i) world->tick(kFrame);
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) world->tick(kFrame);
  }

  platform::PointerInput& input() { return world->service<platform::PointerInput>(); }
  void press(float x, float y) { input().queue({platform::PointerPhase::Down, {x, y}}); }
  void move(float x, float y) { input().queue({platform::PointerPhase::Move, {x, y}}); }
  void release(float x, float y) { input().queue({platform::PointerPhase::Up, {x, y}}); }

  bool shown(const platform::Node* n) const { return n && n->activeInHierarchy(); }

  /// On a coast level: starts the battle, mans the ready coast boat with exactly `boarders` and
  /// waits, never firing, until they stand aboard.
  void landCoastBoat(int boarders) {
    game.uiManager->startGameFunc();
    frames(1);
    game::Rowing* boat = game.spawner->levelWorld().findComponent<game::Rowing>();
    ASSERT_NE(boat, nullptr);
    std::vector<game::EnemyNpc*> crew;
    boat->node().findComponents(crew);
    if (static_cast<int>(crew.size()) < boarders)
      game.spawner->populateRowing(boarders - static_cast<int>(crew.size()), *boat);
    for (size_t i = static_cast<size_t>(boarders); i < crew.size(); ++i) crew[i]->node().destroy();
    for (int f = 0; f < 60 * 60 && !game::EnemyNpc::EnemyOnRaft; ++f) frames(1);
    ASSERT_TRUE(game::EnemyNpc::EnemyOnRaft);
  }

  const std::filesystem::path dataDir = scratch_.path();
  platform::CaptureLog log;
  std::unique_ptr<platform::World> world;
  scene::GameScene game{};
};

}  // namespace gameplay
