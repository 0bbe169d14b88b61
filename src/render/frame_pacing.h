// Frame pacing: the window's frame cap, its choice of anti-aliasing and its frame figures, as
// plain arithmetic on times the window measures (seconds), so that each can be tested without a
// clock or a display.
//
// Contract
// - FramePacer paces a loop at the display's refresh (60 Hz when the display does not say, or
//   says something outside 20-500 Hz). With vsync off it caps from the first frame. With vsync
//   on it watches the first kProbeFrames intervals between frames (frame(now) after each swap):
//   when their median is under three quarters of the period the swap is not waiting for the
//   display (a virtual X server, a driver that ignores the interval) and it caps from then on.
//   frame(now) returns how long to wait before the next frame: up to the next deadline, which
//   moves one period a frame; a loop that fell more than a period behind starts afresh from now
//   instead of hurrying to catch up. 0 while not capping.
// - AntiAliasChoice picks the window's anti-aliasing from its renderer and measured frame costs
//   (the work of a frame up to the GPU being done, without the wait for the display). A GPU
//   starts with 4x MSAA; a software renderer (llvmpipe, softpipe, swrast, SwiftShader, ...)
//   without. After each start or switch the first kWarmUpFrames are not counted (new targets,
//   first use of the shaders), then frames are counted kWindowFrames at a time:
//   - with MSAA, a window whose median cost is over the budget turns it off, for good;
//   - without, on a software renderer that has not tried it, a window whose median is under
//     kTryShare of the budget tries MSAA (4 samples take about three times the frame there);
//     one over it keeps it off for good.
//   While MSAA is on it keeps measuring a window every kRecheckFrames frames, since a battle
//   costs more than the menu it starts from. addFrame is called for every frame in play;
//   measuring() says whether the next one is counted (the caller then waits for the GPU to time
//   it; an uncounted frame's figure is ignored). describe() names the mode and why.
//   AntiAliasChoice::asked(msaa) is the player's own choice: it measures nothing and stays.
// - RenderScaleChoice picks the share of the window's size the 3D scene is drawn at, from the
//   same renderer name and frame costs: one of kScales (1, 0.85, 0.7), starting at 1. After each
//   start or step the first kWarmUpFrames are not counted, then windows of kWindowFrames:
//   - a window whose median is over the budget steps down one scale (on any renderer: a GPU
//     within its budget never changes);
//   - on a software renderer, a window whose median, grown by the larger scale's share of pixels,
//     would still be under kRoomShare of the budget steps back up one scale;
//   - a scale it stepped up to and then left for being over budget is not tried again: the
//     choice settles below it, so that it never swings between two scales.
//   Within the budget, with no room to step up, it measures again kRecheckFrames frames later.
//   measuring() and addFrame() are as for AntiAliasChoice; describe() names the scale and why.
//   restart() drops the frames counted so far and warms up again: the window calls it when the
//   anti-aliasing changed, since those frames no longer say what the scale costs.
//   RenderScaleChoice::asked(scale) is the player's own choice: it measures nothing and stays.
// - FrameFigures collects frame intervals into 10 us bins (up to 1 s; longer ones count as 1 s
//   but the worst is kept exactly): count, median, 95th percentile and worst, allocation-free
//   per frame.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace render {

class FramePacer {
 public:
  static constexpr int kProbeFrames = 30;

  FramePacer(double refreshHz, bool vsync);
  double frame(double now);
  bool capping() const { return capping_; }
  double period() const { return period_; }

 private:
  double period_;
  bool capping_;
  bool started_ = false;
  double last_ = 0.0, deadline_ = 0.0;
  int probed_ = 0;
  std::array<double, kProbeFrames> probe_{};
};

bool isSoftwareRenderer(std::string_view glRenderer);

// What both choices measure with: frame costs gathered kFrames at a time after some frames
// passed over. add() gives the median once a window is full and then gathers the next window at
// once, unless the caller passes over frames first with skip().
class FrameWindow {
 public:
  static constexpr int kFrames = 30;

  explicit FrameWindow(int skip) : skip_(skip) {}
  /// Whether the next frame is gathered.
  bool gathering() const { return skip_ <= 0; }
  /// One frame's cost; the window's median when this frame filled it.
  std::optional<double> add(double seconds);
  /// Drops what was gathered and passes over the next `frames`.
  void skip(int frames) {
    skip_ = frames;
    count_ = 0;
  }

 private:
  int skip_;
  int count_ = 0;
  std::array<double, kFrames> frames_{};
};

class AntiAliasChoice {
 public:
  static constexpr int kWarmUpFrames = 10;
  static constexpr int kWindowFrames = FrameWindow::kFrames;
  static constexpr int kRecheckFrames = 300;
  static constexpr double kTryShare = 0.3;

  AntiAliasChoice(std::string_view glRenderer, double budgetSeconds);
  static AntiAliasChoice asked(bool msaa);
  /// Samples a pixel: 4 or 0.
  int samples() const { return msaa_ ? 4 : 0; }
  bool measuring() const;
  /// One frame's cost; true when the choice changed.
  bool addFrame(double seconds);
  std::string describe() const;

 private:
  double budget_;
  bool software_;
  bool msaa_;
  bool tried_ = false;  // a software renderer tried MSAA once
  bool final_ = false;  // settled for good: nothing more is measured
  FrameWindow window_{kWarmUpFrames};
  std::string why_;
};

class RenderScaleChoice {
 public:
  static constexpr int kWarmUpFrames = 10;
  static constexpr int kWindowFrames = FrameWindow::kFrames;
  static constexpr int kRecheckFrames = 300;
  static constexpr double kRoomShare = 0.7;
  static constexpr std::array<float, 3> kScales{1.0f, 0.85f, 0.7f};

  RenderScaleChoice(std::string_view glRenderer, double budgetSeconds);
  static RenderScaleChoice asked(float scale);
  float scale() const { return kScales[static_cast<size_t>(step_)]; }
  bool measuring() const;
  /// One frame's cost; true when the scale changed.
  bool addFrame(double seconds);
  void restart();
  std::string describe() const;

 private:
  double budget_;
  bool software_;
  bool final_ = false;
  int step_ = 0;         // index into kScales
  int top_ = 0;          // the largest scale still allowed
  bool cameUp_ = false;  // the current scale was reached by stepping up
  FrameWindow window_{kWarmUpFrames};
  std::string why_;
};

class FrameFigures {
 public:
  void add(double seconds);
  uint64_t count() const { return count_; }
  /// Seconds; 0 with no frames.
  double median() const { return quantile(0.5); }
  double p95() const { return quantile(0.95); }
  double worst() const { return worst_; }

 private:
  static constexpr int kBins = 100000;  // 10 us each
  double quantile(double q) const;
  std::array<uint32_t, kBins> bins_{};
  uint64_t count_ = 0;
  double worst_ = 0.0;
};

}  // namespace render
