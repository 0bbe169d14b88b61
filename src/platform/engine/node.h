// Node: a scene object with a transform, a name, a tag, an active flag and components.
//
// Contract
// - Nodes are made and destroyed only through their World; they live at stable addresses.
// - Transform: local position, rotation and scale relative to the parent; world values are derived
//   from the parent chain (world matrix = parent world matrix * T * R * S). Setters exist for both.
// - World values are cached on the node: position(), rotation(), lossyScale() and what is built
//   on them (forward(), eulerAngles(), ...) read the cache, which is worked out again, once, at
//   the first read after a change. Any change to the node's own transform (every setter, lookAt)
//   or to its place in the tree (setParent) marks the node and its whole subtree stale, so a read
//   below a node that moved, however deep, never sees the old placement. A stale node's subtree
//   is stale too, so marking stops at the first node already stale, and a node moved many times
//   between reads costs one mark. Activation and destruction do not move a node and leave the
//   cache alone. The cached values are computed exactly as an uncached walk up the chain would
//   compute them, to the last bit, so caching changes no result. transformPoint() of an
//   arbitrary point still walks the chain.
// - worldVersion() changes whenever the node's placement goes stale: a cheap "has it moved?".
// - setParent(p, keepWorld): with keepWorld the world position, rotation and (approximately, as
//   for any non-uniform chain) scale stay as they were; without it the local values are kept.
//   A null parent makes the node a root of its world.
// - Active in hierarchy = the node and all its ancestors are active.
// - Searches (findComponent(s)) walk depth-first in child order, skip nodes that are not active
//   (and so their whole subtree) unless includeInactive, and include the node itself unless
//   includeSelf is false. The result vector is cleared and refilled, so callers can reuse it.
//   findComponents with skipInsideMatches does not search below a node that matched.
// - canvasCount(): the Canvas components on the node and below it, kept up to date as components
//   are added and nodes are re-parented or removed. A subtree without one holds nothing the
//   pointer can reach, and a search for pointer targets passes it by.
// - destroy() is deferred: the node (and its subtree) is removed at the end of the frame; until
//   then it is still found by searches, but gets no more frame hooks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/math.h"
#include "platform/engine/ref.h"

namespace platform {

struct SearchOptions {
  bool includeSelf = true;
  bool includeInactive = false;
  // findComponents only: do not look inside a node that holds a match (a soldier's body parts
  // hold no soldiers), which spares a search most of a crowd's nodes.
  bool skipInsideMatches = false;
};

namespace hook {
enum : uint32_t {
  kFrame = 1u << 0,
  kLateFrame = 1u << 1,
  kPhysicsStep = 1u << 2,
  kAppPause = 1u << 3,
  kAppQuit = 1u << 4,
};

// A class that does not declare a hook inherits Component's, whose member pointer type names
// Component; any override (in T or a base between) names another class.
template <class T>
constexpr uint32_t maskOf() {
  uint32_t m = 0;
  if constexpr (!std::is_same_v<decltype(&T::onFrame), void (Component::*)()>) m |= kFrame;
  if constexpr (!std::is_same_v<decltype(&T::onLateFrame), void (Component::*)()>) m |= kLateFrame;
  if constexpr (!std::is_same_v<decltype(&T::onPhysicsStep), void (Component::*)()>)
    m |= kPhysicsStep;
  if constexpr (!std::is_same_v<decltype(&T::onAppPause), void (Component::*)(bool)>)
    m |= kAppPause;
  if constexpr (!std::is_same_v<decltype(&T::onAppQuit), void (Component::*)()>) m |= kAppQuit;
  return m;
}
}  // namespace hook

namespace detail {

// dynamic_cast from a component to T, remembered for each dynamic type: a frame casts
// components of a few dozen classes to a few dozen types thousands of times, and the library's
// cast walks the class hierarchy and compares type names each time. The answer for one dynamic
// type never changes (where its T part lies, or that it has none), so it is looked up instead.
struct KnownCast {
  const std::type_info* type;
  bool found;
  std::ptrdiff_t offset;  // of the T part from the Component part, in bytes
};

// A search meets a handful of types over and over: each answer also sits in a slot chosen by the
// type's address, looked at first; the slow path behind it is kept out of line.
template <class T>
inline thread_local KnownCast recentCasts[32];

template <class T>
[[gnu::noinline]] T* componentCastSlow(Component* c, const std::type_info* type, KnownCast& slot) {
  static thread_local KnownCast known[24];
  static thread_local unsigned count = 0;
  for (unsigned i = 0; i < count; ++i)
    if (known[i].type == type) {
      slot = known[i];
      return slot.found ? reinterpret_cast<T*>(reinterpret_cast<char*>(c) + slot.offset) : nullptr;
    }
  T* t = dynamic_cast<T*>(c);
  slot = {type, t != nullptr,
          t ? reinterpret_cast<const char*>(t) - reinterpret_cast<const char*>(c) : 0};
  if (count < std::size(known)) known[count++] = slot;
  return t;
}

template <class T>
T* componentCast(Component* c) {
  const std::type_info* type = &typeid(*c);
  KnownCast& slot =
      recentCasts<T>[(reinterpret_cast<std::uintptr_t>(type) * 0x9E3779B97F4A7C15ull) >> 59];
  if (slot.type == type)
    return slot.found ? reinterpret_cast<T*>(reinterpret_cast<char*>(c) + slot.offset) : nullptr;
  return componentCastSlow<T>(c, type, slot);
}

}  // namespace detail

class Node {
 public:
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;
  ~Node();

  World& world() const { return *world_; }
  Handle handle() const { return handle_; }
  NodeRef ref() { return NodeRef(this); }

  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }
  const std::string& tag() const { return tag_; }
  void setTag(std::string tag) { tag_ = std::move(tag); }
  bool compareTag(std::string_view tag) const { return tag_ == tag; }

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  void setActive(bool active);

  /// Marked for removal at the end of the frame (itself or through an ancestor).
  bool destroyed() const { return destroyPending_; }
  void destroy();

  // --- transform ---
  const Vec3& localPosition() const { return localPosition_; }
  void setLocalPosition(const Vec3& p) {
    localPosition_ = p;
    moved();
  }
  const Quat& localRotation() const { return localRotation_; }
  void setLocalRotation(const Quat& q) {
    localRotation_ = glm::normalize(q);
    moved();
  }
  Vec3 localEulerAngles() const { return platform::eulerAngles(localRotation_); }
  void setLocalEulerAngles(const Vec3& deg) {
    localRotation_ = euler(deg);
    moved();
  }
  const Vec3& localScale() const { return localScale_; }
  void setLocalScale(const Vec3& s) {
    localScale_ = s;
    moved();
  }

  Vec3 position() const { return placement().position; }
  void setPosition(const Vec3& worldPosition);
  Quat rotation() const { return placement().rotation; }
  void setRotation(const Quat& worldRotation);
  Vec3 eulerAngles() const { return platform::eulerAngles(rotation()); }
  void setEulerAngles(const Vec3& deg) { setRotation(euler(deg)); }
  /// Product of the scales up the chain (exact for uniform scales).
  Vec3 lossyScale() const { return placement().scale; }

  Vec3 forward() const { return platform::forward(rotation()); }
  Vec3 right() const { return platform::right(rotation()); }
  Vec3 up() const { return platform::up(rotation()); }

  Vec3 transformPoint(const Vec3& local) const;
  Vec3 inverseTransformPoint(const Vec3& world) const;
  Vec3 transformDirection(const Vec3& local) const { return rotation() * local; }
  /// Changes whenever the node's world placement goes stale (it or an ancestor was moved,
  /// turned, scaled or re-parented). Read after a world value, an equal value later means the
  /// placement has not changed since.
  uint32_t worldVersion() const { return worldVersion_; }
  /// Turns the node so that its forward points at a world point, world up kept up.
  void lookAt(const Vec3& worldPoint);

  // --- hierarchy ---
  Node* parent() const { return parent_; }
  void setParent(Node* parent, bool keepWorld = true);
  size_t childCount() const { return children_.size(); }
  /// Room for `count` children, so that a node filled later (a boat taking a crew) does not grow.
  void reserveChildren(size_t count) { children_.reserve(count); }
  Node& child(size_t i) const { return *children_.at(i); }
  const std::vector<Node*>& children() const { return children_; }
  size_t siblingIndex() const;
  /// Direct child by name, active or not; nullptr when there is none.
  Node* findChild(std::string_view name) const;
  bool isDescendantOf(const Node& ancestor) const;
  /// Canvas components on this node and in its subtree.
  uint32_t canvasCount() const { return canvasCount_; }

  // --- components ---
  template <class T, class... Args>
  T& addComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>, "components derive from Component");
    auto owned = std::make_unique<T>(std::forward<Args>(args)...);
    T& c = *owned;
    attach(std::move(owned), hook::maskOf<T>());
    return c;
  }

  template <class T>
  T* getComponent() const {
    for (const auto& c : components_)
      if (auto* t = detail::componentCast<T>(c.get())) return t;
    return nullptr;
  }

  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  template <class T>
  T* findComponent(SearchOptions opt = {}) {
    T* found = nullptr;
    walk(opt, [&](Node& n) {
      found = n.getComponent<T>();
      return found == nullptr;
    });
    return found;
  }

  template <class T>
  void findComponents(std::vector<T*>& out, SearchOptions opt = {}) {
    out.clear();
    collect(out, opt, opt.includeSelf);
  }

  /// First component of type T on this node or an ancestor (active or not).
  template <class T>
  T* findComponentInParents() const {
    for (const Node* n = this; n; n = n->parent_)
      if (T* t = n->getComponent<T>()) return t;
    return nullptr;
  }

  /// Depth-first walk in child order; visit returns false to stop the whole walk.
  template <class F>
  bool walk(SearchOptions opt, F&& visit) {
    if (!opt.includeInactive && !activeSelf_) return true;
    if (opt.includeSelf && !visit(*this)) return false;
    for (Node* c : children_)
      if (!c->walk(SearchOptions{true, opt.includeInactive}, visit)) return false;
    return true;
  }

  /// Creation order across the world.
  uint64_t sequence() const { return sequence_; }

 private:
  template <class T>
  void collect(std::vector<T*>& out, const SearchOptions& opt, bool self) {
    if (!opt.includeInactive && !activeSelf_) return;
    bool matched = false;
    if (self)
      for (const auto& c : components_)
        if (auto* t = detail::componentCast<T>(c.get())) {
          out.push_back(t);
          matched = true;
        }
    if (matched && opt.skipInsideMatches) return;
    for (Node* c : children_) c->collect(out, opt, true);
  }

  friend class World;
  Node(World& world, std::string name, uint64_t sequence);

  void attach(std::unique_ptr<Component> component, uint32_t hooks);
  void refreshActiveInHierarchy();
  void detachFromParent();
  // Adds `count` canvases to the node and every ancestor (a negative count takes them away).
  void countCanvases(int32_t count);

  // The world placement, as position(), rotation() and lossyScale() give it.
  struct WorldCache {
    Vec3 position{0.0f};
    Quat rotation = kIdentity;
    Vec3 scale{1.0f};
  };
  const WorldCache& placement() const {
    if (worldStale_) refreshWorld();
    return cache_;
  }
  void refreshWorld() const;
  // This node's transform or place changed: it and its subtree are stale.
  void moved() {
    // Bit for bit (a -0 component counts as turned); memcmp rather than std::bit_cast, which the
    // browser build's library lacks.
    static_assert(sizeof(Quat) == 4 * sizeof(float));
    unturned_ = std::memcmp(&localRotation_, &kIdentity, sizeof(Quat)) == 0;
    unitScale_ = localScale_ == Vec3(1.0f);
    identity_ =
        localPosition_ == Vec3(0.0f) && localRotation_ == kIdentity && localScale_ == Vec3(1.0f);
    if (!worldStale_) markStale();
  }
  void markStale();

  World* world_;
  std::string name_;
  std::string tag_;
  Handle handle_;
  uint64_t sequence_;
  size_t storeIndex_ = 0;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = true;
  bool destroyPending_ = false;
  // Invariant: a stale node's descendants are all stale.
  mutable bool worldStale_ = true;
  // Some child may have been refreshed since this node was last marked stale (false: every
  // child is stale).
  mutable bool freshChild_ = false;
  // The local transform is exactly the identity: a walk up the chain passes the node unchanged.
  bool identity_ = true;
  // The local rotation is the identity to the bit, and the local scale exactly 1.
  bool unturned_ = true;
  bool unitScale_ = true;
  uint32_t worldVersion_ = 0;
  uint32_t canvasCount_ = 0;

  Vec3 localPosition_{0.0f};
  Quat localRotation_ = kIdentity;
  Vec3 localScale_{1.0f};

  mutable WorldCache cache_;
  // The world rotation of an unturned child, worked out from cache_ by the first such child to
  // refresh since cache_ was.
  mutable Quat unturnedChildRotation_ = kIdentity;
  mutable bool unturnedChildFresh_ = false;

  Node* parent_ = nullptr;
  std::vector<Node*> children_;
  std::vector<std::unique_ptr<Component>> components_;
};

}  // namespace platform
