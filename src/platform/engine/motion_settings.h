// Motion settings: the player's wish for a calmer picture, handed to the world by the front end.
//
// Contract
// - A world service (made on first use, wired into no stage). reduceMotion starts false; the
//   window front end sets it from the player's settings. Nothing the game computes reads it:
//   only what is drawn (the camera's shake, the interface's pulses) looks at it.
#pragma once

namespace platform {

class World;

class MotionSettings {
 public:
  explicit MotionSettings(World& /*world*/) {}
  MotionSettings(const MotionSettings&) = delete;
  MotionSettings& operator=(const MotionSettings&) = delete;

  bool reduceMotion = false;
};

/// Whether the player asked for a calmer picture in this world (false with no settings made).
bool motionReduced(const World& world);

}  // namespace platform
