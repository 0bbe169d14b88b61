// After the captain falls the battle is over: no blade may land on him any more, no boarder may
// take up a sword stance against him, and the tap hint must not show over him. Checked frame by
// frame through whole battles that are lost to boarders, at every kind of level, raft and ship.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "actors/cannon.h"
#include "actors/enemy_npc.h"
#include "actors/player_npc.h"
#include "app/autoplayer.h"
#include "autoplay_fixture.h"
#include "core/game_state.h"
#include "core/ui_manager.h"
#include "level/spawner.h"
#include "platform/engine/animator.h"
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
#include "support/case_name.h"
#include "support/saved_record.h"
#include "support/scratch_fixture.h"

namespace app {
namespace {

using game::EnemyNpc;
using game::PlayerNpc;
using game::UIManager;

constexpr float kFrame = 1.0f / 60.0f;

// What the watch saw while the captain was down.
struct Watch {
  bool begun = false;      // a battle has begun: before the first level the hit points are 0
  int fallenFrames = 0;    // frames with the captain at 0 hit points or less
  int lateLandings = 0;    // of those, frames with a boarder still coming aboard
  int tapShown = 0;        // of those, frames with a tap hint label shown
  int bladesLanded = 0;    // hit points lost while already down
  int swordStances = 0;    // standing boarders in their sword stance while he is down
  int lowestHp = 1 << 30;  // the captain's lowest hit points
  std::string firstFault;  // when and what, for the failure message
};

class FallenCaptain : public AutoplayWorld {
 protected:
  void start(uint64_t seed) { startWorld(seed, "2026-01-01T12:00:00"); }

  platform::Node& vehicle() { return *game.spawner->currentCannon->node().parent(); }

  void tick(Watch& w) {
    const int before = PlayerNpc::remainingHp;
    world->tick(kFrame);
    const int hp = PlayerNpc::remainingHp;
    w.begun = w.begun || UIManager::startGame;
    if (!w.begun) return;
    w.lowestHp = std::min(w.lowestHp, hp);
    if (before <= 0 && hp < before) {
      w.bladesLanded += before - hp;
      note(w, "a blade landed on the fallen captain");
    }
    if (hp > 0) return;
    ++w.fallenFrames;
    if (game.uiManager->tapTxt1->node().activeInHierarchy() ||
        game.uiManager->tapTxt2->node().activeInHierarchy()) {
      ++w.tapShown;
      note(w, "the tap hint shows over the fallen captain");
    }
    soldiers_.clear();
    vehicle().findComponents(soldiers_);
    bool moving = false;
    for (EnemyNpc* s : soldiers_) {
      if (s->isDead) continue;
      // A boarder whose place on the vehicle still changes is in his landing jump.
      const platform::Vec3 at = s->node().localPosition();
      const auto seen = lastAt_.find(s);
      if (seen != lastAt_.end() && seen->second != at) moving = true;
      lastAt_[s] = at;
      if (s->animator->currentState() == EnemyNpc::ANIM_SWORD) {
        ++w.swordStances;
        note(w, "a boarder squares up to the fallen captain");
      }
    }
    if (moving) ++w.lateLandings;
  }

  void note(Watch& w, const char* what) {
    if (w.firstFault.empty())
      w.firstFault = std::string(what) + " at " + std::to_string(world->time().unscaledTime) + " s";
  }

  std::vector<EnemyNpc*> soldiers_;
  std::unordered_map<const EnemyNpc*, platform::Vec3> lastAt_;
};

void expectNothingAfterTheFall(const Watch& w) {
  EXPECT_EQ(w.bladesLanded, 0) << w.firstFault;
  EXPECT_EQ(w.tapShown, 0) << w.firstFault;
  EXPECT_EQ(w.swordStances, 0) << w.firstFault;
  EXPECT_GE(w.lowestHp, 0) << w.firstFault;
}

// The first start as a new player has it: level 1 on the raft, one press to start the battle
// and nothing more. A second boat lands while the first one's boarders bring the captain down.
TEST_F(FallenCaptain, AFirstStartLeftAloneLosesTheRaftAtZeroHitPoints) {
  start(7);
  Watch w;
  for (int i = 0; i < 60; ++i) tick(w);
  auto& input = world->service<platform::PointerInput>();
  input.queue({platform::PointerPhase::Down, {540.0f, 700.0f}});
  for (int i = 0; i < 2; ++i) tick(w);
  input.queue({platform::PointerPhase::Up, {540.0f, 700.0f}});
  while (world->time().unscaledTime < 46.0) tick(w);

  ASSERT_TRUE(game.uiManager->playContinue->node().activeInHierarchy());
  EXPECT_GT(w.lateLandings, 0);  // boarders were still coming aboard when he fell
  EXPECT_EQ(PlayerNpc::remainingHp, 0);
  expectNothingAfterTheFall(w);
}

struct BattleCase {
  int level;
  int shipInd;
};

void PrintTo(const BattleCase& c, std::ostream* os) {
  *os << support::caseName("level", c.level, "ship", c.shipInd);
}

class LostBattles : public FallenCaptain, public ::testing::WithParamInterface<BattleCase> {};

// The player fires a shot or two and never taps, so the boarders win the duel; the watch goes on
// until the fail panel is up and a little after, when late boats are still landing.
TEST_P(LostBattles, NothingStrikesOrBlinksOverTheFallenCaptain) {
  const BattleCase c = GetParam();
  support::writeSavedRecord(
      dataDir, {.currentLevel = c.level, .currentShipInd = c.shipInd, .shopClicked = true});
  start(static_cast<uint64_t>(100 + c.level * 2 + c.shipInd));
  AutoplayOptions options;
  options.skill = 0.5f;
  options.tapsPerSecond = 0.0f;
  options.seed = static_cast<uint64_t>(c.level);
  options.shotsPerBattle = 2;
  player = std::make_unique<Autoplayer>(*world, game, options);

  Watch w;
  double fellAt = -1.0;
  while (world->time().unscaledTime < 120.0) {
    player->step();
    tick(w);
    if (fellAt < 0.0 && w.begun && PlayerNpc::remainingHp <= 0) fellAt = world->time().unscaledTime;
    // The fail panel shows 3 s after the fall; the retry follows.
    if (fellAt >= 0.0 && (PlayerNpc::remainingHp > 0 || world->time().unscaledTime > fellAt + 6.0))
      break;
  }
  ASSERT_GE(fellAt, 0.0) << "the boarders should have won";
  EXPECT_GT(w.fallenFrames, 60);
  expectNothingAfterTheFall(w);
}

std::vector<BattleCase> everyLevelOnRaftAndShip() {
  std::vector<BattleCase> out;
  for (int level = 1; level <= 20; ++level)
    for (int ship = 0; ship <= 1; ++ship) out.push_back({level, ship});
  return out;
}

INSTANTIATE_TEST_SUITE_P(Levels, LostBattles, ::testing::ValuesIn(everyLevelOnRaftAndShip()),
                         ::testing::PrintToStringParamName());

}  // namespace
}  // namespace app
