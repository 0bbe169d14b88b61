// The Bullet world the engine steps: its pair filter, the world (which refreshes only the bounds
// Bullet moves and works out only the velocities the solver uses) and the solver and dispatcher
// that take room for their lists ahead (private to src/platform/physics/).
#pragma once

#include <btBulletDynamicsCommon.h>

#include <vector>

#include "platform/physics/physics_body.h"

// The overrides below rest on what Bullet 3.24's step calls them for and with; the reservations
// on the solver's and dispatcher's own lists.
static_assert(BT_BULLET_VERSION == 324, "stepped_world.h is written against Bullet 3.24's step");

namespace platform::detail {

// Colliders of one node never meet, nor layers the world ignores; otherwise the groups and
// masks decide.
struct PairFilter final : btOverlapFilterCallback {
  const PhysicsWorld* physics = nullptr;
  bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override {
    if (!(a->m_collisionFilterGroup & b->m_collisionFilterMask) ||
        !(b->m_collisionFilterGroup & a->m_collisionFilterMask))
      return false;
    const PhysicsBody* ba = bodyOf(static_cast<const btCollisionObject*>(a->m_clientObject));
    const PhysicsBody* bb = bodyOf(static_cast<const btCollisionObject*>(b->m_clientObject));
    if (ba->node == bb->node) return false;
    return !physics || !ba->collider || !bb->collider || physics->layersMeet(ba->layer, bb->layer);
  }
};

// Bullet refreshes the bounds of every body as its step begins. The kinematic ones were refreshed
// by prepare() moments before (the sweeps needed them; every body in Bullet is prepared in each
// step) and Bullet does not move them, so refreshing them again would find the same bounds: only
// the others are refreshed, by Bullet's own updateSingleAabb. The choice is made from what Bullet
// keeps in the object itself, not from the engine's record of the body, which would be one more
// fetch per body.
class SteppedWorld final : public btDiscreteDynamicsWorld {
 public:
  using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
  // This step's kinematic solids in the world, listed by step() (see saveKinematicState).
  std::vector<btRigidBody*> kinematicSolids;
  void updateAabbs() override {
    btCollisionObjectArray& objects = getCollisionObjectArray();
    const bool all = getForceUpdateAllAabbs();
    for (int i = 0; i < objects.size(); ++i) {
      btCollisionObject* o = objects[i];
      if (o->isStaticOrKinematicObject()) continue;
      if (all || o->isActive()) updateSingleAabb(o);
    }
  }
  // Bullet works out a kinematic body's velocity from its last two placements for the solver,
  // which pushes dynamic bodies with it. Triggers push nothing (and the engine's contact reports
  // take their velocities from their placements), and a resting body's velocity is zero already.
  // Triggers are the bodies without contact response, and step() has put exactly the resting
  // ones to sleep. The kinematic solids in the world are few among many triggers: step() lists
  // them as it prepares the bodies (each body's velocity is its own, so their order is free).
  void saveKinematicState(btScalar timeStep) override {
    for (btRigidBody* body : kinematicSolids)
      if (body->getActivationState() != ISLAND_SLEEPING) body->saveKinematicState(timeStep);
  }
  void reserveBodies(int bodies) {
    getCollisionObjectArray().reserve(bodies);
    m_nonStaticRigidBodies.reserve(bodies);
    kinematicSolids.reserve(bodies);
  }
};

// Bullet's solver and dispatcher grow their lists as a battle fills; these take the room ahead,
// when the world is made or bodies are added, rather than in a step.
class RoomySolver final : public btSequentialImpulseConstraintSolver {
 public:
  void reserve(int bodies, int contacts) {
    m_tmpSolverBodyPool.reserve(bodies + 1);  // and the fixed body
    m_kinematicBodyUniqueIdToSolverBodyTable.reserve(bodies);
    m_tmpSolverContactConstraintPool.reserve(contacts);
    m_tmpSolverContactFrictionConstraintPool.reserve(2 * contacts);
    m_orderTmpConstraintPool.reserve(2 * contacts);
    m_orderFrictionConstraintPool.reserve(2 * contacts);
  }
};

class RoomyDispatcher final : public btCollisionDispatcher {
 public:
  using btCollisionDispatcher::btCollisionDispatcher;
  void reserve(int manifolds) { m_manifoldsPtr.reserve(manifolds); }
};

}  // namespace platform::detail
