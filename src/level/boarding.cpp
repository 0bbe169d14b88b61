// Boarding boats and boarders on the player's vehicle: ships lower boats and man them, coast
// boats come ready-manned, in-town soldiers run up, and whoever lands starts the sword duel.
#include <algorithm>
#include <string>
#include <vector>

#include "actors/cannon.h"
#include "actors/enemy_cannon.h"
#include "actors/enemy_npc.h"
#include "actors/player_npc.h"
#include "actors/rowing.h"
#include "actors/scratch_list.h"
#include "actors/ship.h"
#include "core/ui_manager.h"
#include "level/spawner.h"
#include "platform/engine/animator.h"
#include "platform/engine/canvas.h"
#include "platform/engine/math.h"
#include "platform/engine/node.h"
#include "platform/engine/random.h"
#include "platform/engine/tween.h"
#include "platform/engine/world.h"

namespace game {

using platform::Ref;
using platform::Sequence;
using platform::Tween;
using Vec3 = Spawner::Vec3;

namespace {

constexpr float kRowingHeight = -2.2f;
constexpr float kLaunchHeight = -1.0f;
constexpr float kLowerSeconds = 0.8f;
constexpr float kLoadAt = 1.0f;
constexpr float kRowAt = 2.2f;
constexpr float kRowSeconds = 17.0f;
constexpr float kTurnSeconds = 1.0f;
constexpr float kShipBoatInitAt = 4.7f;
constexpr float kCoastBoatInitAfter = 2.5f;
constexpr float kWaitForBattle = 0.7f;
// Boats stop short of the cannon, beside the vehicle, and spread a little so they do not stack.
constexpr float kRowSpread = 2.0f;
constexpr float kStopShort = 4.53f;

constexpr float kJumpPower = 2.0f;
constexpr int kJumps = 1;
constexpr float kJumpSeconds = 1.0f;

const Vec3 kGuardCoastLanding{-0.6164f, 0.0f, 1.178f};
// Boarders put the cannon aside to fight: it points away from the duel.
const Vec3 kCannonAsideEuler{-12.0f, -105.0f, 0.0f};

constexpr float kRunSpeed = 3.0f;
constexpr float kRunAhead = 3.0f;
constexpr float kRunSpread = 1.7f;
constexpr float kRunHeight = 2.744f;

constexpr float kTapShown = 1.0f;
constexpr float kTapHidden = 0.4f;
constexpr float kSecondTapLag = 0.6f;

// Later levels send boats more often: the wait before a ship's next boat shrinks by this much.
float launchHaste(int level) {
  if (level >= 20) return 2.5f;
  if (level >= 15) return 2.0f;
  if (level >= 10) return 1.5f;
  if (level >= 5) return 1.0f;
  return 0.0f;
}

platform::Node& vehicleOf(const Spawner& director) {
  return *director.currentCannon->node().parent();
}

Vec3 rowingDestination(const Spawner& director) {
  const Vec3 cannonAt = director.currentCannon->node().position();
  const float v = platform::random().range(-kRowSpread, kRowSpread);
  return {cannonAt.x + v, kRowingHeight, cannonAt.z - kStopShort};
}

Rowing& cloneBoat(Spawner& director) {
  const auto& prefabs = director.rowingPrefabs;
  const auto pick =
      static_cast<size_t>(platform::random().range(0, static_cast<int>(prefabs.size())));
  platform::Node& boatNode = director.world().instantiate(prefabs[pick], &director.levelWorld());
  Rowing& boat = *boatNode.getComponent<Rowing>();
  boat.spawner = &director;
  return boat;
}

void rowTo(Spawner& director, Rowing& boat, const Vec3& dest, float seconds) {
  // A standalone tween, tied to the boat, so that a boat sunk on the way stops rowing.
  director.world().tweens().play(
      Tween::move(boat.node(), dest, seconds)
          .ease(platform::Ease::Linear)
          .onComplete([self = Ref<Spawner>(director), boatRef = Ref<Rowing>(boat)] {
            if (self && boatRef) self->rowingReachedDest(*boatRef);
          }));
}

// A soldier holds no soldiers: searches for them need not look inside the ones found.
constexpr platform::SearchOptions kSoldierSearch{.skipInsideMatches = true};

// Only active guns count; the search skips the others.
void shipCannons(Ship& ship, std::vector<EnemyCannon*>& out) { ship.node().findComponents(out); }

// The boarder jumps from wherever he stands onto `landing` of the vehicle and squares up there.
void jumpAboard(Spawner& director, EnemyNpc& n, const Vec3& landing) {
  n.animator->play(EnemyNpc::ANIM_JUMP);
  n.node().setParent(&vehicleOf(director), true);
  director.world().tweens().play(
      Tween::localJump(n.node(), landing, kJumpPower, kJumps, kJumpSeconds)
          .onComplete([self = Ref<Spawner>(director), soldier = Ref<EnemyNpc>(n)] {
            if (self && soldier) self->npcReachedRaft(*soldier);
          }));
  n.sword->setActive(true);
}

// Boarders stand on the vehicle: the aim is dropped, the captain draws, the tap hint starts.
void startDuel(Spawner& director) {
  EnemyNpc::EnemyOnRaft = true;
  director.uiManager->cancelPointer();
  director.currentNpc->sword->setActive(true);
  director.currentCannon->node().setLocalEulerAngles(kCannonAsideEuler);

  if (Spawner::shopTaptaptap) return;
  Spawner::shopTaptaptap = true;
  const Ref<Spawner> self(director);
  const Ref<platform::RectElement> tap1(director.uiManager->tapTxt1);
  const Ref<platform::RectElement> tap2(director.uiManager->tapTxt2);
  director.world().tweens().play(Sequence()
                                     .appendCallback([self, tap1] {
                                       if (self && tap1) self->taptaptap(*tap1);
                                     })
                                     .appendInterval(kSecondTapLag)
                                     .appendCallback([self, tap2] {
                                       if (self && tap2) self->taptaptap(*tap2);
                                     }));
}

}  // namespace

// --- boats ---

void Spawner::spawnRowing(Ship& ship) {
  if (!UIManager::startGame) return;
  const int32_t alive = ship.getNpcCount();
  ScratchList<EnemyCannon> scratch;
  std::vector<EnemyCannon*>& cannons = *scratch;
  shipCannons(ship, cannons);
  // Two per gun stay aboard; once the ship is down to them its launches end for good.
  if (alive <= 2 * static_cast<int32_t>(cannons.size())) {
    if (!ship.crewToCannons && alive >= 1) crewToCannonsFunc(ship, cannons);
    return;
  }

  Rowing& boat = cloneBoat(*this);
  platform::Node& boatNode = boat.node();
  // The crew come aboard later, in a frame that makes nothing.
  boatNode.reserveChildren(boatNode.childCount() + static_cast<size_t>(boat.npcCapacity));
  boatNode.setRotation(platform::euler(0.0f, -90.0f, 0.0f));
  const Vec3 shipAt = ship.node().position();
  const float u = platform::random().range(-5.3f, 4.2f);
  boatNode.setPosition({shipAt.x + u, kLaunchHeight, shipAt.z + 4.0f});
  world().tweens().play(Tween::moveY(boatNode, kRowingHeight, kLowerSeconds));

  const Ref<Spawner> self(this);
  const Ref<Ship> shipRef(ship);
  const Ref<Rowing> boatRef(boat);
  Sequence launch;
  launch.insertCallback(kLoadAt, [self, shipRef, boatRef] {
    if (self && shipRef && boatRef) self->populateRowing(*shipRef, *boatRef);
  });
  launch.insertCallback(kRowAt, [self, boatRef] {
    Spawner* director = self.get();
    Rowing* b = boatRef.get();
    if (!director || !b) return;
    // The cannon is read now: the raft may have moved since the launch.
    rowTo(*director, *b, rowingDestination(*director), kRowSeconds);
    director->world().tweens().play(
        Tween::lookAt(b->node(), director->currentCannon->node().position(), kTurnSeconds));
  });
  launch.insertCallback(kShipBoatInitAt, platform::bind(boatRef, [](Rowing& b) { b.init = true; }));
  world().tweens().play(std::move(launch));

  // The next boat does not wait for this one to arrive.
  const float haste = launchHaste(currentLevel);
  const float wait = platform::random().range(3.5f - haste, 7.5f - haste);
  world().tweens().play(Sequence().appendInterval(wait).appendCallback([self, shipRef] {
    if (self && shipRef) self->spawnRowing(*shipRef);
  }));
}

void Spawner::spawnRowing(const Vec3& pos, float moveSeconds) {
  Rowing& boat = cloneBoat(*this);
  boat.node().setPosition(pos);
  boat.node().lookAt(currentCannon->node().position());
  populateRowing(platform::random().range(17, 25), boat);
  moveRowing(boat, moveSeconds);
}

void Spawner::moveRowing(Rowing& r, float moveSeconds) {
  const Ref<Spawner> self(this);
  const Ref<Rowing> boatRef(r);
  if (!UIManager::startGame) {
    // The boat holds its place until the battle runs.
    world().tweens().play(
        Sequence().appendInterval(kWaitForBattle).appendCallback([self, boatRef, moveSeconds] {
          if (self && boatRef) self->moveRowing(*boatRef, moveSeconds);
        }));
    return;
  }
  rowTo(*this, r, rowingDestination(*this), moveSeconds);
  world().tweens().play(
      Sequence()
          .appendInterval(kCoastBoatInitAfter)
          .appendCallback(platform::bind(boatRef, [](Rowing& b) { b.init = true; })));
}

void Spawner::populateRowing(int passengerCnt, Rowing& r) {
  for (int i = 0; i < passengerCnt; ++i) {
    const platform::Prefab& prefab = rollEnemyNpcPrefab();
    platform::Node& soldierNode = world().instantiate(prefab, &r.node());
    soldierNode.getComponent<EnemyNpc>()->spawner = this;
    soldierNode.setName("enemyNpc_" + std::to_string(i));
    soldierNode.setLocalRotation(platform::kIdentity);
    soldierNode.setLocalPosition(npcRowingSpawnPoint(r));
  }
}

void Spawner::populateRowing(Ship& s, Rowing& r) {
  const int32_t alive = s.getNpcCount();
  ScratchList<EnemyCannon> cannonScratch;
  std::vector<EnemyCannon*>& cannons = *cannonScratch;
  shipCannons(s, cannons);
  const auto keep = 2 * static_cast<int32_t>(cannons.size());
  int32_t seats = std::min(alive - keep, r.npcCapacity);
  // Big crews leave a few seats empty, so full boats are not all alike.
  if (seats >= 12) seats -= platform::random().range(0, 7);

  int32_t moved = 0;
  {
    ScratchList<EnemyNpc> soldiers;
    s.node().findComponents(*soldiers, kSoldierSearch);
    for (EnemyNpc* soldier : *soldiers) {
      if (soldier->isDead) continue;
      platform::Node& n = soldier->node();
      n.setParent(&r.node(), true);
      n.setLocalRotation(platform::kIdentity);
      world().tweens().play(
          Tween::localJump(n, npcRowingSpawnPoint(r), kJumpPower, kJumps, kJumpSeconds));
      soldier->animator->play(EnemyNpc::ANIM_JUMP);
      // Counted after the move: a boat launched for a crew that has shrunk since still takes one.
      if (++moved >= seats) break;
    }
  }

  if (alive - moved <= keep && !s.crewToCannons) crewToCannonsFunc(s, cannons);
}

Vec3 Spawner::npcRowingSpawnPoint(const Rowing& r) const {
  auto seat = [](float x0, float x1, float y, float z0, float z1) {
    const float x = platform::random().range(x0, x1);
    const float z = platform::random().range(z0, z1);
    return Vec3(x, y, z);
  };
  switch (r.type) {
    case 0:
      return seat(-0.457f, 0.504f, 0.517f, -1.769f, 0.888f);
    case 1:
      return seat(-0.813f, 0.7559f, 0.63947f, -2.542f, 2.75f);
    default:
      return Vec3(0.0f);
  }
}

void Spawner::rowingReachedDest(Rowing& r) {
  // After the captain's fall the crew stay seated.
  if (PlayerNpc::remainingHp <= 0) return;

  const Vec3& landing = isGuardCoastLevel()   ? kGuardCoastLanding
                        : currentShipInd == 0 ? npcLocalJumpRaft
                                              : npcLocalJumpShip;
  ScratchList<EnemyNpc> scratch;
  std::vector<EnemyNpc*>& soldiers = *scratch;
  r.node().findComponents(soldiers, kSoldierSearch);
  bool anyone = false;
  for (EnemyNpc* soldier : soldiers) {
    if (soldier->isDead) continue;
    jumpAboard(*this, *soldier, landing);
    anyone = true;
  }
  if (!anyone) return;

  // The crew join a duel only when it starts, and only aboard the ship.
  if (!EnemyNpc::EnemyOnRaft && currentShipInd > 0 && !swordList.empty()) runSwordCrew();
  startDuel(*this);
}

// --- boarders ---

void Spawner::npcReachedRaft(EnemyNpc& n) {
  // A boarder whose jump ends after the captain fell finds nobody to fight: he stands down like
  // those already aboard did when the captain went down.
  if (PlayerNpc::remainingHp <= 0) {
    n.animator->play(EnemyNpc::ANIM_IDLE);
    return;
  }
  platform::Node& captain = *currentCannon->npc;
  captain.lookAt(n.node().position());
  n.node().lookAt(captain.position());
  n.animator->setSpeed(2.0f);
  n.animator->play(EnemyNpc::ANIM_SWORD);
}

void Spawner::runToPlayer(EnemyNpc& n) {
  const platform::Node& cannon = currentCannon->node();
  const Vec3 p = cannon.position();
  const Vec3 f = cannon.forward();
  const Vec3 r = cannon.right();
  const float s = platform::random().range(-kRunSpread, kRunSpread);
  const Vec3 target{p.x + kRunAhead * f.x + s * r.x, kRunHeight, p.z + kRunAhead * f.z + s * r.z};

  platform::Node& runner = n.node();
  runner.lookAt(target);
  const float seconds = platform::distance(runner.position(), target) / kRunSpeed;
  // Tied to the runner: a hit on the way kills it, and he never arrives.
  world().tweens().play(Tween::move(runner, target, seconds)
                            .ease(platform::Ease::Linear)
                            .onComplete([self = Ref<Spawner>(this), soldier = Ref<EnemyNpc>(n)] {
                              if (self && soldier) self->runnerReachedDest(*soldier);
                            }));
}

void Spawner::runnerReachedDest(EnemyNpc& n) {
  if (PlayerNpc::remainingHp <= 0 || n.isDead) {
    n.animator->play(EnemyNpc::ANIM_IDLE);
    return;
  }
  jumpAboard(*this, n, npcLocalJumpRunner);
  // Unlike a boat, every runner calls the crew, duel or not, raft or ship.
  if (!swordList.empty()) runSwordCrew();
  startDuel(*this);
}

void Spawner::taptaptap(platform::RectElement& tap) {
  if (!shopTaptaptap) return;
  const int x = platform::random().range(-400, 400);
  const int y = platform::random().range(-600, 600);
  tap.setAnchoredPosition({static_cast<float>(x), static_cast<float>(y)});
  tap.node().setActive(true);

  const Ref<Spawner> self(this);
  const Ref<platform::RectElement> label(tap);
  world().tweens().play(Sequence()
                            .appendInterval(kTapShown)
                            .appendCallback(platform::bind(
                                label, [](platform::RectElement& t) { t.node().setActive(false); }))
                            .appendInterval(kTapHidden)
                            .appendCallback([self, label] {
                              if (self && label) self->taptaptap(*label);
                            }));
}

}  // namespace game
