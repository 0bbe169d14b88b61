// The renderer counts what it asks of GL: a picture with more in it draws more triangles, and a
// mesh out of the picture is not drawn at all.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/engine/mesh_renderer.h"
#include "platform/engine/node.h"
#include "platform/engine/world.h"
#include "render/offscreen.h"
#include "render/shared_renderer.h"

namespace render {
namespace {

using platform::MeshShape;
using platform::Vec3;

class DrawCountsTest : public WithSharedRenderer<::testing::Test> {
 protected:
  DrawCounts draw() {
    renderer_->drawOnly(world, 90, 160);
    return renderer_->lastCounts();
  }
  void box(const Vec3& at) {
    platform::Node& n = world.createNode("box");
    n.setLocalPosition(at);
    n.addComponent<platform::MeshRenderer>(MeshShape::Box, Vec3(1.0f),
                                           std::make_shared<platform::Material>());
  }
  platform::World world;
};

TEST_F(DrawCountsTest, MoreInThePictureDrawsMoreAndWhatIsOutOfItNothing) {
  const DrawCounts empty = draw();
  EXPECT_GT(empty.calls, 0);  // the sky and the canvas at least
  for (int i = 0; i < 10; ++i) box({static_cast<float>(i % 5) - 2.0f, 0.0f, 8.0f + i});
  const DrawCounts boxes = draw();
  EXPECT_GE(boxes.triangles - empty.triangles, 10 * 12);  // twelve triangles a box at least
  EXPECT_GT(boxes.calls, empty.calls);
  box({0.0f, 0.0f, -20.0f});  // behind the camera
  EXPECT_EQ(draw().triangles, boxes.triangles);
}

}  // namespace
}  // namespace render
