/*
 * Fits a canvas of fixed width into a window and converts between the two. canvasSizeFor picks the
 * canvas, and its result is meant to be passed to the other functions, so that drawing and input
 * agree on the same bars. playArea works in whole pixels for a surface, while playAreaInWindow
 * gives the float rect on which both conversions rest.
 */
#include "render/viewport.h"

#include <algorithm>
#include <cmath>

namespace render {

platform::Vec2 canvasSizeFor(const platform::Vec2& windowSize) {
  const float w = windowSize.x, h = windowSize.y;
  // Taller than 9:16 (cross-multiplied, so that a 9:16 window stays exactly 1920 high).
  if (!(w > 0.0f) || !(h > 0.0f) || h * kCanvasWidth <= w * kCanvasHeight) return kDesignCanvas;
  // A 390 x 844 window gives 1080 x 2337.2. The max keeps float rounding from dropping the height
  // below 1920.
  return {kCanvasWidth, std::max(kCanvasHeight, kCanvasWidth * h / w)};
}

PixelRect playArea(int width, int height, const platform::Vec2& canvasSize) {
  // Written as !(x > 0) so that NaN is refused too.
  if (width <= 0 || height <= 0 || !(canvasSize.x > 0.0f) || !(canvasSize.y > 0.0f)) return {};
  const double cw = canvasSize.x, ch = canvasSize.y;
  int w = width, h = height;
  // A surface wider than the canvas keeps its height and narrows the width: 1920 x 1080 with the
  // design canvas gives 607.5, rounded to 608, with x = 656.
  if (static_cast<double>(width) * ch > static_cast<double>(height) * cw)
    w = static_cast<int>(std::lround(height * cw / ch));
  else
    h = static_cast<int>(std::lround(width * ch / cw));
  // Rounding can reach 0 on a very thin surface; at least one pixel is kept.
  w = std::clamp(w, 1, width);
  h = std::clamp(h, 1, height);
  return {(width - w) / 2, (height - h) / 2, w, h};
}

WindowArea playAreaInWindow(const platform::Vec2& windowSize, const platform::Vec2& canvasSize) {
  // Float edges: high-DPI windows report points, not pixels.
  const float ww = windowSize.x, wh = windowSize.y;
  if (ww <= 0.0f || wh <= 0.0f || !(canvasSize.x > 0.0f) || !(canvasSize.y > 0.0f)) return {};
  float w = ww, h = wh;
  if (ww * canvasSize.y > wh * canvasSize.x)
    w = wh * canvasSize.x / canvasSize.y;
  else
    h = ww * canvasSize.y / canvasSize.x;
  return {(ww - w) / 2.0f, (wh - h) / 2.0f, w, h};
}

CanvasPoint windowToCanvas(const platform::Vec2& windowPoint, const platform::Vec2& windowSize,
                           const platform::Vec2& canvasSize) {
  const WindowArea a = playAreaInWindow(windowSize, canvasSize);
  if (a.width <= 0.0f || a.height <= 0.0f) return {};
  const float u = (windowPoint.x - a.left) / a.width;
  const float v = 1.0f - (windowPoint.y - a.top) / a.height;  // y up from the bottom edge
  CanvasPoint out;
  // Tested before the clamp below, which would make every point look inside.
  out.inside = u >= 0.0f && u <= 1.0f && v >= 0.0f && v <= 1.0f;
  out.position = {std::clamp(u, 0.0f, 1.0f) * canvasSize.x,
                  std::clamp(v, 0.0f, 1.0f) * canvasSize.y};
  return out;
}

platform::Insets insetsToCanvas(const platform::Insets& in, const platform::Vec2& windowSize,
                                const platform::Vec2& canvasSize) {
  const WindowArea a = playAreaInWindow(windowSize, canvasSize);
  if (a.width <= 0.0f) return {};
  // One scale serves both axes, because the play area has the canvas's aspect.
  const float scale = canvasSize.x / a.width;  // canvas pixels per window unit
  const float barX = a.left, barY = a.top;     // the letter-box on each side
  const auto beyond = [scale](float inset, float bar) {
    // An inset of 50 beside a bar of 30 at scale 2 gives 40; a smaller inset than the bar, or a
    // non-finite one, gives 0.
    return std::isfinite(inset) ? std::max(0.0f, inset - bar) * scale : 0.0f;
  };
  return {beyond(in.left, barX), beyond(in.right, barX), beyond(in.top, barY),
          beyond(in.bottom, barY)};
}

}  // namespace render
