// PlayerNpc: the captain, the player's figure beside the cannon.
//
// Contract
// - The captain's node is a direct child of the cannon node, so the node two levels above the
//   captain is the vehicle.
// - maxHp and remainingHp are process-wide (one captain per process): maxHp is restored from the
//   saved progress (10 on a first start); remainingHp is refilled at every level load and the
//   battle is lost when it reaches 0.
// - Hit points go below 0 on later hits; the death (fall, boarders idle, the loss shown) happens
//   once, on the hit that takes remainingHp from 1 to 0.
// - Duel: each tap queues one strike (UIManager::swordHitCnt); his looping sword swing lands them
//   one by one on UIManager::swordHitNpc and, at the end of a swing that finds no boarder
//   standing, ends the duel.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/engine/component.h"

namespace platform {
class Animator;
class Collider;
class Node;
}  // namespace platform

namespace game {

class Spawner;

class PlayerNpc : public platform::Component {
 public:
  static int32_t maxHp;
  static int32_t remainingHp;

  Spawner* spawner = nullptr;
  platform::Animator* animator = nullptr;
  platform::Node* sword = nullptr;

  /// One hit point lost to a cannonball; a cannonball hit is three calls.
  void gotHitByCannon();
  /// A boarder's blade: the first sword crew member takes it, else the captain loses a point.
  void gotHitBySword();
  /// An enemy ball reaching the captain costs three hit points.
  void onTriggerContact(platform::Collider& other) override;
  /// swordHitMoment and swordHit of his sword animation, pauseAnim of his lift.
  void onAnimationEvent(std::string_view name) override;
  /// His blade lands: one pending strike is used up on the current boarder.
  void swordHitMoment();
  /// His swing ends: idle when nothing is pending, the duel won when no boarder stands.
  void swordHit();
  /// Holds the lifted pose while the player aims.
  void pauseAnim();

 private:
  void loseHitPoint();
  void die();
};

}  // namespace game
