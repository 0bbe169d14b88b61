// The unit shapes at each detail: round ones lose triangles as the detail drops, and at every
// detail each is closed, on its surface and wound outwards, so a far figure is the same body.
#include <gtest/gtest.h>

#include <cmath>
#include <glm/glm.hpp>
#include <map>
#include <utility>

#include "render/shapes.h"

namespace render {
namespace {

using platform::MeshShape;

// A vertex where the shader puts it with no stretch: a capsule's halves meet at the equator.
glm::vec3 placed(const ShapeVertex& v) { return {v.x, v.y, v.z}; }

// Distance from the shape's axis or centre that every vertex of its round surface keeps.
float offSurface(MeshShape shape, const ShapeVertex& v) {
  switch (shape) {
    case MeshShape::Sphere:
      return std::abs(glm::length(placed(v)) - 0.5f);
    case MeshShape::Capsule:
      return std::abs(glm::length(placed(v)) - 1.0f);
    case MeshShape::Cylinder:
      // The caps' centres stand on the axis; every other vertex on the rim.
      return std::hypot(v.x, v.z) < 1e-4f ? 0.0f : std::abs(std::hypot(v.x, v.z) - 0.5f);
    default:
      return 0.0f;
  }
}

TEST(Shapes, RoundShapesAreClosedOnTheirSurfaceAndWoundOutwardsAtEveryDetail) {
  for (MeshShape shape : {MeshShape::Sphere, MeshShape::Capsule, MeshShape::Cylinder}) {
    size_t previous = 0;
    for (int d = 0; d < kShapeDetails; ++d) {
      SCOPED_TRACE(testing::Message() << "shape " << static_cast<int>(shape) << " detail " << d);
      const ShapeMesh m = makeShape(shape, static_cast<ShapeDetail>(d));
      const size_t triangles = m.indices.size() / 3;
      ASSERT_GT(triangles, 0u);
      if (d > 0) {
        EXPECT_LT(triangles, previous) << "a lower detail draws no fewer triangles";
      }
      previous = triangles;
      for (const ShapeVertex& v : m.vertices) EXPECT_LT(offSurface(shape, v), 1e-4f);
      // Closed: every edge is one triangle's a -> b and another's b -> a.
      std::map<std::pair<uint16_t, uint16_t>, int> edges;
      for (size_t i = 0; i < m.indices.size(); i += 3) {
        const uint16_t t[3] = {m.indices[i], m.indices[i + 1], m.indices[i + 2]};
        for (int k = 0; k < 3; ++k) ++edges[{t[k], t[(k + 1) % 3]}];
        // Outwards for the capsule is from its half's centre, which the side puts at y = side.
        auto at = [&](int k) {
          const ShapeVertex& v = m.vertices[t[k]];
          return glm::vec3(v.x, v.y + (shape == MeshShape::Capsule ? v.side : 0.0f), v.z);
        };
        const glm::vec3 n = glm::cross(at(1) - at(0), at(2) - at(0));
        EXPECT_GT(glm::dot(n, (at(0) + at(1) + at(2)) / 3.0f), 0.0f) << "triangle " << i / 3;
      }
      for (const auto& [edge, count] : edges) {
        EXPECT_EQ(count, 1) << "edge " << edge.first << "-" << edge.second;
        EXPECT_EQ(edges.count({edge.second, edge.first}), 1u)
            << "edge " << edge.first << "-" << edge.second << " borders a hole";
      }
    }
  }
}

}  // namespace
}  // namespace render
