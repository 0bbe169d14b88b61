// CameraShake: a camera extension that shakes the shown picture for a moment after a blast.
//
// Contract
// - kick(strength) starts a shake of that strength (1 is a full blast next to the camera; larger
//   values are capped at kMaxStrength). A kick weaker than what is left of the current shake
//   changes nothing; a stronger one starts over from its own strength.
// - The shake fades as (1 - t / kSeconds)^2 of its strength and is exactly zero from kSeconds on,
//   t counted in the frame time the rig passes (scaled: a frozen game holds it).
// - It acts after the Noise stage only: it moves the camera state sideways and up along the
//   camera's own axes and tips it by a fraction of a degree. Only what is drawn moves: the
//   game reads no camera state (aim, preview and taps are worked out from the pointer's pixels),
//   and the rig keeps the body's own position apart from what extensions leave.
// - With the world's MotionSettings::reduceMotion set it shakes nothing and drops any kick.
// - No random draws: the wobble is a sum of fixed sines of its own clock.
#pragma once

#include "platform/engine/camera_rig.h"

namespace game {

class CameraShake : public platform::CameraExtension {
 public:
  static constexpr float kSeconds = 0.3f;
  static constexpr float kMaxStrength = 1.5f;
  static constexpr float kMaxOffset = 0.22f;      // metres at strength 1
  static constexpr float kMaxTiltDegrees = 0.9f;  // at strength 1

  void kick(float strength);
  /// What is left of the shake now, 0 when still.
  float strength() const;

  void postStage(platform::VirtualCamera& camera, platform::CameraStage stage,
                 platform::CameraState& state, float dt) override;

 private:
  bool reduced() const;

  float kicked_ = 0.0f;   // strength at the kick
  float elapsed_ = 0.0f;  // seconds since the kick
  float clock_ = 0.0f;    // the wobble's phase
};

}  // namespace game
