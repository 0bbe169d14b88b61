// Sword crew: bought in the shop, parked hidden on the vehicle, and sent to their post when
// boarders land.
#include "actors/sword_crew.h"

#include <string>

#include "actors/cannon.h"
#include "actors/enemy_npc.h"
#include "core/ui_manager.h"
#include "level/spawner.h"
#include "platform/engine/animator.h"
#include "platform/engine/canvas.h"
#include "platform/engine/log.h"
#include "platform/engine/node.h"
#include "platform/engine/tween.h"
#include "platform/engine/world.h"

namespace game {

using platform::debugLog;
using platform::Ref;
using platform::Vec3;

namespace {

constexpr int32_t kSwordCrewPrice = 5;
constexpr size_t kSwordCrewMax = 20;
constexpr float kParkedAnimSpeed = 2.0f;  // duels play at double speed

// A bought member runs up the beach in front of the shop's sword-crew camera.
const Vec3 kBeachRunFrom{16.55f, 2.73f, 125.87f};
const Vec3 kBeachRunTo{12.5f, 2.819801f, 118.39f};
constexpr float kBeachRunSeconds = 1.5f;

// Local to the vehicle: the stand's deck is lower than the ship's.
const Vec3 kDuelStartStand{1.247f, 0.2f, 0.462f};
const Vec3 kDuelPostStand{1.43f, 0.2f, 1.23f};
const Vec3 kDuelStartShip{1.247f, 2.553f, 0.462f};
const Vec3 kDuelPostShip{-0.036f, 2.417f, 0.98f};
const Vec3 kDuelPostEuler{-1.557f, -74.851f, 0.311f};
constexpr float kDuelRunSeconds = 1.1f;

// The vehicle is whatever node the cannon sits under, so the cannon must be seated before a member
// is parked.
platform::Node& vehicleOf(const Spawner& spawner) {
  return *spawner.currentCannon->node().parent();
}

// Names follow the list's size, so after a death a name can come round again.
SwordCrew& makeMember(Spawner& spawner) {
  platform::Node& n = spawner.world().instantiate(spawner.swordCrewPrefab);
  SwordCrew& member = *n.getComponent<SwordCrew>();
  member.spawner = &spawner;
  n.setName("swordCrew_" + std::to_string(Spawner::swordList.size()));
  // The member counts as owned from here, while still running up the beach, so the capacity check
  // in buySwordCrew already sees it.
  Spawner::swordList.emplace_back(member);
  return member;
}

void park(SwordCrew& member, Spawner& spawner) {
  // Its place on the deck does not matter yet: runSwordCrew sets the local position before showing
  // it.
  member.node().setParent(&vehicleOf(spawner));
  member.animator->setSpeed(kParkedAnimSpeed);
  member.node().setActive(false);
}

}  // namespace

void UIManager::buySwordCrew() {
  // A refusal changes nothing, and ShopCards::after takes the unchanged list size as its sign.
  // With 5 money and 19 members the purchase goes through, leaving 0 money and 20/20.
  if (totalMoney < kSwordCrewPrice || Spawner::swordList.size() >= kSwordCrewMax) return;
  totalMoney -= kSwordCrewPrice;
  txtBanknote->setText(std::to_string(totalMoney));

  SwordCrew& member = makeMember(*spawner);
  // initSwordCrew rebuilds the crew from this count, so it must follow the list; both are settled
  // before the save below.
  Spawner::swordCrewCount = static_cast<int32_t>(Spawner::swordList.size());

  member.animator->play(EnemyNpc::ANIM_RUN);
  platform::Node& n = member.node();
  n.setPosition(kBeachRunFrom);
  n.lookAt(kBeachRunTo);
  world().tweens().play(
      platform::Tween::move(n, kBeachRunTo, kBeachRunSeconds)
          .onComplete([ui = Ref<UIManager>(this), memberRef = Ref<SwordCrew>(member)] {
            // Either may be gone by the end of the 1.5 second run, hence the test; parking then
            // uses the vehicle of that moment.
            if (ui && memberRef) ui->swordCrewBought(*memberRef);
          }));

  updateSwordCrewCapacity();
  spawner->playSound2(spawner->cashClip);
  savePersistentStorage();
}

void UIManager::swordCrewBought(SwordCrew& s) { park(s, *spawner); }

void UIManager::updateSwordCrewCapacity() {
  buySwordBtn->child(3).getComponent<platform::Label>()->setText(
      std::to_string(Spawner::swordList.size()) + "/" + std::to_string(kSwordCrewMax));
}

void Spawner::initSwordCrew() {
  debugLog("initSwordCrew swordCrewCount ", swordCrewCount, " ", swordList.size());
  // Adds to swordList without clearing it: a count of 3 on a list of 3 would leave 6, so the list
  // should be empty on entry.
  for (int32_t i = 0; i < swordCrewCount; ++i) park(makeMember(*this), *this);
}

void Spawner::runSwordCrew() {
  debugLog("runSwordCrew swordCrewCount ", swordCrewCount, " ", swordList.size());
  // The same test picks the platform in moveCannonToRaftShipStandalone; the raft shares the ship's
  // positions.
  const bool onStand = isInTownLevel() || isGuardCoastLevel();
  const Vec3& start = onStand ? kDuelStartStand : kDuelStartShip;
  const Vec3& post = onStand ? kDuelPostStand : kDuelPostShip;
  platform::Node& cannon = currentCannon->node();
  // All face the same point, one unit to the cannon's left, beside the captain.
  const Vec3 facing = cannon.position() - cannon.right();
  for (const Ref<SwordCrew>& ref : swordList) {
    SwordCrew* member = ref.get();
    if (!member) continue;
    member->swordHitCnt = 0;
    platform::Node& n = member->node();
    // Placed before it is shown, and before lookAt, which works from the current position.
    n.setLocalPosition(start);
    n.setActive(true);
    member->animator->play(EnemyNpc::ANIM_RUN);
    n.lookAt(facing);
    // The run is in the vehicle's local space, so it keeps to the deck even if the vehicle moves
    // meanwhile.
    world().tweens().play(platform::Tween::localMove(n, post, kDuelRunSeconds)
                              .onComplete([director = Ref<Spawner>(this), ref] {
                                if (director && ref) director->swordCrewReachedDest(*ref);
                              }));
  }
}

void Spawner::swordCrewReachedDest(SwordCrew& s) {
  // Replaces the heading lookAt gave for the run with a fixed one relative to the vehicle.
  s.node().setLocalRotation(platform::euler(kDuelPostEuler));
  s.animator->play(EnemyNpc::ANIM_SWORD);
}

void Spawner::disableSwordCrew() {
  // This only hides them: they stay in the list and on the vehicle, ready for the next
  // runSwordCrew.
  for (const Ref<SwordCrew>& ref : swordList)
    if (SwordCrew* member = ref.get()) member->node().setActive(false);
}

}  // namespace game
