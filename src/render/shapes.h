// Shapes: the low-poly primitives the scene is built from, as vertex and index lists.
//
// Contract
// - Unit shapes centred at the origin: a box of side 1, a sphere of diameter 1, a cylinder of
//   diameter 1 and height 1 along y (with caps), a plane of 1 x 1 at y = 0 facing up, and a
//   capsule of radius 1 whose upper half has side +1 and lower half side -1: the shader moves
//   each half along y by side * stretch to give it its height.
// - Round shapes (sphere, capsule, cylinder) come at three details: Full has 10 segments around,
//   Medium 8 and Low 6, with fewer rings to match; boxes and planes are the same at every detail.
//   The renderer draws a round mesh that covers few pixels at a lower detail.
// - Every triangle winds counter-clockwise seen from outside in the shape's own (x, y, z) maths
//   (its cross product points outwards), whatever the handedness the renderer gives the space.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/engine/mesh_renderer.h"

namespace render {

struct ShapeVertex {
  float x, y, z;
  float side;
};

struct ShapeMesh {
  std::vector<ShapeVertex> vertices;
  std::vector<uint16_t> indices;
};

enum class ShapeDetail { Full, Medium, Low };
inline constexpr int kShapeDetails = 3;

ShapeMesh makeShape(platform::MeshShape shape, ShapeDetail detail = ShapeDetail::Full);

}  // namespace render
