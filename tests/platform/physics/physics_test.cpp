#include "platform/physics/physics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/engine/world.h"
#include "support/case_name.h"

namespace platform {
namespace {

constexpr float kFrame = 1.0f / 60.0f;
constexpr float kStep = 0.02f;

// Keeps every contact it hears, with where the other side stood at that moment.
struct Listener : Component {
  void onTriggerContact(Collider& other) override {
    triggers.push_back(&other);
    otherAt.push_back(other.node().position());
  }
  void onCollisionContact(const Collision& c) override { collisions.push_back(c); }
  std::vector<Collider*> triggers;
  std::vector<Vec3> otherAt;
  std::vector<Collision> collisions;
};

class PhysicsTest : public ::testing::Test {
 protected:
  Node& make(const char* name, const Vec3& at, ColliderShape shape) {
    Node& n = world.createNode(name);
    n.setPosition(at);
    n.addComponent<Collider>(shape);
    n.addComponent<Listener>();
    return n;
  }
  Node& sphere(const char* name, const Vec3& at, float radius) {
    Node& n = make(name, at, ColliderShape::Sphere);
    collider(n).setRadius(radius);
    return n;
  }
  Node& box(const char* name, const Vec3& at, const Vec3& size) {
    Node& n = make(name, at, ColliderShape::Box);
    collider(n).setSize(size);
    return n;
  }
  static Rigidbody& dynamic(Node& n, bool gravity = true) {
    auto& rb = n.addComponent<Rigidbody>();
    rb.setUseGravity(gravity);
    return rb;
  }
  static Collider& collider(Node& n) { return *n.getComponent<Collider>(); }
  static Listener& heard(Node& n) { return *n.getComponent<Listener>(); }
  static Rigidbody& body(Node& n) { return *n.getComponent<Rigidbody>(); }
  void run(int frames, float dt = kFrame) {
    for (int i = 0; i < frames; ++i) world.tick(dt);
  }

  World world;
};

// --- contacts ---

struct FastFlight {
  float startZ;  // from -2.8 the ball is never inside the trigger at the end of a step
};

void PrintTo(const FastFlight& c, std::ostream* os) {
  *os << support::caseName("startZ", c.startZ);
}

class FastSphere : public PhysicsTest, public ::testing::WithParamInterface<FastFlight> {};

TEST_P(FastSphere, EntersAThinTriggerOnceAndOnlyOnce) {
  Node& gate = box("gate", Vec3(0.0f), Vec3(4.0f, 4.0f, 0.6f));
  collider(gate).setTrigger(true);
  Node& ball = sphere("ball", Vec3(0.0f, 0.0f, GetParam().startZ), 0.05f);
  dynamic(ball, false).setVelocity(Vec3(0.0f, 0.0f, 40.0f));

  run(20, kStep);

  EXPECT_GT(ball.position().z, 3.0f);
  EXPECT_EQ(heard(gate).triggers, std::vector<Collider*>{&collider(ball)});
  EXPECT_EQ(heard(ball).triggers, std::vector<Collider*>{&collider(gate)});
}

INSTANTIATE_TEST_SUITE_P(Phases, FastSphere,
                         ::testing::Values(FastFlight{-2.8f}, FastFlight{-3.0f},
                                           FastFlight{-3.15f}),
                         ::testing::PrintToStringParamName());

struct TweenedFlight {
  float duration;  // for 10 m
  float capsuleRadius;
};

void PrintTo(const TweenedFlight& c, std::ostream* os) {
  *os << support::caseName("duration", c.duration, "radius", c.capsuleRadius);
}

class TweenedBall : public PhysicsTest, public ::testing::WithParamInterface<TweenedFlight> {};

TEST_P(TweenedBall, KinematicSphereEntersKinematicCapsuleTrigger) {
  Node& captain = make("captain", Vec3(0.0f, 1.0f, 0.0f), ColliderShape::Capsule);
  collider(captain).setRadius(GetParam().capsuleRadius).setHeight(2.0f).setTrigger(true);
  Node& ball = sphere("enemyBall", Vec3(0.0f, 1.0f, -5.0f), 0.05f);
  ball.addComponent<Rigidbody>().setKinematic(true);
  world.tweens().play(
      Tween::move(ball, Vec3(0.0f, 1.0f, 5.0f), GetParam().duration).ease(Ease::Linear));

  run(static_cast<int>(GetParam().duration * 60.0f) + 30);

  EXPECT_FLOAT_EQ(ball.position().z, 5.0f);
  ASSERT_EQ(heard(captain).triggers, std::vector<Collider*>{&collider(ball)});
  EXPECT_EQ(heard(ball).triggers, std::vector<Collider*>{&collider(captain)});
  // Heard in the step that brought it in: at most one step's travel (two frames) past the entry.
  const float entry = -(GetParam().capsuleRadius + 0.05f);
  const float travel = 10.0f / GetParam().duration * 2.0f * kFrame;
  EXPECT_GE(heard(captain).otherAt[0].z, entry - 1e-4f);
  EXPECT_LE(heard(captain).otherAt[0].z, entry + travel);
}

INSTANTIATE_TEST_SUITE_P(Speeds, TweenedBall,
                         ::testing::Values(TweenedFlight{2.0f, 0.4f},    // 5 m/s
                                           TweenedFlight{0.25f, 0.1f}),  // 40 m/s, thin
                         ::testing::PrintToStringParamName());

struct Drop {
  float height;
  float speed;  // downwards at the start
  float thickness;
};

void PrintTo(const Drop& c, std::ostream* os) {
  *os << support::caseName("height", c.height, "speed", c.speed);
}

class BallOnBox : public PhysicsTest, public ::testing::WithParamInterface<Drop> {};

TEST_P(BallOnBox, DynamicBallHittingKinematicBoxIsReportedOnceOnBothSides) {
  const Drop d = GetParam();
  Node& deck = box("deck", Vec3(0.0f, -d.thickness / 2.0f, 0.0f), Vec3(6.0f, d.thickness, 6.0f));
  Node& ball = sphere("ball", Vec3(0.0f, d.height, 0.0f), 0.25f);
  dynamic(ball).setVelocity(Vec3(0.0f, -d.speed, 0.0f));

  run(120);

  const auto& ballSaw = heard(ball).collisions;
  const auto& deckSaw = heard(deck).collisions;
  ASSERT_EQ(ballSaw.size(), 1u);
  ASSERT_EQ(deckSaw.size(), 1u);
  EXPECT_EQ(ballSaw[0].collider, &collider(deck));
  EXPECT_EQ(ballSaw[0].node, &deck);
  EXPECT_EQ(ballSaw[0].rigidbody, nullptr);
  EXPECT_EQ(deckSaw[0].collider, &collider(ball));
  EXPECT_EQ(deckSaw[0].node, &ball);
  EXPECT_EQ(deckSaw[0].rigidbody, &body(ball));
  EXPECT_NEAR(ballSaw[0].point.y, 0.0f, 0.05f);
  EXPECT_EQ(ballSaw[0].point, deckSaw[0].point);
  // The deck sees the ball coming down at it; the ball sees the deck coming up.
  EXPECT_LT(deckSaw[0].relativeVelocity.y, -1.0f);
  EXPECT_EQ(ballSaw[0].relativeVelocity, -deckSaw[0].relativeVelocity);
  // And the ball stays on the deck rather than falling through it.
  EXPECT_NEAR(ball.position().y, 0.25f, 0.02f);
}

INSTANTIATE_TEST_SUITE_P(Drops, BallOnBox,
                         ::testing::Values(Drop{2.0f, 0.0f, 1.0f},    // falls onto a thick deck
                                           Drop{3.0f, 40.0f, 0.2f}),  // hurled at a thin one
                         ::testing::PrintToStringParamName());

TEST_F(PhysicsTest, FastBallStoppedByAWallDoesNotReachTheTriggerBehindIt) {
  Node& wall = box("wall", Vec3(0.0f), Vec3(4.0f, 4.0f, 0.2f));
  Node& gate = box("gate", Vec3(0.0f, 0.0f, 0.4f), Vec3(4.0f, 4.0f, 0.3f));
  collider(gate).setTrigger(true);
  Node& ball = sphere("ball", Vec3(0.0f, 0.0f, -1.0f), 0.1f);
  dynamic(ball, false).setVelocity(Vec3(0.0f, 0.0f, 40.0f));
  run(10, kStep);
  EXPECT_LT(ball.position().z, 0.0f);
  EXPECT_EQ(heard(wall).collisions.size(), 1u);
  EXPECT_TRUE(heard(gate).triggers.empty());
}

TEST_F(PhysicsTest, BallRestingOnADeckIsNotReportedAgain) {
  box("deck", Vec3(0.0f, -0.5f, 0.0f), Vec3(6.0f, 1.0f, 6.0f));
  Node& ball = sphere("ball", Vec3(0.0f, 0.5f, 0.0f), 0.25f);
  dynamic(ball);
  run(60);
  ASSERT_EQ(heard(ball).collisions.size(), 1u);
  run(120);
  EXPECT_EQ(heard(ball).collisions.size(), 1u);
}

struct Crossing {
  bool otherIsTrigger;
  size_t reports;
};

void PrintTo(const Crossing& c, std::ostream* os) {
  *os << support::caseName(c.otherIsTrigger ? "trigger" : "solid");
}

class KinematicPair : public PhysicsTest, public ::testing::WithParamInterface<Crossing> {};

TEST_P(KinematicPair, KinematicMeetsKinematicOnlyThroughATrigger) {
  Node& hull = box("hull", Vec3(0.0f), Vec3(2.0f));
  collider(hull).setTrigger(GetParam().otherIsTrigger);
  Node& ball = sphere("ball", Vec3(0.0f, 0.0f, -3.0f), 0.3f);
  ball.addComponent<Rigidbody>().setKinematic(true);
  for (int i = 0; i < 60; ++i) {
    ball.setPosition(ball.position() + Vec3(0.0f, 0.0f, 0.1f));
    world.tick(kStep);
  }
  EXPECT_EQ(heard(hull).triggers.size(), GetParam().reports);
  EXPECT_EQ(heard(ball).triggers.size(), GetParam().reports);
  EXPECT_TRUE(heard(hull).collisions.empty());
  EXPECT_TRUE(heard(ball).collisions.empty());
}

INSTANTIATE_TEST_SUITE_P(Kinds, KinematicPair,
                         ::testing::Values(Crossing{false, 0u}, Crossing{true, 1u}),
                         ::testing::PrintToStringParamName());

TEST_F(PhysicsTest, PairsEnteringInOneStepAreReportedInCreationOrder) {
  // Created in an order that is neither left to right nor right to left.
  Node& b = sphere("b", Vec3(0.4f, 0.0f, 0.0f), 0.3f);
  Node& a = sphere("a", Vec3(-0.4f, 0.0f, 0.0f), 0.3f);
  Node& c = sphere("c", Vec3(0.0f, 0.4f, 0.0f), 0.3f);
  for (Node* n : {&a, &b, &c}) collider(*n).setTrigger(true);
  Node& ball = sphere("ball", Vec3(0.0f), 0.3f);
  dynamic(ball, false);
  world.tick(kStep);
  EXPECT_EQ(heard(ball).triggers,
            (std::vector<Collider*>{&collider(b), &collider(a), &collider(c)}));
}

TEST_F(PhysicsTest, InactiveNodesTakeNoPartUntilActiveAgain) {
  Node& gate = box("gate", Vec3(0.0f), Vec3(2.0f));
  collider(gate).setTrigger(true);
  Node& ball = sphere("ball", Vec3(0.0f), 0.3f);
  dynamic(ball, false);
  gate.setActive(false);
  run(10, kStep);
  EXPECT_TRUE(heard(ball).triggers.empty());
  EXPECT_EQ(world.service<PhysicsWorld>().bodyCount(), 1u);
  gate.setActive(true);
  run(10, kStep);
  EXPECT_EQ(heard(ball).triggers, std::vector<Collider*>{&collider(gate)});
}

TEST_F(PhysicsTest, DestroyedNodesLeaveAtOnceAndTheirBodiesWithThem) {
  Node& gate = box("gate", Vec3(0.0f), Vec3(2.0f));
  collider(gate).setTrigger(true);
  Node& ball = sphere("ball", Vec3(0.0f, 0.0f, -3.0f), 0.3f);
  dynamic(ball, false).setVelocity(Vec3(0.0f, 0.0f, 5.0f));
  gate.destroy();  // removed at the end of the frame; until then it must not be touched
  run(60);
  EXPECT_TRUE(heard(ball).triggers.empty());
  EXPECT_EQ(world.service<PhysicsWorld>().bodyCount(), 1u);
  ball.destroy();
  world.tick(kFrame);
  EXPECT_EQ(world.service<PhysicsWorld>().bodyCount(), 0u);
}

// Destroys the other side's node and makes its own body kinematic on the first contact.
struct Spoiler : Component {
  void onTriggerContact(Collider& other) override {
    other.node().destroy();
    if (auto* rb = node().getComponent<Rigidbody>()) rb->setKinematic(true);
    ++calls;
  }
  int calls = 0;
};

// Counts into the test, so that the count outlives a destroyed node.
struct Tally : Component {
  explicit Tally(int& count) : count(count) {}
  void onTriggerContact(Collider&) override { ++count; }
  int& count;
};

TEST_F(PhysicsTest, HandlersMayDestroyTheOtherSideAndSwitchKinematic) {
  Node& gate = box("gate", Vec3(0.0f), Vec3(2.0f));
  collider(gate).setTrigger(true);
  gate.addComponent<Rigidbody>();  // dynamic, so that switching it counts
  body(gate).setUseGravity(false);
  auto& spoiler = gate.addComponent<Spoiler>();
  Node& ball = sphere("ball", Vec3(0.0f), 0.3f);
  dynamic(ball, false);
  int ballHeard = 0;
  ball.addComponent<Tally>(ballHeard);
  world.tick(kStep);
  EXPECT_EQ(spoiler.calls, 1);
  EXPECT_EQ(ballHeard, 0);  // its node was destroyed before its turn
  EXPECT_TRUE(body(gate).isKinematic());
  run(5, kStep);
  EXPECT_EQ(spoiler.calls, 1);
}

// --- forces and motion ---

struct ForceCase {
  ForceMode mode;
  Vec3 expected;  // Δv of a 2 kg body after a force of (10, 0, 4) and one step
};

void PrintTo(const ForceCase& c, std::ostream* os) {
  *os << (c.mode == ForceMode::Force     ? "Force"
          : c.mode == ForceMode::Impulse ? "Impulse"
                                         : "VelocityChange");
}

class ForceModes : public PhysicsTest, public ::testing::WithParamInterface<ForceCase> {};

TEST_P(ForceModes, ChangeVelocityByTheirRule) {
  Node& ball = sphere("ball", Vec3(0.0f), 0.3f);
  Rigidbody& rb = dynamic(ball, false);
  rb.setMass(2.0f);
  rb.addForce(Vec3(10.0f, 0.0f, 4.0f), GetParam().mode);
  world.tick(kStep);
  const Vec3 v = rb.velocity();
  EXPECT_NEAR(v.x, GetParam().expected.x, 1e-5f);
  EXPECT_NEAR(v.z, GetParam().expected.z, 1e-5f);
  world.tick(kStep);  // a force acts over one step only
  EXPECT_EQ(rb.velocity(), v);
  EXPECT_NEAR(ball.position().x, v.x * 2.0f * kStep, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(Modes, ForceModes,
                         ::testing::Values(ForceCase{ForceMode::Force, Vec3(0.1f, 0.0f, 0.04f)},
                                           ForceCase{ForceMode::Impulse, Vec3(5.0f, 0.0f, 2.0f)},
                                           ForceCase{ForceMode::VelocityChange,
                                                     Vec3(10.0f, 0.0f, 4.0f)}),
                         ::testing::PrintToStringParamName());

struct Blast {
  Vec3 body;  // node position; the collider's centre sits 1 m above it
  float upwards;
  Vec3 expected;  // Δv for force 8, radius 10, mass 2, impulse mode
};

void PrintTo(const Blast& c, std::ostream* os) {
  *os << support::caseName("body", c.body.x, c.body.y, c.body.z, "upwards", c.upwards);
}

class Explosion : public PhysicsTest, public ::testing::WithParamInterface<Blast> {};

TEST_P(Explosion, PushesByDistanceFromTheBodyCentre) {
  Node& ball = sphere("ball", GetParam().body, 0.3f);
  collider(ball).setCenter(Vec3(0.0f, 1.0f, 0.0f));
  Rigidbody& rb = dynamic(ball, false);
  rb.setMass(2.0f);
  rb.addExplosionForce(8.0f, Vec3(0.0f, 1.0f, 0.0f), 10.0f, GetParam().upwards, ForceMode::Impulse);
  const Vec3 v = rb.velocity();
  EXPECT_NEAR(v.x, GetParam().expected.x, 1e-5f);
  EXPECT_NEAR(v.y, GetParam().expected.y, 1e-5f);
  EXPECT_NEAR(v.z, GetParam().expected.z, 1e-5f);
}

const float kTilt = 1.0f / std::sqrt(26.0f);  // normalize(5, 1, 0) = (5, 1, 0) · kTilt

INSTANTIATE_TEST_SUITE_P(
    Distances, Explosion,
    ::testing::Values(Blast{Vec3(0.0f), 1.0f, Vec3(0.0f, 4.0f, 0.0f)},  // at the centre
                      Blast{Vec3(0.0f), 0.0f, Vec3(0.0f)},  // at the centre, no way to push
                      Blast{Vec3(5.0f, 0.0f, 0.0f), 0.0f, Vec3(2.0f, 0.0f, 0.0f)},  // half way
                      Blast{Vec3(5.0f, 0.0f, 0.0f), 1.0f, Vec3(10.0f, 2.0f, 0.0f) * kTilt},
                      Blast{Vec3(0.0f, 0.0f, -10.0f), 0.0f, Vec3(0.0f)},  // at the edge
                      Blast{Vec3(10.5f, 0.0f, 0.0f), 1.0f, Vec3(0.0f)}),  // beyond it
    ::testing::PrintToStringParamName());

TEST_F(PhysicsTest, BodySwitchedFromKinematicToDynamicFallsFromRest) {
  Node& ball = sphere("ball", Vec3(0.0f, 10.0f, 0.0f), 0.3f);
  Rigidbody& rb = ball.addComponent<Rigidbody>();
  rb.setKinematic(true);
  for (int i = 0; i < 10; ++i) {  // carried around, and told to move, while kinematic
    ball.setPosition(ball.position() + Vec3(0.2f, 0.0f, 0.0f));
    rb.setVelocity(Vec3(0.0f, 0.0f, 30.0f));
    world.tick(kStep);
  }
  const Vec3 start = ball.position();
  rb.setKinematic(false);
  const int n = 25;
  run(n, kStep);
  const float g = world.service<PhysicsWorld>().gravity().y;
  EXPECT_NEAR(rb.velocity().y, g * kStep * n, 1e-4f);
  EXPECT_NEAR(rb.velocity().x, 0.0f, 1e-6f);
  EXPECT_NEAR(rb.velocity().z, 0.0f, 1e-6f);
  // Semi-implicit Euler: the drop after n steps is g·dt²·n(n+1)/2.
  EXPECT_NEAR(ball.position().y - start.y, g * kStep * kStep * n * (n + 1) / 2.0f, 1e-4f);
  EXPECT_NEAR(ball.position().x, start.x, 1e-5f);
}

TEST_F(PhysicsTest, DragSlowsByItsFactorEachStep) {
  Node& ball = sphere("ball", Vec3(0.0f), 0.3f);
  Rigidbody& rb = dynamic(ball, false);
  rb.setDrag(5.0f);
  rb.setVelocity(Vec3(10.0f, 0.0f, 0.0f));
  run(3, kStep);
  EXPECT_NEAR(rb.velocity().x, 10.0f * 0.9f * 0.9f * 0.9f, 1e-4f);
}

TEST_F(PhysicsTest, MovingParentDoesNotDragADynamicChild) {
  Node& raft = world.createNode("raft");
  Node& ball = sphere("ball", Vec3(1.0f, 2.0f, 3.0f), 0.3f);
  ball.setParent(&raft);
  dynamic(ball, false);
  world.tick(kStep);  // the body starts where its node stands at its first step
  for (int i = 0; i < 30; ++i) {
    raft.setPosition(raft.position() + Vec3(0.5f, 0.0f, 0.0f));
    raft.setEulerAngles(Vec3(0.0f, 3.0f * static_cast<float>(i), 0.0f));
    world.tick(kStep);
  }
  EXPECT_NEAR(distance(ball.position(), Vec3(1.0f, 2.0f, 3.0f)), 0.0f, 1e-4f);
}

TEST_F(PhysicsTest, DynamicBodyMovedByTheGameIsTeleported) {
  Node& ball = sphere("ball", Vec3(0.0f), 0.3f);
  Rigidbody& rb = dynamic(ball, false);
  rb.setVelocity(Vec3(0.0f, 0.0f, 1.0f));
  run(5, kStep);
  ball.setPosition(Vec3(7.0f, 0.0f, 0.0f));
  world.tick(kStep);
  EXPECT_NEAR(distance(ball.position(), Vec3(7.0f, 0.0f, kStep)), 0.0f, 1e-5f);
  EXPECT_NEAR(rb.velocity().z, 1.0f, 1e-6f);
}

TEST_F(PhysicsTest, RigidbodyWithoutColliderStillFalls) {
  Node& crate = world.createNode("crate");
  Rigidbody& rb = crate.addComponent<Rigidbody>();
  run(10, kStep);
  EXPECT_NEAR(rb.velocity().y, -9.81f * kStep * 10.0f, 1e-4f);
  EXPECT_LT(crate.position().y, 0.0f);
}

// --- queries ---

struct RayCase {
  ColliderShape shape;
  int direction;   // capsule axis
  float scale;     // uniform node scale
  float distance;  // along the ray from x = -10 towards +x, or < 0 for a miss
};

void PrintTo(const RayCase& c, std::ostream* os) {
  *os << support::caseName((c.shape == ColliderShape::Sphere ? "Sphere"
                            : c.shape == ColliderShape::Box  ? "Box"
                                                             : "Capsule"),
                           "axis", c.direction, "scale", c.scale);
}

class Raycast : public PhysicsTest, public ::testing::WithParamInterface<RayCase> {};

TEST_P(Raycast, FindsTheSurfaceOfEachShape) {
  const RayCase r = GetParam();
  Node& target = make("target", Vec3(0.0f, 0.0f, 0.0f), r.shape);
  target.setLocalScale(Vec3(r.scale));
  // radius 0.5, box 2 × 1 × 1, capsule 3 long with caps.
  collider(target)
      .setRadius(0.5f)
      .setSize(Vec3(2.0f, 1.0f, 1.0f))
      .setHeight(3.0f)
      .setDirection(r.direction);
  const auto hit =
      world.service<PhysicsWorld>().raycast(Vec3(-10.0f, 0.2f, 0.0f), Vec3(10.0f, 0.2f, 0.0f));
  if (r.distance < 0.0f) {
    EXPECT_FALSE(hit.has_value());
    return;
  }
  ASSERT_TRUE(hit.has_value());
  EXPECT_EQ(hit->node, &target);
  EXPECT_EQ(hit->collider, &collider(target));
  EXPECT_NEAR(hit->distance, r.distance, 1e-4f);
  EXPECT_NEAR(hit->point.x, -10.0f + r.distance, 1e-4f);
  EXPECT_NEAR(glm::length(hit->normal), 1.0f, 1e-4f);
  EXPECT_LT(hit->normal.x, 0.0f);
}

const float kSphereAt = 10.0f - std::sqrt(0.25f - 0.04f);
const float kSphereScaledAt = 10.0f - std::sqrt(1.0f - 0.04f);

INSTANTIATE_TEST_SUITE_P(
    Shapes, Raycast,
    ::testing::Values(RayCase{ColliderShape::Sphere, 1, 1.0f, kSphereAt},
                      RayCase{ColliderShape::Sphere, 1, 2.0f, kSphereScaledAt},
                      RayCase{ColliderShape::Box, 1, 1.0f, 9.0f},
                      RayCase{ColliderShape::Box, 1, 0.3f, -1.0f},  // 0.3 × 1 m: below the ray
                      RayCase{ColliderShape::Capsule, 0, 1.0f, 8.5f + (0.5f - std::sqrt(0.21f))},
                      RayCase{ColliderShape::Capsule, 1, 1.0f, 9.5f},  // the side, across the axis
                      RayCase{ColliderShape::Capsule, 2, 2.0f, kSphereScaledAt}),
    ::testing::PrintToStringParamName());

TEST_F(PhysicsTest, RaycastSkipsIgnoredTriggerAndEnclosingColliders) {
  PhysicsWorld& physics = world.service<PhysicsWorld>();
  Node& shell = sphere("shell", Vec3(0.0f), 2.0f);  // holds the ray's start
  Node& own = sphere("own", Vec3(3.0f, 0.0f, 0.0f), 0.5f);
  Node& mist = box("mist", Vec3(5.0f, 0.0f, 0.0f), Vec3(1.0f));
  collider(mist).setTrigger(true);
  Node& wall = box("wall", Vec3(8.0f, 0.0f, 0.0f), Vec3(1.0f));
  const Vec3 from(0.0f), to(20.0f, 0.0f, 0.0f);

  EXPECT_EQ(physics.raycast(from, to)->node, &own);
  EXPECT_EQ(physics.raycast(from, to, &own)->node, &mist);
  EXPECT_EQ(physics.raycast(from, to, &own, false)->node, &wall);
  EXPECT_FALSE(physics.raycast(from, Vec3(7.0f, 0.0f, 0.0f), &own, false).has_value());
  shell.setActive(false);
  EXPECT_EQ(physics.raycast(Vec3(-5.0f, 0.0f, 0.0f), to, &own, false)->node, &wall);
}

TEST_F(PhysicsTest, RaycastSeesNodesWhereTheyStandAtTheFirstQueryOfAFrame) {
  PhysicsWorld& physics = world.service<PhysicsWorld>();
  Node& wall = box("wall", Vec3(0.0f, 0.0f, 5.0f), Vec3(1.0f));
  const Vec3 from(0.0f), to(0.0f, 0.0f, 10.0f);
  ASSERT_TRUE(physics.raycast(from, to).has_value());  // made this frame: seen at once
  run(3);
  wall.setPosition(Vec3(0.0f, 0.0f, 3.0f));
  world.tick(0.001f);  // a frame without a physics step
  const auto hit = physics.raycast(from, to);
  ASSERT_TRUE(hit.has_value());
  EXPECT_NEAR(hit->distance, 2.5f, 1e-4f);
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

// Two kinematic triggers that cross each other meet, unless their layers are ignored.
// The aim preview casts rays between steps, and each first query of a frame brings the bodies up
// to date with their nodes. That must change nothing: a kinematic deck lifted and then left
// still must be seen at rest by the solver either way, and so carry its ball the same way.
TEST(PhysicsQueries, RaycastsBetweenStepsChangeNothing) {
  auto play = [](bool query) {
    World world;
    Node& deck = world.createNode("deck");
    deck.setPosition({0.0f, -0.5f, 0.0f});
    deck.addComponent<Collider>(ColliderShape::Box).setSize({6.0f, 1.0f, 6.0f});
    Node& ball = world.createNode("ball");
    ball.setPosition({0.0f, 0.25f, 0.0f});
    ball.addComponent<Collider>(ColliderShape::Sphere).setRadius(0.25f);
    ball.addComponent<Rigidbody>();
    PhysicsWorld& physics = world.service<PhysicsWorld>();
    std::vector<Vec3> path;
    for (int frame = 0; frame < 240; ++frame) {
      // Lifted at 1.2 m/s for half a second, then left where it is.
      if (frame >= 60 && frame < 90) deck.setPosition({0.0f, -0.5f + 0.02f * (frame - 59), 0.0f});
      if (query) physics.raycast({5.0f, 5.0f, 5.0f}, {5.0f, 4.0f, 5.0f});
      world.tick(kFrame);
      path.push_back(ball.position());
    }
    return path;
  };
  const std::vector<Vec3> quiet = play(false);
  const std::vector<Vec3> queried = play(true);
  ASSERT_EQ(quiet.size(), queried.size());
  for (size_t i = 0; i < quiet.size(); ++i) ASSERT_EQ(queried[i], quiet[i]) << "frame " << i;
  // The ball rode up with the deck and rests on it.
  EXPECT_NEAR(quiet.back().y, 0.25f + 0.6f, 0.02f);
}

TEST(PhysicsLayers, IgnoredLayersNeverMeet) {
  for (const bool ignored : {false, true}) {
    World world;
    auto& physics = world.service<PhysicsWorld>();
    if (ignored) physics.ignoreLayers(1, 1);
    struct Counter : Component {
      void onTriggerContact(Collider&) override { ++contacts; }
      int contacts = 0;
    };
    Node& a = world.createNode("a");
    a.addComponent<Rigidbody>().setKinematic(true);
    a.addComponent<Collider>(ColliderShape::Sphere).setTrigger(true).setLayer(1);
    auto& heard = a.addComponent<Counter>();
    Node& b = world.createNode("b");
    b.setPosition({5, 0, 0});
    b.addComponent<Rigidbody>().setKinematic(true);
    b.addComponent<Collider>(ColliderShape::Sphere).setTrigger(true).setLayer(1);
    for (int i = 0; i < 10; ++i) world.tick(0.02f);
    b.setPosition({0.2f, 0, 0});
    for (int i = 0; i < 5; ++i) world.tick(0.02f);
    EXPECT_EQ(heard.contacts, ignored ? 0 : 1) << (ignored ? "ignored" : "default");
    EXPECT_EQ(physics.layersMeet(1, 1), !ignored);
    EXPECT_TRUE(physics.layersMeet(0, 1));
  }
}

// A body carried fast enough to pass another between two steps is found by its sweep, and the
// sweep too leaves ignored layers alone (soldiers carried by their boats cross each other).
TEST(PhysicsLayers, FastBodiesSweptPastEachOtherMeetOnlyWhenTheirLayersDo) {
  for (const bool ignored : {false, true}) {
    World world;
    auto& physics = world.service<PhysicsWorld>();
    if (ignored) physics.ignoreLayers(1, 2);
    struct Counter : Component {
      void onTriggerContact(Collider&) override { ++contacts; }
      int contacts = 0;
    };
    Node& a = world.createNode("a");
    a.addComponent<Rigidbody>().setKinematic(true);
    a.addComponent<Collider>(ColliderShape::Sphere).setTrigger(true).setRadius(0.25f).setLayer(1);
    auto& heard = a.addComponent<Counter>();
    Node& b = world.createNode("b");
    b.setPosition({-7.1f, 0, 0});
    b.addComponent<Rigidbody>().setKinematic(true);
    b.addComponent<Collider>(ColliderShape::Sphere).setRadius(0.25f).setLayer(2);
    // 2 m a step: it stands 1.1 m short of a, then 0.9 m past it, and never touches it at rest.
    for (int i = 0; i < 7; ++i) {
      b.setPosition(b.position() + Vec3(2.0f, 0, 0));
      world.tick(0.02f);
    }
    EXPECT_EQ(heard.contacts, ignored ? 0 : 1) << (ignored ? "ignored" : "default");
  }
}

}  // namespace
}  // namespace platform
