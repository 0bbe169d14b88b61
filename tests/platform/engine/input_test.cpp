#include "platform/engine/input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/world.h"

namespace platform {
namespace {

constexpr float kFrame = 1.0f / 60.0f;

std::string format(const char* what, Vec2 p) {
  return std::string(what) + " " + std::to_string(static_cast<int>(p.x)) + "," +
         std::to_string(static_cast<int>(p.y));
}

// A canvas with a full-screen touch area beneath everything else, as over the play view.
class InputTest : public ::testing::Test {
 protected:
  InputTest() {
    auto& area = world.createNode("touch", &root).addComponent<RectElement>();
    area.setAnchors({0, 0}, {1, 1});
    area.setSizeDelta({0, 0});
    touch = &area.node().addComponent<TouchArea>();
    touch->onPress = [this](Vec2 p) { journal.push_back(format("press", p)); };
    touch->onRelease = [this](Vec2 p) { journal.push_back(format("release", p)); };
  }

  // A centre-anchored rect of the given canvas centre and size.
  RectElement& element(Node& parent, Vec2 centre, Vec2 size, const char* name) {
    auto& e = world.createNode(name, &parent).addComponent<RectElement>();
    e.setAnchoredPosition(centre - Vec2(540, 960));
    e.setSizeDelta(size);
    return e;
  }

  Button& button(Node& parent, Vec2 centre, Vec2 size, const char* name) {
    auto& b = element(parent, centre, size, name).node().addComponent<Button>();
    b.onClick = [this, name] { journal.push_back(std::string("click ") + name); };
    return b;
  }

  void tap(Vec2 down, Vec2 up) {
    input.down(down);
    input.up(up);
    world.tick(kFrame);
  }

  World world;
  PointerInput& input = world.service<PointerInput>();
  Node& root = world.createNode("canvas");
  Canvas& canvas = root.addComponent<Canvas>();
  TouchArea* touch = nullptr;
  std::vector<std::string> journal;
};

using Journal = std::vector<std::string>;

// Reads the pointer before and after the input stage of each frame.
struct Probe : Component {
  explicit Probe(PointerInput& input) : input(input) {}
  void onPhysicsStep() override { beforeInput = input.position(); }
  void onFrame() override { afterInput = input.position(); }
  PointerInput& input;
  Vec2 beforeInput{-1.0f};
  Vec2 afterInput{-1.0f};
};

TEST_F(InputTest, PointerFollowsQueuedEventsOnlyAtTheInputStage) {
  auto& probe = world.createNode("probe").addComponent<Probe>(input);
  input.down({10, 20});
  input.move({30, 40});
  EXPECT_EQ(input.position(), Vec2(0.0f));
  EXPECT_FALSE(input.isDown());

  world.tick(0.02f);  // one physics step, before the input stage
  EXPECT_EQ(probe.beforeInput, Vec2(0.0f));
  EXPECT_EQ(probe.afterInput, Vec2(30, 40));
  EXPECT_TRUE(input.isDown());

  input.move({50, 60});
  input.up({70, 80});
  EXPECT_EQ(input.position(), Vec2(30, 40));
  world.tick(0.02f);
  EXPECT_EQ(probe.beforeInput, Vec2(30, 40));
  EXPECT_EQ(probe.afterInput, Vec2(70, 80));
  EXPECT_FALSE(input.isDown());
  EXPECT_EQ(journal, (Journal{"press 10,20", "release 70,80"}));
}

TEST_F(InputTest, ButtonClicksOnlyWhenPressedAndReleasedInsideIt) {
  button(root, {540, 960}, {200, 100}, "ok");  // (440, 910)-(640, 1010)
  struct Case {
    Vec2 down, up;
    Journal expected;
  };
  const Case cases[] = {
      {{540, 960}, {600, 1000}, {"click ok"}},
      {{440, 910}, {640, 1010}, {"click ok"}},  // edges count
      {{540, 960}, {100, 100}, {}},
      {{100, 100}, {540, 960}, {"press 100,100", "release 540,960"}},
      {{100, 100}, {-50, 2500}, {"press 100,100", "release -50,2500"}},
  };
  for (const Case& c : cases) {
    journal.clear();
    tap(c.down, c.up);
    EXPECT_EQ(journal, c.expected) << c.down.x << "," << c.down.y;
  }

  // Dragging out and back in before the release still clicks, once.
  journal.clear();
  input.down({540, 960});
  input.move({100, 100});
  world.tick(kFrame);
  input.move({550, 950});
  input.up({550, 950});
  world.tick(kFrame);
  world.tick(kFrame);
  EXPECT_EQ(journal, (Journal{"click ok"}));
}

TEST_F(InputTest, OnePointerASecondDownOrAStrayUpOnlyMovesIt) {
  button(root, {540, 960}, {200, 100}, "ok");
  input.up({10, 10});
  input.down({100, 100});
  input.down({540, 960});
  input.up({540, 960});
  input.up({550, 960});
  world.tick(kFrame);
  EXPECT_EQ(journal, (Journal{"press 100,100", "release 540,960"}));
  EXPECT_EQ(input.position(), Vec2(550, 960));
}

TEST(PointerInputStage, RunsAStageThatWasThereBeforeAndThenDelivers) {
  World world;
  PointerInput* input = nullptr;
  std::vector<Vec2> seen;
  world.stages().input = [&] { seen.push_back(input->position()); };
  input = &world.service<PointerInput>();
  input->move({5, 5});
  world.tick(kFrame);
  EXPECT_EQ(seen, std::vector<Vec2>{Vec2(0.0f)});
  EXPECT_EQ(input->position(), Vec2(5, 5));
}

TEST_F(InputTest, HiddenOrDisabledButtonLetsThePressFallToTheTouchArea) {
  enum class Off { Self, Parent, NotInteractable };
  for (Off off : {Off::Self, Off::Parent, Off::NotInteractable}) {
    Node& panel = element(root, {540, 960}, {600, 600}, "panel").node();
    Button& b = button(panel, {540, 960}, {200, 100}, "ok");
    if (off == Off::Self) b.node().setActive(false);
    if (off == Off::Parent) panel.setActive(false);
    if (off == Off::NotInteractable) b.interactable = false;
    journal.clear();
    tap({540, 960}, {540, 960});
    EXPECT_EQ(journal, (Journal{"press 540,960", "release 540,960"})) << static_cast<int>(off);
    panel.destroy();
    world.tick(kFrame);
  }
}

TEST_F(InputTest, ButtonHiddenOrDestroyedWhilePressedDoesNotClick) {
  Button& hidden = button(root, {300, 300}, {100, 100}, "hidden");
  Button& gone = button(root, {800, 300}, {100, 100}, "gone");
  input.down({300, 300});
  world.tick(kFrame);
  hidden.node().setActive(false);
  input.up({300, 300});
  world.tick(kFrame);

  input.down({800, 300});
  world.tick(kFrame);
  gone.node().destroy();
  world.tick(kFrame);  // removed at the end of this frame
  input.up({800, 300});
  world.tick(kFrame);
  EXPECT_EQ(journal, Journal{});
}

TEST_F(InputTest, TopmostButtonWinsByDepthFirstOrderAndCanvasOrder) {
  // A deep button in an earlier panel lies beneath a shallow one in a later panel.
  Node& first = element(root, {540, 960}, {800, 800}, "first").node();
  Node& inner = element(first, {540, 960}, {400, 400}, "inner").node();
  button(inner, {540, 960}, {200, 200}, "deep");
  Node& second = element(root, {540, 960}, {800, 800}, "second").node();
  button(second, {600, 960}, {200, 200}, "later");

  tap({500, 960}, {500, 960});  // under both
  tap({450, 960}, {450, 960});  // under "deep" only
  EXPECT_EQ(journal, (Journal{"click later", "click deep"}));

  // A later canvas root lies on top of the whole first canvas.
  Node& overlay = world.createNode("overlay");
  overlay.addComponent<Canvas>();
  button(overlay, {500, 960}, {50, 50}, "overlay");
  journal.clear();
  tap({500, 960}, {500, 960});
  EXPECT_EQ(journal, (Journal{"click overlay"}));

  // A button outside any canvas is not part of the UI.
  Node& loose = world.createNode("loose");
  auto& looseRect = *button(loose, {0, 0}, {50, 50}, "loose").node().getComponent<RectElement>();
  looseRect.setAnchoredPosition({560, 960});
  ASSERT_TRUE(looseRect.canvasRect().contains({560, 960}));
  journal.clear();
  tap({560, 960}, {560, 960});
  EXPECT_EQ(journal, (Journal{"click later"}));
}

// A canvas anywhere in the tree takes presses, wherever it is moved: under a plain node among
// others, or out again. A search passes by only the subtrees that hold no canvas.
TEST_F(InputTest, ACanvasDeepInTheTreeTakesPressesWhereverItMoves) {
  Node& sea = world.createNode("sea");
  Node& ship = world.createNode("ship", &sea);
  world.createNode("mast", &ship);
  Node& sign = world.createNode("sign");
  sign.addComponent<Canvas>();
  button(sign, {500, 960}, {50, 50}, "sign");
  sign.setParent(&ship, false);
  tap({500, 960}, {500, 960});
  world.createNode("later", &sea);  // after the sign in depth-first order: nothing on top
  tap({500, 960}, {500, 960});
  ship.setActive(false);
  tap({500, 960}, {500, 960});
  ship.setActive(true);
  sign.setParent(nullptr, false);
  tap({500, 960}, {500, 960});
  sign.setParent(&root, false);  // a canvas inside a canvas is part of it
  tap({500, 960}, {500, 960});
  EXPECT_EQ(journal, (Journal{"click sign", "click sign", "press 500,960", "release 500,960",
                              "click sign", "click sign"}));
}

TEST_F(InputTest, BlockingImageSwallowsThePressAndItsRelease) {
  auto& shade = element(root, {540, 960}, {400, 400}, "shade").node().addComponent<Image>();
  element(root, {540, 500}, {400, 400}, "plain").node().addComponent<Image>();
  shade.blocksPointer = true;
  button(root, {540, 960}, {100, 100}, "ok");  // drawn above the shade

  tap({400, 960}, {100, 100});  // on the shade only: nothing
  tap({540, 500}, {540, 500});  // a plain image lets it through
  tap({540, 960}, {540, 960});  // the button above the shade still works
  EXPECT_EQ(journal, (Journal{"press 540,500", "release 540,500", "click ok"}));
}

TEST_F(InputTest, TouchAreaReleaseComesWhereverTheFingerLifts) {
  button(root, {540, 1500}, {200, 200}, "shop");
  input.down({540, 300});
  input.move({540, 1500});
  world.tick(kFrame);
  EXPECT_EQ(journal, (Journal{"press 540,300"}));
  input.up({540, 1500});  // over the button: the touch area still owns the touch
  world.tick(kFrame);
  EXPECT_EQ(journal, (Journal{"press 540,300", "release 540,1500"}));
}

TEST_F(InputTest, HandlersMayChangeTheUiAndDestroyTheirOwnNode) {
  // The press hides a shop button and destroys the touch area itself; its release never comes.
  Button& shop = button(root, {540, 1500}, {200, 200}, "shop");
  touch->onPress = [&](Vec2 p) {
    journal.push_back(format("press", p));
    shop.node().setActive(false);
    touch->node().destroy();
  };
  input.down({540, 300});
  input.up({540, 300});
  input.down({540, 1500});
  input.up({540, 1500});
  world.tick(kFrame);
  EXPECT_EQ(journal, (Journal{"press 540,300"}));

  // A click may queue more input; it arrives on the next tick.
  Button& again = button(root, {200, 200}, {100, 100}, "again");
  int clicks = 0;
  again.onClick = [&] {
    journal.push_back("click again");
    if (++clicks > 1) return;
    input.down({200, 200});
    input.up({200, 200});
  };
  journal.clear();
  tap({200, 200}, {200, 200});
  EXPECT_EQ(journal, (Journal{"click again"}));
  world.tick(kFrame);
  EXPECT_EQ(journal, (Journal{"click again", "click again"}));
}

}  // namespace
}  // namespace platform
