// What the battle's view does around the game: the captain fades while the player aims and while
// the ball flies, and is whole otherwise; in a duel the camera stands back until the captain,
// every boarder aboard and the sword crew are in the picture, and afterwards it is exactly where
// the game put it.
#include <cstring>
#include <ostream>
#include <vector>

#include "actors/cannon.h"
#include "actors/enemy_npc.h"
#include "actors/player_npc.h"
#include "actors/rowing.h"
#include "actors/sword_crew.h"
#include "control/captain_fade.h"
#include "control/duel_camera.h"
#include "core/ui_manager.h"
#include "gameplay_fixture.h"
#include "level/spawner.h"
#include "platform/engine/camera_rig.h"
#include "platform/engine/figure_rig.h"
#include "platform/engine/mesh_renderer.h"
#include "platform/engine/motion_settings.h"
#include "platform/engine/view.h"
#include "scene/tuning.h"
#include "support/case_name.h"
#include "support/saved_record.h"

namespace gameplay {
namespace {

using game::DuelCamera;
using game::EnemyNpc;
using game::PlayerNpc;
using game::Spawner;
using platform::Node;
using platform::Vec2;
using platform::Vec3;

struct DuelCase {
  int level;
  int ship;
  int swordCrew;
  int boarders;
};

void PrintTo(const DuelCase& c, std::ostream* os) {
  *os << "level " << c.level << (c.ship ? " on the ship" : " on the raft") << ", " << c.swordCrew
      << " sword crew, " << c.boarders << " boarders";
}

class BattleView : public GameplayTest {
 protected:
  void startAt(int level, int ship, int swordCrew = 0) {
    support::writeSavedRecord(dataDir, {.currentLevel = level,
                                        .currentShipInd = ship,
                                        .swordCrewCount = swordCrew,
                                        .shopClicked = true});
    startLevel();
  }

  // The coast level's ready-manned boat, manned with exactly `boarders`, lands them; the player
  // never fires.
  void land(int boarders) { landCoastBoat(boarders); }

  void tap() {
    press(540.0f, 1200.0f);
    frames(1);
    release(540.0f, 1200.0f);
    frames(11);
  }

  DuelCamera& duelCamera() {
    return *game.spawner->virtualCamera->node().getComponent<DuelCamera>();
  }
  float captainOpacity() {
    return game.spawner->currentNpc->node().getComponent<platform::Opacity>()->value;
  }
  const platform::CameraState& shown() { return world->service<platform::CameraRig>().state(); }

  // Feet and head of everyone in the duel, where their figures are drawn.
  std::vector<Vec3> duelPoints() {
    std::vector<Vec3> out;
    auto figure = [&](const Node& n) {
      const auto* rig = n.getComponent<platform::FigureRig>();
      const Vec3 feet = n.transformPoint(rig ? rig->stand : Vec3(0.0f));
      out.push_back(feet);
      out.push_back(feet + Vec3(0.0f, 1.9f, 0.0f));
    };
    figure(game.spawner->currentNpc->node());
    std::vector<EnemyNpc*> aboard;
    game.spawner->currentCannon->node().parent()->findComponents(aboard);
    for (const EnemyNpc* e : aboard)
      if (!e->isDead) figure(e->node());
    for (const auto& c : Spawner::swordList)
      if (c && c->node().activeInHierarchy()) figure(c->node());
    return out;
  }
};

class DuelFraming : public BattleView, public ::testing::WithParamInterface<DuelCase> {};

TEST_P(DuelFraming, EveryoneInTheDuelStaysInThePictureAtEveryScreenShape) {
  const DuelCase& c = GetParam();
  startAt(c.level, c.ship, c.swordCrew);
  land(c.boarders);
  if (HasFatalFailure()) return;
  run(1.5f);  // everyone has jumped aboard and the camera has stood back
  const Vec2 canvases[] = {
      {540.0f, 960.0f}, {1080.0f, 1920.0f}, {1080.0f, 2400.0f}, {1920.0f, 1080.0f}};
  int samples = 0;
  for (int step = 0; step < 8 && EnemyNpc::EnemyOnRaft && PlayerNpc::remainingHp > 0; ++step) {
    EXPECT_GE(duelCamera().pull(), DuelCamera::kLeastPull * 0.9f);
    const std::vector<Vec3> points = duelPoints();
    ASSERT_GE(points.size(), 4u);
    for (const Vec2& canvas : canvases)
      for (const Vec3& p : points) {
        const platform::ViewPoint v = platform::projectToCanvas(shown(), canvas, p);
        EXPECT_TRUE(platform::onScreen(v, canvas))
            << "step " << step << ", canvas " << canvas.x << "x" << canvas.y << ": point (" << p.x
            << ", " << p.y << ", " << p.z << ") at (" << v.canvas.x << ", " << v.canvas.y << ")";
      }
    ++samples;
    run(0.25f);
  }
  EXPECT_GE(samples, 4);
  if (c.swordCrew > 0) {
    EXPECT_FALSE(Spawner::swordList.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(, DuelFraming,
                         ::testing::Values(DuelCase{3, 0, 0, 4}, DuelCase{3, 1, 0, 6},
                                           DuelCase{3, 1, 2, 8}, DuelCase{13, 1, 1, 3}),
                         [](const auto& info) {
                           return support::caseName("level", info.param.level, "ship",
                                                    info.param.ship, "crew", info.param.swordCrew,
                                                    "boarders", info.param.boarders);
                         });

TEST_F(BattleView, AfterAWonDuelTheCameraIsExactlyTheGamesAgain) {
  startAt(3, 1);
  land(3);
  if (HasFatalFailure()) return;
  run(0.5f);
  EXPECT_GT(duelCamera().pull(), 1.0f);
  for (int taps = 0; EnemyNpc::EnemyOnRaft && taps < 200; ++taps) tap();
  ASSERT_FALSE(EnemyNpc::EnemyOnRaft);
  ASSERT_GT(PlayerNpc::remainingHp, 0);
  run(2.0f);
  EXPECT_EQ(duelCamera().pull(), 0.0f);
  // With nothing left to pull, the extension hands on the rig's state to the last bit.
  platform::CameraState pose = shown();
  pose.position += Vec3(0.25f, -0.5f, 1.0f);  // any pose at all
  const platform::CameraState before = pose;
  duelCamera().postStage(*game.spawner->virtualCamera, platform::CameraStage::Finalize, pose,
                         kFrame);
  EXPECT_EQ(std::memcmp(&before, &pose, sizeof pose), 0);
}

TEST_F(BattleView, TheCameraEasesIntoTheDuelAndCutsWithReducedMotion) {
  for (const bool reduce : {false, true}) {
    SCOPED_TRACE(reduce ? "reduced motion" : "full motion");
    TearDown();
    SetUp();
    startAt(3, 1);
    world->service<platform::MotionSettings>().reduceMotion = reduce;
    EXPECT_EQ(duelCamera().pull(), 0.0f);
    land(3);
    if (HasFatalFailure()) return;
    frames(1);
    const float wanted = duelCamera().wanted(shown());
    EXPECT_GE(wanted, DuelCamera::kLeastPull);
    if (reduce) {
      EXPECT_GE(duelCamera().pull(), DuelCamera::kLeastPull);
    } else {
      EXPECT_LT(duelCamera().pull(), DuelCamera::kLeastPull * 0.5f);
    }
  }
}

TEST_F(BattleView, TheCaptainFadesWhileAimingAndWhileTheBallFliesAndIsWholeOtherwise) {
  startAt(1, 0);
  EXPECT_EQ(captainOpacity(), 1.0f);  // the level's start shows him whole
  press(540.0f, 500.0f);
  run(0.5f);
  ASSERT_TRUE(game.uiManager->trackMouse);
  EXPECT_EQ(captainOpacity(), game::CaptainFade::kFaint);
  EXPECT_GT(captainOpacity(), 0.0f);  // faint, not gone
  release(540.0f, 500.0f);
  run(0.3f);
  ASSERT_TRUE(game.spawner->currentCannon->isFired);
  EXPECT_EQ(captainOpacity(), game::CaptainFade::kFaint);
  for (int f = 0; f < 20 * 60 && game.spawner->currentCannon->isFired; ++f) frames(1);
  ASSERT_FALSE(game.spawner->currentCannon->isFired);
  run(2.0f);  // the reload and the next aim find him still faint
  EXPECT_EQ(captainOpacity(), game::CaptainFade::kFaint);
  run(1.5f);  // a player who waits gets him back
  EXPECT_EQ(captainOpacity(), 1.0f);
}

// The barrel's length runs up the picture clear of the captain standing whole beside it: from the
// breech to the muzzle no point of it lies inside the picture box of his head or hat.
TEST_F(BattleView, TheBarrelRunsClearOfTheCaptainsHeadAndHat) {
  for (const int ship : {0, 1}) {
    SCOPED_TRACE(ship ? "ship" : "raft");
    TearDown();
    SetUp();
    startAt(ship ? 3 : 1, ship);
    press(540.0f, 500.0f);
    frames(2);
    release(540.0f, 500.0f);
    for (int f = 0; f < 20 * 60 && !game.spawner->currentCannon->isFired; ++f) frames(1);
    for (int f = 0; f < 20 * 60 && game.spawner->currentCannon->isFired; ++f) frames(1);
    run(1.0f + game::CaptainFade::kLingerSeconds);  // the battle pose, the captain whole and idle
    ASSERT_EQ(captainOpacity(), 1.0f);
    const Vec2 canvas{1080.0f, 1920.0f};
    Node& captain = game.spawner->currentNpc->node();
    const Vec3 stand = captain.getComponent<platform::FigureRig>()->stand;
    int checked = 0;
    for (const char* partName : {"Head", "Hat"}) {
      const Node* part = captain.findChild(partName);
      ASSERT_NE(part, nullptr) << partName;
      const auto* mesh = part->getComponent<platform::MeshRenderer>();
      Vec2 lo(1e9f), hi(-1e9f);
      const Vec3 h = mesh->size() * 0.5f;
      for (int i = 0; i < 8; ++i) {
        const Vec3 local = stand + part->localPosition() + mesh->offset() +
                           Vec3(i & 1 ? h.x : -h.x, i & 2 ? h.y : -h.y, i & 4 ? h.z : -h.z);
        const Vec2 at =
            platform::projectToCanvas(shown(), canvas, captain.transformPoint(local)).canvas;
        lo = glm::min(lo, at);
        hi = glm::max(hi, at);
      }
      const Node& cannon = game.spawner->currentCannon->node();
      for (float z = 0.0f; z <= 1.76f; z += 0.11f) {
        const Vec2 at =
            platform::projectToCanvas(shown(), canvas, cannon.transformPoint({0.0f, 0.67f, z}))
                .canvas;
        EXPECT_FALSE(at.x > lo.x && at.x < hi.x && at.y > lo.y && at.y < hi.y)
            << partName << " covers the barrel " << z << " along";
        ++checked;
      }
    }
    EXPECT_GT(checked, 20);
  }
}

TEST_F(BattleView, TheCaptainIsWholeInADuelEvenWithTheBallStillFlying) {
  startAt(3, 0);
  land(2);
  if (HasFatalFailure()) return;
  game.spawner->currentCannon->isFired = true;  // as if a shot were still on its way
  run(0.5f);
  EXPECT_EQ(captainOpacity(), 1.0f);
}

// He is drawn beside the breech, but in a duel he stands where the boarders face and strike,
// and steps back beside the breech once it is won.
TEST_F(BattleView, InADuelTheCaptainStandsWhereTheBoardersStrike) {
  startAt(3, 1);
  const auto& rig = *game.spawner->currentNpc->node().getComponent<platform::FigureRig>();
  EXPECT_EQ(rig.stand, scene::tuning::kCaptainStand);
  land(2);
  if (HasFatalFailure()) return;
  run(0.5f);
  EXPECT_EQ(rig.stand, Vec3(0.0f));
  for (int taps = 0; EnemyNpc::EnemyOnRaft && taps < 200; ++taps) tap();
  ASSERT_FALSE(EnemyNpc::EnemyOnRaft);
  run(0.5f);
  EXPECT_EQ(rig.stand, scene::tuning::kCaptainStand);
}

}  // namespace
}  // namespace gameplay
