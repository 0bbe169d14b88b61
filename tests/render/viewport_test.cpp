// Window points to canvas pixels, and where the play area sits, at two window shapes.
#include "render/viewport.h"

#include <gtest/gtest.h>

#include <ostream>

#include "platform/engine/view.h"
#include "render/renderer.h"
#include "support/case_name.h"

namespace render {
namespace {

struct Mapping {
  float windowW, windowH;  // window size in points
  float x, y;              // a window point, origin top-left, y down
  float canvasX, canvasY;  // the canvas pixel, origin bottom-left, y up
  bool inside;
};

void PrintTo(const Mapping& m, std::ostream* os) {
  *os << m.windowW << "x" << m.windowH << " (" << m.x << ", " << m.y << ")";
}

class PointerMapping : public ::testing::TestWithParam<Mapping> {};

TEST_P(PointerMapping, WindowPointsLandOnTheCanvas) {
  const Mapping& m = GetParam();
  const CanvasPoint p = windowToCanvas({m.x, m.y}, {m.windowW, m.windowH});
  EXPECT_NEAR(p.position.x, m.canvasX, 1e-3f);
  EXPECT_NEAR(p.position.y, m.canvasY, 1e-3f);
  EXPECT_EQ(p.inside, m.inside);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PointerMapping,
    ::testing::Values(
        // The default portrait window: half the canvas, no bars.
        Mapping{540, 960, 0, 0, 0, 1920, true}, Mapping{540, 960, 540, 960, 1080, 0, true},
        Mapping{540, 960, 270, 480, 540, 960, true}, Mapping{540, 960, 135, 720, 270, 480, true},
        // A square window: the play area is 562.5 wide and centred, bars left and right.
        Mapping{1000, 1000, 500, 500, 540, 960, true},
        Mapping{1000, 1000, 218.75f, 0, 0, 1920, true},
        Mapping{1000, 1000, 781.25f, 1000, 1080, 0, true},
        Mapping{1000, 1000, 359.375f, 250, 270, 1440, true},
        // On the bars: clamped to the nearest edge, and outside.
        Mapping{1000, 1000, 100, 500, 0, 960, false},
        Mapping{1000, 1000, 900, 250, 1080, 1440, false}),
    [](const auto& info) {
      const auto& c = info.param;
      return support::caseName("window", c.windowW, "by", c.windowH, "at", c.x, c.y);
    });

TEST(PlayArea, KeepsNineBySixteenAndCentresIt) {
  EXPECT_EQ(playArea(540, 960), (PixelRect{0, 0, 540, 960}));
  EXPECT_EQ(playArea(1000, 1000), (PixelRect{218, 0, 563, 1000}));
  EXPECT_EQ(playArea(1080, 2400), (PixelRect{0, 240, 1080, 1920}));
  EXPECT_EQ(playArea(0, 100), PixelRect{});
}

}  // namespace
}  // namespace render

// The game's own projection (for markers and labels) lands where the renderer draws the point.
TEST(Viewport, TheGamesProjectionMatchesThePicture) {
  platform::CameraState camera;
  camera.position = {3.0f, 4.0f, -6.0f};
  camera.rotation = platform::euler(12.0f, 200.0f, 0.0f);
  camera.fieldOfView = 50.0f;
  for (const platform::Vec3 p :
       {platform::Vec3(0.0f, 0.0f, -20.0f), platform::Vec3(8.0f, 1.0f, -30.0f),
        platform::Vec3(-5.0f, 6.0f, -14.0f)}) {
    const auto picture = render::projectToPicture(camera, p, 540, 960);
    const platform::ViewPoint game = platform::projectToCanvas(camera, {1080.0f, 1920.0f}, p);
    ASSERT_TRUE(picture.has_value());
    ASSERT_TRUE(game.inFront);
    // The picture's pixels are half the canvas's, y down.
    EXPECT_NEAR(game.canvas.x / 2.0f, picture->x, 0.01f);
    EXPECT_NEAR((1920.0f - game.canvas.y) / 2.0f, picture->y, 0.01f);
  }
}
