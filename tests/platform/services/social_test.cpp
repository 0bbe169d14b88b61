/*
 * Drives a SocialLayer through a World's ticks and checks when callbacks run, how activations are
 * counted and which log lines appear. A callback given to initialize() waits for a later tick()
 * with time running, whereas activateApp() counts at once. The fixture's activate() joins the two,
 * so the same call takes effect a frame late at start-up and immediately on resume.
 */
#include "platform/services/social.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/log.h"
#include "platform/engine/world.h"

namespace platform {
namespace {

constexpr float kFrame = 1.0f / 60.0f;

class SocialTest : public testing::Test {
 protected:
  // The game's start-up and resume: activate when ready, else initialise and activate after.
  void activate() {
    if (social_.isInitialized()) {
      social_.activateApp();
    } else {
      social_.initialize([this] { social_.activateApp(); });
    }
  }

  // Construction follows this order: log_ exists before the world and outlives it, and social_ can
  // only be bound once world_ is there.
  CaptureLog log_;
  World world_;
  SocialLayer& social_ = world_.service<SocialLayer>();
};

TEST_F(SocialTest, CallbackRunsOnALaterFrameOnce) {
  std::vector<bool> seen;  // isInitialized() as the callback sees it
  social_.initialize([&] { seen.push_back(social_.isInitialized()); });
  EXPECT_TRUE(seen.empty());
  EXPECT_FALSE(social_.isInitialized());

  world_.tick(kFrame);
  EXPECT_EQ(seen, std::vector<bool>{true});
  world_.tick(kFrame);
  EXPECT_EQ(seen, std::vector<bool>{true});
  EXPECT_EQ(log_.lines(),
            (std::vector<std::string>{"Social: initialising", "Social: initialised"}));
}

TEST_F(SocialTest, StartUpAndResumeCountActivations) {
  activate();
  EXPECT_EQ(social_.activations(), 0);
  world_.tick(kFrame);
  EXPECT_EQ(social_.activations(), 1);

  activate();  // resumed later: initialised already, so at once
  EXPECT_EQ(social_.activations(), 2);
  EXPECT_EQ(log_.lines(),
            (std::vector<std::string>{"Social: initialising", "Social: initialised",
                                      "Social: app activation 1", "Social: app activation 2"}));
}

TEST_F(SocialTest, EveryInitializeGetsItsCallback) {
  int calls = 0;
  social_.initialize([&] { ++calls; });
  social_.initialize([&] { ++calls; });
  // An empty callback is accepted, and the tick must get past it; the count stays at 2.
  social_.initialize(nullptr);
  world_.tick(kFrame);
  EXPECT_EQ(calls, 2);
  // Being initialised already doesn't make the callback immediate: it still waits for the next
  // tick.
  social_.initialize([&] { ++calls; });
  EXPECT_EQ(calls, 2);
  world_.tick(kFrame);
  EXPECT_EQ(calls, 3);
}

TEST_F(SocialTest, ActivationBeforeInitialisationIsCountedAndNoted) {
  social_.activateApp();
  EXPECT_EQ(social_.activations(), 1);
  EXPECT_TRUE(log_.contains("Social: app activation 1 (reported before initialisation)"));
}

TEST_F(SocialTest, FrozenTimeHoldsTheCallback) {
  bool done = false;
  // The same tick(kFrame) is given at both scales, so only the time scale decides whether the
  // callback runs.
  world_.setTimeScale(0.0f);
  social_.initialize([&] { done = true; });
  world_.tick(kFrame);
  EXPECT_FALSE(done);
  world_.setTimeScale(1.0f);
  world_.tick(kFrame);
  EXPECT_TRUE(done);
}

}  // namespace
}  // namespace platform
