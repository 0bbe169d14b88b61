// CaptainFade: while the player aims and while his ball flies, the captain fades to a faint
// figure, so that the battle shows through him; for everything else he is whole.
//
// Contract
// - Each late frame it eases the captain's Opacity towards kFaint while faint() holds and
//   towards 1 otherwise, over kFadeSeconds for the whole way, in scaled frame time (a frozen game
//   holds it). After a shot has landed he stays faint kLingerSeconds longer, unless a duel, his
//   fall or the battle's end calls for him at once. The cannon is never faded: it stays the
//   thing the player aims.
// - faint(): the player aims (trackMouse) or the ball is in flight (isFired), with no boarder
//   aboard, the captain alive and the battle not over. A duel, the captain's fall, the level's
//   start and its end show him whole.
// - Where he is drawn: beside the breech (`stand`, so that the camera looks past his shoulder)
//   except while boarders are aboard, when he steps onto his own node, the spot the boarders
//   face and swing at; the step takes kStepSeconds.
// - Presentation only: it reads the game's state and writes nothing but the Opacity and the
//   figure's drawn stand it is given.
#pragma once

#include "platform/engine/component.h"

#include "platform/engine/math.h"

namespace platform {
class FigureRig;
class Opacity;
}  // namespace platform

namespace game {

class Spawner;
class UIManager;

class CaptainFade : public platform::Component {
 public:
  static constexpr float kFaint = 0.2f;
  static constexpr float kFadeSeconds = 0.25f;
  // Between shots he stays faint rather than pumping in and out: the reload and the next aim
  // take about this long, and a battle reads best through him all the while.
  static constexpr float kLingerSeconds = 3.0f;
  static constexpr float kStepSeconds = 0.3f;

  UIManager* uiManager = nullptr;
  Spawner* spawner = nullptr;
  platform::Opacity* opacity = nullptr;  // on the captain's node
  platform::FigureRig* rig = nullptr;    // his figure, drawn at `stand` off his node
  platform::Vec3 stand{0.0f};

  /// Whether the captain is to be faint now.
  bool faint() const;
  void onLateFrame() override;

 private:
  float linger_ = 0.0f;
};

}  // namespace game
