#include "platform/engine/math.h"

#include <gtest/gtest.h>

#include "support/case_name.h"

namespace platform {
namespace {

void expectVecNear(const Vec3& a, const Vec3& b, float tol = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

// Angle readings are in [0, 360); compare them modulo 360 so 359.99999 matches 0.
void expectAnglesNear(const Vec3& a, const Vec3& b, float tol = 2e-3f) {
  for (int i = 0; i < 3; ++i) {
    float d = std::fmod(std::abs(a[i] - b[i]), 360.0f);
    EXPECT_LT(std::min(d, 360.0f - d), tol) << "axis " << i << ": " << a[i] << " vs " << b[i];
  }
}

TEST(Euler, ComposesRollThenPitchThenYaw) {
  // Yaw 90 turns forward onto +x; pitch 90 tips forward down; roll 90 tips up onto -x.
  expectVecNear(forward(euler(0, 90, 0)), {1, 0, 0});
  expectVecNear(forward(euler(90, 0, 0)), {0, -1, 0});
  expectVecNear(up(euler(0, 0, 90)), {-1, 0, 0});
  // Roll happens first, in the body frame: after yaw 90 a roll still turns about forward (+x).
  expectVecNear(forward(euler(0, 90, 30)), {1, 0, 0});
  const Quat q = euler(10, 20, 30);
  const Quat composed = euler(0, 20, 0) * euler(10, 0, 0) * euler(0, 0, 30);
  EXPECT_NEAR(std::abs(glm::dot(q, composed)), 1.0f, 1e-6f);
}

struct EulerCase {
  Vec3 in;
  Vec3 reading;
};

void PrintTo(const EulerCase& c, std::ostream* os) {
  *os << support::caseName("x", c.in.x, "y", c.in.y, "z", c.in.z);
}

class EulerReadBack : public ::testing::TestWithParam<EulerCase> {};

TEST_P(EulerReadBack, ReadsTheSameRotationBackInRange) {
  const auto& c = GetParam();
  const Vec3 r = eulerAngles(euler(c.in));
  for (int i = 0; i < 3; ++i) {
    EXPECT_GE(r[i], 0.0f);
    EXPECT_LT(r[i], 360.0f);
  }
  expectAnglesNear(r, c.reading);
  // Whatever the reading, it must name the same rotation.
  EXPECT_NEAR(std::abs(glm::dot(euler(r), euler(c.in))), 1.0f, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(
    Table, EulerReadBack,
    ::testing::Values(EulerCase{{0, 0, 0}, {0, 0, 0}}, EulerCase{{-12, -105, 0}, {348, 255, 0}},
                      EulerCase{{-50, 0, 0}, {310, 0, 0}}, EulerCase{{-1, 180, 0}, {359, 180, 0}},
                      EulerCase{{18, 180, 0}, {18, 180, 0}},
                      EulerCase{{0, -90, -10}, {0, 270, 350}},
                      EulerCase{{0, 309, -8}, {0, 309, 352}}, EulerCase{{10, 20, 30}, {10, 20, 30}},
                      EulerCase{{0, 720.5f, 0}, {0, 0.5f, 0}},
                      // Pitch beyond 90 reads back as the equivalent turned-over rotation.
                      EulerCase{{100, 0, 0}, {80, 180, 180}},
                      // Straight down: yaw and roll fold into yaw.
                      EulerCase{{90, 30, 0}, {90, 30, 0}}),
    ::testing::PrintToStringParamName());

TEST(WrapDegrees, BringsAnglesIntoRange) {
  EXPECT_EQ(wrapDegrees(360.0f), 0.0f);
  EXPECT_EQ(wrapDegrees(-90.0f), 270.0f);
  EXPECT_EQ(wrapDegrees(725.0f), 5.0f);
  EXPECT_LT(wrapDegrees(-1e-7f), 360.0f);
}

TEST(LookAt, FacesTheDirectionWithWorldUpKept) {
  const Quat q = lookRotation({1, 0, 1});
  expectVecNear(forward(q), glm::normalize(Vec3(1, 0, 1)));
  EXPECT_NEAR(right(q).y, 0.0f, 1e-6f);
  EXPECT_GT(up(q).y, 0.0f);
  expectAnglesNear(eulerAngles(q), {0, 45, 0});
  // Looking down and back: yaw 180, pitch 45, no roll.
  expectAnglesNear(eulerAngles(lookRotation({0, -1, -1})), {45, 180, 0});
}

TEST(LookAt, ZeroDirectionKeepsTheRotation) {
  const Quat current = euler(10, 20, 30);
  const Quat kept = lookAt(current, Vec3(0.0f));
  EXPECT_EQ(kept, current);
  // Straight up has no yaw from the direction alone, but must still face it.
  expectVecNear(forward(lookRotation({0, 1, 0})), {0, 1, 0});
}

TEST(VectorEquality, UsesTheGamesTolerance) {
  EXPECT_TRUE(nearlyEqual({1, 2, 3}, {1, 2, 3.000005f}));
  EXPECT_FALSE(nearlyEqual({1, 2, 3}, {1, 2, 3.00002f}));
}

}  // namespace
}  // namespace platform
