// Ship: an enemy ship, or the player's own ship after the upgrade.
//
// Contract
// - Root node: the Ship and its hull trigger; a deck mount node under it carries each
//   EnemyCannon; the soldiers are children of the root.
// - The player's ball (TAG_CANNONBALL) explodes on any ship, dead or not: the soldiers within
//   1.5 of it fall, the last few crew go to the cannons once, and the cannon is reset.
// - An enemy ball (TAG_ENEMY_CANNONBALL) matters only on the player's own ship (the cannon's
//   vehicle) while the captain lives: it explodes, costs 3 hit points within 1 of the captain,
//   and is hidden. Any other contact does nothing.
// - die() happens once: the ship stops (its tweens are killed) and shipBurningEffect, a single
//   instance, moves to it.
#pragma once

#include <cstdint>

#include "platform/engine/component.h"

namespace platform {
class Node;
}

namespace game {

class EnemyNpc;
class Spawner;

class Ship : public platform::Component {
 public:
  Spawner* spawner = nullptr;
  bool isDead = false;
  int32_t shipInd = 0;
  bool crewToCannons = false;

  /// The soldiers in the ship's subtree that have not fallen.
  int32_t getNpcCount();
  void die();

  void onTriggerContact(platform::Collider& other) override;

 private:
  void hitByPlayerBall(platform::Node& ball);
  void hitByEnemyBall(platform::Node& ball);
};

}  // namespace game
