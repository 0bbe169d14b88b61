// The ship upgrade: after a won open-sea battle the raft may be traded for a ship built from the
// enemy ships' template, and every level load puts the cannon on the vehicle of its level kind.
#include <vector>

#include "actors/cannon.h"
#include "actors/enemy_cannon.h"
#include "actors/ship.h"
#include "actors/sword_crew.h"
#include "core/ui_manager.h"
#include "level/spawner.h"
#include "platform/engine/camera_rig.h"
#include "platform/engine/node.h"
#include "platform/engine/ref.h"
#include "platform/engine/tween.h"
#include "platform/engine/world.h"

namespace game {

using platform::Ref;
using platform::Sequence;
using platform::Tween;
using platform::Vec3;

namespace {

// Children of the director's node.
constexpr size_t kRaft = 0;
constexpr size_t kPlatform = 1;
constexpr size_t kPlayerShip = 2;

const Vec3 kRaftCannonPos{-0.13f, 1.05f, -0.45f};
const Vec3 kPlatformCannonPos{0.0f, 0.0f, 0.0f};
const Vec3 kCannonEuler{0.0f, -90.0f, 0.0f};

constexpr float kOrbitFrom = -90.0f;
constexpr float kOrbitTo = 90.0f;
constexpr float kOrbitSeconds = 7.0f;
constexpr float kOfferDelay = 0.5f;
constexpr float kResultsDelay = 1.0f;
constexpr float kCameraOffsetTime = 1.5f;

// Moves the cannon node (the captain rides along under it) onto `vehicle`.
void seatCannon(platform::Node& cannon, platform::Node& vehicle, const Vec3& localPos) {
  cannon.setParent(&vehicle, false);
  cannon.setLocalPosition(localPos);
  cannon.setLocalRotation(platform::euler(kCannonEuler));
}

}  // namespace

Ship* Spawner::getBiggestShip() {
  std::vector<Ship*> ships;
  levelWorld().findComponents(ships);
  Ship* biggest = nullptr;
  int32_t best = 0;  // a ship of type 0 is never worth an offer
  for (Ship* s : ships) {
    if (s->shipInd > best) {
      best = s->shipInd;
      biggest = s;
    }
  }
  return biggest;
}

void Spawner::askChangeShip() {
  // Offered only once the end of the battle has found a ship worth it.
  Ship* biggest = getBiggestShip();
  virtualCamera->node().setActive(false);
  virtualCameraOrbital->node().setActive(true);
  virtualCameraOrbital->setFollow(&biggest->node());
  virtualCameraOrbital->setLookAt(&biggest->node());

  orbitalFollow->headingBias = kOrbitFrom;
  // Tied to the orbital camera rather than the ship: closing the offer or resetting the level
  // must not cut the swing short.
  const Ref<platform::OrbitalFollow> orbit(orbitalFollow);
  world().tweens().play(Tween::value([orbit] { return orbit ? orbit->headingBias : kOrbitTo; },
                                     [orbit](float bias) {
                                       if (orbit) orbit->headingBias = bias;
                                     },
                                     kOrbitTo, kOrbitSeconds)
                            .target(virtualCameraOrbital->node()));

  world().tweens().play(
      Sequence()
          .appendInterval(kOfferDelay)
          .appendCallback(platform::bind(Ref<UIManager>(uiManager), [](UIManager& ui) {
            ui.askChangeShipObj->setActive(true);
          })));
}

void UIManager::hideAskChangeShip() {
  askChangeShipObj->setActive(false);
  spawner->virtualCamera->node().setActive(true);
  spawner->virtualCameraOrbital->node().setActive(false);
  world().tweens().play(Sequence()
                            .appendInterval(kResultsDelay)
                            .appendCallback(platform::bind(
                                Ref<UIManager>(this), [](UIManager& ui) { ui.setPlayRes(); })));
}

void UIManager::acceptAskChangeShip() {
  // The offer was made for this ship, so it is still there.
  if (Ship* biggest = spawner->getBiggestShip()) Spawner::currentShipInd = biggest->shipInd;
  spawner->changeShip(spawner->shipPrefab);

  platform::Node& camera = spawner->virtualCamera->node();
  spawner->virtualCamera->setFollow(&spawner->currentCannon->node());
  const Ref<platform::ThirdPersonFollow> follow(spawner->virtualCameraFollow);
  world().tweens().play(Tween::value([follow] { return follow ? follow->offset() : Vec3(0.0f); },
                                     [follow](Vec3 v) {
                                       if (follow) follow->setOffset(v);
                                     },
                                     Spawner::currentShipInd == 1 ? Spawner::camShipStartOffset
                                                                  : Spawner::camStartOffset,
                                     kCameraOffsetTime)
                            .target(camera));

  // Saved before the results show, so quitting on the success panel keeps the ship.
  savePersistentStorage();
  hideAskChangeShip();
  resetLevel();
}

void Spawner::changeShip(const platform::Prefab& newShipPrefab) {
  platform::Node& shipNode = world().instantiate(newShipPrefab, &node());
  shipNode.getComponent<Ship>()->spawner = this;
  shipNode.setPosition(getPlayerVehiclePos());
  shipNode.setRotation(getPlayerVehicleRot());

  // The template is the enemy's, armed; the player's ship carries only his own cannon.
  std::vector<EnemyCannon*> guns;
  shipNode.findComponents(guns);
  for (EnemyCannon* g : guns) g->node().destroy();

  platform::Node& cannon = currentCannon->node();
  cannon.parent()->parent()->child(kRaft).setActive(false);
  seatCannon(cannon, shipNode, ship1CannonPos);
}

void Spawner::moveCannonToRaftShipStandalone() {
  platform::Node& cannon = currentCannon->node();
  if (isInTownLevel() || isGuardCoastLevel()) {
    seatCannon(cannon, node().child(kPlatform), kPlatformCannonPos);
  } else if (currentShipInd != 0) {
    seatCannon(cannon, node().child(kPlayerShip), ship1CannonPos);
  } else {
    seatCannon(cannon, node().child(kRaft), kRaftCannonPos);
  }

  // The crew stand where they stood; the vehicle's placement that follows carries them along.
  platform::Node* vehicle = cannon.parent();
  for (const auto& member : swordList)
    if (SwordCrew* s = member.get()) s->node().setParent(vehicle, true);
}

}  // namespace game
