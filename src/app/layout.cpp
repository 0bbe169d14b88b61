/*
 * Builds one JSON report from a canvas tree and an optional paused overlay, putting the rectangles
 * of both through the same canvas-to-window mapping so they can be compared directly.
 */
#include "app/layout.h"

#include <vector>

#include "platform/engine/node.h"

namespace app {

nlohmann::ordered_json layoutReport(const platform::Node& canvasRoot,
                                    const render::WindowArea& area,
                                    const std::optional<render::PausePicture>& pause) {
  const auto* canvas = canvasRoot.getComponent<platform::Canvas>();
  // A root without a Canvas component is measured against the design size, and further down gets
  // default insets, so the report keeps its shape.
  const platform::Vec2 size = canvas ? canvas->referenceSize : render::kDesignCanvas;
  // Canvas pixels (y up) to window units (y down) over the play area.
  const auto toWindow = [&](const platform::Rect& r) {
    // The axes scale separately. With a 1080 x 1920 canvas on a 540 x 960 area at the origin, a
    // rect from (100, 1700) to (300, 1800) gives [50, 60, 100, 50]: its upper edge, max.y, becomes
    // the window's y.
    const float sx = area.width / size.x, sy = area.height / size.y;
    return nlohmann::ordered_json::array({area.left + r.min.x * sx,
                                          area.top + (size.y - r.max.y) * sy, r.size().x * sx,
                                          r.size().y * sy});
  };
  nlohmann::ordered_json out;
  out["area"] = {area.left, area.top, area.width, area.height};
  out["canvas"] = {size.x, size.y};
  const platform::Insets in = canvas ? canvas->safeInsets : platform::Insets{};
  out["insets"] = {in.left, in.right, in.top, in.bottom};
  std::vector<render::CanvasPiece> pieces;
  render::shownPieces(canvasRoot, pieces);
  // Starting from an array makes an empty canvas report [] and not null. The reference must not be
  // used once another key is added, since ordered_json keeps members in a vector that may move.
  auto& list = out["pieces"] = nlohmann::ordered_json::array();
  for (const render::CanvasPiece& p : pieces) {
    const char* kind = p.kind == render::CanvasPiece::Kind::Text     ? "text"
                       : p.kind == render::CanvasPiece::Kind::Button ? "button"
                                                                     : "image";
    list.push_back({{"name", p.node->name()}, {"kind", kind}, {"rect", toWindow(p.rect)}});
  }
  if (pause) {
    out["pause"] = {{"title", pause->title},
                    {"hint", pause->hint},
                    {"titleRect", toWindow(pause->layout.title)},
                    {"hintRect", toWindow(pause->layout.hint)}};
  } else {
    out["pause"] = nullptr;
  }
  return out;
}

}  // namespace app
