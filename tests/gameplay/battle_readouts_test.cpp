// The battle readouts in whole games played by hand: the edge marker of a gun ship off the screen
// and none for one in view, the reload ring with its pop and click, the refusal of a touch that
// comes too soon, and the game playing the same with the readouts as without them.
#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "actors/cannon.h"
#include "actors/enemy_cannon.h"
#include "actors/player_npc.h"
#include "actors/ship.h"
#include "core/reload_gauge.h"
#include "core/threat_markers.h"
#include "core/ui_manager.h"
#include "gameplay_fixture.h"
#include "level/spawner.h"
#include "platform/engine/audio.h"
#include "platform/engine/camera_rig.h"
#include "platform/engine/canvas.h"
#include "platform/engine/motion_settings.h"
#include "platform/engine/particle_effect.h"
#include "platform/engine/view.h"
#include "platform/physics/trajectory_preview.h"
#include "support/case_name.h"

namespace gameplay {
namespace {

using game::ReloadGauge;
using game::Spawner;
using game::ThreatMarkers;
using platform::Vec2;
using platform::Vec3;

// A point of the play view that no button covers.
constexpr float kX = 540.0f;
constexpr float kY = 500.0f;

class ReadoutsTest : public GameplayTest {
 protected:
  void startAt(int level, int ship) {
    support::writeSavedRecord(dataDir,
                              {.currentLevel = level, .currentShipInd = ship, .shopClicked = true});
    startLevel();
  }
  ThreatMarkers& markers() { return *game.threatMarkers; }
  ReloadGauge& gauge() { return *game.reloadGauge; }
  game::Cannon& cannon() { return *game.spawner->currentCannon; }
  Vec2 canvasSize() { return game.canvas->getComponent<platform::Canvas>()->referenceSize; }
  platform::ViewPoint project(const Vec3& at) {
    return platform::projectToCanvas(world->service<platform::CameraRig>().state(), canvasSize(),
                                     at);
  }
  uint64_t muzzlePlays(const game::EnemyCannon& g) { return g.cannonMuzzleEffect->plays(); }
  int played(const platform::AudioSource* source) {
    const auto& all = world->service<platform::AudioSystem>().nullDevice().played();
    return static_cast<int>(std::count_if(
        all.begin(), all.end(), [&](const auto& p) { return p.source == source->node().name(); }));
  }
  int shots() {
    const auto& lines = log.lines();
    return static_cast<int>(std::count(lines.begin(), lines.end(), std::string("firecannon ")));
  }
  // Plays frame by frame until some enemy gun fires; returns it, or nullptr after `seconds`.
  game::EnemyCannon* untilAGunFires(float seconds) {
    std::vector<game::EnemyCannon*> guns;
    std::vector<uint64_t> before;
    for (long i = 0; i < std::lround(seconds / kFrame); ++i) {
      world->findAll(guns);
      before.clear();
      for (auto* g : guns) before.push_back(muzzlePlays(*g));
      frames(1);
      for (size_t k = 0; k < guns.size(); ++k)
        if (muzzlePlays(*guns[k]) > before[k]) return guns[k];
    }
    return nullptr;
  }
  const ThreatMarkers::Threat* threatOf(const platform::Node& target) {
    for (const auto& t : markers().threats())
      if (t.target == &target) return &t;
    return nullptr;
  }
};

// The view turned hard right holds the guard-coast ship off the left of the screen; left alone,
// the open-sea ship stays in view. In both the gun fires at the captain.
struct FiringCase {
  int level;
  float dragX;  // pixels the held finger drags to the right after the press
  bool offScreen;
  float canvasHeight = 1920.0f;  // a phone taller than 9:16 gets a taller canvas
  float notch = 0.0f;            // canvas pixels a notch takes at the left and twice at the top
};

class FiringShip : public ReadoutsTest, public ::testing::WithParamInterface<FiringCase> {};

TEST_P(FiringShip, IsMarkedAtTheEdgeWhenOffTheScreenAndNotWhenInView) {
  const FiringCase c = GetParam();
  startAt(c.level, 1);
  auto& canvas = *game.canvas->getComponent<platform::Canvas>();
  canvas.referenceSize = {1080.0f, c.canvasHeight};
  canvas.safeInsets = {c.notch, 0.0f, 2.0f * c.notch, 0.0f};
  run(3.0f);
  for (const auto& m : markers().markers) EXPECT_FALSE(m.node->activeSelf()) << "before the battle";
  press(kX, kY);
  frames(1);
  if (c.dragX != 0.0f) {
    move(kX + c.dragX, kY);
    frames(1);
  } else {
    release(kX, kY);
  }

  game::EnemyCannon* gun = untilAGunFires(40.0f);
  ASSERT_NE(gun, nullptr) << "no enemy gun fired";
  const platform::Node& ship = gun->ship->node();
  const platform::ViewPoint p =
      project(ship.position() + Vec3(0.0f, ThreatMarkers::kShipRise, 0.0f));
  const ThreatMarkers::Threat* t = threatOf(ship);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->kind, ThreatMarkers::Kind::Gun);
  EXPECT_EQ(platform::onScreen(p, canvasSize(), ThreatMarkers::kOnScreenMargin), !c.offScreen);
  if (c.offScreen) {
    ASSERT_GE(t->marker, 0);
    const ThreatMarkers::Marker& m = markers().markers[static_cast<size_t>(t->marker)];
    EXPECT_TRUE(m.node->activeInHierarchy());
    EXPECT_FLOAT_EQ(t->flash, 1.0f);
    EXPECT_GT(m.node->localScale().x, 1.2f) << "the shot pulses the marker";
    EXPECT_EQ(m.icon->sprite, markers().icons[0]) << "the ship's icon";
    // The ship is off the left: the marker stands on the left edge and points left.
    EXPECT_LT(p.canvas.x, 0.0f);
    EXPECT_FLOAT_EQ(m.rect->anchoredPosition().x, ThreatMarkers::kEdgeMargin + c.notch);
    EXPECT_LT(m.arrowRect->anchoredPosition().x, 0.0f);
    EXPECT_LE(m.rect->anchoredPosition().y,
              c.canvasHeight - 2.0f * c.notch - ThreatMarkers::kTopClear);
    // It stands where it was placed on the screen, notch or none.
    EXPECT_NEAR(glm::distance(m.rect->canvasRect().center(), m.rect->anchoredPosition()), 0.0f,
                0.01f);
    EXPECT_GE(m.rect->anchoredPosition().y, ThreatMarkers::kEdgeMargin);
    // The flash fades and the pulse with it; the marker stays while the ship is off the screen.
    const float pulsed = m.node->localScale().x;
    frames(6);
    ASSERT_NE(threatOf(ship), nullptr);
    EXPECT_LT(threatOf(ship)->flash, 0.85f);
    EXPECT_GT(threatOf(ship)->flash, 0.0f);
    EXPECT_LT(m.node->localScale().x, pulsed);
    EXPECT_TRUE(m.node->activeInHierarchy());
  } else {
    EXPECT_EQ(t->marker, -1);
    for (size_t k = 0; k < ThreatMarkers::kMarkers; ++k)
      if (const auto* shown = markers().markedBy(k)) {
        EXPECT_NE(shown->target, &ship);
      }
  }
}

INSTANTIATE_TEST_SUITE_P(Views, FiringShip,
                         ::testing::Values(FiringCase{7, 600.0f, true}, FiringCase{6, 0.0f, false},
                                           FiringCase{7, 600.0f, true, 2340.0f},
                                           FiringCase{7, 600.0f, true, 2340.0f, 60.0f}),
                         [](const auto& info) {
                           return support::caseName(
                               "level", info.param.level, "offScreen", info.param.offScreen,
                               "height", info.param.canvasHeight, "notch", info.param.notch);
                         });

TEST_F(ReadoutsTest, WithReduceMotionAShotFlashesTheMarkerWithoutAPulse) {
  startAt(7, 1);
  world->service<platform::MotionSettings>().reduceMotion = true;
  press(kX, kY);
  frames(1);
  move(kX + 600.0f, kY);
  game::EnemyCannon* gun = untilAGunFires(40.0f);
  ASSERT_NE(gun, nullptr);
  const ThreatMarkers::Threat* t = threatOf(gun->ship->node());
  ASSERT_NE(t, nullptr);
  ASSERT_GE(t->marker, 0);
  EXPECT_FLOAT_EQ(t->flash, 1.0f);
  const ThreatMarkers::Marker& m = markers().markers[static_cast<size_t>(t->marker)];
  EXPECT_FLOAT_EQ(m.node->localScale().x, 1.0f);
  EXPECT_LT(glm::distance(m.badge->color, markers().flashColour), 1e-5f);
}

TEST_F(ReadoutsTest, TheRingFillsWhileTheBallIsOutAndPopsWithAClickWhenItIsBack) {
  startAt(2, 1);
  EXPECT_FALSE(gauge().shown()) << "no ring before the battle";
  press(kX, kY);
  frames(1);
  EXPECT_FALSE(gauge().shown()) << "a loaded cannon shows no ring";
  release(kX, kY);
  frames(1);
  ASSERT_TRUE(cannon().isFired);
  EXPECT_TRUE(gauge().shown());

  float last = -1.0f;
  int loadingFrames = 0;
  while (cannon().isFired && loadingFrames < 600) {
    EXPECT_TRUE(gauge().shown());
    EXPECT_GE(gauge().fill(), last);
    EXPECT_LE(gauge().fill(), ReloadGauge::kMostBeforeReady);
    EXPECT_EQ(gauge().fillImage->color, gauge().loadingColour);
    last = gauge().fill();
    frames(1);
    ++loadingFrames;
  }
  ASSERT_FALSE(cannon().isFired) << "the ball never came back";
  EXPECT_GT(last, 0.3f) << "the ring filled as the ball flew";
  // The frame the cannon is ready: full, popping, clicking.
  EXPECT_TRUE(gauge().shown());
  EXPECT_FLOAT_EQ(gauge().fill(), 1.0f);
  EXPECT_GT(gauge().pop(), 0.9f);
  EXPECT_EQ(gauge().readyClicks(), 1);
  EXPECT_EQ(played(gauge().readySource), 1);
  EXPECT_EQ(gauge().fillImage->sprite, gauge().fills.back());
  frames(4);
  EXPECT_GT(gauge().ring->localScale().x, 1.0f) << "the ring grows as it pops";
  run(ReloadGauge::kPopSeconds + 0.05f);
  EXPECT_FALSE(gauge().shown()) << "a loaded cannon shows no ring";
  EXPECT_EQ(gauge().refusals(), 0);
}

TEST_F(ReadoutsTest, ATouchDuringTheReloadIsRefusedAndAFingerHeldThroughItAimsWhenReady) {
  startAt(2, 1);
  auto* preview = game.spawner->currentCannonball->getComponent<platform::TrajectoryPreview>();
  press(kX, kY);
  frames(1);
  release(kX, kY);
  frames(20);
  ASSERT_TRUE(cannon().isFired);
  ASSERT_EQ(shots(), 1);
  const uint64_t muzzle = game.spawner->cannonMuzzleEffect->plays();

  // A tap in the reload: refused twice over, with nothing fired.
  press(kX, kY);
  frames(1);
  EXPECT_EQ(gauge().refusals(), 1);
  EXPECT_GT(gauge().refusal(), 0.9f);
  EXPECT_EQ(played(gauge().refuseSource), 1);
  EXPECT_LT(glm::distance(gauge().fillImage->color, gauge().refuseColour), 1e-5f);
  release(kX, kY);
  frames(2);
  EXPECT_EQ(gauge().refusals(), 2);
  EXPECT_EQ(played(gauge().refuseSource), 2);
  EXPECT_EQ(shots(), 1) << "a release during the reload fires nothing";
  EXPECT_EQ(game.spawner->cannonMuzzleEffect->plays(), muzzle);
  run(ReloadGauge::kRefuseSeconds + 0.05f);
  EXPECT_EQ(gauge().refusal(), 0.0f);

  // A finger pressed in the reload and held: the aim line comes the moment the cannon is ready.
  ASSERT_TRUE(cannon().isFired);
  press(kX, kY);
  frames(1);
  EXPECT_EQ(gauge().refusals(), 3);
  while (cannon().isFired) {
    EXPECT_FALSE(preview->visible());
    frames(1);
  }
  frames(1);
  EXPECT_TRUE(preview->visible()) << "the line is drawn from the frame after the ball is back";
  EXPECT_EQ(gauge().readyClicks(), 1);
  release(kX, kY);
  frames(2);
  EXPECT_EQ(shots(), 2);
  EXPECT_EQ(gauge().refusals(), 3) << "a release with the cannon ready is a shot, not refused";
}

// The refusal shakes the ring sideways, but not for a player who asked for less motion.
class RefusalShake : public ReadoutsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(RefusalShake, MovesTheRingUnlessReduceMotionIsOn) {
  const bool reduce = GetParam();
  startAt(2, 1);
  world->service<platform::MotionSettings>().reduceMotion = reduce;
  press(kX, kY);
  frames(1);
  release(kX, kY);
  frames(30);  // the camera settles into its battle pose
  ASSERT_TRUE(cannon().isFired);
  const auto muzzleX = [&] {
    const Vec3 m = cannon().node().transformPoint(Spawner::cannonballStartOffset);
    return project(m).canvas.x;
  };
  float widest = 0.0f;
  press(kX, kY);
  for (int i = 0; i < 12; ++i) {
    frames(1);
    widest = std::max(widest, std::abs(gauge().ringRect->anchoredPosition().x - muzzleX()));
  }
  ASSERT_EQ(gauge().refusals(), 1);
  if (reduce) {
    EXPECT_LT(widest, 0.01f);
  } else {
    EXPECT_GT(widest, ReloadGauge::kShakePixels * 0.4f);
  }
}

INSTANTIATE_TEST_SUITE_P(Motion, RefusalShake, ::testing::Bool(), [](const auto& info) {
  return support::caseName("reduceMotion", info.param);
});

// The same battle played twice with the same touches, once with the readouts and once with their
// node switched off before the first frame: the game's log and state come out the same.
TEST_F(ReadoutsTest, TheGamePlaysTheSameWithTheReadoutsAsWithout) {
  const auto play = [&](bool readouts) {
    game::resetGameState();
    platform::random().seed(2026);
    log.clear();
    support::writeSavedRecord(dataDir,
                              {.currentLevel = 7, .currentShipInd = 1, .shopClicked = true});
    start();
    if (!readouts) game.threatMarkers->node().setActive(false);
    run(0.5f);
    // Shots, touches in the reloads, a long drag that turns the view away from the ship.
    for (int round = 0; round < 6; ++round) {
      press(kX, kY);
      frames(2);
      move(kX + 80.0f * static_cast<float>(round), kY + 30.0f);
      frames(10);
      release(kX, kY);
      frames(15);
      press(kX, kY);
      frames(3);
      release(kX, kY);
      run(2.5f);
    }
    press(kX, kY);
    move(kX + 600.0f, kY);
    run(8.0f);
    release(kX, kY);
    run(2.0f);
    const platform::Node& c = game.spawner->currentCannon->node();
    return std::tuple{log.lines(), game::PlayerNpc::remainingHp, game::UIManager::tmpMoney,
                      c.localEulerAngles(), game.spawner->currentCannonball->position()};
  };
  const auto with = play(true);
  EXPECT_GT(gauge().refusals(), 0);
  EXPECT_GT(gauge().readyClicks(), 0);
  world.reset();
  const auto without = play(false);
  EXPECT_EQ(gauge().refusals(), 0);
  EXPECT_GT(std::get<0>(with).size(), 20u);
  EXPECT_EQ(std::get<0>(with), std::get<0>(without));
  EXPECT_EQ(std::get<1>(with), std::get<1>(without));
  EXPECT_EQ(std::get<2>(with), std::get<2>(without));
  EXPECT_EQ(std::get<3>(with), std::get<3>(without));
  EXPECT_EQ(std::get<4>(with), std::get<4>(without));
}

}  // namespace
}  // namespace gameplay
