#include "platform/physics/physics.h"

#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "platform/engine/node.h"
#include "platform/engine/world.h"
#include "platform/physics/bullet_memory.h"
#include "platform/physics/casting_broadphase.h"

namespace platform {

namespace {

constexpr float kMinMass = 1e-7f;
constexpr float kMinExtent = 1e-4f;
// Bullet keeps a margin inside boxes; a thin box gets a thinner one so it never turns inside out.
constexpr float kBoxMargin = 0.04f;
// Bullet's solver parks a resting body at exactly distance 0, which would never count as touching;
// with this slop resting contacts settle slightly below 0.
constexpr float kLinearSlop = 0.005f;
// The broadphase fattens a moving body's bounds ahead of it by this share of its half size, so
// that soldiers carried along by their ship step out of their bounds (and the tree is reworked)
// far less often. More would make more false pairs than it saves.
constexpr float kBoundsPrediction = 0.5f;
// A step that moves a body further than this share of its smallest half extent could skip a thin
// collider: such steps are swept.
constexpr float kSweepShare = 0.5f;

constexpr int kGroupDynamic = 1;
constexpr int kGroupKinematicSolid = 2;
constexpr int kGroupKinematicTrigger = 4;
constexpr int kMaskAll = kGroupDynamic | kGroupKinematicSolid | kGroupKinematicTrigger;
constexpr int kMaskKinematicSolid = kGroupDynamic | kGroupKinematicTrigger;

btVector3 toBt(const Vec3& v) { return {v.x, v.y, v.z}; }
Vec3 toVec(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
btQuaternion toBt(const Quat& q) { return {q.x, q.y, q.z, q.w}; }
Quat toQuat(const btQuaternion& q) { return Quat(q.w(), q.x(), q.y(), q.z()); }

float maxAbs(float a, float b) { return std::max(std::fabs(a), std::fabs(b)); }

}  // namespace

namespace detail {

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

}  // namespace detail

using detail::PhysicsBody;
using detail::Turn;

namespace {

PhysicsBody* bodyOf(const btCollisionObject* o) {
  return static_cast<PhysicsBody*>(o->getUserPointer());
}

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

// The turn for `key`: the basis and turned offset as the body's placement is made from the
// rotation, and a capsule's reach along each world axis, which gives the same bounds, to the bit,
// as the capsule shape's own getAabb at that turn (the box of its half size, turned).
void makeTurn(const Turn::Key& key, Turn& turn) {
  turn.key = key;
  turn.basis.setRotation(toBt(key.rotation));
  turn.offset = key.rotation * key.offset;
  const Vec3& h = key.capsuleHalf;
  auto reach = [&h](const btVector3& row) {
    return h.x * std::fabs(row.x()) + h.y * std::fabs(row.y()) + h.z * std::fabs(row.z());
  };
  turn.reach = btVector3(reach(turn.basis[0]), reach(turn.basis[1]), reach(turn.basis[2]));
}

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

struct SweepHit {
  PhysicsBody* body;
  float fraction;
  Vec3 point;
};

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

struct LocalHit {
  float t = 0.0f;
  Vec3 normal{0.0f};
};

// Ray o + t·d, t in [0, 1], against shapes centred at the origin. A ray that starts inside
// misses, as a query from within a collider should not stop at that collider.
std::optional<LocalHit> raySphere(const Vec3& o, const Vec3& d, const Vec3& c, float r) {
  const Vec3 oc = o - c;
  const float a = glm::dot(d, d);
  const float b = glm::dot(oc, d);
  const float k = glm::dot(oc, oc) - r * r;
  if (k <= 0.0f || a <= 0.0f) return std::nullopt;
  const float disc = b * b - a * k;
  if (disc < 0.0f) return std::nullopt;
  const float t = (-b - std::sqrt(disc)) / a;
  if (t < 0.0f || t > 1.0f) return std::nullopt;
  return LocalHit{t, glm::normalize(oc + t * d)};
}

std::optional<LocalHit> rayBox(const Vec3& o, const Vec3& d, const Vec3& h) {
  float enter = -std::numeric_limits<float>::infinity();
  float exit = std::numeric_limits<float>::infinity();
  int enterAxis = -1;
  for (int i = 0; i < 3; ++i) {
    if (std::fabs(d[i]) < 1e-12f) {
      if (o[i] < -h[i] || o[i] > h[i]) return std::nullopt;
      continue;
    }
    float t0 = (-h[i] - o[i]) / d[i];
    float t1 = (h[i] - o[i]) / d[i];
    if (t0 > t1) std::swap(t0, t1);
    if (t0 > enter) {
      enter = t0;
      enterAxis = i;
    }
    exit = std::min(exit, t1);
  }
  if (enterAxis < 0 || enter > exit || enter < 0.0f || enter > 1.0f) return std::nullopt;
  Vec3 n{0.0f};
  n[enterAxis] = d[enterAxis] > 0.0f ? -1.0f : 1.0f;
  return LocalHit{enter, n};
}

std::optional<LocalHit> rayCapsule(const Vec3& o, const Vec3& d, int axis, float hh, float r) {
  // Inside: closer to the axis segment than the radius.
  Vec3 onAxis{0.0f};
  onAxis[axis] = std::clamp(o[axis], -hh, hh);
  if (length2(o - onAxis) <= r * r) return std::nullopt;
  std::optional<LocalHit> best;
  auto keep = [&](const std::optional<LocalHit>& h) {
    if (h && (!best || h->t < best->t)) best = h;
  };
  // The side: the ray with the axis coordinate dropped against a circle.
  Vec3 op = o, dp = d;
  op[axis] = 0.0f;
  dp[axis] = 0.0f;
  const float a = glm::dot(dp, dp);
  if (a > 0.0f) {
    const float b = glm::dot(op, dp);
    const float k = glm::dot(op, op) - r * r;
    const float disc = b * b - a * k;
    if (disc >= 0.0f) {
      const float t = (-b - std::sqrt(disc)) / a;
      const float along = o[axis] + t * d[axis];
      if (t >= 0.0f && t <= 1.0f && along >= -hh && along <= hh)
        keep(LocalHit{t, (op + t * dp) / r});
    }
  }
  Vec3 cap{0.0f};
  cap[axis] = hh;
  keep(raySphere(o, d, cap, r));
  cap[axis] = -hh;
  keep(raySphere(o, d, cap, r));
  return best;
}

// The nearest entry of a segment into the bodies tested so far: a time along the segment in
// [0, 1], and equal times go to the older collider, so that the answer does not hang on the
// order in which bodies are met.
struct RayBest {
  PhysicsBody* hit = nullptr;
  float t = 2.0f;
  Vec3 normal{0.0f};
};

// The segment from → to against one body, as every query tests it.
void testSegment(PhysicsBody* b, const btVector3& from, const btVector3& to, const Node* ignore,
                 bool hitTriggers, RayBest& best) {
  if (!b->collider || b->node == ignore || (!hitTriggers && b->trigger)) return;
  // Bodies leave Bullet only at the next sync; a node switched off since then is not hit.
  if (!b->node->activeInHierarchy() || b->node->destroyed()) return;
  const btTransform& t = b->object->getWorldTransform();
  const Vec3 lo = toVec(t.invXform(from));
  const Vec3 ld = toVec(t.invXform(to)) - lo;
  std::optional<LocalHit> h;
  switch (b->kind) {
    case ColliderShape::Sphere:
      h = raySphere(lo, ld, Vec3(0.0f), b->radius);
      break;
    case ColliderShape::Box:
      h = rayBox(lo, ld, b->halfExtents);
      break;
    case ColliderShape::Capsule:
      h = rayCapsule(lo, ld, b->axis, b->halfSegment, b->radius);
      break;
  }
  if (h && (!best.hit || h->t < best.t || (h->t == best.t && b->sequence < best.hit->sequence))) {
    best.hit = b;
    best.t = h->t;
    best.normal = toVec(t.getBasis() * toBt(h->normal));
  }
}

struct RayQuery : btBroadphaseRayCallback {
  RayQuery(const btVector3& from, const btVector3& to, const Node* ignore, bool hitTriggers)
      : from(from), to(to), ignore(ignore), hitTriggers(hitTriggers) {
    btVector3 dir = to - from;
    dir.normalize();
    for (int i = 0; i < 3; ++i) {
      m_rayDirectionInverse[i] = dir[i] == btScalar(0) ? btScalar(BT_LARGE_FLOAT) : 1 / dir[i];
      m_signs[i] = m_rayDirectionInverse[i] < 0;
    }
    m_lambda_max = dir.dot(to - from);
  }

  bool process(const btBroadphaseProxy* proxy) override {
    testSegment(bodyOf(static_cast<const btCollisionObject*>(proxy->m_clientObject)), from, to,
                ignore, hitTriggers, best);
    return true;
  }

  btVector3 from, to;
  const Node* ignore;
  bool hitTriggers;
  RayBest best;
};

RaycastHit hitOf(const RayBest& best, const Vec3& from, const Vec3& to) {
  RaycastHit hit;
  hit.collider = best.hit->collider;
  hit.node = best.hit->node;
  hit.point = from + (to - from) * best.t;
  hit.normal = best.normal;
  hit.distance = glm::length(to - from) * best.t;
  return hit;
}

// A body near a stretch of a cast path, with its broadphase bounds.
struct NearBody {
  PhysicsBody* body;
  btDbvtVolume bounds;
};

// A stretch of a cast path ends where its box would grow longer than this, or after this many
// segments: short enough that few bodies lie near it, long enough that the broadphase is asked
// seldom (the aim preview's segments are 0.2 m or so).
constexpr float kStretchLength = 4.0f;
constexpr size_t kStretchSegments = 32;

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

}  // namespace

struct PhysicsWorld::Impl {
  Impl() {
    makeRoom(kRoomBodies);
    world.setGravity(btVector3(0, 0, 0));  // gravity is applied with drag, as the preview does it
    world.getPairCache()->setOverlapFilterCallback(&filter);
    world.getSolverInfo().m_linearSlop = kLinearSlop;
    broadphase.m_prediction = kBoundsPrediction;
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
      makeTurn({rotation, b.offset, b.capsuleHalf}, b.turn);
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
  RoomyDispatcher dispatcher{&config};
  CastingBroadphase broadphase;
  RoomySolver solver;
  SteppedWorld world{&dispatcher, &broadphase, &solver, &config};
  PairFilter filter;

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
            {bodyOf(static_cast<const btCollisionObject*>(proxy->m_clientObject)), leaf->volume});
      });
  }

  std::vector<SweepHit> sweepHits;
  std::vector<NearBody> near;
  std::vector<const btDbvtNode*> nodeStack;
  std::vector<Touch> touches;
  std::vector<std::pair<uint64_t, uint64_t>> touching;  // pairs of the previous step, sorted
  std::vector<std::pair<uint64_t, uint64_t>> touchingNow;
  std::vector<Report> reports;
};

void PhysicsWorld::Impl::rebuild(PhysicsBody& b, const Vec3& scale, bool dynamic) {
  const Collider& c = *b.collider;
  const bool wasIn = b.inWorld;
  if (!b.object && unbuilt > 0) --unbuilt;
  if (wasIn) world.removeRigidBody(b.object.get());
  b.inWorld = false;

  std::unique_ptr<btCollisionShape> shape;
  b.kind = c.shape();
  switch (b.kind) {
    case ColliderShape::Sphere: {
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
      box->setMargin(std::min(kBoxMargin, 0.5f * b.minExtent));
      shape = std::move(box);
      break;
    }
    case ColliderShape::Capsule: {
      b.axis = std::clamp(c.direction(), 0, 2);
      const int u = (b.axis + 1) % 3, v = (b.axis + 2) % 3;
      b.radius = std::max(kMinExtent, c.radius() * maxAbs(scale[u], scale[v]));
      const float total = c.height() * std::fabs(scale[b.axis]);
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
  b.sweepReach.valid = false;

  btRigidBody& o = *b.object;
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
    o.setCcdSweptSphereRadius(0.9f * b.minExtent);
  } else {
    o.setMassProps(0, btVector3(0, 0, 0));
    o.setCcdMotionThreshold(0.0f);
  }
  o.updateInertiaTensor();
  o.setDamping(0, 0);
  o.setFlags(o.getFlags() | BT_DISABLE_WORLD_GRAVITY);
  o.setGravity(btVector3(0, 0, 0));
  o.forceActivationState(DISABLE_DEACTIVATION);
  b.asleep = false;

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
  if (wasIn) {
    world.addRigidBody(&o, b.group, b.mask);
    b.inWorld = true;
  }
}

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

std::optional<RaycastHit> PhysicsWorld::raycast(const Vec3& from, const Vec3& to,
                                                const Node* ignore, bool hitTriggers) const {
  Impl& m = *impl_;
  const uint64_t frame = world_.time().frameCount;
  if (m.changed || m.querySyncFrame != frame) {
    m.prepareAll();
    m.querySyncFrame = frame;
  }
  if (length2(to - from) <= 0.0f) return std::nullopt;
  RayQuery q(toBt(from), toBt(to), ignore, hitTriggers);
  m.broadphase.rayTest(q.from, q.to, q);
  if (!q.best.hit) return std::nullopt;
  return hitOf(q.best, from, to);
}

std::optional<PathHit> PhysicsWorld::castPath(const std::vector<Vec3>& points, const Node* ignore,
                                              bool hitTriggers) const {
  Impl& m = *impl_;
  const uint64_t frame = world_.time().frameCount;
  if (m.changed || m.querySyncFrame != frame) {
    m.prepareAll();
    m.querySyncFrame = frame;
  }
  // Each segment meets only bodies whose broadphase bounds meet its box, and raycast() tests
  // every such body that the segment could enter, exactly as here: the answers are the same.
  size_t begin = 0;
  while (begin + 1 < points.size()) {
    btVector3 lo = toBt(points[begin]), hi = lo;
    size_t end = begin;
    while (end + 1 < points.size() && end - begin < kStretchSegments) {
      btVector3 nextLo = lo, nextHi = hi;
      nextLo.setMin(toBt(points[end + 1]));
      nextHi.setMax(toBt(points[end + 1]));
      const btVector3 size = nextHi - nextLo;
      if (end > begin && size[size.maxAxis()] > kStretchLength) break;
      lo = nextLo;
      hi = nextHi;
      ++end;
    }
    m.gatherNear(btDbvtVolume::FromMM(lo, hi));
    for (size_t i = begin; i < end; ++i) {
      const Vec3& from = points[i];
      const Vec3& to = points[i + 1];
      if (length2(to - from) <= 0.0f) continue;
      const btVector3 a = toBt(from), b = toBt(to);
      btVector3 segmentLo = a, segmentHi = a;
      segmentLo.setMin(b);
      segmentHi.setMax(b);
      const btDbvtVolume segment = btDbvtVolume::FromMM(segmentLo, segmentHi);
      RayBest best;
      for (const NearBody& near : m.near)
        if (Intersect(near.bounds, segment))
          testSegment(near.body, a, b, ignore, hitTriggers, best);
      if (best.hit) return PathHit{i, hitOf(best, from, to)};
    }
    begin = end;
  }
  return std::nullopt;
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

// --- Rigidbody ---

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
  if (kinematic) {
    velocity_ = Vec3(0.0f);
    angularVelocity_ = Vec3(0.0f);
    pendingForce_ = Vec3(0.0f);
  }
  changed();
}

void Rigidbody::setMass(float mass) {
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
  if (d > radius || radius <= 0.0f) return;
  const Vec3 dir = at - (centre - Vec3(0.0f, upwardsModifier, 0.0f));
  if (length2(dir) <= 0.0f) return;
  addForce(glm::normalize(dir) * (force * (1.0f - d / radius)), mode);
}

Collider* Rigidbody::collider() const {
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
  if (body_) body_->layer = layer_;
  return *this;
}

Rigidbody* Collider::attachedRigidbody() const { return node().getComponent<Rigidbody>(); }

Vec3 Collider::worldCenter() const {
  const Node& n = node();
  return n.position() + n.rotation() * (center_ * n.lossyScale());
}

}  // namespace platform
