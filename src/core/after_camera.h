// After the camera: a step that runs once a frame right after the camera rig has placed the shown
// camera, so that what is laid over the picture follows the camera of the frame that is drawn.
//
// Contract
// - runAfterCamera(owner, step) chains onto the world's camera-rig stage (making the rig if there
//   is none yet): the rig's update runs first, then owner.step(), every frame from the next one.
//   A destroyed owner's step is skipped. Nothing else about the frame changes.
#pragma once

#include "platform/engine/camera_rig.h"
#include "platform/engine/ref.h"
#include "platform/engine/world.h"

namespace game {

template <class C>
void runAfterCamera(C& owner, void (C::*step)()) {
  platform::World& w = owner.world();
  w.template service<platform::CameraRig>();
  auto before = std::move(w.stages().cameraRig);
  w.stages().cameraRig = [before = std::move(before), self = platform::Ref<C>(owner),
                          step](float dt) {
    if (before) before(dt);
    if (C* c = self.get()) (c->*step)();
  };
}

}  // namespace game
