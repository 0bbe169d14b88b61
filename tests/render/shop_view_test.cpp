// What the shop's two cameras show: every figure in a page's view stands idle and whole in the
// picture, clear of the page's buttons and panels, with nothing of the scene in front of it.
// Geometry only: the figures' parts are projected as the renderer projects them.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "actors/enemy_npc.h"
#include "core/ui_manager.h"
#include "gameplay/gameplay_fixture.h"
#include "level/spawner.h"
#include "platform/engine/animator.h"
#include "platform/engine/camera_rig.h"
#include "platform/engine/mesh_renderer.h"
#include "render/renderer.h"
#include "support/case_name.h"
#include "support/saved_record.h"

namespace render {
namespace {

using platform::MeshRenderer;
using platform::Node;
using platform::Rect;
using platform::Vec2;
using platform::Vec3;

constexpr int kCanvasW = 1080;
constexpr int kCanvasH = 1920;

bool overlap(const Rect& a, const Rect& b) {
  return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
}

std::string str(const Rect& r) {
  std::ostringstream s;
  s << "(" << int(r.min.x) << ", " << int(r.min.y) << ")-(" << int(r.max.x) << ", " << int(r.max.y)
    << ")";
  return s.str();
}

// The eight corners of a mesh's box (the bounding box of a round shape), in world space.
std::vector<Vec3> corners(const MeshRenderer& m) {
  std::vector<Vec3> out;
  const Vec3 h = m.size() * 0.5f;
  for (int i = 0; i < 8; ++i)
    out.push_back(m.node().transformPoint(
        m.offset() + Vec3(i & 1 ? h.x : -h.x, i & 2 ? h.y : -h.y, i & 4 ? h.z : -h.z)));
  return out;
}

// Whether the segment from a to b (world) passes through the mesh's box.
bool crosses(const MeshRenderer& m, const Vec3& a, const Vec3& b) {
  const Vec3 p = m.node().inverseTransformPoint(a) - m.offset();
  const Vec3 d = m.node().inverseTransformPoint(b) - m.offset() - p;
  const Vec3 h = m.size() * 0.5f;
  float t0 = 0.0f, t1 = 1.0f;
  for (int k = 0; k < 3; ++k) {
    if (std::abs(d[k]) < 1e-6f) {
      if (std::abs(p[k]) > h[k]) return false;
      continue;
    }
    float ta = (-h[k] - p[k]) / d[k], tb = (h[k] - p[k]) / d[k];
    if (ta > tb) std::swap(ta, tb);
    t0 = std::max(t0, ta);
    t1 = std::min(t1, tb);
    if (t0 > t1) return false;
  }
  return true;
}

struct PageCase {
  int level;
  bool swordPage;
};

void PrintTo(const PageCase& c, std::ostream* os) {
  *os << "level " << c.level << (c.swordPage ? ", sword page" : ", cannon page");
}

class ShopView : public gameplay::GameplayTest, public ::testing::WithParamInterface<PageCase> {
 protected:
  void click(const Node* button) {
    ASSERT_TRUE(shown(button)) << button->name();
    const Vec2 c = platform::canvasRectOf(*button)->center();
    press(c.x, c.y);
    release(c.x, c.y);
    frames(1);
  }
};

TEST_P(ShopView, ShowsItsFiguresIdleWholeAndClearOfTheButtons) {
  const PageCase& c = GetParam();
  support::writeSavedRecord(dataDir,
                            {.currentLevel = c.level, .currentShipInd = 1, .shopClicked = true});
  startLevel();
  game::UIManager& ui = *game.uiManager;
  game::Spawner& director = *game.spawner;
  click(ui.shop1Btn);
  run(1.1f);
  if (c.swordPage) click(ui.nextBtn);
  frames(1);
  const platform::VirtualCamera* page =
      c.swordPage ? director.virtualCameraShopSword : director.virtualCameraShopCannon;
  ASSERT_EQ(world->service<platform::CameraRig>().activeCamera(), page);
  const platform::CameraState camera = cameraOf(*world);

  std::vector<Rect> covered;  // what the page's interface draws over the scene
  for (const Node* n : {ui.prevBtn, ui.nextBtn, ui.buyCannonBtn, ui.buySwordBtn, ui.backToSeaBtn,
                        ui.txtLevel->node().parent(), ui.txtBanknote->node().parent()})
    if (shown(n)) covered.push_back(*platform::canvasRectOf(*n));
  ASSERT_EQ(covered.size(), 6u);  // both step buttons, one buy button, back and the two panels

  std::vector<MeshRenderer*> scenery;
  world->findAll(scenery);
  std::vector<platform::Animator*> figures;
  world->findAll(figures);
  std::vector<const Node*> inView;
  std::vector<const Node*> armed;  // in view with his sword out
  for (platform::Animator* figure : figures) {
    Node& f = figure->node();
    std::vector<MeshRenderer*> parts;
    f.findComponents(parts);
    Rect r{Vec2(1e9f), Vec2(-1e9f)};
    bool behindTheCamera = false;
    for (const MeshRenderer* part : parts)
      for (const Vec3& p : corners(*part)) {
        const std::optional<Vec2> at = projectToPicture(camera, p, kCanvasW, kCanvasH);
        if (!at) {
          behindTheCamera = true;
          continue;
        }
        const Vec2 canvas{at->x, kCanvasH - at->y};
        r.min = glm::min(r.min, canvas);
        r.max = glm::max(r.max, canvas);
      }
    if (!overlap(r, Rect{Vec2(0.0f), Vec2(kCanvasW, kCanvasH)})) continue;
    inView.push_back(&f);
    SCOPED_TRACE(f.name() + " at " + str(r));
    EXPECT_EQ(figure->currentState(), game::EnemyNpc::ANIM_IDLE);
    EXPECT_FALSE(behindTheCamera);
    EXPECT_TRUE(r.min.x >= 0.0f && r.min.y >= 0.0f && r.max.x <= kCanvasW && r.max.y <= kCanvasH)
        << "cut off by the edge of the picture";
    for (const Rect& ui : covered) EXPECT_FALSE(overlap(r, ui)) << "under " << str(ui);
    // Head, chest and legs are seen: no mesh of the scene stands between them and the camera.
    int seen = 0;
    for (const MeshRenderer* part : parts) {
      const std::string& name = part->node().name();
      if (name == "Sword") armed.push_back(&f);
      if (name != "Head" && name != "Torso" && name != "Legs") continue;
      ++seen;
      const Vec3 at = part->node().transformPoint(part->offset());
      for (const MeshRenderer* m : scenery) {
        if (m->node().isDescendantOf(f) || m->shape() == platform::MeshShape::Plane) continue;
        EXPECT_FALSE(crosses(*m, camera.position, at)) << name << " behind " << m->node().name();
      }
    }
    EXPECT_EQ(seen, 3);
  }
  // The page shows what it sells: the gunner beside his cannon, a swordsman.
  ASSERT_FALSE(inView.empty());
  if (c.swordPage) {
    EXPECT_FALSE(armed.empty()) << "no one with a sword in view";
  } else {
    EXPECT_NE(std::find(inView.begin(), inView.end(), &ui.buyCannonCrewNpc->node()), inView.end());
  }
}

// The shop opens with the ship on every level kind but in town.
INSTANTIATE_TEST_SUITE_P(Pages, ShopView,
                         ::testing::Values(PageCase{4, false}, PageCase{4, true},
                                           PageCase{13, false}, PageCase{13, true},
                                           PageCase{7, false}, PageCase{7, true}),
                         [](const auto& info) {
                           const auto& c = info.param;
                           return support::caseName("level", c.level,
                                                    c.swordPage ? "swords" : "cannons");
                         });

}  // namespace
}  // namespace render
