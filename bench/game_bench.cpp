// One frame of the game at its peak load: level 62 (three ships of up to 80 soldiers), the
// battle running with boats out, enemy cannons firing and the supervision sweeping.
#include <benchmark/benchmark.h>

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

namespace {

std::unique_ptr<platform::World> peakBattle(double warmUpSeconds) {
  game::resetGameState();
  platform::random().seed(62);
  const auto dir = std::filesystem::temp_directory_path() / "broadside-game-bench";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "saveData")
      << R"({"currentLevel":62,"currentShipInd":1,"totalMoney":0,"maxHp":10,)"
         R"("swordCrewCount":0,"cannonCrewCount":0,"cannonCrewPos":[],"shopClicked":true,)"
         R"("noAdsEnabled":false,"showRateUs":true})";
  platform::setSaveStoreDirectory(dir);
  auto world = std::make_unique<platform::World>(
      std::make_unique<platform::VirtualClock>(*platform::parseIso("2026-12-23T10:00:00"), 0));
  world->service<platform::DataDirectory>().setPath(dir);
  const scene::GameScene game = scene::buildGameScene(*world);
  for (int i = 0; i < 30; ++i) world->tick(1.0f / 60.0f);
  game.uiManager->startGameFunc();
  // The captain must outlive the measurement; the enemy's guns would otherwise end it.
  const long frames = static_cast<long>(warmUpSeconds * 60.0);
  for (long i = 0; i < frames; ++i) {
    game::PlayerNpc::remainingHp = 1000;
    world->tick(1.0f / 60.0f);
  }
  return world;
}

void BM_PeakBattleFrame(benchmark::State& state) {
  auto world = peakBattle(12.0);  // all three ships out, boats launched
  for (auto _ : state) {
    game::PlayerNpc::remainingHp = 1000;
    world->tick(1.0f / 60.0f);
  }
  state.counters["nodes"] = static_cast<double>(world->nodeCount());
  state.counters["tweens"] = static_cast<double>(world->tweens().activeCount());
  world.reset();
  game::resetGameState();
}
BENCHMARK(BM_PeakBattleFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
