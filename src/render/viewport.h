// Viewport: where the play area sits in a window or picture, how big the canvas is for a window
// of that shape, and how window pixels map to canvas pixels.
//
// Contract
// - The canvas is 1080 canvas pixels wide. canvasSizeFor(windowSize) is 1080 x 1920 for a window
//   of 9:16 or wider (landscape keeps the letter-box), and 1080 x (1080 * height / width) for a
//   taller one (a phone held upright): there the play area fills the window. Headless runs never
//   ask: their canvas stays 1080 x 1920.
// - playArea(width, height, canvasSize) is the largest rect of the canvas's aspect centred in a
//   surface of that size, in whole pixels, origin at the surface's bottom-left; the bars beside
//   or above it are the letter-box. A surface of zero size gives an empty rect.
// - windowToCanvas maps a point in window coordinates (origin top-left, y down, the units SDL
//   gives mouse and touch events in) to canvas pixels (origin bottom-left, y up, 0..width and
//   0..height of the canvas). Points on the letter-box are clamped to the canvas edge and
//   reported as outside, so that a drag that leaves the play area keeps moving along its edge.
//   A window pixel is always 1080 / (play area width) canvas pixels along both axes: a drag's
//   length in canvas pixels scales with the width, whatever the window's height.
// - insetsToCanvas turns the window's safe-area insets (window units: the notch, rounded corners
//   and system bars a browser reports) into canvas pixels at each edge of the play area: what of
//   an inset the letter-box already covers does not count, and none is negative.
// - Pure functions: no window, no GL.
#pragma once

#include "platform/engine/canvas.h"
#include "platform/engine/math.h"

namespace render {

inline constexpr float kCanvasWidth = 1080.0f;
inline constexpr float kCanvasHeight = 1920.0f;
inline constexpr platform::Vec2 kDesignCanvas{kCanvasWidth, kCanvasHeight};

struct PixelRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const PixelRect&) const = default;
};

platform::Vec2 canvasSizeFor(const platform::Vec2& windowSize);

PixelRect playArea(int width, int height, const platform::Vec2& canvasSize = kDesignCanvas);

struct CanvasPoint {
  platform::Vec2 position{0.0f};
  bool inside = false;
};

CanvasPoint windowToCanvas(const platform::Vec2& windowPoint, const platform::Vec2& windowSize,
                           const platform::Vec2& canvasSize = kDesignCanvas);

/// The play area in window units: left, top (y down), width, height.
struct WindowArea {
  float left = 0.0f, top = 0.0f, width = 0.0f, height = 0.0f;
};
WindowArea playAreaInWindow(const platform::Vec2& windowSize, const platform::Vec2& canvasSize);

platform::Insets insetsToCanvas(const platform::Insets& windowInsets,
                                const platform::Vec2& windowSize, const platform::Vec2& canvasSize);

}  // namespace render
