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
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ease.h"
#include "platform/math.h"
#include "platform/ref.h"

namespace platform {

class Node;

enum class LoopType : uint8_t { Restart, Yoyo };

using TweenCallback = std::function<void()>;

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
  static Tween value(std::function<float()> get, std::function<void(float)> set, float to,
                     float duration);
  static Tween value(std::function<Vec2()> get, std::function<void(Vec2)> set, const Vec2& to,
                     float duration);
  static Tween value(std::function<Vec3()> get, std::function<void(Vec3)> set, const Vec3& to,
                     float duration);

  Tween& ease(Ease e);
  /// count plays in all (-1: endless).
  Tween& loops(int count, LoopType type = LoopType::Restart);
  Tween& onComplete(TweenCallback callback);
  Tween& target(Node& node);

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
  struct ValueChannel {
    std::function<Vec4()> get;
    std::function<void(const Vec4&)> set;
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
  std::shared_ptr<const ValueChannel> channel_;
  TweenCallback onComplete_;
};

class Sequence {
 public:
  Sequence& append(Tween tween);
  Sequence& appendInterval(float seconds);
  Sequence& appendCallback(TweenCallback callback);
  Sequence& insert(float atTime, Tween tween);
  Sequence& insertCallback(float atTime, TweenCallback callback);
  Sequence& target(Node& node);
  Sequence& onComplete(TweenCallback callback);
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
  size_t activeCount() const;
  void clear();

  void setDefaultEase(Ease e) { defaultEase_ = e; }
  Ease defaultEase() const { return defaultEase_; }

 private:
  friend struct TweenRunner;
  struct Entry;
  /// Drops dead entries and appends the ones played during an update.
  void settle();

  std::vector<Entry> entries_;
  std::vector<Entry> incoming_;
  bool updating_ = false;
  bool anyDead_ = false;  // spares settle() a walk over the entries on frames where none ended
  TweenId nextId_ = 1;
  Ease defaultEase_ = Ease::OutQuad;
};

}  // namespace platform
