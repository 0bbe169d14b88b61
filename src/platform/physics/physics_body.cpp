// A body's Bullet record, built from its collider's settings and its node's scale, and the turns
// kinematic bodies are placed with.
#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/engine/node.h"
#include "platform/physics/physics_body.h"
#include "platform/physics/world_impl.h"

// A capsule's reach is held to the bounds its shape's getAabb gives in 3.24, to the bit.
static_assert(BT_BULLET_VERSION == 324,
              "physics_body.cpp's capsule reach is checked against Bullet 3.24's capsule bounds");

namespace platform {
namespace detail {

void makeTurn(const Turn::Key& key, Turn& turn) {
  turn.key = key;
  turn.basis.setRotation(toBt(key.rotation));
  turn.offset = key.rotation * key.offset;
  const Vec3& h = key.capsuleHalf;
  auto reach = [&h](const btVector3& row) {
    // Absolute values add up the farthest corner of the turned box along one world axis. A half
    // size of (0.5, 1, 0.5) turned a quarter about z reaches 1 along x and 0.5 along y.
    return h.x * std::fabs(row.x()) + h.y * std::fabs(row.y()) + h.z * std::fabs(row.z());
  };
  turn.reach = btVector3(reach(turn.basis[0]), reach(turn.basis[1]), reach(turn.basis[2]));
}

}  // namespace detail

using namespace detail;

// Needs a collider, and a rigidbody too when dynamic, as the mass is read from it. The Bullet
// object is made once and reused by later builds; only its shape and settings are replaced.
void PhysicsWorld::Impl::rebuild(PhysicsBody& b, const Vec3& scale, bool dynamic) {
  const Collider& c = *b.collider;
  const bool wasIn = b.inWorld;
  if (!b.object && unbuilt > 0) --unbuilt;
  // The body leaves Bullet before its shape and filter change, because Bullet takes the group and
  // mask when a body is added; it is added again at the end.
  if (wasIn) world.removeRigidBody(b.object.get());
  b.inWorld = false;

  std::unique_ptr<btCollisionShape> shape;
  b.kind = c.shape();
  switch (b.kind) {
    case ColliderShape::Sphere: {
      // Absolute scales let a mirrored node keep a positive radius: 0.5 at scale (1, −3, 2) gives
      // 1.5. kMinExtent catches a scale or radius of zero.
      b.radius =
          std::max(kMinExtent, c.radius() * std::max(maxAbs(scale.x, scale.y), std::fabs(scale.z)));
      b.minExtent = b.radius;
      shape = std::make_unique<btSphereShape>(b.radius);
      break;
    }
    case ColliderShape::Box: {
      b.halfExtents = glm::max(glm::abs(c.size() * scale) * 0.5f, Vec3(kMinExtent));
      b.minExtent = std::min({b.halfExtents.x, b.halfExtents.y, b.halfExtents.z});
      auto box = std::make_unique<btBoxShape>(toBt(b.halfExtents));
      // Bullet takes the margin out of the box's half extents, so capping it at half the smallest
      // one leaves a thin box a core of positive size.
      box->setMargin(std::min(kBoxMargin, 0.5f * b.minExtent));
      shape = std::move(box);
      break;
    }
    case ColliderShape::Capsule: {
      b.axis = std::clamp(c.direction(), 0, 2);
      const int u = (b.axis + 1) % 3, v = (b.axis + 2) % 3;
      b.radius = std::max(kMinExtent, c.radius() * maxAbs(scale[u], scale[v]));
      const float total = c.height() * std::fabs(scale[b.axis]);
      // The height includes both caps: height 2 and radius 0.5 leave a half segment of 0.5. A
      // height below two radii gives 0, which makes the capsule a sphere.
      b.halfSegment = std::max(0.0f, 0.5f * total - b.radius);
      b.minExtent = b.radius;
      const float seg = 2.0f * b.halfSegment;
      if (b.axis == 0) {
        shape = std::make_unique<btCapsuleShapeX>(b.radius, seg);
      } else if (b.axis == 2) {
        shape = std::make_unique<btCapsuleShapeZ>(b.radius, seg);
      } else {
        shape = std::make_unique<btCapsuleShape>(b.radius, seg);
      }
      // As btCapsuleShape::getAabb makes it.
      const auto& capsule = static_cast<const btCapsuleShape&>(*shape);
      b.capsuleHalf = Vec3(capsule.getRadius());
      b.capsuleHalf[capsule.getUpAxis()] = capsule.getRadius() + capsule.getHalfHeight();
      break;
    }
  }
  b.offset = c.center() * scale;
  b.builtScale = scale;
  b.trigger = c.isTrigger();
  b.dynamic = dynamic;

  if (!b.object) {
    b.object = std::make_unique<btRigidBody>(
        btRigidBody::btRigidBodyConstructionInfo(0, nullptr, shape.get()));
    b.object->setUserPointer(&b);
  } else {
    b.object->setCollisionShape(shape.get());
  }
  b.shape = std::move(shape);  // the old shape goes only now that nothing points at it
  // The cached sweep box was measured on the old shape, so matching turns alone would not make it
  // right for the new one.
  b.sweepReach.valid = false;

  btRigidBody& o = *b.object;
  // The object may come from an earlier build, so both flags are cleared before the ones that
  // apply now are set.
  int flags = o.getCollisionFlags() &
              ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE);
  if (!dynamic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
  if (b.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  o.setCollisionFlags(flags);
  if (dynamic) {
    const float mass = b.rigidbody->mass();
    btVector3 inertia(0, 0, 0);
    b.shape->calculateLocalInertia(mass, inertia);
    o.setMassProps(mass, inertia);
    // Bullet's own sweep keeps a fast solid from passing through a thin solid; its contacts at
    // distance >= 0 are not touches, the sweep in step() reports those.
    o.setCcdMotionThreshold(b.trigger ? 0.0f : kSweepShare * b.minExtent);
    // Bullet sweeps a sphere of this radius in place of the shape; at 0.9 of the smallest half
    // extent it fits inside the body.
    o.setCcdSweptSphereRadius(0.9f * b.minExtent);
  } else {
    o.setMassProps(0, btVector3(0, 0, 0));
    o.setCcdMotionThreshold(0.0f);
  }
  // The world-space inertia is derived from the mass properties, so this follows setMassProps in
  // both branches.
  o.updateInertiaTensor();
  // Drag and gravity reach the velocity through the world's own step, so Bullet's are switched off
  // to keep them from acting twice. The flag stops addRigidBody from giving the body the world's
  // gravity.
  o.setDamping(0, 0);
  o.setFlags(o.getFlags() | BT_DISABLE_WORLD_GRAVITY);
  o.setGravity(btVector3(0, 0, 0));
  // Forced, because setActivationState does not replace every state; asleep is reset with it so
  // that the record agrees with Bullet.
  o.forceActivationState(DISABLE_DEACTIVATION);
  b.asleep = false;

  // Dynamic is tested before trigger, so a dynamic trigger is filtered as a dynamic body.
  if (dynamic) {
    b.group = kGroupDynamic;
    b.mask = kMaskAll;
  } else if (b.trigger) {
    b.group = kGroupKinematicTrigger;
    b.mask = kMaskAll;
  } else {
    b.group = kGroupKinematicSolid;
    b.mask = kMaskKinematicSolid;
  }
  b.settingsChanged = false;
  // Only a body that was in Bullet on entry is put back; one built for the first time is left out
  // for the caller to add.
  if (wasIn) {
    world.addRigidBody(&o, b.group, b.mask);
    b.inWorld = true;
  }
}
}  // namespace platform
