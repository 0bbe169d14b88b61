// Every kind of material the game draws (opaque and see-through meshes, particles, the aiming
// line, canvas sprites and text), drawn offscreen in each level kind on both vehicles and in the
// cannon-crew placement preview: the frame raises no OpenGL error, and a see-through mesh shows
// where it stands instead of the sky and sea behind it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "actors/cannon.h"
#include "core/ui_manager.h"
#include "gameplay/gameplay_fixture.h"
#include "level/spawner.h"
#include "platform/engine/mesh_renderer.h"
#include "platform/engine/particle_effect.h"
#include "platform/physics/trajectory_preview.h"
#include "render/gl.h"
#include "render/offscreen.h"
#include "render/shared_renderer.h"
#include "support/saved_record.h"

namespace render {
namespace {

using platform::Material;
using platform::MeshRenderer;
using platform::Node;

// Small pictures keep the suite quick; the raft's logs still cover about a hundred pixels.
constexpr int kW = 270;
constexpr int kH = 480;

using Picture = std::vector<uint8_t>;

bool differs(const Picture& a, const Picture& b, size_t pixel) {
  for (size_t k = 0; k < 3; ++k)
    if (std::abs(int{a[pixel * 4 + k]} - int{b[pixel * 4 + k]}) > 2) return true;
  return false;
}

class Materials : public WithSharedRenderer<gameplay::GameplayTest> {
 protected:
  Picture shot() {
    Picture p;
    std::string error;
    EXPECT_TRUE(renderer_->render(*world, kW, kH, p, &error)) << error;
    p.resize(static_cast<size_t>(kW * kH * 4));
    return p;
  }

  void click(const Node* button) {
    ASSERT_TRUE(shown(button));
    const platform::Vec2 c = button->getComponent<platform::RectElement>()->canvasRect().center();
    press(c.x, c.y);
    release(c.x, c.y);
    frames(1);
  }

  // The win's confetti and a kill's praise banner: particles and a canvas sprite in the frame,
  // next to the level and money labels.
  void addParticlesAndSprite() {
    game.uiManager->endingConfetti1->play();
    game.spawner->currentCannon->killNpc(nullptr);
    frames(3);
    ASSERT_TRUE(game.uiManager->endingConfetti1->isPlaying());
    ASSERT_TRUE(shown(&game.uiManager->successImg->node()));
    ASSERT_TRUE(game.uiManager->successImg->sprite);
    ASSERT_TRUE(shown(&game.uiManager->txtLevel->node()));
  }

  /// Draws the frame as it is, then with the parts solid and with them gone: the parts cover
  /// the pixels where solid and gone differ, and see-through they must change most of those.
  void expectSeeThroughDrawn(const std::vector<MeshRenderer*>& parts) {
    ASSERT_FALSE(parts.empty());
    const std::shared_ptr<const Material> seeThrough = parts.front()->material();
    ASSERT_TRUE(seeThrough);
    ASSERT_LT(seeThrough->colour.w, 1.0f);
    for (const MeshRenderer* p : parts) ASSERT_EQ(p->material(), seeThrough);
    const auto drawAs = [&](platform::Vec4 colour) {
      auto m = std::make_shared<const Material>(Material{"probe", colour});
      for (MeshRenderer* p : parts) p->setMaterial(m);
      Picture picture = shot();
      for (MeshRenderer* p : parts) p->setMaterial(seeThrough);
      return picture;
    };
    const Picture shown = shot();
    const Picture solid = drawAs({platform::Vec3(seeThrough->colour), 1.0f});
    const Picture gone = drawAs({platform::Vec3(seeThrough->colour), 0.0f});
    size_t covered = 0, drawn = 0;
    for (size_t i = 0; i < static_cast<size_t>(kW * kH); ++i) {
      if (!differs(solid, gone, i)) continue;
      ++covered;
      drawn += differs(shown, gone, i) ? 1 : 0;
    }
    EXPECT_GT(covered, 50u) << "the see-through part is out of view";
    EXPECT_GT(drawn, covered * 9 / 10) << drawn << " of " << covered << " pixels drawn";
  }
};

struct LevelCase {
  const char* name;
  int level;  // the last digit gives the kind: 2 open sea, 3 coast, 5 in town, 7 guard coast
  int ship;   // currentShipInd: 0 the raft, 1 the ship
};

void PrintTo(const LevelCase& c, std::ostream* os) { *os << c.name; }

class EveryLevelKind : public Materials, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(EveryLevelKind, DrawsEveryMaterialKindWithoutAnErrorAndTheSeeThroughHull) {
  const LevelCase& c = GetParam();
  support::writeSavedRecord(
      dataDir, {.currentLevel = c.level, .currentShipInd = c.ship, .shopClicked = true});
  startLevel();
  // The battle under way, the finger still down: the aiming line is drawn.
  press(540.0f, 900.0f);
  frames(2);
  move(560.0f, 980.0f);
  run(1.6f);
  ASSERT_TRUE(game.uiManager->startGame);
  const auto* line = game.spawner->currentCannonball->getComponent<platform::TrajectoryPreview>();
  ASSERT_TRUE(line->visible());
  ASSERT_NO_FATAL_FAILURE(addParticlesAndSprite());

  // The vehicle's first mesh is the one the game turns see-through: on its own on the ship at
  // open sea, and here on every other vehicle too, so that each level kind draws one.
  Node& vehicle = *game.spawner->currentCannon->node().parent();
  auto* hull = vehicle.child(0).getComponent<MeshRenderer>();
  ASSERT_TRUE(hull);
  const bool openSea = c.level % 10 != 3 && c.level % 10 != 5 && c.level % 10 != 7;
  if (c.ship == 1 && openSea)
    EXPECT_EQ(hull->material(), game.uiManager->transparentMat);
  else
    hull->setMaterial(game.uiManager->transparentMat);
  ASSERT_NO_FATAL_FAILURE(expectSeeThroughDrawn({hull}));
}

INSTANTIATE_TEST_SUITE_P(
    Table, EveryLevelKind,
    ::testing::Values(LevelCase{"OpenSeaRaft", 2, 0}, LevelCase{"OpenSeaShip", 2, 1},
                      LevelCase{"CoastRaft", 3, 0}, LevelCase{"CoastShip", 3, 1},
                      LevelCase{"InTownRaft", 5, 0}, LevelCase{"InTownShip", 5, 1},
                      LevelCase{"GuardCoastRaft", 7, 0}, LevelCase{"GuardCoastShip", 7, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Materials, TheCannonCrewPlacementPreviewIsDrawnOnItsSlot) {
  support::writeSavedRecord(
      dataDir, {.currentLevel = 4, .currentShipInd = 1, .cannonCrewCount = 1, .shopClicked = true});
  startLevel();
  ASSERT_NO_FATAL_FAILURE(click(game.uiManager->nextBtn));
  run(1.5f);
  Node& preview = *game.spawner->prototypeCannonCrew;
  ASSERT_TRUE(shown(&preview));
  ASSERT_NO_FATAL_FAILURE(addParticlesAndSprite());
  std::vector<MeshRenderer*> parts;
  preview.findComponents(parts);
  expectSeeThroughDrawn(parts);
}

TEST_F(Materials, AFailedShotNamesThePassAndTheNextOneIsClean) {
  startLevel();
  shot();            // leaves the renderer's context current
  glEnable(0xffff);  // an error pending when the frame begins
  Picture p;
  std::string error;
  EXPECT_FALSE(renderer_->render(*world, kW, kH, p, &error));
  EXPECT_EQ(error, "OpenGL error 0x0500 while drawing before the meshes");
  EXPECT_TRUE(renderer_->render(*world, kW, kH, p, &error)) << error;
}

}  // namespace
}  // namespace render
