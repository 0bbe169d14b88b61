// Queries: raycast and castPath, tested against each body's own shape, and the near search
// they share with the sweeps.
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "platform/engine/node.h"
#include "platform/engine/world.h"
#include "platform/physics/physics.h"
#include "platform/physics/world_impl.h"

namespace platform {

using namespace detail;

namespace {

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

// A stretch of a cast path ends where its box would grow longer than this, or after this many
// segments: short enough that few bodies lie near it, long enough that the broadphase is asked
// seldom (the aim preview's segments are 0.2 m or so).
constexpr float kStretchLength = 4.0f;
constexpr size_t kStretchSegments = 32;

}  // namespace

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

}  // namespace platform
