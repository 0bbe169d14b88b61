#include "control/lock_camera_z.h"

namespace game {

namespace {
constexpr float kLockedX = 0.0f;
constexpr float kLockedY = 14.0f;
}  // namespace

void LockCameraZ::postStage(platform::VirtualCamera& /*camera*/, platform::CameraStage stage,
                            platform::CameraState& state, float /*dt*/) {
  // Pinned right after the body places the camera, so the aim already looks from the pinned spot.
  if (stage != platform::CameraStage::Body) return;
  state.position.x = kLockedX;
  state.position.y = kLockedY;
}

}  // namespace game
