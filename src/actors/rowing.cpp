// Boats: cannonball hits, sinking, and the pace of their crews' taunts.
#include "actors/rowing.h"

#include <vector>

#include "actors/cannon.h"
#include "actors/enemy_npc.h"
#include "actors/explosion.h"
#include "actors/scratch_list.h"
#include "level/spawner.h"
#include "platform/engine/math.h"
#include "platform/engine/node.h"
#include "platform/engine/particle_effect.h"
#include "platform/engine/tween.h"
#include "platform/engine/world.h"
#include "platform/physics/physics.h"

namespace game {

namespace {

constexpr float kSplashRadius = 1.0f;  // a boat is small: only the nearest rowers fall
constexpr float kSinkHeight = -4.0f;
constexpr float kSinkSeconds = 3.0f;
constexpr int64_t kTauntGapMs = 2700;

}  // namespace

void Rowing::die() {
  if (isDead) return;
  isDead = true;
  // Must come before the sink tween starts: that one runs on the same node and would be killed
  // too.
  world().tweens().killTweens(node());  // the rowing and turning
  world().tweens().play(platform::Tween::moveY(node(), kSinkHeight, kSinkSeconds));
}

bool Rowing::checkTauntOk() {
  const platform::DateTime now = world().clock().nowUtc();
  // A refusal leaves lastTauntTime alone, so frequent asking does not push the next taunt back:
  // after a yes at 0 ms, 2699 is refused and 2700 accepted. The minValue start lets the first call
  // through.
  if ((now - lastTauntTime).wholeMilliseconds() < kTauntGapMs) return false;
  lastTauntTime = now;
  return true;
}

void Rowing::onCollisionContact(const platform::Collision& collision) {
  platform::Node& ball = *collision.node;
  if (!ball.compareTag(TAG_CANNONBALL)) return;

  const platform::Vec3 hitPos = ball.position();
  spawner->rowingExplosionEffect->node().setPosition(hitPos);
  spawner->rowingExplosionEffect->play();
  playExplosionClip(*spawner);

  ScratchList<EnemyNpc> soldiers;
  node().findComponents(*soldiers);
  // Exactly 1.0 away still counts. isDead is not checked, so a fallen soldier in range is knocked
  // again and pays again.
  for (EnemyNpc* s : *soldiers)
    if (platform::distance(s->node().position(), hitPos) <= kSplashRadius) s->gotHit(hitPos);

  // Reached on every ball hit, even when no soldier was in range or the boat is already sinking.
  spawner->currentCannon->resetCannon();
}

}  // namespace game
