// The camera rig as the game drives it: the ship offer's cameras, its swing, and LockCameraZ.
#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "actors/cannon.h"
#include "actors/enemy_npc.h"
#include "actors/ship.h"
#include "control/camera_shake.h"
#include "control/lock_camera_z.h"
#include "core/ui_manager.h"
#include "gameplay_fixture.h"
#include "level/spawner.h"
#include "platform/engine/camera_rig.h"
#include "platform/engine/motion_settings.h"
#include "support/case_name.h"

namespace gameplay {
namespace {

using game::Spawner;
using game::UIManager;
using platform::CameraStage;
using platform::CameraState;
using platform::Vec3;

// Plays the game up to the ship offer and checks which virtual camera is shown, how the offer's
// swing turns and where the main camera's offset eases to; the later tests drive LockCameraZ and
// CameraShake in bare worlds of their own. The Cameras tests start with winUntilOffer, which
// leaves the world on the frame the orbital camera wakes, so the run times that follow count from
// the start of the swing. After that, tap closes the offer through its real buttons and onlyActive
// tells which camera won. The shake tests step two equal views in lockstep, one without the shake,
// and compare their pictures.
class Cameras : public GameplayTest {
 protected:
  Spawner& director() { return *game.spawner; }
  platform::VirtualCamera& mainCam() { return *director().virtualCamera; }
  platform::VirtualCamera& orbitalCam() { return *director().virtualCameraOrbital; }
  float heading() { return director().orbitalFollow->headingBias; }

  // The one camera shown; fails when none or more than one of the four is active.
  platform::VirtualCamera* onlyActive() {
    // Activity is read through the hierarchy, so a camera under an inactive parent does not count.
    // The expectations are non-fatal; on a wrong count the null return makes the caller's
    // comparison fail as well.
    std::vector<platform::VirtualCamera*> active;
    for (platform::VirtualCamera* c :
         {&mainCam(), &orbitalCam(), director().virtualCameraShopCannon,
          director().virtualCameraShopSword})
      if (c->node().activeInHierarchy()) active.push_back(c);
    EXPECT_EQ(active.size(), 1u);
    EXPECT_EQ(world->service<platform::CameraRig>().activeCamera(),
              active.empty() ? nullptr : active.front());
    return active.size() == 1 ? active.front() : nullptr;
  }

  // Wins level 1 on the raft and stops on the frame the offer's swing begins.
  void winUntilOffer() {
    startLevel();
    game.uiManager->startGameFunc();
    frames(1);
    std::vector<game::EnemyNpc*> soldiers;
    world->findAll(soldiers);
    // Removing the soldiers' nodes brings on the win without a fight.
    for (game::EnemyNpc* s : soldiers) s->node().destroy();
    // Stepping single frames stops the wait on the first frame the orbital camera is active, while
    // the heading is still at its start. The cap of 300 turns an offer that never comes into a
    // failed assertion instead of an endless loop.
    for (int i = 0; i < 300 && !orbitalCam().node().activeSelf(); ++i) frames(1);
    ASSERT_TRUE(orbitalCam().node().activeSelf());
  }

  // Presses and releases at the centre of the button's canvas rectangle, then runs one frame so
  // the click can take effect. That frame counts towards later timings. The helper must return
  // void because it uses a fatal assertion.
  void tap(const std::string& name) {
    platform::Node* button = world->find(name);
    ASSERT_NE(button, nullptr) << name << " is not shown";
    const platform::Vec2 at = platform::canvasRectOf(*button)->center();
    press(at.x, at.y);
    release(at.x, at.y);
    frames(1);
  }
};

TEST_F(Cameras, TheOfferSwingsTheOrbitalCameraHalfwayAroundTheBiggestShip) {
  winUntilOffer();
  EXPECT_EQ(onlyActive(), &orbitalCam());
  platform::Node* ship = &director().getBiggestShip()->node();
  EXPECT_EQ(orbitalCam().follow(), ship);
  EXPECT_EQ(orbitalCam().lookAt(), ship);
  EXPECT_FLOAT_EQ(heading(), -90.0f);
  // 180 degrees in 7 s, evenly; one frame of slack for the tween's start.
  constexpr float kSlack = 180.0f / 7.0f / 60.0f + 1e-3f;
  // Half of the 7 s: -90 + 180 * 3.5 / 7 = 0 degrees.
  run(3.5f);
  EXPECT_NEAR(heading(), 0.0f, kSlack);
  // 3.5 + 3.6 = 7.1 s is past the end, so the final heading can be compared exactly.
  run(3.6f);
  EXPECT_FLOAT_EQ(heading(), 90.0f);
}

// Closing the offer early leaves the swing running on the hidden orbital camera.
class OfferClosed : public Cameras, public ::testing::WithParamInterface<const char*> {};

TEST_P(OfferClosed, BringsBackTheMainCameraWhileTheSwingRunsOn) {
  winUntilOffer();
  run(1.0f);
  tap(GetParam());
  EXPECT_EQ(onlyActive(), &mainCam());
  // With the second before the tap this makes 3.5 s, the middle of the swing. The tolerance of one
  // degree covers the tap's own frame as well as the tween's starting frame, about 0.43 degrees
  // each.
  run(2.5f);
  EXPECT_NEAR(heading(), 0.0f, 1.0f);
  run(3.6f);
  EXPECT_FLOAT_EQ(heading(), 90.0f);
  EXPECT_EQ(onlyActive(), &mainCam());
}

INSTANTIATE_TEST_SUITE_P(Table, OfferClosed, ::testing::Values("declineShipBtn", "acceptShipBtn"),
                         [](const auto& info) { return support::caseName(info.param); });

TEST_F(Cameras, AcceptingFollowsTheCannonOnTheShipAndEasesToTheShipsStartOffset) {
  winUntilOffer();
  // Lets the offset settle on the battle's pose first, so the ease below has a known starting
  // point.
  run(0.6f);
  const Vec3 before = director().virtualCameraFollow->offset();
  ASSERT_EQ(before, Spawner::camDestOffset);  // the battle's pose
  tap("acceptShipBtn");
  EXPECT_EQ(mainCam().follow(), &director().currentCannon->node());
  // The index is the third child of the spawner's node, so reordering those children breaks this
  // check.
  EXPECT_EQ(director().currentCannon->node().parent(), &director().node().child(2));
  // The midpoint is expected after 0.75 s and the exact end after 1.55 s, which fits an ease of
  // 1.5 s that is even about its middle.
  run(0.75f);
  const Vec3 halfway = (Spawner::camDestOffset + Spawner::camShipStartOffset) * 0.5f;
  EXPECT_LT(platform::distance(director().virtualCameraFollow->offset(), halfway), 0.05f);
  run(0.8f);
  EXPECT_EQ(director().virtualCameraFollow->offset(), Spawner::camShipStartOffset);
}

TEST_F(Cameras, ALossOnTheShipPullsBackToTheRaftsOffsetUntilTheNextLoad) {
  winUntilOffer();
  run(0.6f);
  tap("acceptShipBtn");
  run(3.0f);
  tap("continueBtn");
  ASSERT_EQ(director().virtualCameraFollow->offset(), Spawner::camShipStartOffset);
  game.uiManager->startGameFunc();
  run(2.0f);
  game.uiManager->setPlayCont();
  run(1.6f);
  EXPECT_EQ(director().virtualCameraFollow->offset(), Spawner::camStartOffset);
  // No frame runs between this call and the check, so the offset must jump back at once and not
  // ease.
  game.uiManager->failLevel();
  EXPECT_EQ(director().virtualCameraFollow->offset(), Spawner::camShipStartOffset);
}

// --- LockCameraZ ---

struct StageCase {
  CameraStage stage;
  Vec3 expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// StageCase.
void PrintTo(const StageCase& c, std::ostream* os) { *os << "stage " << static_cast<int>(c.stage); }

class LockCameraZStage : public ::testing::TestWithParam<StageCase> {};

// Calls postStage directly, with no tick, so the lock is judged apart from the rig. Position (5,
// 7, -20) becomes (0, 14, -20) after Body and stays as it was after the other stages; rotation and
// field of view never change.
TEST_P(LockCameraZStage, PinsXAndHeightOnlyAfterThePositionStage) {
  platform::World w;
  platform::Node& n = w.createNode("Camera");
  auto& camera = n.addComponent<platform::VirtualCamera>();
  auto& lock = n.addComponent<game::LockCameraZ>();
  CameraState state;
  state.position = {5.0f, 7.0f, -20.0f};
  state.rotation = platform::euler(10.0f, 20.0f, 0.0f);
  const CameraState before = state;
  lock.postStage(camera, GetParam().stage, state, 0.016f);
  EXPECT_EQ(state.position, GetParam().expected);
  EXPECT_EQ(state.rotation, before.rotation);
  EXPECT_EQ(state.fieldOfView, before.fieldOfView);
}

const char* stageName(CameraStage stage) {
  // There is no default case, so compilers can warn about an enumerator left out; the return below
  // serves values outside the enum.
  switch (stage) {
    case CameraStage::Body:
      return "Body";
    case CameraStage::Aim:
      return "Aim";
    case CameraStage::Noise:
      return "Noise";
    case CameraStage::Finalize:
      return "Finalize";
  }
  return "Unknown";
}

INSTANTIATE_TEST_SUITE_P(Table, LockCameraZStage,
                         ::testing::Values(StageCase{CameraStage::Body, {0.0f, 14.0f, -20.0f}},
                                           StageCase{CameraStage::Aim, {5.0f, 7.0f, -20.0f}},
                                           StageCase{CameraStage::Noise, {5.0f, 7.0f, -20.0f}},
                                           StageCase{CameraStage::Finalize, {5.0f, 7.0f, -20.0f}}),
                         [](const auto& info) {
                           return support::caseName(stageName(info.param.stage));
                         });

// In the rig the aim is taken from the pinned spot: a look-at target is faced from (0, 14, z).
TEST(LockCameraZRig, TheShownCameraIsPlacedAndAimedFromThePinnedSpot) {
  platform::World w;
  platform::Node& target = w.createNode("Target");
  // Straight ahead of the pinned spot: (0, 14, 10) - (0, 14, -20) points along +z. From the node's
  // own place the direction would be (-5, 7, 30), so aiming before the pin would fail the check.
  target.setPosition({0.0f, 14.0f, 10.0f});
  platform::Node& n = w.createNode("Camera");
  n.setPosition({5.0f, 7.0f, -20.0f});
  n.setRotation(platform::euler(0.0f, 90.0f, 0.0f));
  n.addComponent<platform::VirtualCamera>().setLookAt(&target);
  n.addComponent<game::LockCameraZ>();
  w.tick(1.0f / 60.0f);
  const CameraState& shown = w.service<platform::CameraRig>().state();
  EXPECT_EQ(shown.position, Vec3(0.0f, 14.0f, -20.0f));
  EXPECT_LT(platform::distance(platform::forward(shown.rotation), Vec3(0.0f, 0.0f, 1.0f)), 1e-5f);
}

// --- CameraShake ---

// A damped third-person camera behind a target, with or without the shake, in a world of its own.
struct ShakenView {
  // Must stay declared before the two nodes, since members are initialised in order and both are
  // created from it.
  platform::World w;
  platform::Node& target = w.createNode("Target");
  platform::Node& node = w.createNode("Camera");
  // Stays null in the view built without the shake.
  game::CameraShake* shake = nullptr;

  explicit ShakenView(bool withShake) {
    target.setEulerAngles({0.0f, 180.0f, 0.0f});
    node.setRotation(platform::euler(20.0f, 180.0f, 0.0f));
    auto& camera = node.addComponent<platform::VirtualCamera>();
    // Damping carries the position over from frame to frame, so a shake that leaked into it would
    // still show after the fade.
    camera.positionDamping = 0.4f;
    camera.setFollow(&target);
    node.addComponent<platform::ThirdPersonFollow>().setOffset({0.0f, 6.0f, -12.0f});
    if (withShake) shake = &node.addComponent<game::CameraShake>();
  }
  void frame(float dt) {
    target.setPosition(target.position() + Vec3(0.0f, 0.0f, 3.0f * dt));  // sailing on
    w.tick(dt);
  }
  const CameraState& shown() { return w.service<platform::CameraRig>().state(); }
};

TEST(CameraShake, AKickShakesTheShownPictureAndFadesToNothingIn0_3Seconds) {
  constexpr float kDt = 1.0f / 60.0f;
  ShakenView still(false), shaken(true);
  // Both views must agree before the kick, or later differences could not be put down to the
  // shake.
  for (int i = 0; i < 10; ++i) {
    still.frame(kDt);
    shaken.frame(kDt);
  }
  ASSERT_EQ(shaken.shown().position, still.shown().position);
  shaken.shake->kick(1.0f);
  float largest = 0.0f;
  int frames = 0;
  // Eighteen frames of 1/60 s fill 0.3 s. The 1e-4 keeps rounding in the summed t from adding a
  // nineteenth.
  for (float t = 0.0f; t < game::CameraShake::kSeconds - 1e-4f; t += kDt, ++frames) {
    still.frame(kDt);
    shaken.frame(kDt);
    const float off = platform::distance(shaken.shown().position, still.shown().position);
    largest = std::max(largest, off);
    // Never more than the fading envelope allows.
    const float left = 1.0f - (t + kDt) / game::CameraShake::kSeconds;
    // The bound falls with the square of the time left, with a factor of 1.5 as margin. At 0.15 s,
    // left is 0.5 and the limit 0.375 of kMaxOffset; on the last frame it is almost zero.
    EXPECT_LE(off, game::CameraShake::kMaxOffset * left * left * 1.5f + 1e-5f) << t;
  }
  // Without this a shake that never moved the camera would pass the bound above.
  EXPECT_GT(largest, 0.05f);
  EXPECT_LE(frames, 18);
  // Then it is gone: the same picture as the camera that never shook, the damping untouched.
  for (int i = 0; i < 30; ++i) {
    still.frame(kDt);
    shaken.frame(kDt);
    EXPECT_EQ(shaken.shake->strength(), 0.0f);
    EXPECT_EQ(shaken.shown().position, still.shown().position);
    EXPECT_EQ(shaken.shown().rotation, still.shown().rotation);
  }
}

TEST(CameraShake, ReducedMotionShowsNoShake) {
  constexpr float kDt = 1.0f / 60.0f;
  ShakenView still(false), shaken(true);
  // The setting is a service of the shaken view's world, and that view alone is changed.
  shaken.w.service<platform::MotionSettings>().reduceMotion = true;
  shaken.shake->kick(1.0f);
  EXPECT_EQ(shaken.shake->strength(), 0.0f);
  for (int i = 0; i < 20; ++i) {
    still.frame(kDt);
    shaken.frame(kDt);
    EXPECT_EQ(shaken.shown().position, still.shown().position);
    EXPECT_EQ(shaken.shown().rotation, still.shown().rotation);
  }
  // Turned on in the middle of a shake, it stops the shake at once.
  shaken.w.service<platform::MotionSettings>().reduceMotion = false;
  shaken.shake->kick(1.0f);
  shaken.frame(kDt);
  still.frame(kDt);
  // Proves the shake was running, so that the equality after the next frame means it was stopped
  // and had not merely failed to start.
  EXPECT_NE(shaken.shown().position, still.shown().position);
  shaken.w.service<platform::MotionSettings>().reduceMotion = true;
  shaken.frame(kDt);
  still.frame(kDt);
  EXPECT_EQ(shaken.shown().position, still.shown().position);
}

TEST(CameraShake, AWeakerKickDoesNotCutAStrongShakeShort) {
  ShakenView view(true);
  view.shake->kick(1.0f);
  view.frame(0.05f);
  const float left = view.shake->strength();
  // No frame runs between reading the strength and this kick, so any difference would come from
  // the kick and not from fading.
  view.shake->kick(0.1f);
  EXPECT_EQ(view.shake->strength(), left);
  // A kick stronger than what is left does take over, but is capped at kMaxStrength.
  view.shake->kick(5.0f);
  EXPECT_EQ(view.shake->strength(), game::CameraShake::kMaxStrength);
}

}  // namespace
}  // namespace gameplay
