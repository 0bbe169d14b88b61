// Progress at the largest values a record holds: the game keeps playing and keeps saving records
// that its own loader takes back.
#include <cstdint>
#include <limits>
#include <vector>

#include <nlohmann/json.hpp>

#include "actors/enemy_npc.h"
#include "core/saved_progress.h"
#include "core/ui_manager.h"
#include "gameplay_fixture.h"
#include "level/spawner.h"
#include "support/saved_record.h"

namespace gameplay {
namespace {

using game::Spawner;
using game::UIManager;

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

using ProgressLimits = GameplayTest;

TEST_F(ProgressLimits, MoneyAndLevelStopAtTheLargestValueAndTheSaveStillLoads) {
  support::writeSavedRecord(dataDir,
                            {.currentLevel = kMax, .totalMoney = kMax, .shopClicked = true});
  startLevel();
  ASSERT_EQ(Spawner::currentLevel, kMax);
  // The enemy ships put out; a soldier is knocked down and pays his banknote.
  std::vector<game::EnemyNpc*> soldiers;
  for (int i = 0; i < 600 && soldiers.empty(); ++i) {
    frames(1);
    game.spawner->levelWorld().findComponents(soldiers);
  }
  ASSERT_FALSE(soldiers.empty());
  soldiers.front()->gotHit(soldiers.front()->node().position());
  EXPECT_EQ(UIManager::tmpMoney, 1);
  EXPECT_EQ(game.uiManager->txtBanknote->text(), std::to_string(kMax));

  game.uiManager->nextLevel();
  EXPECT_EQ(UIManager::totalMoney, kMax);
  EXPECT_EQ(Spawner::currentLevel, kMax);
  const std::string text = support::readFile(dataDir / "saveData");
  std::string why;
  const auto saved = game::fromJson(nlohmann::json::parse(text), &why);
  ASSERT_TRUE(saved) << why << ": " << text;
  EXPECT_EQ(saved->totalMoney, kMax);
  EXPECT_EQ(saved->currentLevel, kMax);
}

}  // namespace
}  // namespace gameplay
