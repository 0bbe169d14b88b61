// The edge markers watched through whole battles of every level kind, played by the autoplayer:
// whenever an enemy gun fires, its ship is on the screen or a marker points at it; a marker never
// stands for an enemy that is on the screen or already finished.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "actors/enemy_cannon.h"
#include "actors/enemy_npc.h"
#include "actors/rowing.h"
#include "actors/ship.h"
#include "app/autoplayer.h"
#include "autoplay_fixture.h"
#include "core/game_state.h"
#include "core/threat_markers.h"
#include "level/spawner.h"
#include "platform/engine/camera_rig.h"
#include "platform/engine/canvas.h"
#include "platform/engine/clock.h"
#include "platform/engine/node.h"
#include "platform/engine/particle_effect.h"
#include "platform/engine/random.h"
#include "platform/engine/view.h"
#include "platform/engine/world.h"
#include "platform/system/data_dir.h"
#include "platform/system/save_store.h"
#include "scene/scene.h"
#include "support/case_name.h"
#include "support/saved_record.h"
#include "support/scratch_fixture.h"

namespace app {
namespace {

using game::ThreatMarkers;
using platform::Vec2;
using platform::Vec3;

// The markers are placed with the camera of the frame drawn: only rounding may differ.
constexpr float kSlack = 0.5f;
constexpr double kBattleSeconds = 90.0;

struct SweepCase {
  int level;
  int ship;  // 1 the ship, 0 the raft (or the stand, where the level puts the cannon on it)
};

bool standing(const platform::Node& n) {
  for (const platform::Node* c : n.children())
    if (const auto* s = c->getComponent<game::EnemyNpc>(); s && !s->isDead && c->activeSelf())
      return true;
  return false;
}

class ThreatSweep : public AutoplayWorld, public ::testing::WithParamInterface<SweepCase> {
 protected:
  void start() {
    support::writeSavedRecord(
        dataDir,
        {.currentLevel = GetParam().level, .currentShipInd = GetParam().ship, .shopClicked = true});
    const uint64_t seed = 40 + static_cast<uint64_t>(GetParam().level);
    // Few aimed shots: the battle lasts, boats land and the ships keep firing.
    startPlaying(seed, AutoplayOptions{0.5f, 5.0f, seed, 3});
  }

  Vec2 canvasSize() const { return game.canvas->getComponent<platform::Canvas>()->referenceSize; }
  platform::ViewPoint project(const Vec3& at) const {
    return platform::projectToCanvas(world->service<platform::CameraRig>().state(), canvasSize(),
                                     at);
  }

  // Every gun whose muzzle flashed this frame.
  void gunsThatFired(std::vector<game::EnemyCannon*>& out) {
    world->findAll(guns_);
    out.clear();
    for (game::EnemyCannon* g : guns_) {
      const uint64_t plays = g->cannonMuzzleEffect->plays();
      auto [it, fresh] = plays_.try_emplace(g->node().sequence(), plays);
      if (!fresh && plays > it->second) out.push_back(g);
      it->second = plays;
    }
  }

  const ThreatMarkers::Threat* threatOf(const platform::Node& target) const {
    for (const auto& t : game.threatMarkers->threats())
      if (t.target == &target) return &t;
    return nullptr;
  }

  void checkFrame() {
    const ThreatMarkers& m = *game.threatMarkers;
    const Vec2 size = canvasSize();
    std::vector<game::EnemyCannon*> fired;
    gunsThatFired(fired);
    for (game::EnemyCannon* g : fired) {
      ++firings;
      const platform::Node& ship = g->ship->node();
      const platform::ViewPoint p =
          project(ship.position() + Vec3(0.0f, ThreatMarkers::kShipRise, 0.0f));
      const ThreatMarkers::Threat* t = threatOf(ship);
      ASSERT_NE(t, nullptr) << "a firing ship is not watched, at " << world->time().unscaledTime;
      const bool marked =
          t->marker >= 0 && m.markers[static_cast<size_t>(t->marker)].node->activeInHierarchy();
      if (marked) {
        ++markedFirings;
        EXPECT_FALSE(platform::onScreen(p, size, ThreatMarkers::kOnScreenMargin + kSlack));
        EXPECT_GT(t->flash, 0.9f) << "the marker of a gun that fires flashes";
      } else {
        EXPECT_TRUE(platform::onScreen(p, size, -kSlack))
            << "a ship fired from off the screen with no marker, at " << world->time().unscaledTime
            << " s: " << p.canvas.x << ", " << p.canvas.y << (p.inFront ? "" : " behind");
      }
    }

    if (!m.threats().empty()) ++threatFrames;
    // Every threat a marker stands for, grouped or not, is off the screen; the counts add up.
    int grouped = 0;
    for (const auto& t : m.threats()) {
      if (t.marker < 0) continue;
      ++grouped;
      EXPECT_TRUE(m.markers[static_cast<size_t>(t.marker)].node->activeInHierarchy());
      EXPECT_FALSE(platform::onScreen(project(t.at), size, ThreatMarkers::kOnScreenMargin + kSlack))
          << "a marker stands for an enemy in plain view";
    }
    int counted = 0;
    for (size_t k = 0; k < ThreatMarkers::kMarkers; ++k) counted += m.countOf(k);
    EXPECT_EQ(grouped, counted);
    // Markers on one side stand in a row, not on top of each other.
    for (size_t a = 0; a < ThreatMarkers::kMarkers; ++a)
      for (size_t b = a + 1; b < ThreatMarkers::kMarkers; ++b)
        if (m.markedBy(a) && m.markedBy(b)) {
          EXPECT_GT(glm::distance(m.markers[a].rect->anchoredPosition(),
                                  m.markers[b].rect->anchoredPosition()),
                    0.5f * ThreatMarkers::kSpacing);
        }
    for (size_t k = 0; k < ThreatMarkers::kMarkers; ++k) {
      const ThreatMarkers::Marker& mk = m.markers[k];
      const ThreatMarkers::Threat* t = m.markedBy(k);
      ASSERT_EQ(t != nullptr, mk.node->activeInHierarchy());
      if (!t) continue;
      ++markerFrames;
      const platform::Node& n = *t->target;
      ASSERT_TRUE(n.activeInHierarchy());
      if (const auto* s = n.getComponent<game::Ship>()) {
        EXPECT_FALSE(s->isDead);
        EXPECT_TRUE(standing(n)) << "a marker for a ship nobody mans";
      } else if (const auto* b = n.getComponent<game::Rowing>()) {
        EXPECT_FALSE(b->isDead);
        EXPECT_TRUE(standing(n)) << "a marker for an empty boat";
      } else {
        const auto* soldier = n.getComponent<game::EnemyNpc>();
        ASSERT_NE(soldier, nullptr);
        EXPECT_FALSE(soldier->isDead) << "a marker for a fallen runner";
      }
      EXPECT_FALSE(
          platform::onScreen(project(t->at), size, ThreatMarkers::kOnScreenMargin + kSlack))
          << "a marker for an enemy in plain view: kind " << static_cast<int>(t->kind) << " now "
          << project(t->at).canvas.x << ", " << project(t->at).canvas.y << " seen at "
          << t->view.canvas.x << ", " << t->view.canvas.y << " at " << world->time().unscaledTime;
      // Inside the screen, clear of the panels at the top.
      const Vec2 at = mk.rect->anchoredPosition();
      EXPECT_GE(at.x, ThreatMarkers::kEdgeMargin - 0.5f);
      EXPECT_LE(at.x, size.x - ThreatMarkers::kEdgeMargin + 0.5f);
      EXPECT_GE(at.y, ThreatMarkers::kEdgeMargin - 0.5f);
      EXPECT_LE(at.y, size.y - ThreatMarkers::kTopClear + 0.5f);
      // Its arrow points out towards the enemy.
      if (t->view.inFront) {
        EXPECT_GT(glm::dot(mk.arrowRect->anchoredPosition(), t->view.canvas - at), 0.0f);
      }
    }
  }

  std::vector<game::EnemyCannon*> guns_;
  std::map<uint64_t, uint64_t> plays_;
  int firings = 0;
  int markedFirings = 0;
  int markerFrames = 0;
  int threatFrames = 0;
};

TEST_P(ThreatSweep, AFiringShipIsOnScreenOrMarkedAndNoMarkerStandsForAnEnemyInViewOrDone) {
  start();
  while (player->battles().empty() && world->time().unscaledTime < kBattleSeconds) {
    player->step();
    world->tick(1.0f / 60.0f);
    checkFrame();
    if (HasFatalFailure()) return;
  }
  // Ships (open sea and guard coast) fire at the captain; the coast sends boats, the town runners.
  const int kind = GetParam().level % 10;
  if (kind == 3 || kind == 5) {
    EXPECT_GT(threatFrames, 0) << "no boat or runner came: the battle checked nothing";
  } else {
    EXPECT_GT(firings, 0) << "no enemy gun fired: the battle checked nothing";
  }
  RecordProperty("firings", firings);
  RecordProperty("markedFirings", markedFirings);
  RecordProperty("markerFrames", markerFrames);
  RecordProperty("threatFrames", threatFrames);
}

std::vector<SweepCase> sweepCases() {
  std::vector<SweepCase> cases;
  for (int level = 1; level <= 20; ++level) cases.push_back({level, 1});
  // The raft where a level puts the cannon on it: open sea and the coast.
  for (int level : {1, 2, 3, 4, 6, 13}) cases.push_back({level, 0});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Levels, ThreatSweep, ::testing::ValuesIn(sweepCases()),
                         [](const auto& info) {
                           return support::caseName("level", info.param.level, "ship",
                                                    info.param.ship);
                         });

}  // namespace
}  // namespace app
