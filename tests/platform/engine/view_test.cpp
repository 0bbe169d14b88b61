// Where the camera puts a world point on the canvas, and how a taller picture widens the view.
#include "platform/engine/view.h"

#include <gtest/gtest.h>

#include <cmath>

namespace platform {
namespace {

const Vec2 kDesignCanvas{1080.0f, 1920.0f};

CameraState lookingAlongZ() {
  CameraState c;
  c.position = {0.0f, 2.0f, 0.0f};
  c.fieldOfView = 60.0f;
  return c;
}

TEST(View, TallerPicturesKeepTheDesignWidthAndWiderOnesTheDesignHeight) {
  EXPECT_FLOAT_EQ(verticalFieldOfView(60.0f, kDesignAspect), 60.0f);
  EXPECT_FLOAT_EQ(verticalFieldOfView(60.0f, 16.0f / 9.0f), 60.0f);
  const float tall = 412.0f / 915.0f;
  const float v = verticalFieldOfView(60.0f, tall);
  EXPECT_GT(v, 60.0f);
  const float halfWidth = std::tan(v * 3.14159265f / 360.0f) * tall;
  EXPECT_NEAR(halfWidth, std::tan(30.0f * 3.14159265f / 180.0f) * kDesignAspect, 1e-5f);
}

TEST(View, ThePointAheadIsTheCanvasCentreAndTheSidesReachTheEdges) {
  const CameraState c = lookingAlongZ();
  const ViewPoint ahead = projectToCanvas(c, kDesignCanvas, {0.0f, 2.0f, 10.0f});
  EXPECT_TRUE(ahead.inFront);
  EXPECT_NEAR(ahead.canvas.x, 540.0f, 1e-3f);
  EXPECT_NEAR(ahead.canvas.y, 960.0f, 1e-3f);
  // At 10 m the picture's top edge is 10 tan(30) above the eye; its right edge that times 9:16.
  const float up = 10.0f * std::tan(30.0f * 3.14159265f / 180.0f);
  EXPECT_NEAR(projectToCanvas(c, kDesignCanvas, {0.0f, 2.0f + up, 10.0f}).canvas.y, 1920.0f, 0.05f);
  EXPECT_NEAR(projectToCanvas(c, kDesignCanvas, {up * kDesignAspect, 2.0f, 10.0f}).canvas.x,
              1080.0f, 0.05f);
  // On a taller canvas the same right edge stays the right edge.
  const Vec2 tall{1080.0f, 2400.0f};
  EXPECT_NEAR(projectToCanvas(c, tall, {up * kDesignAspect, 2.0f, 10.0f}).canvas.x, 1080.0f, 0.05f);
}

TEST(View, BehindTheCameraIsNeverOnScreen) {
  const CameraState c = lookingAlongZ();
  const ViewPoint behind = projectToCanvas(c, kDesignCanvas, {1.0f, 2.0f, -10.0f});
  EXPECT_FALSE(behind.inFront);
  EXPECT_FALSE(onScreen(behind, kDesignCanvas));
  EXPECT_GT(behind.eye.x, 0.0f);  // its direction still tells right from left
  const ViewPoint nearEdge = projectToCanvas(c, kDesignCanvas, {3.0f, 2.0f, 10.0f});
  EXPECT_TRUE(onScreen(nearEdge, kDesignCanvas));
  EXPECT_FALSE(onScreen(nearEdge, kDesignCanvas, 100.0f));
}

}  // namespace
}  // namespace platform
