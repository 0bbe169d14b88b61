// Ground marks: the flat things the renderer lays on the water or a deck so that the world
// sits on it: blob shadows under figures and hulls, the wakes of moving hulls, and the ring
// where the aiming line ends.
//
// Contract
// - A FlatMark is a quad on a horizontal plane: centre, and the half-extent vectors of its two
//   sides (both horizontal). Its colour is premultiplied; its shape is one the particle shader
//   knows (kSoftBlob: a soft round disc, kRing: an annulus).
// - landingRing(path) is the ring at the path's last point, lifted just over what it met; none
//   for a path of fewer than two points.
// - blobShadow(...) is a dark soft disc at height y, its sides the footprint's half extents
//   grown a little, so that the shadow shows round the thing that casts it.
// - hullShadow(...) is the shadow a floating hull casts on the water; a sunk hull casts none.
// - Wakes keeps, per key (a node's sequence), the trail its footprint left while it moved. The
//   renderer calls begin(now) once a frame, track() for each footprint it draws and end() to
//   forget keys not tracked whose trail has faded. It only reads what it is given: the world's
//   state is never written. marks() are the trail's foam quads, fading with age.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/engine/math.h"

namespace render {

struct FlatMark {
  platform::Vec3 centre;
  platform::Vec3 halfX, halfZ;
  platform::Vec4 colour;
  float shape;
};

constexpr float kSoftBlob = 0.0f;
constexpr float kRing = 3.0f;
/// Marks float this far over the surface they lie on, out of its depth.
constexpr float kMarkLift = 0.04f;

std::optional<FlatMark> landingRing(const std::vector<platform::Vec3>& path);

FlatMark blobShadow(const platform::Vec3& centre, float y, const platform::Vec3& halfX,
                    const platform::Vec3& halfZ);

/// A hull's shadow on the water at height waterY: blobShadow's disc while the footprint's
/// centre floats, no deeper than kHullDraft under the surface (a ship's hull sits that deep);
/// fading as a sinking hull goes on down, and none once it is kHullGone under, sunk out of sight.
constexpr float kHullDraft = 0.6f;
constexpr float kHullGone = 1.2f;
std::optional<FlatMark> hullShadow(const platform::Vec3& centre, float waterY,
                                   const platform::Vec3& halfX, const platform::Vec3& halfZ);

class Wakes {
 public:
  static constexpr double kLifetime = 1.8;  // seconds a patch of foam stays
  static constexpr float kSpacing = 0.7f;   // metres the hull moves between patches
  static constexpr size_t kMaxPatches = 24;

  void begin(double now);
  /// stern: the middle of the footprint's back edge on the water; side: its half width vector.
  void track(uint64_t key, const platform::Vec3& stern, const platform::Vec3& side);
  void end();
  const std::vector<FlatMark>& marks() const { return marks_; }
  size_t trails() const { return trails_.size(); }

 private:
  struct Patch {
    platform::Vec3 at, side;
    double born;
  };
  struct Trail {
    std::vector<Patch> patches;
    platform::Vec3 last{0.0f};
    bool seen = false;
    bool started = false;
  };
  std::unordered_map<uint64_t, Trail> trails_;
  std::vector<FlatMark> marks_;
  double now_ = 0.0;
};

}  // namespace render
