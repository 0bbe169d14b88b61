// PhysicsWorld's state, shared by the physics files: the Bullet world and the engine's lists
// (private to src/platform/physics/).
#pragma once

#include <btBulletDynamicsCommon.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "platform/engine/component.h"
#include "platform/physics/bullet_memory.h"
#include "platform/physics/casting_broadphase.h"
#include "platform/physics/physics.h"
#include "platform/physics/physics_body.h"
#include "platform/physics/stepped_world.h"

// keepBounds reads the broadphase's pass counter and a proxy's stage, as Bullet 3.24 keeps them.
static_assert(BT_BULLET_VERSION == 324, "world_impl.h is written against Bullet 3.24's broadphase");

namespace platform {
namespace detail {

struct SweepHit {
  PhysicsBody* body;
  float fraction;
  Vec3 point;
};

// A body near a stretch of a cast path, with its broadphase bounds.
struct NearBody {
  PhysicsBody* body;
  btDbvtVolume bounds;
};

// Room made when a world is made: a full battle has some 300 bodies and 80 touching pairs. A
// world that outgrows it gets twice the room as its bodies are added.
constexpr size_t kRoomBodies = 512;

// Two bodies touching in this step; lo and hi are their colliders' sequences.
struct Touch {
  uint64_t lo, hi;
  PhysicsBody* a;  // the one with sequence lo
  PhysicsBody* b;
  Vec3 point;
};

struct Report {
  Ref<Collider> a, b;
  bool trigger;
  Vec3 point;
  Vec3 velocityA, velocityB;
};

}  // namespace detail

struct PhysicsWorld::Impl {
  using PhysicsBody = detail::PhysicsBody;
  using Turn = detail::Turn;

  Impl() {
    makeRoom(detail::kRoomBodies);
    world.setGravity(btVector3(0, 0, 0));  // gravity is applied with drag, as the preview does it
    world.getPairCache()->setOverlapFilterCallback(&filter);
    world.getSolverInfo().m_linearSlop = detail::kLinearSlop;
    broadphase.m_prediction = detail::kBoundsPrediction;
  }
  ~Impl() {
    for (auto& b : bodies) leave(*b);
  }

  void leave(PhysicsBody& b) {
    if (b.inWorld) world.removeRigidBody(b.object.get());
    b.inWorld = false;
    b.resting = b.stillLastStep = false;
    b.movedSinceStep = true;
    b.hasStepPlacement = false;
  }

  void rebuild(PhysicsBody& b, const Vec3& scale, bool dynamic);
  void makeRoom(size_t bodies);
  // A collider was made: its body enters Bullet at the next sync, likely in a frame that makes
  // nothing, and should find its memory set aside.
  void willBuild() {
    ++unbuilt;
    if (bodies.size() > room) makeRoom(std::bit_ceil(bodies.size()));
    bullet_memory::stockBodies(unbuilt);
  }
  // Bounds that stay as they are. The broadphase moves a body it has not heard of for two steps
  // into its tree of fixed bodies, and back when the body moves again, each time freeing and
  // allocating tree nodes; being told that the bounds are unchanged keeps the body where it is,
  // at almost no cost. Being told once between two of its passes is enough: a body it heard of
  // since its last pass (a query's sync placed it) is left alone, and so is every body while no
  // step is under way, since the step's own sync tells each body before the broadphase's pass.
  // The order in which the broadphase keeps the bodies it has heard of counts only for those it
  // moves to the fixed tree, and with every body told in every step it moves none.
  void keepBounds(btRigidBody& o) {
    if (!stepping) return;
    auto* proxy = static_cast<btDbvtProxy*>(o.getBroadphaseHandle());
    const int now = broadphase.m_stageCurrent;
    if (proxy->stage == now) return;
    // Told its own bounds, the broadphase only counts the call and moves the body to the head of
    // this pass's list, unless the body lies in the fixed tree or outside its leaf's room.
    broadphase.setAabb(proxy, proxy->m_aabbMin, proxy->m_aabbMax, &dispatcher);
  }
  btTransform placementOf(const PhysicsBody& b, const Quat& rotation) const;
  // A kinematic body's turn at `rotation`: its own last one, the last one worked out for any
  // body, or a new one. Bit for bit what placementOf and the shape's bounds would work out.
  const Turn& turnOf(PhysicsBody& b, const Quat& rotation) {
    auto fits = [&](const Turn::Key& key) {
      return std::memcmp(&key.rotation, &rotation, sizeof(Quat)) == 0 &&
             std::memcmp(&key.offset, &b.offset, sizeof(Vec3)) == 0 &&
             std::memcmp(&key.capsuleHalf, &b.capsuleHalf, sizeof(Vec3)) == 0;
    };
    if (b.hasTurn && fits(b.turn.key)) {
      lastTurn = &b.turn;
    } else if (lastTurn && fits(lastTurn->key)) {
      b.turn = *lastTurn;
      b.hasTurn = true;
      lastTurn = &b.turn;
    } else {
      detail::makeTurn({rotation, b.offset, b.capsuleHalf}, b.turn);
      b.hasTurn = true;
      lastTurn = &b.turn;
    }
    return b.turn;
  }
  void prepare(PhysicsBody& b);
  void prepareAll() {
    for (auto& b : bodies) prepare(*b);
    changed = false;
  }
  void sweep(PhysicsBody& b, const btTransform& from, const btTransform& to);
  void touch(PhysicsBody* x, PhysicsBody* y, const Vec3& point);
  void collectContacts();

  btDefaultCollisionConfiguration config;
  detail::RoomyDispatcher dispatcher{&config};
  CastingBroadphase broadphase;
  detail::RoomySolver solver;
  detail::SteppedWorld world{&dispatcher, &broadphase, &solver, &config};
  detail::PairFilter filter;

  // In registration order, which is also the order bodies first enter Bullet.
  std::vector<std::unique_ptr<PhysicsBody>> bodies;
  bool changed = true;  // a body was added, removed or changed since the last sync
  size_t unbuilt = 0;   // colliders not yet given their Bullet body
  size_t room = 0;      // bodies the lists below and Bullet's have room for
  uint64_t querySyncFrame = std::numeric_limits<uint64_t>::max();
  bool stepping = false;
  const Turn* lastTurn = nullptr;  // in a body of `bodies`

  // Fills `near` with the bodies whose broadphase bounds meet the box, from both of the
  // broadphase's trees.
  void gatherNear(const btDbvtVolume& box) {
    near.clear();
    for (const btDbvt& tree : broadphase.m_sets)
      forEachLeafMeeting(tree, box, nodeStack, [this](const btDbvtNode* leaf) {
        const auto* proxy = static_cast<const btBroadphaseProxy*>(leaf->data);
        near.push_back(
            {detail::bodyOf(static_cast<const btCollisionObject*>(proxy->m_clientObject)),
             leaf->volume});
      });
  }

  std::vector<detail::SweepHit> sweepHits;
  std::vector<detail::NearBody> near;
  std::vector<const btDbvtNode*> nodeStack;
  std::vector<detail::Touch> touches;
  std::vector<std::pair<uint64_t, uint64_t>> touching;  // pairs of the previous step, sorted
  std::vector<std::pair<uint64_t, uint64_t>> touchingNow;
  std::vector<detail::Report> reports;
};

}  // namespace platform
