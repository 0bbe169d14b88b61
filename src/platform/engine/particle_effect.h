// Particle effect: a described effect the renderer draws at its node while it plays.
//
// Contract
// - Position and rotation are the node's world placement; the description says what to draw.
// - play() starts the effect from age 0 (restarting it when it plays); stop() ends it at once.
// - While playing, the age grows by scaled frame time (a time scale of 0 freezes it) on frames in
//   which the node is active in the hierarchy. A non-looping effect stops by itself once its age
//   reaches its duration (the age is left at the duration); a looping one plays until stop(), its
//   age wrapping into [0, duration).
// - The age counts from the frame after the one play() was called in (or from the first frame,
//   when played before it), whichever hook played it and whatever the creation order.
// - plays() counts every play() since creation, so a watcher can tell a replay from one that
//   simply goes on (a replay in the frame it started resets nothing it could see otherwise).
// - The kinds the front end knows are the k* names below; content picks its effects' kinds from
//   them (any other kind draws a fading puff).
#pragma once

#include <cstdint>
#include <string>

#include "platform/engine/component.h"
#include "platform/engine/math.h"

namespace platform {

class ParticleEffect : public Component {
 public:
  static constexpr const char* kSmoke = "smoke";
  static constexpr const char* kMuzzleFlash = "muzzleFlash";
  static constexpr const char* kExplosion = "explosion";
  static constexpr const char* kSplash = "splash";
  static constexpr const char* kFire = "fire";
  static constexpr const char* kConfetti = "confetti";

  struct Description {
    std::string kind;
    Vec4 colour{1.0f};
    float size = 1.0f;
    float duration = 1.0f;  // seconds
    bool loop = false;
  };

  ParticleEffect() = default;
  explicit ParticleEffect(Description description) : description_(std::move(description)) {}

  void onFrame() override;

  void play();
  void stop() { playing_ = false; }
  bool isPlaying() const { return playing_; }
  uint64_t plays() const { return plays_; }
  /// Seconds since play() (wrapped for a looping effect).
  float age() const { return age_; }

  const Description& description() const { return description_; }
  void setDescription(Description description) { description_ = std::move(description); }

 private:
  Description description_;
  float age_ = 0.0f;
  uint64_t playedInFrame_ = 0;
  uint64_t plays_ = 0;
  bool playing_ = false;
};

}  // namespace platform
