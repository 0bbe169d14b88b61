/*
 * Holds the storage of the static members that UIManager, Spawner, PlayerNpc and EnemyNpc share,
 * and the one function that fills them. The other code reads and writes these members directly, so
 * they are how the level, the battle and the interface learn of each other's progress. A new
 * static member needs two entries here, a definition and an assignment in resetGameState(), or its
 * value survives from one game into the next. Loading a saved record later replaces part of these
 * starting values.
 */
#include "core/game_state.h"

#include "actors/cannon_crew.h"
#include "actors/enemy_npc.h"
#include "actors/player_npc.h"
#include "actors/sword_crew.h"
#include "core/ui_manager.h"
#include "level/spawner.h"

#ifndef BROADSIDE_IS_DEBUG
// Each switch is 0 unless the build defines it; resetGameState() turns the number into a bool, so
// any nonzero value means on.
#define BROADSIDE_IS_DEBUG 0
#endif
#ifndef BROADSIDE_TAKE_SCREENSHOT
#define BROADSIDE_TAKE_SCREENSHOT 0
#endif
#ifndef BROADSIDE_AD1
#define BROADSIDE_AD1 0
#endif
#ifndef BROADSIDE_AD2
#define BROADSIDE_AD2 0
#endif
#ifndef BROADSIDE_AD3
#define BROADSIDE_AD3 0
#endif
#ifndef BROADSIDE_AD4
#define BROADSIDE_AD4 0
#endif

namespace game {

// Definitions only; the values come from resetGameState() below.
int32_t UIManager::totalMoney;
int32_t UIManager::tmpMoney;
bool UIManager::shopClicked;
bool UIManager::startGame;
bool UIManager::endLevel;
bool UIManager::haltUIManager;
int32_t UIManager::swordHitCnt;
platform::Ref<EnemyNpc> UIManager::swordHitNpc;
bool UIManager::noAdsEnabled;
bool UIManager::isDebug;
bool UIManager::takeScreenshot;
bool UIManager::ad1;
bool UIManager::ad2;
bool UIManager::ad3;
bool UIManager::ad4;

int32_t Spawner::currentLevel;
int32_t Spawner::levelInd;
int32_t Spawner::currentShipInd;
int32_t Spawner::swordCrewCount;
int32_t Spawner::cannonCrewCount;
std::vector<Spawner::Vec3> Spawner::cannonCrewPos;
std::vector<platform::Ref<SwordCrew>> Spawner::swordList;
std::vector<platform::Ref<EnemyNpc>> Spawner::enemyList;
std::vector<platform::Ref<CannonCrew>> Spawner::cannonList;
bool Spawner::shopTaptaptap;
int32_t Spawner::cannonCrewCamInd;
std::vector<int> Spawner::shipMoveIndex;

int32_t PlayerNpc::maxHp;
int32_t PlayerNpc::remainingHp;

bool EnemyNpc::EnemyOnRaft;

void resetGameState() {
  UIManager::totalMoney = 0;
  UIManager::tmpMoney = 0;
  UIManager::shopClicked = false;
  UIManager::startGame = false;
  UIManager::endLevel = false;
  UIManager::haltUIManager = false;
  UIManager::swordHitCnt = 0;
  // Assigning an empty reference lets go of the last NPC hit, so the next game does not start with
  // it.
  UIManager::swordHitNpc = {};
  UIManager::noAdsEnabled = false;
  UIManager::isDebug = BROADSIDE_IS_DEBUG;
  UIManager::takeScreenshot = BROADSIDE_TAKE_SCREENSHOT;
  UIManager::ad1 = BROADSIDE_AD1;
  UIManager::ad2 = BROADSIDE_AD2;
  UIManager::ad3 = BROADSIDE_AD3;
  UIManager::ad4 = BROADSIDE_AD4;

  // The level starts at 1, while levelInd and the ship index start at 0.
  Spawner::currentLevel = 1;
  Spawner::levelInd = 0;
  Spawner::currentShipInd = 0;
  Spawner::swordCrewCount = 0;
  Spawner::cannonCrewCount = 0;
  Spawner::cannonCrewPos.clear();
  Spawner::swordList.clear();
  Spawner::enemyList.clear();
  Spawner::cannonList.clear();
  Spawner::shopTaptaptap = false;
  Spawner::cannonCrewCamInd = 0;
  Spawner::shipMoveIndex = {0, 1, 2, 3};

  // Zero holds only until loadPersistentStorage() sets maxHp, from the record or to 10.
  PlayerNpc::maxHp = 0;
  PlayerNpc::remainingHp = 0;

  EnemyNpc::EnemyOnRaft = false;
}

namespace {
// Runs after the definitions above are constructed (same translation unit, declared later).
[[maybe_unused]] const bool kStateInitialised = (resetGameState(), true);
}  // namespace

}  // namespace game
