// A node's Opacity fades every mesh under it, nested ones multiplying; at 0 nothing of it is
// drawn, and a mesh elsewhere keeps its look.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/mesh_renderer.h"
#include "platform/engine/node.h"
#include "platform/engine/world.h"
#include "render/offscreen.h"
#include "render/shared_renderer.h"

namespace render {
namespace {

using platform::MeshShape;
using platform::Vec3;

constexpr int kW = 90;
constexpr int kH = 160;

class Opacity : public WithSharedRenderer<::testing::Test> {
 protected:
  // The green channel in the middle of the picture, where the red box stands (the sky behind it is
  // far greener).
  int middleGreen() {
    std::vector<uint8_t> rgba;
    std::string error;
    EXPECT_TRUE(renderer_->render(world, kW, kH, rgba, &error)) << error;
    return rgba[(static_cast<size_t>(kH / 2) * kW + kW / 2) * 4 + 1];
  }

  platform::World world;
};

TEST_F(Opacity, FadesTheMeshesUnderItAndNestedOnesMultiply) {
  platform::Node& outer = world.createNode("outer");
  platform::Node& inner = world.createNode("inner", &outer);
  platform::Node& box = world.createNode("box", &inner);
  box.setLocalPosition({0.0f, 0.0f, 6.0f});
  auto red = std::make_shared<platform::Material>();
  red->colour = {1.0f, 0.0f, 0.0f, 1.0f};
  box.addComponent<platform::MeshRenderer>(MeshShape::Box, Vec3(3.0f), red);
  const int solid = middleGreen();
  box.setActive(false);
  const int behind = middleGreen();
  box.setActive(true);
  ASSERT_GT(behind - solid, 60);

  auto& o1 = outer.addComponent<platform::Opacity>();
  EXPECT_NEAR(middleGreen(), solid, 2);  // 1 changes nothing
  o1.value = 0.5f;
  const int half = middleGreen();
  EXPECT_NEAR(half, (solid + behind) / 2, 12);
  auto& o2 = inner.addComponent<platform::Opacity>();
  o2.value = 0.5f;
  const int quarter = middleGreen();
  EXPECT_NEAR(quarter, behind + (solid - behind) / 4, 12);
  EXPECT_GT(quarter, half);
  o2.value = 0.0f;
  EXPECT_NEAR(middleGreen(), behind, 2);
}

}  // namespace
}  // namespace render
