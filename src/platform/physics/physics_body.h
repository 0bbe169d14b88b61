// A body's record, the turn cache and the engine's physics constants: what every physics file
// shares about one body (private to src/platform/physics/).
#pragma once

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "platform/engine/math.h"
#include "platform/physics/physics.h"
#include "platform/physics/physics_settings.h"

namespace platform::detail {

inline btVector3 toBt(const Vec3& v) { return {v.x, v.y, v.z}; }
inline Vec3 toVec(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion toBt(const Quat& q) { return {q.x, q.y, q.z, q.w}; }
inline Quat toQuat(const btQuaternion& q) { return Quat(q.w(), q.x(), q.y(), q.z()); }

inline float maxAbs(float a, float b) { return std::max(std::fabs(a), std::fabs(b)); }

// A kinematic body's turn as Bullet takes it, from the node's world rotation: the basis, the
// collider's offset turned, and a capsule's reach along each world axis. The soldiers of a ship
// mostly share its turn, or keep theirs from the step before while the ship only moves, so a
// turn is worked out once for the bit-identical rotation, offset and half size it came from.
struct Turn {
  struct Key {
    Quat rotation;
    Vec3 offset;
    Vec3 capsuleHalf;
  } key;
  btMatrix3x3 basis;
  Vec3 offset;
  btVector3 reach;
};

struct PhysicsBody {
  Collider* collider = nullptr;  // nullptr: a Rigidbody alone, moved without Bullet
  Rigidbody* rigidbody = nullptr;
  Node* node = nullptr;
  uint64_t sequence = 0;  // the collider's: orders contact reports
  int layer = 0;          // the collider's, kept here for the pair filter

  // The shape is declared first so that the object that points at it goes first.
  std::unique_ptr<btCollisionShape> shape;
  std::unique_ptr<btRigidBody> object;

  // The shape as built, in the body's frame and already scaled.
  ColliderShape kind = ColliderShape::Sphere;
  Vec3 halfExtents{0.0f};
  float radius = 0.0f;
  float halfSegment = 0.0f;  // capsule: half the distance between the cap centres
  Vec3 capsuleHalf{0.0f};    // capsule: the half size of its box, in Bullet's numbers
  int axis = 1;
  float minExtent = 0.0f;
  Vec3 offset{0.0f};  // collider center in node space, scaled
  Vec3 builtScale{0.0f};
  bool dynamic = false;
  bool trigger = false;
  int group = 0;
  int mask = 0;

  bool settingsChanged = true;
  bool inWorld = false;
  // Kinematic bodies: placed somewhere new since the last step ended; did not move over the
  // step before (from the one before it to its end).
  bool movedSinceStep = true;
  bool stillLastStep = false;
  // A kinematic body that did not move over this step nor the one before: Bullet's velocity of
  // it is zero already and its contacts with other resting bodies cannot have changed, so it
  // sleeps through the step (see step()).
  bool resting = false;
  bool asleep = false;  // as Bullet has it
  // The node's worldVersion() when this body last took its placement.
  uint32_t nodeVersion = 0;

  // Dynamic bodies: the node's local placement as last written, to spot the game moving it.
  Vec3 writtenPosition{0.0f};
  Quat writtenRotation = kIdentity;
  // Placement at the end of the last step and how far that step moved the body.
  btTransform stepPlacement = btTransform::getIdentity();
  bool hasStepPlacement = false;
  float stepMotion = 0.0f;
  Vec3 stepVelocity{0.0f};
  // A kinematic body that moved since the last step: how far from where that step left it, and
  // the length of that, worked out once for the velocity, the sweep and the step's motion.
  btVector3 shift{0, 0, 0};
  float shiftLength = 0.0f;
  Turn turn;  // the last one placed with
  bool hasTurn = false;
  // The box the shape sweeps about its start, for the turns of the last sweep: a body mostly
  // sweeps unturned over the step, and turned as in its last sweep.
  struct SweepReach {
    btMatrix3x3 from, to;
    btVector3 lo, hi;
    bool valid = false;
  } sweepReach;
};

inline PhysicsBody* bodyOf(const btCollisionObject* o) {
  return static_cast<PhysicsBody*>(o->getUserPointer());
}

// The turn for `key`: the basis and turned offset as the body's placement is made from the
// rotation, and a capsule's reach along each world axis, which gives the same bounds, to the bit,
// as the capsule shape's own getAabb at that turn (the box of its half size, turned).
void makeTurn(const Turn::Key& key, Turn& turn);

}  // namespace platform::detail
