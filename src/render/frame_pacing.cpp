/*
 * Turns times measured by the caller into a wait before the next frame, a choice of MSAA, a render
 * scale and summary figures. FramePacer moves a deadline along by one period a call. The two
 * choices each feed frame costs to a FrameWindow of their own and act on the median of a full
 * window, so one slow frame cannot flip them; while they go on measuring, they then tell the
 * window how many frames to pass over. FrameFigures stands apart and keeps a histogram of
 * intervals.
 */
#include "render/frame_pacing.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace render {

namespace {

// Takes the array by value because nth_element reorders it. count must be from 1 to N; for an even
// count this is the upper of the two middle values, the 16th smallest of 30.
template <size_t N>
double medianOf(std::array<double, N> values, size_t count) {
  const auto mid = values.begin() + static_cast<std::ptrdiff_t>(count / 2);
  std::nth_element(values.begin(), mid, values.begin() + static_cast<std::ptrdiff_t>(count));
  return *mid;
}

std::string ms(double seconds) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f ms", seconds * 1000.0);
  return buf;
}

std::string scaleText(float scale) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%g", static_cast<double>(scale));
  return buf;
}

}  // namespace

FramePacer::FramePacer(double refreshHz, bool vsync)
    : period_(1.0 / (refreshHz >= 20.0 && refreshHz <= 500.0 ? refreshHz : 60.0)),
      capping_(!vsync) {}

double FramePacer::frame(double now) {
  if (!started_) {
    started_ = true;
    last_ = now;
    deadline_ = now + period_;
    return capping_ ? period_ : 0.0;
  }
  if (!capping_) {
    if (probed_ >= kProbeFrames) return 0.0;  // vsync was seen to pace the frames
    probe_[static_cast<size_t>(probed_++)] = now - last_;
    last_ = now;
    // At 60 Hz the limit is 12.5 ms: a median at or above it means the swap is waiting, and from
    // then on every call returns 0 above.
    if (probed_ < kProbeFrames || medianOf(probe_, probe_.size()) >= 0.75 * period_) return 0.0;
    capping_ = true;  // the swap does not wait for the display
    // The shared path below adds one period to this, so the first capped frame waits a whole
    // period.
    deadline_ = now;
  }
  last_ = now;
  deadline_ += period_;
  // A smaller lag is kept: 10 ms late at 60 Hz returns 0 now, and later frames make up the time
  // against the old deadlines.
  if (deadline_ < now - period_) deadline_ = now;  // far behind: no burst of frames to catch up
  return std::max(0.0, deadline_ - now);
}

bool isSoftwareRenderer(std::string_view glRenderer) {
  std::string lower(glRenderer);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* word :
       {"llvmpipe", "softpipe", "swrast", "swiftshader", "software", "microsoft basic render"})
    if (lower.find(word) != std::string::npos) return true;
  return false;
}

AntiAliasChoice::AntiAliasChoice(std::string_view glRenderer, double budgetSeconds)
    : budget_(budgetSeconds), software_(isSoftwareRenderer(glRenderer)), msaa_(!software_) {
  why_ = software_ ? "a software renderer" : "a GPU";
}

AntiAliasChoice AntiAliasChoice::asked(bool msaa) {
  // The zero budget is never compared with anything, since final_ makes addFrame return first.
  AntiAliasChoice c("", 0.0);
  c.msaa_ = msaa;
  c.final_ = true;
  c.why_ = "as asked";
  return c;
}

std::optional<double> FrameWindow::add(double seconds) {
  if (skip_ > 0) {
    --skip_;
    return std::nullopt;
  }
  // count_ stays below kFrames between calls, because a full window resets it before the median is
  // returned; that keeps the index in range.
  frames_[static_cast<size_t>(count_++)] = seconds;
  if (count_ < kFrames) return std::nullopt;
  count_ = 0;
  return medianOf(frames_, frames_.size());
}

bool AntiAliasChoice::measuring() const { return !final_ && window_.gathering(); }

bool AntiAliasChoice::addFrame(double seconds) {
  if (final_) return false;
  const std::optional<double> full = window_.add(seconds);
  if (!full) return false;
  const double median = *full;
  // A software renderer's trial of MSAA also ends here when it proves too slow, and final_ stops
  // it from being tried again.
  if (msaa_ && median > budget_) {
    msaa_ = false;
    final_ = true;
    why_ = "MSAA 4x took a median " + ms(median) + " a frame, over the " + ms(budget_) + " budget";
    return true;
  }
  if (!msaa_ && software_ && !tried_) {
    tried_ = true;
    // With a budget of 16 ms the median must be under 4.8 ms; at about three times the cost, MSAA
    // would then take some 14.4 ms and still fit.
    if (median < kTryShare * budget_) {
      msaa_ = true;
      why_ = "a software renderer with time to spare: " + ms(median) + " a frame without";
      window_.skip(kWarmUpFrames);
      return true;
    }
    final_ = true;
    why_ = "a software renderer: " + ms(median) + " a frame without MSAA";
    return false;
  }
  window_.skip(kRecheckFrames);  // within the budget: look again later
  return false;
}

std::string AntiAliasChoice::describe() const {
  return std::string(msaa_ ? "MSAA 4x" : "off") + " (" + why_ + ")";
}

RenderScaleChoice::RenderScaleChoice(std::string_view glRenderer, double budgetSeconds)
    : budget_(budgetSeconds), software_(isSoftwareRenderer(glRenderer)) {
  why_ = software_ ? "a software renderer, not yet measured" : "a GPU";
}

RenderScaleChoice RenderScaleChoice::asked(float scale) {
  RenderScaleChoice c("", 0.0);
  c.final_ = true;
  c.why_ = "as asked";
  // The match is exact, so a scale that is not in kScales leaves step_ at 0 and draws at full
  // size.
  for (size_t i = 0; i < kScales.size(); ++i)
    if (kScales[i] == scale) c.step_ = c.top_ = static_cast<int>(i);
  return c;
}

bool RenderScaleChoice::measuring() const { return !final_ && window_.gathering(); }

bool RenderScaleChoice::addFrame(double seconds) {
  if (final_) return false;
  const std::optional<double> full = window_.add(seconds);
  if (!full) return false;
  const double median = *full;
  const int last = static_cast<int>(kScales.size()) - 1;
  // At the smallest scale there is nothing left to step down to, so a window over budget falls
  // through to the later recheck.
  if (median > budget_ && step_ < last) {
    // Back down from a scale it had stepped up to: it is not tried again, so that the scene
    // never swings between two sizes as battles and menus come and go.
    if (cameUp_) top_ = step_ + 1;
    // The text must be built before step_ moves, as scale() here has to name the scale being left.
    why_ = "a median " + ms(median) + " a frame at " + scaleText(scale()) + ", over the " +
           ms(budget_) + " budget";
    ++step_;
    cameUp_ = false;
    window_.skip(kWarmUpFrames);
    return true;
  }
  if (software_ && step_ > top_) {
    const double larger = kScales[static_cast<size_t>(step_ - 1)];
    const double now = kScales[static_cast<size_t>(step_)];
    // Cost is taken to grow with the number of pixels. Going from 0.7 to 0.85 multiplies it by
    // 0.7225 / 0.49, about 1.47, so with a 16 ms budget the median must be under roughly 7.6 ms to
    // stay below the 11.2 ms limit.
    const double grown = median * (larger * larger) / (now * now);
    if (grown < kRoomShare * budget_) {
      why_ = "a software renderer with room to spare: a median " + ms(median) + " a frame at " +
             scaleText(static_cast<float>(now));
      --step_;
      cameUp_ = true;
      window_.skip(kWarmUpFrames);
      return true;
    }
  }
  if (median <= budget_ && step_ == 0 && !software_) why_ = "a GPU within the budget";
  window_.skip(kRecheckFrames);
  return false;
}

// Only the measurements are dropped: the current scale and the limit in top_ stay as they are.
void RenderScaleChoice::restart() { window_.skip(kWarmUpFrames); }

std::string RenderScaleChoice::describe() const { return scaleText(scale()) + " (" + why_ + ")"; }

void FrameFigures::add(double seconds) {
  // Written as a negation so that NaN is turned away along with negative times.
  if (!(seconds >= 0.0)) return;
  ++count_;
  worst_ = std::max(worst_, seconds);
  const auto bin = static_cast<long>(seconds * kBins);
  // Intervals of a second or more share the last bin, so quantiles cannot tell them apart.
  ++bins_[static_cast<size_t>(std::clamp(bin, 0L, static_cast<long>(kBins - 1)))];
}

double FrameFigures::quantile(double q) const {
  if (count_ == 0) return 0.0;
  // The smallest bin that holds at least q of the frames, at its middle.
  const auto wanted = static_cast<uint64_t>(std::ceil(q * static_cast<double>(count_)));
  uint64_t seen = 0;
  for (int i = 0; i < kBins; ++i) {
    seen += bins_[static_cast<size_t>(i)];
    if (seen >= std::max<uint64_t>(wanted, 1))
      return std::min((static_cast<double>(i) + 0.5) / kBins, worst_);
  }
  return worst_;
}

}  // namespace render
