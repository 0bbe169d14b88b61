// Trajectory preview: the predicted flight of a ball, kept as a path for the renderer to draw.
//
// Contract
// - A component on the ball's node. predict(start, velocity, gravity, drag) steps the flight
//   with dt = 1 − accuracy, the way the physics steps a body: v += g·dt; v *= max(0, 1 − drag·dt);
//   p += v·dt. A ball of the same start, velocity, gravity and drag that the physics flies at
//   that step lands on the same points.
// - The path starts at `start` and ends at the first of: iterationLimit steps; the water (a step
//   that goes below kWaterHeight ends where it crosses that height); the first collider that a
//   step's segment enters, at the point of entry (the colliders of the preview's own node are
//   skipped, and so are colliders that hold the segment's start).
// - With drawOnPredict, each prediction shows the line for displayTime seconds of unscaled time
//   from now: visible() while the world's unscaled time is before visibleUntil(). show() and
//   hide() do it by hand.
// - The path vector is reused: a prediction allocates nothing once it has grown to its length.
//   The flight is worked out whole and then cast against the colliders at once
//   (PhysicsWorld::castPath), which finds what a raycast per step would find.
#pragma once

#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/math.h"

namespace platform {

class TrajectoryPreview final : public Component {
 public:
  static constexpr float kWaterHeight = -4.0f;
  static constexpr float kMaxAccuracy = 0.9999f;

  /// In [0, kMaxAccuracy]; the step is 1 − accuracy seconds.
  float accuracy() const { return accuracy_; }
  TrajectoryPreview& setAccuracy(float accuracy);
  float stepTime() const { return 1.0f - accuracy_; }
  int iterationLimit() const { return iterationLimit_; }
  TrajectoryPreview& setIterationLimit(int limit);
  float lineWidth() const { return lineWidth_; }
  TrajectoryPreview& setLineWidth(float width);
  bool drawOnPredict() const { return drawOnPredict_; }
  TrajectoryPreview& setDrawOnPredict(bool draw);
  /// Seconds of unscaled time a prediction stays on screen.
  float displayTime() const { return displayTime_; }
  TrajectoryPreview& setDisplayTime(float seconds);

  void predict(const Vec3& start, const Vec3& velocity, const Vec3& gravity, float drag);

  /// The last prediction's points, start first.
  const std::vector<Vec3>& path() const { return path_; }
  /// Unscaled world time at which the line disappears.
  double visibleUntil() const { return visibleUntil_; }
  bool visible() const;
  /// Shows the current path for displayTime from now.
  void show();
  void hide();

 private:
  float accuracy_ = 0.98f;
  int iterationLimit_ = 150;
  float lineWidth_ = 0.1f;
  bool drawOnPredict_ = true;
  float displayTime_ = 0.1f;
  double visibleUntil_ = -1.0;
  std::vector<Vec3> path_;
};

}  // namespace platform
