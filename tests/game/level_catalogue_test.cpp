/*
 * Checks the rules that hang on the level number alone, and the spawner's shuffle. The two table
 * suites write the level (and ship) into Spawner's static fields, call setLevelInd() and compare
 * what the spawner then reports with the row. The shuffle tests check the order of the elements
 * and also the shared generator: they seed it, let the code draw, and compare the next raw number
 * with that of a generator that made the expected draws. GameTest resets the game state around
 * every test because those fields are process-wide.
 */
#include <algorithm>

#include "game_fixture.h"
#include "level/spawner.h"
#include "support/case_name.h"

namespace game {
namespace {

using testing::GameTest;

struct KindCase {
  int level;
  const char* kind;
  int levelInd;
};

// PrintToStringParamName() turns this text into the test's name, so it must differ between rows;
// the level alone is enough while no level appears twice.
void PrintTo(const KindCase& c, std::ostream* os) { *os << support::caseName("level", c.level); }

class LevelKinds : public GameTest, public ::testing::WithParamInterface<KindCase> {};

// The first predicate that holds wins, and open sea has no predicate of its own: it is what is
// left over.
const char* kindOf() {
  if (Spawner::isCoastLevel()) return "coast";
  if (Spawner::isInTownLevel()) return "in town";
  if (Spawner::isGuardCoastLevel()) return "guard coast";
  return "open sea";
}

TEST_P(LevelKinds, LastDigitGivesTheKindAndWorld) {
  Spawner spawner;
  Spawner::currentLevel = GetParam().level;
  spawner.setLevelInd();
  EXPECT_STREQ(kindOf(), GetParam().kind);
  EXPECT_EQ(Spawner::levelInd, GetParam().levelInd);
}

// Last digit 3 means coast, 5 in town and 7 guard coast; 103 shows that higher digits do not
// matter. Only the coast rows expect world 1.
INSTANTIATE_TEST_SUITE_P(Table, LevelKinds,
                         ::testing::Values(KindCase{1, "open sea", 0}, KindCase{2, "open sea", 0},
                                           KindCase{4, "open sea", 0}, KindCase{6, "open sea", 0},
                                           KindCase{8, "open sea", 0}, KindCase{9, "open sea", 0},
                                           KindCase{10, "open sea", 0}, KindCase{11, "open sea", 0},
                                           KindCase{3, "coast", 1}, KindCase{13, "coast", 1},
                                           KindCase{103, "coast", 1}, KindCase{5, "in town", 0},
                                           KindCase{15, "in town", 0},
                                           KindCase{7, "guard coast", 0},
                                           KindCase{17, "guard coast", 0}),
                         ::testing::PrintToStringParamName());

struct PlacementCase {
  int level;
  int shipInd;
  platform::Vec3 pos;
  platform::Vec3 euler;
};

void PrintTo(const PlacementCase& c, std::ostream* os) {
  *os << support::caseName("level", c.level, "ship", c.shipInd);
}

class VehiclePlacement : public GameTest, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(VehiclePlacement, FollowsLevelKindAndVehicle) {
  Spawner spawner;
  const auto& c = GetParam();
  Spawner::currentLevel = c.level;
  Spawner::currentShipInd = c.shipInd;
  spawner.setLevelInd();
  EXPECT_EQ(spawner.getPlayerVehiclePos(), c.pos);
  const platform::Quat expected = platform::euler(c.euler);
  // A quaternion and its negative describe the same rotation, so the dot product may come out as 1
  // or -1; its absolute value is compared.
  EXPECT_NEAR(std::abs(glm::dot(spawner.getPlayerVehicleRot(), expected)), 1.0f, 1e-6f);
}

// Owning a ship shifts the position on open sea and coast rows, but not in town or on the guard
// coast.
INSTANTIATE_TEST_SUITE_P(
    Table, VehiclePlacement,
    ::testing::Values(PlacementCase{1, 0, {320.95f, -2.36f, 98.63f}, {0, -90, 0}},
                      PlacementCase{1, 1, {321.7f, -3, 99.03f}, {0, -90, 0}},
                      PlacementCase{3, 0, {91.6f, -2.36f, 49.7f}, {0, 39, 0}},
                      PlacementCase{13, 1, {91.6f, -3, 49.7f}, {0, 39, 0}},
                      PlacementCase{5, 0, {13.13144f, 2.6f, 118.7417f}, {0, 45, 0}},
                      PlacementCase{15, 1, {13.13144f, 2.6f, 118.7417f}, {0, 45, 0}},
                      PlacementCase{7, 0, {54.38f, 0.984f, 86.67f}, {0, -135, 0}},
                      PlacementCase{27, 1, {54.38f, 0.984f, 86.67f}, {0, -135, 0}}),
    ::testing::PrintToStringParamName());

using Shuffle = GameTest;

TEST_F(Shuffle, PermutesInPlaceAndDrawsNMinusOneTimes) {
  Spawner spawner;
  std::vector<int> seen(24, 0);
  std::vector<int> ary{0, 1, 2, 3};
  for (int round = 0; round < 2000; ++round) {
    std::vector<int>& same = spawner.shuffle(ary);
    EXPECT_EQ(&same, &ary);
    std::vector<int> sorted = ary;
    std::sort(sorted.begin(), sorted.end());
    ASSERT_EQ(sorted, (std::vector<int>{0, 1, 2, 3}));
    // Index the permutation to check that all 24 orders come up.
    int code = 0;
    std::vector<int> rest{0, 1, 2, 3};
    for (int i = 0; i < 4; ++i) {
      auto it = std::find(rest.begin(), rest.end(), ary[static_cast<size_t>(i)]);
      // Mixed-radix rank of the permutation, from 0 to 23. For {2, 0, 3, 1} the positions among
      // the remaining values are 2, 0, 1, 0, so code runs 2, 6, 13, 13.
      code = code * (4 - i) + static_cast<int>(it - rest.begin());
      rest.erase(it);
    }
    ++seen[static_cast<size_t>(code)];
  }
  EXPECT_EQ(std::count(seen.begin(), seen.end(), 0), 0);

  // The draws: three for four elements, the same as the generator's own range calls.
  platform::random().seed(99);
  std::vector<int> a{0, 1, 2, 3};
  spawner.shuffle(a);
  const uint32_t afterShuffle = platform::random().nextU32();
  platform::random().seed(99);
  // The last element has nothing left to swap with, so i stops at 2.
  for (int i = 0; i < 3; ++i) platform::random().range(i, 4);
  EXPECT_EQ(platform::random().nextU32(), afterShuffle);
}

TEST_F(Shuffle, ShortArraysAreLeftAloneAndDrawNothing) {
  Spawner spawner;
  platform::random().seed(5);
  std::vector<int> empty;
  std::vector<int> one{7};
  spawner.shuffle(empty);
  spawner.shuffle(one);
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(one, std::vector<int>{7});
  const uint32_t next = platform::random().nextU32();
  platform::random().seed(5);
  EXPECT_EQ(platform::random().nextU32(), next);
}

}  // namespace
}  // namespace game
