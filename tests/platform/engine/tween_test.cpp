/*
 * Steps a tween manager by hand, without a clock, and compares node transforms, plain floats and a
 * text log after chosen amounts of time. The tests share a fixture with a world, a manager, one
 * node and the log, except the step-size test, which builds its own pair of managers. Playing a
 * tween or sequence changes nothing yet; update() moves time, writes the values and runs the
 * callbacks. Those append words to the log, so one string shows both what ran and in what order.
 * Single tweens, loops, spaces and kills come first, sequences after them.
 */
#include "platform/engine/tween.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/world.h"
#include "support/case_name.h"

namespace platform {
namespace {

constexpr float kFrame = 1.0f / 60.0f;

// Tweens run on a manager of the test's own; the world only makes (and removes) nodes.
class TweenTest : public ::testing::Test {
 protected:
  void step(int count, float dt) {
    for (int i = 0; i < count; ++i) tweens.update(dt);
  }
  // A destroy takes effect at the end of a world frame (the world's own tweens are not ours).
  void destroy(Node& n) {
    world.destroy(n);
    world.tick(kFrame);
  }
  // The closure keeps a pointer to the fixture, so it may run only while the test object lives.
  // The trailing space separates entries: two callbacks give "move half ", which shows their order
  // as well as their number.
  TweenCallback note(std::string what) {
    return [this, what] { log += what + " "; };
  }

  // Declared before ship, whose initializer needs it. Members are destroyed in reverse order, so
  // the manager and its tweens go before the world and its nodes.
  World world;
  TweenManager tweens;
  Node& ship = world.createNode("ship");
  std::string log;
};

// The arguments are x then z, so facing +z is 0 degrees and facing +x is 90. The tests expect
// results from 0 up to 360: a direction of (-1, 0, 1) gives -45, which is wrapped to 315.
float yawOf(const Node& n) {
  const Vec3 f = n.forward();
  return wrapDegrees(glm::degrees(std::atan2(f.x, f.z)));
}

TEST_F(TweenTest, MoveEndsExactlyOnItsTargetAndCompletesOnce) {
  const Vec3 to(0.1f, -7.3f, 1e5f);
  const TweenId id = tweens.play(Tween::move(ship, to, 0.7f).onComplete(note("done")));
  // 41 frames are 0.683 s, just short of the 0.7 s duration. The two further steps reach 0.717 s,
  // one frame more than the exact 42, so that rounding in the summed time cannot leave the tween
  // unfinished.
  step(41, kFrame);
  EXPECT_EQ(log, "");
  EXPECT_NE(ship.position(), to);
  step(2, kFrame);
  EXPECT_EQ(ship.position(), to);
  EXPECT_EQ(log, "done ");
  EXPECT_FALSE(tweens.isActive(id));
  // Steps well past the end, to show that the finished tween does not complete a second time.
  step(10, kFrame);
  EXPECT_EQ(log, "done ");
  EXPECT_EQ(tweens.activeCount(), 0u);
}

TEST_F(TweenTest, DefaultEaseIsOutQuadAndIsTakenAtPlayTime) {
  Node& early = world.createNode("early");
  Node& late = world.createNode("late");
  Node& own = world.createNode("own");
  tweens.play(Tween::move(early, {10, 0, 0}, 1.0f));
  // Built before the default changes but played after it, so it must come out linear. This tells
  // reading the default at play time from reading it at construction.
  Tween made = Tween::move(late, {10, 0, 0}, 1.0f);
  tweens.play(Tween::move(own, {10, 0, 0}, 1.0f).ease(Ease::InQuad));
  tweens.setDefaultEase(Ease::Linear);
  tweens.play(made);
  // Half of the duration has passed. OutQuad gives 1 - 0.5 * 0.5 = 0.75 of the way, linear 0.5 and
  // InQuad 0.25, hence 7.5, 5 and 2.5 on a path of 10.
  step(2, 0.25f);
  EXPECT_FLOAT_EQ(early.position().x, 7.5f);
  EXPECT_FLOAT_EQ(late.position().x, 5.0f);
  EXPECT_FLOAT_EQ(own.position().x, 2.5f);
}

TEST_F(TweenTest, ZeroOrNegativeStepsChangeNothingAndDoNotStartATween) {
  tweens.play(Tween::move(ship, {10, 0, 0}, 1.0f).ease(Ease::Linear));
  tweens.update(0.0f);
  tweens.update(-1.0f);
  EXPECT_EQ(ship.position(), Vec3(0.0f));
  // The start is read on the first real step, so it starts from here.
  ship.setPosition({2, 0, 0});
  // Halfway from 2 to 10 is 6. Had a zero or negative step already read the start at 0, the result
  // would be 5.
  tweens.update(0.5f);
  EXPECT_FLOAT_EQ(ship.position().x, 6.0f);
}

TEST_F(TweenTest, TweenPlayedFromACallbackStartsOnTheNextUpdate) {
  Node& other = world.createNode("other");
  tweens.play(Tween::moveY(other, 1.0f, 0.5f).onComplete([&] {
    tweens.play(Tween::move(ship, {10, 0, 0}, 1.0f).ease(Ease::Linear));
  }));
  // Ends the lift exactly, so its callback plays the second tween in the middle of this update.
  // That tween is counted as active at once but gets none of these 0.5 s; otherwise the ship would
  // already be at 5.
  tweens.update(0.5f);
  EXPECT_EQ(ship.position().x, 0.0f);
  EXPECT_EQ(tweens.activeCount(), 1u);
  tweens.update(0.5f);
  EXPECT_FLOAT_EQ(ship.position().x, 5.0f);
}

// The pure-function promise: whatever the steps, the value at a given time is the same.
std::string easeName(Ease ease) {
  // Eases without a name of their own get their number, so two different ones still give different
  // case names.
  switch (ease) {
    case Ease::OutCubic:
      return "OutCubic";
    case Ease::Linear:
      return "Linear";
    case Ease::InOutQuad:
      return "InOutQuad";
    case Ease::InSine:
      return "InSine";
    default:
      return "Ease" + std::to_string(static_cast<int>(ease));
  }
}

const char* loopName(LoopType type) { return type == LoopType::Yoyo ? "Yoyo" : "Restart"; }

// One tween setup to compare at two step sizes. A loops value of -1 means it repeats without end.
struct StepCase {
  Ease ease;
  int loops;
  LoopType type;
};

// GoogleTest finds this by the argument's type, and PrintToStringParamName below turns its output
// into the test's name. The text must therefore differ between cases and hold nothing but letters,
// digits and underscores.
void PrintTo(const StepCase& c, std::ostream* os) {
  *os << support::caseName(easeName(c.ease), "loops", c.loops, loopName(c.type));
}

class TweenSteps : public ::testing::TestWithParam<StepCase> {};

TEST_P(TweenSteps, OneLongStepLandsWhereManySmallOnesDo) {
  const StepCase c = GetParam();
  World world;
  struct Lane {
    TweenManager tweens;
    float value = 0.0f;
    Node* node = nullptr;
  };
  // Two managers with their own value and node run the same tweens, one in small steps and one in
  // large. The tweens keep references into these objects, so the lanes must stay where they are
  // until the test ends.
  Lane fine, coarse;
  for (Lane* lane : {&fine, &coarse}) {
    lane->node = &world.createNode("lane");
    lane->node->setPosition({1, 2, 3});
    float& v = lane->value;
    lane->tweens.play(Tween::value([&v] { return v; }, [&v](float x) { v = x; }, 8.0f, 0.75f)
                          .ease(c.ease)
                          .loops(c.loops, c.type));
    lane->tweens.play(
        Tween::move(*lane->node, {3, -6, 9}, 0.75f).ease(c.ease).loops(c.loops, c.type));
  }
  // Binary fractions: both lanes add up to exactly the same elapsed times.
  constexpr float kFine = 1.0f / 64.0f;
  double now = 0.0;
  // The samples fall in the first, second, third and fourth 0.75 s stretch. The last one, 2.5 s,
  // is past the 2.25 s of the three-loop case, so the finite cases are also compared after their
  // end.
  for (double sample : {0.3125, 1.0, 1.65625, 2.5}) {
    // The long step must be taken first, because the loop below moves now up to the sample. From
    // 0.3125 to 1.0 the coarse lane takes one step of 0.6875 s and the fine lane 44 steps of 1/64
    // s.
    coarse.tweens.update(static_cast<float>(sample - now));
    for (; now < sample; now += kFine) fine.tweens.update(kFine);
    EXPECT_EQ(fine.value, coarse.value) << "at " << sample;
    EXPECT_EQ(fine.node->position(), coarse.node->position()) << "at " << sample;
  }
}

INSTANTIATE_TEST_SUITE_P(Tween, TweenSteps,
                         ::testing::Values(StepCase{Ease::OutCubic, 1, LoopType::Restart},
                                           StepCase{Ease::Linear, 2, LoopType::Restart},
                                           StepCase{Ease::InOutQuad, 3, LoopType::Yoyo},
                                           StepCase{Ease::InSine, -1, LoopType::Yoyo}),
                         ::testing::PrintToStringParamName());

TEST_F(TweenTest, EndlessYoyoHitsBothEndsExactlyAndNeverCompletes) {
  const Vec3 from(1.1f, 2.2f, 3.3f), to(-4.4f, 5.5f, 0.7f);
  ship.setPosition(from);
  const TweenId id =
      tweens.play(Tween::move(ship, to, 1.0f).loops(-1, LoopType::Yoyo).onComplete(note("done")));
  std::vector<Vec3> seen;
  for (int quarter = 1; quarter <= 32; ++quarter) {
    tweens.update(0.25f);
    // Quarter q is stored at index q - 1, so seen[4] below is the position at 1.25 s and seen[2]
    // the one at 0.75 s.
    seen.push_back(ship.position());
    if (quarter % 4 == 0) {
      // One play lasts four quarters. Quarter 4 ends the way out, at the target, and quarter 8 the
      // way back, at the start; quarter 12 leaves a remainder of 4 again and is back at the
      // target.
      EXPECT_EQ(ship.position(), quarter % 8 == 4 ? to : from) << quarter;
    }
  }
  // The way back runs the ease backwards: 1.25 s mirrors 0.75 s.
  EXPECT_EQ(seen[4], seen[2]);
  EXPECT_TRUE(tweens.isActive(id));
  EXPECT_EQ(log, "");
}

struct LoopCase {
  int loops;
  LoopType type;
  // Whether the last play finishes on the target. A restart does so whatever the count; a yoyo
  // does so after an odd number of plays, as with 3, and is back at its start after an even
  // number, as with 2.
  bool endsAtEnd;
};

void PrintTo(const LoopCase& c, std::ostream* os) {
  *os << support::caseName("loops", c.loops, loopName(c.type));
}

class TweenLoops : public TweenTest, public ::testing::WithParamInterface<LoopCase> {};

TEST_P(TweenLoops, FiniteLoopsStopOnTheirLastPlayAndCompleteOnce) {
  const LoopCase c = GetParam();
  const Vec3 from(1.1f, 2.2f, 3.3f), to(-4.4f, 5.5f, 0.7f);
  ship.setPosition(from);
  tweens.play(Tween::move(ship, to, 1.0f).loops(c.loops, c.type).onComplete(note("done")));
  tweens.update(0.25f);
  const Vec3 early = ship.position();
  // The total is now 1.25 s, which is 0.25 s into the second play. A restart must therefore stand
  // exactly where it stood after the first step.
  tweens.update(1.0f);
  // A restart replays from the start; a yoyo is on its way back.
  if (c.type == LoopType::Restart) {
    EXPECT_EQ(ship.position(), early);
  }
  // Passes the remaining plays in one step. The position must be that of the last play's end, and
  // completion must be logged once rather than once per play.
  tweens.update(100.0f);
  EXPECT_EQ(ship.position(), c.endsAtEnd ? to : from);
  tweens.update(1.0f);
  EXPECT_EQ(log, "done ");
}

INSTANTIATE_TEST_SUITE_P(Tween, TweenLoops,
                         ::testing::Values(LoopCase{2, LoopType::Restart, true},
                                           LoopCase{2, LoopType::Yoyo, false},
                                           LoopCase{3, LoopType::Yoyo, true}),
                         ::testing::PrintToStringParamName());

TEST_F(TweenTest, RotateTurnsTheShortWay) {
  ship.setEulerAngles({0, 350, 0});
  // From 350 to 10 degrees is 20 degrees through 360, or 340 the other way. A quarter of the short
  // way gives 355, where the long way would give 265.
  tweens.play(Tween::rotate(ship, Vec3(0, 10, 0), 1.0f).ease(Ease::Linear));
  tweens.update(0.25f);
  EXPECT_NEAR(yawOf(ship), 355.0f, 1e-3f);
  tweens.update(0.25f);
  // The halfway yaw may be read as just above 0 or just below 360. The remainder brings both close
  // to 0, so the check does not depend on rounding.
  EXPECT_NEAR(std::remainder(yawOf(ship), 360.0f), 0.0f, 1e-3f);
  tweens.update(0.5f);
  // A quaternion and its negative describe the same rotation, so the absolute dot product is
  // compared with 1.
  EXPECT_NEAR(std::abs(glm::dot(ship.rotation(), euler(0, 10, 0))), 1.0f, 1e-6f);
}

TEST_F(TweenTest, LookAtFacesThePointFromWhereTheNodeStandsAtTheStart) {
  tweens.play(Tween::lookAt(ship, {10, 0, 10}, 1.0f));
  ship.setPosition({20, 0, 0});  // moved after play, before the first update
  step(2, 0.5f);
  // From (20, 0, 0) the point lies along (-10, 0, 10), a yaw of 315. Had the direction been taken
  // at play time, from the origin, it would be 45.
  EXPECT_NEAR(yawOf(ship), 315.0f, 1e-3f);
}

TEST_F(TweenTest, MoveYLeavesXAndZToTheNode) {
  ship.setPosition({1, 2, 3});
  tweens.play(Tween::moveY(ship, 8.0f, 1.0f));
  tweens.update(0.5f);
  EXPECT_EQ(ship.position().x, 1.0f);
  EXPECT_EQ(ship.position().z, 3.0f);
  ship.setPosition({5, ship.position().y, 6});  // the game steers while the tween lifts
  tweens.update(0.5f);
  EXPECT_EQ(ship.position(), Vec3(5, 8, 6));
}

TEST_F(TweenTest, LocalJumpPeaksMidArcAndLandsExactly) {
  Node& deck = world.createNode("deck");
  deck.setPosition({100, 0, 0});
  // Passing false leaves the ship's local position at 0 under a parent that stands at x = 100. A
  // jump worked out in world space would miss the expected values by that offset.
  ship.setParent(&deck, false);
  tweens.play(Tween::localJump(ship, {4, 4, 0}, 2.0f, 2, 1.0f).ease(Ease::Linear));
  // Base height goes 0 -> 4 on a straight line; each of the two arcs peaks 2 above it.
  const Vec3 expected[] = {{1, 3, 0}, {2, 2, 0}, {3, 5, 0}, {4, 4, 0}};
  // At 0.25 s the base is 1 and the first arc adds its full 2, giving 3. At 0.5 s the arc is back
  // on the base of 2, and at 0.75 s the second arc gives 3 + 2 = 5.
  for (const Vec3& e : expected) {
    tweens.update(0.25f);
    EXPECT_EQ(ship.localPosition(), e);
  }

  const Vec3 to(0.3f, 1.7f, -2.9f);
  tweens.play(Tween::localJump(ship, to, 1.3f, 3, 0.7f));
  step(43, kFrame);
  EXPECT_EQ(ship.localPosition(), to);
}

// Each tween writes its own space; the parent is moved, turned and scaled so a mix-up shows.
struct SpaceCase {
  const char* name;
  std::function<Tween(Node&, const Vec3&)> make;
  std::function<Vec3(const Node&)> read;
};

void PrintTo(const SpaceCase& c, std::ostream* os) { *os << c.name; }

class TweenSpaces : public TweenTest, public ::testing::WithParamInterface<SpaceCase> {};

// The parent's scale of 2 makes a world scale of 3 a local scale of 1.5, so a tween that wrote the
// wrong one of the two would miss the target it is read back against.
TEST_P(TweenSpaces, EndsOnItsTargetInItsOwnSpace) {
  Node& deck = world.createNode("deck");
  deck.setPosition({10, 0, 0});
  deck.setEulerAngles({0, 90, 0});
  deck.setLocalScale(Vec3(2.0f));
  ship.setParent(&deck, false);
  const Vec3 to(3, 5, 7);
  tweens.play(GetParam().make(ship, to));
  // One frame more than the 60 that make up the second, so that rounding cannot leave the tween
  // just short of its end.
  step(61, kFrame);
  EXPECT_TRUE(nearlyEqual(GetParam().read(ship), to));
}

INSTANTIATE_TEST_SUITE_P(
    Tween, TweenSpaces,
    ::testing::Values(
        SpaceCase{"move", [](Node& n, const Vec3& v) { return Tween::move(n, v, 1.0f); },
                  [](const Node& n) { return n.position(); }},
        SpaceCase{"localMove", [](Node& n, const Vec3& v) { return Tween::localMove(n, v, 1.0f); },
                  [](const Node& n) { return n.localPosition(); }},
        SpaceCase{"scale", [](Node& n, const Vec3& v) { return Tween::scale(n, v, 1.0f); },
                  [](const Node& n) { return n.lossyScale(); }},
        SpaceCase{"localScale",
                  [](Node& n, const Vec3& v) { return Tween::localScale(n, v, 1.0f); },
                  [](const Node& n) { return n.localScale(); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TweenTest, KillStopsWhereItIsWithoutCompleting) {
  Node& other = world.createNode("other");
  float gauge = 0.0f;
  tweens.play(Tween::move(ship, {10, 0, 0}, 1.0f).ease(Ease::Linear).onComplete(note("move")));
  // This tween touches nothing but a float. Its target() ties it to the ship, and that is why
  // killing the ship's tweens must stop it too.
  tweens.play(Tween::value([&] { return gauge; }, [&](float v) { gauge = v; }, 1.0f, 1.0f)
                  .target(ship)
                  .onComplete(note("gauge")));
  tweens.play(Tween::move(other, {10, 0, 0}, 1.0f).ease(Ease::Linear));
  tweens.update(0.5f);
  const float gaugeThen = gauge;
  tweens.killTweens(ship);
  EXPECT_FALSE(tweens.isTweening(ship));
  EXPECT_TRUE(tweens.isTweening(other));
  step(3, 0.5f);
  EXPECT_FLOAT_EQ(ship.position().x, 5.0f);
  EXPECT_EQ(gauge, gaugeThen);
  EXPECT_EQ(other.position().x, 10.0f);
  EXPECT_EQ(log, "");
}

TEST_F(TweenTest, KillWithCompleteJumpsFiniteWorkToItsEnd) {
  tweens.play(Tween::move(ship, {10, 0, 0}, 1.0f).onComplete(note("move")));
  tweens.play(Tween::localScale(ship, Vec3(3.0f), 1.0f)
                  .loops(-1, LoopType::Yoyo)
                  .onComplete(note("endless")));
  Sequence s;
  s.insertCallback(0.5f, note("half")).insertCallback(2.0f, note("two")).target(ship);
  tweens.play(s.onComplete(note("sequence")));
  tweens.update(0.25f);
  // Never updated: completing must still read where it turns from (after the move above ends).
  tweens.play(Tween::lookAt(ship, {20, 0, 10}, 1.0f));
  // Finite work is carried to its end in the order it was played: the move lands on x = 10, then
  // the sequence runs both callbacks and completes. The look-at turns last, from (10, 0, 0) to
  // (20, 0, 10), which is 45 degrees. The endless tween has no end to jump to, so it stops where
  // it is and logs nothing.
  tweens.killTweens(ship, true);
  EXPECT_EQ(ship.position(), Vec3(10, 0, 0));
  EXPECT_NEAR(yawOf(ship), 45.0f, 1e-3f);
  EXPECT_EQ(log, "move half two sequence ");
  EXPECT_EQ(tweens.activeCount(), 0u);
  const Vec3 scaleThen = ship.localScale();
  tweens.update(0.25f);
  EXPECT_EQ(ship.localScale(), scaleThen);
}

TEST_F(TweenTest, KillFromACallbackReachesTweensPlayedInTheSameUpdate) {
  Node& other = world.createNode("other");
  tweens.play(Tween::moveY(other, 1.0f, 0.1f).onComplete([&] {
    // This tween is added while an update is running and has not been stepped yet. The kill on the
    // next line must find it all the same, or it would move the ship in the later steps.
    tweens.play(Tween::move(ship, {10, 0, 0}, 1.0f));
    tweens.killTweens(ship);
  }));
  step(5, 0.25f);
  EXPECT_EQ(ship.position(), Vec3(0.0f));
  EXPECT_EQ(tweens.activeCount(), 0u);
}

TEST_F(TweenTest, TweenOfAGoneNodeEndsWithoutCompleting) {
  Node& buoy = world.createNode("buoy");
  float gauge = 0.0f;
  const TweenId move = tweens.play(Tween::move(ship, {10, 0, 0}, 1.0f).onComplete(note("move")));
  // The getter and setter would go on working without the buoy, so it is target() alone that must
  // end this tween when the node is gone.
  const TweenId value =
      tweens.play(Tween::value([&] { return gauge; }, [&](float v) { gauge = v; }, 1.0f, 1.0f)
                      .target(buoy)
                      .onComplete(note("gauge")));
  tweens.update(0.25f);
  destroy(ship);
  destroy(buoy);
  const float gaugeThen = gauge;
  step(8, 0.25f);
  EXPECT_FALSE(tweens.isActive(move));
  EXPECT_FALSE(tweens.isActive(value));
  EXPECT_EQ(gauge, gaugeThen);
  EXPECT_EQ(log, "");
}

// --- sequences ---

struct TimingCase {
  float dt;
  const char* fired;  // "update:item" in firing order
};

void PrintTo(const TimingCase& c, std::ostream* os) { *os << support::caseName("dt", c.dt); }

class SequenceTiming : public TweenTest, public ::testing::WithParamInterface<TimingCase> {};

TEST_P(SequenceTiming, CallbacksFireWhenTheSequenceReachesThem) {
  int update = 0;
  // The inner closure reads update by reference when it fires, so the logged number is that of the
  // running update, not of the one in which the mark was made.
  auto mark = [&](const char* what) {
    return [&, what] { log += std::to_string(update) + ":" + what + " "; };
  };
  Sequence s;
  s.insertCallback(0.0f, mark("a"))
      .append(Tween::move(ship, {1, 0, 0}, 1.0f))
      .appendCallback(mark("b"))
      .appendInterval(0.5f)
      .appendCallback(mark("c"))
      .insertCallback(0.25f, mark("d"))
      .onComplete(mark("done"));
  EXPECT_FLOAT_EQ(s.duration(), 1.5f);
  tweens.play(s);
  for (update = 1; update <= 8; ++update) tweens.update(GetParam().dt);
  EXPECT_EQ(log, GetParam().fired);
}

// The items lie at 0, 0.25, 1.0 and 1.5 s and fire in the first update whose total reaches them.
// With steps of 0.2 s, d waits for 0.4 s in update 2 and c for 1.6 s in update 8. With one step of
// 5 s they fire together, still in order of time.
INSTANTIATE_TEST_SUITE_P(Tween, SequenceTiming,
                         ::testing::Values(TimingCase{0.25f, "1:a 1:d 4:b 6:c 6:done "},
                                           TimingCase{0.2f, "1:a 2:d 5:b 8:c 8:done "},
                                           TimingCase{1.0f, "1:a 1:d 1:b 2:c 2:done "},
                                           TimingCase{5.0f, "1:a 1:d 1:b 1:c 1:done "}),
                         ::testing::PrintToStringParamName());

TEST_F(TweenTest, CallbackOnlySequenceRunsOnTheNextUpdateNotAtPlay) {
  Sequence s;
  s.appendCallback(note("go")).onComplete(note("done"));
  tweens.play(s);
  EXPECT_EQ(log, "");
  // The sequence has no length, yet a step of zero must not run it; it takes an update with real
  // time in it.
  tweens.update(0.0f);
  EXPECT_EQ(log, "");
  tweens.update(kFrame);
  EXPECT_EQ(log, "go done ");
  EXPECT_EQ(tweens.activeCount(), 0u);
}

TEST_F(TweenTest, LongUpdateRunsSequenceItemsInTimeOrder) {
  float seenAtOne = -1.0f, seenMidway = -1.0f, gauge = -1.0f, gaugeMidway = -1.0f;
  Sequence s;
  s.append(Tween::move(ship, {5, 0, 0}, 1.0f))
      .insertCallback(1.0f, [&] { seenAtOne = ship.position().x; })
      .insert(2.0f, Tween::move(ship, {10, 0, 0}, 1.0f).ease(Ease::Linear))
      // Reads the ship as it is at 2 s, when the second move has only just begun.
      .insert(2.0f, Tween::value([&] { return ship.position().x; }, [&](float v) { gauge = v; },
                                 0.0f, 2.0f)
                        .ease(Ease::Linear))
      .insertCallback(2.5f, [&] {
        seenMidway = ship.position().x;
        gaugeMidway = gauge;
      });
  tweens.play(s);
  tweens.update(5.0f);
  EXPECT_EQ(seenAtOne, 5.0f);
  // The second move starts from where the first one left the ship.
  EXPECT_FLOAT_EQ(seenMidway, 7.5f);
  // The gauge starts from 5, the ship's x at 2 s, and falls to 0 over 2 s. At 2.5 s a quarter of
  // that has passed, which leaves 5 * 0.75 = 3.75.
  EXPECT_FLOAT_EQ(gaugeMidway, 3.75f);
  EXPECT_EQ(ship.position().x, 10.0f);
  EXPECT_EQ(gauge, 0.0f);
}

// A sequence that only waits moves nothing, but one whose tween plays moves every update, even
// while a later item is still far off.
TEST_F(TweenTest, SequenceTweenMovesEveryUpdateWhileLaterItemsWait) {
  Sequence s;
  s.insert(0.5f, Tween::move(ship, {4, 0, 0}, 1.0f).ease(Ease::Linear))
      .insertCallback(2.0f, note("late"));
  tweens.play(s);
  // Positions after 0.25, 0.5 and so on up to 1.75 s. The move begins at 0.5 s, still at 0, covers
  // 1 unit per update and rests at 4 from 1.5 s on. The eighth update reaches 2 s and the
  // callback.
  const float expected[] = {0, 0, 1, 2, 3, 4, 4};
  for (float x : expected) {
    tweens.update(0.25f);
    EXPECT_FLOAT_EQ(ship.position().x, x);
  }
  EXPECT_EQ(log, "");
  tweens.update(0.25f);
  EXPECT_EQ(log, "late ");
  EXPECT_EQ(tweens.activeCount(), 0u);
}

TEST_F(TweenTest, SequenceThatKillsItselfStopsAtOnce) {
  Sequence s;
  // The update of 2 s passes both callbacks. After the kill at 0.5 s, the rest of that same update
  // must not go on to the item at 1 s or to completion.
  s.insertCallback(0.5f, [&] { tweens.killTweens(ship); })
      .insertCallback(1.0f, note("late"))
      .target(ship)
      .onComplete(note("done"));
  tweens.play(s);
  tweens.update(2.0f);
  EXPECT_EQ(log, "");
  EXPECT_EQ(tweens.activeCount(), 0u);
}

TEST_F(TweenTest, SequenceGoesOnPastStepsWhoseObjectsAreGone) {
  Node& doomed = world.createNode("doomed");
  Sequence s;
  // The node belongs to the step, not to the sequence, which has no target of its own. When the
  // node goes, the move ends without its callback and the bound call is skipped, while time runs
  // on to the later items.
  s.insert(0.0f, Tween::move(doomed, {9, 9, 9}, 1.0f).onComplete(note("move")))
      .insertCallback(0.5f, bind(NodeRef(doomed), [&](Node&) { log += "doomed "; }))
      .insertCallback(1.0f, note("after"))
      .onComplete(note("done"));
  tweens.play(s);
  tweens.update(0.25f);
  destroy(doomed);
  step(4, 0.25f);
  EXPECT_EQ(log, "after done ");
}

TEST_F(TweenTest, SequenceWhoseTargetIsGoneEndsSilently) {
  Sequence s;
  // Here the node is the target of the whole sequence, so losing it ends everything: the callback
  // due at 0.5 s does not run, and neither does completion.
  s.insertCallback(0.5f, note("half")).target(ship).onComplete(note("done"));
  tweens.play(s);
  tweens.update(0.25f);
  destroy(ship);
  step(4, 0.25f);
  EXPECT_EQ(log, "");
  EXPECT_EQ(tweens.activeCount(), 0u);
}

}  // namespace
}  // namespace platform
