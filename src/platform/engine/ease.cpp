/*
 * Turns normalised time into progress by settling the ends first, then evaluating one closed-form
 * curve.
 */
#include "platform/engine/ease.h"

#include <cmath>

namespace platform {

float ease(Ease e, float t) {
  // Returning early makes the ends exact, which the rounded kPi in the sine curves would not
  // guarantee.
  if (t <= 0.0f) return 0.0f;
  if (t >= 1.0f) return 1.0f;
  constexpr float kPi = 3.14159265358979f;
  switch (e) {
    case Ease::Linear:
      return t;
    case Ease::InQuad:
      return t * t;
    case Ease::OutQuad:
      return t * (2.0f - t);
    case Ease::InOutQuad:
      // At t = 0.75 this gives 1 - 2 * 0.25 * 0.25 = 0.875.
      return t < 0.5f ? 2.0f * t * t : 1.0f - 2.0f * (1.0f - t) * (1.0f - t);
    case Ease::InCubic:
      return t * t * t;
    case Ease::OutCubic: {
      const float u = 1.0f - t;
      return 1.0f - u * u * u;
    }
    case Ease::InOutCubic: {
      if (t < 0.5f) return 4.0f * t * t * t;
      const float u = 1.0f - t;
      return 1.0f - 4.0f * u * u * u;
    }
    case Ease::InSine:
      return 1.0f - std::cos(t * kPi * 0.5f);
    case Ease::OutSine:
      return std::sin(t * kPi * 0.5f);
    case Ease::InOutSine:
      return 0.5f * (1.0f - std::cos(t * kPi));
  }
  // Reached only when e holds no listed enumerator.
  return t;
}

}  // namespace platform
