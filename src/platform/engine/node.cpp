#include "platform/engine/node.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/engine/canvas.h"
#include "platform/engine/world.h"

// The native build walks a chain on the vector unit; the browser build as written below.
#if defined(__SSE2__) && !defined(__EMSCRIPTEN__)
#include <emmintrin.h>
#define BROADSIDE_NODE_LANES 1
#endif

namespace platform {

namespace {
const Quat kInverseIdentity = glm::inverse(kIdentity);

#if !BROADSIDE_NODE_LANES
// Turning a vector by the inverse of the identity adds only zeros to each coordinate, which gives
// a finite coordinate back to the bit unless it is -0 (-0 + +0 is +0). Such a vector need not be
// turned at all. (The native build turns it on the vector unit, where the turn is cheap.)
bool unchangedByIdentityTurn(const Vec3& v) {
  for (int i = 0; i < 3; ++i) {
    const float c = v[i];
    if (!(std::abs(c) <= std::numeric_limits<float>::max())) return false;
    if (c == 0.0f && std::signbit(c)) return false;
  }
  return true;
}
#endif

#if BROADSIDE_NODE_LANES
// A point in the first three lanes of a register, the fourth 0 (and kept 0 by all that follows).
__m128 lanesOf(const Vec3& v) { return _mm_setr_ps(v.x, v.y, v.z, 0.0f); }

// glm's cross(a, b), lane by lane: each lane does the scalar code's products and difference.
__m128 crossLanes(__m128 a, __m128 b) {
  const __m128 ayzx = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 0, 2, 1));
  const __m128 azxy = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 1, 0, 2));
  const __m128 byzx = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 0, 2, 1));
  const __m128 bzxy = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 1, 0, 2));
  return _mm_sub_ps(_mm_mul_ps(ayzx, bzxy), _mm_mul_ps(byzx, azxy));
}

// glm's q * v, v + ((uv * q.w) + uuv) * 2 with uv = cross(q.xyz, v) and uuv = cross(q.xyz, uv),
// with the same operations in the same order in each lane: the same result to the bit.
__m128 rotateLanes(__m128 xyzw, __m128 v) {
  const __m128 uv = crossLanes(xyzw, v);
  const __m128 uuv = crossLanes(xyzw, uv);
  const __m128 w = _mm_shuffle_ps(xyzw, xyzw, _MM_SHUFFLE(3, 3, 3, 3));
  return _mm_add_ps(v, _mm_mul_ps(_mm_add_ps(_mm_mul_ps(uv, w), uuv), _mm_set1_ps(2.0f)));
}
__m128 rotateLanes(const Quat& q, __m128 v) {
  static_assert(sizeof(Quat) == 4 * sizeof(float));
  return rotateLanes(_mm_loadu_ps(&q.x), v);
}

// glm::inverse(q), conjugate(q) / dot(q, q), with glm's dot: (w*w + x*x) + (y*y + z*z).
__m128 inverseLanes(const Quat& q) {
  const __m128 xyzw = _mm_loadu_ps(&q.x);
  const __m128 squares = _mm_mul_ps(xyzw, xyzw);
  const __m128 pairs =
      _mm_add_ps(squares, _mm_shuffle_ps(squares, squares, _MM_SHUFFLE(0, 1, 2, 3)));
  const __m128 dot = _mm_add_ss(pairs, _mm_shuffle_ps(pairs, pairs, _MM_SHUFFLE(1, 1, 1, 1)));
  const __m128 negXYZ = _mm_castsi128_ps(_mm_setr_epi32(INT32_MIN, INT32_MIN, INT32_MIN, 0));
  return _mm_div_ps(_mm_xor_ps(xyzw, negXYZ), _mm_shuffle_ps(dot, dot, _MM_SHUFFLE(0, 0, 0, 0)));
}

Vec3 vecOf(__m128 lanes) {
  alignas(16) float out[4];
  _mm_store_ps(out, lanes);
  return Vec3(out[0], out[1], out[2]);
}
#endif

// glm::normalize(p * q). On the vector unit each lane of the product sums glm's four products in
// glm's order (a difference taken as the sum with the product's sign turned, which IEEE defines
// it to be), and the squared length adds glm's pairs: the same result to the bit.
Quat normalizedProduct(const Quat& p, const Quat& q) {
#if BROADSIDE_NODE_LANES
  const __m128 a = _mm_loadu_ps(&p.x);  // x y z w
  const __m128 b = _mm_loadu_ps(&q.x);
  const __m128 negW = _mm_castsi128_ps(_mm_setr_epi32(0, 0, 0, INT32_MIN));
  // x = p.w*q.x + p.x*q.w + p.y*q.z - p.z*q.y, and the same turned round for y and z;
  // w = p.w*q.w - p.x*q.x - p.y*q.y - p.z*q.z.
  const __m128 t1 = _mm_mul_ps(_mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 3, 3, 3)), b);
  const __m128 t2 = _mm_xor_ps(_mm_mul_ps(_mm_shuffle_ps(a, a, _MM_SHUFFLE(0, 2, 1, 0)),
                                          _mm_shuffle_ps(b, b, _MM_SHUFFLE(0, 3, 3, 3))),
                               negW);
  const __m128 t3 = _mm_xor_ps(_mm_mul_ps(_mm_shuffle_ps(a, a, _MM_SHUFFLE(1, 0, 2, 1)),
                                          _mm_shuffle_ps(b, b, _MM_SHUFFLE(1, 1, 0, 2))),
                               negW);
  const __m128 t4 = _mm_mul_ps(_mm_shuffle_ps(a, a, _MM_SHUFFLE(2, 1, 0, 2)),
                               _mm_shuffle_ps(b, b, _MM_SHUFFLE(2, 0, 2, 1)));
  const __m128 r = _mm_sub_ps(_mm_add_ps(_mm_add_ps(t1, t2), t3), t4);
  // (w*w + x*x) + (y*y + z*z)
  const __m128 squares = _mm_mul_ps(r, r);
  const __m128 pairs =
      _mm_add_ps(squares, _mm_shuffle_ps(squares, squares, _MM_SHUFFLE(0, 1, 2, 3)));
  const float len = std::sqrt(_mm_cvtss_f32(pairs) +
                              _mm_cvtss_f32(_mm_shuffle_ps(pairs, pairs, _MM_SHUFFLE(1, 1, 1, 1))));
  if (len <= 0.0f) return Quat(1.0f, 0.0f, 0.0f, 0.0f);
  const float oneOverLen = 1.0f / len;
  Quat out;
  _mm_storeu_ps(&out.x, _mm_mul_ps(r, _mm_set1_ps(oneOverLen)));
  return out;
#else
  return glm::normalize(p * q);
#endif
}
}  // namespace

Node::Node(World& world, std::string name, uint64_t sequence)
    : world_(&world), name_(std::move(name)), sequence_(sequence) {
  handle_ = handles::acquire(this);
}

Node::~Node() { handles::release(handle_); }

void Node::setActive(bool active) {
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  refreshActiveInHierarchy();
}

void Node::refreshActiveInHierarchy() {
  const bool now = activeSelf_ && (!parent_ || parent_->activeInHierarchy_);
  if (now == activeInHierarchy_) return;
  activeInHierarchy_ = now;
  if (now) ++world_->activations_;
  for (Node* c : children_) c->refreshActiveInHierarchy();
}

void Node::destroy() { world_->destroy(*this); }

void Node::markStale() {
  worldStale_ = true;
  ++worldVersion_;
  // Below a moving ship most nodes were not read since it last moved (a soldier's parts): they
  // are stale already, and a node none of whose children was read since is not looked into.
  if (!freshChild_) return;
  freshChild_ = false;
  for (Node* c : children_) {
    if (c->worldStale_) continue;
    if (c->freshChild_) {
      c->markStale();
    } else {
      c->worldStale_ = true;
      ++c->worldVersion_;
    }
  }
}

// The position is the parent chain applied to the local position, level by level as
// transformPoint does it; a product of the parent's cached matrix would round differently, and
// a battle replayed from a seed would drift apart from the same battle played before. A scale of
// exactly 1 gives the value back, so it is not multiplied by. The children not turned against
// their parent (a ship's crew standing as placed) all come out turned as the same product: it is
// worked out for the first of them and kept on the parent for the others.
void Node::refreshWorld() const {
  WorldCache& w = cache_;
  if (parent_) {
    const WorldCache& p = parent_->placement();
    parent_->freshChild_ = true;
    w.position = parent_->transformPoint(localPosition_);
    if (!unturned_) {
      w.rotation = normalizedProduct(p.rotation, localRotation_);
    } else {
      if (!parent_->unturnedChildFresh_) {
        parent_->unturnedChildRotation_ = normalizedProduct(p.rotation, localRotation_);
        parent_->unturnedChildFresh_ = true;
      }
      w.rotation = parent_->unturnedChildRotation_;
    }
    w.scale = unitScale_ ? p.scale : p.scale * localScale_;
  } else {
    w.position = localPosition_;
    w.rotation = localRotation_;
    w.scale = localScale_;
  }
  unturnedChildFresh_ = false;
  worldStale_ = false;
}

Vec3 Node::transformPoint(const Vec3& local) const {
  Vec3 p = local;
  // An identity level (a group node at the origin) would give p back exactly (but for the sign
  // of a zero), so it is passed over.
#if BROADSIDE_NODE_LANES
  __m128 lanes = lanesOf(p);
  for (const Node* n = this; n; n = n->parent_) {
    if (n->identity_) continue;
    if (!n->unitScale_) lanes = _mm_mul_ps(lanesOf(n->localScale_), lanes);
    lanes = _mm_add_ps(lanesOf(n->localPosition_), rotateLanes(n->localRotation_, lanes));
  }
  p = vecOf(lanes);
#else
  for (const Node* n = this; n; n = n->parent_)
    if (!n->identity_)
      p = n->localPosition_ + n->localRotation_ * (n->unitScale_ ? p : n->localScale_ * p);
#endif
  return p;
}

void Node::setPosition(const Vec3& p) {
  localPosition_ = parent_ ? parent_->inverseTransformPoint(p) : p;
  moved();
}

void Node::setRotation(const Quat& q) {
  localRotation_ =
      parent_ ? normalizedProduct(glm::inverse(parent_->rotation()), q) : glm::normalize(q);
  moved();
}

// Most levels of a chain are not turned and not scaled: the inverse of the identity is a constant,
// and dividing by a scale of 1 gives the value back, so neither is worked out.
Vec3 Node::inverseTransformPoint(const Vec3& world) const {
  // A zero scale axis has no inverse; leave that coordinate at 0 rather than dividing by it.
  auto safeDiv = [](float v, float s) { return s != 0.0f ? v / s : 0.0f; };
#if BROADSIDE_NODE_LANES
  // As below, level by level from the root down, on the vector unit.
  struct Walk {
    static __m128 down(const Node& n, __m128 world, decltype(safeDiv) div) {
      const __m128 inParent = n.parent_ ? down(*n.parent_, world, div) : world;
      const __m128 moved = _mm_sub_ps(inParent, lanesOf(n.localPosition_));
      const __m128 unrotated = n.unturned_ ? rotateLanes(kInverseIdentity, moved)
                                           : rotateLanes(inverseLanes(n.localRotation_), moved);
      if (n.unitScale_) return unrotated;
      const Vec3 u = vecOf(unrotated);
      const Vec3& s = n.localScale_;
      return lanesOf(Vec3(div(u.x, s.x), div(u.y, s.y), div(u.z, s.z)));
    }
  };
  return vecOf(Walk::down(*this, lanesOf(world), safeDiv));
#else
  const Vec3 inParent = parent_ ? parent_->inverseTransformPoint(world) : world;
  const Vec3 offset = inParent - localPosition_;
  const Vec3 unrotated =
      unturned_ && unchangedByIdentityTurn(offset)
          ? offset
          : (unturned_ ? kInverseIdentity : glm::inverse(localRotation_)) * offset;
  if (unitScale_) return unrotated;
  return {safeDiv(unrotated.x, localScale_.x), safeDiv(unrotated.y, localScale_.y),
          safeDiv(unrotated.z, localScale_.z)};
#endif
}

void Node::lookAt(const Vec3& worldPoint) {
  setRotation(platform::lookAt(rotation(), worldPoint - position()));
}

void Node::setParent(Node* parent, bool keepWorld) {
  if (parent == parent_) return;
  // A node cannot become its own descendant; refuse rather than corrupt the tree.
  if (parent && (parent == this || parent->isDescendantOf(*this))) return;
  const Vec3 worldPos = position();
  const Quat worldRot = rotation();
  const Vec3 worldScale = lossyScale();

  detachFromParent();
  parent_ = parent;
  if (parent_) {
    parent_->children_.push_back(this);
    if (canvasCount_ > 0) parent_->countCanvases(static_cast<int32_t>(canvasCount_));
  } else {
    world_->roots_.push_back(this);
  }
  if (keepWorld) {
    setPosition(worldPos);
    setRotation(worldRot);
    const Vec3 ps = parent_ ? parent_->lossyScale() : Vec3(1.0f);
    auto safeDiv = [](float v, float s) { return s != 0.0f ? v / s : v; };
    localScale_ = {safeDiv(worldScale.x, ps.x), safeDiv(worldScale.y, ps.y),
                   safeDiv(worldScale.z, ps.z)};
  }
  moved();
  refreshActiveInHierarchy();
}

void Node::detachFromParent() {
  if (parent_ && canvasCount_ > 0) parent_->countCanvases(-static_cast<int32_t>(canvasCount_));
  auto& list = parent_ ? parent_->children_ : world_->roots_;
  auto it = std::find(list.begin(), list.end(), this);
  if (it != list.end()) list.erase(it);
  parent_ = nullptr;
}

size_t Node::siblingIndex() const {
  const auto& list = parent_ ? parent_->children_ : world_->roots_;
  return static_cast<size_t>(std::find(list.begin(), list.end(), this) - list.begin());
}

Node* Node::findChild(std::string_view name) const {
  for (Node* c : children_)
    if (c->name_ == name) return c;
  return nullptr;
}

bool Node::isDescendantOf(const Node& ancestor) const {
  for (const Node* n = parent_; n; n = n->parent_)
    if (n == &ancestor) return true;
  return false;
}

void Node::countCanvases(int32_t count) {
  for (Node* n = this; n; n = n->parent_) n->canvasCount_ += static_cast<uint32_t>(count);
}

void Node::attach(std::unique_ptr<Component> component, uint32_t hooks) {
  Component* c = component.get();
  if (detail::componentCast<Canvas>(c)) countCanvases(1);
  c->node_ = this;
  c->hooks_ = hooks;
  components_.push_back(std::move(component));
  world_->registerComponent(*c);
}

}  // namespace platform
