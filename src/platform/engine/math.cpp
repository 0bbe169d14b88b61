#include "platform/engine/math.h"

#include <cmath>

namespace platform {

namespace {
constexpr float kDegToRad = 0.017453292519943295f;
constexpr float kRadToDeg = 57.29577951308232f;

Quat axisAngle(float deg, const Vec3& axis) {
  const float half = deg * kDegToRad * 0.5f;
  const float s = std::sin(half);
  return Quat(std::cos(half), axis.x * s, axis.y * s, axis.z * s);
}
}  // namespace

Quat euler(float xDeg, float yDeg, float zDeg) {
  return axisAngle(yDeg, {0, 1, 0}) * axisAngle(xDeg, {1, 0, 0}) * axisAngle(zDeg, {0, 0, 1});
}

float wrapDegrees(float deg) {
  float r = std::fmod(deg, 360.0f);
  if (r < 0.0f) r += 360.0f;
  // -tiny + 360 can round to 360 itself.
  if (r >= 360.0f) r = 0.0f;
  return r;
}

Vec3 eulerAngles(const Quat& qIn) {
  const Quat q = glm::normalize(qIn);
  // Rotation matrix columns of q = Ry * Rx * Rz:
  //   forward = (cos x sin y, -sin x, cos x cos y)
  //   right.y = cos x sin z, up.y = cos x cos z
  const Vec3 f = forward(q);
  const Vec3 r = right(q);
  const Vec3 u = up(q);
  const float sx = glm::clamp(-f.y, -1.0f, 1.0f);
  float x, y, z;
  if (std::abs(sx) < 0.9999995f) {
    x = std::asin(sx);
    y = std::atan2(f.x, f.z);
    z = std::atan2(r.y, u.y);
  } else {
    // Looking straight up or down: yaw and roll turn about the same axis; all of it goes to yaw.
    x = sx > 0 ? 1.5707963f : -1.5707963f;
    y = std::atan2(-r.z, r.x);
    z = 0.0f;
  }
  return {wrapDegrees(x * kRadToDeg), wrapDegrees(y * kRadToDeg), wrapDegrees(z * kRadToDeg)};
}

Quat lookRotation(const Vec3& dir, const Vec3& worldUp) {
  if (length2(dir) < kVectorEpsilon2) return kIdentity;
  const Vec3 f = glm::normalize(dir);
  Vec3 r = glm::cross(worldUp, f);
  if (length2(r) < 1e-12f) {
    // Facing straight along world up: any right vector perpendicular to f will do.
    r = glm::cross(Vec3(0, 0, 1), f);
    if (length2(r) < 1e-12f) r = Vec3(1, 0, 0);
  }
  r = glm::normalize(r);
  const Vec3 u = glm::cross(f, r);
  return glm::normalize(glm::quat_cast(glm::mat3(r, u, f)));
}

Quat lookAt(const Quat& current, const Vec3& dir) {
  if (length2(dir) < kVectorEpsilon2) return current;
  return lookRotation(dir);
}

}  // namespace platform
