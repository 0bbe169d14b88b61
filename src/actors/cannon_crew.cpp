// Crew guns on the player's ship: they pick a soldier of the level and fire the automatic shot.
#include "actors/cannon_crew.h"

#include <vector>

#include "actors/enemy_cannon.h"
#include "actors/enemy_npc.h"
#include "actors/player_npc.h"
#include "actors/scratch_list.h"
#include "core/ui_manager.h"
#include "level/spawner.h"
#include "platform/node.h"
#include "platform/random.h"
#include "platform/ref.h"
#include "platform/tween.h"
#include "platform/world.h"

namespace game {

using platform::Ref;
using platform::Sequence;

namespace {

constexpr float kInitDelay = 0.5f;
constexpr float kFirstLoopDelay = 2.5f;
constexpr float kLoopGapMin = 3.5f;
constexpr float kLoopGapMax = 6.0f;
constexpr float kUpScatterLow = -1.0f;
constexpr float kUpScatterHigh = 2.0f;
constexpr int kPickOdds = 10;  // each live soldier in turn: one chance in ten to be the target

}  // namespace

using autogun::callLater;
using autogun::gunOf;

void CannonCrew::onBegin() { callLater(*this, kInitDelay, &CannonCrew::init); }

void CannonCrew::init() { callLater(*this, kFirstLoopDelay, &CannonCrew::keepFiring); }

void CannonCrew::keepFiring() {
  if (PlayerNpc::remainingHp > 0 && UIManager::startGame) {
    if (EnemyNpc* target = getRandomEnemyNpc()) fire(*target);
  }
  // Between battles and with nobody to shoot at the loop simply waits for the next round.
  callLater(*this, platform::random().range(kLoopGapMin, kLoopGapMax), &CannonCrew::keepFiring);
}

void CannonCrew::fire(EnemyNpc& n) {
  autogun::fire(*spawner, gunOf(*this), n.node().position(), kUpScatterLow, kUpScatterHigh,
                spawner->cannonClip,
                platform::bind(Ref<CannonCrew>(this), [](CannonCrew& c) { c.resetCannonball(); }));
}

void CannonCrew::resetCannonball() { autogun::land(*spawner, gunOf(*this)); }

EnemyNpc* CannonCrew::getRandomEnemyNpc() {
  // In the level's order; a soldier holds no soldiers, so his body parts need no search.
  ScratchList<EnemyNpc> soldiers;
  spawner->levelWorld().findComponents(*soldiers,
                                       platform::SearchOptions{.skipInsideMatches = true});
  EnemyNpc* last = nullptr;
  for (EnemyNpc* s : *soldiers) {
    if (s->isDead) continue;
    if (platform::random().range(0, kPickOdds) == 0) return s;
    last = s;
  }
  return last;
}

}  // namespace game
