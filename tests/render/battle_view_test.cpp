// How much of the battle the captain and his cannon hide: the play view drawn offscreen as the
// player sees it, and again with the two left out; the pixels that change are theirs. While the
// player aims and while the ball flies they may cover at most a tenth of the picture, at every
// level kind, on the raft and on the ship.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <ostream>
#include <string>
#include <vector>

#include "actors/cannon.h"
#include "core/ui_manager.h"
#include "gameplay/gameplay_fixture.h"
#include "level/spawner.h"
#include "platform/engine/mesh_renderer.h"
#include "platform/engine/node.h"
#include "render/offscreen.h"
#include "render/shared_renderer.h"
#include "support/case_name.h"
#include "support/saved_record.h"

namespace render {
namespace {

using platform::Node;

constexpr int kW = 540;
constexpr int kH = 960;
// A pixel counts as hidden when one of its channels moved by more than this (of 255): enough to
// tell a solid figure from the sea behind it, not the faint trace of a see-through one.
constexpr int kHiddenStep = 40;
constexpr double kMostHidden = 0.10;

struct ViewCase {
  int level;
  int ship;
};

void PrintTo(const ViewCase& c, std::ostream* os) {
  *os << "level " << c.level << (c.ship ? " on the ship" : " on the raft");
}

class BattleView : public WithSharedRenderer<gameplay::GameplayTest>,
                   public ::testing::WithParamInterface<ViewCase> {
 protected:
  std::vector<uint8_t> shot() {
    std::vector<uint8_t> rgba;
    std::string error;
    EXPECT_TRUE(renderer_->render(*world, kW, kH, rgba, &error)) << error;
    return rgba;
  }

  // The cannon's own parts (not the ball resting in it, nor its effects) and the captain.
  std::vector<Node*> captainAndCannon() {
    std::vector<Node*> out;
    game::Cannon& cannon = *game.spawner->currentCannon;
    out.push_back(cannon.npc);
    for (Node* child : cannon.node().children())
      if (child->getComponent<platform::MeshRenderer>()) out.push_back(child);
    return out;
  }

  // The share of the picture in which the captain and the cannon hide what lies behind them.
  double hiddenShare() {
    const std::vector<uint8_t> with = shot();
    std::vector<Node*> parts = captainAndCannon();
    std::vector<bool> was;
    for (Node* n : parts) {
      was.push_back(n->activeSelf());
      n->setActive(false);
    }
    const std::vector<uint8_t> without = shot();
    for (size_t i = 0; i < parts.size(); ++i) parts[i]->setActive(was[i]);
    size_t hidden = 0;
    for (size_t i = 0; i + 3 < with.size() && i + 3 < without.size(); i += 4)
      for (size_t k = 0; k < 3; ++k)
        if (std::abs(int{with[i + k]} - int{without[i + k]}) > kHiddenStep) {
          ++hidden;
          break;
        }
    return static_cast<double>(hidden) / (static_cast<double>(kW) * kH);
  }
};

TEST_P(BattleView, CaptainAndCannonHideLittleWhileAimingAndWhileTheBallFlies) {
  const ViewCase& c = GetParam();
  support::writeSavedRecord(
      dataDir, {.currentLevel = c.level, .currentShipInd = c.ship, .shopClicked = true});
  startLevel();
  run(0.5f);
  press(540.0f, 500.0f);
  frames(2);
  move(540.0f, 640.0f);
  run(2.0f);  // the camera has reached its battle pose
  ASSERT_TRUE(game.uiManager->trackMouse);
  const double aiming = hiddenShare();
  release(540.0f, 640.0f);
  run(0.4f);
  ASSERT_TRUE(game.spawner->currentCannon->isFired);
  const double flying = hiddenShare();
  std::cout << "hidden share, " << testing::PrintToString(c) << ": aiming " << aiming * 100.0
            << " %, ball in flight " << flying * 100.0 << " %\n";
  EXPECT_LE(aiming, kMostHidden);
  EXPECT_LE(flying, kMostHidden);
  // The cannon and the captain are still there to see.
  EXPECT_GT(aiming, 0.005);
}

INSTANTIATE_TEST_SUITE_P(, BattleView,
                         ::testing::Values(ViewCase{1, 0}, ViewCase{2, 0}, ViewCase{3, 0},
                                           ViewCase{3, 1}, ViewCase{5, 1}, ViewCase{7, 1},
                                           ViewCase{6, 1}),
                         [](const auto& info) {
                           return support::caseName("level", info.param.level, "ship",
                                                    info.param.ship);
                         });

}  // namespace
}  // namespace render
