/*
 * Computes the flat quads laid on water or decks, without any GL calls. Shadows and the landing
 * ring are worked out afresh from their arguments, while Wakes carries trails from frame to frame.
 * Within a frame, begin() sets the time and clears the marks, track() adds foam patches and end()
 * drops old ones and turns the rest into quads.
 */
#include "render/ground_marks.h"

#include <algorithm>
#include <glm/geometric.hpp>

namespace render {

using platform::Vec3;
using platform::Vec4;

std::optional<FlatMark> landingRing(const std::vector<Vec3>& path) {
  if (path.size() < 2) return std::nullopt;
  constexpr float kRadius = 1.25f;
  // The ring is lifted 0.08, above wakes at 0.06 and shadows at 0.04, so overlapping marks do not
  // share a depth.
  return FlatMark{path.back() + Vec3(0.0f, kMarkLift * 2.0f, 0.0f), Vec3(kRadius, 0.0f, 0.0f),
                  Vec3(0.0f, 0.0f, kRadius), Vec4(1.0f, 0.82f, 0.25f, 1.0f), kRing};
}

FlatMark blobShadow(const Vec3& centre, float y, const Vec3& halfX, const Vec3& halfZ) {
  // The soft disc fades from 55% of its radius: grown so that its dark middle fills the
  // footprint.
  constexpr float kGrow = 1.45f;
  // Dropping the y parts keeps the shadow level when the hull or figure tilts.
  const Vec3 flatX(halfX.x, 0.0f, halfX.z), flatZ(halfZ.x, 0.0f, halfZ.z);
  return {Vec3(centre.x, y + kMarkLift, centre.z), flatX * kGrow, flatZ * kGrow,
          Vec4(0.0f, 0.0f, 0.0f, 0.5f), kSoftBlob};
}

std::optional<FlatMark> hullShadow(const Vec3& centre, float waterY, const Vec3& halfX,
                                   const Vec3& halfZ) {
  const float depth = waterY - centre.y;
  if (depth >= kHullGone) return std::nullopt;
  FlatMark m = blobShadow(centre, waterY, halfX, halfZ);
  // Premultiplied colour fades by scaling all four components: at depth 0.9 the factor is 0.3 /
  // 0.6 = 0.5, so alpha falls from 0.5 to 0.25.
  if (depth > kHullDraft) m.colour *= (kHullGone - depth) / (kHullGone - kHullDraft);
  return m;
}

void Wakes::begin(double now) {
  now_ = now;
  marks_.clear();
  for (auto& [key, trail] : trails_) trail.seen = false;
}

void Wakes::track(uint64_t key, const Vec3& stern, const Vec3& side) {
  Trail& t = trails_[key];
  t.seen = true;
  // The first sighting only sets the point that distance is measured from; foam needs movement.
  if (!t.started) {
    t.started = true;
    t.last = stern;
    return;
  }
  if (glm::distance(t.last, stern) >= kSpacing) {
    if (t.patches.size() >= kMaxPatches) t.patches.erase(t.patches.begin());
    t.patches.push_back({stern, side, now_});
    // Moves only when a patch is laid, so slow movement adds up over frames until it reaches
    // kSpacing.
    t.last = stern;
  }
}

void Wakes::end() {
  for (auto it = trails_.begin(); it != trails_.end();) {
    Trail& t = it->second;
    t.patches.erase(std::remove_if(t.patches.begin(), t.patches.end(),
                                   [&](const Patch& p) { return now_ - p.born > kLifetime; }),
                    t.patches.end());
    // A hull at rest keeps its trail, and with it the last point, even when its foam is gone.
    if (!t.seen && t.patches.empty()) {
      it = trails_.erase(it);
      continue;
    }
    for (const Patch& p : t.patches) {
      const float age = static_cast<float>((now_ - p.born) / kLifetime);
      // The foam spreads as it fades.
      const float grow = 0.8f + 1.1f * age;
      // Age runs from 0 to 1 here; halfway, the patch is 1.35 times its size at alpha 0.275.
      const float a = 0.55f * (1.0f - age);
      const Vec3 along = glm::normalize(glm::cross(p.side, Vec3(0.0f, 1.0f, 0.0f))) * 0.9f;
      marks_.push_back({p.at + Vec3(0.0f, kMarkLift * 1.5f, 0.0f), p.side * grow, along * grow,
                        Vec4(Vec3(0.92f, 0.96f, 1.0f) * a, a), kSoftBlob});
    }
    ++it;
  }
}

}  // namespace render
