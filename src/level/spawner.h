// Spawner: the level director.
//
// Contract
// - One instance in the scene. It owns the templates, the shared effects, sounds and cameras,
//   and it lays out each level. Its process-wide counters and lists are static members with
//   their initial values set in one place (core/game_state.cpp).
// - The level kind follows from the last digit of currentLevel: 3 coast, 5 in town, 7 guard
//   coast, any other digit open sea. levelInd is 1 on coast levels (the coast world) and 0 on
//   all others (the sea world); setLevelInd must run whenever currentLevel changes.
// - The fixed placements and routes are static constants; the per-instance local points are
//   fixed at construction.
// - The operations are defined in the folders of the subsystems that own them (level/ for the
//   catalogue and level loading, shop/ for the vehicle and crews, ...).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/math.h"
#include "platform/engine/ref.h"
#include "platform/engine/world.h"

namespace platform {
struct AudioClip;
class AudioSource;
class OrbitalFollow;
class ParticleEffect;
class RectElement;
class ThirdPersonFollow;
class VirtualCamera;
}  // namespace platform

namespace game {

class UIManager;
class Cannon;
class CannonCrew;
class EnemyCannon;
class PlayerNpc;
class EnemyNpc;
class Rowing;
class Ship;
class SwordCrew;

class Spawner : public platform::Component {
 public:
  using Vec3 = platform::Vec3;
  using Quat = platform::Quat;

  // --- process-wide state ---
  // Each member: what it means, then who writes it (core/game_state.cpp resets them all).
  /// The level being played, from 1; saved. core/ (restored from the save; nextLevel adds one;
  /// the advert builds start at 27).
  static int32_t currentLevel;
  /// Which level world is played: 1 the coast world, 0 the sea world. level/ (setLevelInd, after
  /// every change of currentLevel).
  static int32_t levelInd;
  /// The player's vehicle: 0 the raft, otherwise the ship taken; saved. core/ (restored; an
  /// advert build forces the raft), shop/ (the ship upgrade).
  static int32_t currentShipInd;
  /// Sword crew owned; saved. core/ (restored), shop/ (a purchase), actors/ (a member who falls).
  static int32_t swordCrewCount;
  /// Cannon crews owned, placed or not; saved. core/ (restored; an advert build gives one),
  /// shop/ (a purchase).
  static int32_t cannonCrewCount;
  /// The slots of the placed cannon crews, in placing order; saved. core/ (restored; the advert
  /// builds clear it), shop/ (a placement).
  static std::vector<Vec3> cannonCrewPos;
  /// The sword crew aboard, in buying order. shop/ (bought or re-created at start-up), actors/
  /// (a member who falls leaves it).
  static std::vector<platform::Ref<SwordCrew>> swordList;
  /// The level's soldiers, alive or fallen, until the sweep drops them. level/ (level loading
  /// adds each one; the sweep removes the fallen), core/ (resetLevel empties it).
  static std::vector<platform::Ref<EnemyNpc>> enemyList;
  /// Kept for the game's design: nothing fills or reads it (each crew gun fires on its own).
  static std::vector<platform::Ref<CannonCrew>> cannonList;
  /// The duel's tap hints are blinking. level/ (a boarding starts them), actors/ (the captain's
  /// first strike), core/ (the battle's results stop them).
  static bool shopTaptaptap;
  /// The cannon-crew placement slot shown, -2 to 1; 0 is the battle view. shop/ (the step
  /// buttons; back to 0 on the way back to sea).
  static int32_t cannonCrewCamInd;

  // --- fixed placements (world units; rotations from Euler degrees) ---
  static const Vec3 cannonballStartOffset;
  static const Quat cannonballStartRotation;
  static const Vec3 camStartOffset;
  static const Vec3 camShipStartOffset;
  static const Vec3 camStartRotation;  // Euler degrees, as the camera node is turned
  static const Vec3 camDestOffset;
  static const Vec3 camShipDestOffset;
  static const Vec3 camDestRotation;
  static const Vec3 initPosRaft;
  static const Quat initRotRaft;
  static const Vec3 initPosShip;
  static const Quat initRotShip;
  static const Vec3 coastPosRaft;
  static const Quat coastRotRaft;
  static const Vec3 coastPosShip;
  static const Quat coastRotShip;
  static const Vec3 inTownPos;
  static const Quat inTownRot;
  static const Vec3 guardTownPos;
  static const Quat guardTownRot;
  static const Vec3 inTownEnemySpawn1;
  static const Vec3 inTownEnemySpawn2;
  static const Vec3 inTownEnemyMove1;
  static const Vec3 cannonCrewPos0;
  static const Vec3 cannonCrewPos1;
  static const Vec3 cannonCrewPos2;
  static const std::array<Vec3, 4> shipSpawnPointsOpenSeaLeft;
  static const std::array<Vec3, 4> shipDestPointsOpenSeaLeft;
  static const std::array<Vec3, 4> shipSpawnPointsGuardCoast;
  static const std::array<Vec3, 4> shipDestPointsGuardCoast;
  /// The order in which routes are handed to a level's ships. level/ (shuffled in place at each
  /// load; the advert builds fix the first route).
  static std::vector<int> shipMoveIndex;

  using Clip = std::shared_ptr<const platform::AudioClip>;

  // --- authored references (filled in by the scene) ---
  UIManager* uiManager = nullptr;
  platform::Node* levelsParent = nullptr;
  Cannon* currentCannon = nullptr;
  PlayerNpc* currentNpc = nullptr;
  platform::Node* currentCannonball = nullptr;
  std::vector<platform::Node*> townFolk;
  platform::Node* prototypeCannonCrew = nullptr;

  // Templates.
  platform::Prefab shipPrefab;
  platform::Prefab cannonPrefab;
  std::array<platform::Prefab, 4> enemyNpcPrefabs;
  std::vector<platform::Prefab> rowingPrefabs;
  platform::Prefab swordCrewPrefab;
  platform::Prefab cannonCrewPrefab;

  // Cameras, and the two camera parts the game drives (fetched at onBegin).
  platform::VirtualCamera* virtualCamera = nullptr;
  platform::VirtualCamera* virtualCameraOrbital = nullptr;
  platform::VirtualCamera* virtualCameraShopCannon = nullptr;
  platform::VirtualCamera* virtualCameraShopSword = nullptr;
  platform::ThirdPersonFollow* virtualCameraFollow = nullptr;
  platform::OrbitalFollow* orbitalFollow = nullptr;

  // Effects, one instance each, moved to the spot and replayed.
  platform::ParticleEffect* cannonballSmokeEffect = nullptr;
  platform::ParticleEffect* cannonMuzzleEffect = nullptr;
  platform::ParticleEffect* shipExplosionEffect = nullptr;
  platform::ParticleEffect* rowingExplosionEffect = nullptr;
  platform::ParticleEffect* shipBurningEffect = nullptr;
  platform::ParticleEffect* enemyCannonExploWaterEffect = nullptr;

  // Sounds.
  Clip cannonClip, enemyCannonClip, enemyExplosionClip;
  Clip explosionClip1, explosionClip2, explosionClip3;
  std::vector<Clip> maleGruntClips;
  Clip swordHitClip1, swordHitClip2;
  Clip cashClip, placeCannon, successClip, failedLvlClip;
  platform::AudioSource* mainAudioSource = nullptr;
  platform::AudioSource* audioSourceAction = nullptr;
  platform::AudioSource* audioSourceAction2 = nullptr;
  platform::AudioSource* audioSourceAction3 = nullptr;
  int32_t audioSourceActionInd = 0;

  // Tuning.
  float trajectoryForce = 0.0f;  // the ball's launch speed along its forward axis
  float shipCheckTimer = 0.0f;

  // --- engine hooks ---
  void onBegin() override;
  /// The frame supervision of a battle: aim preview, lost shots, the periodic sweep, the win.
  void onLateFrame() override;

  // --- level loading and enemy ship waves ---
  void loadLevel();
  void spawnEnemyShip(int shipIndex, int shipType, int moveIndex);
  void populateShip(Ship& s, int cnt);
  void spawnEnemyCannon(Ship& s, const Vec3& p);
  EnemyNpc* spawnEnemyNpc(const Vec3& pos);
  void crewToCannonsFunc(Ship& s, const std::vector<EnemyCannon*>& enemyCannons);

  // --- boarding boats and boarders ---
  void spawnRowing(Ship& ship);
  void spawnRowing(const Vec3& pos, float moveSeconds);
  void runToPlayer(EnemyNpc& n);

  // --- sound cues ---
  void playSound(const Clip& clip);
  void playSound2(const Clip& clip);

  // --- vehicle and crews ---
  void moveCannonToRaftShipStandalone();
  Ship* getBiggestShip();
  void askChangeShip();
  void changeShip(const platform::Prefab& newShipPrefab);
  void spawnCannonCrew(const Vec3& localPos);
  void initSwordCrew();
  void disableSwordCrew();

  // --- level catalogue ---
  static bool isCoastLevel();
  static bool isInTownLevel();
  static bool isGuardCoastLevel();
  /// Ships an open-sea or guard-coast level releases after its first, 4 s apart.
  static int32_t extraShipCount(int32_t level);
  void setLevelInd();
  Vec3 getPlayerVehiclePos() const;
  Quat getPlayerVehicleRot() const;
  /// Forward Fisher-Yates in place; returns the same array.
  std::vector<int>& shuffle(std::vector<int>& ary);

  /// The level world being played: child levelInd of levelsParent.
  platform::Node& levelWorld() const;

  // Fixed local points of this director (not authored).
  const Vec3 ship1CannonPos{-1.02f, 2.48f, 1.92f};
  const Vec3 npcLocalJumpRaft{0.117f, 1.155f, 0.402f};
  const Vec3 npcLocalJumpShip{-0.772f, 2.248f, 1.014f};
  const Vec3 npcLocalJumpRunner{0.186f, 0.2f, 1.23f};

  // --- level loading internals ---
 private:
  /// One draw of [0, 15) picks a soldier template: 2, 3, 5 and 5 chances in 15 for 0 to 3.
  const platform::Prefab& rollEnemyNpcPrefab() const;

  // --- boarding ---
 public:
  void moveRowing(Rowing& r, float moveSeconds);
  void rowingReachedDest(Rowing& r);
  void populateRowing(int passengerCnt, Rowing& r);
  void populateRowing(Ship& s, Rowing& r);
  Vec3 npcRowingSpawnPoint(const Rowing& r) const;
  void npcReachedRaft(EnemyNpc& n);
  void runnerReachedDest(EnemyNpc& n);
  /// One blink of a tap hint label; it blinks again while shopTaptaptap holds.
  void taptaptap(platform::RectElement& tap);

  // --- sword crew ---
  void runSwordCrew();
  /// A member sent to the duel reached his post.
  void swordCrewReachedDest(SwordCrew& s);

  // The sweep's list of soldiers to let go, kept between sweeps so that a battle does not
  // allocate as it runs (the component searches borrow ScratchLists).
 private:
  std::vector<platform::Ref<EnemyNpc>> sweepRemoved_;
};

}  // namespace game
