// Start-up of the play screen: the social layer, the saved progress, the vehicle and crews, the
// first level load and the reminder channel.
#include <string>

#include "actors/cannon.h"
#include "actors/enemy_npc.h"
#include "core/ui_manager.h"
#include "level/spawner.h"
#include "platform/engine/animator.h"
#include "platform/engine/camera_rig.h"
#include "platform/engine/canvas.h"
#include "platform/engine/log.h"
#include "platform/engine/node.h"
#include "platform/engine/tween.h"
#include "platform/engine/world.h"
#include "platform/services/notifications.h"
#include "platform/services/social.h"
#include "platform/system/save_store.h"

namespace game {

using platform::debugLog;

UIManager::UIManager() : quotes{"Crew waiting!", "Ships ready!", "Action time!"} {}

void UIManager::initSocial() {
  platform::SocialLayer& social = world().service<platform::SocialLayer>();
  if (social.isInitialized()) {
    social.activateApp();
  } else {
    social.initialize([&social] { social.activateApp(); });
  }
}

void UIManager::onCreate() { initSocial(); }

void UIManager::onAppPause(bool paused) {
  if (!paused) initSocial();
}

void UIManager::onAppQuit() {
  if (isDebug) platform::saveStore().deleteAll();
}

void UIManager::onBegin() {
  loadPersistentStorage();
  spawner->currentCannon->spawner = spawner;

  if (ad2) Spawner::currentShipInd = 0;
  if (ad3) Spawner::cannonCrewCount = 1;
  if (ad1 || ad2 || ad3 || ad4) {
    Spawner::cannonCrewPos.clear();
    Spawner::currentLevel = 27;
    txtBanknote->node().parent()->setActive(false);
    txtLevel->node().parent()->setActive(false);
  }

  txtLevel->setText(std::to_string(Spawner::currentLevel));
  spawner->setLevelInd();
  debugLog("nextLevel start ", Spawner::currentLevel, " ", Spawner::levelInd);
  txtBanknote->setText(std::to_string(totalMoney));

  if (Spawner::currentShipInd != 0) {
    if (Spawner::isInTownLevel() || Spawner::isGuardCoastLevel()) {
      // The ship waits for the first level it can sail on.
      changeRaftWithShip = true;
    } else {
      spawner->changeShip(spawner->shipPrefab);
      for (const auto& pos : Spawner::cannonCrewPos) spawner->spawnCannonCrew(pos);
    }
    spawner->virtualCamera->setFollow(&spawner->currentCannon->node());
    spawner->initSwordCrew();
  }

  // init must come after every component's onBegin (the director fetches the camera parts that
  // loadLevel writes), hence the wait rather than a direct call.
  const platform::Ref<UIManager> self(this);
  world().tweens().play(platform::Sequence().appendInterval(0.2f).appendCallback(
      platform::bind(self, [](UIManager& ui) { ui.init(); })));

  manager->initialize({{ChannelId, "Default Game Channel", "Generic notifications"}});

  world().tweens().play(platform::Sequence().appendInterval(2.0f).appendCallback(
      platform::bind(self, [](UIManager& ui) { ui.scheduleNotification(); })));
  debugLog("NOTIF SET");
}

void UIManager::init() {
  loadLevel();
  if (takeScreenshot) {
    std::vector<EnemyNpc*> soldiers;
    spawner->levelWorld().findComponents(soldiers);
    for (EnemyNpc* soldier : soldiers) {
      debugLog("p set anim a");
      soldier->animator->play(EnemyNpc::ANIM_SIT);
      debugLog("p set anim b");
    }
  }
}

}  // namespace game
