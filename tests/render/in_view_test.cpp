// The renderer leaves out meshes that stand wholly outside the picture; one that only reaches
// into it from outside, by its length or a capsule's stretch, is still drawn.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/mesh_renderer.h"
#include "platform/engine/node.h"
#include "platform/engine/world.h"
#include "render/offscreen.h"

namespace render {
namespace {

using platform::MeshShape;
using platform::Vec3;

constexpr int kW = 270;
constexpr int kH = 480;

std::vector<uint8_t> shot(OffscreenRenderer& renderer, const platform::World& world) {
  std::vector<uint8_t> rgba;
  std::string error;
  EXPECT_TRUE(renderer.render(world, kW, kH, rgba, &error)) << error;
  return rgba;
}

size_t differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  size_t n = 0;
  for (size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4)
    for (size_t k = 0; k < 3; ++k)
      if (std::abs(int{a[i + k]} - int{b[i + k]}) > 8) {
        ++n;
        break;
      }
  return n;
}

TEST(InView, AMeshWhoseMiddleIsOutOfViewButWhoseEndIsInIsDrawn) {
  std::string error;
  auto renderer = OffscreenRenderer::create(&error);
  ASSERT_TRUE(renderer) << error;
  // The default camera stands at the origin looking along +z; ten ahead, the picture spans about
  // 3.2 either side and 5.8 up and down.
  struct Case {
    const char* what;
    MeshShape shape;
    Vec3 position, size;
  };
  const Case cases[] = {
      {"a long box off to the left", MeshShape::Box, {-8.0f, 0.0f, 10.0f}, {12.0f, 0.5f, 0.5f}},
      {"a tall capsule above", MeshShape::Capsule, {0.0f, 12.0f, 10.0f}, {0.5f, 20.0f, 0.5f}},
      {"a wide cylinder to the right",
       MeshShape::Cylinder,
       {9.0f, 0.0f, 10.0f},
       {13.0f, 0.5f, 13.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::World world;
    platform::Node& node = world.createNode("mesh");
    node.setLocalPosition(c.position);
    auto material = std::make_shared<platform::Material>();
    material->colour = {0.9f, 0.1f, 0.1f, 1.0f};
    node.addComponent<platform::MeshRenderer>(c.shape, c.size, material);
    const auto with = shot(*renderer, world);
    node.setActive(false);
    const auto without = shot(*renderer, world);
    EXPECT_GT(differing(with, without), 100u);
  }
}

}  // namespace
}  // namespace render
