// The window's pacing as arithmetic: the frame cap's waits, the anti-aliasing chosen from frame
// costs, and the frame figures --frame-stats prints.
#include "render/frame_pacing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace render {
namespace {

constexpr double kPeriod = 1.0 / 60.0;

TEST(FramePacer, WithoutVsyncEachFrameWaitsForTheNextDeadline) {
  FramePacer pacer(60.0, false);
  ASSERT_TRUE(pacer.capping());
  EXPECT_DOUBLE_EQ(pacer.frame(1.0), kPeriod);  // the first frame: one period on
  // Frames that took 5 ms, 12 ms and none: each waits for the rest of its period.
  double start = 1.0 + kPeriod;
  for (double work : {0.005, 0.012, 0.0}) {
    EXPECT_NEAR(pacer.frame(start + work), kPeriod - work, 1e-9) << work;
    start += kPeriod;
  }
}

TEST(FramePacer, ALateFrameIsMadeUpOnceAndAFarLateOneStartsAfresh) {
  FramePacer pacer(60.0, false);
  pacer.frame(0.0);
  // 6 ms late: no wait, and the deadlines stay on the grid, so the next frame makes it up.
  EXPECT_DOUBLE_EQ(pacer.frame(2 * kPeriod + 0.006), 0.0);
  EXPECT_NEAR(pacer.frame(2 * kPeriod + 0.010), kPeriod - 0.010, 1e-9);
  EXPECT_NEAR(pacer.frame(3 * kPeriod + 0.001), kPeriod - 0.001, 1e-9);
  // A stall of half a second: no run of frames without waits to catch up.
  EXPECT_DOUBLE_EQ(pacer.frame(1.0), 0.0);
  EXPECT_NEAR(pacer.frame(1.0 + 0.002), kPeriod - 0.002, 1e-9);
}

TEST(FramePacer, TheDisplaysRefreshSetsThePeriod) {
  struct Case {
    double hz, period;
  };
  for (const Case c : {Case{60.0, 1.0 / 60.0}, Case{144.0, 1.0 / 144.0}, Case{30.0, 1.0 / 30.0},
                       Case{0.0, 1.0 / 60.0}, Case{5.0, 1.0 / 60.0}, Case{100000.0, 1.0 / 60.0}})
    EXPECT_DOUBLE_EQ(FramePacer(c.hz, false).period(), c.period) << c.hz;
}

TEST(FramePacer, VsyncThatDoesNotWaitTurnsTheCapOn) {
  struct Case {
    const char* what;
    double interval;
    bool caps;
  };
  for (const Case c : {Case{"swaps wait for the display", kPeriod, false},
                       Case{"swaps a frame late now and then", 2 * kPeriod, false},
                       Case{"swaps return at once (a virtual display)", 0.004, true}}) {
    SCOPED_TRACE(c.what);
    FramePacer pacer(60.0, true);
    double now = 0.0;
    EXPECT_EQ(pacer.frame(now), 0.0);
    for (int i = 0; i < FramePacer::kProbeFrames - 1; ++i) {
      now += c.interval;
      EXPECT_EQ(pacer.frame(now), 0.0);
      EXPECT_FALSE(pacer.capping());
    }
    now += c.interval;
    const double wait = pacer.frame(now);
    EXPECT_EQ(pacer.capping(), c.caps);
    EXPECT_NEAR(wait, c.caps ? kPeriod : 0.0, 1e-9);
  }
}

TEST(SoftwareRenderer, IsToldByTheRendererString) {
  for (const char* name : {"llvmpipe (LLVM 15.0.6, 256 bits)", "softpipe", "Software Rasterizer",
                           "Google SwiftShader", "Mesa X11 swrast"})
    EXPECT_TRUE(isSoftwareRenderer(name)) << name;
  for (const char* name : {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0)",
                           "Mesa Intel(R) UHD Graphics 620 (KBL GT2)",
                           "NVIDIA GeForce GTX 1060/PCIe/SSE2", "WebKit WebGL", ""})
    EXPECT_FALSE(isSoftwareRenderer(name)) << name;
}

// Feeds `frames` frames of `cost` seconds; the frames on which the choice changed.
std::vector<int> feed(AntiAliasChoice& choice, int frames, double cost) {
  std::vector<int> changed;
  for (int i = 0; i < frames; ++i)
    if (choice.addFrame(choice.measuring() ? cost : -1.0)) changed.push_back(i);
  return changed;
}

constexpr double kBudget = 0.0125;
constexpr int kFirstWindow = AntiAliasChoice::kWarmUpFrames + AntiAliasChoice::kWindowFrames;

TEST(AntiAliasChoice, AGpuKeepsMsaaWhileItsFramesFitTheBudget) {
  AntiAliasChoice choice("AMD Radeon RX 6600", kBudget);
  EXPECT_EQ(choice.samples(), 4);
  EXPECT_FALSE(choice.measuring());  // warming up
  EXPECT_TRUE(feed(choice, 2000, 0.004).empty());
  EXPECT_EQ(choice.samples(), 4);
  EXPECT_EQ(choice.describe(), "MSAA 4x (a GPU)");
}

TEST(AntiAliasChoice, AGpuOverTheBudgetDropsMsaaForGood) {
  AntiAliasChoice choice("Mesa Intel(R) HD Graphics", kBudget);
  EXPECT_EQ(feed(choice, kFirstWindow, 0.020), std::vector<int>{kFirstWindow - 1});
  EXPECT_EQ(choice.samples(), 0);
  EXPECT_EQ(choice.describe(),
            "off (MSAA 4x took a median 20.0 ms a frame, over the 12.5 ms budget)");
  EXPECT_FALSE(choice.measuring());
  EXPECT_TRUE(feed(choice, 2000, 0.001).empty());  // cheap frames later do not bring it back
  EXPECT_EQ(choice.samples(), 0);
}

TEST(AntiAliasChoice, TheMedianDecidesNotAFewSlowFrames) {
  AntiAliasChoice choice("AMD Radeon RX 6600", kBudget);
  feed(choice, AntiAliasChoice::kWarmUpFrames, 0.0);
  int changes = 0;
  for (int i = 0; i < AntiAliasChoice::kWindowFrames; ++i)
    changes += choice.addFrame(i % 3 == 0 ? 0.050 : 0.005);  // a third of the frames slow
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(choice.samples(), 4);
}

TEST(AntiAliasChoice, ABattleThatOutgrowsTheBudgetIsCaughtByTheRecheck) {
  AntiAliasChoice choice("AMD Radeon RX 6600", kBudget);
  EXPECT_TRUE(feed(choice, kFirstWindow, 0.006).empty());  // the menu is cheap
  const std::vector<int> changed = feed(choice, 1000, 0.016);
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0], AntiAliasChoice::kRecheckFrames + AntiAliasChoice::kWindowFrames - 1);
  EXPECT_EQ(choice.samples(), 0);
}

TEST(AntiAliasChoice, ASoftwareRendererStartsWithoutAndTriesMsaaOnlyWithTimeToSpare) {
  {
    AntiAliasChoice slow("llvmpipe (LLVM 15.0.6, 256 bits)", kBudget);
    EXPECT_EQ(slow.samples(), 0);
    EXPECT_TRUE(feed(slow, 2000, 0.009).empty());
    EXPECT_EQ(slow.samples(), 0);
    EXPECT_EQ(slow.describe(), "off (a software renderer: 9.0 ms a frame without MSAA)");
  }
  {
    // Cheap without: it tries; MSAA then costs three times that and fits, so it stays.
    AntiAliasChoice fast("llvmpipe (LLVM 15.0.6, 256 bits)", kBudget);
    EXPECT_EQ(feed(fast, kFirstWindow, 0.003), std::vector<int>{kFirstWindow - 1});
    EXPECT_EQ(fast.samples(), 4);
    EXPECT_TRUE(feed(fast, 1000, 0.009).empty());
    EXPECT_EQ(fast.samples(), 4);
  }
  {
    // It tries, MSAA does not fit: off, and it is not tried again.
    AntiAliasChoice tried("llvmpipe (LLVM 15.0.6, 256 bits)", kBudget);
    feed(tried, kFirstWindow, 0.003);
    ASSERT_EQ(tried.samples(), 4);
    EXPECT_EQ(feed(tried, kFirstWindow, 0.014), std::vector<int>{kFirstWindow - 1});
    EXPECT_EQ(tried.samples(), 0);
    EXPECT_TRUE(feed(tried, 2000, 0.001).empty());
    EXPECT_EQ(tried.samples(), 0);
  }
}

TEST(AntiAliasChoice, ThePlayersOwnChoiceStays) {
  for (const bool msaa : {true, false}) {
    AntiAliasChoice choice = AntiAliasChoice::asked(msaa);
    EXPECT_EQ(choice.samples(), msaa ? 4 : 0);
    EXPECT_FALSE(choice.measuring());
    EXPECT_TRUE(feed(choice, 1000, msaa ? 0.5 : 0.0001).empty());
    EXPECT_EQ(choice.describe(), std::string(msaa ? "MSAA 4x" : "off") + " (as asked)");
  }
}

// Feeds `frames` frames whose cost follows the scale they are drawn at; the scales it changed to.
std::vector<float> feedScaled(RenderScaleChoice& choice, int frames, double (*cost)(float)) {
  std::vector<float> changes;
  for (int i = 0; i < frames; ++i)
    if (choice.addFrame(choice.measuring() ? cost(choice.scale()) : -1.0))
      changes.push_back(choice.scale());
  return changes;
}

// Frames that cost by their pixels, as on a software renderer limited by its fill.
double pixels45(float s) { return 0.045 * s * s; }
double pixels14(float s) { return 0.014 * s * s; }
double pixels20(float s) { return 0.020 * s * s; }
double cheap(float) { return 0.002; }
double gpuInBudget(float) { return 0.004; }

constexpr const char* kLlvmpipe = "llvmpipe (LLVM 15.0.6, 256 bits)";
constexpr const char* kGpu = "AMD Radeon RX 6600";

TEST(RenderScaleChoice, StepsByTheMedianFrameAndTheRenderer) {
  struct Case {
    const char* name;
    const char* renderer;
    double (*cost)(float);
    std::vector<float> changes;  // over 3000 frames
    float settled;
  };
  for (const Case& c : {
           // Far over the budget: down a scale at a time, to the smallest.
           Case{"software over budget", kLlvmpipe, pixels45, {0.85f, 0.7f}, 0.7f},
           // Just over at 1, within at 0.85; 1 would not have room to spare: it stays there.
           Case{"software just over", kLlvmpipe, pixels14, {0.85f}, 0.85f},
           Case{"software with room", kLlvmpipe, cheap, {}, 1.0f},
           Case{"GPU within its budget", kGpu, gpuInBudget, {}, 1.0f},
           Case{"GPU over budget", kGpu, pixels20, {0.85f, 0.7f}, 0.7f},
       }) {
    RenderScaleChoice choice(c.renderer, kBudget);
    EXPECT_EQ(choice.scale(), 1.0f) << c.name;
    EXPECT_EQ(feedScaled(choice, 3000, c.cost), c.changes) << c.name;
    EXPECT_EQ(choice.scale(), c.settled) << c.name;
  }
}

TEST(RenderScaleChoice, ASoftwareRendererStepsBackUpWithRoomToSpareAndAGpuDoesNot) {
  RenderScaleChoice software(kLlvmpipe, kBudget);
  EXPECT_EQ(feedScaled(software, 3000, pixels45), (std::vector<float>{0.85f, 0.7f}));
  EXPECT_EQ(software.describe(), "0.7 (a median 32.5 ms a frame at 0.85, over the 12.5 ms budget)");
  EXPECT_EQ(feedScaled(software, 3000, cheap), (std::vector<float>{0.85f, 1.0f}));
  EXPECT_EQ(software.describe(),
            "1 (a software renderer with room to spare: a median 2.0 ms a frame at 0.85)");

  RenderScaleChoice gpu(kGpu, kBudget);
  feedScaled(gpu, 3000, pixels20);
  ASSERT_EQ(gpu.scale(), 0.7f);
  EXPECT_TRUE(feedScaled(gpu, 3000, cheap).empty());
  EXPECT_EQ(gpu.scale(), 0.7f);
}

TEST(RenderScaleChoice, AScaleLeftRightAfterSteppingUpToItIsNotTriedAgain) {
  RenderScaleChoice choice(kLlvmpipe, kBudget);
  feedScaled(choice, 3000, pixels14);
  ASSERT_EQ(choice.scale(), 0.85f);
  // The menu: room to spare, back up to 1; the battle again: over at 1, down.
  EXPECT_EQ(feedScaled(choice, 1000, cheap), std::vector<float>{1.0f});
  EXPECT_EQ(feedScaled(choice, 1000, pixels14), std::vector<float>{0.85f});
  // However cheap the frames get later, it does not swing back to 1.
  EXPECT_TRUE(feedScaled(choice, 5000, cheap).empty());
  EXPECT_EQ(choice.scale(), 0.85f);
}

TEST(RenderScaleChoice, ARestartDropsTheFramesCountedSoFar) {
  RenderScaleChoice choice(kLlvmpipe, kBudget);
  // All but the last frame of the first window over the budget, then a restart: the cheap
  // frames after it decide, and nothing changes.
  feedScaled(choice, RenderScaleChoice::kWarmUpFrames + RenderScaleChoice::kWindowFrames - 1,
             pixels45);
  choice.restart();
  EXPECT_FALSE(choice.measuring());
  EXPECT_TRUE(feedScaled(choice, 3000, cheap).empty());
  EXPECT_EQ(choice.scale(), 1.0f);
}

TEST(RenderScaleChoice, ThePlayersOwnScaleStays) {
  for (const float scale : RenderScaleChoice::kScales) {
    RenderScaleChoice choice = RenderScaleChoice::asked(scale);
    EXPECT_EQ(choice.scale(), scale);
    EXPECT_FALSE(choice.measuring());
    EXPECT_TRUE(feedScaled(choice, 1000, pixels45).empty());
    EXPECT_TRUE(feedScaled(choice, 1000, cheap).empty());
    EXPECT_EQ(choice.scale(), scale);
  }
  EXPECT_EQ(RenderScaleChoice::asked(0.85f).describe(), "0.85 (as asked)");
}

TEST(FrameFigures, MedianP95AndWorst) {
  FrameFigures f;
  EXPECT_EQ(f.count(), 0u);
  EXPECT_EQ(f.median(), 0.0);
  // 90 frames of 16.7 ms, 8 of 25 ms, 2 of 120 ms.
  for (int i = 0; i < 90; ++i) f.add(0.0167);
  for (int i = 0; i < 8; ++i) f.add(0.025);
  f.add(0.120);
  f.add(0.1234);
  EXPECT_EQ(f.count(), 100u);
  EXPECT_NEAR(f.median(), 0.0167, 0.00001);
  EXPECT_NEAR(f.p95(), 0.025, 0.00001);
  EXPECT_DOUBLE_EQ(f.worst(), 0.1234);
}

TEST(FrameFigures, AStallLongerThanTheBinsIsStillTheWorst) {
  FrameFigures f;
  f.add(0.010);
  f.add(3.5);
  EXPECT_DOUBLE_EQ(f.worst(), 3.5);
  EXPECT_NEAR(f.median(), 0.010, 0.00001);
  EXPECT_GE(f.p95(), 0.999);
}

}  // namespace
}  // namespace render
