// Animator: plays authored animation states by name and raises their clip events.
//
// Contract
// - Each state is a clip: a name, a length (seconds), whether it loops, and events at times.
//   setClips gives the animator its states and leaves it with no current state.
// - play(state) starts that state from time 0 (restarting it when it is the current one). An
//   unknown state writes one debug-log line and changes nothing.
// - The AnimationSystem (the world's service, animation stage, scaled dt) advances every animator
//   whose node is active in the hierarchy and not destroyed by dt * speed; speed 0 (or a time
//   scale of 0) freezes it, and a frozen step raises nothing. Negative speeds count as 0.
// - Events: each crossing of an event's time raises onAnimationEvent(name) on every component of
//   the animator's node, by index, in time order (equal times in authored order), whatever the
//   step. A step covers (old time, new time]; the first step after play() also covers time 0.
//   Looping clips wrap: the events after the old time, then (once per lap) the whole clip, then
//   those up to the new time. A non-looping clip stops at its end, raising events at exactly its
//   length once; event times past the end are never reached. A clip of length <= 0 never loops.
// - A handler that plays a state (or sets clips) stops the remaining events of the old clip; the
//   new state advances from the next update. Events stop too once the node is inactive or
//   destroyed.
// - Animators join the system on their first play() and leave it in their destructor.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/component.h"

namespace platform {

class World;
class AnimationSystem;

struct AnimationEvent {
  float time = 0.0f;
  std::string name;
};

struct AnimationClip {
  std::string name;
  float length = 0.0f;
  bool loop = false;
  std::vector<AnimationEvent> events;
};

using AnimationClips = std::shared_ptr<const std::vector<AnimationClip>>;

class Animator : public Component {
 public:
  ~Animator() override;

  void setClips(AnimationClips clips);
  const AnimationClips& clips() const { return clips_; }

  void play(std::string_view state);

  float speed() const { return speed_; }
  void setSpeed(float speed) { speed_ = speed > 0.0f ? speed : 0.0f; }

  /// The current state's name; empty before the first play().
  const std::string& currentState() const;
  /// Seconds into the current state.
  float time() const { return time_; }
  /// time / length: [0, 1) while a loop plays, 1 once a non-looping clip has ended.
  float normalizedTime() const;
  /// A non-looping clip has reached its end.
  bool finished() const { return finished_; }

 private:
  friend class AnimationSystem;
  // Only for a current state that has not finished.
  void advance(float dt);
  // Raises the events of the current clip in (from, to], or [from, to] when `fromIncluded`;
  // false when a handler changed the state or the node may no longer get events.
  bool raise(const AnimationClip& clip, float from, float to, bool fromIncluded);
  // Raises the events a step crossed: (from, time] within one lap, or over `laps` wraps.
  [[gnu::noinline]] void raiseStep(float from, int64_t laps, bool included);

  AnimationClips clips_;
  // Per clip, its event indices sorted by time, so authoring order does not matter.
  std::vector<std::vector<uint32_t>> eventOrder_;
  const AnimationClip* current_ = nullptr;
  size_t currentIndex_ = 0;
  // Of the current clip, what a step needs: its length (at least 0), whether it laps (loops and
  // has a length), and whether it has no events.
  float length_ = 0.0f;
  bool looping_ = false;
  bool quiet_ = true;
  float time_ = 0.0f;
  float speed_ = 1.0f;
  bool fresh_ = false;  // played and not yet advanced: time 0 is still to be raised
  bool finished_ = false;
  uint64_t plays_ = 0;  // bumped by every play() and setClips(); tells a handler's play() apart
  AnimationSystem* system_ = nullptr;
};

class AnimationSystem {
 public:
  explicit AnimationSystem(World& world);
  ~AnimationSystem();
  AnimationSystem(const AnimationSystem&) = delete;
  AnimationSystem& operator=(const AnimationSystem&) = delete;

  void update(float dt);
  size_t animatorCount() const;

 private:
  friend class Animator;
  void add(Animator& animator);
  void remove(Animator& animator);

  World& world_;
  std::vector<Animator*> animators_;  // creation order; null slots are compacted after updates
  std::vector<Animator*> incoming_;   // first played during an update
  bool updating_ = false;
  bool anyRemoved_ = false;
};

}  // namespace platform
