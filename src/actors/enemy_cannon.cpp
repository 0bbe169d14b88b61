// Enemy ship guns, and the straight tweened shot they share with the crew guns.
#include "actors/enemy_cannon.h"

#include <cstddef>
#include <utility>
#include <vector>

#include "actors/cannon.h"
#include "actors/enemy_npc.h"
#include "actors/player_npc.h"
#include "actors/scratch_list.h"
#include "actors/ship.h"
#include "core/ui_manager.h"
#include "level/spawner.h"
#include "platform/engine/ease.h"
#include "platform/engine/node.h"
#include "platform/engine/particle_effect.h"
#include "platform/engine/random.h"
#include "platform/engine/ref.h"
#include "platform/engine/tween.h"
#include "platform/engine/world.h"

namespace game {

using platform::Node;
using platform::Ref;
using platform::Sequence;
using platform::Vec3;

namespace {

constexpr float kInitDelay = 0.5f;
constexpr float kFirstLoopDelay = 2.5f;
constexpr float kLoopGapMin = 3.5f;
constexpr float kLoopGapMax = 6.0f;
constexpr float kManningReach = 0.4f;  // the crew sent to the guns stands 0.3 to either side
constexpr float kUpScatterLow = -1.0f;
constexpr float kUpScatterHigh = 2.5f;

}  // namespace

using autogun::callLater;
using autogun::gunOf;

namespace autogun {

void fire(Spawner& spawner, const Gun& gun, const Vec3& aim, float upLow, float upHigh,
          const std::shared_ptr<const platform::AudioClip>& clip, platform::TweenCallback landed) {
  Node& ball = gun.ball;
  // From the muzzle even while an earlier flight is still on; then free of the (rolling) deck.
  ball.setParent(&gun.cannon, true);
  ball.setLocalPosition(kMuzzle);
  ball.setParent(nullptr, true);

  gun.cannon.lookAt(aim);
  ball.lookAt(aim);

  platform::Random& random = platform::random();
  const float ahead = random.range(0.5f, 4.0f);
  const float aside = random.range(-4.0f, 4.0f);
  const float above = random.range(upLow, upHigh);
  const Vec3 destination = aim + ahead * ball.forward() + aside * ball.right() + above * ball.up();
  // Timed to the aim point, so a far-flung destination only makes the ball faster.
  const Vec3 from = ball.position();
  const float seconds = platform::distance(from, aim) / kBallSpeed;
  // From the muzzle as it is now: a move tween would start wherever an earlier flight still
  // running had put the ball by its first update.
  auto place = [flying = ball.ref()](Vec3 p) {
    if (Node* b = flying.get()) b->setPosition(p);
  };
  spawner.world().tweens().play(
      platform::Tween::value([from] { return from; }, std::move(place), destination, seconds)
          .target(ball)
          .ease(platform::Ease::Linear)
          .onComplete(std::move(landed)));

  gun.smoke.play();
  gun.muzzle.play();
  spawner.playSound(clip);
}

void land(Spawner& spawner, const Gun& gun) {
  Node& ball = gun.ball;
  // Also after a hit on the way: every flight ends in the water.
  platform::ParticleEffect& splash = *spawner.enemyCannonExploWaterEffect;
  splash.node().setPosition(ball.position());
  splash.play();
  spawner.playSound(spawner.enemyExplosionClip);

  ball.setParent(&gun.cannon, true);
  ball.setLocalPosition(kMuzzle);
  gun.smoke.stop();
  ball.setActive(true);  // a hit on the captain or on the player's ship hid it
}

}  // namespace autogun

void EnemyCannon::onBegin() { callLater(*this, kInitDelay, &EnemyCannon::init); }

void EnemyCannon::init() {
  ship = node().parent()->parent()->getComponent<Ship>();
  callLater(*this, kFirstLoopDelay, &EnemyCannon::keepFiring);
}

void EnemyCannon::keepFiring() {
  // No new sequence: after the captain's death this gun stays silent for good.
  if (PlayerNpc::remainingHp <= 0) return;

  // The cannon lives in the ship's subtree, so while it runs its ship does too.
  if (UIManager::startGame) {
    // One walk of the ship's soldiers gives both the crew at this gun and the ship's live count
    // (Ship::getNpcCount walks the same list).
    int manning = 0;
    int32_t live = 0;
    {
      // Only counted, and a soldier holds no soldiers: his body parts need no search.
      ScratchList<EnemyNpc> soldiers;
      ship->node().findComponents(*soldiers, platform::SearchOptions{.skipInsideMatches = true});
      const Vec3 at = node().position();
      for (const EnemyNpc* s : *soldiers) {
        if (s->isDead) continue;
        ++live;
        if (platform::distance(s->node().position(), at) <= kManningReach) ++manning;
      }
    }
    // A well-crewed ship fires every gun; a thin crew only those someone stands at. The guns are
    // only counted when nobody stands at this one.
    bool shoot = manning > 0;
    if (!shoot) {
      ScratchList<EnemyCannon> cannons;
      ship->node().findComponents(*cannons);
      shoot = static_cast<size_t>(live) > 2 * cannons->size();
    }
    if (shoot) fire();
  }

  callLater(*this, platform::random().range(kLoopGapMin, kLoopGapMax), &EnemyCannon::keepFiring);
}

void EnemyCannon::fire() {
  Spawner& spawner = *ship->spawner;
  // A ball still flying when its ship goes with the level has no gun to return to.
  auto landed = [self = Ref<EnemyCannon>(this), ball = cannonball->ref()] {
    if (EnemyCannon* c = self.get()) {
      c->resetCannonball();
    } else if (Node* b = ball.get()) {
      b->destroy();
    }
  };
  autogun::fire(spawner, gunOf(*this), spawner.currentCannon->npc->position(), kUpScatterLow,
                kUpScatterHigh, spawner.enemyCannonClip, std::move(landed));
}

void EnemyCannon::resetCannonball() { autogun::land(*ship->spawner, gunOf(*this)); }

}  // namespace game
