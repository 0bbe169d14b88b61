/*
 * Checks the view a CameraRig produces from virtual cameras. Each test places nodes, sets follow
 * or look-at targets, ticks the world and then reads the rig's state, which holds the position,
 * rotation and field of view to show. The cases cover offsets that turn with the followed node,
 * orbiting, fallbacks when a target is gone, extension hooks between stages, damping, and the
 * choice between several cameras. The state changes with a tick, so a moved node has no effect on
 * the checks until the next one.
 */
#include "platform/engine/camera_rig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/engine/world.h"

namespace platform {
namespace {

// One frame at 60 per second, used where the step's length does not matter to the result.
constexpr float kFrame = 1.0f / 60.0f;

// Ry(deg) * v, written out so that the expectation does not lean on the code under test.
Vec3 yawed(float deg, const Vec3& v) {
  // At 180 degrees x and z change sign, so the offset (0.5, 5, -10) becomes (-0.5, 5, 10); y is
  // untouched.
  const float r = glm::radians(deg);
  return {v.x * std::cos(r) + v.z * std::sin(r), v.y, -v.x * std::sin(r) + v.z * std::cos(r)};
}

// Compares each axis on its own with a small tolerance, because the expected values go through
// sines and cosines that round differently.
void expectNear(const Vec3& actual, const Vec3& expected, float eps = 1e-4f) {
  EXPECT_NEAR(actual.x, expected.x, eps);
  EXPECT_NEAR(actual.y, expected.y, eps);
  EXPECT_NEAR(actual.z, expected.z, eps);
}

// q and -q are the same rotation.
void expectSameRotation(const Quat& actual, const Quat& expected) {
  // For unit quaternions the dot product is the cosine of half the angle between them, so this
  // limit allows about 0.16 degrees of difference.
  EXPECT_GT(std::abs(glm::dot(actual, expected)), 1.0f - 1e-6f)
      << eulerAngles(actual).x << " " << eulerAngles(actual).y << " " << eulerAngles(actual).z;
}

class CameraRigTest : public ::testing::Test {
 protected:
  CameraRig& rig() { return world.service<CameraRig>(); }

  // The world comes first because the nodes and the camera are created from it. The cannon is
  // created before the camera node, and the search order test relies on it being the first root.
  World world;
  Node& cannon = world.createNode("cannon");
  Node& cameraNode = world.createNode("camera");
  VirtualCamera& camera = cameraNode.addComponent<VirtualCamera>();
};

class ThirdPersonTest : public CameraRigTest {
 protected:
  void SetUp() override {
    cannon.setPosition({3.0f, 1.0f, -4.0f});
    cameraNode.setEulerAngles(kAuthoredRotation);
    follow.setOffset(kOffset);
    camera.setFollow(&cannon);
  }

  static constexpr Vec3 kOffset{0.5f, 5.0f, -10.0f};
  // Pitched down 18 degrees and facing 180, so a cannon heading of 180 is the one at which the rig
  // adds no turn.
  static constexpr Vec3 kAuthoredRotation{18.0f, 180.0f, 0.0f};
  ThirdPersonFollow& follow = cameraNode.addComponent<ThirdPersonFollow>();
};

TEST_F(ThirdPersonTest, AuthoredHeadingShowsTheNodeRotationExactly) {
  cannon.setEulerAngles({0.0f, 180.0f, 0.0f});
  world.tick(kFrame);
  EXPECT_EQ(rig().activeCamera(), &camera);
  // Exact equality, not a tolerance: at the authored heading the node's rotation must come through
  // unchanged. The position works out as (3, 1, -4) plus (-0.5, 5, 10), that is (2.5, 6, 6).
  EXPECT_EQ(rig().state().rotation, cameraNode.rotation());
  expectNear(rig().state().position, cannon.position() + yawed(180.0f, kOffset));
}

TEST_F(ThirdPersonTest, OtherHeadingsKeepTheViewFromBehindTheCannon) {
  // The camera node keeps its authored rotation; the rig turns it with the cannon.
  for (float heading : {180.0f, 309.0f, 315.0f, 135.0f, 45.0f}) {
    SCOPED_TRACE(heading);
    cannon.setEulerAngles({5.0f, heading, 0.0f});  // the barrel's pitch does not turn the camera
    world.tick(kFrame);
    const CameraState& s = rig().state();
    expectNear(s.position, cannon.position() + yawed(heading, kOffset));
    // The expected turn is the cannon's heading less the authored 180. At 309 the view turns by
    // 129 degrees about the vertical axis and the pitch stays 18.
    expectSameRotation(
        s.rotation, euler(0, heading, 0) * glm::inverse(euler(0, 180, 0)) * cameraNode.rotation());
    // Pitched down by the authored 18 degrees and facing where the cannon faces.
    expectNear(eulerAngles(s.rotation), {18.0f, heading, 0.0f}, 1e-3f);
    // The turn lives in the rig's state and is not written back to the node; otherwise it would
    // add up from frame to frame.
    EXPECT_EQ(cameraNode.eulerAngles().y, 180.0f);
  }
}

TEST_F(ThirdPersonTest, LookAtTargetOverridesTheTurn) {
  Node& ship = world.createNode("ship");
  ship.setPosition({40.0f, 0.0f, 25.0f});
  camera.setLookAt(&ship);
  cannon.setEulerAngles({0.0f, 309.0f, 0.0f});
  world.tick(kFrame);
  const CameraState& s = rig().state();
  // The look-at target replaces the rotation alone; the position still follows the cannon's
  // heading.
  expectNear(s.position, cannon.position() + yawed(309.0f, kOffset));
  expectNear(forward(s.rotation), glm::normalize(ship.position() - s.position));
  EXPECT_NEAR(right(s.rotation).y, 0.0f, 1e-5f);  // no roll

  // A look-at target that is gone no longer steers the camera.
  world.destroy(ship);
  world.tick(kFrame);
  world.tick(kFrame);
  // With the target gone, the rotation falls back to the authored one turned with the cannon, as
  // if no look-at had been set.
  EXPECT_EQ(camera.lookAt(), nullptr);
  expectNear(eulerAngles(rig().state().rotation), {18.0f, 309.0f, 0.0f}, 1e-3f);
}

TEST_F(CameraRigTest, OrbitalHeadingBiasPicksTheSide) {
  auto& orbit = cameraNode.addComponent<OrbitalFollow>();
  orbit.radius = 12.0f;
  orbit.height = 4.0f;
  camera.setFollow(&cannon);
  cannon.setPosition({1.0f, 2.0f, 3.0f});
  struct Case {
    float targetYaw, bias;
    Vec3 offset;
  };
  // The offset is (0, height, -radius) turned by target yaw plus bias. Yaw 90 with bias 90 gives
  // 180 degrees and so (0, 4, 12), while 30 and -30 cancel out.
  for (const Case& c : {Case{0, 0, {0, 4, -12}}, Case{0, 90, {-12, 4, 0}}, Case{90, 90, {0, 4, 12}},
                        Case{30, -30, {0, 4, -12}}}) {
    SCOPED_TRACE(testing::Message() << c.targetYaw << " " << c.bias);
    cannon.setEulerAngles({0.0f, c.targetYaw, 0.0f});
    orbit.headingBias = c.bias;
    world.tick(kFrame);
    const CameraState& s = rig().state();
    expectNear(s.position, cannon.position() + c.offset);
    // No look-at target is set here, so the orbit itself aims the camera at the followed node.
    expectNear(forward(s.rotation), glm::normalize(cannon.position() - s.position));
  }
}

TEST_F(CameraRigTest, NoFollowTargetUsesTheNodePlacement) {
  cameraNode.addComponent<ThirdPersonFollow>().setOffset({0, 5, -10});
  cameraNode.setPosition({7.0f, 8.0f, 9.0f});
  cameraNode.setEulerAngles({10.0f, 20.0f, 0.0f});
  camera.fieldOfView = 45.0f;
  world.tick(kFrame);
  // The follow offset is ignored without a target; adding it would move the camera off (7, 8, 9).
  EXPECT_EQ(rig().state().position, cameraNode.position());
  EXPECT_EQ(rig().state().rotation, cameraNode.rotation());
  EXPECT_EQ(rig().state().fieldOfView, 45.0f);

  // A follow target that is gone counts as none.
  Node& doomed = world.createNode("doomed");
  doomed.setPosition({100.0f, 0.0f, 0.0f});
  camera.setFollow(&doomed);
  world.tick(kFrame);
  expectNear(rig().state().position, {100.0f, 5.0f, -10.0f});
  world.destroy(doomed);
  world.tick(kFrame);
  world.tick(kFrame);
  EXPECT_EQ(rig().state().position, cameraNode.position());
}

// Logs each stage it sees; optionally changes the state after one of them.
struct StageHook : CameraExtension {
  StageHook(std::vector<std::string>& journal, std::string name) : journal(journal), name(name) {}
  void postStage(VirtualCamera&, CameraStage stage, CameraState& state, float) override {
    // Indexed by the stage's integer value, so the names must keep the enum's order, and a further
    // stage needs an entry here.
    static const char* const kNames[] = {"body", "aim", "noise", "finalize"};
    journal.push_back(name + ":" + kNames[static_cast<int>(stage)]);
    // The state is passed by reference, so a change made here is what the later stages start from.
    if (stage == CameraStage::Body) state.position += liftAfterBody;
    if (stage == CameraStage::Finalize && zoomTo > 0.0f) state.fieldOfView = zoomTo;
  }
  std::vector<std::string>& journal;
  std::string name;
  Vec3 liftAfterBody{0.0f};
  // Zero leaves the field of view alone.
  float zoomTo = 0.0f;
};

TEST_F(CameraRigTest, ExtensionsRunAfterEachStageAndTheirChangesAreShown) {
  std::vector<std::string> journal;
  auto& first = cameraNode.addComponent<StageHook>(journal, "a");
  auto& second = cameraNode.addComponent<StageHook>(journal, "b");
  first.liftAfterBody = {0.0f, 3.0f, 0.0f};
  second.zoomTo = 30.0f;
  Node& ship = world.createNode("ship");
  ship.setPosition({0.0f, 0.0f, 20.0f});
  camera.setLookAt(&ship);
  cameraNode.setPosition({1.0f, 2.0f, 3.0f});

  world.tick(kFrame);
  // Both hooks finish one stage before the next begins, in the order they were added. The noise
  // stage is reported even though this test adds nothing that shakes the camera.
  EXPECT_EQ(journal, (std::vector<std::string>{"a:body", "b:body", "a:aim", "b:aim", "a:noise",
                                               "b:noise", "a:finalize", "b:finalize"}));
  const CameraState& s = rig().state();
  // The aim starts from the lifted position.
  expectNear(s.position, {1.0f, 5.0f, 3.0f});
  // The view direction is (0, 0, 20) less (1, 5, 3), or (-1, -5, 17). Aiming from the unlifted
  // node at height 2 would give a different one.
  expectNear(forward(s.rotation), glm::normalize(ship.position() - Vec3(1.0f, 5.0f, 3.0f)));
  EXPECT_EQ(s.fieldOfView, 30.0f);
  EXPECT_EQ(camera.state().fieldOfView, 30.0f);
}

TEST_F(CameraRigTest, DampingLeavesOnePercentAfterTheDampingTime) {
  cameraNode.addComponent<ThirdPersonFollow>().setOffset({0.0f, 0.0f, -5.0f});
  camera.setFollow(&cannon);
  camera.positionDamping = 0.5f;
  struct Case {
    int frames;
    float dt;
    float timeScale;
  };
  // Each case adds up to 0.5 s of scaled time, equal to the damping time: one big step, 30 small
  // ones, and 50 steps of 0.02 s at half speed. The remainder must not depend on how the time is
  // cut up.
  for (const Case& c : {Case{1, 0.5f, 1.0f}, Case{30, 1.0f / 60.0f, 1.0f}, Case{50, 0.02f, 0.5f}}) {
    SCOPED_TRACE(c.frames);
    cannon.setPosition({0.0f, 0.0f, 0.0f});
    world.setTimeScale(1.0f);
    world.tick(kFrame);
    // Read back, not assumed: in later cases one frame brings the camera only part of the way back
    // to the cannon. In the first case it starts 20 units from the goal, so 0.2 should remain.
    const Vec3 start = rig().state().position;
    cannon.setPosition({20.0f, 0.0f, 0.0f});
    world.setTimeScale(c.timeScale);
    for (int i = 0; i < c.frames; ++i) world.tick(c.dt);
    const Vec3 goal = cannon.position() + Vec3(0.0f, 0.0f, -5.0f);
    EXPECT_NEAR(distance(rig().state().position, goal), 0.01f * distance(start, goal), 1e-3f);
  }
  // Frozen time holds the camera where it is.
  world.setTimeScale(0.0f);
  // The camera is still slightly short of its goal, so any movement during the frozen tick would
  // break the exact comparison.
  const Vec3 held = rig().state().position;
  world.tick(kFrame);
  EXPECT_EQ(rig().state().position, held);
}

TEST_F(CameraRigTest, FirstCameraInSearchOrderIsShownAndASwitchSnaps) {
  // Registered after `camera` but searched before it: it sits under the first root.
  Node& overview = world.createNode("overview", &cannon);
  auto& second = overview.addComponent<VirtualCamera>();
  overview.setPosition({0.0f, 50.0f, 0.0f});

  camera.setFollow(&cannon);
  cameraNode.addComponent<ThirdPersonFollow>().setOffset({0.0f, 0.0f, -5.0f});
  // Damping this slow covers under 1% of the distance in one frame, so arriving at the goal at
  // once can only be a snap.
  camera.positionDamping = 10.0f;

  world.tick(kFrame);
  EXPECT_EQ(rig().activeCamera(), &second);
  expectNear(rig().state().position, {0.0f, 50.0f, 0.0f});

  // The damped camera snaps on the frame it is first shown.
  cannon.setPosition({30.0f, 0.0f, 0.0f});
  overview.setActive(false);
  world.tick(kFrame);
  EXPECT_EQ(rig().activeCamera(), &camera);
  expectNear(rig().state().position, {30.0f, 0.0f, -5.0f});

  // And again after the view went elsewhere and came back.
  overview.setActive(true);
  world.tick(kFrame);
  EXPECT_EQ(rig().activeCamera(), &second);
  // Moved while the other camera is shown, so the damped camera has an old position to drift from
  // if it fails to snap.
  cannon.setPosition({60.0f, 0.0f, 0.0f});
  overview.setActive(false);
  world.tick(kFrame);
  expectNear(rig().state().position, {60.0f, 0.0f, -5.0f});

  // With no camera active the last state stays.
  cameraNode.setActive(false);
  world.tick(kFrame);
  // The active camera becomes null while the state keeps its last values, so a usable state does
  // not mean that a camera is active.
  EXPECT_EQ(rig().activeCamera(), nullptr);
  expectNear(rig().state().position, {60.0f, 0.0f, -5.0f});
}

}  // namespace
}  // namespace platform
