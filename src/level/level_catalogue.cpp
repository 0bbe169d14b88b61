// The level catalogue: level kinds, the level world, the vehicle's fixed placements and the
// route shuffle.
#include "level/spawner.h"
#include "platform/engine/node.h"
#include "platform/engine/random.h"

namespace game {

namespace {
// Derives a level's setting from the last digit of currentLevel, so the kinds repeat every ten
// levels, and holds the fixed coordinates that go with them. The predicates read currentLevel
// afresh at each call, while setLevelInd stores its answer in levelInd, which the vehicle
// placement and levelWorld read later. It must therefore run after currentLevel changes and before
// either of those is used. The route shuffle stands apart and touches none of this state.
int lastDigit() { return Spawner::currentLevel % 10; }
}  // namespace

const Spawner::Vec3 Spawner::cannonballStartOffset{0.0f, 0.646f, 1.738f};
const Spawner::Quat Spawner::cannonballStartRotation = platform::euler(-5.0f, 0.0f, 0.0f);
const Spawner::Vec3 Spawner::camStartOffset{0.0f, 5.0f, -8.0f};
const Spawner::Vec3 Spawner::camShipStartOffset{0.0f, 3.5f, -7.0f};
const Spawner::Vec3 Spawner::camStartRotation{18.0f, 180.0f, 0.0f};
const Spawner::Vec3 Spawner::camDestOffset{0.0f, 3.5f, -5.0f};
const Spawner::Vec3 Spawner::camShipDestOffset{0.0f, 3.5f, -3.5f};
const Spawner::Vec3 Spawner::camDestRotation{18.0f, 180.0f, 0.0f};
const Spawner::Vec3 Spawner::initPosRaft{320.95f, -2.36f, 98.63f};
const Spawner::Quat Spawner::initRotRaft = platform::euler(0.0f, -90.0f, 0.0f);
const Spawner::Vec3 Spawner::initPosShip{321.7f, -3.0f, 99.03f};
const Spawner::Quat Spawner::initRotShip = platform::euler(0.0f, -90.0f, 0.0f);
const Spawner::Vec3 Spawner::coastPosRaft{91.6f, -2.36f, 49.7f};
const Spawner::Quat Spawner::coastRotRaft = platform::euler(0.0f, 39.0f, 0.0f);
const Spawner::Vec3 Spawner::coastPosShip{91.6f, -3.0f, 49.7f};
const Spawner::Quat Spawner::coastRotShip = platform::euler(0.0f, 39.0f, 0.0f);
const Spawner::Vec3 Spawner::inTownPos{13.13144f, 2.6f, 118.7417f};
const Spawner::Quat Spawner::inTownRot = platform::euler(0.0f, 45.0f, 0.0f);
const Spawner::Vec3 Spawner::guardTownPos{54.38f, 0.984f, 86.67f};
const Spawner::Quat Spawner::guardTownRot = platform::euler(0.0f, -135.0f, 0.0f);
// The height 2.744 matches kRunHeight in boarding.cpp, so a run from here to the player stays
// level; change them together.
const Spawner::Vec3 Spawner::inTownEnemySpawn1{-12.03f, 2.744f, 137.05f};
const Spawner::Vec3 Spawner::inTownEnemySpawn2{-4.25f, 2.744f, 148.08f};
const Spawner::Vec3 Spawner::inTownEnemyMove1{-7.17f, 2.744f, 140.47f};
const Spawner::Vec3 Spawner::cannonCrewPos0{-1.02f, 2.48f, -1.78f};
const Spawner::Vec3 Spawner::cannonCrewPos1{-1.02f, 2.48f, -0.59f};
const Spawner::Vec3 Spawner::cannonCrewPos2{-1.02f, 2.48f, 3.79f};
const std::array<Spawner::Vec3, 4> Spawner::shipSpawnPointsOpenSeaLeft{{
    {329.0f, -3.0f, 77.0f},
    {328.47f, -3.0f, 71.59f},
    {328.47f, -3.0f, 66.97f},
    {328.38f, -3.0f, 82.76f},
}};
const std::array<Spawner::Vec3, 4> Spawner::shipDestPointsOpenSeaLeft{{
    {321.7f, -3.0f, 77.0f},
    {309.03f, -3.0f, 73.77f},
    {322.75f, -3.0f, 69.98f},
    {313.97f, -3.0f, 82.76f},
}};
const std::array<Spawner::Vec3, 4> Spawner::shipSpawnPointsGuardCoast{{
    {87.4f, -3.0f, 73.7f},
    {77.3f, -3.0f, 79.9f},
    {74.3f, -3.0f, 83.8f},
    {71.2f, -3.0f, 81.5f},
}};
const std::array<Spawner::Vec3, 4> Spawner::shipDestPointsGuardCoast{{
    {69.9f, -3.0f, 59.4f},
    {63.2f, -3.0f, 66.7f},
    {67.1f, -3.0f, 75.9f},
    {62.6f, -3.0f, 66.4f},
}};

bool Spawner::isCoastLevel() { return lastDigit() == 3; }
bool Spawner::isInTownLevel() { return lastDigit() == 5; }
bool Spawner::isGuardCoastLevel() { return lastDigit() == 7; }

// In-town and guard-coast levels also get 0 and so share the open-sea world: level 13 gives 1,
// levels 15 and 17 give 0.
void Spawner::setLevelInd() { levelInd = isCoastLevel() ? 1 : 0; }

// The town and guard tests come first because levelInd is 0 for both kinds and would place the
// vehicle at sea. Their spots ignore currentShipInd; elsewhere 0 means the raft, which sits higher
// than a ship (-2.36 against -3.0).
Spawner::Vec3 Spawner::getPlayerVehiclePos() const {
  if (isInTownLevel()) return inTownPos;
  if (isGuardCoastLevel()) return guardTownPos;
  if (levelInd == 1) return currentShipInd != 0 ? coastPosShip : coastPosRaft;
  return currentShipInd != 0 ? initPosShip : initPosRaft;
}

// Keep the branches in step with getPlayerVehiclePos, or position and heading will come from
// different settings.
Spawner::Quat Spawner::getPlayerVehicleRot() const {
  if (isInTownLevel()) return inTownRot;
  if (isGuardCoastLevel()) return guardTownRot;
  if (levelInd == 1) return currentShipInd != 0 ? coastRotShip : coastRotRaft;
  return currentShipInd != 0 ? initRotShip : initRotRaft;
}

// Fisher-Yates in place: the returned reference is the caller's own list. Empty and one-element
// lists draw no random number.
std::vector<int>& Spawner::shuffle(std::vector<int>& ary) {
  const int n = static_cast<int>(ary.size());
  for (int i = 0; i + 1 < n; ++i) {
    // The upper bound is exclusive and j may equal i, leaving that element where it is. Four
    // entries draw from 0..3, 1..3, then 2..3.
    const int j = platform::random().range(i, n);
    std::swap(ary[static_cast<size_t>(i)], ary[static_cast<size_t>(j)]);
  }
  return ary;
}

// The order of levelsParent's children matters: child 1 must be the coast world.
platform::Node& Spawner::levelWorld() const {
  return levelsParent->child(static_cast<size_t>(levelInd));
}

}  // namespace game
