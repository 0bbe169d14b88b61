/*
 * Checks the trajectory preview against three references: the physics engine's own flight,
 * hand-worked numbers, and a separate raycast loop. A shared fixture builds a fresh world with one
 * ball that carries both the collider and the preview, and tests call predict() and then read the
 * resulting path. Point 0 is the start and point i is the position after i steps, which lets a
 * path be compared index by index with a ticked body. The last test fills the world with
 * pseudo-random colliders and demands exact equality with raycastPath().
 */
#include "platform/physics/trajectory_preview.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/engine/world.h"
#include "platform/physics/physics.h"
#include "support/case_name.h"

namespace platform {
namespace {

constexpr float kStep = 0.02f;

class PreviewTest : public ::testing::Test {
 protected:
  PreviewTest() {
    ball.setPosition(Vec3(0.0f, 1.0f, 0.0f));
    ball.addComponent<Collider>().setRadius(0.2f);
    // The step is one minus the accuracy, so 0.98 gives 0.02 s, and 600 iterations allow up to 12
    // s of flight.
    preview.setAccuracy(1.0f - kStep).setIterationLimit(600);
  }
  Node& wall(const Vec3& at, const Vec3& size) {
    Node& n = world.createNode("wall");
    n.setPosition(at);
    n.addComponent<Collider>(ColliderShape::Box).setSize(size);
    return n;
  }

  // Declaration order matters here: members initialise top to bottom, so the world must exist
  // before the ball, and the ball before the preview attached to it.
  World world;
  Node& ball = world.createNode("ball");
  TrajectoryPreview& preview = ball.addComponent<TrajectoryPreview>();
  PhysicsWorld& physics = world.service<PhysicsWorld>();
};

class PreviewAndFlight : public PreviewTest, public ::testing::WithParamInterface<float> {};

TEST_P(PreviewAndFlight, AgreeAtEqualTimesOverTwoSeconds) {
  const float drag = GetParam();
  const Vec3 start = ball.position();
  const Vec3 launch(0.0f, 10.0f, 20.0f);
  preview.predict(start, launch, physics.gravity(), drag);
  const std::vector<Vec3> path = preview.path();
  constexpr int kSteps = 100;  // 2 s
  // The loop below reads path[100], so at least 101 points are needed; the assertion stops the
  // test before an out-of-range read if the flight ends early.
  ASSERT_GT(path.size(), static_cast<size_t>(kSteps));
  EXPECT_EQ(path[0], start);

  Rigidbody& rb = ball.addComponent<Rigidbody>();
  rb.setMass(1.0f);
  rb.setDrag(drag);
  // With a mass of 1 the impulse equals the change in velocity, so the body starts with exactly
  // the predicted launch velocity. A mass of 2 would halve it to (0, 5, 10) and the paths would
  // part.
  rb.addForce(launch, ForceMode::Impulse);
  for (int i = 1; i <= kSteps; ++i) {
    world.tick(kStep);
    ASSERT_LT(distance(ball.position(), path[i]), 0.05f) << "step " << i;
  }
  // The flight is long enough to mean something: 40 m or so without drag.
  EXPECT_GT(distance(ball.position(), start), drag > 0.0f ? 10.0f : 35.0f);
}

INSTANTIATE_TEST_SUITE_P(Drag, PreviewAndFlight, ::testing::Values(0.0f, 0.5f),
                         [](const auto& info) { return support::caseName("drag", info.param); });

TEST_F(PreviewTest, StopsAtTheFirstColliderItsPathEnters) {
  wall(Vec3(0.0f, 0.0f, 10.0f), Vec3(20.0f, 20.0f, 1.0f));  // front face at z = 9.5
  wall(Vec3(0.0f, 0.0f, 14.0f), Vec3(20.0f, 20.0f, 1.0f));
  preview.predict(ball.position(), Vec3(0.0f, 3.0f, 20.0f), physics.gravity(), 0.0f);
  const auto& path = preview.path();
  ASSERT_GE(path.size(), 3u);
  // At 20 m/s a step covers 0.4 m in z, so 23 full steps reach 9.2 and the 24th is cut at the
  // wall's face, 0.3 m further on.
  EXPECT_NEAR(path.back().z, 9.5f, 1e-4f);
  for (size_t i = 0; i + 1 < path.size(); ++i) EXPECT_LT(path[i].z, 9.5f);
  EXPECT_LT(distance(path[path.size() - 2], path.back()), 20.0f * kStep + 1e-3f);
}

TEST_F(PreviewTest, StopsAtTheWater) {
  preview.predict(ball.position(), Vec3(0.0f, 5.0f, 8.0f), physics.gravity(), 0.0f);
  const auto& path = preview.path();
  ASSERT_GE(path.size(), 3u);
  EXPECT_NEAR(path.back().y, TrajectoryPreview::kWaterHeight, 1e-4f);
  for (size_t i = 0; i + 1 < path.size(); ++i)
    EXPECT_GT(path[i].y, TrajectoryPreview::kWaterHeight);
  // A wall under the water is never reached.
  wall(Vec3(0.0f, -6.0f, 0.0f), Vec3(100.0f, 1.0f, 100.0f));
  preview.predict(ball.position(), Vec3(0.0f, 5.0f, 8.0f), physics.gravity(), 0.0f);
  EXPECT_EQ(preview.path(), path);
}

TEST_F(PreviewTest, SkipsItsOwnNodesCollidersAndEndsAtTheIterationLimit) {
  // The ball's own collider sits right in the path.
  ball.getComponent<Collider>()->setCenter(Vec3(0.0f, 0.0f, 2.0f));
  preview.setIterationLimit(50);
  // Zero gravity keeps the ball level, so nothing but the iteration limit can end the path. If the
  // ball's own collider counted, the path would stop near z = 1.8, its centre at 2 less the radius
  // of 0.2.
  preview.predict(ball.position(), Vec3(0.0f, 0.0f, 10.0f), Vec3(0.0f), 0.0f);
  // The start point plus one point for each of the 50 steps.
  ASSERT_EQ(preview.path().size(), 51u);
  EXPECT_NEAR(preview.path().back().z, 50 * 10.0f * kStep, 1e-3f);
}

TEST_F(PreviewTest, TakesItsStepFromTheAccuracy) {
  preview.setAccuracy(0.9f).setIterationLimit(3);
  preview.predict(Vec3(0.0f), Vec3(1.0f, 0.0f, 0.0f), Vec3(0.0f, -10.0f, 0.0f), 0.0f);
  const auto& path = preview.path();
  ASSERT_EQ(path.size(), 4u);
  // v: (1, -1), (1, -2), (1, -3); p += v·0.1.
  EXPECT_NEAR(path[1].y, -0.1f, 1e-6f);
  // Velocity is updated before position, so the heights run -0.1, -0.3, -0.6. Moving first and
  // accelerating afterwards would give 0, -0.1, -0.3 instead.
  EXPECT_NEAR(path[3].y, -0.6f, 1e-6f);
  EXPECT_NEAR(path[3].x, 0.3f, 1e-6f);
}

TEST_F(PreviewTest, ShowsTheLineForItsDisplayTimeOfUnscaledTime) {
  preview.setDisplayTime(0.05f);
  world.setTimeScale(0.0f);  // unscaled time runs on
  EXPECT_FALSE(preview.visible());
  preview.predict(ball.position(), Vec3(0.0f, 0.0f, 10.0f), physics.gravity(), 0.0f);
  EXPECT_TRUE(preview.visible());
  // The float literal is deliberate in effect: 0.05f widened to double differs from 0.05 by more
  // than this comparison tolerates.
  EXPECT_DOUBLE_EQ(preview.visibleUntil(), world.time().unscaledTime + 0.05f);
  world.tick(0.03f);
  EXPECT_TRUE(preview.visible());
  // Two ticks add up to 0.06 s of unscaled time, past the 0.05 s display time, while the first
  // alone, at 0.03 s, was still inside it.
  world.tick(0.03f);
  EXPECT_FALSE(preview.visible());

  // With drawing on predict turned off, predict() still computes the path but leaves the line
  // hidden until show() is called.
  preview.setDrawOnPredict(false);
  preview.predict(ball.position(), Vec3(0.0f, 0.0f, 10.0f), physics.gravity(), 0.0f);
  EXPECT_FALSE(preview.visible());
  EXPECT_FALSE(preview.path().empty());
  preview.show();
  EXPECT_TRUE(preview.visible());
  preview.hide();
  EXPECT_FALSE(preview.visible());
}

// The preview's path as a raycast per step finds it: the flight stepped as predict() steps it,
// each step's segment cast on its own, up to the first hit or the water.
std::vector<Vec3> raycastPath(const PhysicsWorld& physics, const Node& self, const Vec3& start,
                              const Vec3& velocity, float dt, int limit) {
  std::vector<Vec3> path{start};
  Vec3 p = start, v = velocity;
  for (int i = 0; i < limit; ++i) {
    // Velocity first, then position, in the same order as predict(); any other order or grouping
    // could change the rounding and break the bitwise comparison.
    v += physics.gravity() * dt;
    Vec3 next = p + v * dt;
    const bool drowned = next.y < TrajectoryPreview::kWaterHeight;
    // Cuts the step at the water surface. From 0.3 above to 0.1 below, the fraction is 0.3 / 0.4 =
    // 0.75 of the step. A start already at or below the surface collapses the step to a single
    // point, which also keeps the division away from that case.
    if (drowned)
      next = p.y > TrajectoryPreview::kWaterHeight
                 ? lerpExact(p, next, (p.y - TrajectoryPreview::kWaterHeight) / (p.y - next.y))
                 : p;
    // Cast after the cut and before the water ends the path, so a collider above the surface wins
    // over the water and one beneath it is out of reach. Passing self leaves out the ball's own
    // collider.
    if (auto hit = physics.raycast(p, next, &self)) {
      path.push_back(hit->point);
      break;
    }
    if (drowned) {
      // A collapsed step adds nothing, so a point lying exactly on the surface is not stored
      // twice.
      if (next != p) path.push_back(next);
      break;
    }
    path.push_back(next);
    p = next;
  }
  return path;
}

// A crowded battle in small: soldiers (capsule triggers) on rolling decks (boxes), balls
// (spheres), walls turned every way, a scaled group, some of it switched off; the preview aimed
// every way over it, the crowd moving between aims. Each path is the one a raycast per step
// gives, to the last bit.
TEST_F(PreviewTest, CastsTheSamePathAsARaycastPerStep) {
  uint32_t seed = 7;
  auto next = [&seed](float lo, float hi) {
    // Unsigned arithmetic wraps, which the generator relies on. The top 24 bits fit a float
    // exactly, so dividing by 2^24 gives a fraction from 0 up to but not including 1.
    seed = seed * 1664525u + 1013904223u;
    return lo + (hi - lo) * static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
  };
  std::vector<Node*> decks;
  for (int d = 0; d < 6; ++d) {
    Node& deck = world.createNode("deck");
    // Braced lists evaluate left to right, so the draws go to x, y and z in a fixed order.
    deck.setPosition({next(-10.0f, 10.0f), next(-3.0f, 0.0f), next(8.0f, 32.0f)});
    deck.setEulerAngles({next(-8.0f, 8.0f), next(0.0f, 360.0f), next(-8.0f, 8.0f)});
    deck.addComponent<Collider>(ColliderShape::Box).setSize({4.0f, 1.0f, 10.0f});
    for (int s = 0; s < 30; ++s) {
      Node& soldier = world.createNode("soldier", &deck);
      soldier.setLocalPosition({next(-1.8f, 1.8f), 0.5f, next(-4.8f, 4.8f)});
      soldier.addComponent<Collider>(ColliderShape::Capsule)
          .setTrigger(true)
          .setCenter({0.0f, 0.9f, 0.0f})
          .setRadius(0.3f)
          .setHeight(1.8f);
      // Switches off soldiers 0, 11 and 22 on each deck, so both casts must treat inactive nodes
      // alike.
      if (s % 11 == 0) soldier.setActive(false);
    }
    decks.push_back(&deck);
  }
  Node& group = world.createNode("group");
  group.setLocalScale({1.5f, 0.7f, 1.2f});
  for (int i = 0; i < 60; ++i) {
    // Odd-numbered things hang under the unevenly scaled group, while shape goes by i % 3 and the
    // trigger flag by i % 5, so the scaled and unscaled halves each get every shape, both as
    // trigger and not.
    Node& n = world.createNode("thing", i % 2 ? &group : nullptr);
    n.setPosition({next(-15.0f, 15.0f), next(-4.0f, 8.0f), next(3.0f, 45.0f)});
    n.setEulerAngles({next(0.0f, 360.0f), next(0.0f, 360.0f), next(0.0f, 360.0f)});
    const ColliderShape shape = i % 3 == 0   ? ColliderShape::Sphere
                                : i % 3 == 1 ? ColliderShape::Box
                                             : ColliderShape::Capsule;
    n.addComponent<Collider>(shape)
        .setRadius(next(0.1f, 1.0f))
        .setSize({next(0.1f, 3.0f), next(0.1f, 3.0f), next(0.1f, 3.0f)})
        .setHeight(next(0.5f, 4.0f))
        .setDirection(i % 3)
        .setTrigger(i % 5 == 0);
  }

  int hits = 0;
  for (int aim = 0; aim < 200; ++aim) {
    // The decks roll between aims; the preview sees them where the frame has them.
    for (Node* deck : decks)
      deck->setEulerAngles({next(-8.0f, 8.0f), deck->eulerAngles().y, next(-8.0f, 8.0f)});
    world.tick(1.0f / 60.0f);
    const Vec3 velocity =
        platform::euler(next(-15.0f, 10.0f), next(-25.0f, 25.0f), 0.0f) * Vec3(0, 0, next(12, 26));
    preview.predict(ball.position(), velocity, physics.gravity(), 0.0f);
    // Step time and limit come from the preview itself, because a step derived from 0.98f need not
    // equal 0.02f to the last bit. Nothing moves between the two computations, so both see the
    // same scene.
    const std::vector<Vec3> expected = raycastPath(physics, ball, ball.position(), velocity,
                                                   preview.stepTime(), preview.iterationLimit());
    ASSERT_EQ(preview.path(), expected) << "aim " << aim;
    // A path cut at the water ends at kWaterHeight, so an end above it counts as a collider hit.
    hits += expected.back().y > TrajectoryPreview::kWaterHeight ? 1 : 0;
  }
  // Many aims end on something rather than in the water.
  EXPECT_GT(hits, 70);
}

}  // namespace
}  // namespace platform
