// Frame time: scaled and unscaled time of the current frame.
//
// Contract
// - deltaTime = unscaledDeltaTime * timeScale; a time scale of 0 freezes scaled time (tweens,
//   physics and animation stand still) while unscaled time runs on.
// - Inside a physics step deltaTime is the fixed step (0.02 s).
#pragma once

#include <cstdint>

namespace platform {

struct FrameTime {
  float deltaTime = 0.0f;
  float unscaledDeltaTime = 0.0f;
  float timeScale = 1.0f;
  float fixedDeltaTime = 0.02f;
  double time = 0.0;          // scaled seconds since the world started
  double unscaledTime = 0.0;  // real seconds since the world started
  uint64_t frameCount = 0;
};

}  // namespace platform
