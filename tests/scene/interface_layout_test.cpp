// The interface on a tall phone with a notch: the canvas is taller than 1080 x 1920 and has safe
// insets. Whatever sits near an edge of the 9:16 screen keeps its distance from that edge of the
// safe rect, whatever sits in the middle keeps its place about the middle, and backdrops reach
// every edge.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>

#include "core/hud.h"
#include "core/ui_manager.h"
#include "game/game_fixture.h"
#include "platform/engine/canvas.h"
#include "platform/engine/node.h"
#include "scene/builders.h"
#include "scene/scene.h"

namespace {

using platform::Node;
using platform::Rect;
using platform::Vec2;

constexpr float kNearEdge = 300.0f;  // canvas pixels from an edge of the 9:16 screen

// Elements that go with something in the 3D view, which stays about the middle of the screen
// however tall it is: the drag hint's caption sits under the hand that presses on the cannon.
const std::set<std::string> kFollowTheView = {"dragCaptionPanel", "dragCaption"};
// Elements the game itself places about the middle (their anchored positions are the game's).
const std::set<std::string> kPlacedByTheGame = {"popupMoney", "hand", "tapTxt1", "tapTxt2",
                                                "failedTxt"};
constexpr float kMiddleBand = 300.0f;  // from the middle: whatever is this near keeps to it

class InterfaceLayout : public game::testing::GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    game = scene::buildGameScene(world);
    canvas = game.canvas->getComponent<platform::Canvas>();
    ASSERT_NE(canvas, nullptr);
  }

  // Every element's rect, shown or not, by node name (names are unique in the interface).
  std::map<std::string, Rect> rects() {
    std::map<std::string, Rect> out;
    walk(*game.canvas, out);
    return out;
  }
  static void walk(const Node& n, std::map<std::string, Rect>& out) {
    if (const auto* e = n.getComponent<platform::RectElement>()) out[n.name()] = e->canvasRect();
    for (const Node* c : n.children()) walk(*c, out);
  }
  static bool bleeds(const Node& n) {
    const auto* e = n.getComponent<platform::RectElement>();
    return e && e->fullBleed();
  }

  platform::World world;
  scene::GameScene game;
  platform::Canvas* canvas = nullptr;
};

// An element placed on the screen (a child of the canvas, or of a full-screen layer) keeps to
// the edge it is near or to the middle of what it is placed in; the rest move with it.
TEST_F(InterfaceLayout, EdgesKeepToTheSafeEdgesTheMiddleToTheMiddleBackdropsToTheScreen) {
  const std::map<std::string, Rect> design = rects();
  ASSERT_GT(design.size(), 40u);
  canvas->referenceSize = {1080.0f, 2400.0f};
  canvas->safeInsets = {24.0f, 36.0f, 130.0f, 70.0f};
  const Rect safe = canvas->safeRect();
  const std::map<std::string, Rect> tall = rects();
  const Rect screen{Vec2(0.0f), Vec2(1080.0f, 1920.0f)};

  int backdrops = 0;
  for (const Node* child : game.canvas->children()) {
    if (!bleeds(*child)) continue;
    const auto& e = *child->getComponent<platform::RectElement>();
    if (e.anchorMin() == Vec2(0.0f) && e.anchorMax() == Vec2(0.0f)) {
      // Placed in whole-canvas pixels by what it shows (edge markers, the reload ring), which
      // keeps to the safe rect itself: the canvas's corner is its origin on every screen.
      EXPECT_EQ(tall.at(child->name()), design.at(child->name())) << child->name();
      continue;
    }
    ++backdrops;
    EXPECT_EQ(tall.at(child->name()), canvas->rect()) << child->name() << " leaves an edge bare";
  }
  EXPECT_GE(backdrops, 5) << "the touch area, the hit edge and the three panels' dimmers";

  int nearTop = 0, nearBottom = 0, middle = 0, moved = 0;
  // `in`: the tall rect of what the element is placed in.
  const auto check = [&](const Node& n, const Rect& in, auto&& self) -> void {
    const std::string& name = n.name();
    const Rect& d = design.at(name);
    const Rect& t = tall.at(name);
    SCOPED_TRACE(name);
    const bool game = kPlacedByTheGame.count(name) > 0;
    if (game) {
      EXPECT_NEAR(t.center().x - in.center().x, d.center().x - 540.0f, 0.01f) << "across";
    } else if (d.min.x < kNearEdge && d.max.x < 540.0f) {
      EXPECT_NEAR(t.min.x - in.min.x, d.min.x, 0.01f) << "left";
    } else if (d.max.x > 1080.0f - kNearEdge && d.min.x > 540.0f) {
      EXPECT_NEAR(in.max.x - t.max.x, 1080.0f - d.max.x, 0.01f) << "right";
    } else if (d != screen) {
      EXPECT_NEAR(t.center().x - in.center().x, d.center().x - 540.0f, 0.01f) << "across";
    }
    if (d == screen) {
      EXPECT_EQ(t, in) << "a full-screen layer";
    } else if (game || kFollowTheView.count(name) ||
               std::abs(d.center().y - 960.0f) < kMiddleBand) {
      ++middle;
      EXPECT_NEAR(t.center().y - in.center().y, d.center().y - 960.0f, 0.01f) << "middle";
    } else if (d.max.y > 1920.0f - kNearEdge) {
      ++nearTop;
      EXPECT_NEAR(in.max.y - t.max.y, 1920.0f - d.max.y, 0.01f) << "top";
    } else if (d.min.y < kNearEdge) {
      ++nearBottom;
      EXPECT_NEAR(t.min.y - in.min.y, d.min.y, 0.01f) << "bottom";
    } else {
      // Between an edge and the middle: kept to either, not stretched or lost between them.
      const bool toTop = std::abs((in.max.y - t.max.y) - (1920.0f - d.max.y)) < 0.01f;
      const bool toBottom = std::abs((t.min.y - in.min.y) - d.min.y) < 0.01f;
      const bool toMiddle =
          std::abs((t.center().y - in.center().y) - (d.center().y - 960.0f)) < 0.01f;
      EXPECT_TRUE(toTop || toBottom || toMiddle) << "between an edge and the middle";
    }
    // Whatever was on the 9:16 screen is inside the safe rect.
    if (!game && d != screen && d.min.x >= 0.0f && d.min.y >= 0.0f && d.max.x <= 1080.0f &&
        d.max.y <= 1920.0f) {
      EXPECT_GE(t.min.x, safe.min.x - 0.01f);
      EXPECT_GE(t.min.y, safe.min.y - 0.01f);
      EXPECT_LE(t.max.x, safe.max.x + 0.01f);
      EXPECT_LE(t.max.y, safe.max.y + 0.01f);
    }
    // A full-screen layer places its children; anything else carries them along.
    for (const Node* c : n.children()) {
      if (!c->getComponent<platform::RectElement>()) continue;
      if (d == screen) {
        self(*c, t, self);
      } else {
        ++moved;
        const Rect& cd = design.at(c->name());
        const Rect& ct = tall.at(c->name());
        EXPECT_NEAR(ct.min.x - t.min.x, cd.min.x - d.min.x, 0.01f) << c->name();
        EXPECT_NEAR(ct.min.y - t.min.y, cd.min.y - d.min.y, 0.01f) << c->name();
      }
    }
  };
  for (const Node* child : game.canvas->children())
    if (child->getComponent<platform::RectElement>())
      check(*child, bleeds(*child) ? canvas->rect() : safe, check);
  // The level, money and hit-point panels at the top; the shop's buttons at the bottom.
  EXPECT_GE(nearTop, 4);
  EXPECT_GE(nearBottom, 4);
  EXPECT_GE(middle, 8);
  EXPECT_GT(moved, 20);
  EXPECT_NEAR(safe.max.y - tall.at("levelPanel").max.y, 70.0f, 0.01f);
  EXPECT_NEAR(safe.max.x - tall.at("moneyPanel").max.x, 50.0f, 0.01f);
  EXPECT_NEAR(tall.at("prevBtn").min.y - safe.min.y, 210.0f, 0.01f);
}

}  // namespace
