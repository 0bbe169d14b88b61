// EnemyCannon: a cannon mounted on an enemy ship, which fires back at the captain.
//
// Contract
// - Its node hangs under a mount node of its ship, so the ship is two levels above it; its ball
//   is a child at the muzzle while idle.
#pragma once

#include "platform/component.h"

namespace platform {
class Node;
class ParticleEffect;
}  // namespace platform

namespace game {

class Ship;

class EnemyCannon : public platform::Component {
 public:
  Ship* ship = nullptr;
  platform::Node* cannonball = nullptr;  // tagged "enemycannonball"
  platform::ParticleEffect* cannonMuzzleEffect = nullptr;
  platform::ParticleEffect* cannonballSmokeEffect = nullptr;
};

}  // namespace game
