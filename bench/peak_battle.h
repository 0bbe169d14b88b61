// The game at its peak load, shared by the benchmarks that measure a frame of it: level 62 (three
// ships of up to 80 soldiers), the battle running with boats out, enemy cannons and the ship's
// three crew cannons firing, six sword crew aboard for the duels, and the supervision sweeping.
// Also what the frame benchmarks share: a finger held on the play area (the aim preview runs in
// every frame while one is) and the spread of frame times.
#pragma once

#include <benchmark/benchmark.h>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "actors/player_npc.h"
#include "core/game_state.h"
#include "core/ui_manager.h"
#include "level/spawner.h"
#include "platform/engine/clock.h"
#include "platform/engine/input.h"
#include "platform/engine/random.h"
#include "platform/engine/world.h"
#include "platform/system/data_dir.h"
#include "platform/system/save_store.h"
#include "scene/scene.h"
#include "scratch_dir.h"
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
  const auto dir = scratchDir("broadside-game-bench");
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

/// The densest stretch of the level-62 battle: from 8 s, when the third ship is out, to 18 s,
/// before the crew cannons have thinned the decks (about 217 soldiers alive against 124-156 later).
inline constexpr double kDenseFrom = 8.0;
inline constexpr int kDenseFrames = 10 * 60;

/// A finger pressed on the play area and held there, moving as a player's does while aiming: a
/// slow sweep across the enemy line and a little up and down, so that the preview's path crosses
/// the decks and changes in every frame. Nothing is fired; the press is never released.
class HeldAim {
 public:
  explicit HeldAim(platform::World& world) : input_(world.service<platform::PointerInput>()) {
    input_.down(kPress);
  }
  /// Queues the next position (delivered by the next tick's input stage).
  void move() {
    const float t = static_cast<float>(++frames_) / 60.0f;
    input_.move({kPress.x + 220.0f * std::sin(t * 2.1f), kPress.y + 80.0f * std::sin(t * 2.9f)});
  }

 private:
  static constexpr platform::Vec2 kPress{540.0f, 420.0f};
  platform::PointerInput& input_;
  int frames_ = 0;
};

/// Frame times of one run, reported as the median, the 95th percentile and the worst frame (in
/// microseconds), beside Google Benchmark's mean.
class FrameTimes {
 public:
  void reserve(size_t n) { seconds_.reserve(n); }
  void add(double seconds) { seconds_.push_back(seconds); }
  void report(benchmark::State& state, const std::string& prefix = "") {
    if (seconds_.empty()) return;
    std::sort(seconds_.begin(), seconds_.end());
    auto at = [this](double share) {
      const auto i = static_cast<size_t>(share * static_cast<double>(seconds_.size() - 1) + 0.5);
      return seconds_[i] * 1e6;
    };
    state.counters[prefix + "p50_us"] = at(0.5);
    state.counters[prefix + "p95_us"] = at(0.95);
    state.counters[prefix + "worst_us"] = seconds_.back() * 1e6;
  }

 private:
  std::vector<double> seconds_;
};

/// With repetitions: the largest value of a counter over the runs (the worst of the worst frames).
inline double largest(const std::vector<double>& v) {
  return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
}

}  // namespace bench
