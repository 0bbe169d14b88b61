// ReloadGauge: a ring over the cannon that fills while the ball is out and pops with a click when
// the cannon is loaded again; a press or release it refuses shakes it with a dull knock.
//
// Contract
// - One instance in the scene. It only watches: it reads the player's cannon (isFired), the
//   battle flags, the shown camera's state and the canvas size, and it drives its own interface
//   elements and its own two audio sources. It writes no game state, draws from no game random
//   stream, logs nothing and starts no tween. The game's rules stay: a finger held through the
//   reload gets the aim line when the cannon is ready, and a release during it fires nothing.
// - The ring is shown while a battle is on at sea (startGame, not endLevel, not halted, the
//   captain alive, no duel, the main camera shown) and the ball is out, and for kPopSeconds after
//   the cannon is ready. It stands kRingLift canvas pixels above the muzzle's projection, kept
//   inside the canvas (Canvas::referenceSize, read each frame).
// - How long a reload takes is not known until the ball comes back: the fill is the game time
//   since the shot over kTypicalFlightSeconds, held at kMostBeforeReady until the cannon is
//   ready, when it snaps full, pops (grows and fades) and the ready click plays.
// - notePress and noteRelease are called by the touch area with each press and release, before
//   the game has them. One that the game takes while the ball is out (not halted, not after the
//   battle, at sea, no placement slot, no duel) is refused: the ring flashes for
//   kRefuseSeconds, shakes unless reduce motion is on, and the "not yet" knock plays.
// - It runs once a frame right after the camera rig's update (runAfterCamera), so that the ring
//   follows the camera of the frame that is drawn.
// - Animations run on unscaled frame time; the fill on scaled game time, as the ball flies.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "platform/engine/component.h"
#include "platform/engine/math.h"

namespace platform {
struct AudioClip;
class AudioSource;
class Canvas;
class Image;
class Node;
class RectElement;
struct Sprite;
}  // namespace platform

namespace game {

class Spawner;
class UIManager;

class ReloadGauge : public platform::Component {
 public:
  static constexpr size_t kFillSteps = 24;
  static constexpr float kTypicalFlightSeconds = 1.6f;
  static constexpr float kMostBeforeReady = 0.92f;
  static constexpr float kPopSeconds = 0.3f;
  static constexpr float kPopGrowth = 0.45f;
  static constexpr float kRefuseSeconds = 0.35f;
  static constexpr float kShakePixels = 16.0f;
  static constexpr float kRingLift = 150.0f;
  static constexpr float kEdgeMargin = 80.0f;

  // --- authored references (filled in by the scene) ---
  Spawner* spawner = nullptr;
  UIManager* uiManager = nullptr;
  platform::Canvas* canvas = nullptr;
  platform::Node* ring = nullptr;  // the group: the track and the fill are its children
  platform::RectElement* ringRect = nullptr;
  platform::Image* track = nullptr;
  platform::Image* fillImage = nullptr;
  std::array<std::shared_ptr<const platform::Sprite>, kFillSteps + 1> fills{};  // 0 empty
  platform::AudioSource* readySource = nullptr;
  platform::AudioSource* refuseSource = nullptr;
  std::shared_ptr<const platform::AudioClip> readyClip;
  std::shared_ptr<const platform::AudioClip> refuseClip;
  platform::Vec4 loadingColour{1.0f, 0.78f, 0.3f, 1.0f};
  platform::Vec4 readyColour{0.45f, 0.9f, 0.4f, 1.0f};
  platform::Vec4 refuseColour{0.95f, 0.25f, 0.2f, 1.0f};

  void onBegin() override;
  /// The frame's work, after the camera is placed.
  void afterCamera();

  void notePress() { noteTouch(); }
  void noteRelease() { noteTouch(); }

  // --- what is shown, for tests and the curious ---
  bool shown() const;
  /// The part of the ring filled, 0 to 1.
  float fill() const { return fill_; }
  /// 1 at a refusal, falling to 0 over kRefuseSeconds.
  float refusal() const { return refusal_; }
  /// 1 when the cannon is ready again, falling to 0 over kPopSeconds.
  float pop() const { return pop_; }
  int readyClicks() const { return readyClicks_; }
  int refusals() const { return refusals_; }

 private:
  void noteTouch();
  bool inPlay() const;

  bool wasFired_ = false;
  bool pendingRefusal_ = false;
  float elapsed_ = 0.0f;
  float fill_ = 0.0f;
  float refusal_ = 0.0f;
  float pop_ = 0.0f;
  float shakeClock_ = 0.0f;
  int readyClicks_ = 0;
  int refusals_ = 0;
};

}  // namespace game
