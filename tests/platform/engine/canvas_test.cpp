#include "platform/engine/canvas.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "platform/engine/world.h"

namespace platform {
namespace {

struct Layout {
  Vec2 anchorMin{0.5f};
  Vec2 anchorMax{0.5f};
  Vec2 pivot{0.5f};
  Vec2 anchoredPosition{0.0f};
  Vec2 sizeDelta{100.0f};
};

class CanvasTest : public ::testing::Test {
 protected:
  RectElement& element(Node& parent, const Layout& l, const char* name = "element") {
    auto& e = world.createNode(name, &parent).addComponent<RectElement>();
    e.setAnchors(l.anchorMin, l.anchorMax);
    e.setPivot(l.pivot);
    e.setAnchoredPosition(l.anchoredPosition);
    e.setSizeDelta(l.sizeDelta);
    return e;
  }

  World world;
  Node& root = world.createNode("canvas");
  Canvas& canvas = root.addComponent<Canvas>();
};

void expectVec2(const Vec2& actual, const Vec2& expected) {
  EXPECT_FLOAT_EQ(actual.x, expected.x);
  EXPECT_FLOAT_EQ(actual.y, expected.y);
}

TEST_F(CanvasTest, SizeIsParentSizeTimesAnchorSpanPlusSizeDelta) {
  // A stretched panel inside a stretched panel, then cases measured against the inner one.
  RectElement& outer = element(root, {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-80, -120}});
  RectElement& inner = element(outer.node(), {{0, 0.5f}, {0.5f, 1}, {0, 0}, {7, 9}, {20, 0}});
  expectVec2(outer.size(), {1000, 1800});
  expectVec2(inner.size(), {520, 900});

  struct Case {
    Vec2 anchorMin, anchorMax, sizeDelta, size;
  };
  const Case cases[] = {
      {{0.5f, 0.5f}, {0.5f, 0.5f}, {100, 40}, {100, 40}},
      {{0, 0}, {1, 1}, {0, 0}, {520, 900}},
      {{0, 0}, {1, 1}, {-20, 100}, {500, 1000}},
      {{0.25f, 0}, {0.75f, 0}, {10, 30}, {270, 30}},
  };
  for (const Case& c : cases) {
    RectElement& e =
        element(inner.node(), {c.anchorMin, c.anchorMax, {0.3f, 0.7f}, {5, 5}, c.sizeDelta});
    expectVec2(e.size(), c.size);
    expectVec2(e.canvasRect().size(), c.size);
  }
}

TEST_F(CanvasTest, CanvasRectOfNestedElementsFollowsPivotsAnchorsAndScales) {
  RectElement& centred = element(root, {});
  EXPECT_EQ(centred.canvasRect(), (Rect{{490, 910}, {590, 1010}}));
  EXPECT_EQ(centred.localPosition(), Vec3(0.0f));

  // Bottom-left anchored panel, pivot at its corner, doubled in size.
  RectElement& panel = element(root, {{0, 0}, {0, 0}, {0, 0}, {100, 200}, {400, 300}});
  panel.node().setLocalScale({2, 2, 1});
  EXPECT_EQ(panel.canvasRect(), (Rect{{100, 200}, {900, 800}}));

  // A plain node in between does not count, neither its position nor its scale.
  Node& group = world.createNode("group", &panel.node());
  group.setLocalPosition({1000, 1000, 0});
  group.setLocalScale({3, 3, 3});
  // Top-right corner of the panel, pivot at its own top-right: local pivot (390, 280).
  RectElement& badge = element(group, {{1, 1}, {1, 1}, {1, 1}, {-10, -20}, {50, 60}});
  EXPECT_EQ(badge.localPosition(), Vec3(390, 280, 0));
  EXPECT_EQ(badge.canvasRect(), (Rect{{780, 640}, {880, 760}}));
  expectVec2(badge.canvasScale(), {2, 2});

  // Mirrored: the corners swap and the rect still reads min <= max.
  badge.node().setLocalScale({-1, 1, 1});
  EXPECT_EQ(badge.canvasRect(), (Rect{{880, 640}, {980, 760}}));

  canvas.referenceSize = {720, 1280};
  EXPECT_EQ(centred.canvasRect(), (Rect{{310, 590}, {410, 690}}));
  EXPECT_EQ(canvasRectOf(root), (Rect{{0, 0}, {720, 1280}}));
  EXPECT_FALSE(canvasRectOf(group).has_value());
}

TEST_F(CanvasTest, AnchorsChangeKeepingTheLocalPosition) {
  // The parent is an off-centre panel, not the canvas: its rect runs (-100, -225)-(300, 75)
  // around its pivot.
  RectElement& parent =
      element(root, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.25f, 0.75f}, {30, -40}, {400, 300}});
  struct Case {
    Vec2 pivot, anchorMin, anchorMax, anchoredPosition, size;
  };
  const Case cases[] = {
      {{0, 1}, {0, 1}, {0, 1}, {220, -140}, {80, 60}},                 // top-left corner
      {{1, 0}, {1, 1}, {1, 1}, {-180, -140}, {80, 60}},                // top-right corner
      {{0.2f, 0.8f}, {0, 0}, {1, 1}, {140, -80}, {480, 360}},          // stretch
      {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {20, 10}, {80, 60}},  // back where it started
  };
  for (const Case& c : cases) {
    // Starts centre-anchored at anchored (20, 10): local (120, -65) whatever the pivot.
    RectElement& e =
        element(parent.node(), {{0.5f, 0.5f}, {0.5f, 0.5f}, c.pivot, {20, 10}, {80, 60}});
    const Vec3 before = e.localPosition();
    const Rect rectBefore = e.canvasRect();
    const Vec2 pivotBefore = rectBefore.min + c.pivot * rectBefore.size();
    EXPECT_EQ(before, Vec3(120, -65, 0));

    e.setAnchorsKeepingLocalPosition(c.anchorMin, c.anchorMax);
    EXPECT_EQ(e.anchorMin(), c.anchorMin);
    EXPECT_EQ(e.anchorMax(), c.anchorMax);
    EXPECT_EQ(e.localPosition(), before);
    expectVec2(e.anchoredPosition(), c.anchoredPosition);
    expectVec2(e.sizeDelta(), {80, 60});
    expectVec2(e.size(), c.size);
    const Rect rect = e.canvasRect();
    expectVec2(rect.min + c.pivot * rect.size(), pivotBefore);
  }
}

TEST_F(CanvasTest, SetLocalPositionPlacesThePivotRelativeToTheParentPivot) {
  // The money popup's reset: centre anchors, local (0, 0, 0) puts it on the parent's pivot.
  RectElement& parent = element(root, {{0, 0}, {0, 0}, {0.25f, 0.75f}, {100, 400}, {400, 300}});
  RectElement& popup = element(parent.node(), {{1, 1}, {1, 1}, {0, 0}, {-240, -160}, {60, 40}});
  popup.setAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
  popup.setLocalPosition({0, 0, 0});
  expectVec2(popup.anchoredPosition(), {-100, 75});
  EXPECT_EQ(popup.canvasRect(), (Rect{{100, 400}, {160, 440}}));
  popup.setLocalPosition({3, 4, 5});
  EXPECT_EQ(popup.localPosition(), Vec3(3, 4, 5));
}

TEST(Sprite, CreateKeepsItsArgumentsAndRefusesBadOnes) {
  auto texture = std::make_shared<Texture>(Texture{"icon_small", 64, 32, {}});
  texture->rgba.assign(64 * 32 * 4, 0);
  const auto whole = Sprite::create(texture, {0, 0}, {64, 32}, {0.5f, 0.5f}, 100.0f);
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(whole->name, "icon_small");
  EXPECT_EQ(whole->texture, texture);
  EXPECT_EQ(whole->rectSize, Vec2(64, 32));
  EXPECT_EQ(whole->pivot, Vec2(0.5f));
  EXPECT_EQ(whole->pixelsPerUnit, 100.0f);

  struct Case {
    Vec2 rectMin, rectSize;
    float pixelsPerUnit;
  };
  const Case bad[] = {
      {{0, 0}, {65, 32}, 100}, {{1, 0}, {64, 32}, 100}, {{-1, 0}, {8, 8}, 100},
      {{0, 0}, {0, 32}, 100},  {{0, 0}, {8, 8}, 0},     {{0, 0}, {8, 8}, -5},
  };
  for (const Case& c : bad)
    EXPECT_EQ(Sprite::create(texture, c.rectMin, c.rectSize, {0.5f, 0.5f}, c.pixelsPerUnit),
              nullptr);
  EXPECT_EQ(Sprite::create(nullptr, {0, 0}, {1, 1}, {0.5f, 0.5f}, 100.0f), nullptr);
}

TEST_F(CanvasTest, AnchoredPositionTweenMovesTheElementAndEndsExactlyOnTarget) {
  RectElement& hand =
      element(root, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {-450, 0}, {100, 100}});
  const Rect start = hand.canvasRect();
  world.tweens().play(anchoredPositionTween(hand, {-350, -360}, 1.0f).ease(Ease::Linear));
  EXPECT_TRUE(world.tweens().isTweening(hand.node()));

  world.tick(0.25f);
  world.tick(0.25f);
  EXPECT_NEAR(hand.anchoredPosition().x, -400.0f, 1e-3f);
  EXPECT_NEAR(hand.anchoredPosition().y, -180.0f, 1e-3f);
  EXPECT_NEAR(hand.canvasRect().min.x - start.min.x, 50.0f, 1e-3f);
  EXPECT_NEAR(hand.canvasRect().min.y - start.min.y, -180.0f, 1e-3f);

  for (int i = 0; i < 7; ++i) world.tick(0.1f);
  EXPECT_EQ(hand.anchoredPosition(), Vec2(-350, -360));
  EXPECT_FALSE(world.tweens().isTweening(hand.node()));
}

TEST_F(CanvasTest, AnchoredYTweenMovesOnlyYAndEndsWithItsNode) {
  RectElement& popup =
      element(root, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {-140, -280}, {100, 100}});
  world.tweens().play(anchoredYTween(popup, -200.0f, 1.0f).ease(Ease::Linear));
  world.tick(0.5f);
  EXPECT_EQ(popup.anchoredPosition().x, -140.0f);
  EXPECT_NEAR(popup.anchoredPosition().y, -240.0f, 1e-3f);
  world.tick(0.7f);
  EXPECT_EQ(popup.anchoredPosition(), Vec2(-140, -200));

  RectElement& other = element(root, {});
  world.tweens().play(anchoredYTween(other, 500.0f, 1.0f));
  other.node().destroy();
  world.tick(0.1f);
  world.tick(0.1f);
  EXPECT_EQ(world.tweens().activeCount(), 0u);
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

// A tall screen with a notch: the canvas is taller, and what is anchored to an edge or a corner
// keeps its distance from that edge of the safe rect; a full-bleed backdrop still covers it all.
TEST_F(CanvasTest, ElementsKeepToTheSafeRectAndFullBleedOnesToTheWholeCanvas) {
  canvas.referenceSize = {1080.0f, 2400.0f};
  canvas.safeInsets = {30.0f, 40.0f, 120.0f, 60.0f};
  expectVec2(canvas.safeRect().min, {30.0f, 60.0f});
  expectVec2(canvas.safeRect().max, {1040.0f, 2280.0f});

  RectElement& topLeft =
      element(root, {{0.0f, 1.0f}, {0.0f, 1.0f}, Vec2(0.5f), {190.0f, -130.0f}, {300.0f, 120.0f}});
  RectElement& bottomRight =
      element(root, {{1.0f, 0.0f}, {1.0f, 0.0f}, Vec2(0.5f), {-110.0f, 110.0f}, {160.0f, 160.0f}});
  RectElement& middle =
      element(root, {Vec2(0.5f), Vec2(0.5f), Vec2(0.5f), {0.0f, 250.0f}, {200.0f, 100.0f}});
  RectElement& backdrop =
      element(root, {Vec2(0.0f), Vec2(1.0f), Vec2(0.5f), Vec2(0.0f), Vec2(0.0f)});
  backdrop.setFullBleed(true);
  RectElement& inset = element(root, {Vec2(0.0f), Vec2(1.0f), Vec2(0.5f), Vec2(0.0f), Vec2(0.0f)});
  // A child of a full-bleed element measures against that element, not the safe rect.
  RectElement& inBackdrop = element(
      backdrop.node(), {{0.0f, 1.0f}, {0.0f, 1.0f}, {0.0f, 1.0f}, Vec2(0.0f), {10.0f, 10.0f}});

  expectVec2(topLeft.canvasRect().min, {30.0f + 190.0f - 150.0f, 2280.0f - 130.0f - 60.0f});
  expectVec2(bottomRight.canvasRect().max, {1040.0f - 110.0f + 80.0f, 60.0f + 110.0f + 80.0f});
  // The middle of the safe rect: x (30 + 1040) / 2, y (60 + 2280) / 2.
  expectVec2(middle.canvasRect().center(), {535.0f, 1170.0f + 250.0f});
  expectVec2(backdrop.canvasRect().min, {0.0f, 0.0f});
  expectVec2(backdrop.canvasRect().max, {1080.0f, 2400.0f});
  expectVec2(inset.canvasRect().min, {30.0f, 60.0f});
  expectVec2(inset.canvasRect().max, {1040.0f, 2280.0f});
  expectVec2(inBackdrop.canvasRect().max, {10.0f, 2400.0f});

  // Without insets the safe rect is the canvas, and nothing moves from where it was.
  canvas.safeInsets = {};
  EXPECT_EQ(canvas.safeRect(), canvas.rect());
  expectVec2(topLeft.canvasRect().min, {40.0f, 2400.0f - 190.0f});
}

TEST_F(CanvasTest, InsetsThatCannotHoldGiveAnEmptySafeRectInTheMiddle) {
  canvas.referenceSize = {1080.0f, 1920.0f};
  canvas.safeInsets = {800.0f, 600.0f, -50.0f, std::numeric_limits<float>::quiet_NaN()};
  const Rect r = canvas.safeRect();
  // Left and right meet between 800 and 480; a negative or unknown inset counts as none.
  EXPECT_FLOAT_EQ(r.min.x, 640.0f);
  EXPECT_FLOAT_EQ(r.max.x, 640.0f);
  EXPECT_FLOAT_EQ(r.min.y, 0.0f);
  EXPECT_FLOAT_EQ(r.max.y, 1920.0f);
}

}  // namespace
}  // namespace platform
