/*
 * Drives an effect through world ticks and checks its clock: when it ends, wraps, restarts, or
 * stands still. Time advances only through tick, in steps of 0.125 s, which binary floats hold
 * exactly, so many ages can be compared for equality.
 */
#include "platform/engine/particle_effect.h"

#include <gtest/gtest.h>

#include "platform/engine/world.h"

namespace platform {
namespace {

// The 0.5f is the duration the tests count against, four frames at normal speed.
ParticleEffect::Description splash(bool loop) {
  return {"splash", Vec4(0.8f, 0.9f, 1.0f, 1.0f), 2.0f, 0.5f, loop};
}

// Members initialise in declaration order, and each one needs the one before it: the node comes
// from the world, the effect from the node.
class ParticleEffectTest : public ::testing::Test {
 protected:
  World world;
  Node& node = world.createNode("splash");
  ParticleEffect& effect = node.addComponent<ParticleEffect>(splash(false));
};

TEST_F(ParticleEffectTest, StopsByItselfAfterItsDurationInScaledTime) {
  struct Case {
    float timeScale;
    int framesPlaying;  // 0.125 s frames that leave it playing; the next one ends it
  };
  // At scale 0.5 a frame adds 0.0625 s: seven reach 0.4375 and the eighth reaches 0.5, ending it.
  // The same effect is replayed for each case, so play must also reset the age left by the last
  // one.
  for (const Case& c : {Case{1.0f, 3}, Case{0.5f, 7}, Case{2.0f, 1}}) {
    SCOPED_TRACE(c.timeScale);
    world.setTimeScale(c.timeScale);
    effect.play();
    for (int i = 0; i < c.framesPlaying; ++i) world.tick(0.125f);
    EXPECT_TRUE(effect.isPlaying());
    EXPECT_FLOAT_EQ(effect.age(), 0.125f * c.timeScale * static_cast<float>(c.framesPlaying));
    world.tick(0.125f);
    EXPECT_FALSE(effect.isPlaying());
    EXPECT_EQ(effect.age(), 0.5f);
  }
}

TEST_F(ParticleEffectTest, LoopingPlaysUntilStoppedAndPlayRestarts) {
  effect.setDescription(splash(true));
  effect.play();
  // Five frames make 0.625 s, one full round plus 0.125.
  for (int i = 0; i < 5; ++i) world.tick(0.125f);
  EXPECT_TRUE(effect.isPlaying());
  EXPECT_FLOAT_EQ(effect.age(), 0.125f);  // wrapped past its 0.5 s
  effect.play();
  EXPECT_EQ(effect.age(), 0.0f);
  effect.stop();
  EXPECT_FALSE(effect.isPlaying());
  world.tick(0.125f);
  EXPECT_EQ(effect.age(), 0.0f);
  EXPECT_EQ(effect.description().kind, "splash");
}

TEST(ParticleEffect, TimeCountsFromTheFrameAfterPlayWhateverPlayedIt) {
  // Runs its onFrame before the effect's (it was created first), so without care the effect
  // would count the frame it was started in.
  struct Trigger : Component {
    void onFrame() override {
      // The age check keeps a finished effect, whose age stays at its duration, from being started
      // again.
      if (effect && !effect->isPlaying() && effect->age() == 0.0f) effect->play();
    }
    ParticleEffect* effect = nullptr;
  };
  World w;
  auto& trigger = w.createNode("trigger").addComponent<Trigger>();
  auto& late = w.createNode("late").addComponent<ParticleEffect>(splash(false));
  trigger.effect = &late;
  w.tick(0.125f);
  EXPECT_TRUE(late.isPlaying());
  EXPECT_EQ(late.age(), 0.0f);
  w.tick(0.125f);
  EXPECT_EQ(late.age(), 0.125f);
}

TEST_F(ParticleEffectTest, InactiveNodeHoldsTheEffect) {
  effect.play();
  node.setActive(false);
  // Ten frames are 1.25 s, well past the duration, yet the effect neither ages nor ends.
  for (int i = 0; i < 10; ++i) world.tick(0.125f);
  EXPECT_TRUE(effect.isPlaying());
  EXPECT_EQ(effect.age(), 0.0f);
}

}  // namespace
}  // namespace platform
