// Enemy soldiers: knocked down by the player's balls and by sword strikes; as boarders their
// blades cost the captain (or the sword crew) hit points.
#include "actors/enemy_npc.h"

#include <string>
#include <vector>

#include "actors/explosion.h"
#include "actors/player_npc.h"
#include "actors/scratch_list.h"
#include "core/game_state.h"
#include "core/ui_manager.h"
#include "level/spawner.h"
#include "platform/engine/animator.h"
#include "platform/engine/canvas.h"
#include "platform/engine/log.h"
#include "platform/engine/node.h"
#include "platform/engine/random.h"
#include "platform/engine/tween.h"
#include "platform/engine/world.h"
#include "platform/physics/physics.h"

namespace game {

using platform::Vec3;

namespace {

constexpr float kExplosionForce = 7.0f;
constexpr float kExplosionRadius = 10.0f;
const platform::Vec2 kPopupStart{-140.0f, -280.0f};
constexpr float kPopupEndY = -200.0f;
constexpr float kPopupSeconds = 1.0f;

}  // namespace

void EnemyNpc::gotHit(const Vec3& hitPos) {
  // A run or a jump in progress must not carry him on.
  world().tweens().killTweens(node());
  isDead = true;

  rb->setKinematic(false);
  rb->setVelocity(Vec3(0.0f));
  const float upwards = platform::random().range(1.0f, 1.3f);
  rb->addExplosionForce(kExplosionForce, hitPos, kExplosionRadius, upwards,
                        platform::ForceMode::Force);
  animator->play(ANIM_FALL[platform::random().range(0, 4)]);

  UIManager& ui = *spawner->uiManager;
  platform::RectElement& popup = *ui.popupMoney;
  // One popup at a time: a fall while it rises pays without a second one.
  if (!popup.node().activeSelf()) {
    popup.setAnchoredPosition(kPopupStart);
    popup.node().setActive(true);
    world().tweens().play(platform::anchoredYTween(popup, kPopupEndY, kPopupSeconds)
                              .onComplete(platform::bind(
                                  platform::Ref<platform::RectElement>(popup),
                                  [](platform::RectElement& p) { p.node().setActive(false); })));
  }

  UIManager::tmpMoney = saturatingAdd(UIManager::tmpMoney, 1);
  ui.txtBanknote->setText(
      std::to_string(saturatingAdd(UIManager::totalMoney, UIManager::tmpMoney)));
}

void EnemyNpc::onTriggerContact(platform::Collider& other) {
  // While boarders stand on the vehicle the ball passes through everyone.
  if (isDead || !other.node().compareTag(TAG_CANNONBALL) || EnemyOnRaft) return;
  platform::debugLog("Impact enemyNpc ", node().name());
  Vec3 at = other.node().position();
  at.z += platform::random().range(0.0f, 2.0f);
  gotHit(at);
  spawner->playSound2(randomGrunt(*spawner));
}

void EnemyNpc::onAnimationEvent(std::string_view name) {
  if (name == EVENT_SWORD_HIT_MOMENT) {
    swordHitMoment();
  } else if (name == EVENT_SWORD_HIT) {
    swordHit();
  }
}

void EnemyNpc::swordHitMoment() {
  // A swing already under way lands even if he fell meanwhile; only the clang is left out.
  if (!isDead) spawner->playSound2(spawner->swordHitClip2);
  spawner->currentNpc->gotHitBySword();
}

void EnemyNpc::swordHit() {}

bool EnemyNpc::takeSwordStrike() {
  if (swordHitCnt++ != 1) return false;
  const Vec3 at = node().position();
  const float dx = platform::random().range(-1.0f, 1.0f);
  const float dy = platform::random().range(-1.0f, 0.0f);
  const float dz = platform::random().range(-1.0f, 1.0f);
  gotHit(at + Vec3(dx, dy, dz));
  return true;
}

EnemyNpc* EnemyNpc::firstStanding(platform::Node& vehicle) {
  ScratchList<EnemyNpc> soldiers;
  vehicle.findComponents(*soldiers);
  for (EnemyNpc* s : *soldiers)
    if (!s->isDead) return s;
  return nullptr;
}

const std::shared_ptr<const platform::AudioClip>& EnemyNpc::randomGrunt(const Spawner& spawner) {
  const auto& grunts = spawner.maleGruntClips;
  return grunts[static_cast<size_t>(platform::random().range(0, static_cast<int>(grunts.size())))];
}

}  // namespace game
