// DuelCamera: while boarders stand on the vehicle, the main camera eases back along its view
// (and so up, as it looks down) until the captain, every boarder still standing and the sword
// crew stand inside the picture; when the duel is over it eases in again to exactly the game's
// pose.
//
// Contract
// - It acts after the Finalize stage only, moving the state's position back along the camera's
//   own view axis by its pull-back; the rotation and the field of view stay the game's. With a
//   pull-back of 0 the state is left exactly as the rig made it.
// - While EnemyNpc::EnemyOnRaft is set the pull-back aims at the least distance that puts the feet
//   and the head of every figure of the duel inside a 9:16 picture shrunk to kFrameShare of its
//   width and height (taller or wider pictures show at least as much), and at least kLeastPull;
//   it never passes kMostPull. Without a duel it aims at 0.
// - It moves towards that aim by 1 - exp(-t / kEaseSeconds) of the way, but at least kLeastSpeed
//   and at most kMostSpeed, in unscaled frame time (the win's panel stops the game's clock), and so
//   reaches it exactly. With MotionSettings::reduceMotion it cuts straight to the aim.
// - The figures: the captain (where his figure is drawn), every EnemyNpc among the active
//   descendants of the vehicle that has not fallen and stands within kReach of the captain and
//   kDeckStep of his height (one still in mid-jump from his boat is not yet aboard), every live
//   sword crew member shown.
// - Presentation only: the game reads no camera state (the aim is worked out from the pointer's
//   pixels); the camera's nodes, offsets and tweens stay the game's. Nothing allocates per frame.
#pragma once

#include "platform/engine/camera_rig.h"
#include "platform/engine/math.h"

namespace platform {
class Node;
}

namespace game {

class Spawner;

class DuelCamera : public platform::CameraExtension {
 public:
  static constexpr float kFrameShare = 0.75f;
  static constexpr float kLeastPull = 3.0f;
  static constexpr float kMostPull = 14.0f;
  static constexpr float kEaseSeconds = 0.3f;
  static constexpr float kLeastSpeed = 0.25f;  // metres a second, so that the ease ends,
  static constexpr float kMostSpeed = 5.0f;    // and so that a moment's lurch stays small
  static constexpr float kReach = 4.5f;        // metres about the captain that count as aboard,
  static constexpr float kDeckStep = 0.6f;     // and up or down from his feet
  static constexpr float kFigureHeight = 2.1f;

  Spawner* spawner = nullptr;

  /// How far the camera stands back of the game's pose now, metres.
  float pull() const { return pull_; }
  /// The pull-back that frames the duel from the given game pose (0 without a duel).
  float wanted(const platform::CameraState& pose) const;

  void postStage(platform::VirtualCamera& camera, platform::CameraStage stage,
                 platform::CameraState& state, float dt) override;

 private:
  bool reduced() const;
  float pull_ = 0.0f;
};

}  // namespace game
