// Where the paused overlay's texts go: the middle when it is free, else the nearest free height,
// below first; never over a piece and never outside the safe rect.
#include "render/pause_overlay.h"

#include <gtest/gtest.h>

#include <vector>

namespace render {
namespace {

using platform::Rect;
using platform::Vec2;

const Vec2 kTitle{500.0f, 170.0f};
const Vec2 kHint{400.0f, 64.0f};
constexpr float kBlock = 170.0f + 18.0f + 64.0f;  // title, gap, hint

CanvasPiece piece(float x0, float y0, float x1, float y1) {
  return {CanvasPiece::Kind::Button, {{x0, y0}, {x1, y1}}, nullptr};
}

float blockCentre(const PauseLayout& l) { return (l.title.max.y + l.hint.min.y) / 2.0f; }

TEST(PauseLayout, TakesTheMiddleWhenFreeElseTheNearestFreeHeight) {
  platform::Canvas canvas;
  struct Case {
    const char* what;
    std::vector<CanvasPiece> pieces;
    float centre;  // where the block's middle lands
  };
  const std::vector<Case> cases = {
      {"nothing in the way", {}, 960.0f},
      {"panels at the edges only", {piece(40, 1730, 340, 1850), piece(50, 210, 230, 390)}, 960.0f},
      // A button across the middle from 880 to 1040: the block (252 high, 16 margin) goes under
      // it, to 880 - 16 - 126 = 738, rounded down to the 10-pixel steps: 730.
      {"a button in the middle", {piece(330, 880, 750, 1040)}, 730.0f},
      // Below is taken down to the bottom: the block goes above the button instead.
      {"below taken, above free", {piece(330, 0, 750, 1040)}, 1190.0f},
      // A piece off to the side, clear of the block's width, is no obstacle.
      {"beside the block", {piece(900, 800, 1060, 1100)}, 960.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PauseLayout l = layoutPause(c.pieces, canvas, kTitle, kHint);
    EXPECT_NEAR(blockCentre(l), c.centre, 0.01f);
    EXPECT_NEAR(l.title.size().x, kTitle.x, 0.01f);
    EXPECT_NEAR(l.title.center().x, 540.0f, 0.01f);
    EXPECT_NEAR(l.title.max.y - l.hint.min.y, kBlock, 0.01f);
    for (const CanvasPiece& p : c.pieces)
      for (const Rect& r : {l.title, l.hint})
        EXPECT_FALSE(r.min.x < p.rect.max.x && p.rect.min.x < r.max.x && r.min.y < p.rect.max.y &&
                     p.rect.min.y < r.max.y);
  }
}

TEST(PauseLayout, KeepsToTheSafeRectAndFallsBackToItsMiddle) {
  platform::Canvas canvas;
  canvas.referenceSize = {1080.0f, 2400.0f};
  canvas.safeInsets = {0.0f, 0.0f, 200.0f, 100.0f};
  // The safe rect runs from 100 to 2200: its middle is 1150.
  EXPECT_NEAR(blockCentre(layoutPause({}, canvas, kTitle, kHint)), 1150.0f, 0.01f);
  // Everything taken: the middle, for want of a better place.
  EXPECT_NEAR(blockCentre(layoutPause({piece(0, 0, 1080, 2400)}, canvas, kTitle, kHint)), 1150.0f,
              0.01f);
  // Free only in the notch's band above the safe rect: not taken, the block stays inside.
  const PauseLayout l = layoutPause({piece(0, 0, 1080, 2200)}, canvas, kTitle, kHint);
  EXPECT_LE(l.title.max.y, 2200.0f);
}

TEST(PauseLayout, TheHintNamesWhatTheDeviceHas) {
  EXPECT_STREQ(resumeText(ResumeHint::Touch), "Tap to resume");
  EXPECT_STREQ(resumeText(ResumeHint::Keys), "Esc resumes");
}

}  // namespace
}  // namespace render
