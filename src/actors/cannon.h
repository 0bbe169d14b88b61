// Cannon: the player's cannon, which fires the one reusable cannonball as a physics body.
//
// Contract
// - Ready: the ball is attached and kinematic, isFired clear. In flight: isFired set, the ball
//   flies under physics. fire leads from ready to in flight; resetCannon from any state to ready.
// - The cannon lives for the whole process; levels come and go around it, and the vehicle it
//   sits on (its parent node) changes with the level kind and the upgrade.
// - A shot from a vehicle whose name contains "Raft" rocks it in four steps; nothing stops a
//   chain, and each chain stays on the node it started on.
// - killNpc picks its praise sprite from praiseLooks, never from the game's generator.
// - The popup's flight starts from where the popup stands when it is asked to fly, whatever
//   tween moved it before (its rise may still run under the flight and write its height first).
#pragma once

#include <cstdint>

#include "platform/engine/component.h"
#include "platform/engine/random.h"

namespace platform {
class Node;
}

namespace game {

class EnemyNpc;
class Spawner;

class Cannon : public platform::Component {
 public:
  static constexpr float rotateRaftTime = 0.8f;

  Spawner* spawner = nullptr;
  platform::Node* npc = nullptr;  // the captain's node, a direct child of the cannon node
  bool isDead = false;
  int32_t hitCnt = 0;
  bool playerControlled = true;
  int32_t killCnt = 0;
  bool isFired = false;
  /// Which praise sprite of a set is shown: a look, drawn from this stream of its own so that the
  /// game's random draws stay what they are. Fixed seed: headless runs repeat.
  platform::Random praiseLooks{kPraiseLooksSeed};
  static constexpr uint64_t kPraiseLooksSeed = 0x9a15e5eedull;

  void fire();
  void resetCannon();
  void rotateRaft2();
  void rotateRaft3();
  void rotateRaft4();
  void gotHit();
  void killNpc(EnemyNpc* p);
  void dragPopupMoneyTopRight();
  void resetPopupMoneyPos();

 private:
  // Rocking step `step` (0 to 3) of a chain on `vehicle`; its completion runs the next step on
  // the same node, so a chain stays on the vehicle it started on.
  void rockVehicle(platform::Node& vehicle, int step);
};

}  // namespace game
