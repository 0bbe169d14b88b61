#include "control/captain_fade.h"

#include <algorithm>

#include "actors/cannon.h"
#include "actors/enemy_npc.h"
#include "actors/player_npc.h"
#include "core/ui_manager.h"
#include "level/spawner.h"
#include "platform/engine/mesh_renderer.h"
#include "platform/engine/world.h"

namespace game {

bool CaptainFade::faint() const {
  if (!uiManager || !spawner || !spawner->currentCannon) return false;
  if (EnemyNpc::EnemyOnRaft || PlayerNpc::remainingHp <= 0 || UIManager::endLevel) return false;
  return uiManager->trackMouse || spawner->currentCannon->isFired;
}

void CaptainFade::onLateFrame() {
  if (!opacity) return;
  const float goal = faint() ? kFaint : 1.0f;
  const float step = world().time().deltaTime * (1.0f - kFaint) / kFadeSeconds;
  if (opacity->value < goal)
    opacity->value = std::min(goal, opacity->value + step);
  else
    opacity->value = std::max(goal, opacity->value - step);
}

}  // namespace game
