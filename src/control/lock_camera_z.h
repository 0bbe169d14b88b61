// LockCameraZ: a camera extension that pins its camera's placed position to x 0 and height 14.
//
// Contract
// - After the position (Body) stage it sets the state's x to 0 and y to 14 and keeps the z the
//   body computed; the aim, noise and finalize stages pass untouched. The frame time is unused.
// - It acts only on the camera whose node carries it, and only while the rig shows that camera.
#pragma once

#include "platform/engine/camera_rig.h"

namespace game {

class LockCameraZ : public platform::CameraExtension {
 public:
  void postStage(platform::VirtualCamera& camera, platform::CameraStage stage,
                 platform::CameraState& state, float dt) override;
};

}  // namespace game
