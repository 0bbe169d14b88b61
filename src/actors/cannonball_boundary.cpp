// The boundary volumes around the play area: a missed shot ends there.
#include "actors/cannonball_boundary.h"

#include <vector>

#include "actors/cannon.h"
#include "actors/enemy_npc.h"
#include "actors/explosion.h"
#include "level/spawner.h"
#include "platform/engine/log.h"
#include "platform/engine/math.h"
#include "platform/engine/node.h"
#include "platform/engine/ref.h"
#include "platform/physics/physics.h"

namespace game {

namespace {

constexpr float kSplashRadius = 1.5f;

}  // namespace

void CannonballBoundary::onTriggerContact(platform::Collider& other) {
  platform::Node& ball = other.node();
  if (!ball.compareTag(TAG_CANNONBALL)) return;

  platform::debugLog("Impact cannonball boundary ", node().name(), " ", ball.name());
  explodeAtBall(*spawner, ball);

  // A shot that lands on the shore still knocks down the soldiers standing there.
  const platform::Vec3 hitPos = ball.position();
  const std::vector<platform::Ref<EnemyNpc>> freeSoldiers = Spawner::enemyList;
  for (const auto& ref : freeSoldiers) {
    EnemyNpc* s = ref.get();
    if (s && platform::distance(s->node().position(), hitPos) <= kSplashRadius) s->gotHit(hitPos);
  }

  spawner->currentCannon->resetCannon();
}

}  // namespace game
