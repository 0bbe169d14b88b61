#include "render/viewport.h"

#include <algorithm>
#include <cmath>

namespace render {

PixelRect playArea(int width, int height) {
  if (width <= 0 || height <= 0) return {};
  // Integer cross-multiplication keeps the choice of side exact for 9:16 surfaces.
  int w = width, h = height;
  if (static_cast<long>(width) * 16 > static_cast<long>(height) * 9)
    w = static_cast<int>(std::lround(height * 9.0 / 16.0));
  else
    h = static_cast<int>(std::lround(width * 16.0 / 9.0));
  w = std::clamp(w, 1, width);
  h = std::clamp(h, 1, height);
  return {(width - w) / 2, (height - h) / 2, w, h};
}

CanvasPoint windowToCanvas(const platform::Vec2& windowPoint, const platform::Vec2& windowSize) {
  // The play area in window units, with float edges: high-DPI windows report points, not pixels.
  const float ww = windowSize.x, wh = windowSize.y;
  if (ww <= 0.0f || wh <= 0.0f) return {};
  float w = ww, h = wh;
  if (ww * kCanvasHeight > wh * kCanvasWidth)
    w = wh * kCanvasWidth / kCanvasHeight;
  else
    h = ww * kCanvasHeight / kCanvasWidth;
  const float left = (ww - w) / 2.0f;
  const float top = (wh - h) / 2.0f;
  const float u = (windowPoint.x - left) / w;
  const float v = 1.0f - (windowPoint.y - top) / h;  // y up from the bottom edge
  CanvasPoint out;
  out.inside = u >= 0.0f && u <= 1.0f && v >= 0.0f && v <= 1.0f;
  out.position = {std::clamp(u, 0.0f, 1.0f) * kCanvasWidth,
                  std::clamp(v, 0.0f, 1.0f) * kCanvasHeight};
  return out;
}

}  // namespace render
