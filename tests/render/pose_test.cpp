// The poses as the rig's table of motions drives them: every state the scene's figures play is
// in the table, each reaches its own motion, and the table's event names are the ones read.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/figure_rig.h"
#include "platform/engine/node.h"
#include "platform/engine/world.h"
#include "render/pose.h"
#include "scene/builders.h"

namespace {

using platform::AnimationClip;
using platform::FigureMotion;
using platform::FigureMotions;
using platform::FigureRig;
using render::FigurePose;
using render::figurePose;

bool samePose(const FigurePose& a, const FigurePose& b) {
  return a.body == b.body && a.armL == b.armL && a.armR == b.armR && a.legs == b.legs;
}

// Two figures as the scene builds them, and every clip set its figures play.
struct Built {
  platform::World world;
  const FigureRig* first = nullptr;
  const FigureRig* second = nullptr;
  std::vector<platform::AnimationClips> clipSets;

  Built() {
    const auto palette = scene::makePalette();
    const scene::FigureClips clips = scene::makeFigureClips();
    clipSets = {clips.captain, clips.swordCrew, clips.cannonCrew};
    for (const auto& set : clips.soldiers) clipSets.push_back(set);
    platform::Node& root = world.createNode("Stage");
    const scene::FigureLook look{palette->captainCoat, palette->trousers, palette->captainHat, 0,
                                 1.0f};
    first = scene::buildPosingFigure(world, root, "A", *palette, look, clips.captain, "idle")
                .getComponent<FigureRig>();
    second = scene::buildPosingFigure(world, root, "B", *palette, look, clips.cannonCrew, "idle")
                 .getComponent<FigureRig>();
  }
};

TEST(FigureMotionTable, EveryStateTheFiguresPlayIsInTheSharedTable) {
  Built b;
  ASSERT_NE(b.first, nullptr);
  ASSERT_NE(b.first->motions, nullptr);
  EXPECT_EQ(b.first->motions, b.second->motions) << "figures should share one table";
  size_t seen = 0;
  for (const auto& set : b.clipSets) {
    ASSERT_NE(set, nullptr);
    for (const AnimationClip& clip : *set) {
      EXPECT_NE(b.first->motions->find(clip.name), nullptr) << clip.name << " would stand idle";
      ++seen;
    }
  }
  EXPECT_GT(seen, 20u);
}

TEST(FigureMotionTable, EachStateIsAMotionOfItsOwn) {
  Built b;
  const FigureMotions& table = *b.first->motions;
  std::set<std::pair<FigureMotion, int>> kinds;
  for (const FigureMotions::State& s : table.states) {
    EXPECT_GE(s.variant, 0) << s.name;
    EXPECT_LE(s.variant, 3) << s.name;
    EXPECT_TRUE(kinds.insert({s.motion, s.variant}).second) << s.name << " repeats a motion";
  }
  EXPECT_FALSE(table.pauseEvent.empty());
  EXPECT_FALSE(table.strikeEvent.empty());
}

// Each listed state poses otherwise than idle partway through its clip, and the same state
// without a table (or a name the table lacks) stands exactly idle.
TEST(FigureMotionTable, ListedStatesLeaveIdleAndUnlistedOnesStandIdle) {
  Built b;
  const FigureMotions* table = b.first->motions.get();
  const AnimationClip clip{"any", 2.0f, false, {}};
  const float t = 0.6f;
  const FigurePose idle = figurePose(table, "idle", t, &clip);
  for (const FigureMotions::State& s : table->states) {
    const FigurePose posed = figurePose(table, s.name, t, &clip);
    EXPECT_EQ(samePose(posed, idle), s.motion == FigureMotion::Idle) << s.name;
    EXPECT_TRUE(samePose(figurePose(nullptr, s.name, t, &clip), idle)) << s.name;
  }
  EXPECT_TRUE(samePose(figurePose(table, "no such state", t, &clip), idle));
}

// A lift raises the arms highest at its clip's pause event, under whatever name the table gives.
TEST(FigureMotionTable, ALiftPeaksAtTheTablesPauseEvent) {
  FigureMotions table;
  table.states = {{"heave", FigureMotion::Lift, 0}};
  table.pauseEvent = "top";
  for (const float at : {0.5f, 1.2f}) {
    const AnimationClip clip{"heave", 2.0f, false, {{at, "top"}}};
    const auto raised = [&](float seconds) {
      return glm::angle(figurePose(&table, "heave", seconds, &clip).armR);
    };
    EXPECT_GT(raised(at), raised(at - 0.2f) + 0.05f) << at;
    EXPECT_GT(raised(at), raised(at + 0.2f) + 0.05f) << at;
  }
}

}  // namespace
