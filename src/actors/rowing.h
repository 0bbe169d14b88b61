// Rowing: a rowing boat that carries boarders to the player's vehicle.
//
// Contract
// - Root node: the Rowing and its solid collider; its soldiers are children of the root.
// - The player's ball (TAG_CANNONBALL) colliding with the boat explodes there
//   (rowingExplosionEffect, a single instance, keeps its orientation): the soldiers within 1 of
//   it fall and the cannon is reset. Other bodies are ignored.
// - die() happens once: the boat stops (its tweens are killed) and sinks to world height -4 over
//   3 s with the default ease. It is not removed here.
#pragma once

#include <cstdint>

#include "platform/engine/clock.h"
#include "platform/engine/component.h"

namespace game {

class Spawner;

class Rowing : public platform::Component {
 public:
  Spawner* spawner = nullptr;
  int32_t type = 0;  // 0 small, 1 large: which seating area its soldiers use
  int32_t npcCapacity = 0;
  bool init = false;
  bool isDead = false;
  platform::DateTime lastTauntTime = platform::DateTime::minValue();

  void die();
  /// True at most once per 2.7 s (UTC clock); records the time when it answers true.
  bool checkTauntOk();

  void onCollisionContact(const platform::Collision& collision) override;
};

}  // namespace game
