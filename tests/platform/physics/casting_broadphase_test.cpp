#include "platform/physics/casting_broadphase.h"

#include <btBulletCollisionCommon.h>
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

namespace platform {
namespace {

// What one cast or ray met: the bodies offered to it (by index) and its hits, in order.
struct Met {
  std::vector<int> offered;
  std::vector<std::pair<int, float>> hits;
};

int indexOf(const btCollisionObject* o) { return o->getUserIndex(); }

// Whether `part` is `whole` with some elements left out, in the same order.
bool isSubsequence(const std::vector<int>& part, const std::vector<int>& whole) {
  size_t k = 0;
  for (int x : whole)
    if (k < part.size() && part[k] == x) ++k;
  return k == part.size();
}

struct CastRecorder : btCollisionWorld::ConvexResultCallback {
  explicit CastRecorder(Met& m) : met(m) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    met.offered.push_back(indexOf(static_cast<const btCollisionObject*>(proxy->m_clientObject)));
    return ConvexResultCallback::needsCollision(proxy);
  }
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool) override {
    met.hits.emplace_back(indexOf(r.m_hitCollisionObject), r.m_hitFraction);
    m_closestHitFraction = r.m_hitFraction;  // as the closest-hit casts of a step keep it
    return r.m_hitFraction;
  }
  Met& met;
};

struct RayRecorder : btCollisionWorld::RayResultCallback {
  explicit RayRecorder(Met& m) : met(m) {}
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool) override {
    met.hits.emplace_back(indexOf(r.m_collisionObject), r.m_hitFraction);
    return m_closestHitFraction;  // every hit, not just the nearest
  }
  Met& met;
};

// A collision world over a given broadphase, with the same bodies as its twin.
struct Scene {
  explicit Scene(std::unique_ptr<btBroadphaseInterface> bp)
      : broadphase(std::move(bp)), world(&dispatcher, broadphase.get(), &config) {
    world.setForceUpdateAllAabbs(false);
  }
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  std::unique_ptr<btBroadphaseInterface> broadphase;
  btCollisionWorld world;
  std::vector<std::unique_ptr<btCollisionShape>> shapes;
  std::vector<std::unique_ptr<btCollisionObject>> objects;
};

// Both scenes get the same bodies and moves, drawn from one seed: boxes, spheres and capsules,
// some resting (which the broadphase moves to its tree of fixed bodies), some moving about.
void populate(Scene& s, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> pos(-20.0f, 20.0f), size(0.2f, 1.5f), turn(-3.0f, 3.0f);
  for (int i = 0; i < 80; ++i) {
    std::unique_ptr<btCollisionShape> shape;
    switch (i % 3) {
      case 0:
        shape = std::make_unique<btBoxShape>(btVector3(size(rng), size(rng), size(rng)));
        break;
      case 1:
        shape = std::make_unique<btSphereShape>(size(rng));
        break;
      default:
        shape = std::make_unique<btCapsuleShape>(size(rng), 2.0f * size(rng));
        break;
    }
    auto o = std::make_unique<btCollisionObject>();
    o->setCollisionShape(shape.get());
    btTransform t(btQuaternion(btVector3(0, 1, 0), turn(rng)),
                  btVector3(pos(rng), 0.3f * pos(rng), pos(rng)));
    o->setWorldTransform(t);
    o->setUserIndex(i);
    o->setActivationState(i % 2 ? ISLAND_SLEEPING : DISABLE_DEACTIVATION);
    s.world.addCollisionObject(o.get());
    s.shapes.push_back(std::move(shape));
    s.objects.push_back(std::move(o));
  }
  std::uniform_real_distribution<float> nudge(-0.6f, 0.6f);
  for (int frame = 0; frame < 6; ++frame) {
    for (auto& o : s.objects) {
      if (!o->isActive()) continue;
      btTransform t = o->getWorldTransform();
      t.setOrigin(t.getOrigin() + btVector3(nudge(rng), nudge(rng), nudge(rng)));
      o->setWorldTransform(t);
    }
    s.world.performDiscreteCollisionDetection();
  }
}

TEST(CastingBroadphase, ACastMeetsTheBodiesBulletsWalkOffersInTheirOrderAndHitsTheSame) {
  Scene bullet(std::make_unique<btDbvtBroadphase>());
  auto casting = std::make_unique<CastingBroadphase>();
  const CastingBroadphase& ours = *casting;
  Scene engine(std::move(casting));
  populate(bullet, 5);
  populate(engine, 5);
  // The resting half has moved to the fixed tree: both trees are walked.
  ASSERT_NE(ours.m_sets[0].m_root, nullptr);
  ASSERT_NE(ours.m_sets[1].m_root, nullptr);

  std::mt19937 rng(9);
  std::uniform_real_distribution<float> pos(-22.0f, 22.0f), reach(-12.0f, 12.0f),
      radius(0.1f, 0.9f), turn(-3.0f, 3.0f);
  size_t hits = 0, extra = 0;
  for (int cast = 0; cast < 400; ++cast) {
    const btVector3 from(pos(rng), 0.3f * pos(rng), pos(rng));
    const btVector3 to = from + btVector3(reach(rng), 0.3f * reach(rng), reach(rng));
    btSphereShape ball(radius(rng));
    const btQuaternion q(btVector3(1, 0, 0), turn(rng));
    Met a, b;
    CastRecorder ra(a), rb(b);
    bullet.world.convexSweepTest(&ball, btTransform(q, from), btTransform(q, to), ra);
    engine.world.convexSweepTest(&ball, btTransform(q, from), btTransform(q, to), rb);
    ASSERT_EQ(a.hits, b.hits) << "cast " << cast;
    // Bullet's offers are ours with some left out, in the same order.
    ASSERT_TRUE(isSubsequence(a.offered, b.offered)) << "cast " << cast;
    hits += a.hits.size();
    extra += b.offered.size() - a.offered.size();

    Met ray, rayOurs;
    RayRecorder rr(ray), rro(rayOurs);
    bullet.world.rayTest(from, to, rr);
    engine.world.rayTest(from, to, rro);
    ASSERT_EQ(ray.hits, rayOurs.hits) << "ray " << cast;
  }
  // The casts hit things, and the box walk did offer bodies Bullet's walk passed by.
  EXPECT_GT(hits, 50u);
  EXPECT_GT(extra, 0u);
}

}  // namespace
}  // namespace platform
