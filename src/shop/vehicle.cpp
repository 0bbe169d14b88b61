// The player's vehicle and crews: the ship upgrade and the crews on board.
#include "level/spawner.h"

namespace game {

void Spawner::moveCannonToRaftShipStandalone() {}

Ship* Spawner::getBiggestShip() { return nullptr; }

void Spawner::askChangeShip() {}

void Spawner::changeShip(const platform::Prefab& /*newShipPrefab*/) {}

void Spawner::spawnCannonCrew(const Vec3& /*localPos*/) {}

void Spawner::initSwordCrew() {}

void Spawner::disableSwordCrew() {}

}  // namespace game
