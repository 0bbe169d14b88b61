/*
 * Passes a soldier's first fall to the current cannon; without one the flag stays clear for a
 * later fall.
 */
#include "actors/fall_report.h"

#include "actors/cannon.h"
#include "actors/enemy_npc.h"
#include "level/spawner.h"

namespace game {

void FallReport::onAnimationEvent(std::string_view name) {
  if (name != EVENT_FALLEN || reported_ || !npc || !npc->spawner) return;
  Cannon* cannon = npc->spawner->currentCannon;
  if (!cannon) return;
  reported_ = true;
  cannon->killNpc(npc);
}

}  // namespace game
