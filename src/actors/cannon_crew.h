// CannonCrew: a crew-manned cannon bought in the shop and placed on the ship.
#pragma once

#include "platform/component.h"

namespace platform {
class Animator;
class Node;
class ParticleEffect;
}  // namespace platform

namespace game {

class Spawner;

class CannonCrew : public platform::Component {
 public:
  Spawner* spawner = nullptr;
  platform::Animator* animator = nullptr;
  bool isDead = false;
  platform::Node* cannonball = nullptr;
  platform::ParticleEffect* cannonMuzzleEffect = nullptr;
  platform::ParticleEffect* cannonballSmokeEffect = nullptr;
};

}  // namespace game
