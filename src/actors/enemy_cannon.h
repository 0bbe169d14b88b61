// EnemyCannon: a cannon mounted on an enemy ship, which fires back at the captain.
//
// Contract
// - Its node hangs under a mount node of its ship, so the ship is two levels above it; its ball
//   is a child at the muzzle while idle.
// - Start-up: 0.5 s after onBegin, init finds the ship; 2.5 s later the firing loop starts.
// - The loop comes back every 3.5 to 6 s. A battle shot goes off when someone stands within 0.4
//   of the cannon or the ship has more than two live soldiers per cannon. Once the captain has
//   no hit points left the loop ends for good: this cannon never fires again.
// - The shot (shared with CannonCrew, see autogun below) is a straight linear tween of the ball's
//   world position, not physics; every flight ends in a splash and the ball back at the muzzle,
//   shown again. Flights may overlap: neither is stopped and each one lands.
#pragma once

#include <memory>

#include "platform/engine/component.h"
#include "platform/engine/math.h"
#include "platform/engine/ref.h"
#include "platform/engine/tween.h"
#include "platform/engine/world.h"

namespace platform {
class Node;
class ParticleEffect;
struct AudioClip;
}  // namespace platform

namespace game {

class Ship;
class Spawner;

class EnemyCannon : public platform::Component {
 public:
  Ship* ship = nullptr;
  platform::Node* cannonball = nullptr;  // tagged "enemycannonball"
  platform::ParticleEffect* cannonMuzzleEffect = nullptr;
  platform::ParticleEffect* cannonballSmokeEffect = nullptr;

  void onBegin() override;
  void init();
  void keepFiring();
  /// One shot at the captain.
  void fire();
  /// The end of a flight: splash, and the ball back at the muzzle.
  void resetCannonball();
};

// The shot of both automatic cannons; they differ only in the target, the upward scatter and
// the clip.
namespace autogun {

/// Where the ball rests, in the cannon's node space.
inline constexpr platform::Vec3 kMuzzle{0.0f, 0.703f, 1.824f};
/// Units per second, measured to the aim point rather than to the scattered destination.
inline constexpr float kBallSpeed = 21.0f;

struct Gun {
  platform::Node& cannon;
  platform::Node& ball;
  platform::ParticleEffect& smoke;
  platform::ParticleEffect& muzzle;
};

/// Launches the ball at a point scattered around `aim`; `landed` runs when the flight ends.
void fire(Spawner& spawner, const Gun& gun, const platform::Vec3& aim, float upLow, float upHigh,
          const std::shared_ptr<const platform::AudioClip>& clip, platform::TweenCallback landed);
/// Splashes where the ball is and puts it back at the muzzle, shown.
void land(Spawner& spawner, const Gun& gun);

/// The gun parts of a crew or enemy cannon: both carry the same four fields.
template <class Cannon>
Gun gunOf(Cannon& c) {
  return {c.node(), *c.cannonball, *c.cannonballSmokeEffect, *c.cannonMuzzleEffect};
}

/// Calls `step` on the cannon `seconds` of game time later, unless the cannon is gone by then.
template <class Cannon>
void callLater(Cannon& c, float seconds, void (Cannon::*step)()) {
  c.world().tweens().play(platform::Sequence().appendInterval(seconds).appendCallback(
      platform::bind(platform::Ref<Cannon>(c), [step](Cannon& self) { (self.*step)(); })));
}

}  // namespace autogun

}  // namespace game
