// The captain: hit points lost to enemy balls and blades, his death, and his side of the duel.
#include "actors/player_npc.h"

#include <vector>

#include "actors/cannon.h"
#include "actors/enemy_npc.h"
#include "actors/explosion.h"
#include "actors/scratch_list.h"
#include "actors/sword_crew.h"
#include "core/ui_manager.h"
#include "level/spawner.h"
#include "platform/engine/animator.h"
#include "platform/engine/audio.h"
#include "platform/engine/log.h"
#include "platform/engine/node.h"
#include "platform/physics/physics.h"

namespace game {

using platform::debugLog;

namespace {

platform::Node& vehicleOf(const Spawner& spawner) {
  return *spawner.currentCannon->node().parent();
}

void stopActionSounds(Spawner& spawner) {
  spawner.audioSourceAction->stop();
  spawner.audioSourceAction2->stop();
  spawner.audioSourceAction3->stop();
}

}  // namespace

void PlayerNpc::loseHitPoint() {
  // Only the call that takes him from 1 to 0 kills him; later hits go below 0 quietly.
  if (remainingHp-- == 1) die();
}

void PlayerNpc::gotHitByCannon() { loseHitPoint(); }

void PlayerNpc::gotHitBySword() {
  // The duel ended with the captain's fall: a blade that lands later costs nobody anything.
  if (remainingHp <= 0) return;
  if (!Spawner::swordList.empty()) {
    // The crew shield the captain, hidden or not.
    if (SwordCrew* first = Spawner::swordList.front().get()) first->gotHit();
    return;
  }
  loseHitPoint();
}

void PlayerNpc::die() {
  animator->play(EnemyNpc::ANIM_FALL[3]);
  ScratchList<EnemyNpc> soldiers;
  node().parent()->parent()->findComponents(*soldiers);
  for (EnemyNpc* s : *soldiers)
    if (!s->isDead) s->animator->play(EnemyNpc::ANIM_IDLE);
  spawner->uiManager->setPlayCont();
}

void PlayerNpc::onTriggerContact(platform::Collider& other) {
  platform::Node& ball = other.node();
  debugLog("Playernpc ", ball.name());
  if (remainingHp <= 0 || !ball.compareTag(TAG_ENEMY_CANNONBALL)) return;
  debugLog("Playernpc Impact playerbombed ", node().name());
  for (int i = 0; i < 3; ++i) gotHitByCannon();
  spawner->playSound2(EnemyNpc::randomGrunt(*spawner));
  explodeAtBall(*spawner, ball);
  // Its cannon shows it again when the flight is over.
  ball.setActive(false);
}

void PlayerNpc::onAnimationEvent(std::string_view name) {
  if (name == EnemyNpc::EVENT_SWORD_HIT_MOMENT) {
    swordHitMoment();
  } else if (name == EnemyNpc::EVENT_SWORD_HIT) {
    swordHit();
  } else if (name == EnemyNpc::EVENT_PAUSE_ANIM) {
    pauseAnim();
  }
}

void PlayerNpc::swordHitMoment() {
  Spawner::shopTaptaptap = false;
  EnemyNpc* target = UIManager::swordHitNpc.get();
  if (target && !target->isDead) spawner->playSound2(spawner->swordHitClip1);
  --UIManager::swordHitCnt;
  debugLog("swordHitMoment ", UIManager::swordHitCnt);

  if (!target || target->isDead) {
    target = EnemyNpc::firstStanding(vehicleOf(*spawner));
    UIManager::swordHitNpc = target;
    if (!target) return;
  }
  if (target->takeSwordStrike()) {
    UIManager::swordHitNpc = {};
    spawner->playSound(EnemyNpc::randomGrunt(*spawner));
  }
}

void PlayerNpc::swordHit() {
  // With strikes pending the looping swing simply goes on.
  if (UIManager::swordHitCnt == 0) animator->play(EnemyNpc::ANIM_IDLE);
  if (!UIManager::swordHitNpc)
    UIManager::swordHitNpc = EnemyNpc::firstStanding(vehicleOf(*spawner));
  if (UIManager::swordHitNpc) return;

  // Nobody left standing: the duel is won.
  UIManager::swordHitCnt = 0;
  animator->play(EnemyNpc::ANIM_IDLE);
  EnemyNpc::EnemyOnRaft = false;
  spawner->disableSwordCrew();
  spawner->currentCannon->npc->setLocalRotation(platform::kIdentity);
  sword->setActive(false);
  stopActionSounds(*spawner);
}

void PlayerNpc::pauseAnim() {
  // The release sets the speed back; without an aim the lift plays through.
  if (spawner->uiManager->trackMouse) animator->setSpeed(0.0f);
}

}  // namespace game
