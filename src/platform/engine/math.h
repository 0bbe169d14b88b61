// Math: vectors and rotations as the game sees them.
//
// Contract
// - Left-handed, y up: +x right, +y up, +z forward; world units are metres.
// - Positions are glm::vec3 (float32); rotations are glm::quat.
// - euler(x, y, z) takes degrees and composes roll about z first, then pitch about x, then yaw
//   about y: q = qy * qx * qz. eulerAngles(q) reads the same three angles back, each in [0, 360).
// - forward = q * (0,0,1), right = q * (1,0,0), up = q * (0,1,0).
// - lookRotation(dir) faces dir with world up kept up; a zero dir yields the identity, and
//   lookAt(current, dir) returns `current` unchanged for a zero dir.
// - Two vectors are equal when length2(a - b) < kVectorEpsilon2 (the game's tolerance).
#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace platform {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;

inline constexpr float kVectorEpsilon2 = 9.9999994e-11f;
inline const Quat kIdentity{1.0f, 0.0f, 0.0f, 0.0f};

Quat euler(float xDeg, float yDeg, float zDeg);
inline Quat euler(const Vec3& deg) { return euler(deg.x, deg.y, deg.z); }
/// The Euler angles (degrees, each in [0, 360)) that euler() turns back into q.
Vec3 eulerAngles(const Quat& q);
/// An angle in degrees brought into [0, 360).
float wrapDegrees(float deg);

inline Vec3 forward(const Quat& q) { return q * Vec3(0, 0, 1); }
inline Vec3 right(const Quat& q) { return q * Vec3(1, 0, 0); }
inline Vec3 up(const Quat& q) { return q * Vec3(0, 1, 0); }

Quat lookRotation(const Vec3& dir, const Vec3& worldUp = Vec3(0, 1, 0));
/// The rotation facing dir, or `current` when dir is (near) zero.
Quat lookAt(const Quat& current, const Vec3& dir);

inline float length2(const Vec3& v) { return glm::dot(v, v); }
inline bool nearlyEqual(const Vec3& a, const Vec3& b) { return length2(a - b) < kVectorEpsilon2; }
inline float distance(const Vec3& a, const Vec3& b) { return glm::length(a - b); }

/// Linear interpolation exact at both ends (t = 0 gives a, t = 1 gives b).
template <class T>
T lerpExact(const T& a, const T& b, float t) {
  if (t <= 0.0f) return a;
  if (t >= 1.0f) return b;
  return a * (1.0f - t) + b * t;
}

}  // namespace platform
