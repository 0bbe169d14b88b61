// CannonCrew: a crew-manned cannon bought in the shop and placed on the ship.
//
// Contract
// - Start-up: 0.5 s after onBegin init runs, and 2.5 s later the firing loop starts.
// - The loop comes back every 3.5 to 6 s for the whole process, whatever happens; it shoots only
//   during a battle while the captain lives, and only when the played level holds a live soldier.
//   Boarders on the vehicle are outside the level and never chosen.
// - The shot is the automatic cannons' shared one (autogun, actors/enemy_cannon.h).
#pragma once

#include "platform/engine/component.h"

namespace platform {
class Animator;
class Node;
class ParticleEffect;
}  // namespace platform

namespace game {

class EnemyNpc;
class Spawner;

class CannonCrew : public platform::Component {
 public:
  Spawner* spawner = nullptr;
  platform::Animator* animator = nullptr;
  bool isDead = false;
  platform::Node* cannonball = nullptr;
  platform::ParticleEffect* cannonMuzzleEffect = nullptr;
  platform::ParticleEffect* cannonballSmokeEffect = nullptr;

  void onBegin() override;
  void init();
  void keepFiring();
  /// One shot at the soldier.
  void fire(EnemyNpc& n);
  /// The end of a flight: splash, and the ball back at the muzzle.
  void resetCannonball();
  /// A live soldier of the played level: each one in turn has a one-in-ten chance, and the last
  /// live one seen is the fallback. Nullptr when there is none.
  EnemyNpc* getRandomEnemyNpc();
};

}  // namespace game
