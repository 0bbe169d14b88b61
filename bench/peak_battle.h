// The game at its peak load, shared by the benchmarks that measure a frame of it: level 62 (three
// ships of up to 80 soldiers), the battle running with boats out, enemy cannons and the ship's
// three crew cannons firing, six sword crew aboard for the duels, and the supervision sweeping.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>

#include "actors/player_npc.h"
#include "core/game_state.h"
#include "core/ui_manager.h"
#include "level/spawner.h"
#include "platform/clock.h"
#include "platform/data_dir.h"
#include "platform/random.h"
#include "platform/save_store.h"
#include "platform/world.h"
#include "scene/scene.h"
#include "support/saved_record.h"

namespace bench {

/// The enemy's guns would end the battle; the captain is kept alive through every frame measured.
inline void keepCaptainAlive() { game::PlayerNpc::remainingHp = 1000; }

/// A level laid out as the game starts it from a save at `level` (the ship, no money), with the
/// peak battle's seed and clock; with `crews`, six sword crew and a cannon crew on each of the
/// three slots; with `start`, the battle started; then `seconds` of 60 fps frames.
inline std::unique_ptr<platform::World> levelWorld(int level, bool crews, bool start,
                                                   double seconds) {
  game::resetGameState();
  platform::random().seed(static_cast<uint32_t>(level));
  const auto dir = std::filesystem::temp_directory_path() / "broadside-game-bench";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  game::SaveData record{.currentLevel = level, .currentShipInd = 1, .shopClicked = true};
  if (crews) {
    record.swordCrewCount = 6;
    record.cannonCrewCount = 3;
    record.cannonCrewPos = {game::Spawner::cannonCrewPos0, game::Spawner::cannonCrewPos1,
                            game::Spawner::cannonCrewPos2};
  }
  support::writeSavedRecord(dir, record);
  platform::setSaveStoreDirectory(dir);
  auto world = std::make_unique<platform::World>(
      std::make_unique<platform::VirtualClock>(*platform::parseIso("2026-12-23T10:00:00"), 0));
  world->service<platform::DataDirectory>().setPath(dir);
  const scene::GameScene game = scene::buildGameScene(*world);
  for (int i = 0; i < 30; ++i) world->tick(1.0f / 60.0f);
  if (start) game.uiManager->startGameFunc();
  const long frames = static_cast<long>(seconds * 60.0);
  for (long i = 0; i < frames; ++i) {
    keepCaptainAlive();
    world->tick(1.0f / 60.0f);
  }
  return world;
}

/// A fresh level-62 battle with every crew aboard, warmUpSeconds of 60 fps frames after the start.
inline std::unique_ptr<platform::World> peakBattle(double warmUpSeconds) {
  return levelWorld(62, true, true, warmUpSeconds);
}

}  // namespace bench
