// The state line as a script reads it, taken from a game played in a headless world.
#include "app/state_report.h"

#include <vector>

#include "actors/cannon.h"
#include "actors/enemy_npc.h"
#include "actors/player_npc.h"
#include "core/ui_manager.h"
#include "gameplay/gameplay_fixture.h"
#include "level/spawner.h"
#include "support/saved_record.h"

namespace app {
namespace {

using game::EnemyNpc;
using game::Spawner;

class StateReport : public gameplay::GameplayTest {
 protected:
  int soldiersAlive() {
    return stateReport(*world, *game.uiManager, *game.spawner)["soldiersAlive"].get<int>();
  }
  // In-town runners that have jumped onto the vehicle and are still listed as free soldiers.
  int listedBoarders() {
    const platform::Node& vehicle = *game.spawner->currentCannon->node().parent();
    int n = 0;
    for (const auto& r : Spawner::enemyList)
      if (const EnemyNpc* e = r.get(); e && !e->isDead && e->node().isDescendantOf(vehicle)) ++n;
    return n;
  }
};

// Level 5 is in town: its 10 runners leave the town for the vehicle and fight aboard.
TEST_F(StateReport, ARunnerWhoJumpedAboardCountsOnce) {
  support::writeSavedRecord(dataDir, {.currentLevel = 5, .shopClicked = true});
  startLevel();
  game::PlayerNpc::remainingHp = 1000;  // the duel must not end the battle
  game.uiManager->startGameFunc();
  frames(1);
  ASSERT_EQ(Spawner::enemyList.size(), 10u);
  EXPECT_EQ(soldiersAlive(), 10);
  for (int i = 0; i < 30 * 60 && listedBoarders() == 0; ++i) frames(1);
  ASSERT_GT(listedBoarders(), 0);
  int living = 0;
  for (const auto& r : Spawner::enemyList)
    if (const EnemyNpc* e = r.get(); e && !e->isDead) ++living;
  EXPECT_EQ(soldiersAlive(), living);
}

}  // namespace
}  // namespace app
