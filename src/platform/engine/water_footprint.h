// Water footprint: the part of a hull that sits in the water, for the renderer's ground marks.
//
// Contract
// - A component on a boat's or ship's node; the scene sets it as it builds the hull. centre is
//   in the node's own coordinates, halfSize the footprint's half width (x) and half length (z).
// - The renderer lays a soft shadow of that size on the sea under the node and, while the node
//   moves, a fading wake of foam behind it. Nothing in the game reads it.
#pragma once

#include "platform/engine/component.h"
#include "platform/engine/math.h"

namespace platform {

class WaterFootprint final : public Component {
 public:
  Vec3 centre{0.0f};
  Vec2 halfSize{1.0f, 1.0f};
};

}  // namespace platform
