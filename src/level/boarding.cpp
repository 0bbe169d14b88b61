// Boarding boats and boarders on the player's vehicle.
#include "level/spawner.h"

namespace game {

void Spawner::spawnRowing(Ship& /*ship*/) {}

void Spawner::spawnRowing(const Vec3& /*pos*/, float /*moveSeconds*/) {}

void Spawner::runToPlayer(EnemyNpc& /*n*/) {}

}  // namespace game
