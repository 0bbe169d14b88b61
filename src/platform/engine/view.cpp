/*
 * Turns a camera's design angle into the angle drawn for a given picture shape, and divides
 * eye-space points by its tangent to get pixels, which the screen test then compares with the
 * canvas bounds.
 */
#include "platform/engine/view.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {
constexpr float kMinFov = 1.0f;
constexpr float kMaxFov = 170.0f;
float radians(float deg) { return deg * 3.14159265358979f / 180.0f; }
float degrees(float rad) { return rad * 180.0f / 3.14159265358979f; }
}  // namespace

float verticalFieldOfView(float designFieldOfView, float aspect) {
  const float fov = std::clamp(designFieldOfView, kMinFov, kMaxFov);
  // Written negated so that a NaN aspect also returns here, as zero and negative ones do, before
  // the division below.
  if (!(aspect > 0.0f) || aspect >= kDesignAspect) return fov;
  // Keep the design picture's horizontal half-angle: tan(h) = tan(v / 2) * kDesignAspect.
  const float halfWidth = std::tan(radians(fov) * 0.5f) * kDesignAspect;
  // For 60 degrees at aspect 0.5: 0.577 * 0.5625 / 0.5 = 0.65, giving about 66 degrees.
  return std::clamp(degrees(2.0f * std::atan(halfWidth / aspect)), kMinFov, kMaxFov);
}

ViewPoint projectToCanvas(const CameraState& camera, const Vec2& canvasSize, const Vec3& world) {
  ViewPoint out;
  // The conjugate undoes the rotation only while the quaternion has unit length.
  out.eye = glm::conjugate(camera.rotation) * (world - camera.position);
  out.inFront = out.eye.z > 0.0f;
  // Returning here leaves canvas at zero but eye filled, and keeps eye.z and the height from
  // dividing by zero.
  if (!out.inFront || canvasSize.y <= 0.0f) return out;
  const float aspect = canvasSize.x / canvasSize.y;
  const float tanHalf = std::tan(radians(verticalFieldOfView(camera.fieldOfView, aspect)) * 0.5f);
  const float ndcX = out.eye.x / (out.eye.z * tanHalf * aspect);
  const float ndcY = out.eye.y / (out.eye.z * tanHalf);
  out.canvas = {(ndcX * 0.5f + 0.5f) * canvasSize.x, (ndcY * 0.5f + 0.5f) * canvasSize.y};
  return out;
}

bool onScreen(const ViewPoint& p, const Vec2& canvasSize, float margin) {
  return p.inFront && p.canvas.x >= margin && p.canvas.x <= canvasSize.x - margin &&
         p.canvas.y >= margin && p.canvas.y <= canvasSize.y - margin;
}

}  // namespace platform
