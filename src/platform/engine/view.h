// View: how the shown camera lays the world onto the canvas, for whoever needs to know where a
// thing appears on the screen (edge markers, labels over figures) without drawing it.
//
// Contract
// - A camera's fieldOfView is the vertical angle of a 9:16 picture (kDesignAspect). A picture
//   taller than that (a phone held upright) keeps the 9:16 picture's width of the world and shows
//   more above and below it; one that is wider keeps the vertical angle. verticalFieldOfView gives
//   the vertical angle actually drawn; the renderer and projectToCanvas both use it, so what is
//   projected is what is drawn.
// - projectToCanvas maps a world point to canvas pixels (origin bottom-left, y up) of a canvas of
//   canvasSize whose aspect is the picture's. `eye` is the point in the camera's frame (+x right,
//   +y up, +z forward); inFront is eye.z > 0. For a point behind the camera `canvas` is not
//   meaningful: use eye's x and y for its direction.
// - onScreen: in front and inside the canvas rect shrunk by `margin` pixels on every side.
// - Pure functions.
#pragma once

#include "platform/engine/camera_rig.h"
#include "platform/engine/math.h"

namespace platform {

inline constexpr float kDesignAspect = 1080.0f / 1920.0f;

/// The vertical field of view, degrees, drawn for a picture of `aspect` (width / height).
float verticalFieldOfView(float designFieldOfView, float aspect);

struct ViewPoint {
  Vec2 canvas{0.0f};
  Vec3 eye{0.0f};
  bool inFront = false;
};

ViewPoint projectToCanvas(const CameraState& camera, const Vec2& canvasSize, const Vec3& world);

bool onScreen(const ViewPoint& p, const Vec2& canvasSize, float margin = 0.0f);

}  // namespace platform
