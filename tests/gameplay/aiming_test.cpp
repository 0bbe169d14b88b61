/*
 * Checks how touch input on the play view aims and fires the cannon, by driving a started level
 * with simulated presses, moves and releases and reading the result from the cannon's angles, the
 * UI manager's state and the log. Input takes effect when frames are run, so each test queues its
 * events, steps the game and only then checks. The static flags on UIManager and EnemyNpc decide
 * whether a release fires, is ignored or strikes with the sword.
 */
#include "actors/cannon.h"
#include "actors/enemy_npc.h"
#include "actors/player_npc.h"
#include "core/ui_manager.h"
#include "gameplay_fixture.h"
#include "level/spawner.h"
#include "platform/engine/animator.h"
#include "platform/engine/camera_rig.h"

namespace gameplay {
namespace {

using game::EnemyNpc;
using game::Spawner;
using game::UIManager;

// A point of the play view that no button covers.
constexpr float kX = 540.0f;
constexpr float kY = 700.0f;

class Aiming : public GameplayTest {
 protected:
  // Looks the cannon up through the spawner on each call, so it needs a level already started.
  platform::Node& cannon() { return game.spawner->currentCannon->node(); }
  // Negative pitch reads back wrapped: -10 comes out as 350 and -30 as 330.
  platform::Vec3 aim() { return cannon().localEulerAngles(); }
  void aimFrom(float pitch, float yaw) { cannon().setLocalEulerAngles({pitch, yaw, 0.0f}); }
};

TEST_F(Aiming, DraggingTurnsTheCannonFifteenPixelsADegree) {
  startLevel();
  aimFrom(0.0f, 270.0f);
  press(kX, kY);
  frames(1);
  EXPECT_TRUE(game.uiManager->trackMouse);
  EXPECT_TRUE(UIManager::startGame);
  // At 15 pixels a degree, 300 right adds 20 to the yaw of 270, and 150 up takes 10 from the
  // pitch.
  move(kX + 300.0f, kY + 150.0f);
  frames(1);
  EXPECT_NEAR(aim().x, 350.0f, 1e-3f);  // pitch -10
  EXPECT_NEAR(aim().y, 290.0f, 1e-3f);
}

TEST_F(Aiming, ClampsFromTheWholeDisplacement) {
  startLevel();
  aimFrom(0.0f, 270.0f);
  // Starting low and far right leaves room for 600 pixels up and 1000 left.
  press(1000.0f, 300.0f);
  frames(1);
  move(1000.0f, 900.0f);  // 600 up asks for -40
  frames(1);
  EXPECT_NEAR(aim().x, 330.0f, 1e-3f);
  // The net rise is 500 pixels, or 33.3 degrees. Adding each step to the clamped angle would
  // instead give -23.3, which reads 336.7.
  move(1000.0f, 800.0f);  // back by 100: still asks for -33.3, held at -30
  frames(1);
  EXPECT_NEAR(aim().x, 330.0f, 1e-3f);
  move(0.0f, 800.0f);  // 1000 left asks for 203
  frames(1);
  EXPECT_NEAR(aim().y, 230.0f, 1e-3f);
  // 900 left asks for 210, still under the yaw limit of 230.
  move(100.0f, 800.0f);  // still beyond the limit
  frames(1);
  EXPECT_NEAR(aim().y, 230.0f, 1e-3f);
  move(700.0f, 800.0f);  // 300 left: back inside
  frames(1);
  EXPECT_NEAR(aim().y, 250.0f, 1e-3f);
}

TEST_F(Aiming, APitchReadingAbove300StartsFromItsNegativeAngle) {
  startLevel();
  aimFrom(-12.0f, 270.0f);
  press(kX, kY);
  frames(1);
  EXPECT_NEAR(game.uiManager->startEulerX, -12.0f, 1e-3f);
  // The pitch changes while the press is held, so the second press must take a new starting angle
  // instead of keeping -12.
  aimFrom(10.0f, 270.0f);
  release(kX, kY);
  frames(1);
  run(0.1f);
  press(kX, kY);
  frames(1);
  EXPECT_NEAR(game.uiManager->startEulerX, 10.0f, 1e-3f);
}

TEST_F(Aiming, APressAndReleaseWithoutMovementFires) {
  startLevel();
  press(kX, kY);
  release(kX, kY);
  frames(1);
  EXPECT_TRUE(log.contains("pointerUp h "));
  frames(1);  // the shot goes in the tween manager's next update
  EXPECT_TRUE(log.contains("firecannon "));
  EXPECT_TRUE(game.spawner->currentCannon->isFired);
}

TEST_F(Aiming, TheCaptainIsHeldAtTheHeightOfTheLevelKind) {
  startLevel();
  press(kX, kY);
  frames(1);
  move(kX + 30.0f, kY);
  frames(1);
  EXPECT_NEAR(game.spawner->currentCannon->npc->position().y, -1.19f, 1e-4f);
}

TEST_F(Aiming, BlockedPressesDoNothingAndReleasesSayWhy) {
  startLevel();
  UIManager::endLevel = true;
  press(kX, kY);
  release(kX, kY);
  frames(1);
  EXPECT_FALSE(game.uiManager->trackMouse);
  EXPECT_TRUE(log.contains("pointerUp a False True"));
  // With endLevel set, the release stops after its first report.
  EXPECT_FALSE(log.contains("pointerUp b False 0"));

  UIManager::endLevel = false;
  // Drops the earlier lines, since the comparison below is against the whole log.
  log.clear();
  game.spawner->virtualCamera->node().setActive(false);  // at the shop
  press(kX, kY);
  release(kX, kY);
  frames(1);
  EXPECT_FALSE(UIManager::startGame);
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{"pointerUp a False False", "pointerUp b True 0"}));
}

TEST_F(Aiming, DuringADuelAReleaseIsASwordTap) {
  startLevel();
  EnemyNpc::EnemyOnRaft = true;
  log.clear();
  press(kX, kY);
  release(kX, kY);
  press(kX, kY);  // a second tap while the first strike is still queued
  release(kX, kY);
  frames(1);
  EXPECT_FALSE(game.uiManager->trackMouse);
  // The value after "d" goes from 0 to 1 between the taps, yet both run through to "g".
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "pointerUp a False False", "pointerUp b False 0", "pointerUp c True",
                             "pointerUp d 0", "pointerUp e ", "pointerUp f ", "pointerUp g ",
                             "pointerUp a False False", "pointerUp b False 0", "pointerUp c True",
                             "pointerUp d 1", "pointerUp e ", "pointerUp f ", "pointerUp g "}));
  EXPECT_EQ(game.spawner->currentNpc->animator->currentState(), "sword");
}

TEST_F(Aiming, ASecondPressNeitherReportsNorMovesTheCameraAgain) {
  startLevel();
  press(kX, kY);
  release(kX, kY);
  run(2.0f);
  EXPECT_EQ(game.spawner->virtualCameraFollow->offset(), Spawner::camDestOffset);
  const size_t starts = std::count(log.lines().begin(), log.lines().end(), "startGame GO");
  // A marker offset unlike camDestOffset, so another camera move would show.
  game.spawner->virtualCameraFollow->setOffset({1, 2, 3});
  press(kX, kY);
  release(kX, kY);
  run(2.0f);
  EXPECT_EQ(std::count(log.lines().begin(), log.lines().end(), "startGame GO"), starts);
  EXPECT_EQ(game.spawner->virtualCameraFollow->offset(), platform::Vec3(1, 2, 3));
}

}  // namespace
}  // namespace gameplay
