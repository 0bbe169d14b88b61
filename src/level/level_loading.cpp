// The director's start-up and level loading.
#include <algorithm>
#include <string>
#include <vector>

#include "actors/cannon.h"
#include "actors/enemy_cannon.h"
#include "actors/enemy_npc.h"
#include "actors/player_npc.h"
#include "actors/scratch_list.h"
#include "actors/ship.h"
#include "core/ui_manager.h"
#include "level/spawner.h"
#include "platform/engine/animator.h"
#include "platform/engine/camera_rig.h"
#include "platform/engine/canvas.h"
#include "platform/engine/log.h"
#include "platform/engine/node.h"
#include "platform/engine/random.h"
#include "platform/engine/tween.h"
#include "platform/engine/world.h"
#include "platform/physics/trajectory_preview.h"

namespace game {

using platform::debugLog;
using platform::Ref;
using platform::Sequence;
using platform::Tween;

namespace {

constexpr float kWaveGap = 4.0f;  // seconds between the ships of one level
constexpr float kRouteSeconds = 20.0f;
const Spawner::Vec3 kShipHoldingPos{329.0f, -3.0f, 77.0f};
const Spawner::Vec3 kShipHoldingEuler{0.0f, -90.0f, -10.0f};
const Spawner::Vec3 kExtraCannonEuler{-3.937f, 90.0f, 0.0f};
constexpr float kDeckHeight = 2.595f;
constexpr int kSoldierCap = 80;

constexpr size_t kBattleTweens = 256;
constexpr size_t kBattleSequences = 64;
constexpr size_t kBoarderRoom = 64;

bool openSeaOrGuardCoast() { return !Spawner::isCoastLevel() && !Spawner::isInTownLevel(); }

// A coin that must come up 0; drawn only where the caller's level test let it through.
bool coin() { return platform::random().range(0, 2) == 0; }

int soldierBase(int level) {
  if (level <= 5) return level;
  // The products are taken in single precision on purpose: the counts follow from them.
  const float product = static_cast<float>(level) * (level <= 10 ? 1.2f : 1.5f);
  // Far past any level played the count is the cap anyway; the product must stay an int.
  constexpr float kLargest = 1e9f;
  return static_cast<int>(std::min(product, kLargest));
}

}  // namespace

void Spawner::onBegin() {
  // Every tween of the game made without an explicit ease relies on this.
  world().tweens().setDefaultEase(platform::Ease::Linear);
  // A full battle runs some sixty tweens and two dozen sequences at its peak.
  world().tweens().reserve(kBattleTweens, kBattleSequences);
  currentNpc->animator->setSpeed(2.0f);
  currentCannonball->getComponent<platform::TrajectoryPreview>()
      ->setDrawOnPredict(true)
      .setAccuracy(0.99f)
      .setIterationLimit(600)
      .setLineWidth(0.099f);
  virtualCameraFollow = virtualCamera->node().getComponent<platform::ThirdPersonFollow>();
  orbitalFollow = virtualCameraOrbital->node().getComponent<platform::OrbitalFollow>();
}

void Spawner::loadLevel() {
  debugLog("loadlevel a ", PlayerNpc::remainingHp, " ", PlayerNpc::maxHp);
  PlayerNpc::remainingHp = PlayerNpc::maxHp;
  currentNpc->animator->play(EnemyNpc::ANIM_IDLE);

  if (currentLevel >= 4 && currentShipInd >= 1 && !isInTownLevel()) {
    uiManager->shop1Btn->setActive(true);
    for (platform::Node* folk : townFolk) folk->setActive(true);
  } else if (isInTownLevel()) {
    uiManager->shop1Btn->setActive(false);
    for (platform::Node* folk : townFolk) folk->setActive(false);
  }

  debugLog("loadlevel b ", PlayerNpc::remainingHp, " ", PlayerNpc::maxHp);

  moveCannonToRaftShipStandalone();

  if (openSeaOrGuardCoast()) {
    const int extraShips = extraShipCount(currentLevel);
    debugLog("shipCnt ", extraShips);
    shuffle(shipMoveIndex);
    if (UIManager::ad1 || UIManager::ad2 || UIManager::ad3 || UIManager::ad4) {
      // Captures always open on the same route; the change outlives the level on purpose.
      shipMoveIndex[0] = 3;
      uiManager->shop1Btn->setActive(false);
      uiManager->hand->node().setActive(false);
    }
    // The sequence runs on its own: a reset does not stop it, and a late step builds its ship
    // in whatever level world is current by then.
    Sequence wave;
    for (int i = 0; i <= extraShips; ++i) {
      wave.appendCallback(platform::bind(Ref<Spawner>(this), [i](Spawner& director) {
        // Read when the step runs, not when the wave was built.
        const auto slot = static_cast<size_t>(i);
        if (slot < shipMoveIndex.size()) director.spawnEnemyShip(0, 1, shipMoveIndex[slot]);
      }));
      wave.appendInterval(kWaveGap);
    }
    world().tweens().play(std::move(wave));
  }

  platform::Node& vehicle = *currentCannon->node().parent();
  // Boarders jump onto the vehicle mid-battle, in frames that make nothing.
  vehicle.reserveChildren(vehicle.childCount() + kBoarderRoom);
  vehicle.setPosition(getPlayerVehiclePos());
  // Stops the last level's rocking where it is; the rotation below replaces it anyway.
  world().tweens().killTweens(vehicle);
  vehicle.setRotation(getPlayerVehicleRot());

  if (currentShipInd != 0 && !isInTownLevel() && !isGuardCoastLevel()) {
    const float yaw = vehicle.eulerAngles().y;
    world().tweens().play(
        Tween::rotate(vehicle, Vec3(0.0f, yaw, 1.0f), 1.0f).loops(-1, platform::LoopType::Yoyo));
  }
}

void Spawner::spawnEnemyShip(int /*shipIndex*/, int shipType, int moveIndex) {
  platform::Node& shipNode = world().instantiate(shipPrefab, &levelWorld());
  Ship& ship = *shipNode.getComponent<Ship>();
  ship.shipInd = shipType;
  ship.spawner = this;
  shipNode.setPosition(kShipHoldingPos);
  shipNode.setRotation(platform::euler(kShipHoldingEuler));

  // Each level test comes before its coin, so lower levels draw nothing.
  if (currentLevel >= 5) spawnEnemyCannon(ship, Vec3(0.9f, 2.294f, -0.75f));
  if (currentLevel >= 10) spawnEnemyCannon(ship, Vec3(0.91f, 2.294f, 2.68f));
  if (currentLevel >= 15 && coin()) spawnEnemyCannon(ship, Vec3(0.91f, 2.294f, -1.83f));
  if (currentLevel >= 20 && coin()) spawnEnemyCannon(ship, Vec3(0.91f, 2.294f, 0.41f));

  const int base = soldierBase(currentLevel);
  const int lo = base + 20;
  const int hi = std::min(base + 25, kSoldierCap);
  debugLog("add: ", base, " ", lo, " ", hi);
  // From level 40 on lo reaches the cap, and the cap is what the upper bound stands for.
  const int count = lo < hi ? platform::random().range(lo, hi) : hi;
  populateShip(ship, count);

  const auto route = static_cast<size_t>(moveIndex);
  const bool guard = isGuardCoastLevel();
  const Vec3& from =
      guard ? shipSpawnPointsGuardCoast.at(route) : shipSpawnPointsOpenSeaLeft.at(route);
  const Vec3& to = guard ? shipDestPointsGuardCoast.at(route) : shipDestPointsOpenSeaLeft.at(route);
  shipNode.setPosition(from);
  world().tweens().play(Tween::move(shipNode, to, kRouteSeconds).ease(platform::Ease::Linear));

  // The cannon's right vector taken as a point lies near the world origin, far off in the
  // level; only the heading it gives is kept.
  shipNode.lookAt(currentCannon->node().right());
  const float yaw = platform::wrapDegrees(shipNode.eulerAngles().y);
  shipNode.setRotation(platform::euler(0.0f, yaw, -4.0f));
  world().tweens().play(
      Tween::rotate(shipNode, Vec3(0.0f, yaw, -8.0f), 1.0f).loops(-1, platform::LoopType::Yoyo));

  // Ships that are there when the battle starts get their boats from the battle start.
  if (UIManager::startGame) {
    const float wait = platform::random().range(2.5f, 5.5f);
    world().tweens().play(Sequence().appendInterval(wait).appendCallback(
        [director = Ref<Spawner>(this), shipRef = Ref<Ship>(ship)] {
          if (director && shipRef) director->spawnRowing(*shipRef);
        }));
  }
}

void Spawner::populateShip(Ship& s, int cnt) {
  for (int i = 0; i < cnt; ++i) {
    const platform::Prefab& prefab = rollEnemyNpcPrefab();
    platform::Node& soldierNode = world().instantiate(prefab, &s.node());
    soldierNode.getComponent<EnemyNpc>()->spawner = this;
    soldierNode.setName("enemyNpc_" + std::to_string(i));
    const float x = platform::random().range(-1.242f, 1.182f);
    const float z = platform::random().range(-3.316f, 4.83f);
    soldierNode.setLocalPosition(Vec3(x, kDeckHeight, z));
  }
}

void Spawner::spawnEnemyCannon(Ship& s, const Vec3& p) {
  // The template's own cannon marks the deck mount.
  platform::Node* mount = s.node().findComponent<EnemyCannon>()->node().parent();
  platform::Node& cannonNode = world().instantiate(cannonPrefab, mount);
  cannonNode.setLocalPosition(p);
  cannonNode.setLocalRotation(platform::euler(kExtraCannonEuler));
}

EnemyNpc* Spawner::spawnEnemyNpc(const Vec3& pos) {
  const platform::Prefab& prefab = rollEnemyNpcPrefab();
  platform::Node& soldierNode = world().instantiate(prefab);
  EnemyNpc* soldier = soldierNode.getComponent<EnemyNpc>();
  soldier->spawner = this;
  soldierNode.setName("enemyNpc_" + std::to_string(enemyList.size()));
  soldierNode.setPosition(pos);
  enemyList.emplace_back(soldier);
  return soldier;
}

void Spawner::crewToCannonsFunc(Ship& s, const std::vector<EnemyCannon*>& enemyCannons) {
  // Fallen soldiers still in the ship count too, as long as they are active.
  ScratchList<EnemyNpc> scratch;
  std::vector<EnemyNpc*>& soldiers = *scratch;
  s.node().findComponents(soldiers);
  const size_t placed = std::min(soldiers.size(), enemyCannons.size() * 2);
  for (size_t i = 0; i < placed; ++i) {
    Vec3 spot = enemyCannons[i / 2]->node().position();
    spot.x += i % 2 == 0 ? 0.3f : -0.3f;
    soldiers[i]->node().setPosition(spot);
  }
  s.crewToCannons = true;
}

const platform::Prefab& Spawner::rollEnemyNpcPrefab() const {
  // Weights 2:3:5:5 out of one draw of fifteen.
  const int r = platform::random().range(0, 15);
  const size_t index = r < 2 ? 0 : r < 5 ? 1 : r < 10 ? 2 : 3;
  return enemyNpcPrefabs[index];
}

int32_t Spawner::extraShipCount(int32_t level) { return level < 28 ? 0 : level < 62 ? 1 : 2; }

}  // namespace game
