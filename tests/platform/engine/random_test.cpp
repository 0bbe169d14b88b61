/*
 * Pins the generator's exact output and checks how its words map onto int and float ranges. Fixed
 * seeds make the statistical checks repeatable. To show that a call drew nothing, a second
 * generator with the same seed is left alone and the next words of both are compared.
 */
#include "platform/engine/random.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <set>
#include <vector>

namespace platform {
namespace {

TEST(RandomTest, SequenceIsPinnedForEverySeed) {
  // Replays and saved seeds depend on these exact numbers; they come from an independent
  // reimplementation of splitmix64 + xoshiro256**.
  struct Case {
    uint64_t seed;
    uint64_t first[3];
  };
  const Case cases[] = {
      {0, {0x99ec5f36cb75f2b4, 0xbf6e1f784956452a, 0x1a5f849d4933e6e0}},
      {0x5eed, {0xef33f17055244b74, 0xe1f591112fb5051b, 0xd8ab05640214863a}},
  };
  for (const Case& c : cases) {
    Random r(c.seed);
    for (uint64_t want : c.first) EXPECT_EQ(r.nextU64(), want) << "seed " << c.seed;
  }
  // Without an argument the sequence is that of seed 0x5eed, the second case above.
  Random defaulted;
  EXPECT_EQ(defaulted.nextU32(), 0xef33f170u);  // the high half of the first word
}

TEST(RandomTest, RangesArePinnedToo) {
  Random ints;
  // The first 32-bit word, 0xef33f170, is about 0.93439 of 2^32: scaled to 100 it gives 93, and
  // over -1 to 1 below it gives about 0.86877.
  for (int want : {93, 88, 84, 97, 68, 52}) EXPECT_EQ(ints.range(0, 100), want);
  Random floats;
  for (float want : {0.86877268f, 0.76530660f, 0.69271915f}) {
    EXPECT_EQ(floats.range(-1.0f, 1.0f), want);
  }
}

TEST(RandomTest, ReseedingRestartsTheSequence) {
  Random a(42);
  std::vector<uint64_t> first;
  for (int i = 0; i < 8; ++i) first.push_back(a.nextU64());
  // Eight words have been drawn by now, so seed must replace the whole state to match the fresh
  // generator.
  a.seed(42);
  Random b(42);
  for (uint64_t want : first) {
    EXPECT_EQ(a.nextU64(), want);
    EXPECT_EQ(b.nextU64(), want);
  }
}

TEST(RandomTest, IntRangeBounds) {
  struct Case {
    int a, b;
  };
  // The widest span, INT_MIN to INT_MAX, is 2^32 - 1 and does not fit an int. A range one wide can
  // return only its lower bound.
  const Case cases[] = {{0, 1},
                        {-5, 5},
                        {INT_MIN, INT_MIN + 1},
                        {INT_MAX - 1, INT_MAX},
                        {INT_MIN, INT_MAX},
                        {-1, INT_MAX},
                        {INT_MIN, 0}};
  Random r(7);
  for (const Case& c : cases) {
    for (int i = 0; i < 2000; ++i) {
      const int v = r.range(c.a, c.b);
      ASSERT_GE(v, c.a) << c.a << ".." << c.b;
      ASSERT_LT(v, c.b) << c.a << ".." << c.b;
    }
  }
}

TEST(RandomTest, FullIntSpanReachesBothHalves) {
  Random r(3);
  bool negative = false, positive = false;
  for (int i = 0; i < 200; ++i) {
    const int v = r.range(INT_MIN, INT_MAX);
    // Each threshold cuts off roughly the outer quarter of the int range, so 200 draws should
    // reach both ends.
    negative |= v < -(1 << 30);
    positive |= v > (1 << 30);
  }
  EXPECT_TRUE(negative);
  EXPECT_TRUE(positive);
}

TEST(RandomTest, EmptyIntRangeReturnsLowerBoundWithoutDrawing) {
  // In 32-bit arithmetic INT_MIN - INT_MAX wraps to 1, which would pass for a valid width, so the
  // order of the bounds matters, not just their difference.
  const int cases[][2] = {{5, 5}, {5, 4}, {INT_MAX, INT_MIN}};
  for (const auto& c : cases) {
    Random r(9), untouched(9);
    EXPECT_EQ(r.range(c[0], c[1]), c[0]);
    EXPECT_EQ(r.nextU64(), untouched.nextU64());
  }
}

TEST(RandomTest, SmallIntRangeHitsEveryValueEvenlyAndNeverTheUpperBound) {
  Random r(11);
  int counts[6] = {};
  const int draws = 60000;
  for (int i = 0; i < draws; ++i) {
    const int v = r.range(-2, 4);
    ASSERT_GE(v, -2);
    ASSERT_LT(v, 4);
    // Shifts -2..3 onto indexes 0..5.
    ++counts[v + 2];
  }
  // Seeded, so not flaky; a biased or off-by-one mapping lands far outside +-5%.
  for (int c : counts) {
    // Each value is expected 10000 times, so counts must lie between 9500 and 10500, both
    // excluded.
    EXPECT_GT(c, draws / 6 * 95 / 100);
    EXPECT_LT(c, draws / 6 * 105 / 100);
  }
}

TEST(RandomTest, UnitMappingReachesBothEnds) {
  struct Case {
    float a, b;
  };
  const Case cases[] = {{0.0f, 1.0f}, {-3.5f, 7.25f}, {10.0f, -10.0f}, {1e-3f, 1e30f}};
  for (const Case& c : cases) {
    EXPECT_EQ(Random::mapUnit(0, c.a, c.b), c.a);
    // Unlike the int range, the upper bound is reached, and exactly; the bounds may also run
    // downwards, as in 10 to -10.
    EXPECT_EQ(Random::mapUnit(0xFFFFFFFFu, c.a, c.b), c.b);
    const float mid = Random::mapUnit(0x80000000u, c.a, c.b);
    // 0x80000000 lies just above the middle of the 32-bit range, so the result is only near the
    // midpoint. The tolerance grows with the bounds to suit 1e30.
    EXPECT_NEAR(mid, c.a / 2 + c.b / 2, 1e-6 * (std::abs(c.a) + std::abs(c.b)));
  }
  EXPECT_EQ(Random::mapUnit(123, 2.0f, 2.0f), 2.0f);
}

TEST(RandomTest, FloatRangeStaysInsideAndSpreadsOut) {
  Random r(5);
  std::set<int> tenths;
  for (int i = 0; i < 5000; ++i) {
    const float v = r.range(-1.0f, 1.0f);
    ASSERT_GE(v, -1.0f);
    ASSERT_LE(v, 1.0f);
    tenths.insert(static_cast<int>((v + 1.0f) * 10.0f));
  }
  // Values below 1 fill buckets 0 to 19; exactly 1 would add bucket 20, hence at least 20.
  EXPECT_GE(tenths.size(), 20u);
  Random s(5), untouched(5);
  EXPECT_EQ(s.range(4.0f, 4.0f), 4.0f);
  EXPECT_EQ(s.nextU64(), untouched.nextU64());
}

}  // namespace
}  // namespace platform
