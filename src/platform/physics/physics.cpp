#include "platform/physics/physics.h"

#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/engine/node.h"
#include "platform/engine/world.h"
#include "platform/physics/bullet_memory.h"
#include "platform/physics/world_impl.h"

namespace platform {

using namespace detail;

// Room for `bodies` bodies and as many touching pairs in Bullet's lists and ours, so that a step
// does not grow them. Bullet's pair cache sizes its hash table only as pairs come, so pairs
// that can never be real (proxies outside the world, unfiltered) are added and taken out again
// from the end of the list: the real pairs keep their order.
void PhysicsWorld::Impl::makeRoom(size_t bodies) {
  if (bodies <= room) return;
  room = bodies;
  const int n = static_cast<int>(bodies);
  world.reserveBodies(n);
  solver.reserve(n, n);
  dispatcher.reserve(n);
  world.getSimulationIslandManager()->getUnionFind().allocate(n);
  for (btDbvt& tree : broadphase.m_sets) tree.m_stkStack.reserve(btDbvt::DOUBLE_STACKSIZE);
  btOverlappingPairCache& pairs = *broadphase.getOverlappingPairCache();
  if (pairs.getOverlappingPairArray().capacity() < n) {
    std::vector<btBroadphaseProxy> fake(bodies + 1);
    for (size_t i = 0; i < fake.size(); ++i) {
      fake[i].m_uniqueId = -1 - static_cast<int>(i);
      fake[i].m_collisionFilterGroup = fake[i].m_collisionFilterMask = -1;
    }
    btOverlapFilterCallback* kept = pairs.getOverlapFilterCallback();
    pairs.setOverlapFilterCallback(nullptr);
    for (size_t i = 1; i < fake.size(); ++i) pairs.addOverlappingPair(&fake[0], &fake[i]);
    for (size_t i = fake.size() - 1; i >= 1; --i)
      pairs.removeOverlappingPair(&fake[0], &fake[i], &dispatcher);
    pairs.setOverlapFilterCallback(kept);
  }
  sweepHits.reserve(bodies);
  near.reserve(bodies);
  nodeStack.reserve(bodies);
  touches.reserve(bodies);
  touching.reserve(bodies);
  touchingNow.reserve(bodies);
  reports.reserve(bodies);
}

// --- PhysicsWorld ---

PhysicsWorld::PhysicsWorld(World& world)
    : world_(world), impl_((bullet_memory::install(), std::make_unique<Impl>())) {
  impl_->filter.physics = this;
  world_.stages().physicsStep = [this](float dt) { step(dt); };
}

void PhysicsWorld::ignoreLayers(int a, int b, bool ignore) {
  if (a < 0 || a > 31 || b < 0 || b > 31) return;
  const uint32_t bitA = 1u << a, bitB = 1u << b;
  if (ignore) {
    ignoredLayers_[a] |= bitB;
    ignoredLayers_[b] |= bitA;
  } else {
    ignoredLayers_[a] &= ~bitB;
    ignoredLayers_[b] &= ~bitA;
  }
}

PhysicsWorld::~PhysicsWorld() {
  world_.stages().physicsStep = nullptr;
  for (auto& b : impl_->bodies) {
    if (b->collider) {
      b->collider->body_ = nullptr;
      b->collider->physics_ = nullptr;
    }
    if (b->rigidbody) {
      b->rigidbody->body_ = nullptr;
      b->rigidbody->physics_ = nullptr;
    }
  }
}

size_t PhysicsWorld::bodyCount() const {
  return static_cast<size_t>(impl_->world.getNumCollisionObjects());
}

void PhysicsWorld::syncTransforms() { impl_->prepareAll(); }

void PhysicsWorld::markChanged(detail::PhysicsBody* body) {
  if (body) body->settingsChanged = true;
  impl_->changed = true;
}

void PhysicsWorld::add(Collider& c) {
  Impl& m = *impl_;
  m.changed = true;
  // A Rigidbody made before its collider waits alone; this collider becomes its body. The
  // partner is looked up on the node, not among all bodies, so that spawning a crew costs the
  // same however many soldiers are already out.
  Rigidbody* r = c.node().getComponent<Rigidbody>();
  if (PhysicsBody* b = r && r->physics_ == this ? r->body_ : nullptr; b && !b->collider) {
    b->collider = &c;
    b->sequence = c.sequence();
    b->layer = c.layer();
    b->settingsChanged = true;
    c.body_ = b;
    m.willBuild();
    return;
  }
  auto b = std::make_unique<PhysicsBody>();
  b->collider = &c;
  b->node = &c.node();
  b->sequence = c.sequence();
  b->layer = c.layer();
  c.body_ = b.get();
  m.bodies.push_back(std::move(b));
  m.willBuild();
}

void PhysicsWorld::add(Rigidbody& r) {
  Impl& m = *impl_;
  m.changed = true;
  // The node's first collider in the world that has no Rigidbody yet: components are registered
  // in the order they were made.
  for (const auto& component : r.node().components()) {
    auto* c = dynamic_cast<Collider*>(component.get());
    PhysicsBody* b = c && c->physics_ == this ? c->body_ : nullptr;
    if (b && !b->rigidbody) {
      b->rigidbody = &r;
      b->settingsChanged = true;
      r.body_ = b;
      return;
    }
  }
  auto b = std::make_unique<PhysicsBody>();
  b->rigidbody = &r;
  b->node = &r.node();
  b->sequence = r.sequence();
  b->writtenPosition = r.node().localPosition();
  b->writtenRotation = r.node().localRotation();
  r.body_ = b.get();
  m.bodies.push_back(std::move(b));
}

void PhysicsWorld::remove(Collider& c) {
  Impl& m = *impl_;
  PhysicsBody* b = c.body_;
  c.body_ = nullptr;
  if (!b) return;
  m.changed = true;
  m.leave(*b);
  if (!b->object && m.unbuilt > 0) --m.unbuilt;
  b->object.reset();
  b->shape.reset();
  b->collider = nullptr;
  if (b->rigidbody) {
    b->sequence = b->rigidbody->sequence();
    b->writtenPosition = b->node->localPosition();
    b->writtenRotation = b->node->localRotation();
    return;
  }
  if (m.lastTurn == &b->turn) m.lastTurn = nullptr;
  std::erase_if(m.bodies, [b](const auto& p) { return p.get() == b; });
}

void PhysicsWorld::remove(Rigidbody& r) {
  Impl& m = *impl_;
  PhysicsBody* b = r.body_;
  r.body_ = nullptr;
  if (!b) return;
  m.changed = true;
  b->rigidbody = nullptr;
  if (b->collider) {
    b->settingsChanged = true;
    return;
  }
  if (m.lastTurn == &b->turn) m.lastTurn = nullptr;
  std::erase_if(m.bodies, [b](const auto& p) { return p.get() == b; });
}

}  // namespace platform
