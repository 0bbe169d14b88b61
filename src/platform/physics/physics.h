// Physics: rigid bodies and colliders on Bullet, stepped at the world's fixed rate.
//
// Contract
// - PhysicsWorld is the world's service (world.service<PhysicsWorld>()), made on first use by a
//   Collider or Rigidbody when it is created; it fills world.stages().physicsStep. Bullet (3.24,
//   pinned by the build and checked where the engine leans on its behaviour) stays inside this
//   folder's files, each with one job: physics.cpp (the world's bodies coming and going),
//   components.cpp (Rigidbody, Collider), physics_body.{h,cpp} (a body's record, its Bullet shape
//   and the turn cache), stepped_world.h (the Bullet world, pair filter, solver and dispatcher),
//   world_impl.h (PhysicsWorld::Impl), physics_step.cpp (the step, sweeps and contact reports),
//   physics_queries.cpp (raycast, castPath and the near search), casting_broadphase.{h,cpp}
//   (the broadphase and its box walk) and bullet_memory.{h,cpp} (the pool Bullet allocates
//   from). Only the physics benchmark and the tests of those modules step a Bullet world of
//   their own.
// - Each Collider is one body. The Rigidbody on its node (one per node; it takes the first
//   Collider created there) makes it dynamic or kinematic; a Collider without one is kinematic.
//   A Rigidbody without a Collider moves under gravity, drag and forces but touches nothing and
//   does not turn. Other Colliders on a dynamic node follow the node as kinematic ones.
// - Kinematic bodies follow their nodes: before each step they take the node's world placement.
//   Dynamic bodies drive their nodes: after each step their world placement is written back, so
//   a moving parent does not drag them; when the game moved such a node itself since the last
//   write-back (its local position or rotation changed), the body is teleported there first.
// - A step of dt moves a dynamic body's velocity by v += (g + F/m)·dt (g only with useGravity,
//   F the Force-mode forces added since the last step), then v *= max(0, 1 − drag·dt); Bullet
//   then moves it by p += v·dt and resolves contacts. Impulse (Δv = F/m) and VelocityChange
//   (Δv = F) act at once. Dynamic bodies never sleep.
// - A kinematic body has no velocity of its own: setKinematic(true) clears it, and setVelocity
//   and forces on a kinematic body are ignored. Kinematic may be switched at any time.
// - Collider settings (shape, trigger, center in node space, radius, full box size, capsule
//   height with caps and axis 0=x 1=y 2=z) may be set at any time; Bullet sees them at the next
//   step or query. The node's lossy scale scales the shape: box per axis, sphere radius by the
//   largest axis, capsule radius by the largest cross axis and height by its own axis.
// - Only nodes active in hierarchy and not destroyed take part. A body leaves Bullet when its
//   component is destroyed.
// - Pairs tested: dynamic with everything, kinematic solids with triggers, kinematic triggers
//   with every kinematic body; never two colliders of one node.
// - Contacts: after each step, the pairs that touch (a contact point at distance < 0, or a hit
//   of a fast body's sweep) and did not touch in the previous step are reported, ordered by the
//   creation sequence of the two colliders. A trigger involved → onTriggerContact(other) on every
//   component of both nodes; two solids, one of them dynamic → onCollisionContact on both. Only
//   components of nodes active and not destroyed hear them; handlers may destroy nodes, add
//   components, switch kinematic and move bodies.
// - Fast bodies do not tunnel: a dynamic body that will move more than half its smallest extent
//   in a step is swept along its path (up to the first solid it would hit), and so is a kinematic
//   body that moves that far while it kept moving in the previous step (a jump from rest is a
//   teleport, not a flight).
// - raycast returns the first collider the segment from → to enters; colliders that contain
//   `from` and those of `ignore` are skipped. Queries see nodes as they stand at the first query
//   of each frame (or after any collider change); syncTransforms() refreshes them on demand.
//   Queries change nothing that the steps do.
// - Work done per step: bodies are placed from their nodes' cached world placements, and only
//   those whose node moved are placed again and have their bounds refreshed. Bullet works out
//   velocities only for kinematic solids not at rest (what its solver pushes dynamic bodies
//   with; triggers push nothing), and a kinematic body that stood still over this step and the
//   one before sleeps in Bullet, which then does not test it against other sleepers (their
//   contacts cannot have changed). Bullet's memory comes from free lists kept by size
//   (bullet_memory.h; not under AddressSanitizer), so that a step allocates nothing once the lists
//   have grown, even as bodies are switched, added and dropped. A new collider's body enters Bullet
//   at the next sync, on memory set aside when the collider was made. Bullet's lists and the
//   world's own have room for 512 bodies and as many touching pairs from the start, doubled
//   whenever more bodies are made, so that steps do not grow them (except the solver's lists of
//   moving bodies in contact, which Bullet keeps out of reach and which grow with the crews at
//   first).
// - Deterministic: single-threaded Bullet, bodies added in a fixed order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/math.h"

namespace platform {

class Node;
class PhysicsWorld;
class Rigidbody;
class World;

namespace detail {
struct PhysicsBody;  // physics_body.h's record of one body
}

enum class ForceMode { Force, Impulse, VelocityChange };

class Rigidbody final : public Component {
 public:
  Rigidbody() = default;
  ~Rigidbody() override;
  void onCreate() override;

  bool isKinematic() const { return kinematic_; }
  void setKinematic(bool kinematic);
  float mass() const { return mass_; }
  /// Masses below 1e-7 are taken as 1e-7.
  void setMass(float mass);
  float drag() const { return drag_; }
  void setDrag(float drag) { drag_ = drag < 0.0f ? 0.0f : drag; }
  bool useGravity() const { return useGravity_; }
  void setUseGravity(bool use) { useGravity_ = use; }

  Vec3 velocity() const { return velocity_; }
  void setVelocity(const Vec3& v);
  /// Radians per second about each world axis.
  Vec3 angularVelocity() const { return angularVelocity_; }
  void setAngularVelocity(const Vec3& w);

  /// Force: Δv = F·dt/m over the next step; Impulse: Δv = F/m now; VelocityChange: Δv = F now.
  void addForce(const Vec3& force, ForceMode mode = ForceMode::Force);
  /// d = |worldCenter − centre|; nothing when d > radius; otherwise addForce(mode) of magnitude
  /// force·(1 − d/radius) along normalize(worldCenter − (centre − (0, upwardsModifier, 0))),
  /// and nothing when that direction is zero.
  void addExplosionForce(float force, const Vec3& centre, float radius, float upwardsModifier,
                         ForceMode mode = ForceMode::Force);

  /// The body's centre: its collider's centre in world space, or the node's position.
  Vec3 worldCenter() const;
  /// The collider this body moves, or nullptr.
  Collider* collider() const;

 private:
  friend class PhysicsWorld;

  void changed();

  bool kinematic_ = false;
  bool useGravity_ = true;
  float mass_ = 1.0f;
  float drag_ = 0.0f;
  Vec3 velocity_{0.0f};
  Vec3 angularVelocity_{0.0f};
  Vec3 pendingForce_{0.0f};
  PhysicsWorld* physics_ = nullptr;
  detail::PhysicsBody* body_ = nullptr;
};

enum class ColliderShape { Sphere, Box, Capsule };

class Collider final : public Component {
 public:
  explicit Collider(ColliderShape shape = ColliderShape::Sphere) : shape_(shape) {}
  ~Collider() override;
  void onCreate() override;

  // Setters return the collider so that a scene builder can chain them.
  ColliderShape shape() const { return shape_; }
  Collider& setShape(ColliderShape shape);
  bool isTrigger() const { return trigger_; }
  Collider& setTrigger(bool trigger);
  const Vec3& center() const { return center_; }
  Collider& setCenter(const Vec3& center);
  float radius() const { return radius_; }
  Collider& setRadius(float radius);
  const Vec3& size() const { return size_; }
  Collider& setSize(const Vec3& size);
  float height() const { return height_; }
  Collider& setHeight(float height);
  int direction() const { return direction_; }
  Collider& setDirection(int axis);
  /// 0..31; pairs of layers the world ignores never meet (see PhysicsWorld::ignoreLayers). Set
  /// it before the collider's first step: pairs already made are not re-filtered.
  int layer() const { return layer_; }
  Collider& setLayer(int layer);

  /// The Rigidbody on the same node, or nullptr.
  Rigidbody* attachedRigidbody() const;
  /// center in world space (scaled, turned and moved by the node).
  Vec3 worldCenter() const;

 private:
  friend class PhysicsWorld;

  Collider& changed();

  ColliderShape shape_;
  bool trigger_ = false;
  int direction_ = 1;
  int layer_ = 0;
  float radius_ = 0.5f;
  float height_ = 2.0f;
  Vec3 center_{0.0f};
  Vec3 size_{1.0f};
  PhysicsWorld* physics_ = nullptr;
  detail::PhysicsBody* body_ = nullptr;
};

/// A solid contact as one side sees it: every field names the OTHER side.
struct Collision {
  Collider* collider = nullptr;
  Node* node = nullptr;
  Rigidbody* rigidbody = nullptr;  // the other collider's attached body, or nullptr
  Vec3 point{0.0f};                // where the two touch, in world space
  Vec3 relativeVelocity{0.0f};     // the other's velocity minus this side's, at the contact
};

struct RaycastHit {
  Collider* collider = nullptr;
  Node* node = nullptr;
  Vec3 point{0.0f};
  Vec3 normal{0.0f};
  float distance = 0.0f;
};

/// Where a cast path first enters a collider: on the segment points[segment] → points[segment + 1].
struct PathHit {
  size_t segment = 0;
  RaycastHit hit;
};

class PhysicsWorld {
 public:
  explicit PhysicsWorld(World& world);
  ~PhysicsWorld();
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  World& world() const { return world_; }
  /// (0, -9.81, 0) unless set.
  Vec3 gravity() const { return gravity_; }
  void setGravity(const Vec3& g) { gravity_ = g; }

  /// The first collider along the segment, skipping `ignore`'s colliders, colliders that contain
  /// `from` and, unless hitTriggers, triggers.
  std::optional<RaycastHit> raycast(const Vec3& from, const Vec3& to, const Node* ignore = nullptr,
                                    bool hitTriggers = true) const;

  /// The first collider along a path of short segments, points[i] → points[i + 1]: for each
  /// segment in turn, what raycast(points[i], points[i + 1], ignore, hitTriggers) would answer,
  /// up to the first segment that hits. The colliders near each stretch of a few metres are
  /// gathered once and the stretch's segments are tested against those alone, so that a long
  /// path (the aim preview's flight) costs a few broadphase searches, not one per segment.
  /// Allocates nothing once its lists have grown.
  std::optional<PathHit> castPath(const std::vector<Vec3>& points, const Node* ignore = nullptr,
                                  bool hitTriggers = true) const;

  /// Colliders of layers a and b (0..31) never meet: no contacts, no work. Layer 0 meets all
  /// unless told otherwise. For bodies that can never matter to each other, such as figures
  /// standing shoulder to shoulder, this keeps the pair count from growing with their square.
  void ignoreLayers(int a, int b, bool ignore = true);
  bool layersMeet(int a, int b) const {
    if (a < 0 || a > 31 || b < 0 || b > 31) return true;
    return (ignoredLayers_[a] & (1u << b)) == 0;
  }

  /// One fixed step: what the world's physics stage calls (with 0.02).
  void step(float dt);
  /// Brings every body up to date with its node and settings now.
  void syncTransforms();
  /// Bodies taking part in the simulation now (with a collider, in Bullet).
  size_t bodyCount() const;

 private:
  friend class Collider;
  friend class Rigidbody;
  struct Impl;

  void add(Collider& collider);
  void remove(Collider& collider);
  void add(Rigidbody& body);
  void remove(Rigidbody& body);
  void markChanged(detail::PhysicsBody* body);
  Vec3 nextVelocity(Rigidbody& body, float dt) const;
  void moveAlone(detail::PhysicsBody& body, Rigidbody& rigidbody, float dt);

  uint32_t ignoredLayers_[32] = {};

  World& world_;
  Vec3 gravity_{0.0f, -9.81f, 0.0f};
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
