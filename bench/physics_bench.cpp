// The physics: what our PhysicsWorld costs on top of Bullet at the game's peak (against Bullet
// alone set up as well as it allows), and how its step and the battle's supervision sweep grow
// with the number of soldiers.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "actors/enemy_npc.h"
#include "actors/ship.h"
#include "core/game_state.h"
#include "level/spawner.h"
#include "peak_battle.h"
#include "platform/engine/node.h"
#include "platform/engine/world.h"
#include "platform/physics/physics.h"
#include "platform/physics/physics_settings.h"

namespace {

using platform::Collider;
using platform::ColliderShape;
using platform::Node;
using platform::PhysicsWorld;
using platform::Quat;
using platform::Rigidbody;
using platform::Vec3;
using platform::World;
using Clock = std::chrono::steady_clock;

constexpr float kStep = 0.02f;  // the world's fixed physics step

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The median of the values, reordering them.
double median(std::vector<double>& values) {
  const auto mid = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), mid, values.end());
  return *mid;
}

// --- Bullet on its own, mirroring the engine's bodies ---

// Bullet's settings as the engine makes them, so that the mirror tests the same pairs, sweeps
// the same bodies and solves with the same slop.
using platform::detail::kBoundsPrediction;
using platform::detail::kBoxMargin;
using platform::detail::kGroupDynamic;
using platform::detail::kGroupKinematicSolid;
using platform::detail::kGroupKinematicTrigger;
using platform::detail::kLinearSlop;
using platform::detail::kMaskAll;
using platform::detail::kMaskKinematicSolid;
using platform::detail::kMinExtent;
using platform::detail::kSweepShare;

btVector3 toBt(const Vec3& v) { return {v.x, v.y, v.z}; }
btQuaternion toBt(const Quat& q) { return {q.x, q.y, q.z, q.w}; }
float maxAbs(float a, float b) { return std::max(std::fabs(a), std::fabs(b)); }

// One collider taking part in the step, read from its node and components.
struct BodyCopy {
  const Node* node = nullptr;
  uint64_t sequence = 0;  // the collider's
  int layer = 0;
  bool dynamic = false;
  bool trigger = false;
  ColliderShape kind = ColliderShape::Sphere;
  Vec3 extents{0.0f};  // box: half extents; sphere: (r, 0, 0); capsule: (r, half segment, axis)
  float mass = 0.0f;
  btTransform placement = btTransform::getIdentity();
  btVector3 velocity{0, 0, 0};
  btVector3 angularVelocity{0, 0, 0};

  bool sameBuild(const BodyCopy& o) const {
    return layer == o.layer && dynamic == o.dynamic && trigger == o.trigger && kind == o.kind &&
           extents == o.extents && mass == o.mass;
  }
};

void measureShape(BodyCopy& b, const Collider& c, const Vec3& scale) {
  b.kind = c.shape();
  switch (b.kind) {
    case ColliderShape::Sphere:
      b.extents.x =
          std::max(kMinExtent, c.radius() * std::max(maxAbs(scale.x, scale.y), std::fabs(scale.z)));
      break;
    case ColliderShape::Box:
      b.extents = glm::max(glm::abs(c.size() * scale) * 0.5f, Vec3(kMinExtent));
      break;
    case ColliderShape::Capsule: {
      const int axis = std::clamp(c.direction(), 0, 2);
      const float r =
          std::max(kMinExtent, c.radius() * maxAbs(scale[(axis + 1) % 3], scale[(axis + 2) % 3]));
      b.extents = {r, std::max(0.0f, 0.5f * c.height() * std::fabs(scale[axis]) - r),
                   static_cast<float>(axis)};
      break;
    }
  }
}

// A node's world placement worked out from the local values up the chain, as Node does it, but
// without reading (and so filling) the node's cache: placing the bodies is the engine's work
// and must be timed in its step, not done for it here.
struct Walked {
  Vec3 position;
  Quat rotation;
  Vec3 scale;
};
Walked walk(const Node& n) {
  if (!n.parent()) return {n.localPosition(), n.localRotation(), n.localScale()};
  const Walked p = walk(*n.parent());
  Vec3 at = n.localPosition();
  for (const Node* a = n.parent(); a; a = a->parent())
    at = a->localPosition() + a->localRotation() * (a->localScale() * at);
  return {at, glm::normalize(p.rotation * n.localRotation()), p.scale * n.localScale()};
}

// The bodies the engine is about to step, as the public components describe them: every collider
// of an active node, dynamic when its node's Rigidbody moves it, with the velocity that body
// takes into the step (gravity and drag applied).
std::vector<BodyCopy> copyBodies(World& world, const PhysicsWorld& physics) {
  std::vector<Collider*> colliders;
  world.findAll(colliders);
  std::vector<BodyCopy> out;
  out.reserve(colliders.size());
  for (Collider* c : colliders) {
    const Node& n = c->node();
    if (!n.activeInHierarchy() || n.destroyed() || c->dead()) continue;
    BodyCopy b;
    b.node = &n;
    b.sequence = c->sequence();
    b.layer = c->layer();
    b.trigger = c->isTrigger();
    const Rigidbody* rb = c->attachedRigidbody();
    b.dynamic = rb && !rb->isKinematic() && rb->collider() == c;
    const Walked w = walk(n);
    measureShape(b, *c, w.scale);
    b.placement =
        btTransform(toBt(w.rotation), toBt(w.position + w.rotation * (c->center() * w.scale)));
    if (b.dynamic) {
      b.mass = rb->mass();
      Vec3 v = rb->velocity();
      if (rb->useGravity()) v += physics.gravity() * kStep;
      v *= std::max(0.0f, 1.0f - rb->drag() * kStep);
      b.velocity = toBt(v);
      b.angularVelocity = toBt(rb->angularVelocity());
    }
    out.push_back(b);
  }
  return out;
}

struct Mirrored {
  BodyCopy copy;
  std::unique_ptr<btCollisionShape> shape;
  std::unique_ptr<btRigidBody> object;
  bool present = false;
  bool wasStill = false;  // a kinematic body that did not move in the last step
};

const BodyCopy& copyOf(const btBroadphaseProxy* p) {
  return *static_cast<const BodyCopy*>(
      static_cast<const btCollisionObject*>(p->m_clientObject)->getUserPointer());
}

// The pairs the engine lets through: groups and masks, never one node with itself, and only
// layers that meet.
struct MirrorFilter : btOverlapFilterCallback {
  std::array<uint32_t, 32> ignored{};
  bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override {
    if (!(a->m_collisionFilterGroup & b->m_collisionFilterMask) ||
        !(b->m_collisionFilterGroup & a->m_collisionFilterMask))
      return false;
    const BodyCopy& x = copyOf(a);
    const BodyCopy& y = copyOf(b);
    return x.node != y.node && !(ignored[static_cast<size_t>(x.layer)] & (1u << y.layer));
  }
};

// A Bullet world of the kind the engine keeps (same broadphase, dispatcher and solver), kept in
// step with the engine's bodies: before each step it takes their placements and velocities, so
// that its kinematic bodies move as the engine's do and its pair cache and contact manifolds are
// as warm. Bodies enter in the order the engine's do and leave when theirs leave.
//
// Set up the fair way (what a peer using Bullet alone would do for this scene), a kinematic body
// that stood still for this step and the one before sleeps: Bullet then neither refreshes its
// bounds nor works out its velocity, and does not test it against another sleeping body. A body
// that moves is woken. Dynamic bodies never sleep (nor do the engine's). The plain set-up keeps
// every body awake and every bound refreshed, as Bullet does by default.
class BulletMirror {
 public:
  BulletMirror(const PhysicsWorld& physics, bool fair) : fair_(fair) {
    for (int a = 0; a < 32; ++a)
      for (int b = 0; b < 32; ++b)
        if (!physics.layersMeet(a, b)) filter_.ignored[static_cast<size_t>(a)] |= 1u << b;
    world_.setGravity(btVector3(0, 0, 0));
    world_.getPairCache()->setOverlapFilterCallback(&filter_);
    world_.getSolverInfo().m_linearSlop = kLinearSlop;
    world_.setForceUpdateAllAabbs(!fair);
    broadphase_.m_prediction = kBoundsPrediction;
  }
  ~BulletMirror() {
    for (auto& [sequence, m] : bodies_)
      if (m->object) world_.removeRigidBody(m->object.get());
  }
  BulletMirror(const BulletMirror&) = delete;
  BulletMirror& operator=(const BulletMirror&) = delete;

  void sync(const std::vector<BodyCopy>& copies) {
    for (auto& [sequence, m] : bodies_) m->present = false;
    for (const BodyCopy& c : copies) {
      auto& slot = bodies_[c.sequence];
      if (!slot) slot = std::make_unique<Mirrored>();
      Mirrored& m = *slot;
      m.present = true;
      const bool entering = !m.object || !m.copy.sameBuild(c);
      m.copy = c;
      if (entering) build(m);
      btRigidBody& o = *m.object;
      if (c.dynamic) {
        o.setWorldTransform(c.placement);
        o.setInterpolationWorldTransform(c.placement);
        o.setLinearVelocity(c.velocity);
        o.setAngularVelocity(c.angularVelocity);
        continue;
      }
      const bool still = !entering && o.getWorldTransform() == c.placement;
      if (!still) o.setWorldTransform(c.placement);
      if (entering) o.setInterpolationWorldTransform(c.placement);
      if (fair_) {
        const bool resting = still && m.wasStill;
        if (resting != (o.getActivationState() == ISLAND_SLEEPING))
          o.forceActivationState(resting ? ISLAND_SLEEPING : DISABLE_DEACTIVATION);
      }
      m.wasStill = still;
    }
    std::erase_if(bodies_, [this](auto& entry) {
      if (entry.second->present) return false;
      world_.removeRigidBody(entry.second->object.get());
      return true;
    });
  }
  void step() { world_.stepSimulation(kStep, 0, kStep); }
  size_t bodyCount() const { return static_cast<size_t>(world_.getNumCollisionObjects()); }

 private:
  void build(Mirrored& m) {
    if (m.object) world_.removeRigidBody(m.object.get());
    m.wasStill = false;
    const BodyCopy& b = m.copy;
    const Vec3& e = b.extents;
    float minExtent = e.x;
    switch (b.kind) {
      case ColliderShape::Sphere:
        m.shape = std::make_unique<btSphereShape>(e.x);
        break;
      case ColliderShape::Box: {
        minExtent = std::min({e.x, e.y, e.z});
        auto box = std::make_unique<btBoxShape>(toBt(e));
        box->setMargin(std::min(kBoxMargin, 0.5f * minExtent));
        m.shape = std::move(box);
        break;
      }
      case ColliderShape::Capsule:
        if (e.z == 0.0f) {
          m.shape = std::make_unique<btCapsuleShapeX>(e.x, 2.0f * e.y);
        } else if (e.z == 2.0f) {
          m.shape = std::make_unique<btCapsuleShapeZ>(e.x, 2.0f * e.y);
        } else {
          m.shape = std::make_unique<btCapsuleShape>(e.x, 2.0f * e.y);
        }
        break;
    }
    btVector3 inertia(0, 0, 0);
    if (b.dynamic) m.shape->calculateLocalInertia(b.mass, inertia);
    m.object = std::make_unique<btRigidBody>(btRigidBody::btRigidBodyConstructionInfo(
        b.dynamic ? b.mass : 0.0f, nullptr, m.shape.get(), inertia));
    btRigidBody& o = *m.object;
    o.setUserPointer(&m.copy);
    int flags = o.getCollisionFlags();
    if (!b.dynamic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    if (b.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    o.setCollisionFlags(flags);
    if (b.dynamic) {
      o.setCcdMotionThreshold(b.trigger ? 0.0f : kSweepShare * minExtent);
      o.setCcdSweptSphereRadius(0.9f * minExtent);
    }
    o.setFlags(o.getFlags() | BT_DISABLE_WORLD_GRAVITY);
    o.setGravity(btVector3(0, 0, 0));
    o.forceActivationState(DISABLE_DEACTIVATION);
    const int group = b.dynamic   ? kGroupDynamic
                      : b.trigger ? kGroupKinematicTrigger
                                  : kGroupKinematicSolid;
    const int mask = !b.dynamic && !b.trigger ? kMaskKinematicSolid : kMaskAll;
    world_.addRigidBody(&o, group, mask);
  }

  bool fair_;
  btDefaultCollisionConfiguration config_;
  btCollisionDispatcher dispatcher_{&config_};
  btDbvtBroadphase broadphase_;
  btSequentialImpulseConstraintSolver solver_;
  btDiscreteDynamicsWorld world_{&dispatcher_, &broadphase_, &solver_, &config_};
  MirrorFilter filter_;
  // By collider sequence, the order the engine adds bodies in.
  std::map<uint64_t, std::unique_ptr<Mirrored>> bodies_;
};

// Each physics step of the level-62 battle's densest window (8 s to 18 s, peak_battle.h), against
// Bullet stepping a mirror of the same bodies at the same moment, set up the fair way; the plain
// set-up is reported beside it. The mirrors follow the engine through the last half second of
// the warm-up, so that they are as warm as the engine when the timing starts.
void BM_PeakBattlePhysicsStep(benchmark::State& state) {
  auto world = bench::peakBattle(bench::kDenseFrom - 0.5);
  PhysicsWorld& physics = world->service<PhysicsWorld>();
  const std::function<void(float)> engineStep = world->stages().physicsStep;
  BulletMirror fair(physics, true);
  BulletMirror plain(physics, false);

  // The median of the per-step ratios shrugs off a step slowed by something else on the machine.
  std::vector<double> ratios;
  bench::FrameTimes engineTimes, bulletTimes;
  double engineSeconds = 0.0, bulletSeconds = 0.0, plainSeconds = 0.0, bodies = 0.0;
  double engineThisFrame = 0.0;
  int stepsThisFrame = 0, mismatches = 0;
  bool timing = false;
  world->stages().physicsStep = [&](float dt) {
    const std::vector<BodyCopy> copies = copyBodies(*world, physics);
    fair.sync(copies);
    plain.sync(copies);
    const auto t0 = Clock::now();
    engineStep(dt);
    const double engine = secondsSince(t0);
    const auto t1 = Clock::now();
    fair.step();
    const double bullet = secondsSince(t1);
    const auto t2 = Clock::now();
    plain.step();
    const double plainBullet = secondsSince(t2);
    if (!timing) return;
    if (fair.bodyCount() != physics.bodyCount()) ++mismatches;
    bodies += static_cast<double>(physics.bodyCount());
    engineSeconds += engine;
    bulletSeconds += bullet;
    plainSeconds += plainBullet;
    engineTimes.add(engine);
    bulletTimes.add(bullet);
    ratios.push_back(engine / bullet);
    engineThisFrame += engine;
    ++stepsThisFrame;
  };
  for (int i = 0; i < 30; ++i) {
    bench::keepCaptainAlive();
    world->tick(1.0f / 60.0f);
  }

  timing = true;
  for (auto _ : state) {
    engineThisFrame = 0.0;
    stepsThisFrame = 0;
    while (stepsThisFrame == 0) {
      bench::keepCaptainAlive();
      world->tick(1.0f / 60.0f);
    }
    state.SetIterationTime(engineThisFrame / stepsThisFrame);
  }
  world->stages().physicsStep = engineStep;

  if (mismatches > 0) state.SkipWithError("the mirror and the engine hold different bodies");
  const auto steps = static_cast<double>(ratios.size());
  state.counters["bodies"] = bodies / steps;
  state.counters["engine_us"] = engineSeconds / steps * 1e6;
  state.counters["bullet_us"] = bulletSeconds / steps * 1e6;
  state.counters["ratio"] = engineSeconds / bulletSeconds;
  state.counters["step_ratio"] = median(ratios);
  state.counters["plain_bullet_us"] = plainSeconds / steps * 1e6;
  state.counters["plain_ratio"] = engineSeconds / plainSeconds;
  engineTimes.report(state, "engine_");
  bulletTimes.report(state, "bullet_");
  world.reset();
  game::resetGameState();
}
// 500 steps: the battle from 8 s to 18 s, all three ships and their boats out.
BENCHMARK(BM_PeakBattlePhysicsStep)
    ->UseManualTime()
    ->Iterations(500)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->ComputeStatistics("max", bench::largest)
    ->Unit(benchmark::kMicrosecond);

// --- soldiers by the hundred and by the thousand ---

constexpr int kSoldiersPerShip = 80;  // a full ship
constexpr int kStepsPerSweep = 40;    // the supervision sweeps every 0.8 s

// Counts the triggers a ball enters, to show the contacts are really there.
struct ContactCount : platform::Component {
  void onTriggerContact(Collider& /*other*/) override { ++count; }
  long count = 0;
};

// range(0) soldiers, 80 to a ship as the levels fill them, the ships rocking at sea in a grid and
// one ball (untagged, so that it knocks nobody down and the count stays) flying the length of
// each deck every 0.8 s through the soldiers' triggers. One iteration is 0.8 s of battle: 40
// physics steps, their contacts delivered, and one supervision sweep.
void BM_SoldiersPhysicsAndSweep(benchmark::State& state) {
  // The battle has started and its first ship is out; no frame will run to bring the others.
  auto world = bench::peakBattle(0.0);
  PhysicsWorld& physics = world->service<PhysicsWorld>();
  std::vector<game::Spawner*> spawners;
  world->findAll(spawners);
  game::Spawner& spawner = *spawners.at(0);
  std::vector<game::Ship*> fleet;
  spawner.levelWorld().findComponents(fleet);
  std::vector<game::EnemyNpc*> soldiers;
  world->findAll(soldiers);

  const auto wanted = static_cast<size_t>(state.range(0));
  const auto perShip = static_cast<size_t>(kSoldiersPerShip);
  if (soldiers.size() > wanted || (wanted - soldiers.size()) % perShip != 0) {
    state.SkipWithError("the level's own soldiers do not leave room for whole ships");
    world.reset();
    game::resetGameState();
    return;
  }
  for (size_t added = soldiers.size(); added < wanted; added += perShip) {
    game::Ship& ship =
        *world->instantiate(spawner.shipPrefab, &spawner.levelWorld()).getComponent<game::Ship>();
    ship.spawner = &spawner;
    spawner.populateShip(ship, kSoldiersPerShip);
    fleet.push_back(&ship);
  }
  std::vector<Node*> hulls, balls;
  std::vector<ContactCount*> contacts;
  for (size_t i = 0; i < fleet.size(); ++i) {
    Node& hull = fleet[i]->node();
    // Six abreast, 18 m apart and 25 m between rows, clear of the player's ship.
    hull.setPosition(Vec3(262.0f + 18.0f * static_cast<float>(i % 6), -3.0f,
                          35.0f + 25.0f * static_cast<float>(i / 6)));
    hull.setRotation(platform::euler(0.0f, -90.0f, -6.0f));
    hulls.push_back(&hull);

    Node& ball = world->createNode("Shot", &spawner.levelWorld());
    auto& body = ball.addComponent<Rigidbody>();
    body.setMass(1.0f);
    ball.addComponent<Collider>(ColliderShape::Sphere).setRadius(0.15f);
    contacts.push_back(&ball.addComponent<ContactCount>());
    balls.push_back(&ball);
  }
  world->findAll(soldiers);

  double stepSeconds = 0.0, sweepSeconds = 0.0;
  float time = 0.0f;
  for (auto _ : state) {
    // Each ball starts again at the stern, chest-high, at the player's launch speed.
    for (size_t i = 0; i < hulls.size(); ++i) {
      balls[i]->setPosition(hulls[i]->transformPoint(Vec3(0.0f, 3.5f, -6.0f)));
      balls[i]->getComponent<Rigidbody>()->setVelocity(
          hulls[i]->transformDirection(Vec3(0.0f, 2.0f, 20.0f)));
    }
    double seconds = 0.0;
    for (int s = 0; s < kStepsPerSweep; ++s) {
      // The ships roll as their tween rolls them, carrying their soldiers.
      time += kStep;
      const float roll = -6.0f + 2.0f * std::sin(time * 3.14159265f);
      for (Node* hull : hulls) hull->setRotation(platform::euler(0.0f, -90.0f, roll));
      const auto t0 = Clock::now();
      physics.step(kStep);
      const double step = secondsSince(t0);
      stepSeconds += step;
      seconds += step;
    }
    spawner.shipCheckTimer = 1.0f;
    const auto t0 = Clock::now();
    spawner.onLateFrame();
    const double sweep = secondsSince(t0);
    sweepSeconds += sweep;
    seconds += sweep;
    state.SetIterationTime(seconds);
  }

  const double iterations = static_cast<double>(state.iterations());
  const double soldierCount = static_cast<double>(soldiers.size());
  long entered = 0;
  for (const ContactCount* c : contacts) entered += c->count;
  state.counters["soldiers"] = soldierCount;
  state.counters["bodies"] = static_cast<double>(physics.bodyCount());
  state.counters["contacts"] = static_cast<double>(entered) / iterations;  // per 0.8 s
  state.counters["step_us"] = stepSeconds / (iterations * kStepsPerSweep) * 1e6;
  state.counters["sweep_us"] = sweepSeconds / iterations * 1e6;
  state.counters["us_per_soldier"] = (stepSeconds + sweepSeconds) / iterations / soldierCount * 1e6;
  world.reset();
  game::resetGameState();
}
BENCHMARK(BM_SoldiersPhysicsAndSweep)
    ->Arg(240)
    ->Arg(2400)
    ->UseManualTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
