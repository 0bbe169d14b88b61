// Cannon crew: bought in the shop, then placed at sea on one of three fixed slots of the ship,
// picked with the previous and next buttons and confirmed in a popup.
#include "actors/cannon_crew.h"

#include <optional>
#include <string>

#include "actors/cannon.h"
#include "actors/enemy_npc.h"
#include "core/ui_manager.h"
#include "level/spawner.h"
#include "platform/engine/animator.h"
#include "platform/engine/camera_rig.h"
#include "platform/engine/canvas.h"
#include "platform/engine/node.h"
#include "platform/engine/world.h"

namespace game {

using platform::Vec3;

namespace {

const Vec3 kCrewLocalEuler{0.0f, -90.0f, 0.0f};  // broadside, facing out over the rail

platform::Node& vehicleOf(const Spawner& spawner) {
  return *spawner.currentCannon->node().parent();
}

// -2, -1 and 1 pick a slot; 0 is the camera back on the cannon.
std::optional<Vec3> selectedSlot() {
  switch (Spawner::cannonCrewCamInd) {
    case -2:
      return Spawner::cannonCrewPos0;
    case -1:
      return Spawner::cannonCrewPos1;
    case 1:
      return Spawner::cannonCrewPos2;
    default:
      return std::nullopt;
  }
}

bool slotTaken(const Vec3& slot) {
  for (const Vec3& placed : Spawner::cannonCrewPos)
    if (platform::nearlyEqual(placed, slot)) return true;
  return false;
}

void setLabel(platform::Node& button, size_t child, const std::string& text) {
  button.child(child).getComponent<platform::Label>()->setText(text);
}

}  // namespace

int UIManager::getCannonCrewPrice() {
  switch (Spawner::cannonCrewCount) {
    case 0:
      return 325;
    case 1:
      return 475;
    case 2:
      return 645;
    default:
      return 870;
  }
}

int UIManager::getCannonCrewCapacity() {
  int capacity = 1;
  if (Spawner::currentLevel > 20) ++capacity;
  if (Spawner::currentLevel > 46) ++capacity;
  return capacity;
}

void UIManager::updateCannonCrewCapacity() {
  setLabel(
      *buyCannonBtn, 3,
      std::to_string(Spawner::cannonCrewCount) + "/" + std::to_string(getCannonCrewCapacity()));
}

void UIManager::buyCannonCrew() {
  const int price = getCannonCrewPrice();
  if (totalMoney < price || Spawner::cannonCrewCount + 1 > getCannonCrewCapacity()) return;
  // Bought now, placed later at sea: nothing is built here.
  Spawner::cannonCrewCount += 1;
  totalMoney -= price;
  txtBanknote->setText(std::to_string(totalMoney));
  setLabel(*buyCannonBtn, 2, std::to_string(getCannonCrewPrice()));
  updateCannonCrewCapacity();
  spawner->playSound2(spawner->cashClip);
  buyCannonCrewNpc->play(EnemyNpc::ANIM_TAUNT[1]);
  savePersistentStorage();
}

void UIManager::changePrototypeCam() {
  platform::VirtualCamera& camera = *spawner->virtualCamera;
  if (Spawner::cannonCrewCamInd != 0) {
    camera.setFollow(spawner->prototypeCannonCrew);
    camera.setLookAt(spawner->prototypeCannonCrew);
    return;
  }
  // Back on the cannon the view is again the rotation the game gives the camera's node: a
  // look-at target left on the cannon would aim the camera down at it for the rest of the game.
  camera.setFollow(&spawner->currentCannon->node());
  camera.setLookAt(nullptr);
}

void UIManager::placePrototypeCannonCrew() {
  platform::Node& preview = *spawner->prototypeCannonCrew;
  const std::optional<Vec3> slot = selectedSlot();
  cannonCrewPopup->setActive(slot.has_value());
  preview.setActive(slot.has_value());
  preview.setParent(&vehicleOf(*spawner));
  if (slot) preview.setLocalPosition(*slot);
  preview.setLocalRotation(platform::euler(kCrewLocalEuler));
  shop1Btn->setActive(!slot);
  if (slot && slotTaken(*slot)) {
    preview.setActive(false);
    cannonCrewPopup->setActive(false);
  }
}

void UIManager::placeCannonCrewPopup() {
  if (Spawner::cannonCrewPos.size() >= static_cast<size_t>(Spawner::cannonCrewCount)) return;
  // The popup is only ever shown on a slot; without one there is nowhere to place.
  const std::optional<Vec3> slot = selectedSlot();
  if (!slot) return;
  spawner->prototypeCannonCrew->setActive(false);
  cannonCrewPopup->setActive(false);
  Spawner::cannonCrewPos.push_back(*slot);
  spawner->spawnCannonCrew(*slot);
  savePersistentStorage();
}

void Spawner::spawnCannonCrew(const Vec3& localPos) {
  platform::Node& n = world().instantiate(cannonCrewPrefab, &vehicleOf(*this));
  n.getComponent<CannonCrew>()->spawner = this;
  n.setLocalPosition(localPos);
  n.setLocalRotation(platform::euler(kCrewLocalEuler));
  n.setLocalScale(Vec3(1.0f));
  playSound2(placeCannon);
}

}  // namespace game
