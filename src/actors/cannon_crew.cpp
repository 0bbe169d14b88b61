// Crew guns on the player's ship: they pick a soldier of the level and fire the automatic shot.
#include "actors/cannon_crew.h"

#include "actors/enemy_cannon.h"
#include "actors/enemy_npc.h"
#include "actors/player_npc.h"
#include "core/ui_manager.h"
#include "level/spawner.h"
#include "platform/engine/node.h"
#include "platform/engine/random.h"
#include "platform/engine/ref.h"
#include "platform/engine/tween.h"
#include "platform/engine/world.h"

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

// The draws for each live soldier under `n` in turn, in the order of a search for soldiers
// (active nodes, depth first, none inside a soldier: his body parts hold none), until one is
// picked. The walk stops there, so a pick early in the level spares the rest of the crowd.
static EnemyNpc* pickSoldier(platform::Node& n, EnemyNpc*& last) {
  if (!n.activeSelf()) return nullptr;
  bool soldier = false;
  for (const auto& c : n.components())
    if (EnemyNpc* s = platform::detail::componentCast<EnemyNpc>(c.get())) {
      soldier = true;
      if (s->isDead) continue;
      if (platform::random().range(0, kPickOdds) == 0) return s;
      last = s;
    }
  if (soldier) return nullptr;
  for (platform::Node* child : n.children())
    if (EnemyNpc* s = pickSoldier(*child, last)) return s;
  return nullptr;
}

EnemyNpc* CannonCrew::getRandomEnemyNpc() {
  EnemyNpc* last = nullptr;
  if (EnemyNpc* s = pickSoldier(spawner->levelWorld(), last)) return s;
  return last;
}

}  // namespace game
