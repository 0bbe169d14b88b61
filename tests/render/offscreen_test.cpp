// Pictures of the real game drawn offscreen (EGL, no display): level 1 while aiming, and the
// success panel, over a scene drawn at full size and smaller.
#include "render/offscreen.h"
#include "render/shared_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include "core/game_state.h"
#include "core/ui_manager.h"
#include "gameplay/gameplay_fixture.h"
#include "level/spawner.h"
#include "platform/engine/canvas.h"
#include "platform/engine/clock.h"
#include "platform/engine/input.h"
#include "platform/engine/node.h"
#include "platform/engine/random.h"
#include "platform/engine/world.h"
#include "platform/physics/trajectory_preview.h"
#include "platform/system/data_dir.h"
#include "platform/system/save_store.h"
#include "scene/scene.h"

namespace render {
namespace {

using platform::Vec2;
using platform::Vec3;

constexpr int kW = 540;
constexpr int kH = 960;

struct Rgb {
  float r, g, b;
  float brightness() const { return (r + g + b) / 3.0f; }
};

struct Picture {
  std::vector<uint8_t> rgba;
  Rgb at(int x, int y) const {
    const uint8_t* p = &rgba[(static_cast<size_t>(y) * kW + x) * 4];
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f};
  }
  // The mean over a small square, so one stray pixel decides nothing.
  Rgb around(int x, int y, int r = 3) const {
    Rgb sum{0, 0, 0};
    int n = 0;
    for (int dy = -r; dy <= r; ++dy)
      for (int dx = -r; dx <= r; ++dx) {
        const Rgb c = at(std::clamp(x + dx, 0, kW - 1), std::clamp(y + dy, 0, kH - 1));
        sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b};
        ++n;
      }
    return {sum.r / n, sum.g / n, sum.b / n};
  }
};

class Offscreen : public WithSharedRenderer<gameplay::GameplayTest> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(renderer_);
    GameplayTest::SetUp();
  }

  void startLevel() {
    start();
    run(1.0f);
  }

  Picture shot(const DrawOptions& options = {}) {
    Picture p;
    std::string error;
    EXPECT_TRUE(renderer_->render(*world, kW, kH, p.rgba, &error, options)) << error;
    EXPECT_EQ(p.rgba.size(), static_cast<size_t>(kW * kH * 4));
    return p;
  }

  // A canvas point (y up, 1080 x 1920) in the picture (y down).
  static std::pair<int, int> pictureOf(Vec2 canvas) {
    return {static_cast<int>(canvas.x * kW / 1080.0f),
            static_cast<int>((1920.0f - canvas.y) * kH / 1920.0f)};
  }
};

TEST_F(Offscreen, LevelOneWhileAimingShowsSkySeaAndTheAimingLine) {
  // The same start twice: once left alone, once pressed and dragged.
  startLevel();
  run(0.1f);
  const Picture still = shot();

  TearDown();
  SetUp();
  startLevel();
  input().down({540.0f, 700.0f});
  run(0.05f);
  input().move({560.0f, 800.0f});
  run(0.05f);
  const Picture aiming = shot();
  const platform::CameraState camera = cameraOf(*world);

  for (const Picture* p : {&still, &aiming}) {
    // Not blank: many colours.
    std::vector<bool> seen(4096);
    int colours = 0;
    for (size_t i = 0; i < p->rgba.size(); i += 4 * 7) {
      const size_t key = (p->rgba[i] >> 4) << 8 | (p->rgba[i + 1] >> 4) << 4 | p->rgba[i + 2] >> 4;
      colours += seen[key] ? 0 : 1;
      seen[key] = true;
    }
    EXPECT_GT(colours, 60);
    // Light blue sky up high, darker blue sea below the horizon, on the open side.
    const Rgb sky = p->around(kW * 85 / 100, kH * 20 / 100);
    const Rgb sea = p->around(kW * 88 / 100, kH * 45 / 100);
    EXPECT_GT(sky.b, sky.r);
    EXPECT_GT(sky.brightness(), 0.6f);
    EXPECT_GT(sea.b, sea.r + 0.15f);
    EXPECT_GT(sky.brightness(), sea.brightness() + 0.1f);
  }

  // Where the preview path lies, the aiming picture shows the pale line and the still one not.
  const auto* preview =
      game.spawner->currentCannonball->getComponent<platform::TrajectoryPreview>();
  ASSERT_TRUE(preview);
  ASSERT_TRUE(preview->visible());
  const auto& path = preview->path();
  ASSERT_GT(path.size(), 20u);
  int samples = 0, onLine = 0, differs = 0;
  for (size_t i = path.size() / 4; i < path.size() * 3 / 4; i += 2) {
    const auto at = projectToPicture(camera, path[i], kW, kH);
    if (!at || at->x < 4 || at->y < 4 || at->x >= kW - 4 || at->y >= kH - 4) continue;
    const int x = static_cast<int>(at->x), y = static_cast<int>(at->y);
    ++samples;
    // The brightest pixel next to the point: the dashes leave gaps.
    float bright = 0.0f, still0 = 1.0f;
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx) {
        const Rgb c = aiming.at(x + dx, y + dy);
        bright = std::max(bright, std::min({c.r, c.g, c.b}));
        const Rgb s = still.at(x + dx, y + dy);
        still0 = std::min(still0, std::min({s.r, s.g, s.b}));
      }
    onLine += bright > 0.75f ? 1 : 0;
    differs += bright > still0 + 0.3f ? 1 : 0;
  }
  ASSERT_GT(samples, 5);
  EXPECT_GE(onLine, samples * 3 / 4);
  EXPECT_GE(differs, samples * 3 / 4);
}

TEST_F(Offscreen, TheSuccessPanelIsDrawnWithItsButton) {
  startLevel();
  const Picture before = shot();
  game.uiManager->setPlayRes();
  run(1.5f);
  ASSERT_TRUE(game.uiManager->playResult->node().activeInHierarchy());
  const Picture after = shot();

  platform::Node* box = world->find("playResultBox");
  platform::Node* next = world->find("continueBtn");
  ASSERT_TRUE(box && next);
  const platform::Rect boxRect = box->getComponent<platform::RectElement>()->canvasRect();
  const platform::Rect btnRect = next->getComponent<platform::RectElement>()->canvasRect();
  // Inside the box, left of the caption: the panel's dark navy.
  const auto [px, py] = pictureOf({boxRect.min.x + 40.0f, boxRect.center().y - 150.0f});
  const Rgb panel = after.around(px, py);
  EXPECT_LT(panel.brightness(), 0.3f);
  EXPECT_GT(panel.b, panel.r);
  EXPECT_GT(before.around(px, py).brightness(), panel.brightness() + 0.15f);
  // The continue button: green, between its caption's letters and its lip.
  const auto [bx, by] = pictureOf({btnRect.min.x + 20.0f, btnRect.center().y + 20.0f});
  const Rgb green = after.around(bx, by, 2);
  EXPECT_GT(green.g, green.r + 0.2f);
  EXPECT_GT(green.g, green.b + 0.2f);
  // The caption is real text: gold strokes along the title's middle row.
  const platform::Rect title =
      world->find("playResultTitle")->getComponent<platform::RectElement>()->canvasRect();
  int gold = 0;
  for (float x = title.min.x; x < title.max.x; x += 2.0f) {
    const auto [tx, ty] = pictureOf({x, title.center().y});
    const Rgb c = after.at(tx, ty);
    gold += c.r > 0.8f && c.g > 0.65f && c.b < 0.5f ? 1 : 0;
  }
  EXPECT_GT(gold, 10);
}

// The scene drawn at 0.7 of the size and stretched: the canvas over it is the same, pixel for
// pixel, where it covers the scene; the scene's own pixels are not.
TEST_F(Offscreen, ASmallerSceneLeavesTheCanvasAsSharpAsAtFullSize) {
  startLevel();
  game.uiManager->setPlayRes();
  run(1.5f);
  ASSERT_TRUE(game.uiManager->playResult->node().activeInHierarchy());
  DrawOptions smaller;
  smaller.sceneScale = 0.7f;
  const Picture full = shot();
  const Picture scaled = shot(smaller);  // render() fails on any GL error the frame raised
  ASSERT_EQ(full.rgba.size(), scaled.rgba.size());
  const auto same = [&](int x, int y) {
    const size_t i = (static_cast<size_t>(y) * kW + x) * 4;
    return std::equal(&full.rgba[i], &full.rgba[i] + 3, &scaled.rgba[i]);
  };

  // The caption is drawn at full size either way: its gold strokes are the same pixels, and no
  // pixel of it is off by more than the trace of the scene the panel lets through (a stretched
  // caption would blur its edges by far more).
  const platform::Rect title =
      world->find("playResultTitle")->getComponent<platform::RectElement>()->canvasRect();
  const auto isGold = [](const Rgb& c) { return c.r > 0.8f && c.g > 0.65f && c.b < 0.5f; };
  int gold = 0, goldScaled = 0, worst = 0;
  for (float y = title.min.y; y < title.max.y; y += 1.0f)
    for (float x = title.min.x; x < title.max.x; x += 1.0f) {
      const auto [tx, ty] = pictureOf({x, y});
      gold += isGold(full.at(tx, ty)) ? 1 : 0;
      goldScaled += isGold(scaled.at(tx, ty)) ? 1 : 0;
      const size_t i = (static_cast<size_t>(ty) * kW + tx) * 4;
      for (size_t k = 0; k < 3; ++k)
        worst = std::max(worst, std::abs(full.rgba[i + k] - scaled.rgba[i + k]));
    }
  EXPECT_GT(gold, 1000);
  EXPECT_EQ(goldScaled, gold);
  EXPECT_LE(worst, 6);

  // The scene above the panel is drawn coarser: many of its pixels differ.
  const platform::Rect box =
      world->find("playResultBox")->getComponent<platform::RectElement>()->canvasRect();
  int scene = 0, differ = 0;
  for (int y = 2; y < kH - 2; y += 3)
    for (int x = 2; x < kW - 2; x += 3) {
      const Vec2 canvas{x * 1080.0f / kW, 1920.0f - y * 1920.0f / kH};
      if (canvas.y < box.max.y + 40.0f) continue;
      ++scene;
      differ += same(x, y) ? 0 : 1;
    }
  ASSERT_GT(scene, 1000);
  EXPECT_GT(differ, scene / 10);
}

// A browser can take the context away with everything in it and give a blank one back: the
// renderer makes its programs, buffers, the font's atlas, the canvas pictures, the portraits and
// the smaller scene's target again, and the battle looks exactly as it did.
TEST_F(Offscreen, ANewContextDrawsTheSameBattle) {
  startLevel();
  input().down({540.0f, 700.0f});
  run(0.05f);
  input().move({560.0f, 800.0f});
  run(0.05f);
  DrawOptions smaller;
  smaller.sceneScale = 0.7f;
  const Picture full = shot();
  const Picture scaled = shot(smaller);

  std::string error;
  ASSERT_TRUE(renderer_->replaceContext(&error)) << error;
  const Picture fullAgain = shot();  // render() fails on any GL error, a stale name's among them
  const Picture scaledAgain = shot(smaller);
  EXPECT_TRUE(fullAgain.rgba == full.rgba);
  EXPECT_TRUE(scaledAgain.rgba == scaled.rgba);
  EXPECT_FALSE(full.rgba == scaled.rgba);  // the smaller scene's target was in use
}

}  // namespace
}  // namespace render
