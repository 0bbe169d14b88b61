// Pointer aiming and sword taps: a drag aims the cannon, a release fires it, and while a boarder
// stands on the vehicle each release is a sword strike for the captain.
#include <vector>

#include "actors/cannon.h"
#include "actors/enemy_npc.h"
#include "actors/player_npc.h"
#include "core/ui_manager.h"
#include "level/spawner.h"
#include "platform/engine/animator.h"
#include "platform/engine/camera_rig.h"
#include "platform/engine/input.h"
#include "platform/engine/log.h"
#include "platform/engine/node.h"
#include "platform/engine/tween.h"
#include "platform/engine/world.h"

namespace game {

using platform::debugLog;
using platform::Vec3;

namespace {

constexpr float kPixelsPerDegree = 15.0f;
constexpr float kPitchMin = -30.0f, kPitchMax = 30.0f;
constexpr float kYawMin = 230.0f, kYawMax = 310.0f;
constexpr const char* kTrackPointer = "TrackPointer";

float captainHeight() {
  if (Spawner::isInTownLevel()) return 2.7934f;
  if (Spawner::isGuardCoastLevel()) return 1.104f;
  return Spawner::currentShipInd == 1 ? -0.6766f : -1.19f;
}

Vec3 pointerPosition(platform::World& world) {
  const platform::Vec2 p = world.service<platform::PointerInput>().position();
  return {p.x, p.y, 0.0f};
}

}  // namespace

void UIManager::pointerDown() {
  // A touch in the moment before the first level is laid out would start a battle on a world
  // that the level load then resets.
  if (!levelLoaded) return;
  if (haltUIManager || endLevel || EnemyNpc::EnemyOnRaft ||
      !spawner->virtualCamera->node().activeSelf() || Spawner::cannonCrewCamInd != 0)
    return;
  spawner->currentNpc->animator->play(EnemyNpc::ANIM_LIFT);
  trackMouse = true;
  lastPosition = pointerPosition(world());

  const Vec3 aim = spawner->currentCannon->node().localEulerAngles();
  startEulerY = aim.y;
  startEulerX = aim.x > 300.0f ? aim.x - 360.0f : aim.x;

  startGameFunc();
  startRoutine(kTrackPointer, TrackPointer());
}

platform::RoutineStep UIManager::TrackPointer() {
  return [this, remembered = Vec3(0.0f)]() mutable {
    if (!world().playing()) return false;
    const Vec3 now = pointerPosition(world());
    if (!platform::nearlyEqual(now, remembered)) {
      pointerMove();
      remembered = now;
    }
    return true;
  };
}

void UIManager::pointerMove() {
  if (!trackMouse || EnemyNpc::EnemyOnRaft) return;
  const Vec3 now = pointerPosition(world());
  mouseDistanceX = now.x - lastPosition.x;
  mouseDistanceY = now.y - lastPosition.y;
  // Always from the press values and the whole displacement, so a drag past a limit holds there
  // until it comes back inside.
  const float pitch =
      glm::clamp(startEulerX - mouseDistanceY / kPixelsPerDegree, kPitchMin, kPitchMax);
  const float yaw = glm::clamp(startEulerY + mouseDistanceX / kPixelsPerDegree, kYawMin, kYawMax);
  spawner->currentCannon->node().setLocalEulerAngles({pitch, yaw, 0.0f});

  platform::Node& captain = *spawner->currentCannon->npc;
  const Vec3 at = captain.position();
  captain.setPosition({at.x, captainHeight(), at.z});
  captain.setRotation(platform::euler(0.0f, captain.eulerAngles().y, 0.0f));
}

void UIManager::pointerUp() {
  if (!levelLoaded) return;  // no cannon to fire before there is a level
  debugLog("pointerUp a ", haltUIManager, " ", endLevel);
  if (haltUIManager || endLevel) return;
  const bool atSea = spawner->virtualCamera->node().activeSelf();
  debugLog("pointerUp b ", !atSea, " ", Spawner::cannonCrewCamInd);
  if (!atSea || Spawner::cannonCrewCamInd != 0) return;
  debugLog("pointerUp c ", EnemyNpc::EnemyOnRaft);

  if (EnemyNpc::EnemyOnRaft) {
    debugLog("pointerUp d ", swordHitCnt);
    if (swordHitCnt == 0) spawner->currentNpc->animator->play(EnemyNpc::ANIM_SWORD);
    ++swordHitCnt;
    debugLog("pointerUp e ");
    if (!swordHitNpc) {
      debugLog("pointerUp f ");
      std::vector<EnemyNpc*> boarders;
      spawner->currentCannon->node().parent()->findComponents(boarders);
      for (EnemyNpc* e : boarders) {
        if (!e->isDead) {
          swordHitNpc = e;
          break;
        }
      }
    }
    debugLog("pointerUp g ");
    return;
  }

  debugLog("pointerUp h ");
  spawner->currentNpc->animator->setSpeed(2.0f);
  trackMouse = false;
  mouseDistanceX = 0.0f;
  mouseDistanceY = 0.0f;
  stopRoutine(kTrackPointer);
  // The shot goes off in the tween manager's next update, not inside the release.
  const platform::Ref<Cannon> cannon(spawner->currentCannon);
  world().tweens().play(
      platform::Sequence().appendCallback(platform::bind(cannon, [](Cannon& c) { c.fire(); })));
}

void UIManager::cancelPointer() {
  spawner->currentNpc->animator->setSpeed(2.0f);
  trackMouse = false;
  mouseDistanceX = 0.0f;
  mouseDistanceY = 0.0f;
  stopRoutine(kTrackPointer);
}

}  // namespace game
