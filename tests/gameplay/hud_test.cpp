// The play screen's teaching and feedback layer, watched in whole games: the drag hint of the
// first level, the first boarding's caption, the captain's hit points, the splash of a missed
// ball and the shake of a blast.
#include <algorithm>
#include <vector>

#include "actors/cannon.h"
#include "actors/enemy_npc.h"
#include "actors/player_npc.h"
#include "control/camera_shake.h"
#include "core/hud.h"
#include "core/ui_manager.h"
#include "gameplay_fixture.h"
#include "level/spawner.h"
#include "platform/engine/audio.h"
#include "platform/engine/canvas.h"
#include "platform/engine/motion_settings.h"
#include "platform/engine/particle_effect.h"
#include "scene/tuning.h"

namespace gameplay {
namespace {

using game::EnemyNpc;
using game::Hud;
using game::PlayerNpc;
using game::Spawner;
using game::UIManager;
using platform::Vec3;

// A point of the play view that no button covers.
constexpr float kX = 540.0f;
constexpr float kY = 500.0f;

class HudTest : public GameplayTest {
 protected:
  void startAt(int level) {
    support::writeSavedRecord(dataDir, {.currentLevel = level});
    startLevel();
  }
  Hud& hud() { return *game.hud; }
  float fillWidth() { return hud().hpFill->sizeDelta().x; }
  void tap() {
    press(kX, kY);
    frames(1);
    release(kX, kY);
    frames(1);
  }
};

TEST_F(HudTest, TheDragHintShowsOnLevelOneUntilThePressAndNeverAgain) {
  startAt(1);
  ASSERT_TRUE(game.uiManager->levelLoaded);
  EXPECT_TRUE(hud().dragHintShown());
  EXPECT_EQ(hud().dragCaption->text(), "Drag to aim, release to fire");
  // The hand moves: it presses on the cannon and drags up from it.
  float lowest = 1e9f, highest = -1e9f;
  for (int i = 0; i < 150; ++i) {
    frames(1);
    const float y = hud().dragHand->anchoredPosition().y;
    lowest = std::min(lowest, y);
    highest = std::max(highest, y);
  }
  EXPECT_FLOAT_EQ(lowest, hud().dragFrom.y);
  EXPECT_FLOAT_EQ(highest, hud().dragTo.y);
  EXPECT_GT(hud().dragTo.y, hud().dragFrom.y);

  press(kX, kY);
  frames(1);
  ASSERT_TRUE(UIManager::startGame);
  run(Hud::kFadeSeconds + 0.1f);
  EXPECT_FALSE(hud().dragHintShown());
  release(kX, kY);
  run(3.0f);
  EXPECT_FALSE(hud().dragHintShown());

  // Level 1 again, as after a lost battle: the player has already fired.
  game.uiManager->failLevel();
  run(1.0f);
  ASSERT_EQ(Spawner::currentLevel, 1);
  ASSERT_FALSE(UIManager::startGame);
  EXPECT_FALSE(hud().dragHintShown());
}

class HudLaterLevel : public HudTest, public ::testing::WithParamInterface<int> {};

TEST_P(HudLaterLevel, NeverShowsTheDragHint) {
  startAt(GetParam());
  ASSERT_EQ(Spawner::currentLevel, GetParam());
  for (int i = 0; i < 60; ++i) {
    frames(1);
    ASSERT_FALSE(hud().dragHintShown());
  }
}

// The next level, a coast and a town.
INSTANTIATE_TEST_SUITE_P(Levels, HudLaterLevel, ::testing::Values(2, 3, 5),
                         ::testing::PrintToStringParamName());

TEST_F(HudTest, TheHitPointBarFollowsTheCaptainAndFlashesOnAHit) {
  startAt(2);
  tap();  // the battle is on
  const float full = hud().hpTroughWidth;
  EXPECT_EQ(hud().shownHp(), 10);
  EXPECT_FLOAT_EQ(fillWidth(), full);
  EXPECT_EQ(hud().hpText->text(), "10/10");
  EXPECT_TRUE(hud().hpPanel->node().activeInHierarchy());
  EXPECT_FALSE(hud().hitEdge->node().activeSelf());

  PlayerNpc& captain = *game.spawner->currentNpc;
  captain.gotHitBySword();
  captain.gotHitBySword();
  frames(1);
  EXPECT_EQ(hud().shownHp(), 8);
  EXPECT_FLOAT_EQ(fillWidth(), full * 0.8f);
  EXPECT_EQ(hud().hpText->text(), "8/10");
  EXPECT_GT(hud().hitFlash(), 0.5f);
  EXPECT_TRUE(hud().hitEdge->node().activeSelf());
  EXPECT_GT(hud().hitEdge->color.w, 0.0f);
  // The lost part lingers as a pale band for a moment before it shrinks to the fill.
  EXPECT_FLOAT_EQ(hud().hpLag->sizeDelta().x, full);

  run(1.0f);
  EXPECT_EQ(hud().hitFlash(), 0.0f);
  EXPECT_FALSE(hud().hitEdge->node().activeSelf());
  EXPECT_FLOAT_EQ(hud().hpLag->sizeDelta().x, full * 0.8f);

  // Hit points below zero show as an empty bar; the refill at the next load flashes nothing.
  PlayerNpc::remainingHp = -2;
  frames(1);
  EXPECT_EQ(hud().shownHp(), 0);
  EXPECT_EQ(fillWidth(), 0.0f);
  run(1.0f);
  PlayerNpc::remainingHp = PlayerNpc::maxHp;
  frames(1);
  EXPECT_EQ(hud().shownHp(), 10);
  EXPECT_FLOAT_EQ(fillWidth(), full);
  EXPECT_EQ(hud().hitFlash(), 0.0f);
  EXPECT_FALSE(hud().hitEdge->node().activeSelf());
}

TEST_F(HudTest, TheHitPointBarLeavesTheScreenWithTheMainCamera) {
  startAt(2);
  EXPECT_TRUE(hud().hpPanel->node().activeInHierarchy());
  game.spawner->virtualCamera->node().setActive(false);  // as the shop and the ship offer do
  frames(1);
  EXPECT_FALSE(hud().hpPanel->node().activeInHierarchy());
  game.spawner->virtualCamera->node().setActive(true);
  frames(1);
  EXPECT_TRUE(hud().hpPanel->node().activeInHierarchy());
}

TEST_F(HudTest, TheFirstBoardingAloneGetsTheTapCaption) {
  startAt(2);
  tap();
  EXPECT_FALSE(hud().tapCaptionShown());
  EnemyNpc::EnemyOnRaft = true;
  Spawner::shopTaptaptap = true;
  frames(1);
  EXPECT_TRUE(hud().tapCaptionShown());
  EXPECT_EQ(hud().tapCaptionLabel->text(), "Tap to fight them off!");
  run(Hud::kTapCaptionSeconds + Hud::kFadeSeconds + 0.1f);
  EXPECT_FALSE(hud().tapCaptionShown());  // short, even while the duel goes on

  // The next boarding: the player knows by now.
  EnemyNpc::EnemyOnRaft = false;
  Spawner::shopTaptaptap = false;
  frames(2);
  EnemyNpc::EnemyOnRaft = true;
  Spawner::shopTaptaptap = true;
  run(0.5f);
  EXPECT_FALSE(hud().tapCaptionShown());
}

TEST_F(HudTest, TheTapCaptionGoesWithTheFirstStrike) {
  startAt(2);
  tap();
  EnemyNpc::EnemyOnRaft = true;
  Spawner::shopTaptaptap = true;
  run(0.5f);
  ASSERT_TRUE(hud().tapCaptionShown());
  Spawner::shopTaptaptap = false;  // the captain's blade landed
  run(Hud::kFadeSeconds + 0.05f);
  EXPECT_FALSE(hud().tapCaptionShown());
}

TEST_F(HudTest, AMissedBallSplashesWhereItsPathMeetsTheWater) {
  startAt(2);
  game::Cannon& cannon = *game.spawner->currentCannon;
  platform::ParticleEffect& splash = *hud().missSplash;
  platform::Node& ball = *game.spawner->currentCannonball;
  // Aimed low and to the right, away from the ship.
  press(kX, kY);
  frames(2);
  move(kX + 360.0f, kY - 120.0f);
  frames(2);
  release(kX + 360.0f, kY - 120.0f);
  std::vector<Vec3> path;
  for (int i = 0; i < 600 && (path.empty() || cannon.isFired); ++i) {
    frames(1);
    if (cannon.isFired) path.push_back(ball.position());
  }
  ASSERT_GE(path.size(), 2u);
  ASSERT_FALSE(cannon.isFired) << "the ball never came back";
  const float water = scene::tuning::kWaterHeight;
  const auto crossing =
      std::adjacent_find(path.begin(), path.end(),
                         [&](const Vec3& a, const Vec3& b) { return a.y >= water && b.y < water; });
  ASSERT_NE(crossing, path.end()) << "the shot did not reach the water";
  EXPECT_EQ(splash.plays(), 1u);

  const Vec3 at = splash.node().position();
  EXPECT_NEAR(at.y, water, 1e-4f);
  // On the ball's path between the two frames that straddle the surface.
  const Vec3 a = *crossing, b = *(crossing + 1);
  const float k = (a.y - water) / (a.y - b.y);
  EXPECT_NEAR(at.x, a.x + (b.x - a.x) * k, 1e-3f);
  EXPECT_NEAR(at.z, a.z + (b.z - a.z) * k, 1e-3f);
  EXPECT_TRUE(hud().splashSource->isPlaying());
  EXPECT_EQ(hud().splashSource->clip(), hud().splashClip);
}

TEST_F(HudTest, ABlastShakesTheCameraBrieflyAndNotWithReducedMotion) {
  startAt(2);
  game::CameraShake& shake = *hud().shake;
  platform::ParticleEffect& blast = *game.spawner->shipExplosionEffect;
  blast.node().setPosition(game.spawner->currentCannon->node().position());
  blast.play();
  frames(1);
  EXPECT_GT(shake.strength(), 0.3f);
  run(game::CameraShake::kSeconds + 0.05f);
  EXPECT_EQ(shake.strength(), 0.0f);

  world->service<platform::MotionSettings>().reduceMotion = true;
  blast.play();
  frames(1);
  EXPECT_EQ(shake.strength(), 0.0f);
}

}  // namespace
}  // namespace gameplay
