// Hud: what the play screen shows and plays on top of the battle, read from the game each frame.
//
// Contract
// - One instance in the scene. It only watches: it reads the battle flags, the level, the
//   captain's hit points, the player's ball and the shared explosion effects, and it drives its
//   own interface elements, its own splash effect and audio source and the main camera's shake.
//   It writes no game state, draws from no game random stream, logs nothing and starts no tween:
//   a game with it plays exactly as one without it.
// - Drag hint: on level 1, from the level load until the player's first press of the process's
//   first battle of that level, a hand drags from the cannon upward and lets go under the caption
//   "Drag to aim, release to fire". The press fades it out (kFadeSeconds); it never comes back,
//   also not when level 1 is replayed.
// - Tap caption: the first time in the process that boarders stand on the vehicle with the tap
//   hint running, "Tap to fight them off!" shows beside it for kTapCaptionSeconds, and fades
//   sooner when the hint stops (the captain's first strike) or the duel ends.
// - Hit points: while the main camera is shown and the level panel is, a bar shows
//   remainingHp (clamped to [0, maxHp]) of maxHp. A drop flashes the bar, pulses the panel and
//   lights a red edge round the screen, stronger for a bigger drop; the lost part lingers as a
//   pale band before it shrinks. A rise (the refill at a level load) is shown at once.
// - Misses: when the fired ball passes down through waterHeight, the splash effect plays at the
//   point where its path met the water and the splash clip plays on the splash source.
// - Blasts: each play of the ship or boat explosion kicks the camera shake by the effect's size
//   over fullBlastSize, less for blasts farther from the camera.
// - Animations run on unscaled frame time.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/engine/component.h"
#include "platform/engine/math.h"

namespace platform {
struct AudioClip;
class AudioSource;
class Image;
class Label;
class Node;
class ParticleEffect;
class RectElement;
}  // namespace platform

namespace game {

class CameraShake;
class Spawner;
class UIManager;

class Hud : public platform::Component {
 public:
  static constexpr float kFadeSeconds = 0.3f;
  static constexpr float kHandCycleSeconds = 2.4f;
  static constexpr float kTapCaptionSeconds = 3.0f;
  static constexpr float kFlashSeconds = 0.3f;
  static constexpr float kEdgeSeconds = 0.6f;
  static constexpr float kLagHoldSeconds = 0.35f;

  // --- authored references (filled in by the scene) ---
  UIManager* uiManager = nullptr;
  Spawner* spawner = nullptr;
  // The drag hint: a group holding the hand and its caption.
  platform::Node* dragHint = nullptr;
  platform::RectElement* dragHand = nullptr;  // its anchored position is the fingertip
  platform::Image* dragHandImage = nullptr;
  platform::Image* dragCaptionPanel = nullptr;
  platform::Label* dragCaption = nullptr;
  platform::Vec2 dragFrom{0.0f};  // the cannon on the screen, where the hand presses
  platform::Vec2 dragTo{0.0f};    // where it lets go
  // The first boarding's caption: a panel holding the label.
  platform::Node* tapCaption = nullptr;
  platform::Image* tapCaptionPanel = nullptr;
  platform::Label* tapCaptionLabel = nullptr;
  // Hit points: the panel, the trough's full width, the lingering band, the fill and the number.
  platform::RectElement* hpPanel = nullptr;
  platform::RectElement* hpLag = nullptr;
  platform::RectElement* hpFill = nullptr;
  platform::Image* hpFillImage = nullptr;
  platform::Label* hpText = nullptr;
  float hpTroughWidth = 0.0f;
  platform::Image* hitEdge = nullptr;  // full screen, red towards its border
  // Misses and blasts.
  platform::ParticleEffect* missSplash = nullptr;
  platform::AudioSource* splashSource = nullptr;
  std::shared_ptr<const platform::AudioClip> splashClip;
  float waterHeight = 0.0f;
  CameraShake* shake = nullptr;
  float fullBlastSize = 1.0f;
  float nearBlastDistance = 1.0f;  // metres from the camera within which a blast shakes fully

  void onBegin() override;
  void onLateFrame() override;

  // --- what is shown, for tests and the curious ---
  bool dragHintShown() const;
  bool tapCaptionShown() const;
  int shownHp() const { return shownHp_; }
  /// 1 at a hit, falling to 0 over kFlashSeconds.
  float hitFlash() const { return flash_; }
  /// The red edge's opacity, 0 when it is off.
  float hitEdgeOpacity() const { return edge_; }

 private:
  void updateDragHint(float dt);
  void updateTapCaption(float dt);
  void updateHitPoints(float dt);
  void watchBall();
  void watchBlasts();
  void kickFor(const platform::ParticleEffect& blast);

  // Drag hint.
  bool pressedOnce_ = false;
  float hintOpacity_ = 0.0f;
  float handClock_ = 0.0f;
  // Tap caption.
  bool tapCaptionUsed_ = false;
  bool tapCaptionOn_ = false;
  float tapCaptionAge_ = 0.0f;
  float tapOpacity_ = 0.0f;
  // Hit points.
  int shownHp_ = -1;
  int shownMax_ = -1;
  float lagFraction_ = 1.0f;
  float lagHold_ = 0.0f;
  float flash_ = 0.0f;
  float edge_ = 0.0f;
  // The ball and the blasts.
  bool ballWasFired_ = false;
  platform::Vec3 ballWas_{0.0f};
  uint64_t shipBlasts_ = 0;
  uint64_t boatBlasts_ = 0;
};

}  // namespace game
