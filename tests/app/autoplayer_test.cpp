#include "app/autoplayer.h"
#include "autoplay_fixture.h"

#include "app/state_report.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "actors/cannon.h"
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

namespace app {
namespace {

class AutoplayTest : public AutoplayWorld {
 protected:
  void start(uint64_t seed, float skill) { start(AutoplayOptions{skill, 5.0f, seed}); }
  void start(const AutoplayOptions& options) { startPlaying(options.seed, options); }

  // Plays until `battles` battles have ended or the time runs out.
  void play(size_t battles, double maxSeconds) {
    while (player->battles().size() < battles && world->time().unscaledTime < maxSeconds) {
      player->step();
      world->tick(1.0f / 60.0f);
    }
  }
};

// A level-3 battle on the ship: one coast boat of 17 to 24 comes in. Holding its fire, the
// player lets them all land; then the duel is his taps against them, and each one is recorded.
TEST_F(AutoplayTest, RecordsEachDuelWithItsBoardersAndHowItEnded) {
  support::writeFile(dataDir / "saveData",
                     nlohmann::json{{"currentLevel", 3},
                                    {"currentShipInd", 1},
                                    {"totalMoney", 0},
                                    {"maxHp", 10},
                                    {"swordCrewCount", 0},
                                    {"cannonCrewCount", 0},
                                    {"cannonCrewPos", nlohmann::json::array()},
                                    {"shopClicked", true},
                                    {"noAdsEnabled", false},
                                    {"showRateUs", true}}
                         .dump());
  start(AutoplayOptions{0.8f, 0.0f, 3, 0});
  play(1, 120.0);
  ASSERT_EQ(player->duels().size(), 1u);
  const DuelRecord& d = player->duels()[0];
  EXPECT_EQ(d.level, 3);
  EXPECT_GE(d.firstLanding, 17);
  EXPECT_EQ(d.boarders, d.firstLanding);  // the only boat
  EXPECT_EQ(d.hpAtStart, 10);
  EXPECT_FALSE(d.won);
  EXPECT_EQ(d.hpLeft, 0);
  EXPECT_FALSE(log.contains("pointerUp d 0"));  // never tapped
  ASSERT_EQ(player->battles().size(), 1u);
  EXPECT_FALSE(player->battles()[0].won);
  EXPECT_EQ(player->battles()[0].shots, 0);
}

TEST_F(AutoplayTest, TheAimLandsTheBallOnItsTarget) {
  start(1, 1.0f);
  for (int i = 0; i < 30; ++i) world->tick(1.0f / 60.0f);
  const platform::Vec3 cannon = game.spawner->currentCannon->node().position();
  // Points in front of the open-sea cannon (it faces -z there) at several ranges and sides.
  for (const platform::Vec3 offset : {platform::Vec3(0, -0.7f, -20), platform::Vec3(6, -0.7f, -28),
                                      platform::Vec3(-8, 0.5f, -35)}) {
    const Autoplayer::Aim aim = player->solveAim(cannon + offset);
    EXPECT_LT(aim.miss, 0.3f) << offset.x << " " << offset.z;
  }
}

TEST_F(AutoplayTest, ACarefulPlayerWinsTheFirstLevelsThroughTheInputsAlone) {
  start(7, 1.0f);
  play(3, 600.0);
  ASSERT_GE(player->battles().size(), 3u);
  for (const BattleRecord& b : player->battles()) {
    EXPECT_TRUE(b.won) << "level " << b.level;
    EXPECT_GT(b.soldiersHit, 0);
    EXPECT_GT(b.shots, 0);
  }
  play(4, 700.0);  // until the next press, so the third win's continue has been clicked
  const auto saved = nlohmann::json::parse(support::readFile(dataDir / "saveData"));
  EXPECT_GE(saved["currentLevel"].get<int>(), 4);
}

// The autoplayer is there from the first frame, before the first level is laid out: its first
// battle is started, logged and reported once.
TEST_F(AutoplayTest, TheFirstBattleStartsOnce) {
  start(7, 1.0f);
  play(1, 600.0);
  ASSERT_EQ(player->battles().size(), 1u);
  int starts = 0;
  for (const auto& line : log.lines()) starts += line == "vask start 1" ? 1 : 0;
  EXPECT_EQ(starts, 1);
  int reported = 0;
  std::istringstream in(support::readFile(dataDir / "analytics.jsonl"));
  for (std::string line; std::getline(in, line);)
    reported += nlohmann::json::parse(line)["event"] == "level_start" ? 1 : 0;
  EXPECT_EQ(reported, 1);
}

// Three battles twice from the same seed: the log and the final state hash the same.
TEST_F(AutoplayTest, TheSameSeedPlaysTheSameGame) {
  auto playThree = [&] {
    world.reset();
    game::resetGameState();
    std::filesystem::remove_all(dataDir);
    std::filesystem::create_directories(dataDir);
    log.clear();
    start(11, 0.6f);
    play(3, 900.0);
    std::string all;
    for (const auto& line : log.lines()) all += line + "\n";
    all += stateReport(*world, *game.uiManager, *game.spawner).dump();
    EXPECT_EQ(player->battles().size(), 3u);
    return std::hash<std::string>{}(all);
  };
  const size_t first = playThree();
  EXPECT_EQ(playThree(), first);
}

// The player's road from a first start: win level 1 and take the ship, play on to level 4, open
// the shop, buy a sword crew member, leave; a restart finds all of it saved.
TEST_F(AutoplayTest, FromAFirstStartToTheShopAndBackAfterARestart) {
  start(7, 1.0f);
  while (game::Spawner::currentLevel < 4 && world->time().unscaledTime < 900.0) {
    player->step();
    world->tick(1.0f / 60.0f);
  }
  ASSERT_EQ(game::Spawner::currentLevel, 4);
  EXPECT_EQ(game::Spawner::currentShipInd, 1);
  player.reset();  // from here on the test's own taps
  for (int i = 0; i < 60; ++i) world->tick(1.0f / 60.0f);

  auto tap = [&](const char* name) {
    platform::Node* n = world->find(name);
    ASSERT_NE(n, nullptr) << name << " is not shown";
    const auto at = n->getComponent<platform::RectElement>()->canvasRect().center();
    auto& input = world->service<platform::PointerInput>();
    input.queue({platform::PointerPhase::Down, at});
    input.queue({platform::PointerPhase::Up, at});
    for (int i = 0; i < 90; ++i) world->tick(1.0f / 60.0f);  // the shop's 1 s delays
  };
  const int money = game::UIManager::totalMoney;
  ASSERT_GE(money, 5);
  tap("shop1Btn");
  EXPECT_TRUE(game::UIManager::shopClicked);
  tap("nextBtn");  // the sword crew page
  tap("buySwordBtn");
  EXPECT_EQ(game::Spawner::swordCrewCount, 1);
  EXPECT_EQ(game::UIManager::totalMoney, money - 5);
  tap("backToSeaBtn");

  world.reset();
  game::resetGameState();
  start(8, 1.0f);
  for (int i = 0; i < 30; ++i) world->tick(1.0f / 60.0f);
  EXPECT_EQ(game::Spawner::currentLevel, 4);
  EXPECT_EQ(game::Spawner::currentShipInd, 1);
  EXPECT_EQ(game::Spawner::swordCrewCount, 1);
  EXPECT_EQ(game::UIManager::totalMoney, money - 5);
  EXPECT_TRUE(game::UIManager::shopClicked);
  EXPECT_EQ(game::Spawner::swordList.size(), 1u);  // re-created at start-up
}

// A hundred battles at the largest levels, where every battle lays out the same few ships: what a
// battle begins with does not grow from one to the next (a node, tween or routine left behind
// per battle would add fifty over the second half).
TEST_F(AutoplayTest, AHundredBattlesLeaveNothingBehind) {
  support::writeSavedRecord(dataDir,
                            {.currentLevel = 62, .currentShipInd = 1, .shopClicked = true});
  start(3, 0.8f);
  play(100, 100 * 600.0);
  const auto& battles = player->battles();
  ASSERT_EQ(battles.size(), 100u);
  int won = 0;
  for (const BattleRecord& b : battles) won += b.won ? 1 : 0;
  EXPECT_GT(won, 10);  // the levels moved on: the halves saw every kind of battle

  struct Bound {
    const char* what;
    size_t BattleRecord::*count;
    size_t slack;
  };
  for (const Bound& bound :
       {Bound{"nodes", &BattleRecord::nodes, 20}, Bound{"tweens", &BattleRecord::tweens, 8},
        Bound{"routines", &BattleRecord::routines, 2}}) {
    size_t firstHalf = 0, secondHalf = 0;
    for (size_t i = 0; i < battles.size(); ++i)
      (i < 50 ? firstHalf : secondHalf) =
          std::max(i < 50 ? firstHalf : secondHalf, battles[i].*bound.count);
    EXPECT_GT(firstHalf, 0u) << bound.what;
    EXPECT_LE(secondHalf, firstHalf + bound.slack) << bound.what;
  }
}

}  // namespace
}  // namespace app
