// State report: one JSON object describing the game as a script sees it.
//
// Contract
// - Members: level, levelInd, kind ("open sea", "coast", "in town", "guard coast"), shipInd,
//   totalMoney, tmpMoney, remainingHp, maxHp, startGame, endLevel, enemyOnRaft, ships, boats,
//   soldiersAlive, swordCrew, cannonCrewCount, cannonCrewPos, activeCamera ("main", "orbital",
//   "shopCannon", "shopSword" or "none"), panels (which of playResult, playContinue,
//   askChangeShipObj, cannonCrewPopup, backToSeaBtn are shown), cannon (pitch and yaw in local
//   degrees, isFired), gameTime (scaled seconds since the start).
#pragma once

#include <nlohmann/json.hpp>

namespace platform {
class World;
}
namespace game {
class UIManager;
class Spawner;
}  // namespace game

namespace app {

nlohmann::ordered_json stateReport(platform::World& world, const game::UIManager& ui,
                                   const game::Spawner& spawner);

}  // namespace app
