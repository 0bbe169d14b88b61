// Sword crew in the duel: they take the boarders' blades before the captain and strike the
// first boarder standing.
#include "actors/sword_crew.h"

#include <vector>

#include "actors/cannon.h"
#include "actors/enemy_npc.h"
#include "actors/player_npc.h"
#include "core/ui_manager.h"
#include "level/spawner.h"
#include "platform/engine/animator.h"
#include "platform/engine/audio.h"
#include "platform/engine/node.h"
#include "platform/engine/tween.h"
#include "platform/engine/world.h"

namespace game {

namespace {

constexpr float kRemoveAfterFall = 1.5f;

platform::Node& vehicleOf(const Spawner& spawner) {
  return *spawner.currentCannon->node().parent();
}

}  // namespace

void SwordCrew::gotHit() {
  if (swordHitCnt++ != 1) return;
  isDead = true;
  std::erase(Spawner::swordList, platform::Ref<SwordCrew>(this));
  Spawner::swordCrewCount = static_cast<int32_t>(Spawner::swordList.size());
  animator->play(EnemyNpc::ANIM_FALL[3]);
  world().tweens().play(
      platform::Sequence().appendInterval(kRemoveAfterFall).appendCallback([member = node().ref()] {
        if (platform::Node* n = member.get()) n->destroy();
      }));
  // The loss is owned progress: it is saved at once.
  UIManager::savePersistentStorage();
}

void SwordCrew::onAnimationEvent(std::string_view name) {
  if (name == EnemyNpc::EVENT_SWORD_HIT_MOMENT) {
    swordHitMoment();
  } else if (name == EnemyNpc::EVENT_SWORD_HIT) {
    swordHit();
  }
}

void SwordCrew::swordHitMoment() {
  if (isDead) return;
  spawner->playSound2(spawner->swordHitClip2);
  // The crew keep no target of their own: always the first boarder standing.
  EnemyNpc* target = EnemyNpc::firstStanding(vehicleOf(*spawner));
  if (!target) return;
  if (target->takeSwordStrike()) spawner->playSound(EnemyNpc::randomGrunt(*spawner));
}

void SwordCrew::swordHit() {
  if (EnemyNpc::firstStanding(vehicleOf(*spawner)) && PlayerNpc::remainingHp > 0) return;
  // No boarder left, or the captain is down: the crew stand down.
  animator->play(EnemyNpc::ANIM_IDLE);
  UIManager::swordHitCnt = 0;
  EnemyNpc::EnemyOnRaft = false;
  spawner->currentCannon->npc->setLocalRotation(platform::kIdentity);
  spawner->audioSourceAction->stop();
  spawner->audioSourceAction2->stop();
  spawner->audioSourceAction3->stop();
  spawner->disableSwordCrew();
}

}  // namespace game
