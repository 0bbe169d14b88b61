/*
 * Builds each primitive as shared vertices and a triangle list. makeShape appends points through
 * add, which hands back the index that tri and quad then join up. The joining code pays no heed to
 * winding: windOutwards runs once over the finished mesh and turns what faces inwards. The capsule
 * starts as a plain sphere, then has its equator doubled and a band put between the copies.
 */
#include "render/shapes.h"

#include <array>
#include <cmath>
#include <glm/glm.hpp>

namespace render {

namespace {

constexpr float kPi = 3.14159265f;

// Indices are 16 bits wide; the largest mesh here, the Full capsule, has 82 vertices.
uint16_t add(ShapeMesh& m, float x, float y, float z, float side = 0.0f) {
  m.vertices.push_back({x, y, z, side});
  return static_cast<uint16_t>(m.vertices.size() - 1);
}

void tri(ShapeMesh& m, uint16_t a, uint16_t b, uint16_t c) {
  m.indices.insert(m.indices.end(), {a, b, c});
}
// Corners must go round the perimeter, since the split runs from a to c.
void quad(ShapeMesh& m, uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
  tri(m, a, b, c);
  tri(m, a, c, d);
}

// Rings of a sphere-like surface from the north pole down; each ring has `segments` vertices.
void latLong(ShapeMesh& m, int rings, int segments, float radius, float (*side)(float y)) {
  const uint16_t top = add(m, 0.0f, radius, 0.0f, side(1.0f));
  std::vector<uint16_t> prev;
  // Starting at 1 skips the pole, so 7 rings give 6 circles of vertices. rings must be at least 2,
  // or prev is still empty when the bottom fan reads it.
  for (int r = 1; r < rings; ++r) {
    const float phi = kPi * static_cast<float>(r) / static_cast<float>(rings);
    std::vector<uint16_t> ring;
    for (int s = 0; s < segments; ++s) {
      const float th = 2.0f * kPi * static_cast<float>(s) / static_cast<float>(segments);
      const float y = std::cos(phi);
      ring.push_back(add(m, radius * std::sin(phi) * std::cos(th), radius * y,
                         radius * std::sin(phi) * std::sin(th), side(y)));
    }
    for (int s = 0; s < segments; ++s) {
      const int n = (s + 1) % segments;
      if (prev.empty())
        tri(m, top, ring[s], ring[n]);
      else
        quad(m, prev[s], ring[s], ring[n], prev[n]);
    }
    prev = std::move(ring);
  }
  const uint16_t bottom = add(m, 0.0f, -radius, 0.0f, side(-1.0f));
  for (int s = 0; s < segments; ++s) tri(m, prev[s], bottom, prev[(s + 1) % segments]);
}

// Turns any triangle whose normal points inwards; every shape here is convex about its centre.
void windOutwards(ShapeMesh& m, bool plane) {
  for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
    // Adds side to y, as a stretch of 1 would. The capsule's barrel has both edges at y = 0, so
    // without this its triangles would have no area and no normal to test.
    auto at = [&](size_t k) {
      const ShapeVertex& v = m.vertices[m.indices[i + k]];
      return glm::vec3(v.x, v.y + v.side, v.z);
    };
    const glm::vec3 a = at(0), b = at(1), c = at(2);
    const glm::vec3 n = glm::cross(b - a, c - a);
    // The plane passes through the origin, so its centroids give no outward direction and up
    // stands in.
    const glm::vec3 out = plane ? glm::vec3(0, 1, 0) : (a + b + c) / 3.0f;
    if (glm::dot(n, out) < 0.0f) std::swap(m.indices[i + 1], m.indices[i + 2]);
  }
}

}  // namespace

ShapeMesh makeShape(platform::MeshShape shape, ShapeDetail detail) {
  using platform::MeshShape;
  ShapeMesh m;
  // Segments around, and rings from pole to pole (even for a capsule: an equator ring on each
  // half), at each detail.
  const int d = static_cast<int>(detail);
  const int segments = std::array{10, 8, 6}[d];
  const int sphereRings = std::array{7, 5, 4}[d];
  const int capsuleRings = std::array{8, 6, 4}[d];
  switch (shape) {
    case MeshShape::Box: {
      // Bits 0, 1 and 2 of i pick the signs of x, y and z: corner 5 is (0.5, -0.5, 0.5).
      for (int i = 0; i < 8; ++i)
        add(m, i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f);
      const uint16_t faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                    {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
      for (const auto& f : faces) quad(m, f[0], f[1], f[2], f[3]);
      break;
    }
    case MeshShape::Sphere:
      latLong(m, sphereRings, segments, 0.5f, [](float) { return 0.0f; });
      break;
    case MeshShape::Capsule:
      // Even rings put an equator ring on each half; the band between them is the barrel.
      latLong(m, capsuleRings, segments, 1.0f, [](float y) { return y >= -1e-4f ? 1.0f : -1.0f; });
      {
        // Duplicate the equator: the ring at y = 0 belongs to the upper half; add the lower copy.
        std::vector<uint16_t> upper, lower;
        // The float cosine need not land exactly on zero at the equator, hence the tolerance.
        // upper comes out in ring order, which the barrel loop relies on to join neighbours.
        for (uint16_t i = 0; i < m.vertices.size(); ++i)
          if (std::abs(m.vertices[i].y) < 1e-4f) upper.push_back(i);
        for (uint16_t u : upper) {
          const ShapeVertex v = m.vertices[u];
          lower.push_back(add(m, v.x, v.y, v.z, -1.0f));
        }
        // Re-point the lower half's triangles that used the equator at the lower copy.
        const size_t count = m.indices.size();
        for (size_t i = 0; i < count; i += 3) {
          bool lowerTri = false;
          // One vertex below the equator marks the triangle; those of the upper half have none.
          for (int k = 0; k < 3; ++k) lowerTri |= m.vertices[m.indices[i + k]].y < -1e-4f;
          if (!lowerTri) continue;
          for (int k = 0; k < 3; ++k)
            for (size_t e = 0; e < upper.size(); ++e)
              if (m.indices[i + k] == upper[e]) m.indices[i + k] = lower[e];
        }
        for (size_t s = 0; s < upper.size(); ++s) {
          const size_t n = (s + 1) % upper.size();
          quad(m, upper[s], lower[s], lower[n], upper[n]);
        }
      }
      break;
    case MeshShape::Cylinder: {
      const uint16_t top = add(m, 0.0f, 0.5f, 0.0f), bottom = add(m, 0.0f, -0.5f, 0.0f);
      std::vector<uint16_t> up, down;
      for (int s = 0; s < segments; ++s) {
        const float th = 2.0f * kPi * static_cast<float>(s) / static_cast<float>(segments);
        up.push_back(add(m, 0.5f * std::cos(th), 0.5f, 0.5f * std::sin(th)));
        down.push_back(add(m, 0.5f * std::cos(th), -0.5f, 0.5f * std::sin(th)));
      }
      // Caps and side share the rim vertices: 10 segments make 22 vertices and 40 triangles.
      for (int s = 0; s < segments; ++s) {
        const int n = (s + 1) % segments;
        tri(m, top, up[s], up[n]);
        tri(m, bottom, down[s], down[n]);
        quad(m, up[s], down[s], down[n], up[n]);
      }
      break;
    }
    case MeshShape::Plane:
      add(m, -0.5f, 0.0f, -0.5f);
      add(m, 0.5f, 0.0f, -0.5f);
      add(m, 0.5f, 0.0f, 0.5f);
      add(m, -0.5f, 0.0f, 0.5f);
      // This order faces down: the cross product for 0, 1, 2 is (0, -1, 0), so windOutwards makes
      // it 0, 2, 1.
      quad(m, 0, 1, 2, 3);
      break;
  }
  windOutwards(m, shape == platform::MeshShape::Plane);
  return m;
}

}  // namespace render
