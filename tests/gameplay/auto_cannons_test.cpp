// The automatic cannons on the real scene: the crew guns on the player's vehicle and the guns of
// the enemy ships, their start-up, firing loops, targets and straight tweened shots.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "actors/cannon.h"
#include "actors/cannon_crew.h"
#include "actors/enemy_cannon.h"
#include "actors/enemy_npc.h"
#include "actors/player_npc.h"
#include "actors/ship.h"
#include "core/ui_manager.h"
#include "gameplay_fixture.h"
#include "level/spawner.h"
#include "platform/engine/audio.h"
#include "platform/engine/particle_effect.h"

namespace gameplay {
namespace {

using game::CannonCrew;
using game::EnemyCannon;
using game::EnemyNpc;
using game::PlayerNpc;
using game::Ship;
using game::Spawner;
using game::UIManager;
using platform::Node;
using platform::Vec3;

// A gun as the player sees it: the ball is off its cannon while it flies.
struct Gun {
  Node* cannon = nullptr;
  Node* ball = nullptr;
  platform::ParticleEffect* smoke = nullptr;
  bool flying() const { return ball->parent() != cannon; }
};

template <class C>
Gun gunOf(C& c) {
  return {&c.node(), c.cannonball, c.cannonballSmokeEffect};
}

class AutoCannons : public GameplayTest {
 protected:
  // The level laid out on the raft, with a captain the enemy guns cannot finish off.
  void startAt(int level) {
    support::writeSavedRecord(dataDir, {.currentLevel = level, .shopClicked = true});
    startLevel();
    PlayerNpc::remainingHp = 1000;
  }

  // The battle flag alone: no boats are launched, so every ship keeps the crew it is given.
  static void battleOn() { UIManager::startGame = true; }

  Spawner& director() { return *game.spawner; }
  Node& vehicle() { return *director().currentCannon->node().parent(); }
  Ship& ship() { return *director().levelWorld().findComponent<Ship>(); }

  std::vector<EnemyNpc*> levelSoldiers() {
    std::vector<EnemyNpc*> out;
    director().levelWorld().findComponents(out);
    return out;
  }
  std::vector<EnemyCannon*> shipGuns() {
    std::vector<EnemyCannon*> out;
    ship().node().findComponents(out);
    return out;
  }

  // Every soldier of the level falls but `keep`; one more stands on the vehicle, beyond the
  // crews' choice, so that the battle goes on.
  void downAllBut(const std::vector<EnemyNpc*>& keep) {
    std::vector<EnemyNpc*> all = levelSoldiers();
    EnemyNpc* boarder = nullptr;
    for (EnemyNpc* s : all) {
      if (std::find(keep.begin(), keep.end(), s) != keep.end()) continue;
      if (!boarder) {
        boarder = s;
        s->node().setParent(&vehicle(), true);
      } else {
        s->isDead = true;
      }
    }
  }

  CannonCrew& placeCrew() {
    director().spawnCannonCrew(Spawner::cannonCrewPos2);
    std::vector<CannonCrew*> crews;
    vehicle().findComponents(crews);
    return *crews.back();
  }

  // Frames run until `done` holds, at most `limit`; limit + 1 when it never did.
  int framesUntil(const std::function<bool()>& done, int limit) {
    for (int n = 1; n <= limit; ++n) {
      frames(1);
      if (done()) return n;
    }
    return limit + 1;
  }

  // Launches of each gun while `seconds` run.
  std::vector<int> launches(const std::vector<Gun>& guns, float seconds) {
    std::vector<int> count(guns.size(), 0);
    std::vector<bool> was(guns.size());
    for (size_t i = 0; i < guns.size(); ++i) was[i] = guns[i].flying();
    for (long f = std::lround(seconds / kFrame); f > 0; --f) {
      frames(1);
      for (size_t i = 0; i < guns.size(); ++i) {
        if (guns[i].flying() && !was[i]) ++count[i];
        was[i] = guns[i].flying();
      }
    }
    return count;
  }

  size_t played(const std::string& clip) {
    size_t n = 0;
    for (const auto& p : world->service<platform::AudioSystem>().nullDevice().played())
      if (p.clip == clip && p.source == director().mainAudioSource->node().name()) ++n;
    return n;
  }
};

TEST_F(AutoCannons, TheCrewGunWaitsOutALevelWithNobodyToHitAndFiresOnceSomeoneStands) {
  startAt(1);
  CannonCrew& crew = placeCrew();
  battleOn();
  downAllBut({});  // the one left standing is on the vehicle
  const Gun gun = gunOf(crew);
  EXPECT_EQ(launches({gun}, 20.0f), std::vector<int>{0});

  EnemyNpc& back = *levelSoldiers().front();
  back.isDead = false;
  EXPECT_LE(framesUntil([&] { return gun.flying(); }, 6 * 60), 6 * 60);  // within one gap
  const Vec3 toHim = glm::normalize(back.node().position() - crew.node().position());
  EXPECT_GT(glm::dot(toHim, crew.node().forward()), 0.999f);
}

TEST_F(AutoCannons, TheTargetWalkGivesEachLiveSoldierOneChanceInTenAndFallsBackOnTheLast) {
  startAt(1);
  CannonCrew& crew = placeCrew();
  std::vector<EnemyNpc*> live;
  const std::vector<EnemyNpc*> all = levelSoldiers();
  for (size_t i = 0; i < all.size(); ++i) {
    all[i]->isDead = i % 3 == 0;  // the fallen take no draw
    if (!all[i]->isDead) live.push_back(all[i]);
  }
  int fallbacks = 0;
  for (uint64_t seed = 0; seed < 60; ++seed) {
    platform::random().seed(seed);
    platform::Random replica(seed);
    EnemyNpc* expected = nullptr;
    for (EnemyNpc* s : live) {
      expected = s;
      if (replica.range(0, 10) == 0) break;
      if (s == live.back()) ++fallbacks;
    }
    EXPECT_EQ(crew.getRandomEnemyNpc(), expected) << "seed " << seed;
    EXPECT_EQ(platform::random().nextU32(), replica.nextU32()) << "seed " << seed;
  }
  EXPECT_GT(fallbacks, 0);

  for (EnemyNpc* s : live) s->isDead = true;
  platform::Random before = platform::random();
  EXPECT_EQ(crew.getRandomEnemyNpc(), nullptr);
  EXPECT_EQ(platform::random().nextU32(), before.nextU32());
}

struct GunManningCase {
  const char* name;
  int live;
  float standing;  // how far one of them stands from the first gun; 0: nobody near a gun
  bool firstFires;
  bool secondFires;
  friend void PrintTo(const GunManningCase& c, std::ostream* os) { *os << c.name; }
};

class GunManning : public AutoCannons, public ::testing::WithParamInterface<GunManningCase> {};

TEST_P(GunManning, AThinCrewFiresOnlyTheGunsSomeoneStandsAt) {
  const GunManningCase c = GetParam();
  startAt(6);  // the template's gun and one more
  const std::vector<EnemyCannon*> guns = shipGuns();
  ASSERT_EQ(guns.size(), 2u);
  const std::vector<EnemyNpc*> all = levelSoldiers();
  for (size_t i = 0; i < all.size(); ++i) {
    const auto k = static_cast<float>(i);
    all[i]->isDead = i >= static_cast<size_t>(c.live);
    // Along the far rail, clear of both guns.
    all[i]->node().setLocalPosition(Vec3(-1.2f, 2.595f, -3.0f + 0.5f * k));
  }
  if (c.standing > 0.0f)
    all[0]->node().setPosition(guns[0]->node().position() + Vec3(c.standing, 0.0f, 0.0f));
  battleOn();

  const std::vector<int> fired = launches({gunOf(*guns[0]), gunOf(*guns[1])}, 30.0f);
  // A firing gun shoots every round: at 3 s and then at most 6 s apart, five rounds by 30 s.
  const auto expectRounds = [](int shots, bool fires) {
    if (fires) {
      EXPECT_GE(shots, 5);
    } else {
      EXPECT_EQ(shots, 0);
    }
  };
  expectRounds(fired[0], c.firstFires);
  expectRounds(fired[1], c.secondFires);
}

INSTANTIATE_TEST_SUITE_P(
    Table, GunManning,
    ::testing::Values(GunManningCase{"FiveLive", 5, 0.0f, true, true},
                      GunManningCase{"FourOneAtTheFirstGun", 4, 0.3f, true, false},
                      GunManningCase{"FourOneJustOutOfReach", 4, 0.45f, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AutoCannons, AfterTheCaptainsDeathOnlyGunsMountedLaterFire) {
  startAt(6);
  battleOn();
  std::vector<Gun> guns;
  for (EnemyCannon* c : shipGuns()) guns.push_back(gunOf(*c));
  const std::vector<int> before = launches(guns, 10.0f);
  ASSERT_GT(before[0], 0);
  ASSERT_GT(before[1], 0);

  PlayerNpc::remainingHp = 1;
  director().currentNpc->gotHitByCannon();
  ASSERT_FALSE(UIManager::startGame);
  run(6.5f);  // every round already scheduled comes up once more

  // A battle under way again, on the same ship.
  PlayerNpc::remainingHp = PlayerNpc::maxHp;
  battleOn();
  EXPECT_EQ(launches(guns, 20.0f), (std::vector<int>{0, 0}));

  director().spawnEnemyCannon(ship(), Vec3(0.91f, 2.294f, 2.68f));
  EXPECT_EQ(launches({gunOf(*shipGuns().back())}, 3.2f), std::vector<int>{1});
}

struct GunFirstShotCase {
  const char* name;
  bool crew;
  friend void PrintTo(const GunFirstShotCase& c, std::ostream* os) { *os << c.name; }
};

class GunFirstShot : public AutoCannons, public ::testing::WithParamInterface<GunFirstShotCase> {};

TEST_P(GunFirstShot, ComesThreeSecondsAfterTheGunComesIntoTheScene) {
  startAt(1);
  battleOn();
  run(2.0f);
  Gun gun;
  if (GetParam().crew) {
    gun = gunOf(placeCrew());
  } else {
    director().spawnEnemyCannon(ship(), Vec3(0.9f, 2.294f, -0.75f));
    gun = gunOf(*shipGuns().back());
  }
  const int waited = framesUntil([&] { return gun.flying(); }, 4 * 60);
  EXPECT_NEAR(static_cast<float>(waited) * kFrame, 3.0f, 1.01f * kFrame);
}

INSTANTIATE_TEST_SUITE_P(Table, GunFirstShot,
                         ::testing::Values(GunFirstShotCase{"CrewGun", true},
                                           GunFirstShotCase{"ShipGun", false}),
                         [](const auto& info) { return std::string(info.param.name); });

class GunAimedFlight : public AutoCannons, public ::testing::WithParamInterface<uint64_t> {};

TEST_P(GunAimedFlight, LastsOneSecondWithTheAimPointTwentyOneUnitsOut) {
  startAt(1);
  platform::random().seed(GetParam());  // a scatter of its own per case
  CannonCrew& crew = placeCrew();
  frames(1);
  // Turned the way its aim leaves it, so aiming along its forward keeps the muzzle in place.
  Node& cannon = crew.node();
  cannon.setRotation(platform::lookRotation(Vec3(cannon.forward().x, 0.0f, cannon.forward().z)));
  const Vec3 ahead = cannon.forward();
  const Vec3 muzzle = crew.cannonball->position() - cannon.position();
  const float along = glm::dot(ahead, muzzle);
  const float reach = along + std::sqrt(along * along - glm::dot(muzzle, muzzle) + 21.0f * 21.0f);

  EnemyNpc& target = *levelSoldiers().front();
  target.node().setParent(&director().levelWorld(), true);  // off the sailing ship
  target.node().setPosition(cannon.position() + reach * ahead);
  ASSERT_NEAR(platform::distance(target.node().position(), crew.cannonball->position()), 21.0f,
              1e-3f);
  downAllBut({&target});
  battleOn();

  const Gun gun = gunOf(crew);
  ASSERT_LE(framesUntil([&] { return gun.flying(); }, 4 * 60), 4 * 60);
  const int flight = framesUntil([&] { return !gun.flying(); }, 3 * 60);
  EXPECT_NEAR(static_cast<float>(flight) * kFrame, 1.0f, 1.01f * kFrame);
}

INSTANTIATE_TEST_SUITE_P(Seeds, GunAimedFlight, ::testing::Values(1u, 2u, 3u),
                         ::testing::PrintToStringParamName());

struct BallLandingCase {
  const char* name;
  bool crew;
  const char* fireClip;
  friend void PrintTo(const BallLandingCase& c, std::ostream* os) { *os << c.name; }
};

class BallLanding : public AutoCannons, public ::testing::WithParamInterface<BallLandingCase> {};

TEST_P(BallLanding, PutsTheBallBackAtTheMuzzleShownWithTheSplash) {
  startAt(1);
  Gun gun;
  if (GetParam().crew) {
    gun = gunOf(placeCrew());
    downAllBut({levelSoldiers().front()});  // the ship's own gun stays quiet
  } else {
    gun = gunOf(*shipGuns().front());
  }
  battleOn();
  const size_t fireSounds = played(GetParam().fireClip);
  ASSERT_LE(framesUntil([&] { return gun.flying(); }, 4 * 60), 4 * 60);
  EXPECT_EQ(played(GetParam().fireClip), fireSounds + 1);
  EXPECT_TRUE(gun.smoke->isPlaying());
  gun.ball->setActive(false);  // as a hit on the way would hide it

  const size_t splashes = played("enemyExplosion");
  Vec3 last = gun.ball->position();
  ASSERT_LE(framesUntil(
                [&] {
                  if (!gun.flying()) return true;
                  last = gun.ball->position();
                  return false;
                },
                3 * 60),
            3 * 60);
  EXPECT_EQ(gun.ball->parent(), gun.cannon);
  EXPECT_TRUE(platform::nearlyEqual(gun.ball->localPosition(), game::autogun::kMuzzle));
  EXPECT_TRUE(gun.ball->activeSelf());
  EXPECT_FALSE(gun.smoke->isPlaying());
  const platform::ParticleEffect& splash = *director().enemyCannonExploWaterEffect;
  EXPECT_TRUE(splash.isPlaying());
  // Where the ball came down: one frame's flight from its last place in the air.
  EXPECT_LT(platform::distance(splash.node().position(), last), 1.0f);
  EXPECT_EQ(played("enemyExplosion"), splashes + 1);
}

INSTANTIATE_TEST_SUITE_P(Table, BallLanding,
                         ::testing::Values(BallLandingCase{"CrewGun", true, "cannon"},
                                           BallLandingCase{"ShipGun", false, "enemyCannon"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AutoCannons, ASecondShotDuringAFlightStartsFromTheMuzzleAndBothLand) {
  startAt(1);
  CannonCrew& crew = placeCrew();
  frames(1);
  EnemyNpc& target = *levelSoldiers().front();
  target.node().setParent(&director().levelWorld(), true);
  target.node().setPosition(crew.node().position() + Vec3(0.0f, 0.0f, -42.0f));  // a 2 s flight
  const size_t splashes = played("enemyExplosion");

  crew.fire(target);
  run(1.0f);
  const Vec3 muzzleNow = crew.node().transformPoint(game::autogun::kMuzzle);
  crew.fire(target);
  frames(1);
  // Back from mid-air to the muzzle, and one frame on from there.
  EXPECT_LT(platform::distance(crew.cannonball->position(), muzzleNow), 0.5f);
  EXPECT_EQ(crew.cannonball->parent(), nullptr);

  run(1.5f);
  EXPECT_EQ(played("enemyExplosion"), splashes + 1);  // the first flight, never stopped
  run(1.5f);
  EXPECT_EQ(played("enemyExplosion"), splashes + 2);
  EXPECT_EQ(crew.cannonball->parent(), &crew.node());
}

TEST_F(AutoCannons, ABallInFlightWhenItsShipGoesNeitherSplashesNorStays) {
  startAt(1);
  battleOn();
  const Gun gun = gunOf(*shipGuns().front());
  ASSERT_LE(framesUntil([&] { return gun.flying(); }, 4 * 60), 4 * 60);
  const platform::NodeRef ball(gun.ball);
  const size_t splashes = played("enemyExplosion");
  ship().node().destroy();
  run(10.0f);  // the flight's end and the next rounds come and go
  EXPECT_EQ(played("enemyExplosion"), splashes);
  EXPECT_TRUE(ball.gone());
}

}  // namespace
}  // namespace gameplay
