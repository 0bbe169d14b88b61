// Easing curves as plain functions of normalised time.
//
// Contract: ease(e, t) maps t in [0, 1] to progress with ease(e, 0) == 0 and ease(e, 1) == 1
// exactly; t outside [0, 1] is clamped.
#pragma once

#include <cstdint>

namespace platform {

enum class Ease : uint8_t {
  Linear,
  InQuad,
  OutQuad,
  InOutQuad,
  InCubic,
  OutCubic,
  InOutCubic,
  InSine,
  OutSine,
  InOutSine,
};

float ease(Ease e, float t);

}  // namespace platform
