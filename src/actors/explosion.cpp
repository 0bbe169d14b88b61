// The explosion at a cannonball, shared by ships, the captain and the boundary.
#include "actors/explosion.h"

#include "level/spawner.h"
#include "platform/engine/node.h"
#include "platform/engine/particle_effect.h"
#include "platform/engine/random.h"

namespace game {

void explodeAtBall(Spawner& spawner, const platform::Node& ball) {
  platform::Node& effect = spawner.shipExplosionEffect->node();
  effect.setPosition(ball.position());
  // The world point -forward near the origin, not a direction from the ball.
  effect.lookAt(-ball.forward());
  spawner.shipExplosionEffect->play();
  playExplosionClip(spawner);
}

void playExplosionClip(Spawner& spawner) {
  const Spawner::Clip* clips[] = {&spawner.explosionClip1, &spawner.explosionClip2,
                                  &spawner.explosionClip3};
  spawner.playSound(*clips[platform::random().range(0, 3)]);
}

}  // namespace game
