// BattleFeed: what the play screen says about the battle's course: the praise's word, what a shot
// earned and how many it felled, how much of the battle is left and, in a duel, the boarders
// left and the strikes queued.
//
// Contract
// - One instance in the scene. It watches the game and drives its own elements only: it writes
//   no game state, draws from no game random stream, logs nothing and starts no tween. The one
//   game operation it calls is the binding the content asks of it: the money popup's flight to
//   the counter (Cannon::dragPopupMoneyTopRight), kFlightDelay of game time after the popup
//   appeared, so that the flight lands as the popup's rise ends.
// - Praise: while the praise image is shown, praiseWord reads the word of the set its sprite
//   comes from ("Good!", "Awesome!", "Perfect!").
// - Money: from the frame the popup appears until it is hidden (its arrival at the counter), the
//   popup reads "+N", N the money paid since the frame before it appeared; meanwhile the counter
//   the player sees (moneyShown) keeps the money from before, and takes the game's counter
//   (txtBanknote, drawn clear) again once the popup is gone.
// - Multi-kill: a shot of the player's cannon (from fire until the ball is back) that felled two
//   soldiers or more (first falls, as the cannon counts kills) shows the call-out "xN" with its
//   word for kCalloutSeconds.
// - Progress: while the level panel is shown at sea, the soldiers standing of all met in this
//   battle (standing plus felled since it began; before it begins, those standing), counted
//   every kCountSeconds and in the frame of a kill; the panel hides while there is nobody to
//   count. Its caption adds the ships still to come on open sea and at the guard coast.
// - Duel: while boarders stand on the vehicle and the captain lives, the boarders left standing
//   there and one pip per queued strike (UIManager::swordHitCnt, up to the pips there are).
// - Animations run on unscaled frame time, and stand still when reduce motion is on.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/math.h"

namespace platform {
class Image;
class Label;
class Node;
class RectElement;
struct Sprite;
}  // namespace platform

namespace game {

class EnemyNpc;
class Spawner;
class UIManager;

class BattleFeed : public platform::Component {
 public:
  static constexpr float kFlightDelay = 0.2f;  // the rise's 1 s less the flight's 0.8 s
  static constexpr float kCalloutSeconds = 1.4f;
  static constexpr float kCountSeconds = 0.25f;
  static constexpr const char* kGood = "Good!";
  static constexpr const char* kAwesome = "Awesome!";
  static constexpr const char* kPerfect = "Perfect!";

  // --- authored references (filled in by the scene) ---
  UIManager* uiManager = nullptr;
  Spawner* spawner = nullptr;
  platform::Label* praiseWord = nullptr;   // a child of the praise image
  platform::Label* popupAmount = nullptr;  // the popup's "+N"
  platform::Label* moneyShown = nullptr;   // the counter drawn over the game's clear one
  platform::Node* callout = nullptr;       // the multi-kill call-out: its panel
  platform::Label* calloutCount = nullptr;
  platform::Label* calloutWord = nullptr;
  platform::Node* progressPanel = nullptr;
  platform::Label* progressCaption = nullptr;
  platform::Label* progressText = nullptr;
  platform::RectElement* progressFill = nullptr;
  float progressTroughWidth = 0.0f;
  platform::Node* duelPanel = nullptr;
  platform::Label* duelText = nullptr;
  std::vector<platform::Image*> strikePips;
  platform::Vec4 pipOn{1.0f};
  platform::Vec4 pipOff{1.0f};

  void onBegin() override;
  void onLateFrame() override;

  // --- what is shown, for tests and the curious ---
  bool calloutShown() const;
  int lastShotKills() const { return lastShotKills_; }
  int standing() const { return standing_; }
  int met() const { return met_; }
  int shipsToCome() const { return shipsToCome_; }

  /// The call-out's word for a shot that felled `kills` soldiers (two or more).
  static const char* calloutWordFor(int kills);

 private:
  void updatePraise(float dt);
  void updateMoney(float scaledDt);
  void updateCallout(float dt);
  void updateProgress(float dt);
  void updateDuel();
  int countStanding();
  int countShipsToCome();
  static void setText(platform::Label& label, std::string_view text);
  /// Formats up to two numbers into the label's text; nothing changes when it already reads so.
  static void setText(platform::Label& label, const char* format, int a, int b = 0);

  // Praise.
  const platform::Sprite* praiseSprite_ = nullptr;
  float praiseAge_ = 0.0f;
  // Money.
  bool popupUp_ = false;
  bool flightAsked_ = false;
  float popupAge_ = 0.0f;  // game time since the popup appeared
  int32_t moneyBefore_ = 0;
  int32_t lastTmpMoney_ = 0;
  std::string heldMoney_;
  // Shots.
  bool shotOn_ = false;
  int32_t shotKillBase_ = 0;
  int lastShotKills_ = 0;
  float calloutAge_ = -1.0f;  // < 0: not shown
  // Progress.
  bool battleOn_ = false;
  int32_t battleKillBase_ = 0;
  int standing_ = 0;
  int met_ = 0;
  float countClock_ = 0.0f;
  int32_t countedKills_ = 0;
  int shipsToCome_ = 0;
  int shownShipsToCome_ = -1;
  int shownStanding_ = -1;
  int shownMet_ = -1;
  std::vector<EnemyNpc*> soldiers_;
  // Duel.
  int shownBoarders_ = -1;
};

}  // namespace game
