// Rigidbody and Collider: the game's side of a body; they tell the world what changed.
#include <algorithm>

#include "platform/engine/node.h"
#include "platform/engine/world.h"
#include "platform/physics/physics.h"
#include "platform/physics/physics_body.h"

namespace platform {

using namespace detail;

// physics_ is null until onCreate, and ~PhysicsWorld nulls it again in the components its bodies
// hold, so a component that outlives the world does not call into it.
Rigidbody::~Rigidbody() {
  if (physics_) physics_->remove(*this);
}

void Rigidbody::onCreate() {
  physics_ = &world().service<PhysicsWorld>();
  physics_->add(*this);
}

void Rigidbody::changed() {
  if (physics_) physics_->markChanged(body_);
}

void Rigidbody::setKinematic(bool kinematic) {
  if (kinematic == kinematic_) return;
  kinematic_ = kinematic;
  // A force still pending is dropped along with the velocities, so nothing gathered while dynamic
  // acts once the body is switched back.
  if (kinematic) {
    velocity_ = Vec3(0.0f);
    angularVelocity_ = Vec3(0.0f);
    pendingForce_ = Vec3(0.0f);
  }
  changed();
}

void Rigidbody::setMass(float mass) {
  // The floor keeps the division by mass_ in addForce finite: a mass of 0 or below becomes
  // kMinMass.
  mass_ = std::max(mass, kMinMass);
  changed();
}

void Rigidbody::setVelocity(const Vec3& v) {
  if (!kinematic_) velocity_ = v;
}

void Rigidbody::setAngularVelocity(const Vec3& w) {
  if (!kinematic_) angularVelocity_ = w;
}

void Rigidbody::addForce(const Vec3& force, ForceMode mode) {
  if (kinematic_) return;
  switch (mode) {
    case ForceMode::Force:
      pendingForce_ += force;
      break;
    case ForceMode::Impulse:
      velocity_ += force / mass_;
      break;
    case ForceMode::VelocityChange:
      velocity_ += force;
      break;
  }
}

void Rigidbody::addExplosionForce(float force, const Vec3& centre, float radius,
                                  float upwardsModifier, ForceMode mode) {
  const Vec3 at = worldCenter();
  const float d = distance(at, centre);
  // A radius of zero or less has to leave here, since the falloff below divides by it.
  if (d > radius || radius <= 0.0f) return;
  // upwardsModifier lowers the centre for the direction only, while d keeps the real distance.
  // With force 100, radius 4 and d 1 the strength is 100 · (1 − 1/4) = 75.
  const Vec3 dir = at - (centre - Vec3(0.0f, upwardsModifier, 0.0f));
  if (length2(dir) <= 0.0f) return;
  addForce(glm::normalize(dir) * (force * (1.0f - d / radius)), mode);
}

Collider* Rigidbody::collider() const {
  // The collider bound by PhysicsWorld::add comes first, as a node may carry several; the node is
  // searched only while the body has none.
  if (body_ && body_->collider) return body_->collider;
  return node().getComponent<Collider>();
}

Vec3 Rigidbody::worldCenter() const {
  if (const Collider* c = collider()) return c->worldCenter();
  return node().position();
}

// --- Collider ---

Collider::~Collider() {
  if (physics_) physics_->remove(*this);
}

void Collider::onCreate() {
  physics_ = &world().service<PhysicsWorld>();
  physics_->add(*this);
}

Collider& Collider::changed() {
  if (physics_) physics_->markChanged(body_);
  return *this;
}

Collider& Collider::setShape(ColliderShape shape) {
  shape_ = shape;
  return changed();
}
Collider& Collider::setTrigger(bool trigger) {
  trigger_ = trigger;
  return changed();
}
Collider& Collider::setCenter(const Vec3& center) {
  center_ = center;
  return changed();
}
Collider& Collider::setRadius(float radius) {
  radius_ = radius;
  return changed();
}
Collider& Collider::setSize(const Vec3& size) {
  size_ = size;
  return changed();
}
Collider& Collider::setHeight(float height) {
  height_ = height;
  return changed();
}
Collider& Collider::setDirection(int axis) {
  direction_ = std::clamp(axis, 0, 2);
  return changed();
}

Collider& Collider::setLayer(int layer) {
  layer_ = std::clamp(layer, 0, 31);
  // The layer goes straight into the record and changed() is left out, because nothing rebuild()
  // makes depends on it.
  if (body_) body_->layer = layer_;
  return *this;
}

Rigidbody* Collider::attachedRigidbody() const { return node().getComponent<Rigidbody>(); }

Vec3 Collider::worldCenter() const {
  const Node& n = node();
  // Scale, then turn, then move: center (1, 0, 0) at scale 2 and a quarter turn about y lands at
  // position + (0, 0, −2).
  return n.position() + n.rotation() * (center_ * n.lossyScale());
}

}  // namespace platform
