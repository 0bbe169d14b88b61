// Shop cards: what the shop's buy cards and its page buttons tell the player, read from the game.
//
// Contract
// - One instance, on the interface. It only watches and answers: it reads the money, the crews
//   owned, the prices and the capacities, and it drives its own labels and the cards' placement
//   on the screen. It writes no game state, draws from no game random stream, logs nothing and
//   starts no tween: a game with it plays exactly as one without it.
// - A card's press is handed to it twice by the interface: before() just before the game's buy
//   operation runs, after() just after. A press that bought something (the crew owned went up)
//   flashes "Bought!" on the card's note for kBoughtSeconds. A press the game refused shows for
//   kRefusedSeconds why: "Need PRICE, have MONEY" when the money is short, else "Full: N/CAP";
//   and the card shakes sideways for kShakeSeconds, kShakeAmplitude at most, settling back on
//   its place, unless the world's MotionSettings::reduceMotion is set.
// - The page buttons' captions say where a press goes: in the shop (BACK shown) the previous
//   button opens the cannon-crew page ("Cannons") and the next one the sword-crew page
//   ("Swords"); at sea a press that picks a deck slot for a cannon crew reads "Crew slot", one that
//   goes back to the cannon "Aim", and one that goes nowhere (the end of the row) none: the
//   caption's panel (the label's parent) is hidden.
// - Animations run on unscaled frame time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/engine/component.h"
#include "platform/engine/math.h"

namespace platform {
class Label;
class Node;
class RectElement;
}  // namespace platform

namespace game {

class UIManager;

class ShopCards : public platform::Component {
 public:
  enum class Card { Sword, Cannon };
  static constexpr float kBoughtSeconds = 1.0f;
  static constexpr float kRefusedSeconds = 1.8f;
  static constexpr float kShakeSeconds = 0.36f;
  static constexpr float kShakeAmplitude = 16.0f;

  // --- authored references (filled in by the interface) ---
  UIManager* uiManager = nullptr;
  // Each card's note: a node shown while it speaks, and its label.
  platform::Node* swordNote = nullptr;
  platform::Label* swordNoteLabel = nullptr;
  platform::Node* cannonNote = nullptr;
  platform::Label* cannonNoteLabel = nullptr;
  platform::Label* prevCaption = nullptr;
  platform::Label* nextCaption = nullptr;
  // What the sword-crew card sells at: its printed price and the most crew at once.
  int32_t swordPrice = 0;
  size_t swordCapacity = 0;

  /// What a press finds, read before the game's buy operation runs.
  struct Press {
    Card card = Card::Sword;
    int32_t money = 0;
    int32_t price = 0;
    size_t owned = 0;
    size_t capacity = 0;
  };
  Press before(Card card) const;
  void after(const Press& press);

  void onLateFrame() override;

  // --- what is shown, for tests and the curious ---
  bool noteShown(Card card) const;
  const std::string& noteText(Card card) const;
  /// The card's sideways offset from its place, 0 when still.
  float shakeOffset(Card card) const { return side(card).offset; }

 private:
  struct Side {
    float noteLeft = 0.0f;   // seconds the note stays
    float shakeAge = -1.0f;  // seconds into the shake, negative when still
    float offset = 0.0f;
    float homeX = 0.0f;  // the card's anchored x when still
    platform::Vec4 colour{1.0f};
  };
  Side& side(Card card) { return card == Card::Sword ? sword_ : cannon_; }
  const Side& side(Card card) const { return card == Card::Sword ? sword_ : cannon_; }
  platform::RectElement& cardOf(Card card) const;
  platform::Node* noteOf(Card card) const { return card == Card::Sword ? swordNote : cannonNote; }
  platform::Label* noteLabelOf(Card card) const {
    return card == Card::Sword ? swordNoteLabel : cannonNoteLabel;
  }
  size_t owned(Card card) const;
  void update(Card card, float dt, bool calm);
  void updateCaptions();

  Side sword_, cannon_;
  const char* prevShown_ = nullptr;
  const char* nextShown_ = nullptr;
};

}  // namespace game
