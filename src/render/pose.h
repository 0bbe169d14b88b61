// Pose: how a figure stands for its animator's state, worked out from the state and clip time.
//
// Contract
// - The game's figures are a node with an Animator and a FigureRig naming their limbs
//   (figure_rig.h). figurePose gives, in the figure node's space, a whole-body transform (bob,
//   lean, tilt about the feet, turn) and rotations of the arms about their shoulders and of the
//   legs about the hips. The sword turns with the right arm.
// - Which motion a state is, and the clip events a pose keys on, come from the rig's table of
//   motions (figure_rig.h), which the scene fills: this file knows no state by name.
// - Pure: the same table, state, time and clip give the same pose. A state not in the table, or
//   no table, stands idle.
// - Falls tilt the whole figure over (variant 0 back, 1 forward, 2 left, 3 right) and stay down
//   once the clip has ended; a lift raises the arms by the clip's pause event and holds them
//   while the animator is held there; sword swings land at the clip's strike event.
#pragma once

#include <string_view>

#include "platform/engine/animator.h"
#include "platform/engine/figure_rig.h"
#include "platform/engine/math.h"

namespace render {

struct FigurePose {
  glm::mat4 body{1.0f};
  platform::Quat armL = platform::kIdentity;
  platform::Quat armR = platform::kIdentity;
  platform::Quat legs = platform::kIdentity;
};

/// motions: the rig's table, or null; seconds: the clip time (Animator::time()); clip: the
/// current state's clip, or null.
FigurePose figurePose(const platform::FigureMotions* motions, std::string_view state, float seconds,
                      const platform::AnimationClip* clip);

/// The animator's current clip, or null before its first play().
const platform::AnimationClip* currentClip(const platform::Animator& animator);

}  // namespace render
