#include "platform/engine/particle_effect.h"

#include <cmath>

#include "platform/engine/world.h"

namespace platform {

void ParticleEffect::play() {
  age_ = 0.0f;
  playing_ = true;
  playedInFrame_ = world().time().frameCount;
  ++plays_;
}

void ParticleEffect::onFrame() {
  // Played earlier in this frame (by a hook that ran before this one): start counting next frame.
  if (!playing_ || world().time().frameCount == playedInFrame_) return;
  age_ += world().time().deltaTime;
  const float duration = description_.duration;
  if (age_ < duration) return;
  if (!description_.loop) {
    age_ = duration > 0.0f ? duration : 0.0f;
    playing_ = false;
  } else if (duration > 0.0f) {
    age_ = std::fmod(age_, duration);
  } else {
    // A loop of no length has nothing to show but its start.
    age_ = 0.0f;
  }
}

}  // namespace platform
