/*
 * Checks how an Animator turns time into clip events and state. A test picks a state with play,
 * advances the clock with world.tick, and a Listener on the same node appends the events it hears
 * to a string that is compared with the expected order. Some listeners also call back into the
 * animator from inside an event, which covers changes made while a step is still raising events.
 * The final test uses its own world to check the AnimationSystem's count of animators.
 */
#include "platform/engine/animator.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/log.h"
#include "platform/engine/world.h"

namespace platform {
namespace {

// Writes every event it hears to a shared string; may act on the animator when it hears one.
struct Listener : Component {
  explicit Listener(std::string& heard) : heard(heard) {}
  void onAnimationEvent(std::string_view name) override {
    heard += std::string(name) + " ";
    // The name is recorded before the reaction runs, so the triggering event still shows in the
    // string. An empty reactTo matches none of the authored names; set it together with react,
    // since calling an empty std::function throws.
    if (name == reactTo) react(*node().getComponent<Animator>());
  }
  void playOn(std::string event, std::string state) {
    reactTo = std::move(event);
    // The state name is captured by value because the reaction runs later, inside a tick, after
    // the argument is gone.
    react = [state](Animator& a) { a.play(state); };
  }
  std::string& heard;
  std::string reactTo;
  std::function<void(Animator&)> react;
};

// Each call builds a fresh list, so passing it to setClips really replaces the old one. "never"
// sits at 1.5 s in a 1 s clip and must not be heard.
AnimationClips authoredClips() {
  // Events out of time order on purpose: they are raised in time order all the same.
  return std::make_shared<const std::vector<AnimationClip>>(std::vector<AnimationClip>{
      {"walk", 1.0f, true, {{0.75f, "right"}, {0.0f, "start"}, {0.25f, "left"}}},
      {"fire", 1.0f, false, {{0.0f, "aim"}, {0.5f, "shot"}, {1.0f, "done"}, {1.5f, "never"}}},
  });
}

class AnimatorTest : public ::testing::Test {
 protected:
  void SetUp() override { animator.setClips(authoredClips()); }

  // Declaration order matters: the references below are initialised from the members above them,
  // and the listener binds to the string.
  World world;
  Node& figure = world.createNode("figure");
  Animator& animator = figure.addComponent<Animator>();
  std::string heard;
  Listener& listener = figure.addComponent<Listener>(heard);
};

TEST_F(AnimatorTest, EventsAreRaisedOncePerCrossingAtAnySpeedAndAcrossLoops) {
  struct Case {
    const char* state;
    float speed;
    std::vector<float> steps;
    const char* heard;
    float time;
  };
  // Time advances by step times speed. Walk at speed 2 with three 0.25 s steps covers 1.5 s: one
  // full lap, then "start" and "left" again, leaving the clock at 0.5.
  const Case cases[] = {
      {"fire", 1.0f, {0.25f, 0.25f, 0.25f, 0.25f, 0.25f}, "aim shot done ", 1.0f},
      {"fire", 2.0f, {0.125f, 0.125f, 0.25f}, "aim shot done ", 1.0f},
      {"fire", 1.0f, {10.0f, 10.0f}, "aim shot done ", 1.0f},
      {"walk", 2.0f, {0.25f, 0.25f, 0.25f}, "start left right start left ", 0.5f},
      {"walk", 1.0f, {0.5f, 0.75f}, "start left right start left ", 0.25f},
      {"walk", 1.0f, {0.5f, 0.5f, 0.25f}, "start left right start left ", 0.25f},
      {"walk", 1.0f, {2.5f}, "start left right start left right start left ", 0.5f},
      {"walk", 4.0f, {0.125f, 0.5f}, "start left right start left right start left ", 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.state << " x" << c.speed << " steps " << c.steps.size());
    animator.setSpeed(c.speed);
    animator.play(c.state);
    // Cleared after play, yet "start" and "aim" are still expected: events at time 0 come from the
    // first tick.
    heard.clear();
    for (float dt : c.steps) world.tick(dt);
    EXPECT_EQ(heard, c.heard);
    EXPECT_FLOAT_EQ(animator.time(), c.time);
    EXPECT_EQ(animator.currentState(), c.state);
  }
}

TEST_F(AnimatorTest, NonLoopingClipStopsAtItsEnd) {
  animator.play("fire");
  world.tick(0.75f);
  EXPECT_FALSE(animator.finished());
  EXPECT_FLOAT_EQ(animator.normalizedTime(), 0.75f);
  world.tick(0.5f);
  world.tick(0.5f);
  EXPECT_TRUE(animator.finished());
  // Exact equality: 1.75 s were ticked, and the clock is held at the clip's length instead of
  // running past it.
  EXPECT_EQ(animator.time(), 1.0f);
  EXPECT_EQ(animator.normalizedTime(), 1.0f);
  EXPECT_EQ(heard, "aim shot done ");
}

TEST_F(AnimatorTest, SpeedZeroAndTimeScaleZeroFreezeTheClock) {
  animator.play("walk");
  animator.setSpeed(0.0f);
  for (int i = 0; i < 5; ++i) world.tick(0.25f);
  EXPECT_EQ(animator.time(), 0.0f);
  EXPECT_EQ(heard, "");  // not even the event at time 0

  animator.setSpeed(1.0f);
  world.setTimeScale(0.0f);
  world.tick(0.25f);
  EXPECT_EQ(heard, "");
  world.setTimeScale(0.5f);
  // Half a second at time scale 0.5 moves the clock 0.25 s, just far enough to reach "left".
  world.tick(0.5f);
  EXPECT_EQ(heard, "start left ");
  EXPECT_FLOAT_EQ(animator.time(), 0.25f);
}

TEST_F(AnimatorTest, PlayRestartsTheCurrentState) {
  animator.play("walk");
  world.tick(0.5f);
  EXPECT_EQ(heard, "start left ");
  animator.play("walk");
  EXPECT_EQ(animator.time(), 0.0f);
  // The restart rewinds the events too, so "start" is raised a second time.
  world.tick(0.25f);
  EXPECT_EQ(heard, "start left start left ");
}

TEST_F(AnimatorTest, HandlerPlayingAnotherStateCutsTheOldClipsEvents) {
  std::string otherHeard;
  figure.addComponent<Listener>(otherHeard);  // every component of the node hears each event
  listener.playOn("shot", "walk");
  animator.play("fire");
  // One step long enough to finish "fire", but the switch at "shot" drops the rest of it: "done"
  // is not raised and "walk" waits at 0 for the next tick.
  world.tick(5.0f);
  EXPECT_EQ(heard, "aim shot ");
  EXPECT_EQ(otherHeard, "aim shot ");
  EXPECT_EQ(animator.currentState(), "walk");
  EXPECT_EQ(animator.time(), 0.0f);

  world.tick(0.25f);
  EXPECT_EQ(heard, "aim shot start left ");
}

TEST_F(AnimatorTest, HandlerRestartingItsOwnLoopDoesNotRunAway) {
  listener.playOn("left", "walk");
  animator.play("walk");
  world.tick(3.0f);  // many laps in one step, but the restart ends it at the first "left"
  EXPECT_EQ(heard, "start left ");
  world.tick(0.25f);
  EXPECT_EQ(heard, "start left start left ");
}

TEST_F(AnimatorTest, HandlerSettingNewClipsStopsTheEvents) {
  // The call frees the old clips while the event still has a component to reach.
  listener.reactTo = "left";
  // New clips also clear the current state, so later ticks raise nothing until play is called
  // again.
  listener.react = [](Animator& a) { a.setClips(authoredClips()); };
  std::string after;
  figure.addComponent<Listener>(after);
  animator.play("walk");
  world.tick(3.0f);
  EXPECT_EQ(heard, "start left ");
  EXPECT_EQ(after, "start left ");
  EXPECT_EQ(animator.currentState(), "");
  world.tick(1.0f);
  EXPECT_EQ(heard, "start left ");
}

TEST_F(AnimatorTest, InactiveAnimatorsDoNotAdvance) {
  Node& other = world.createNode("bystander");
  std::string bystander;
  other.addComponent<Listener>(bystander);
  animator.play("walk");
  figure.setActive(false);
  world.tick(0.5f);
  EXPECT_EQ(animator.time(), 0.0f);
  figure.setActive(true);
  world.tick(0.5f);
  EXPECT_EQ(heard, "start left ");
  EXPECT_EQ(bystander, "");  // events stay on the animator's node
}

TEST_F(AnimatorTest, UnknownStateLogsOnceAndChangesNothing) {
  animator.play("walk");
  world.tick(0.5f);
  // Capturing starts after the valid play, so the one line counted belongs to the unknown state.
  CaptureLog log;
  animator.play("swim");
  EXPECT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(animator.currentState(), "walk");
  EXPECT_FLOAT_EQ(animator.time(), 0.5f);
  // The walk goes on from 0.5 to 0.75 and raises "right", which shows the failed play did not
  // rewind it.
  world.tick(0.25f);
  EXPECT_EQ(heard, "start left right ");
}

TEST(AnimationSystem, AnimatorsLeaveTheSystemWhenTheirNodeIsGone) {
  World world;
  Node& a = world.createNode("a");
  Animator& animator = a.addComponent<Animator>();
  animator.setClips(authoredClips());
  animator.play("walk");
  AnimationSystem& system = world.service<AnimationSystem>();
  EXPECT_EQ(system.animatorCount(), 1u);
  world.destroy(a);
  // The count is read after a tick, by which time the destroyed node's animator must have left the
  // system.
  world.tick(0.1f);
  EXPECT_EQ(system.animatorCount(), 0u);
  world.tick(0.1f);  // and the frame after runs without it
}

}  // namespace
}  // namespace platform
