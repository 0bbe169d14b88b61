// SwordCrew: a bought crew member who defends the vehicle in sword duels.
//
// Contract
// - Live members are Spawner::swordList, in order of purchase; the first one takes the boarders'
//   blades before the captain does. A member falls on his second hit (swordHitCnt counts the hits
//   of the current duel), leaves the list at once, and his node goes 1.5 s later.
// - His strikes add up with the captain's on each boarder's own count.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/engine/component.h"

namespace platform {
class Animator;
}

namespace game {

class Spawner;

class SwordCrew : public platform::Component {
 public:
  Spawner* spawner = nullptr;
  platform::Animator* animator = nullptr;
  bool isDead = false;
  int32_t swordHitCnt = 0;

  /// A boarder's blade reached him.
  void gotHit();
  /// swordHitMoment and swordHit of his sword animation.
  void onAnimationEvent(std::string_view name) override;
  /// His blade lands on the first standing boarder.
  void swordHitMoment();
  /// His swing ends: the duel is over when no boarder stands or the captain is down.
  void swordHit();
};

}  // namespace game
