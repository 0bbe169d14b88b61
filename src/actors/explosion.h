// What a cannonball contact needs everywhere: the ball tags and the explosion at the ball.
//
// Contract
// - The only tags the game compares: the player's ball carries TAG_CANNONBALL, the balls of the
//   enemy ship cannons TAG_ENEMY_CANNONBALL.
// - explodeAtBall moves the Spawner's shipExplosionEffect to the ball, turns it to face the
//   negated forward of the ball (the world point -forward, one unit from the origin), replays it
//   and plays a random explosion clip. One effect instance: a new explosion restarts it at the
//   new place.
// - playExplosionClip draws an int from [0, 3) and plays explosionClip1, 2 or 3 through
//   playSound.
#pragma once

namespace platform {
class Node;
}

namespace game {

class Spawner;

inline constexpr const char* TAG_CANNONBALL = "cannonball";
inline constexpr const char* TAG_ENEMY_CANNONBALL = "enemycannonball";

void explodeAtBall(Spawner& spawner, const platform::Node& ball);
void playExplosionClip(Spawner& spawner);

}  // namespace game
