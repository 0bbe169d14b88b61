#include "platform/physics/trajectory_preview.h"

#include <algorithm>

#include "platform/engine/node.h"
#include "platform/engine/world.h"
#include "platform/physics/physics.h"

namespace platform {

TrajectoryPreview& TrajectoryPreview::setAccuracy(float accuracy) {
  accuracy_ = std::clamp(accuracy, 0.0f, kMaxAccuracy);
  return *this;
}

TrajectoryPreview& TrajectoryPreview::setIterationLimit(int limit) {
  iterationLimit_ = std::max(0, limit);
  // The longest path there can be (start, every step, a hit point): aiming never grows it.
  path_.reserve(static_cast<size_t>(iterationLimit_) + 2);
  return *this;
}

TrajectoryPreview& TrajectoryPreview::setLineWidth(float width) {
  lineWidth_ = std::max(0.0f, width);
  return *this;
}

TrajectoryPreview& TrajectoryPreview::setDrawOnPredict(bool draw) {
  drawOnPredict_ = draw;
  return *this;
}

TrajectoryPreview& TrajectoryPreview::setDisplayTime(float seconds) {
  displayTime_ = std::max(0.0f, seconds);
  return *this;
}

void TrajectoryPreview::predict(const Vec3& start, const Vec3& velocity, const Vec3& gravity,
                                float drag) {
  const PhysicsWorld& physics = world().service<PhysicsWorld>();
  const float dt = stepTime();
  const float keep = std::max(0.0f, 1.0f - drag * dt);
  // The whole flight first, as if nothing stood in its way; then the first collider along it.
  path_.clear();
  path_.push_back(start);
  Vec3 p = start;
  Vec3 v = velocity;
  for (int i = 0; i < iterationLimit_; ++i) {
    v += gravity * dt;
    v *= keep;
    Vec3 next = p + v * dt;
    const bool drowned = next.y < kWaterHeight;
    // Colliders under the water are never reached: the segment ends at the surface.
    if (drowned)
      next = p.y > kWaterHeight ? lerpExact(p, next, (p.y - kWaterHeight) / (p.y - next.y)) : p;
    if (drowned && next == p) break;
    path_.push_back(next);
    if (drowned) break;
    p = next;
  }
  if (auto hit = physics.castPath(path_, &node())) {
    path_.resize(hit->segment + 1);
    path_.push_back(hit->hit.point);
  }
  if (drawOnPredict_) show();
}

bool TrajectoryPreview::visible() const { return world().time().unscaledTime < visibleUntil_; }

void TrajectoryPreview::show() { visibleUntil_ = world().time().unscaledTime + displayTime_; }

void TrajectoryPreview::hide() { visibleUntil_ = -1.0; }

}  // namespace platform
