// Ref: weak, generation-checked references to nodes and components.
//
// Contract
// - Every live node owns one slot of a process-wide handle table; the slot's generation is bumped
//   when the node is removed (at the end of the frame it was destroyed in, or with its world).
// - Ref<T> holds a handle and a pointer. get() returns the pointer while the handle's generation
//   still matches, and nullptr once the node is gone, so tween callbacks and stored references
//   never touch freed memory. A default Ref is gone.
// - A destroyed node stays reachable through its Ref until the destroy takes effect.
// - Ref works for Node and for any Component (a component lives exactly as long as its node).
#pragma once

#include <cstdint>
#include <type_traits>

namespace platform {

class Node;
class Component;

struct Handle {
  uint32_t index = 0;
  uint32_t generation = 0;
  bool operator==(const Handle&) const = default;
};

namespace handles {
/// Takes a fresh slot for a node. Slot 0 is never handed out, so Handle{} is always gone.
Handle acquire(Node* node);
/// Frees the slot and bumps its generation: every Ref to it is gone from now on.
void release(Handle h);
bool alive(Handle h);
Node* resolve(Handle h);
}  // namespace handles

Handle handleOf(const Node& node);
Handle handleOf(const Component& component);

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(T* object) : ptr_(object) {  // NOLINT: implicit on purpose, like a pointer
    if (object) handle_ = handleOf(*object);
  }
  Ref(T& object) : Ref(&object) {}  // NOLINT
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& other) : handle_(other.handle()), ptr_(other.unchecked()) {}  // NOLINT

  T* get() const { return handles::alive(handle_) ? ptr_ : nullptr; }
  explicit operator bool() const { return get() != nullptr; }
  bool gone() const { return get() == nullptr; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }

  Handle handle() const { return handle_; }
  /// The stored pointer without the liveness check: for comparisons only.
  T* unchecked() const { return ptr_; }
  bool operator==(const Ref& other) const { return handle_ == other.handle_ && ptr_ == other.ptr_; }

 private:
  Handle handle_;
  T* ptr_ = nullptr;
};

using NodeRef = Ref<Node>;

}  // namespace platform
