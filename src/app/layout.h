// Layout report: where the canvas's shown pieces lie on the window, for the page's own controls
// and for tests that check that nothing covers anything else.
//
// Contract
// - layoutReport(canvasRoot, area, pause) is one JSON object:
//   {"area": [x, y, w, h], "canvas": [w, h], "insets": [left, right, top, bottom],
//    "pieces": [{"name", "kind": "text"|"button"|"image", "rect": [x, y, w, h]}, ...],
//    "pause": null | {"title", "hint", "titleRect": [...], "hintRect": [...]}}
//   Rects are in window units (the browser's CSS pixels), origin top-left, y down; area is the
//   play area, insets the canvas's safe insets in canvas pixels. Pieces are render::shownPieces
//   of the tree in drawing order; pause is the paused overlay of the last picture drawn.
// - Reads only.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>

#include "render/renderer.h"
#include "render/viewport.h"

namespace platform {
class Node;
}

namespace app {

nlohmann::ordered_json layoutReport(const platform::Node& canvasRoot,
                                    const render::WindowArea& area,
                                    const std::optional<render::PausePicture>& pause);

}  // namespace app
