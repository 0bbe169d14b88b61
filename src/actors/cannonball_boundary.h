// CannonballBoundary: a trigger volume that catches the player's shots that missed.
//
// Contract
// - Only the player's ball (TAG_CANNONBALL) counts; enemy balls pass. The ball explodes where it
//   entered, the free soldiers (Spawner::enemyList) within 1.5 of it fall, and the cannon is
//   reset. Soldiers on ships and boats are not touched.
// - No state of its own.
#pragma once

#include "platform/engine/component.h"

namespace game {

class Spawner;

class CannonballBoundary : public platform::Component {
 public:
  Spawner* spawner = nullptr;

  void onTriggerContact(platform::Collider& other) override;
};

}  // namespace game
