/*
 * Moves animators through their clips and raises the events each step crosses. play() selects a
 * clip and, the first time, registers the animator; update() then calls advance(), which moves the
 * time and hands the crossed span to raiseStep(), which cuts it into laps for raise(). Event
 * handlers run inside that chain and may play, swap clips, or create and destroy animators. So
 * plays_ reveals a changed state, and updating_ defers changes to the list's size.
 */
#include "platform/engine/animator.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/log.h"
#include "platform/engine/node.h"
#include "platform/engine/world.h"

namespace platform {

namespace {
const std::string kNoState;

void insertByCreation(std::vector<Animator*>& list, Animator* a) {
  auto at = std::upper_bound(list.begin(), list.end(), a, [](const Animator* x, const Animator* y) {
    return x->sequence() < y->sequence();
  });
  list.insert(at, a);
}
}  // namespace

// --- Animator ---

Animator::~Animator() {
  if (system_) system_->remove(*this);
}

void Animator::setClips(AnimationClips clips) {
  clips_ = std::move(clips);
  eventOrder_.clear();
  if (clips_) {
    eventOrder_.resize(clips_->size());
    for (size_t c = 0; c < clips_->size(); ++c) {
      const auto& events = (*clips_)[c].events;
      auto& order = eventOrder_[c];
      order.resize(events.size());
      for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i);
      std::stable_sort(order.begin(), order.end(),
                       [&](uint32_t a, uint32_t b) { return events[a].time < events[b].time; });
    }
  }
  // current_ points into the previous clip list, which the assignment above may have freed, so it
  // must not outlive this call.
  current_ = nullptr;
  currentIndex_ = 0;
  time_ = 0.0f;
  fresh_ = false;
  finished_ = false;
  ++plays_;
}

void Animator::play(std::string_view state) {
  const AnimationClip* found = nullptr;
  size_t index = 0;
  if (clips_)
    for (; index < clips_->size(); ++index)
      if ((*clips_)[index].name == state) {
        found = &(*clips_)[index];
        break;
      }
  if (!found) {
    debugLog("Animator on ", node().name(), ": no state named ", state);
    return;
  }
  current_ = found;
  currentIndex_ = index;
  length_ = std::max(found->length, 0.0f);
  // Requiring a positive length here keeps advance() from dividing by zero when it counts laps.
  looping_ = found->loop && length_ > 0.0f;
  quiet_ = eventOrder_[index].empty();
  time_ = 0.0f;
  fresh_ = true;
  finished_ = false;
  ++plays_;
  if (!system_) {
    system_ = &world().service<AnimationSystem>();
    system_->add(*this);
  }
}

const std::string& Animator::currentState() const { return current_ ? current_->name : kNoState; }

float Animator::normalizedTime() const {
  if (!current_) return 0.0f;
  if (current_->length <= 0.0f) return finished_ ? 1.0f : 0.0f;
  return time_ / current_->length;
}

void Animator::advance(float dt) {
  const float step = dt * speed_;
  // The negated test also stops a NaN step. Returning before fresh_ is cleared keeps events at
  // time 0 pending through a frozen step.
  if (!(step > 0.0f)) return;

  const bool included = fresh_;
  fresh_ = false;
  const float from = time_;
  const float length = length_;

  if (!looping_) {
    const float to = std::min(from + step, length);
    time_ = to;
    // Set before events are raised, so a handler's play() can reset it without being overwritten
    // afterwards.
    finished_ = to >= length;
    // Most of a crowd's clips (idle, rowing) have no events: their step only keeps time, and
    // reads nothing but the animator itself.
    if (!quiet_) raiseStep(from, 0, included);
    return;
  }

  // Laps in double, so that a long step lands where many short ones would. The quotient is
  // positive, so truncation is its floor.
  const double total = static_cast<double>(from) + static_cast<double>(step);
  // With length 2, time 1.5 and step 5, total is 6.5, giving 3 laps and end 0.5: raiseStep()
  // covers the rest of this lap, two whole laps, then 0 to 0.5.
  auto laps = static_cast<int64_t>(total / length);
  double end = total - static_cast<double>(laps) * length;
  // Rounding in the division can leave the remainder just outside the lap; this and the clamp
  // below bring it back.
  if (end >= length) {
    ++laps;
    end -= length;
  }
  if (end < 0.0) end = 0.0;
  time_ = static_cast<float>(end);
  if (!quiet_) raiseStep(from, laps, included);
}

void Animator::raiseStep(float from, int64_t laps, bool included) {
  const AnimationClips hold = clips_;  // a handler may set new clips: keep this one alive
  const AnimationClip& clip = *current_;
  if (laps == 0) {
    raise(clip, from, time_, included);
    return;
  }
  if (!raise(clip, from, length_, included)) return;
  for (int64_t lap = 1; lap < laps; ++lap)
    if (!raise(clip, 0.0f, length_, true)) return;
  raise(clip, 0.0f, time_, true);
}

bool Animator::raise(const AnimationClip& clip, float from, float to, bool fromIncluded) {
  const uint64_t plays = plays_;
  // eventOrder_ may be replaced by a handler's setClips: it is read only while plays_ is unchanged.
  for (size_t k = 0; k < eventOrder_[currentIndex_].size(); ++k) {
    const AnimationEvent& e = clip.events[eventOrder_[currentIndex_][k]];
    // Indices are sorted by time, so nothing later can match. An event exactly at `from` was
    // raised by the step that ended there, unless the span includes its start.
    if (e.time > to) break;
    if (e.time < from || (e.time == from && !fromIncluded)) continue;
    const Node& n = node();
    if (!n.activeInHierarchy() || n.destroyed()) return false;
    // By index: a handler may add components.
    for (size_t c = 0; c < n.components().size(); ++c) n.components()[c]->onAnimationEvent(e.name);
    // Tested after the component loop, so the event whose handler changed the state still reaches
    // the node's remaining components.
    if (plays_ != plays) return false;
  }
  return true;
}

// --- AnimationSystem ---

AnimationSystem::AnimationSystem(World& world) : world_(world) {
  world_.stages().animation = [this](float dt) { update(dt); };
}

AnimationSystem::~AnimationSystem() { world_.stages().animation = nullptr; }

void AnimationSystem::add(Animator& animator) {
  // Inserting now could reallocate the vector update() is iterating over.
  if (updating_) {
    incoming_.push_back(&animator);
  } else {
    insertByCreation(animators_, &animator);
  }
}

void AnimationSystem::remove(Animator& animator) {
  // An animator first played and destroyed within one update is still here, and would otherwise be
  // inserted as a dangling pointer.
  std::erase(incoming_, &animator);
  if (!updating_) {
    std::erase(animators_, &animator);
    return;
  }
  // Nulling the slot keeps positions stable for the running loop; update() compacts afterwards.
  for (Animator*& a : animators_)
    if (a == &animator) a = nullptr;
  anyRemoved_ = true;
}

size_t AnimationSystem::animatorCount() const {
  return incoming_.size() + static_cast<size_t>(std::count_if(animators_.begin(), animators_.end(),
                                                              [](auto* a) { return a; }));
}

void AnimationSystem::update(float dt) {
  updating_ = true;
  // The list keeps its size while animators run: new ones wait in incoming_.
  for (Animator* a : animators_) {
    if (!a || a->dead()) continue;
    if (!a->current_ || a->finished_) continue;
    const Node& n = a->node();
    if (n.activeInHierarchy() && !n.destroyed()) a->advance(dt);
  }
  updating_ = false;
  // Must precede the insertions below, whose ordering comparison dereferences the list's entries.
  if (anyRemoved_) {
    std::erase(animators_, nullptr);
    anyRemoved_ = false;
  }
  for (Animator* a : incoming_) insertByCreation(animators_, a);
  incoming_.clear();
}

}  // namespace platform
