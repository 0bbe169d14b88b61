// Ships: cannonball hits, the crew's last stand at the cannons, and giving a ship up.
#include "actors/ship.h"

#include <vector>

#include "actors/cannon.h"
#include "actors/enemy_cannon.h"
#include "actors/enemy_npc.h"
#include "actors/explosion.h"
#include "actors/player_npc.h"
#include "actors/scratch_list.h"
#include "level/spawner.h"
#include "platform/engine/log.h"
#include "platform/engine/math.h"
#include "platform/engine/node.h"
#include "platform/engine/particle_effect.h"
#include "platform/engine/random.h"
#include "platform/engine/tween.h"
#include "platform/engine/world.h"
#include "platform/physics/physics.h"

namespace game {

namespace {

constexpr float kSplashRadius = 1.5f;
constexpr float kCaptainHitRadius = 1.0f;
constexpr int kCannonHitPoints = 3;  // one gotHitByCannon per point

}  // namespace

int32_t Ship::getNpcCount() {
  // Only counted, and a soldier holds no soldiers: his body parts need no search.
  ScratchList<EnemyNpc> soldiers;
  node().findComponents(*soldiers, platform::SearchOptions{.skipInsideMatches = true});
  int32_t alive = 0;
  for (const EnemyNpc* s : *soldiers)
    if (!s->isDead) ++alive;
  return alive;
}

void Ship::die() {
  if (isDead) return;
  isDead = true;
  world().tweens().killTweens(node());  // the route and the rolling
  spawner->shipBurningEffect->node().setPosition(node().position());
  spawner->shipBurningEffect->play();
}

void Ship::onTriggerContact(platform::Collider& other) {
  platform::Node& ball = other.node();
  if (ball.compareTag(TAG_CANNONBALL)) {
    hitByPlayerBall(ball);
  } else if (ball.compareTag(TAG_ENEMY_CANNONBALL)) {
    hitByEnemyBall(ball);
  }
}

void Ship::hitByPlayerBall(platform::Node& ball) {
  platform::debugLog("Impact ship ", ball.name());
  explodeAtBall(*spawner, ball);

  // Fallen soldiers still aboard are knocked again, and pay again.
  const platform::Vec3 hitPos = ball.position();
  {
    ScratchList<EnemyNpc> soldiers;
    node().findComponents(*soldiers);
    for (EnemyNpc* s : *soldiers)
      if (platform::distance(s->node().position(), hitPos) <= kSplashRadius) s->gotHit(hitPos);
  }

  // A crew down to two per cannon stops launching boats and mans the guns instead.
  if (!crewToCannons) {
    const int32_t alive = getNpcCount();
    ScratchList<EnemyCannon> cannons;
    node().findComponents(*cannons);
    if (alive >= 1 && static_cast<size_t>(alive) <= 2 * cannons->size())
      spawner->crewToCannonsFunc(*this, *cannons);
  }

  spawner->currentCannon->resetCannon();
}

void Ship::hitByEnemyBall(platform::Node& ball) {
  if (PlayerNpc::remainingHp <= 0) return;
  // Enemy ships let their own balls through; only the ship under the player's cannon is hit.
  if (spawner->currentCannon->node().parent() != &node()) return;

  explodeAtBall(*spawner, ball);
  PlayerNpc& captain = *spawner->currentNpc;
  if (platform::distance(captain.node().position(), ball.position()) < kCaptainHitRadius) {
    for (int i = 0; i < kCannonHitPoints; ++i) captain.gotHitByCannon();
    platform::debugLog("Playernpc Impact shipbombed ", node().name());
    const auto& grunts = spawner->maleGruntClips;
    spawner->playSound2(
        grunts[static_cast<size_t>(platform::random().range(0, static_cast<int>(grunts.size())))]);
  }
  // The enemy cannon shows its ball again when the flight ends.
  ball.setActive(false);
}

}  // namespace game
