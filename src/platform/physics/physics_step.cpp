// The step: bodies take their nodes' placements, fast ones are swept, Bullet steps, dynamic
// bodies write back, and the contacts that began are reported.
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/engine/node.h"
#include "platform/engine/world.h"
#include "platform/physics/physics.h"
#include "platform/physics/world_impl.h"

// Touches are read from Bullet 3.24's manifolds (a point below distance 0, with the solver's
// linear slop set in Impl) and its sweeps' results, in the order it keeps them.
static_assert(BT_BULLET_VERSION == 324,
              "physics_step.cpp is written against Bullet 3.24's contacts");

namespace platform {

using namespace detail;

namespace {

// Every body the swept shape meets, each with its time of impact. The sweep skips what the pair
// filter skips: a soldier carried fast by his boat would otherwise test, and touch, every
// shipmate and hull on his way.
struct SweepCallback : btCollisionWorld::ConvexResultCallback {
  SweepCallback(const PhysicsBody& self, const PhysicsWorld* physics, std::vector<SweepHit>& out)
      : self(self), physics(physics), out(out) {
    m_collisionFilterGroup = self.group;
    m_collisionFilterMask = self.mask;
  }
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    if (!ConvexResultCallback::needsCollision(proxy)) return false;
    const PhysicsBody* other = bodyOf(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    if (other->node == self.node) return false;
    return !physics || !other->collider || !self.collider ||
           physics->layersMeet(self.layer, other->layer);
  }
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool) override {
    // m_closestHitFraction stays 1, so that bodies beyond this one are still reported.
    out.push_back({bodyOf(r.m_hitCollisionObject), r.m_hitFraction, toVec(r.m_hitPointLocal)});
    return r.m_hitFraction;
  }
  const PhysicsBody& self;
  const PhysicsWorld* physics;
  std::vector<SweepHit>& out;
};

}  // namespace

btTransform PhysicsWorld::Impl::placementOf(const PhysicsBody& b, const Quat& rotation) const {
  return btTransform(toBt(rotation), toBt(b.node->position() + rotation * b.offset));
}

void PhysicsWorld::Impl::prepare(PhysicsBody& b) {
  if (!b.collider) return;
  const Node& n = *b.node;
  // (A dead collider's node is always being destroyed.)
  if (!n.activeInHierarchy() || n.destroyed()) {
    leave(b);
    return;
  }
  const bool entering = !b.inWorld;
  // Most bodies are kinematic ones whose node has not moved since they last took its placement
  // (land, walls, the soldiers of a ship at rest): nothing to do but keep their bounds. Switching
  // a body between kinematic and dynamic marks its settings changed, so an unchanged one is
  // still what it was.
  if (!entering && !b.dynamic && !b.settingsChanged && n.worldVersion() == b.nodeVersion) {
    keepBounds(*b.object);
    return;
  }
  const bool dynamic = b.rigidbody && !b.rigidbody->isKinematic();
  const bool modeChanged = dynamic != b.dynamic;
  // The node's cached placement, and whether it may have changed since this body last took it.
  const Quat rotation = n.rotation();
  const Vec3 scale = n.lossyScale();
  const bool nodeMoved = n.worldVersion() != b.nodeVersion;
  b.nodeVersion = n.worldVersion();
  const bool rebuilt = b.settingsChanged || modeChanged || scale != b.builtScale || !b.object;
  if (rebuilt) rebuild(b, scale, dynamic);

  btRigidBody& o = *b.object;
  const Turn* turn = nullptr;
  // Where the body stood: its bounds are still right and need no refresh. A dynamic body stands
  // where the last step left it (and its bounds were refreshed there) unless the game moved it.
  bool still = false;
  if (!dynamic) {
    still = !entering && !rebuilt && !nodeMoved;
    if (!still) {
      turn = &turnOf(b, rotation);
      o.setWorldTransform(btTransform(turn->basis, toBt(n.position() + turn->offset)));
      b.movedSinceStep = true;
    }
    // Just in or just switched: a jump to the node, not a flight (no sweep, no kick to others).
    if (entering || modeChanged) {
      o.setInterpolationWorldTransform(o.getWorldTransform());
      b.hasStepPlacement = false;
    }
  } else if (entering || modeChanged || n.localPosition() != b.writtenPosition ||
             n.localRotation() != b.writtenRotation) {
    // Placed by the game (or just switched on): start from the node, with nowhere to sweep from.
    const btTransform t = placementOf(b, rotation);
    o.setWorldTransform(t);
    o.setInterpolationWorldTransform(t);
    b.writtenPosition = n.localPosition();
    b.writtenRotation = n.localRotation();
    b.hasStepPlacement = false;
  } else {
    still = !rebuilt;
  }
  if (entering) {
    world.addRigidBody(&o, b.group, b.mask);
    b.inWorld = true;
    b.hasStepPlacement = false;
  } else if (still) {
    keepBounds(o);
  } else if (dynamic || b.kind != ColliderShape::Capsule) {
    world.updateSingleAabb(&o);
  } else {
    // A kinematic capsule's bounds from its turn's reach, as its shape would give them, widened
    // as Bullet widens every body's bounds.
    const btVector3& at = o.getWorldTransform().getOrigin();
    const btVector3 threshold(gContactBreakingThreshold, gContactBreakingThreshold,
                              gContactBreakingThreshold);
    const btVector3 lo = at - turn->reach - threshold;
    const btVector3 hi = at + turn->reach + threshold;
    if ((hi - lo).length2() < btScalar(1e12)) {
      broadphase.setAabb(o.getBroadphaseHandle(), lo, hi, &dispatcher);
    } else {
      world.updateSingleAabb(&o);  // Bullet's answer to a body too large to place
    }
  }
}

void PhysicsWorld::Impl::sweep(PhysicsBody& b, const btTransform& from, const btTransform& to) {
  sweepHits.clear();
  SweepCallback cb(b, filter.physics, sweepHits);
  // Bullet's convexSweepTest, less its search: it walks the broadphase's trees testing a ray
  // against every box on the way, where the box that the cast sweeps is found in a fraction of
  // the time. The bodies are met in the same order (the trees walked the same way; a body whose
  // bounds the box meets but the ray would have passed is too far away to be hit), and each is
  // tested by Bullet's own query, so the hits are Bullet's, in its order.
  const auto* shape = static_cast<const btConvexShape*>(b.shape.get());
  // The box depends on the shape and the two turns alone.
  auto sameBasis = [](const btMatrix3x3& x, const btMatrix3x3& y) {
    for (int i = 0; i < 3; ++i)
      if (std::memcmp(&x[i][0], &y[i][0], 3 * sizeof(btScalar)) != 0) return false;
    return true;
  };
  PhysicsBody::SweepReach& cast = b.sweepReach;
  if (!cast.valid || !sameBasis(cast.from, from.getBasis()) || !sameBasis(cast.to, to.getBasis())) {
    btVector3 linear, angular;
    btTransformUtil::calculateVelocity(from, to, 1.0f, linear, angular);
    btTransform turn;
    turn.setIdentity();
    turn.setRotation(from.getRotation());
    shape->calculateTemporalAabb(turn, btVector3(0, 0, 0), angular, 1.0f, cast.lo, cast.hi);
    cast.from = from.getBasis();
    cast.to = to.getBasis();
    cast.valid = true;
  }
  const btVector3& castLo = cast.lo;
  const btVector3& castHi = cast.hi;
  btVector3 lo = from.getOrigin(), hi = lo;
  lo.setMin(to.getOrigin());
  hi.setMax(to.getOrigin());
  gatherNear(btDbvtVolume::FromMM(lo + castLo, hi + castHi));
  for (const NearBody& other : near) {
    btCollisionObject* o = other.body->object.get();
    if (!cb.needsCollision(o->getBroadphaseHandle())) continue;
    btCollisionWorld::objectQuerySingle(shape, from, to, o, o->getCollisionShape(),
                                        o->getWorldTransform(), cb, 0.0f);
  }
  if (sweepHits.empty()) return;
  // A dynamic solid stops at the first solid in its way; what lies beyond it is not reached.
  float reach = 1.0f;
  if (b.dynamic && !b.trigger)
    for (const SweepHit& h : sweepHits)
      if (!h.body->trigger) reach = std::min(reach, h.fraction);
  for (const SweepHit& h : sweepHits)
    if (h.fraction <= reach) touch(&b, h.body, h.point);
}

void PhysicsWorld::Impl::touch(PhysicsBody* x, PhysicsBody* y, const Vec3& point) {
  // Two kinematic solids never get here: their masks keep them apart.
  if (!x->collider || !y->collider || !x->inWorld || !y->inWorld) return;
  if (x->sequence > y->sequence) std::swap(x, y);
  touches.push_back({x->sequence, y->sequence, x, y, point});
}

void PhysicsWorld::Impl::collectContacts() {
  const int count = dispatcher.getNumManifolds();
  for (int i = 0; i < count; ++i) {
    const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
    int deepest = -1;
    btScalar depth = 0;
    for (int j = 0; j < m->getNumContacts(); ++j) {
      const btScalar d = m->getContactPoint(j).getDistance();
      if (d < depth) {
        depth = d;
        deepest = j;
      }
    }
    if (deepest < 0) continue;
    const btManifoldPoint& p = m->getContactPoint(deepest);
    touch(bodyOf(m->getBody0()), bodyOf(m->getBody1()),
          toVec((p.getPositionWorldOnA() + p.getPositionWorldOnB()) * btScalar(0.5)));
  }
}

Vec3 PhysicsWorld::nextVelocity(Rigidbody& rb, float dt) const {
  Vec3 v = rb.velocity_;
  if (rb.useGravity_) v += gravity_ * dt;
  v += rb.pendingForce_ * (dt / rb.mass_);
  rb.pendingForce_ = Vec3(0.0f);
  v *= std::max(0.0f, 1.0f - rb.drag_ * dt);
  rb.velocity_ = v;
  return v;
}

void PhysicsWorld::moveAlone(detail::PhysicsBody& b, Rigidbody& rb, float dt) {
  // Without a collider there is nothing for Bullet to do; the body moves as Bullet would move it.
  Node& n = *b.node;
  if (!n.activeInHierarchy() || n.destroyed()) {
    b.hasStepPlacement = false;
    return;
  }
  b.stepVelocity = nextVelocity(rb, dt);
  const bool placedByGame = !b.hasStepPlacement || n.localPosition() != b.writtenPosition;
  const Vec3 p =
      (placedByGame ? n.position() : toVec(b.stepPlacement.getOrigin())) + b.stepVelocity * dt;
  n.setPosition(p);
  b.writtenPosition = n.localPosition();
  b.stepPlacement.setOrigin(toBt(p));
  b.hasStepPlacement = true;
}

void PhysicsWorld::step(float dt) {
  Impl& m = *impl_;
  // A contact handler that steps again would tear the contact lists it is called from.
  if (m.stepping || dt <= 0.0f) return;
  m.stepping = true;
  m.touches.clear();
  m.world.kinematicSolids.clear();

  // 1. Bodies take their nodes' placements, velocities get gravity, forces and drag.
  for (auto& bp : m.bodies) {
    PhysicsBody& b = *bp;
    m.prepare(b);
    Rigidbody* rb = b.rigidbody;
    const bool dynamic = rb && !rb->isKinematic();
    if (!b.collider) {
      if (dynamic) moveAlone(b, *rb, dt);
      continue;
    }
    if (!b.inWorld) continue;
    if (dynamic) {
      b.resting = false;
      b.stepVelocity = nextVelocity(*rb, dt);
      b.object->setLinearVelocity(toBt(b.stepVelocity));
      b.object->setAngularVelocity(toBt(rb->angularVelocity_));
    } else {
      if (b.hasStepPlacement && b.movedSinceStep) {
        b.shift = b.object->getWorldTransform().getOrigin() - b.stepPlacement.getOrigin();
        b.stepVelocity = toVec(b.shift) / dt;
      } else {
        b.stepVelocity = Vec3(0.0f);
      }
      if (!b.trigger) m.world.kinematicSolids.push_back(b.object.get());
      // Asleep, Bullet neither works out its velocity nor tests it against another sleeper.
      b.resting = !b.movedSinceStep && b.stillLastStep;
      if (b.resting != b.asleep) {
        // A deactivation time keeps Bullet from waking the sleeper at the end of the step.
        b.object->setDeactivationTime(b.resting ? 1.0f : 0.0f);
        b.object->forceActivationState(b.resting ? ISLAND_SLEEPING : DISABLE_DEACTIVATION);
        b.asleep = b.resting;
      }
    }
  }
  m.changed = false;

  // 2. Bodies fast enough to skip a thin collider are swept along this step's path.
  for (auto& bp : m.bodies) {
    PhysicsBody& b = *bp;
    if (!b.inWorld || (!b.dynamic && !(b.hasStepPlacement && b.movedSinceStep))) continue;
    const float least = kSweepShare * b.minExtent;
    const btTransform& now = b.object->getWorldTransform();
    if (b.dynamic) {
      const Vec3 move = b.stepVelocity * dt;
      if (length2(move) <= least * least) continue;
      btTransform to = now;
      to.setOrigin(now.getOrigin() + toBt(move));
      m.sweep(b, now, to);
    } else if (b.hasStepPlacement && b.movedSinceStep) {
      b.shiftLength = b.shift.length();
      const float motion = b.shiftLength;
      if (motion > least && motion <= 2.0f * b.stepMotion + b.minExtent)
        m.sweep(b, b.stepPlacement, now);
    }
  }

  // 3. Bullet steps once; dynamic bodies write their placement back.
  m.world.stepSimulation(dt, 0, dt);
  for (auto& bp : m.bodies) {
    PhysicsBody& b = *bp;
    if (!b.inWorld) continue;
    if (!b.dynamic && !b.movedSinceStep && b.hasStepPlacement) {
      // Where the last step left it.
      b.stepMotion = 0.0f;
      b.stillLastStep = true;
      continue;
    }
    const btTransform& t = b.object->getWorldTransform();
    if (b.dynamic) {
      Node& n = *b.node;
      const Quat q = toQuat(t.getRotation());
      n.setRotation(q);
      n.setPosition(toVec(t.getOrigin()) - q * b.offset);
      b.writtenPosition = n.localPosition();
      b.writtenRotation = n.localRotation();
      b.rigidbody->velocity_ = toVec(b.object->getLinearVelocity());
      b.rigidbody->angularVelocity_ = toVec(b.object->getAngularVelocity());
      m.world.updateSingleAabb(b.object.get());
    }
    // Bullet does not move a kinematic body: it stands where the sweep saw it.
    if (!b.hasStepPlacement) {
      b.stepMotion = 0.0f;
    } else if (b.dynamic) {
      b.stepMotion = (t.getOrigin() - b.stepPlacement.getOrigin()).length();
    } else {
      b.stepMotion = b.shiftLength;
    }
    b.stepPlacement = t;
    b.hasStepPlacement = true;
    b.stillLastStep = !b.dynamic && !b.movedSinceStep;
    b.movedSinceStep = false;
  }

  // 4. Pairs touching now that did not touch in the last step are reported.
  m.collectContacts();
  std::sort(m.touches.begin(), m.touches.end(), [](const Touch& x, const Touch& y) {
    return x.lo != y.lo ? x.lo < y.lo : x.hi < y.hi;
  });
  m.touchingNow.clear();
  m.reports.clear();
  size_t previous = 0;
  for (const Touch& t : m.touches) {
    const std::pair<uint64_t, uint64_t> key{t.lo, t.hi};
    if (!m.touchingNow.empty() && m.touchingNow.back() == key) continue;
    m.touchingNow.push_back(key);
    while (previous < m.touching.size() && m.touching[previous] < key) ++previous;
    if (previous < m.touching.size() && m.touching[previous] == key) continue;
    m.reports.push_back({Ref<Collider>(t.a->collider), Ref<Collider>(t.b->collider),
                         t.a->trigger || t.b->trigger, t.point, t.a->stepVelocity,
                         t.b->stepVelocity});
  }
  m.touching.swap(m.touchingNow);

  // Handlers may destroy, add, move and switch anything: each call re-checks what it needs.
  auto deliver = [](const Report& r, const Ref<Collider>& self, const Ref<Collider>& other,
                    const Vec3& selfVelocity, const Vec3& otherVelocity) {
    Collider* me = self.get();
    if (!me) return;
    Node& n = me->node();
    for (size_t i = 0; i < n.components().size(); ++i) {
      Collider* them = other.get();
      if (!self.get() || !them || !n.activeInHierarchy() || n.destroyed()) return;
      Component& c = *n.components()[i];
      if (r.trigger) {
        c.onTriggerContact(*them);
      } else {
        Collision hit;
        hit.collider = them;
        hit.node = &them->node();
        hit.rigidbody = them->attachedRigidbody();
        hit.point = r.point;
        hit.relativeVelocity = otherVelocity - selfVelocity;
        c.onCollisionContact(hit);
      }
    }
  };
  for (const Report& r : m.reports) {
    deliver(r, r.a, r.b, r.velocityA, r.velocityB);
    deliver(r, r.b, r.a, r.velocityB, r.velocityA);
  }
  m.reports.clear();
  m.stepping = false;
}

}  // namespace platform
