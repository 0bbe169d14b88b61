
/*
 * Runs the real scene and checks its state, labels and save file at start-up and across level
 * changes. A saved record or a mode switch must be in place before startLevel, because the
 * start-up acts on it. The tests then call nextLevel, failLevel or loadLevel directly and check
 * the result without another tick, except where the hand's movement is measured. Progress lives in
 * static members of UIManager and Spawner, which the fixture resets around each test.
 */
#include <nlohmann/json.hpp>

#include "actors/cannon.h"
#include "actors/player_npc.h"
#include "core/ui_manager.h"
#include "gameplay_fixture.h"
#include "level/spawner.h"
#include "platform/engine/camera_rig.h"
#include "support/case_name.h"

namespace gameplay {
namespace {

using game::Spawner;
using game::UIManager;

// Parsing throws on malformed JSON, so a damaged save fails the test instead of yielding empty
// values.
nlohmann::json readSave(const std::filesystem::path& dir) {
  return nlohmann::json::parse(support::readFile(dir / "saveData"));
}

void writeSave(const std::filesystem::path& dir, int level, int ship, int money, int cannonCrews) {
  support::writeSavedRecord(dir, {.currentLevel = level,
                                  .currentShipInd = ship,
                                  .totalMoney = money,
                                  .cannonCrewCount = cannonCrews});
}

using Lifecycle = GameplayTest;

// No record is written first, so the level, the money and the raft are those of a game without a
// save.
TEST_F(Lifecycle, FirstStartShowsLevelOneOnTheRaft) {
  startLevel();
  EXPECT_TRUE(log.contains("persistent NULL "));
  EXPECT_TRUE(log.contains("nextLevel start 1 0"));
  EXPECT_TRUE(log.contains("NOTIF SET"));
  EXPECT_EQ(game.uiManager->txtLevel->text(), "1");
  EXPECT_EQ(game.uiManager->txtBanknote->text(), "0");
  EXPECT_EQ(game.spawner->currentCannon->node().parent()->name().find("Raft") != std::string::npos,
            true);
  EXPECT_TRUE(game.spawner->levelWorld().activeSelf());
  EXPECT_FALSE(UIManager::startGame);
  EXPECT_FALSE(UIManager::endLevel);
  // The level load sets the start pose of the camera.
  EXPECT_EQ(game.spawner->virtualCameraFollow->offset(), Spawner::camStartOffset);
}

TEST_F(Lifecycle, ContinueBanksTheMoneyRaisesTheLevelAndSaves) {
  startLevel();
  UIManager::tmpMoney = 7;
  game.uiManager->nextLevel();
  EXPECT_EQ(UIManager::totalMoney, 7);
  EXPECT_EQ(UIManager::tmpMoney, 0);
  EXPECT_EQ(Spawner::currentLevel, 2);
  EXPECT_EQ(game.uiManager->txtLevel->text(), "2");
  EXPECT_EQ(game.uiManager->txtBanknote->text(), "7");
  const auto saved = readSave(dataDir);
  EXPECT_EQ(saved["currentLevel"], 2);
  EXPECT_EQ(saved["totalMoney"], 7);
}

TEST_F(Lifecycle, RetryKeepsTheLevelDropsTheEarningsAndSaves) {
  startLevel();
  UIManager::totalMoney = 30;
  // With 30 banked and 5 earned, a retry that banked the earnings would show 35 below.
  UIManager::tmpMoney = 5;
  game.uiManager->failLevel();
  EXPECT_EQ(UIManager::totalMoney, 30);
  EXPECT_EQ(UIManager::tmpMoney, 0);
  EXPECT_EQ(Spawner::currentLevel, 1);
  EXPECT_EQ(readSave(dataDir)["totalMoney"], 30);
  EXPECT_FALSE(shown(&game.uiManager->playContinue->node()));
}

TEST_F(Lifecycle, ACoastLevelSwitchesToTheCoastWorld) {
  writeSave(dataDir, 2, 0, 0, 0);
  startLevel();
  game.uiManager->nextLevel();  // level 3
  EXPECT_EQ(Spawner::levelInd, 1);
  EXPECT_TRUE(game.spawner->levelsParent->child(1).activeSelf());
}

struct StepButtonCase {
  int level;
  int cannonCrews;
  bool shown;
};

// GoogleTest finds this by argument-dependent lookup, and PrintToStringParamName turns its output
// into the test's name. The expected result is not part of the name, so two rows with the same
// level and crews would clash.
void PrintTo(const StepButtonCase& c, std::ostream* os) {
  *os << support::caseName("level", c.level, "crews", c.cannonCrews);
}

class StepButtons : public GameplayTest, public ::testing::WithParamInterface<StepButtonCase> {};

TEST_P(StepButtons, ShowOnlyWithCannonCrewsOutsideTownAndGuardCoast) {
  writeSave(dataDir, GetParam().level, 0, 0, GetParam().cannonCrews);
  startLevel();
  EXPECT_EQ(game.uiManager->prevBtn->activeSelf(), GetParam().shown);
  EXPECT_EQ(game.uiManager->nextBtn->activeSelf(), GetParam().shown);
}

// The two rows for level 4 differ only in the crews, which isolates that condition. Levels 5, 7,
// 15 and 17 have crews and still hide the buttons, so there the level decides.
INSTANTIATE_TEST_SUITE_P(Table, StepButtons,
                         ::testing::Values(StepButtonCase{4, 1, true}, StepButtonCase{4, 0, false},
                                           StepButtonCase{5, 2, false}, StepButtonCase{7, 2, false},
                                           StepButtonCase{15, 1, false},
                                           StepButtonCase{17, 1, false},
                                           StepButtonCase{13, 1, true}),
                         ::testing::PrintToStringParamName());

TEST_F(Lifecycle, TheHandHintStartsOnceAndShowsAgain) {
  startLevel();
  UIManager& ui = *game.uiManager;
  ui.shop1Btn->setActive(true);  // as the director does from level 4 with the ship
  ui.loadLevel();
  EXPECT_TRUE(ui.hand->node().activeSelf());
  run(0.5f);
  EXPECT_NEAR(ui.hand->anchoredPosition().x, -400.0f, 1.0f);  // halfway to -350

  // A second load shows the hand again and starts no second loop: the one loop carries on and
  // is back at its start after two whole seconds.
  ui.hand->node().setActive(false);
  // The hand goes from -450 to -350 and back in two seconds. This load comes at 0.5 s, so 1.5 s
  // more completes the round at -450; a loop restarted here would be halfway back, near -400.
  ui.loadLevel();
  EXPECT_TRUE(ui.hand->node().activeSelf());
  run(1.5f);
  EXPECT_NEAR(ui.hand->anchoredPosition().x, -450.0f, 1.0f);

  // Once the shop has been opened the hint is left alone.
  ui.hand->node().setActive(false);
  UIManager::shopClicked = true;
  ui.loadLevel();
  EXPECT_FALSE(ui.hand->node().activeSelf());
}

TEST_F(Lifecycle, SavedShipOnAnInTownLevelWaitsForTheNextKind) {
  // The record holds ship 1, but loading level 15 only sets changeRaftWithShip; the flag stays up
  // until the next level's load clears it.
  writeSave(dataDir, 15, 1, 0, 0);
  startLevel();
  EXPECT_TRUE(game.uiManager->changeRaftWithShip);
  EXPECT_EQ(game.spawner->virtualCamera->follow(), &game.spawner->currentCannon->node());
  game.uiManager->nextLevel();  // level 16: the ship is put on
  EXPECT_FALSE(game.uiManager->changeRaftWithShip);
}

TEST_F(Lifecycle, CaptureModesStartAtLevel27WithTheLabelsHidden) {
  // Set after SetUp's reset and before the start-up that reads it. No record is written, so level
  // 27 comes from the mode alone.
  UIManager::ad1 = true;
  startLevel();
  EXPECT_EQ(Spawner::currentLevel, 27);
  EXPECT_FALSE(shown(&game.uiManager->txtLevel->node()));
  EXPECT_FALSE(shown(&game.uiManager->txtBanknote->node()));
}

}  // namespace
}  // namespace gameplay
