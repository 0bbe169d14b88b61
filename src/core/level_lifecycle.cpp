// The level lifecycle of the play screen: load, reset, next level and retry.
#include <string>
#include <vector>

#include "actors/cannon.h"
#include "actors/enemy_npc.h"
#include "actors/player_npc.h"
#include "actors/rowing.h"
#include "actors/ship.h"
#include "core/game_state.h"
#include "core/ui_manager.h"
#include "level/spawner.h"
#include "platform/engine/animator.h"
#include "platform/engine/audio.h"
#include "platform/engine/camera_rig.h"
#include "platform/engine/canvas.h"
#include "platform/engine/node.h"
#include "platform/engine/particle_effect.h"
#include "platform/engine/tween.h"
#include "platform/engine/world.h"

namespace game {

namespace {
// The far end of the hint hand's swing; the yoyo loop brings it back to where it started.
const platform::Vec2 kHandTarget{-350.0f, -360.0f};

void showMoney(platform::Label& label, int32_t amount) { label.setText(std::to_string(amount)); }
}  // namespace

// Builds the current level and puts camera, buttons, cannon and battle flags in their starting
// state. nextLevel and failLevel call resetLevel first, because nothing here removes the ships and
// soldiers of the battle before.
void UIManager::loadLevel() {
  spawner->levelWorld().setActive(true);

  // In a town or guard coast level the flag stays set, so the swap waits for the next level that
  // is neither. The crew is spawned after the swap, one for each stored position.
  if (changeRaftWithShip && !Spawner::isInTownLevel() && !Spawner::isGuardCoastLevel()) {
    changeRaftWithShip = false;
    spawner->changeShip(spawner->shipPrefab);
    for (const auto& pos : Spawner::cannonCrewPos) spawner->spawnCannonCrew(pos);
  }

  spawner->loadLevel();

  spawner->virtualCamera->node().setRotation(platform::euler(Spawner::camStartRotation));
  spawner->virtualCameraFollow->setOffset(Spawner::currentShipInd == 1 ? Spawner::camShipStartOffset
                                                                       : Spawner::camStartOffset);

  const bool stepButtons =
      Spawner::cannonCrewCount >= 1 && !Spawner::isInTownLevel() && !Spawner::isGuardCoastLevel();
  prevBtn->setActive(stepButtons);
  nextBtn->setActive(stepButtons);

  spawner->currentCannon->resetCannon();

  // With startGame false the level waits for the player. Hud's drag hint needs levelLoaded set and
  // the halt and end flags clear.
  startGame = false;
  haltUIManager = false;
  endLevel = false;
  levelLoaded = true;

  if (!shopClicked && shop1Btn->activeSelf()) {
    // The hint's loop runs for good once started; a hand still at its authored place has never
    // been animated, so only then is a loop started.
    if (hand->anchoredPosition().x == kHandAuthoredX) {
      hand->node().setActive(true);
      world().tweens().play(platform::anchoredPositionTween(*hand, kHandTarget, 1.0f)
                                .loops(-1, platform::LoopType::Yoyo));
    } else {
      hand->node().setActive(true);
    }
  }
}

// Clears away what the last battle left behind, keeping level number and money. Each kind is
// gathered into a list before its nodes are destroyed, so the search does not walk a tree that is
// changing.
void UIManager::resetLevel() {
  playResult->node().setActive(false);

  platform::Node& level = spawner->levelWorld();
  std::vector<Ship*> ships;
  level.findComponents(ships);
  for (Ship* s : ships) s->node().destroy();
  std::vector<Rowing*> boats;
  level.findComponents(boats);
  for (Rowing* b : boats) b->node().destroy();

  // Boarders hang under the vehicle, the cannon's parent, so they are searched for there
  // separately from the level's ships and boats.
  platform::Node& vehicle = *spawner->currentCannon->node().parent();
  std::vector<EnemyNpc*> boarders;
  vehicle.findComponents(boarders);
  for (EnemyNpc* e : boarders) e->node().destroy();

  // Loops over a copy, so a change to enemyList while nodes are destroyed cannot upset the loop.
  // Entries that no longer lead to a soldier are skipped.
  const auto runners = Spawner::enemyList;
  for (const auto& r : runners)
    if (EnemyNpc* e = r.get()) e->node().destroy();
  Spawner::enemyList.clear();

  spawner->shipBurningEffect->stop();
  spawner->currentNpc->animator->play(EnemyNpc::ANIM_IDLE);

  // Strikes still queued must not carry over into the next duel, and a leftover EnemyOnRaft would
  // keep the reload ring hidden, since inPlay requires it false.
  swordHitCnt = 0;
  EnemyNpc::EnemyOnRaft = false;

  spawner->disableSwordCrew();

  platform::Node& captain = *spawner->currentCannon->npc;
  // Only the cannon's yaw is taken over, so the captain stands upright whatever the barrel's
  // pitch.
  const float yaw = spawner->currentCannon->node().eulerAngles().y;
  captain.setRotation(platform::euler(0.0f, yaw, 0.0f));
  spawner->currentNpc->sword->setActive(false);

  spawner->audioSourceAction->stop();
  spawner->audioSourceAction2->stop();
  spawner->audioSourceAction3->stop();
}

// Banks the battle's earnings before anything is reset: 120 in total and 30 earned become 120 + 30
// = 150. The level number rises before setLevelInd and loadLevel, which both run with the new one,
// and the save comes last to record the finished state.
void UIManager::nextLevel() {
  totalMoney = saturatingAdd(totalMoney, tmpMoney);
  tmpMoney = 0;
  showMoney(*txtBanknote, totalMoney);
  resetLevel();
  Spawner::currentLevel = saturatingAdd(Spawner::currentLevel, 1);
  spawner->setLevelInd();
  loadLevel();
  txtLevel->setText(std::to_string(Spawner::currentLevel));
  savePersistentStorage();
}

// Retries the same level. The battle's earnings are dropped, not banked: with 120 in total and 30
// earned, the counter goes back to 120.
void UIManager::failLevel() {
  failedTxt->node().setActive(false);
  playContinue->node().setActive(false);
  tmpMoney = 0;
  showMoney(*txtBanknote, totalMoney);
  resetLevel();
  loadLevel();
  savePersistentStorage();
}

}  // namespace game
