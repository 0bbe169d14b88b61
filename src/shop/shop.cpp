// The shop between battles: opening and closing it and switching its two pages. At sea the
// same previous and next buttons pick a cannon-crew placement slot instead.
#include <string>

#include "core/ui_manager.h"
#include "level/spawner.h"
#include "platform/engine/camera_rig.h"
#include "platform/engine/canvas.h"
#include "platform/engine/node.h"
#include "platform/engine/tween.h"
#include "platform/engine/world.h"

namespace game {

namespace {

constexpr float kButtonsDelay = 1.0f;  // lets the camera cut settle before the buttons come up

void setShown(platform::VirtualCamera* camera, bool shown) { camera->node().setActive(shown); }

void showCannonPage(UIManager& ui) {
  setShown(ui.spawner->virtualCameraShopSword, false);
  setShown(ui.spawner->virtualCameraShopCannon, true);
  ui.buySwordBtn->setActive(false);
  ui.buyCannonBtn->setActive(true);
}

void showSwordPage(UIManager& ui) {
  setShown(ui.spawner->virtualCameraShopSword, true);
  setShown(ui.spawner->virtualCameraShopCannon, false);
  ui.buySwordBtn->setActive(true);
  ui.buyCannonBtn->setActive(false);
}

}  // namespace

void UIManager::goToShop() {
  setShown(spawner->virtualCamera, false);
  setShown(spawner->virtualCameraShopSword, false);
  setShown(spawner->virtualCameraShopCannon, true);

  shop1Btn->setActive(false);
  buySwordBtn->setActive(false);
  hand->node().setActive(false);
  // The step buttons come back with the shop's own: pressed in between, with the shop not yet
  // marked open, they would pick a placement slot behind the shop view.
  prevBtn->setActive(false);
  nextBtn->setActive(false);

  shopClicked = true;

  buyCannonBtn->child(2).getComponent<platform::Label>()->setText(
      std::to_string(getCannonCrewPrice()));
  updateSwordCrewCapacity();
  updateCannonCrewCapacity();

  world().tweens().play(
      platform::Sequence()
          .appendInterval(kButtonsDelay)
          .appendCallback(platform::bind(platform::Ref<UIManager>(this), [](UIManager& ui) {
            ui.backToSeaBtn->setActive(true);
            ui.nextBtn->setActive(true);
            ui.prevBtn->setActive(true);
            ui.buyCannonBtn->setActive(true);
          })));

  savePersistentStorage();
}

void UIManager::backToSea() {
  setShown(spawner->virtualCameraShopCannon, false);
  setShown(spawner->virtualCameraShopSword, false);
  setShown(spawner->virtualCamera, true);

  backToSeaBtn->setActive(false);
  buySwordBtn->setActive(false);
  buyCannonBtn->setActive(false);

  Spawner::cannonCrewCamInd = 0;

  // The step buttons serve placement at sea, so they return only when there is a cannon crew to
  // place and the ship is the vehicle (never on a guard-coast level, whose vehicle is the stand).
  const bool stepButtons = Spawner::cannonCrewCount > 0 && !Spawner::isGuardCoastLevel();
  prevBtn->setActive(false);
  nextBtn->setActive(false);
  world().tweens().play(platform::Sequence()
                            .appendInterval(kButtonsDelay)
                            .appendCallback(platform::bind(platform::Ref<UIManager>(this),
                                                           [stepButtons](UIManager& ui) {
                                                             ui.shop1Btn->setActive(true);
                                                             if (stepButtons) {
                                                               ui.prevBtn->setActive(true);
                                                               ui.nextBtn->setActive(true);
                                                             }
                                                           })));
}

void UIManager::prevBtnFunc() {
  if (backToSeaBtn->activeSelf()) {
    showCannonPage(*this);
    return;
  }
  if (Spawner::cannonCrewCamInd > -2) --Spawner::cannonCrewCamInd;
  changePrototypeCam();
  placePrototypeCannonCrew();
}

void UIManager::nextBtnFunc() {
  if (backToSeaBtn->activeSelf()) {
    showSwordPage(*this);
    return;
  }
  if (Spawner::cannonCrewCamInd < 1) ++Spawner::cannonCrewCamInd;
  changePrototypeCam();
  placePrototypeCannonCrew();
}

}  // namespace game
