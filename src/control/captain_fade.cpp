/*
 * Moves two independent things in the late frame, the figure's drawn spot and the node's opacity,
 * and skips either one whose pointer is null. faint() refills the linger countdown and calledFor()
 * empties it, so the fade follows linger_ rather than faint() itself.
 */
#include "control/captain_fade.h"

#include <algorithm>

#include "actors/cannon.h"
#include "actors/enemy_npc.h"
#include "actors/player_npc.h"
#include "core/ui_manager.h"
#include "level/spawner.h"
#include "platform/engine/figure_rig.h"
#include "platform/engine/mesh_renderer.h"
#include "platform/engine/world.h"

namespace game {

namespace {
bool calledFor() {
  return EnemyNpc::EnemyOnRaft || PlayerNpc::remainingHp <= 0 || UIManager::endLevel;
}
}  // namespace

bool CaptainFade::faint() const {
  if (!uiManager || !spawner || !spawner->currentCannon || calledFor()) return false;
  return uiManager->trackMouse || spawner->currentCannon->isFired;
}

void CaptainFade::onLateFrame() {
  const float dt = world().time().deltaTime;
  if (rig) {
    // In a duel he stands where the boarders strike; otherwise beside the breech.
    const platform::Vec3 goal = EnemyNpc::EnemyOnRaft ? platform::Vec3(0.0f) : stand;
    const platform::Vec3 left = goal - rig->stand;
    // The speed is taken from the whole way between the two spots, so the length of stand does not
    // change the time: a dt of 0.03 covers a tenth of it.
    const float reach = glm::length(stand) * dt / kStepSeconds;
    const float far = glm::length(left);
    rig->stand = far <= reach || far == 0.0f ? goal : rig->stand + left * (reach / far);
  }
  if (!opacity) return;
  if (faint())
    linger_ = kLingerSeconds;
  else if (calledFor())
    linger_ = 0.0f;
  else
    linger_ = std::max(0.0f, linger_ - dt);
  const float goal = linger_ > 0.0f ? kFaint : 1.0f;
  // With these constants the rate is 3.2 a second, so a frame of 0.05 s moves the opacity by 0.16.
  const float step = dt * (1.0f - kFaint) / kFadeSeconds;
  if (opacity->value < goal)
    opacity->value = std::min(goal, opacity->value + step);
  else
    opacity->value = std::max(goal, opacity->value - step);
}

}  // namespace game
