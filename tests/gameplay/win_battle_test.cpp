// A whole battle played through the pointer, as a player would: aim at a standing soldier by
// dragging, release, and tap through any duel, until the level is won.
#include <cmath>
#include <limits>

#include "actors/cannon.h"
#include "actors/enemy_npc.h"
#include "actors/player_npc.h"
#include "core/ui_manager.h"
#include "gameplay_fixture.h"
#include "level/spawner.h"

namespace gameplay {
namespace {

using game::EnemyNpc;
using game::Spawner;
using game::UIManager;
using platform::Vec3;

constexpr float kPressX = 540.0f;
constexpr float kPressY = 500.0f;
constexpr float kPixelsPerDegree = 15.0f;

class WinBattle : public GameplayTest {
 protected:
  // Where the ball would pass closest to `target` for a barrel at (pitch, yaw): a ballistic
  // flight in 0.02 s steps from the ball's rest place, as the physics integrates it.
  float missDistance(float pitch, float yaw, const Vec3& target) {
    platform::Node& cannon = game.spawner->currentCannon->node();
    cannon.setLocalEulerAngles({pitch, yaw, 0.0f});
    platform::Node& ball = *game.spawner->currentCannonball;
    Vec3 p = ball.position();
    Vec3 v = ball.forward() * game.spawner->trajectoryForce;
    float best = std::numeric_limits<float>::max();
    for (int i = 0; i < 300 && p.y > -4.0f; ++i) {
      v.y -= 9.81f * 0.02f;
      p += v * 0.02f;
      best = std::min(best, platform::distance(p, target));
    }
    return best;
  }

  // The barrel angles (pitch as a signed angle, yaw) that bring the ball nearest the target.
  std::pair<float, float> aimAt(const Vec3& target) {
    platform::Node& cannon = game.spawner->currentCannon->node();
    const platform::Quat keep = cannon.localRotation();
    float bestPitch = 0, bestYaw = 270, best = std::numeric_limits<float>::max();
    for (float pitch = -30.0f; pitch <= 30.0f; pitch += 1.0f)
      for (float yaw = 230.0f; yaw <= 310.0f; yaw += 1.0f) {
        const float miss = missDistance(pitch, yaw, target);
        if (miss < best) best = miss, bestPitch = pitch, bestYaw = yaw;
      }
    cannon.setLocalRotation(keep);
    return {bestPitch, bestYaw};
  }

  EnemyNpc* standingSoldier() {
    std::vector<EnemyNpc*> soldiers;
    game.spawner->levelWorld().findComponents(soldiers);
    for (EnemyNpc* s : soldiers)
      if (!s->isDead && s->node().position().y > -2.0f) return s;
    return nullptr;
  }

  // One shot through the pointer: press, drag to the angles, release.
  void shootAt(const Vec3& target) {
    const auto [pitch, yaw] = aimAt(target);
    const Vec3 now = game.spawner->currentCannon->node().localEulerAngles();
    const float startPitch = now.x > 300.0f ? now.x - 360.0f : now.x;
    press(kPressX, kPressY);
    frames(1);
    const float dx = (yaw - now.y) * kPixelsPerDegree;
    const float dy = (startPitch - pitch) * kPixelsPerDegree;
    move(glm::clamp(kPressX + dx, 0.0f, 1080.0f), glm::clamp(kPressY + dy, 0.0f, 1920.0f));
    frames(2);
    release(kPressX + dx, kPressY + dy);
    frames(1);
  }
};

// Level 1 sends one ship of 21 to 25 soldiers on a shuffled route; every shot is aimed at a
// soldier still standing on it (or in one of its boats).
TEST_F(WinBattle, ShootingEverySoldierWinsTheLevel) {
  startLevel();
  run(1.0f);  // the first wave ship is out
  int shots = 0;
  while (!UIManager::endLevel && shots < 150 && game::PlayerNpc::remainingHp > 0) {
    if (EnemyNpc::EnemyOnRaft) {  // boarders: tap the sword
      press(kPressX, kPressY);
      release(kPressX, kPressY);
      run(0.25f);
      continue;
    }
    if (game.spawner->currentCannon->isFired) {
      frames(2);
      continue;
    }
    EnemyNpc* target = standingSoldier();
    if (!target) {
      run(0.5f);
      ++shots;
      continue;
    }
    const int moneyBefore = UIManager::tmpMoney;
    shootAt(target->node().position());
    ++shots;
    run(0.1f);
    EXPECT_GE(UIManager::tmpMoney, moneyBefore);
  }
  run(1.0f);
  ASSERT_TRUE(UIManager::endLevel) << "shots: " << shots << ", hp " << game::PlayerNpc::remainingHp;
  EXPECT_TRUE(log.contains("aliveEnemyNpcCnt: 0"));
  EXPECT_GE(UIManager::tmpMoney, 21);  // one banknote per soldier knocked down
  // A win on the raft at open sea offers the ship first; declining shows the results.
  run(1.0f);
  ASSERT_TRUE(shown(game.uiManager->askChangeShipObj));
  platform::Node* decline = world->find("declineShipBtn");
  ASSERT_NE(decline, nullptr);
  const platform::Vec2 at = decline->getComponent<platform::RectElement>()->canvasRect().center();
  press(at.x, at.y);
  release(at.x, at.y);
  run(2.5f);  // the results come 1 s after the offer closes, and the panel 1 s after them
  EXPECT_TRUE(shown(&game.uiManager->playResult->node()));
}

}  // namespace
}  // namespace gameplay
