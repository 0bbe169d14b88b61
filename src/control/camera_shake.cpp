/*
 * Keeps one decaying shake and adds it to the camera state. A kick sets the strength and restarts
 * the timer; each Noise stage advances the time, then offsets and tilts the state by what is left.
 */
#include "control/camera_shake.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/motion_settings.h"
#include "platform/engine/world.h"

namespace game {

void CameraShake::kick(float strength) {
  // Written as a negation so that NaN is turned away too.
  if (reduced() || !(strength > 0.0f)) return;
  strength = std::min(strength, kMaxStrength);
  // Compared with the faded strength: 0.15 s after a kick of 1, 0.25 is left, so a kick of 0.3
  // takes over.
  if (strength <= this->strength()) return;
  kicked_ = strength;
  elapsed_ = 0.0f;
}

float CameraShake::strength() const {
  if (elapsed_ >= kSeconds) return 0.0f;
  const float left = 1.0f - elapsed_ / kSeconds;
  return kicked_ * left * left;
}

bool CameraShake::reduced() const { return platform::motionReduced(world()); }

void CameraShake::postStage(platform::VirtualCamera& /*camera*/, platform::CameraStage stage,
                            platform::CameraState& state, float dt) {
  if (stage != platform::CameraStage::Noise) return;
  if (reduced()) {
    // Forgets the kick, so lifting the setting mid-shake does not resume it.
    kicked_ = 0.0f;
    return;
  }
  elapsed_ = std::min(elapsed_ + dt, kSeconds);
  // Wrapped to keep the float's fine steps over a long session.
  clock_ = std::fmod(clock_ + dt, 100.0f);
  const float s = strength();
  if (s <= 0.0f) return;
  // Frequencies far apart and not multiples of each other, so the wobble never settles into a
  // visible pattern within its 0.3 s.
  const float t = clock_;
  // The weights sum to 1, keeping x and y within ±1 and each offset within kMaxOffset * s.
  const float x = std::sin(t * 71.0f) * 0.6f + std::sin(t * 113.0f + 1.3f) * 0.4f;
  const float y = std::sin(t * 89.0f + 0.7f) * 0.6f + std::sin(t * 131.0f + 2.1f) * 0.4f;
  const float roll = std::sin(t * 97.0f + 0.4f);
  state.position += state.rotation * platform::Vec3(x, y, 0.0f) * (kMaxOffset * s);
  state.rotation =
      state.rotation * platform::euler(y * kMaxTiltDegrees * s * 0.5f,
                                       x * kMaxTiltDegrees * s * 0.5f, roll * kMaxTiltDegrees * s);
}

}  // namespace game
