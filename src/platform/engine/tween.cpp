#include "platform/engine/tween.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>
#include <variant>

#include "platform/engine/node.h"

namespace platform {

namespace {
constexpr double kForever = std::numeric_limits<double>::infinity();
// Ended sequences kept for reuse, at most: a mass kill (a level reset) is not kept whole.
constexpr size_t kMaxSpareSequences = 64;
// Room a reserved item list has: the game's sequences hold one to four items.
constexpr size_t kReservedItems = 4;

Quat slerpExact(const Quat& a, const Quat& b, float t) {
  if (t <= 0.0f) return a;
  if (t >= 1.0f) return b;
  return glm::slerp(a, b, t);
}

// Nodes have no setter for the world scale; divide out the parent's, as reparenting does.
void setLossyScale(Node& node, const Vec3& s) {
  const Vec3 ps = node.parent() ? node.parent()->lossyScale() : Vec3(1.0f);
  auto safeDiv = [](float v, float d) { return d != 0.0f ? v / d : v; };
  node.setLocalScale({safeDiv(s.x, ps.x), safeDiv(s.y, ps.y), safeDiv(s.z, ps.z)});
}

Vec3 xyz(const Vec4& v) { return {v.x, v.y, v.z}; }

Vec4 widen(float v) { return Vec4(v, 0.0f, 0.0f, 0.0f); }
Vec4 widen(const Vec2& v) { return Vec4(v, 0.0f, 0.0f); }
Vec4 widen(const Vec3& v) { return Vec4(v, 0.0f); }

template <class V>
V narrow(const Vec4& v);
template <>
float narrow<float>(const Vec4& v) {
  return v.x;
}
template <>
Vec2 narrow<Vec2>(const Vec4& v) {
  return Vec2(v.x, v.y);
}
template <>
Vec3 narrow<Vec3>(const Vec4& v) {
  return xyz(v);
}
}  // namespace

// A sequence in play, kept on the heap so that callbacks that play more (and so grow the entry
// lists) never move it.
struct SequenceRun {
  Sequence seq;
  double time = 0.0;
  bool dead = false;
  bool busy = false;       // being advanced; a nested complete only asks it to run to the end
  bool finishing = false;  // asked to run to its end
  // Nothing in the sequence happens before this time: no item is due or playing, and it does
  // not end. Most sequences are timers waiting out an interval, and they wait frame after frame.
  double quietUntil = -kForever;
};

struct TweenManager::Entry {
  TweenId id = 0;
  bool dead = false;  // tweens only; a sequence keeps its own flag in its run
  bool started = false;
  double elapsed = 0.0;
  std::optional<Tween> tween;
  std::unique_ptr<SequenceRun> sequence;

  bool isDead() const { return sequence ? sequence->dead : dead; }
  void kill() { (sequence ? sequence->dead : dead) = true; }
};

struct TweenRunner {
  using Kind = Tween::Kind;
  using Entry = TweenManager::Entry;

  static bool movesNode(const Tween& t) { return t.kind_ < Kind::Value1; }

  /// The node the tween moves (null for value tweens); false when a node it needs is gone.
  static bool resolve(const Tween& t, Node*& node) {
    node = nullptr;
    if (t.hasTarget_ && t.target_.gone()) return false;
    if (!movesNode(t)) return true;
    node = t.node_.get();
    return node != nullptr;
  }

  static Vec4 readValue(const Tween& t) {
    return std::visit(
        [](const auto& c) {
          if constexpr (std::is_same_v<std::decay_t<decltype(c)>, std::monostate>) {
            return Vec4(0.0f);
          } else {
            return widen(c.get());
          }
        },
        t.channel_);
  }

  static void writeValue(const Tween& t, const Vec4& v) {
    std::visit(
        [&v](const auto& c) {
          using C = std::decay_t<decltype(c)>;
          if constexpr (!std::is_same_v<C, std::monostate>) c.set(narrow<typename C::Value>(v));
        },
        t.channel_);
  }

  static bool tiedTo(const Tween& t, Handle h) {
    return t.node_.handle() == h || (t.hasTarget_ && t.target_.handle() == h);
  }

  static bool tiedTo(const Entry& e, Handle h) {
    if (e.tween) return tiedTo(*e.tween, h);
    const Sequence& s = e.sequence->seq;
    return s.hasTarget_ && s.target_.handle() == h;
  }

  static void start(Tween& t, Node* node) {
    switch (t.kind_) {
      case Kind::Move:
        t.from_ = Vec4(node->position(), 0.0f);
        break;
      case Kind::LocalMove:
      case Kind::LocalJump:
        t.from_ = Vec4(node->localPosition(), 0.0f);
        break;
      case Kind::MoveY:
        t.from_.y = node->position().y;
        break;
      case Kind::Rotate:
        t.fromRotation_ = node->rotation();
        break;
      case Kind::LocalRotate:
        t.fromRotation_ = node->localRotation();
        break;
      case Kind::LookAt:
        t.fromRotation_ = node->rotation();
        t.toRotation_ = lookAt(t.fromRotation_, xyz(t.to_) - node->position());
        break;
      case Kind::Scale:
        t.from_ = Vec4(node->lossyScale(), 0.0f);
        break;
      case Kind::LocalScale:
        t.from_ = Vec4(node->localScale(), 0.0f);
        break;
      case Kind::Value1:
      case Kind::Value2:
      case Kind::Value3:
        t.from_ = readValue(t);
        break;
    }
  }

  static float jumpHeight(const Tween& t, float u) {
    const float s = u * static_cast<float>(t.jumps_);
    const float phase = s - std::floor(s);
    return phase < 0.5f ? t.power_ * ease(Ease::OutQuad, 2.0f * phase)
                        : t.power_ * (1.0f - ease(Ease::InQuad, 2.0f * phase - 1.0f));
  }

  /// Sets the value at eased progress u.
  static void apply(const Tween& t, Node* node, float u) {
    switch (t.kind_) {
      case Kind::Move:
        node->setPosition(lerpExact(xyz(t.from_), xyz(t.to_), u));
        break;
      case Kind::LocalMove:
        node->setLocalPosition(lerpExact(xyz(t.from_), xyz(t.to_), u));
        break;
      case Kind::MoveY: {
        Vec3 p = node->position();
        p.y = lerpExact(t.from_.y, t.to_.y, u);
        node->setPosition(p);
        break;
      }
      case Kind::LocalJump: {
        if (u >= 1.0f) {
          node->setLocalPosition(xyz(t.to_));
          break;
        }
        Vec3 p = lerpExact(xyz(t.from_), xyz(t.to_), u);
        p.y += jumpHeight(t, u);
        node->setLocalPosition(p);
        break;
      }
      case Kind::Rotate:
      case Kind::LookAt:
        node->setRotation(slerpExact(t.fromRotation_, t.toRotation_, u));
        break;
      case Kind::LocalRotate:
        node->setLocalRotation(slerpExact(t.fromRotation_, t.toRotation_, u));
        break;
      case Kind::Scale:
        setLossyScale(*node, lerpExact(xyz(t.from_), xyz(t.to_), u));
        break;
      case Kind::LocalScale:
        node->setLocalScale(lerpExact(xyz(t.from_), xyz(t.to_), u));
        break;
      case Kind::Value1:
      case Kind::Value2:
      case Kind::Value3:
        writeValue(t, lerpExact(t.from_, t.to_, u));
        break;
    }
  }

  /// Eased progress `time` seconds in, over `loops` plays (< 0: endless).
  static float progress(const Tween& t, double time, int loops, bool finished) {
    if (finished) {
      const bool backAtStart =
          t.loopType_ == LoopType::Yoyo && t.duration_ > 0.0f && loops > 0 && loops % 2 == 0;
      return backAtStart ? 0.0f : 1.0f;
    }
    const double cycles = time / t.duration_;
    // Within the first play there is no whole cycle to take off (time is never negative).
    if (cycles < 1.0) return ease(t.ease_, static_cast<float>(cycles));
    const double cycle = std::floor(cycles);
    double local = cycles - cycle;
    if (t.loopType_ == LoopType::Yoyo && static_cast<int64_t>(cycle) % 2 != 0) local = 1.0 - local;
    return ease(t.ease_, static_cast<float>(local));
  }

  static void runOnce(TweenCallback& callback) {
    // Moved out first: the callback may play tweens, which can move the entry that owns it.
    if (!callback) return;
    TweenCallback f = std::move(callback);
    callback = nullptr;
    f();
  }

  // --- standalone tweens ---

  static void advance(Entry& e, double dt) {
    Tween& t = *e.tween;
    Node* node;
    if (!resolve(t, node)) {
      e.dead = true;
      return;
    }
    if (!e.started) {
      start(t, node);
      e.started = true;
    }
    e.elapsed += dt;
    const bool finished = t.duration_ <= 0.0f || e.elapsed >= t.totalDuration();
    apply(t, node, progress(t, e.elapsed, t.loops_, finished));
    if (!finished || e.dead) return;  // e.dead: a setter stopped it
    e.dead = true;
    runOnce(t.onComplete_);
  }

  /// Jumps a finite tween to its end and completes it; an endless one just stops.
  static void finish(Entry& e) {
    Tween& t = *e.tween;
    e.dead = true;
    Node* node;
    if (t.loops_ < 0 || !resolve(t, node)) return;
    if (!e.started) start(t, node);
    apply(t, node, progress(t, 0.0, t.loops_, true));
    runOnce(t.onComplete_);
  }

  // --- sequences ---

  /// The earliest item event after `now`, or `goal` when none comes before it.
  static double nextStop(const Sequence& s, double now, double goal) {
    double stop = goal;
    for (const Sequence::Item& it : s.items_) {
      if (it.done) continue;
      if (!it.started && it.at > now) stop = std::min(stop, it.at);
      if (it.end > now) stop = std::min(stop, it.end);
    }
    return stop;
  }

  /// When the next item of a sequence brought up to date starts, or its end when none is left;
  /// minus infinity while an item plays.
  static double quietUntil(const Sequence& s) {
    double quiet = s.duration_;
    for (const Sequence::Item& it : s.items_) {
      if (it.done) continue;
      if (it.started) return -kForever;
      quiet = std::min(quiet, it.at);
    }
    return quiet;
  }

  /// Brings every item due by time `now` up to it, in insertion order; false once the run died.
  static bool runItemsAt(SequenceRun& run, double now) {
    for (Sequence::Item& it : run.seq.items_) {
      if (it.done || it.at > now) continue;
      if (!it.tween) {
        it.done = true;
        if (it.callback) it.callback();
        if (run.dead) return false;
        continue;
      }
      Tween& t = *it.tween;
      Node* node;
      if (!resolve(t, node)) {
        it.done = true;
        continue;
      }
      if (!it.started) {
        start(t, node);
        it.started = true;
      }
      const bool finished = now >= it.end;
      // Endless tweens play once here; the item's end already says so.
      const int loops = t.loops_ < 0 ? 1 : t.loops_;
      apply(t, node, progress(t, now - it.at, loops, finished));
      if (run.dead) return false;
      if (finished) {
        it.done = true;
        if (t.onComplete_) t.onComplete_();
        if (run.dead) return false;
      }
    }
    return true;
  }

  /// Advances the sequence to `goal`, stopping at every item event on the way.
  static void advance(SequenceRun& run, double goal) {
    const Sequence& s = run.seq;
    if (s.hasTarget_ && s.target_.gone()) {
      run.dead = true;
      return;
    }
    // Waiting between items: the full walk below would only move the clock.
    if (goal < run.quietUntil && !run.finishing) {
      run.time = std::max(run.time, goal);
      return;
    }
    run.busy = true;
    for (;;) {
      if (run.finishing) goal = std::max(goal, s.duration_);
      const double stop = nextStop(s, run.time, goal);
      run.time = std::max(run.time, stop);
      if (!runItemsAt(run, run.time)) {
        run.busy = false;
        return;
      }
      if (stop >= goal && !(run.finishing && goal < s.duration_)) break;
    }
    run.busy = false;
    if (run.time < s.duration_) {
      run.quietUntil = quietUntil(s);
      return;
    }
    run.dead = true;
    runOnce(run.seq.onComplete_);
  }

  static void finish(SequenceRun& run) {
    if (run.busy) {
      run.finishing = true;
      return;
    }
    run.finishing = true;
    advance(run, std::max(run.time, run.seq.duration_));
  }
};

// --- Tween ---

Tween::Tween(Kind kind, Node* node, const Vec4& to, float duration)
    : kind_(kind), duration_(duration), node_(node), to_(to) {}

Tween Tween::move(Node& node, const Vec3& to, float duration) {
  return Tween(Kind::Move, &node, Vec4(to, 0.0f), duration);
}

Tween Tween::localMove(Node& node, const Vec3& to, float duration) {
  return Tween(Kind::LocalMove, &node, Vec4(to, 0.0f), duration);
}

Tween Tween::moveY(Node& node, float y, float duration) {
  return Tween(Kind::MoveY, &node, Vec4(0.0f, y, 0.0f, 0.0f), duration);
}

Tween Tween::localJump(Node& node, const Vec3& to, float power, int jumps, float duration) {
  Tween t(Kind::LocalJump, &node, Vec4(to, 0.0f), duration);
  t.power_ = power;
  t.jumps_ = std::max(jumps, 0);
  return t;
}

Tween Tween::rotate(Node& node, const Vec3& eulerDegrees, float duration) {
  return rotate(node, euler(eulerDegrees), duration);
}

Tween Tween::rotate(Node& node, const Quat& to, float duration) {
  Tween t(Kind::Rotate, &node, Vec4(0.0f), duration);
  t.toRotation_ = glm::normalize(to);
  return t;
}

Tween Tween::localRotate(Node& node, const Vec3& eulerDegrees, float duration) {
  Tween t(Kind::LocalRotate, &node, Vec4(0.0f), duration);
  t.toRotation_ = euler(eulerDegrees);
  return t;
}

Tween Tween::lookAt(Node& node, const Vec3& worldPoint, float duration) {
  return Tween(Kind::LookAt, &node, Vec4(worldPoint, 0.0f), duration);
}

Tween Tween::scale(Node& node, const Vec3& to, float duration) {
  return Tween(Kind::Scale, &node, Vec4(to, 0.0f), duration);
}

Tween Tween::localScale(Node& node, const Vec3& to, float duration) {
  return Tween(Kind::LocalScale, &node, Vec4(to, 0.0f), duration);
}

Tween Tween::value(InlineFunction<float()> get, InlineFunction<void(float)> set, float to,
                   float duration) {
  Tween t(Kind::Value1, nullptr, widen(to), duration);
  t.channel_ = ValueChannel<float>{std::move(get), std::move(set)};
  return t;
}

Tween Tween::value(InlineFunction<Vec2()> get, InlineFunction<void(Vec2)> set, const Vec2& to,
                   float duration) {
  Tween t(Kind::Value2, nullptr, widen(to), duration);
  t.channel_ = ValueChannel<Vec2>{std::move(get), std::move(set)};
  return t;
}

Tween Tween::value(InlineFunction<Vec3()> get, InlineFunction<void(Vec3)> set, const Vec3& to,
                   float duration) {
  Tween t(Kind::Value3, nullptr, widen(to), duration);
  t.channel_ = ValueChannel<Vec3>{std::move(get), std::move(set)};
  return t;
}

Tween& Tween::ease(Ease e) & {
  ease_ = e;
  hasEase_ = true;
  return *this;
}

Tween& Tween::loops(int count, LoopType type) & {
  // Any negative count is endless; a tween plays at least once.
  loops_ = count < 0 ? -1 : std::max(count, 1);
  loopType_ = type;
  return *this;
}

Tween& Tween::onComplete(TweenCallback callback) & {
  onComplete_ = std::move(callback);
  return *this;
}

Tween& Tween::target(Node& node) & {
  target_ = NodeRef(&node);
  hasTarget_ = true;
  return *this;
}

double Tween::totalDuration() const {
  if (duration_ <= 0.0f) return 0.0;
  if (loops_ < 0) return kForever;
  return static_cast<double>(loops_) * duration_;
}

// --- Sequence ---

void Sequence::add(double at, std::optional<Tween> tween, TweenCallback callback) {
  at = std::max(at, 0.0);
  double length = 0.0;
  if (tween && tween->duration_ > 0.0f)
    length = tween->loops_ < 0 ? tween->duration_ : tween->totalDuration();
  if (items_.capacity() == 0 && !spareItemLists().empty()) {
    items_ = std::move(spareItemLists().back());
    spareItemLists().pop_back();
  }
  Item& it = items_.emplace_back();
  it.at = at;
  it.end = at + length;
  it.tween = std::move(tween);
  it.callback = std::move(callback);
  duration_ = std::max(duration_, it.end);
}

Sequence& Sequence::append(Tween tween) & {
  add(duration_, std::move(tween), nullptr);
  return *this;
}

Sequence& Sequence::appendInterval(float seconds) & {
  if (seconds > 0.0f) duration_ += seconds;
  return *this;
}

Sequence& Sequence::appendCallback(TweenCallback callback) & {
  add(duration_, std::nullopt, std::move(callback));
  return *this;
}

Sequence& Sequence::insert(float atTime, Tween tween) & {
  add(atTime, std::move(tween), nullptr);
  return *this;
}

Sequence& Sequence::insertCallback(float atTime, TweenCallback callback) & {
  add(atTime, std::nullopt, std::move(callback));
  return *this;
}

Sequence& Sequence::target(Node& node) & {
  target_ = NodeRef(&node);
  hasTarget_ = true;
  return *this;
}

Sequence& Sequence::onComplete(TweenCallback callback) & {
  onComplete_ = std::move(callback);
  return *this;
}

std::vector<std::vector<Sequence::Item>>& Sequence::spareItemLists() {
  // Never destroyed, like the log's sinks: a manager may still hand lists back during exit.
  static auto* lists = new std::vector<std::vector<Item>>();
  return *lists;
}

// --- TweenManager ---

TweenManager::TweenManager() = default;
TweenManager::~TweenManager() = default;

TweenId TweenManager::play(Tween tween) {
  if (!tween.hasEase_) tween.ease_ = defaultEase_;
  Entry e;
  e.id = nextId_++;
  e.tween.emplace(std::move(tween));
  const TweenId id = e.id;
  (updating_ ? incoming_ : entries_).push_back(std::move(e));
  return id;
}

TweenId TweenManager::play(Sequence sequence) {
  for (Sequence::Item& it : sequence.items_)
    if (it.tween && !it.tween->hasEase_) it.tween->ease_ = defaultEase_;
  Entry e;
  e.id = nextId_++;
  if (spareRuns_.empty()) {
    e.sequence = std::make_unique<SequenceRun>();
  } else {
    e.sequence = std::move(spareRuns_.back());
    spareRuns_.pop_back();
  }
  e.sequence->seq = std::move(sequence);
  const TweenId id = e.id;
  (updating_ ? incoming_ : entries_).push_back(std::move(e));
  return id;
}

void TweenManager::update(float dt) {
  // A callback that updates the manager again would run items twice over.
  if (!(dt > 0.0f) || updating_) return;
  updating_ = true;
  // Plays go to incoming_ and kills only set flags, so entries_ holds still in here.
  for (Entry& e : entries_) {
    if (e.isDead()) continue;
    if (e.tween) {
      TweenRunner::advance(e, dt);
    } else {
      SequenceRun& run = *e.sequence;
      TweenRunner::advance(run, run.time + dt);
    }
    // Other entries killed from callbacks go through killTweens or clear, which mark it too.
    if (e.isDead()) anyDead_ = true;
  }
  updating_ = false;
  settle();
}

void TweenManager::settle() {
  if (anyDead_) {
    for (Entry& e : entries_)
      if (e.isDead()) recycle(e);
    std::erase_if(entries_, [](const Entry& e) { return e.isDead(); });
  }
  anyDead_ = false;
  for (Entry& e : incoming_) {
    if (!e.isDead()) {
      entries_.push_back(std::move(e));
    } else {
      recycle(e);
    }
  }
  incoming_.clear();
}

void TweenManager::recycle(Entry& e) {
  if (!e.sequence) return;
  e.dead = true;  // the entry's own flag now answers isDead()
  // Its callbacks and their captures go now, as they did when the box was freed here.
  std::vector<Sequence::Item>& items = e.sequence->seq.items_;
  items.clear();
  auto& lists = Sequence::spareItemLists();
  if (items.capacity() > 0 && lists.size() < kMaxSpareSequences) lists.push_back(std::move(items));
  *e.sequence = SequenceRun{};
  // A box not kept goes with the entry; left in it, reset, it would read as a live sequence.
  if (spareRuns_.size() < kMaxSpareSequences) {
    spareRuns_.push_back(std::move(e.sequence));
  } else {
    e.sequence.reset();
  }
}

void TweenManager::reserve(size_t tweens, size_t sequences) {
  // Plays from callbacks wait in incoming_ and then all join entries_: both need the room.
  entries_.reserve(tweens);
  incoming_.reserve(tweens);
  sequences = std::min(sequences, kMaxSpareSequences);
  while (spareRuns_.size() < sequences) spareRuns_.push_back(std::make_unique<SequenceRun>());
  auto& lists = Sequence::spareItemLists();
  while (lists.size() < sequences) {
    lists.emplace_back().reserve(kReservedItems);
  }
}

void TweenManager::killTweens(const Node& node, bool complete) {
  const Handle h = node.handle();
  // Completions may play tweens; route them to incoming_ so the lists walked here hold still.
  const bool outer = !updating_;
  updating_ = true;
  anyDead_ = true;
  // Only what was playing when the kill began; indices, since completions may grow incoming_.
  const size_t playing = entries_.size();
  const size_t queued = incoming_.size();
  auto visit = [&](std::vector<Entry>& list, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      Entry& e = list[i];
      if (e.isDead() || !TweenRunner::tiedTo(e, h)) continue;
      if (!complete) {
        e.kill();
      } else if (e.tween) {
        TweenRunner::finish(e);
      } else {
        TweenRunner::finish(*e.sequence);
      }
    }
  };
  visit(entries_, playing);
  visit(incoming_, queued);
  if (!outer) return;
  updating_ = false;
  settle();
}

bool TweenManager::isTweening(const Node& node) const {
  const Handle h = node.handle();
  for (const auto* list : {&entries_, &incoming_})
    for (const Entry& e : *list)
      if (!e.isDead() && TweenRunner::tiedTo(e, h)) return true;
  return false;
}

bool TweenManager::isActive(TweenId id) const {
  for (const auto* list : {&entries_, &incoming_})
    for (const Entry& e : *list)
      if (e.id == id) return !e.isDead();
  return false;
}

size_t TweenManager::activeCount() const {
  size_t n = 0;
  for (const auto* list : {&entries_, &incoming_})
    for (const Entry& e : *list) n += e.isDead() ? 0 : 1;
  return n;
}

size_t TweenManager::activeSequenceCount() const {
  size_t n = 0;
  for (const auto* list : {&entries_, &incoming_})
    for (const Entry& e : *list) n += e.sequence && !e.isDead() ? 1 : 0;
  return n;
}

void TweenManager::clear() {
  if (!updating_) {
    entries_.clear();
    incoming_.clear();
    return;
  }
  // From a callback: the lists are being walked, so only mark them.
  anyDead_ = true;
  for (auto* list : {&entries_, &incoming_})
    for (Entry& e : *list) e.kill();
}

}  // namespace platform
