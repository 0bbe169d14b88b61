// Tweens and sequences: values moved over game time.
//
// Contract
// - A tween is a pure function of its elapsed time: value = f(start, end, ease(t / duration)),
//   so one long update lands exactly where many short ones would, loops and yoyo hit their end
//   points exactly, and a completion callback runs once per completion.
// - Start values are read when the tween starts: on its first update, or for a tween inside a
//   sequence when the sequence reaches it. A tween played now advances from the next update() on
//   (that update's whole dt counts).
// - Loops: a count of plays (1 by default) or -1 for endless; Restart replays from the start,
//   Yoyo plays back and forth (the way back runs the ease backwards). Endless tweens never
//   complete. Inside a sequence an endless tween plays once.
// - Rotation tweens turn by the shortest path (quaternion slerp); rotate and lookAt turn the world
//   rotation, localRotate the local one. lookAt faces the point as seen from where the node
//   stands when the tween starts. scale is the world (lossy) scale, localScale the local one.
// - localJump(to, power P, jumps N, duration T): x and z move from start to `to`; y follows the
//   straight line from start height to end height plus N arcs of height P, each out-quad up and
//   in-quad down. The tween's ease shapes the whole progress.
// - moveY changes only the world height; x and z are read from the node on every update.
// - Value tweens move a float, Vec2 or Vec3 through a getter and a setter; the getter is read once,
//   at the start. target(node) ties a value tween to a node (killTweens, gone node).
// - A tween without an explicit ease takes the manager's default ease when it is played (the
//   library's own default is OutQuad until the game sets another).
// - Sequences: append a tween, a wait or a callback at the end; insert a tween or callback at a
//   time. Callbacks at time 0 run on the manager's next update, not at once. Items run in time
//   order even when one update spans many of them.
// - killTweens(node) stops every tween tied to the node and every sequence whose target is the
//   node, without completing them; with complete = true finite tweens jump to their end first and
//   run their completion.
// - A tween whose node is gone ends silently; a sequence whose target is gone ends silently; a
//   sequence tween item whose node is gone is skipped. Callbacks capture Refs (see bind) so that a
//   step whose objects are gone does nothing.
// - update(dt) with dt <= 0 (time scale 0) changes nothing. Tweens played during an update (from
//   a callback) start on the following update.
// - reserve(tweens, sequences) makes room ahead for that many tweens and sequences playing at
//   once (sequences: up to the spares kept, 64), so that a battle's peak does not allocate.
//   It changes nothing that plays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "platform/engine/ease.h"
#include "platform/engine/math.h"
#include "platform/engine/ref.h"

namespace platform {

class Node;
struct SequenceRun;

enum class LoopType : uint8_t { Restart, Yoyo };

namespace detail {
template <class D>
inline constexpr bool kIsStdFunction = false;
template <class S>
inline constexpr bool kIsStdFunction<std::function<S>> = true;
}  // namespace detail

template <class Signature>
class InlineFunction;

/// A copyable callable, as std::function is, but a closure of up to three Refs (48 bytes) is
/// kept inside it rather than on the heap. The game's callbacks and value-tween getters and
/// setters hold a few Refs, and a battle makes them by the hundred (every shot, every boat, every
/// hit's popup), where std::function would allocate for all but the smallest.
template <class R, class... Args>
class InlineFunction<R(Args...)> {
 public:
  static constexpr size_t kInlineSize = 48;

  InlineFunction() noexcept = default;
  InlineFunction(std::nullptr_t) noexcept {}  // NOLINT: implicit, as for std::function
  template <class F, class D = std::decay_t<F>,
            class = std::enable_if_t<!std::is_same_v<D, InlineFunction> &&
                                     std::is_invocable_r_v<R, D&, Args...>>>
  InlineFunction(F&& f) {  // NOLINT: implicit, as for std::function
    // Empty stays empty: a null function pointer or an empty std::function is no callable.
    if constexpr (std::is_pointer_v<std::remove_reference_t<F>> || detail::kIsStdFunction<D>) {
      if (!f) return;
    }
    if constexpr (kFitsInline<D>) {
      ::new (static_cast<void*>(storage_)) D(std::forward<F>(f));
      ops_ = &kInlineOps<D>;
    } else {
      D* held = new D(std::forward<F>(f));
      std::memcpy(storage_, &held, sizeof held);
      ops_ = &kHeapOps<D>;
    }
  }
  InlineFunction(const InlineFunction& other) {
    if (other.ops_) other.ops_->copy(other.storage_, storage_);
    ops_ = other.ops_;
  }
  InlineFunction(InlineFunction&& other) noexcept { take(other); }
  InlineFunction& operator=(const InlineFunction& other) {
    if (this != &other) *this = InlineFunction(other);
    return *this;
  }
  InlineFunction& operator=(InlineFunction&& other) noexcept {
    if (this != &other) {
      reset();
      take(other);
    }
    return *this;
  }
  InlineFunction& operator=(std::nullptr_t) noexcept {
    reset();
    return *this;
  }
  ~InlineFunction() { reset(); }

  explicit operator bool() const noexcept { return ops_ != nullptr; }
  R operator()(Args... args) const {
    if (!ops_) throw std::bad_function_call();
    return ops_->call(storage_, std::forward<Args>(args)...);
  }

 private:
  struct Ops {
    R (*call)(void* self, Args&&... args);
    void (*copy)(const void* from, void* to);
    void (*move)(void* from, void* to) noexcept;  // leaves `from` with nothing to destroy
    void (*destroy)(void* self) noexcept;
  };

  template <class D>
  static constexpr bool kFitsInline =
      sizeof(D) <= kInlineSize &&
      alignof(D) <= alignof(void*) && std::is_nothrow_move_constructible_v<D>;

  template <class D>
  static D& held(void* p) {
    D* d;
    std::memcpy(&d, p, sizeof d);
    return *d;
  }

  template <class D>
  static constexpr Ops kInlineOps{
      [](void* self, Args&&... args) -> R {
        return static_cast<R>((*static_cast<D*>(self))(std::forward<Args>(args)...));
      },
      [](const void* from, void* to) { ::new (to) D(*static_cast<const D*>(from)); },
      [](void* from, void* to) noexcept {
        ::new (to) D(std::move(*static_cast<D*>(from)));
        static_cast<D*>(from)->~D();
      },
      [](void* self) noexcept { static_cast<D*>(self)->~D(); },
  };
  template <class D>
  static constexpr Ops kHeapOps{
      [](void* self, Args&&... args) -> R {
        return static_cast<R>(held<D>(self)(std::forward<Args>(args)...));
      },
      [](const void* from, void* to) {
        D* copy = new D(held<D>(const_cast<void*>(from)));
        std::memcpy(to, &copy, sizeof copy);
      },
      [](void* from, void* to) noexcept { std::memcpy(to, from, sizeof(D*)); },
      [](void* self) noexcept { delete &held<D>(self); },
  };

  void take(InlineFunction& other) noexcept {
    if (other.ops_) other.ops_->move(other.storage_, storage_);
    ops_ = other.ops_;
    other.ops_ = nullptr;
  }
  void reset() noexcept {
    if (ops_) ops_->destroy(storage_);
    ops_ = nullptr;
  }

  alignas(void*) mutable unsigned char storage_[kInlineSize];
  const Ops* ops_ = nullptr;
};

/// A callback of a tween or sequence.
using TweenCallback = InlineFunction<void()>;

/// A callback that runs f(object) only while the object lives.
template <class T, class F>
TweenCallback bind(Ref<T> object, F f) {
  return [object, f = std::move(f)]() mutable {
    if (T* p = object.get()) f(*p);
  };
}

class Tween {
 public:
  static Tween move(Node& node, const Vec3& to, float duration);
  static Tween localMove(Node& node, const Vec3& to, float duration);
  static Tween moveY(Node& node, float y, float duration);
  static Tween localJump(Node& node, const Vec3& to, float power, int jumps, float duration);
  static Tween rotate(Node& node, const Vec3& eulerDegrees, float duration);
  static Tween rotate(Node& node, const Quat& to, float duration);
  static Tween localRotate(Node& node, const Vec3& eulerDegrees, float duration);
  static Tween lookAt(Node& node, const Vec3& worldPoint, float duration);
  static Tween scale(Node& node, const Vec3& to, float duration);
  static Tween localScale(Node& node, const Vec3& to, float duration);
  static Tween value(InlineFunction<float()> get, InlineFunction<void(float)> set, float to,
                     float duration);
  static Tween value(InlineFunction<Vec2()> get, InlineFunction<void(Vec2)> set, const Vec2& to,
                     float duration);
  static Tween value(InlineFunction<Vec3()> get, InlineFunction<void(Vec3)> set, const Vec3& to,
                     float duration);

  // Each setter has a twin for temporaries, so that a chain built in the call to play() is moved
  // into the manager, callbacks and all, rather than copied.
  Tween& ease(Ease e) &;
  Tween&& ease(Ease e) && { return std::move(ease(e)); }
  /// count plays in all (-1: endless).
  Tween& loops(int count, LoopType type = LoopType::Restart) &;
  Tween&& loops(int count, LoopType type = LoopType::Restart) && {
    return std::move(loops(count, type));
  }
  Tween& onComplete(TweenCallback callback) &;
  Tween&& onComplete(TweenCallback callback) && {
    return std::move(onComplete(std::move(callback)));
  }
  Tween& target(Node& node) &;
  Tween&& target(Node& node) && { return std::move(target(node)); }

  float duration() const { return duration_; }
  /// Length of all loops; infinity when endless.
  double totalDuration() const;

 private:
  friend class TweenManager;
  friend class Sequence;
  friend struct TweenRunner;

  enum class Kind : uint8_t {
    Move,
    LocalMove,
    MoveY,
    LocalJump,
    Rotate,
    LocalRotate,
    LookAt,
    Scale,
    LocalScale,
    Value1,
    Value2,
    Value3,
  };
  // The getter and setter of a value tween, kept in the tween as they were given: the game's
  // are small closures, held without allocating.
  template <class V>
  struct ValueChannel {
    using Value = V;
    InlineFunction<V()> get;
    InlineFunction<void(V)> set;
  };

  Tween(Kind kind, Node* node, const Vec4& to, float duration);

  Kind kind_;
  bool hasEase_ = false;
  bool hasTarget_ = false;
  Ease ease_ = Ease::Linear;
  LoopType loopType_ = LoopType::Restart;
  int loops_ = 1;
  int jumps_ = 1;
  float power_ = 0.0f;
  float duration_ = 0.0f;
  NodeRef node_;    // the node it moves; none for value tweens
  NodeRef target_;  // the node it is tied to by target()
  Vec4 from_{0.0f};
  Vec4 to_{0.0f};  // end value, or the point a lookAt faces
  Quat fromRotation_ = kIdentity;
  Quat toRotation_ = kIdentity;
  std::variant<std::monostate, ValueChannel<float>, ValueChannel<Vec2>, ValueChannel<Vec3>>
      channel_;
  TweenCallback onComplete_;
};

class Sequence {
 public:
  // As for Tween, the twins for temporaries move the chain along instead of copying it.
  Sequence& append(Tween tween) &;
  Sequence&& append(Tween tween) && { return std::move(append(std::move(tween))); }
  Sequence& appendInterval(float seconds) &;
  Sequence&& appendInterval(float seconds) && { return std::move(appendInterval(seconds)); }
  Sequence& appendCallback(TweenCallback callback) &;
  Sequence&& appendCallback(TweenCallback callback) && {
    return std::move(appendCallback(std::move(callback)));
  }
  Sequence& insert(float atTime, Tween tween) &;
  Sequence&& insert(float atTime, Tween tween) && {
    return std::move(insert(atTime, std::move(tween)));
  }
  Sequence& insertCallback(float atTime, TweenCallback callback) &;
  Sequence&& insertCallback(float atTime, TweenCallback callback) && {
    return std::move(insertCallback(atTime, std::move(callback)));
  }
  Sequence& target(Node& node) &;
  Sequence&& target(Node& node) && { return std::move(target(node)); }
  Sequence& onComplete(TweenCallback callback) &;
  Sequence&& onComplete(TweenCallback callback) && {
    return std::move(onComplete(std::move(callback)));
  }
  float duration() const { return static_cast<float>(duration_); }

 private:
  friend class TweenManager;
  friend struct TweenRunner;
  struct Item {
    double at = 0.0;
    double end = 0.0;
    std::optional<Tween> tween;  // empty for a callback
    TweenCallback callback;
    bool started = false;
    bool done = false;
  };
  void add(double at, std::optional<Tween> tween, TweenCallback callback);
  // The item lists of ended sequences, emptied and kept for the sequences built next: a battle
  // builds a timer sequence for nearly every shot.
  static std::vector<std::vector<Item>>& spareItemLists();

  std::vector<Item> items_;
  double duration_ = 0.0;
  NodeRef target_;
  bool hasTarget_ = false;
  TweenCallback onComplete_;
};

using TweenId = uint64_t;

class TweenManager {
 public:
  TweenManager();
  ~TweenManager();
  TweenManager(const TweenManager&) = delete;
  TweenManager& operator=(const TweenManager&) = delete;

  TweenId play(Tween tween);
  TweenId play(Sequence sequence);
  void update(float dt);

  void killTweens(const Node& node, bool complete = false);
  /// Whether killTweens(node) would stop anything.
  bool isTweening(const Node& node) const;
  bool isActive(TweenId id) const;
  /// Tweens and sequences playing; activeSequenceCount() the sequences among them.
  size_t activeCount() const;
  size_t activeSequenceCount() const;
  void clear();

  void reserve(size_t tweens, size_t sequences);
  /// Sequences that can be played now without allocating (their boxes and item lists are kept).
  size_t spareSequences() const { return spareRuns_.size(); }

  void setDefaultEase(Ease e) { defaultEase_ = e; }
  Ease defaultEase() const { return defaultEase_; }

 private:
  friend struct TweenRunner;
  struct Entry;
  /// Drops dead entries and appends the ones played during an update.
  void settle();
  /// Keeps a dead entry's sequence box, emptied, for the next sequence played.
  void recycle(Entry& e);

  std::vector<Entry> entries_;
  std::vector<Entry> incoming_;
  // Guns and boats schedule sequences all battle long; their boxes are reused, not reallocated.
  std::vector<std::unique_ptr<SequenceRun>> spareRuns_;
  bool updating_ = false;
  bool anyDead_ = false;  // spares settle() a walk over the entries on frames where none ended
  TweenId nextId_ = 1;
  Ease defaultEase_ = Ease::OutQuad;
};

}  // namespace platform
