// Window points to canvas pixels, and where the play area sits, at two window shapes.
#include "render/viewport.h"

#include <gtest/gtest.h>

#include <limits>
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

namespace render {
namespace {

// A window taller than 9:16 gets a canvas of its own shape, 1080 wide; any other keeps 1080 x 1920.
TEST(CanvasSize, TallerThanNineBySixteenGrowsTallerElseStays) {
  struct Case {
    float w, h, canvasH;
  };
  for (const Case c : {Case{540, 960, 1920}, Case{412, 915, 1080.0f * 915 / 412},
                       Case{1080, 2400, 2400}, Case{915, 412, 1920}, Case{1000, 1000, 1920},
                       Case{540, 961, 1080.0f * 961 / 540}, Case{0, 900, 1920}}) {
    const platform::Vec2 size = canvasSizeFor({c.w, c.h});
    EXPECT_FLOAT_EQ(size.x, 1080.0f) << c.w << "x" << c.h;
    EXPECT_FLOAT_EQ(size.y, c.canvasH) << c.w << "x" << c.h;
  }
}

// On a tall phone the play area is the whole window, and its pointer mapping reaches every
// corner; a window pixel is the same share of the canvas both ways, so drags keep their length.
TEST(CanvasSize, ATallWindowIsFilledAndDragsScaleWithTheWidth) {
  const platform::Vec2 window{412.0f, 915.0f};
  const platform::Vec2 canvas = canvasSizeFor(window);
  EXPECT_EQ(playArea(412, 915, canvas), (PixelRect{0, 0, 412, 915}));
  EXPECT_EQ(playArea(824, 1830, canvas), (PixelRect{0, 0, 824, 1830}));
  // The 9:16 letter-box would leave 91 pixels of bar above and below.
  EXPECT_EQ(playArea(412, 915), (PixelRect{0, 91, 412, 732}));

  const CanvasPoint top = windowToCanvas({0.0f, 0.0f}, window, canvas);
  EXPECT_TRUE(top.inside);
  EXPECT_NEAR(top.position.y, canvas.y, 1e-3f);
  const CanvasPoint bottom = windowToCanvas({412.0f, 915.0f}, window, canvas);
  EXPECT_TRUE(bottom.inside);
  EXPECT_NEAR(bottom.position.x, 1080.0f, 1e-3f);
  EXPECT_NEAR(bottom.position.y, 0.0f, 1e-3f);
  // A drag of 40 window pixels right and 40 up is the same canvas length each way: 1080 / 412.
  const CanvasPoint a = windowToCanvas({100.0f, 500.0f}, window, canvas);
  const CanvasPoint b = windowToCanvas({140.0f, 460.0f}, window, canvas);
  EXPECT_NEAR(b.position.x - a.position.x, 40.0f * 1080.0f / 412.0f, 1e-2f);
  EXPECT_NEAR(b.position.y - a.position.y, 40.0f * 1080.0f / 412.0f, 1e-2f);
}

TEST(CanvasSize, SafeAreaInsetsBecomeCanvasPixelsLessTheLetterBox) {
  // Upright: no bars, every inset counts, at 1080 / 412 canvas pixels a window unit.
  const platform::Vec2 tall{412.0f, 915.0f};
  const platform::Insets up = insetsToCanvas({0.0f, 0.0f, 30.0f, 20.0f}, tall, canvasSizeFor(tall));
  const float k = 1080.0f / 412.0f;
  EXPECT_NEAR(up.top, 30.0f * k, 1e-3f);
  EXPECT_NEAR(up.bottom, 20.0f * k, 1e-3f);
  EXPECT_EQ(up.left, 0.0f);
  // Landscape: the notch's 44 units at the side lie in the 341-unit bar; the top inset counts.
  const platform::Vec2 wide{915.0f, 412.0f};
  const platform::Insets side =
      insetsToCanvas({44.0f, 44.0f, 10.0f, 0.0f}, wide, canvasSizeFor(wide));
  EXPECT_EQ(side.left, 0.0f);
  EXPECT_EQ(side.right, 0.0f);
  EXPECT_NEAR(side.top, 10.0f * 1920.0f / 412.0f, 1e-2f);
  // Nonsense from the page counts as none.
  const platform::Insets bad = insetsToCanvas(
      {-5.0f, std::numeric_limits<float>::infinity(), 0.0f, 0.0f}, tall, canvasSizeFor(tall));
  EXPECT_EQ(bad.left, 0.0f);
  EXPECT_EQ(bad.right, 0.0f);
}

// Drawn on a tall phone, a world point lands where the game's own projection says, and the
// picture keeps the 9:16 picture's width of the world: a point's x does not move.
TEST(CanvasSize, TheProjectionsAgreeOnATallCanvas) {
  platform::CameraState camera;
  camera.position = {3.0f, 4.0f, -6.0f};
  camera.rotation = platform::euler(12.0f, 200.0f, 0.0f);
  camera.fieldOfView = 50.0f;
  const platform::Vec2 canvas = canvasSizeFor({412.0f, 915.0f});
  for (const platform::Vec3 p :
       {platform::Vec3(0.0f, 0.0f, -20.0f), platform::Vec3(8.0f, 1.0f, -30.0f),
        platform::Vec3(-5.0f, 6.0f, -14.0f)}) {
    const auto picture = projectToPicture(camera, p, 412, 915, canvas);
    const platform::ViewPoint game = platform::projectToCanvas(camera, canvas, p);
    const platform::ViewPoint design = platform::projectToCanvas(camera, kDesignCanvas, p);
    ASSERT_TRUE(picture.has_value());
    const float k = 412.0f / 1080.0f;  // picture pixels per canvas pixel
    EXPECT_NEAR(game.canvas.x * k, picture->x, 0.01f);
    EXPECT_NEAR((canvas.y - game.canvas.y) * k, picture->y, 0.01f);
    EXPECT_NEAR(game.canvas.x, design.canvas.x, 0.01f);
    // Up and down from the middle by as many canvas pixels as in the 9:16 picture.
    EXPECT_NEAR(game.canvas.y - canvas.y / 2.0f, design.canvas.y - 960.0f, 0.05f);
  }
}

}  // namespace
}  // namespace render
