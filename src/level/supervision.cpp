// The frame supervision of a battle: the aim preview, lost shots, and every 0.8 s the sweep that
// ends empty ships and boats, removes fallen soldiers, lets boat crews taunt and declares the win.
#include <vector>

#include "actors/cannon.h"
#include "actors/enemy_npc.h"
#include "actors/rowing.h"
#include "actors/scratch_list.h"
#include "actors/ship.h"
#include "core/ui_manager.h"
#include "level/spawner.h"
#include "platform/engine/animator.h"
#include "platform/engine/log.h"
#include "platform/engine/node.h"
#include "platform/engine/random.h"
#include "platform/engine/tween.h"
#include "platform/engine/world.h"
#include "platform/physics/physics.h"
#include "platform/physics/trajectory_preview.h"

namespace game {

namespace {

constexpr float kSweepInterval = 0.8f;
constexpr float kSunk = -4.0f;

struct Walk {
  int alive = 0;
  int nodes = 0;
  int lost = 0;
};

// Ships and boats stand in the level or its scenery, never aboard one another and never inside a
// soldier (his body parts hold neither): one walk finds both, and passes over all three without
// looking inside, which spares it the crowds on the decks. Each list is what findComponents with
// skipInsideMatches gives: active nodes only, depth first in child order. Nothing the sweep does
// to the ships before it reaches the boats moves, shows or hides a node (removal waits for the end
// of the frame), so the boats found up front are the ones a later search would find.
void findVessels(platform::Node& n, std::vector<Ship*>& ships, std::vector<Rowing*>& boats) {
  if (!n.activeSelf()) return;
  bool closed = false;
  for (const auto& c : n.components()) {
    platform::Component* p = c.get();
    if (Ship* ship = platform::detail::componentCast<Ship>(p)) {
      ships.push_back(ship);
      closed = true;
    } else if (Rowing* boat = platform::detail::componentCast<Rowing>(p)) {
      boats.push_back(boat);
      closed = true;
    } else if (platform::detail::componentCast<EnemyNpc>(p)) {
      closed = true;
    }
  }
  if (closed) return;
  for (platform::Node* child : n.children()) findVessels(*child, ships, boats);
}

// Counts the living soldiers under `holder` and destroys those that have sunk.
Walk walkSoldiers(platform::Node& holder, std::vector<EnemyNpc*>& soldiers) {
  holder.findComponents(soldiers,
                        platform::SearchOptions{.includeSelf = false, .skipInsideMatches = true});
  Walk w;
  for (EnemyNpc* s : soldiers) {
    ++w.nodes;
    if (!s->isDead) ++w.alive;
    if (s->node().position().y < kSunk) {
      s->node().destroy();
      ++w.lost;
    }
  }
  return w;
}

int millisecondPart(const platform::DateTime& t) {
  const int64_t ms = t.micros / 1000;
  const int64_t part = ms % 1000;
  return static_cast<int>(part < 0 ? part + 1000 : part);
}

}  // namespace

void Spawner::onLateFrame() {
  if (UIManager::haltUIManager || UIManager::endLevel || !UIManager::startGame ||
      currentCannon->isDead)
    return;

  if (!currentCannon->isFired && uiManager->trackMouse) {
    auto* preview = currentCannonball->getComponent<platform::TrajectoryPreview>();
    preview->setDisplayTime(world().time().unscaledDeltaTime);
    preview->predict(currentCannonball->position(), currentCannonball->forward() * trajectoryForce,
                     world().service<platform::PhysicsWorld>().gravity(), 0.0f);
  }

  if (currentCannon->isFired && currentCannonball->position().y < kSunk)
    currentCannon->resetCannon();

  if (shipCheckTimer > kSweepInterval) {
    int alive = 0;
    platform::Node& level = levelWorld();
    ScratchList<EnemyNpc> soldierScratch;
    std::vector<EnemyNpc*>& soldiers = *soldierScratch;

    ScratchList<Ship> shipScratch;
    std::vector<Ship*>& ships = *shipScratch;
    ScratchList<Rowing> boatScratch;
    std::vector<Rowing*>& boats = *boatScratch;
    findVessels(level, ships, boats);
    for (Ship* ship : ships) {
      const Walk w = walkSoldiers(ship->node(), soldiers);
      alive += w.alive;
      if (!ship->isDead && (w.nodes == 0 || w.lost == w.nodes)) ship->die();
    }

    for (Rowing* boat : boats) {
      if (boat->isDead) continue;
      const Walk w = walkSoldiers(boat->node(), soldiers);
      alive += w.alive;
      if (boat->init && !boat->isDead && (w.nodes == 0 || w.lost == w.nodes)) boat->die();
      const bool taunt = boat->checkTauntOk();
      const int m = millisecondPart(boat->lastTauntTime);
      if (taunt && !boat->isDead) {
        const platform::Vec3 cannonAt = currentCannon->node().position();
        for (size_t k = 0; k < soldiers.size(); ++k) {
          EnemyNpc* s = soldiers[k];
          if (static_cast<int>(k % 3) != m % 3 || s->isDead) continue;
          const auto& taunts = EnemyNpc::ANIM_TAUNT;
          s->animator->play(taunts[static_cast<size_t>(platform::random().range(0, 4))]);
          s->node().lookAt(cannonAt);
        }
      }
    }

    platform::Node& vehicle = *currentCannon->node().parent();
    vehicle.findComponents(
        soldiers, platform::SearchOptions{.includeSelf = false, .skipInsideMatches = true});
    for (EnemyNpc* s : soldiers) {
      if (!s->isDead) ++alive;
      if (s->node().position().y < kSunk) s->node().destroy();
    }

    const float freeFloor = isInTownLevel() ? 1.3f : 0.0f;
    std::vector<platform::Ref<EnemyNpc>>& removed = sweepRemoved_;
    removed.clear();
    for (const auto& ref : enemyList) {
      EnemyNpc* s = ref.get();
      if (!s) {
        removed.push_back(ref);  // destroyed elsewhere (a level reset): nothing left to count
        continue;
      }
      if (!s->isDead) ++alive;
      if (s->node().position().y < freeFloor) removed.push_back(ref);
    }
    for (const auto& ref : removed) {
      std::erase(enemyList, ref);
      if (EnemyNpc* s = ref.get()) s->node().destroy();
    }

    if (alive == 0 && UIManager::startGame) {
      platform::debugLog("aliveEnemyNpcCnt: ", alive);
      if (uiManager->trackMouse) uiManager->cancelPointer();
      UIManager::endLevel = true;
      world().tweens().play(platform::Sequence().appendInterval(0.5f).appendCallback(platform::bind(
          platform::Ref<UIManager>(uiManager), [](UIManager& ui) { ui.initEndGame(); })));
    }
    shipCheckTimer = 0.0f;
  }
  shipCheckTimer += world().time().deltaTime;
}

}  // namespace game
