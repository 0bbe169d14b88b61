// Viewport: where the 9:16 play area sits in a window or picture, and how window pixels map to
// canvas pixels.
//
// Contract
// - playArea(width, height) is the largest rect of the canvas's aspect (1080:1920) centred in a
//   surface of that size, in whole pixels, origin at the surface's bottom-left; the bars beside
//   or above it are the letter-box. A surface of zero size gives an empty rect.
// - windowToCanvas maps a point in window coordinates (origin top-left, y down, the units SDL
//   gives mouse and touch events in) to canvas pixels (origin bottom-left, y up, 0..1080 and
//   0..1920). Points on the letter-box are clamped to the canvas edge and reported as outside,
//   so that a drag that leaves the play area keeps moving along its edge.
// - Pure functions: no window, no GL.
#pragma once

#include "platform/engine/math.h"

namespace render {

inline constexpr float kCanvasWidth = 1080.0f;
inline constexpr float kCanvasHeight = 1920.0f;

struct PixelRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const PixelRect&) const = default;
};

PixelRect playArea(int width, int height);

struct CanvasPoint {
  platform::Vec2 position{0.0f};
  bool inside = false;
};

CanvasPoint windowToCanvas(const platform::Vec2& windowPoint, const platform::Vec2& windowSize);

}  // namespace render
