/*
 * Builds a JSON snapshot of the running game from the game classes' static values, the spawner's
 * current level and cannon, and the UI's panels. Whatever needs searching or filtering, such as
 * living enemies and shown panels, is gathered first, and the object is then filled key by key.
 * The spawner must already have a current cannon whose node has a parent, since both pointers are
 * followed directly.
 */
#include "app/state_report.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "actors/cannon.h"
#include "actors/enemy_npc.h"
#include "actors/player_npc.h"
#include "actors/rowing.h"
#include "actors/ship.h"
#include "core/ui_manager.h"
#include "level/spawner.h"
#include "platform/engine/camera_rig.h"
#include "platform/engine/canvas.h"
#include "platform/engine/node.h"
#include "platform/engine/world.h"

namespace app {

namespace {

using game::Spawner;
using game::UIManager;

// The first check that holds wins, so the order decides if more than one does; "open sea" is what
// remains when none does.
const char* levelKind() {
  if (Spawner::isCoastLevel()) return "coast";
  if (Spawner::isInTownLevel()) return "in town";
  if (Spawner::isGuardCoastLevel()) return "guard coast";
  return "open sea";
}

// A null node counts as not shown, so callers may pass pointers that are not set.
bool shown(const platform::Node* n) { return n && n->activeInHierarchy(); }

// Appends to out without looking for duplicates; the caller removes them after all sources are in.
void addLiving(platform::Node& under, std::vector<const game::EnemyNpc*>& out) {
  std::vector<game::EnemyNpc*> soldiers;
  under.findComponents(soldiers);
  for (const auto* s : soldiers)
    if (!s->isDead) out.push_back(s);
}

}  // namespace

nlohmann::ordered_json stateReport(platform::World& world, const UIManager& ui,
                                   const Spawner& spawner) {
  platform::Node& level = spawner.levelWorld();
  std::vector<game::Ship*> ships;
  level.findComponents(ships);
  std::vector<game::Rowing*> boats;
  level.findComponents(boats);

  // The living enemies: in the level world (ships, boats), on the vehicle (boarders) and the
  // free-standing in-town soldiers. An in-town runner that jumped aboard is both on the vehicle
  // and still listed, and counts once.
  platform::Node& vehicle = *spawner.currentCannon->node().parent();
  std::vector<const game::EnemyNpc*> living;
  addLiving(level, living);
  addLiving(vehicle, living);
  // Unlike the two searches above, this list can hold empty references and inactive soldiers, so
  // both are filtered here.
  for (const auto& r : Spawner::enemyList)
    if (const game::EnemyNpc* e = r.get(); e && !e->isDead && e->node().activeInHierarchy())
      living.push_back(e);
  // std::unique drops only adjacent repeats, hence the sort by address. With A and B from the
  // level, C from the vehicle, and C and D from the list, five entries give a count of 4.
  std::sort(living.begin(), living.end(), std::less<>());
  const auto alive = std::unique(living.begin(), living.end()) - living.begin();

  nlohmann::ordered_json positions = nlohmann::ordered_json::array();
  for (const auto& p : Spawner::cannonCrewPos) positions.push_back({p.x, p.y, p.z});

  // Stays "none" both when no camera is active and when the active one is not among these four.
  const char* camera = "none";
  if (const auto* active = world.service<platform::CameraRig>().activeCamera()) {
    if (active == spawner.virtualCamera) camera = "main";
    if (active == spawner.virtualCameraOrbital) camera = "orbital";
    if (active == spawner.virtualCameraShopCannon) camera = "shopCannon";
    if (active == spawner.virtualCameraShopSword) camera = "shopSword";
  }

  nlohmann::ordered_json panels = nlohmann::ordered_json::array();
  auto panel = [&](const char* name, const platform::Node* n) {
    if (shown(n)) panels.push_back(name);
  };
  // These two are components, so their node is taken only after a null check; the other three are
  // passed as nodes.
  panel("playResult", ui.playResult ? &ui.playResult->node() : nullptr);
  panel("playContinue", ui.playContinue ? &ui.playContinue->node() : nullptr);
  panel("askChangeShipObj", ui.askChangeShipObj);
  panel("cannonCrewPopup", ui.cannonCrewPopup);
  panel("backToSeaBtn", ui.backToSeaBtn);

  const game::Cannon& cannon = *spawner.currentCannon;
  const platform::Vec3 aim = cannon.node().localEulerAngles();

  // ordered_json keeps insertion order, so the order of these assignments is the order of keys in
  // the output.
  nlohmann::ordered_json j;
  j["level"] = Spawner::currentLevel;
  j["levelInd"] = Spawner::levelInd;
  j["kind"] = levelKind();
  j["shipInd"] = Spawner::currentShipInd;
  j["totalMoney"] = UIManager::totalMoney;
  j["tmpMoney"] = UIManager::tmpMoney;
  j["remainingHp"] = game::PlayerNpc::remainingHp;
  j["maxHp"] = game::PlayerNpc::maxHp;
  j["startGame"] = UIManager::startGame;
  j["endLevel"] = UIManager::endLevel;
  j["enemyOnRaft"] = game::EnemyNpc::EnemyOnRaft;
  j["ships"] = ships.size();
  j["boats"] = boats.size();
  j["soldiersAlive"] = alive;
  j["swordCrew"] = Spawner::swordList.size();
  j["cannonCrewCount"] = Spawner::cannonCrewCount;
  j["cannonCrewPos"] = std::move(positions);
  j["activeCamera"] = camera;
  j["panels"] = std::move(panels);
  j["cannon"] = {{"pitch", aim.x}, {"yaw", aim.y}, {"isFired", cannon.isFired}};
  j["gameTime"] = world.time().time;
  return j;
}

}  // namespace app
