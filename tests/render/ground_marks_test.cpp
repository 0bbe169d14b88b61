// Ground marks without GL: where the landing ring lies, and how a wake grows, fades and is
// forgotten.
#include "render/ground_marks.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using platform::Vec3;
using render::FlatMark;
using render::Wakes;

TEST(GroundMarks, TheRingLiesFlatJustOverThePathsLastPoint) {
  EXPECT_FALSE(render::landingRing({}));
  EXPECT_FALSE(render::landingRing({Vec3(1.0f)}));
  const auto ring = render::landingRing({Vec3(0.0f), Vec3(2.0f, -1.0f, 5.0f)});
  ASSERT_TRUE(ring);
  EXPECT_EQ(ring->shape, render::kRing);
  EXPECT_NEAR(ring->centre.x, 2.0f, 1e-6f);
  EXPECT_NEAR(ring->centre.z, 5.0f, 1e-6f);
  EXPECT_GT(ring->centre.y, -1.0f);
  EXPECT_LT(ring->centre.y, -0.8f);
  EXPECT_EQ(ring->halfX.y, 0.0f);
  EXPECT_EQ(ring->halfZ.y, 0.0f);
}

TEST(GroundMarks, AShadowLiesAtTheHeightItIsGivenWhateverTheTilt) {
  const FlatMark m =
      render::blobShadow({1.0f, 3.0f, 2.0f}, -2.5f, {1.0f, 0.3f, 0.0f}, {0.0f, -0.2f, 2.0f});
  EXPECT_NEAR(m.centre.y, -2.5f + render::kMarkLift, 1e-6f);
  EXPECT_EQ(m.halfX.y, 0.0f);
  EXPECT_EQ(m.halfZ.y, 0.0f);
  EXPECT_GT(m.halfZ.z, 2.0f);  // grown past the footprint, so that it shows round the hull
  EXPECT_EQ(m.colour.x, 0.0f);
  EXPECT_GT(m.colour.w, 0.0f);
}

TEST(GroundMarks, AWakeGrowsOnlyWhileTheHullMovesAndFadesAway) {
  Wakes wakes;
  const Vec3 side(1.0f, 0.0f, 0.0f);
  const auto frame = [&](double now, float z) {
    wakes.begin(now);
    wakes.track(7, {0.0f, 0.0f, z}, side);
    wakes.end();
    return wakes.marks();
  };
  EXPECT_TRUE(frame(0.0, 0.0f).empty());  // the first sight only remembers where it was
  EXPECT_TRUE(frame(0.1, 0.0f).empty());  // standing still leaves nothing
  EXPECT_EQ(frame(0.2, 1.0f).size(), 1u);
  EXPECT_EQ(frame(0.3, 2.0f).size(), 2u);
  const std::vector<FlatMark> young = frame(0.4, 2.0f);
  ASSERT_EQ(young.size(), 2u);
  const std::vector<FlatMark> older = frame(1.2, 2.0f);
  ASSERT_EQ(older.size(), 2u);
  EXPECT_LT(older[0].colour.w, young[0].colour.w);
  // Long after, nothing is left; a hull no longer tracked is forgotten once its foam is gone.
  EXPECT_TRUE(frame(0.3 + Wakes::kLifetime + 0.1, 2.0f).empty());
  wakes.begin(10.0);
  wakes.end();
  EXPECT_EQ(wakes.trails(), 0u);
}

// A hull's shadow by how deep its footprint lies: a floating boat or raft and a ship sitting
// low cast it whole; a sinking boat's fades as it goes down, and a sunk one's is gone.
TEST(GroundMarks, AHullsShadowFadesAsItSinksAndASunkHullCastsNone) {
  constexpr float kWater = -2.5f;
  const Vec3 halfX(1.0f, 0.0f, 0.0f), halfZ(0.0f, 0.0f, 2.0f);
  const auto shadowAt = [&](float y) {
    return render::hullShadow({4.0f, y, 7.0f}, kWater, halfX, halfZ);
  };
  const FlatMark whole = render::blobShadow({4.0f, -2.2f, 7.0f}, kWater, halfX, halfZ);
  struct Case {
    float y;     // the footprint's centre
    bool whole;  // the full shadow
    bool none;   // no shadow at all
  };
  for (const Case c : {Case{-2.15f, true, false},  // a small boat rowing
                       Case{-2.36f, true, false},  // the raft
                       Case{-3.0f, true, false},   // a ship, its footprint under the surface
                       Case{-3.4f, false, false},  // a boat on its way down
                       Case{-3.95f, false, true},  // a small boat sunk
                       Case{-6.0f, false, true}}) {
    const auto m = shadowAt(c.y);
    ASSERT_EQ(m.has_value(), !c.none) << c.y;
    if (!m) continue;
    EXPECT_NEAR(m->centre.y, kWater + render::kMarkLift, 1e-6f) << c.y;
    EXPECT_EQ(m->halfZ, whole.halfZ) << c.y;
    if (c.whole) {
      EXPECT_EQ(m->colour, whole.colour) << c.y;
    } else {
      EXPECT_GT(m->colour.w, 0.0f) << c.y;
      EXPECT_LT(m->colour.w, whole.colour.w) << c.y;
    }
  }
  // All the way down the shadow only grows fainter.
  float last = whole.colour.w;
  for (float y = -2.2f; y > -4.0f; y -= 0.05f) {
    const auto m = shadowAt(y);
    const float a = m ? m->colour.w : 0.0f;
    EXPECT_LE(a, last + 1e-6f) << y;
    last = a;
  }
  EXPECT_EQ(last, 0.0f);
}

}  // namespace
