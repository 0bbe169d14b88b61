// EnemyNpc: an enemy soldier, on a ship, a boat, on land or as a boarder on the player's vehicle.
//
// Contract
// - The soldier's component, animator, rigid body and trigger sit on one node, so that the
//   animator's events reach the component.
// - EnemyOnRaft (process-wide) is set while a boarder stands on the player's vehicle and a
//   sword duel is on.
// - The animation state names are the class's constants; ANIM_FALL and ANIM_TAUNT list the four
//   falls and taunts in order. The clip event names every figure reacts to are its EVENT_
//   constants; the scene's clips use the same ones, and its figures' rigs map them to poses.
// - Standing until the first gotHit; then his body is dynamic and, colliding with nothing (his
//   only collider is a trigger), he drops into the water. gotHit does not check isDead: a fallen
//   soldier caught by another blast falls again and pays again.
// - In a duel a boarder falls on the second sword strike, counted on his own swordHitCnt
//   whoever strikes. His blade events keep costing the captain even after he fell.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/engine/component.h"
#include "platform/engine/math.h"

namespace platform {
class Animator;
class Collider;
class Node;
class Rigidbody;
struct AudioClip;
}  // namespace platform

namespace game {

class Spawner;

class EnemyNpc : public platform::Component {
 public:
  static constexpr const char* ANIM_IDLE = "idle";
  static constexpr const char* ANIM_SIT = "sit";
  static constexpr const char* ANIM_LIFT = "lift";
  static constexpr const char* ANIM_SWORD = "sword";
  static constexpr const char* ANIM_RUN = "run";
  static constexpr const char* ANIM_JUMP = "jump";
  static constexpr const char* ANIM_WAVE = "wave";
  static constexpr const char* ANIM_WALK = "walk";
  static constexpr const char* ANIM_DANCE1 = "dance1";
  static constexpr const char* ANIM_DANCE2 = "dance2";
  static constexpr const char* ANIM_DANCE3 = "dance3";
  static constexpr const char* ANIM_DANCE4 = "dance4";
  static constexpr const char* ANIM_HANG = "hang";
  static constexpr std::array<const char*, 4> ANIM_FALL{"fall1", "fall2", "fall3", "fall4"};
  static constexpr std::array<const char*, 4> ANIM_TAUNT{"taunt1", "taunt2", "taunt3", "taunt4"};
  /// The sword clip's blade landing, then the end of its swing.
  static constexpr const char* EVENT_SWORD_HIT_MOMENT = "swordHitMoment";
  static constexpr const char* EVENT_SWORD_HIT = "swordHit";
  /// The captain's lift is up: he is held there while the player aims.
  static constexpr const char* EVENT_PAUSE_ANIM = "pauseAnim";

  static bool EnemyOnRaft;

  Spawner* spawner = nullptr;
  platform::Animator* animator = nullptr;
  std::string anim;
  platform::Rigidbody* rb = nullptr;
  bool isDead = false;
  int32_t swordHitCnt = 0;
  platform::Node* sword = nullptr;

  /// Knocks the soldier down from hitPos; every call pays one banknote, fallen or not.
  void gotHit(const platform::Vec3& hitPos);
  /// The player's ball knocks him down, except during a duel.
  void onTriggerContact(platform::Collider& other) override;
  /// swordHitMoment and swordHit of his sword animation.
  void onAnimationEvent(std::string_view name) override;
  /// His blade lands on the captain (or the first sword crew member).
  void swordHitMoment();
  void swordHit();

  /// One sword strike on him; the second one knocks him down. True when he fell.
  bool takeSwordStrike();

  /// The first standing soldier among the active nodes under vehicle, in search order.
  static EnemyNpc* firstStanding(platform::Node& vehicle);
  /// A grunt drawn from the director's list.
  static const std::shared_ptr<const platform::AudioClip>& randomGrunt(const Spawner& spawner);
};

}  // namespace game
