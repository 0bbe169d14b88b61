#include <algorithm>
#include <fstream>
#include <set>
#include <vector>

#include <nlohmann/json.hpp>

#include "actors/cannon.h"
#include "actors/enemy_cannon.h"
#include "actors/enemy_npc.h"
#include "actors/player_npc.h"
#include "actors/rowing.h"
#include "actors/ship.h"
#include "actors/sword_crew.h"
#include "core/ui_manager.h"
#include "gameplay_fixture.h"
#include "level/spawner.h"
#include "platform/engine/animator.h"
#include "platform/engine/canvas.h"
#include "platform/engine/math.h"
#include "platform/engine/random.h"
#include "support/case_name.h"

namespace gameplay {
namespace {

using game::EnemyNpc;
using game::PlayerNpc;
using game::Rowing;
using game::Ship;
using game::Spawner;
using game::UIManager;
using platform::Vec3;

// A point of the play view that no button covers.
constexpr float kX = 540.0f;
constexpr float kY = 700.0f;

const Vec3 kCoastBoatPos{44.645f, -2.36f, 74.707f};

void writeSave(const std::filesystem::path& dir, int level) {
  support::writeSavedRecord(dir, {.currentLevel = level, .shopClicked = true});
}

bool near(const Vec3& a, const Vec3& b, float tolerance = 1e-3f) {
  return platform::distance(a, b) < tolerance;
}

class Boarding : public GameplayTest {
 protected:
  void startAt(int level) {
    writeSave(dataDir, level);
    startLevel();
  }

  Spawner& director() { return *game.spawner; }
  platform::Node& vehicle() { return *director().currentCannon->node().parent(); }

  std::vector<Rowing*> boats() {
    std::vector<Rowing*> out;
    director().levelWorld().findComponents(out);
    return out;
  }
  Ship& ship() {
    Ship* s = director().levelWorld().findComponent<Ship>();
    EXPECT_NE(s, nullptr);
    return *s;
  }
  template <class Holder>
  std::vector<EnemyNpc*> soldiersOf(Holder& holder) {
    std::vector<EnemyNpc*> out;
    holder.node().findComponents(out);
    return out;
  }
  std::vector<EnemyNpc*> boarders() {
    std::vector<EnemyNpc*> out;
    vehicle().findComponents(out);
    return out;
  }

  // Leaves the level's ship with exactly `soldiers` standing and `cannons` guns.
  Ship& shapeShip(int soldiers, int cannons) {
    Ship& s = ship();
    std::vector<EnemyNpc*> crew = soldiersOf(s);
    if (static_cast<int>(crew.size()) < soldiers)
      director().populateShip(s, soldiers - static_cast<int>(crew.size()));
    for (size_t i = static_cast<size_t>(soldiers); i < crew.size(); ++i) crew[i]->node().destroy();
    std::vector<game::EnemyCannon*> guns;
    s.node().findComponents(guns);
    for (int i = static_cast<int>(guns.size()); i < cannons; ++i)
      director().spawnEnemyCannon(s, Vec3(0.91f, 2.294f, -1.83f + 0.5f * static_cast<float>(i)));
    frames(1);  // the destroyed ones go at the end of the frame
    EXPECT_EQ(s.getNpcCount(), soldiers);
    return s;
  }

  // A ready-manned boat made before the battle: it waits where it is until the battle runs.
  Rowing& waitingBoat() {
    director().spawnRowing(kCoastBoatPos, 36.0f);
    return *boats().back();
  }
};

struct LaunchCase {
  int soldiers;
  int cannons;
  size_t boats;
};

void PrintTo(const LaunchCase& c, std::ostream* os) {
  *os << support::caseName("soldiers", c.soldiers, "cannons", c.cannons);
}

class Launch : public Boarding, public ::testing::WithParamInterface<LaunchCase> {};

TEST_P(Launch, NeedsMoreSoldiersThanTwoPerCannon) {
  startAt(1);
  Ship& s = shapeShip(GetParam().soldiers, GetParam().cannons);
  UIManager::startGame = true;
  director().spawnRowing(s);
  EXPECT_EQ(boats().size(), GetParam().boats);
  run(1.1f);
  // Either way the last two per gun end at the guns: no boat, or the boat took the one spare.
  EXPECT_TRUE(s.crewToCannons);
  EXPECT_EQ(s.getNpcCount(), 2 * GetParam().cannons);
  run(8.0f);  // the next launch has come and found nobody to spare
  EXPECT_EQ(boats().size(), GetParam().boats);
}

INSTANTIATE_TEST_SUITE_P(Table, Launch,
                         ::testing::Values(LaunchCase{10, 5, 0}, LaunchCase{11, 5, 1}),
                         ::testing::PrintToStringParamName());

TEST_F(Boarding, NoLaunchBeforeTheBattle) {
  startAt(1);
  director().spawnRowing(ship());
  run(10.0f);
  EXPECT_TRUE(boats().empty());
}

struct SeatCase {
  int spare;  // standing soldiers beyond the two per gun
  int capacity;
  int fewest, most;
};

void PrintTo(const SeatCase& c, std::ostream* os) {
  *os << support::caseName("spare", c.spare, "capacity", c.capacity);
}

class Seats : public Boarding, public ::testing::WithParamInterface<SeatCase> {};

TEST_P(Seats, ABoatTakesItsCapacityLessUpToSixFromTwelveOnAndAlwaysOne) {
  startAt(1);
  const SeatCase c = GetParam();
  // Two stay for the gun, and a fallen soldier first in line is passed over, not counted.
  Ship& s = shapeShip(c.spare + 3, 1);
  soldiersOf(s).front()->isDead = true;
  s.crewToCannons = true;  // keeps the crew where they are between the draws

  director().spawnRowing({0.0f, -2.2f, 0.0f}, 1000.0f);
  Rowing& boat = *boats().back();
  for (EnemyNpc* e : soldiersOf(boat)) e->node().destroy();
  frames(1);
  boat.npcCapacity = c.capacity;

  std::set<int> taken;
  for (int draw = 0; draw < 200; ++draw) {
    director().populateRowing(s, boat);
    const std::vector<EnemyNpc*> seated = soldiersOf(boat);
    taken.insert(static_cast<int>(seated.size()));
    for (EnemyNpc* e : seated) {
      EXPECT_FALSE(e->isDead);
      world->tweens().killTweens(e->node());
      e->node().setParent(&s.node());
    }
  }
  EXPECT_EQ(*taken.begin(), c.fewest);
  EXPECT_EQ(*taken.rbegin(), c.most);
}

INSTANTIATE_TEST_SUITE_P(Table, Seats,
                         ::testing::Values(SeatCase{30, 8, 8, 8}, SeatCase{25, 20, 14, 20},
                                           SeatCase{12, 20, 6, 12}, SeatCase{11, 20, 11, 11},
                                           SeatCase{0, 8, 1, 1}, SeatCase{-1, 8, 1, 1}),
                         ::testing::PrintToStringParamName());

TEST_F(Boarding, SeatsLieInsideTheBoatsSeatingArea) {
  startAt(1);
  director().spawnRowing({0.0f, -2.2f, 0.0f}, 1000.0f);
  Rowing& boat = *boats().back();
  struct Area {
    Vec3 lo, hi;
  };
  const Area areas[] = {{{-0.457f, 0.517f, -1.769f}, {0.504f, 0.517f, 0.888f}},
                        {{-0.813f, 0.63947f, -2.542f}, {0.7559f, 0.63947f, 2.75f}}};
  for (int type : {0, 1}) {
    boat.type = type;
    const Area& a = areas[type];
    Vec3 lo(1e9f), hi(-1e9f);
    for (int i = 0; i < 2000; ++i) {
      const Vec3 p = director().npcRowingSpawnPoint(boat);
      lo = glm::min(lo, p);
      hi = glm::max(hi, p);
    }
    EXPECT_TRUE(glm::all(glm::greaterThanEqual(lo, a.lo))) << type;
    EXPECT_TRUE(glm::all(glm::lessThanEqual(hi, a.hi))) << type;
    EXPECT_TRUE(near(lo, a.lo, 0.02f) && near(hi, a.hi, 0.02f)) << type;
  }
  boat.type = 2;
  EXPECT_EQ(director().npcRowingSpawnPoint(boat), Vec3(0.0f));
}

TEST_F(Boarding, ABoatArrivingAfterTheCaptainsFallUnloadsNobody) {
  startAt(3);
  Rowing& boat = waitingBoat();
  const size_t crew = soldiersOf(boat).size();
  PlayerNpc::remainingHp = 0;
  director().rowingReachedDest(boat);
  run(1.5f);
  EXPECT_EQ(soldiersOf(boat).size(), crew);
  EXPECT_TRUE(boarders().empty());
  EXPECT_FALSE(EnemyNpc::EnemyOnRaft);
  EXPECT_FALSE(Spawner::shopTaptaptap);
}

TEST_F(Boarding, ABoatWithNobodyStandingStartsNoDuel) {
  startAt(3);
  Rowing& boat = waitingBoat();
  for (EnemyNpc* e : soldiersOf(boat)) e->isDead = true;
  director().rowingReachedDest(boat);
  EXPECT_TRUE(boarders().empty());
  EXPECT_FALSE(EnemyNpc::EnemyOnRaft);
}

TEST_F(Boarding, TapHintPlacesCoverTheScreenBoxInWholePixels) {
  startAt(1);
  Spawner::shopTaptaptap = true;
  platform::RectElement& tap = *game.uiManager->tapTxt1;
  platform::Vec2 lo(1e9f), hi(-1e9f);
  for (int i = 0; i < 5000; ++i) {
    director().taptaptap(tap);
    const platform::Vec2 p = tap.anchoredPosition();
    ASSERT_EQ(p, glm::floor(p));
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  EXPECT_EQ(lo, platform::Vec2(-400.0f, -600.0f));
  EXPECT_EQ(hi, platform::Vec2(399.0f, 599.0f));
}

int swordCrewCalls(const platform::CaptureLog& log) {
  return static_cast<int>(std::count_if(log.lines().begin(), log.lines().end(), [](auto& l) {
    return l.starts_with("runSwordCrew swordCrewCount ");
  }));
}

struct CrewCase {
  int shipInd;
  int calls;  // after a boat onto a clear vehicle, and a second one while the first is aboard
};

void PrintTo(const CrewCase& c, std::ostream* os) { *os << support::caseName("ship", c.shipInd); }

class CrewCall : public Boarding, public ::testing::WithParamInterface<CrewCase> {};

TEST_P(CrewCall, ABoatCallsTheSwordCrewOnlyOntoAClearShip) {
  startAt(3);
  Spawner::currentShipInd = GetParam().shipInd;
  Spawner::swordCrewCount = 1;
  director().initSwordCrew();
  Rowing& first = waitingBoat();
  Rowing& second = waitingBoat();
  log.clear();
  director().rowingReachedDest(first);
  director().rowingReachedDest(second);
  EXPECT_EQ(swordCrewCalls(log), GetParam().calls);
}

INSTANTIATE_TEST_SUITE_P(Table, CrewCall, ::testing::Values(CrewCase{0, 0}, CrewCase{1, 1}),
                         ::testing::PrintToStringParamName());

struct LandingCase {
  int level;
  int shipInd;
  Vec3 landing;
};

void PrintTo(const LandingCase& c, std::ostream* os) {
  *os << support::caseName("level", c.level, "ship", c.shipInd);
}

class Landing : public Boarding, public ::testing::WithParamInterface<LandingCase> {};

TEST_P(Landing, BoardersJumpToTheLevelsLandingPointAndSquareUp) {
  startAt(GetParam().level);
  Spawner::currentShipInd = GetParam().shipInd;
  Rowing& boat = waitingBoat();
  EnemyNpc& first = *soldiersOf(boat).front();
  first.isDead = true;  // stays behind
  const size_t standing = soldiersOf(boat).size() - 1;
  press(kX, kY);  // the player is aiming, the captain held in his lifted pose
  run(0.3f);
  ASSERT_TRUE(game.uiManager->trackMouse);
  ASSERT_EQ(director().currentNpc->animator->speed(), 0.0f);
  director().rowingReachedDest(boat);

  EXPECT_TRUE(EnemyNpc::EnemyOnRaft);
  EXPECT_FALSE(game.uiManager->trackMouse);
  EXPECT_FALSE(game.uiManager->isRoutineRunning("TrackPointer"));
  EXPECT_EQ(director().currentNpc->animator->speed(), 2.0f);
  EXPECT_TRUE(game.spawner->currentNpc->sword->activeSelf());
  const Vec3 aside = director().currentCannon->node().localEulerAngles();
  EXPECT_TRUE(near(aside, Vec3(348.0f, 255.0f, 0.0f), 1e-2f));
  EXPECT_EQ(first.node().parent(), &boat.node());
  ASSERT_EQ(boarders().size(), standing);
  EXPECT_EQ(boarders().front()->animator->currentState(), EnemyNpc::ANIM_JUMP);

  run(1.1f);
  for (EnemyNpc* e : boarders()) {
    EXPECT_TRUE(near(e->node().localPosition(), GetParam().landing));
    EXPECT_TRUE(e->sword->activeSelf());
    EXPECT_EQ(e->animator->currentState(), EnemyNpc::ANIM_SWORD);
    EXPECT_EQ(e->animator->speed(), 2.0f);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, Landing,
                         ::testing::Values(LandingCase{7, 0, {-0.6164f, 0.0f, 1.178f}},
                                           LandingCase{7, 1, {-0.6164f, 0.0f, 1.178f}},
                                           LandingCase{3, 0, {0.117f, 1.155f, 0.402f}},
                                           LandingCase{3, 1, {-0.772f, 2.248f, 1.014f}}),
                         ::testing::PrintToStringParamName());

// Follows a tap hint label frame by frame: each new place it blinks at, and how long it shows.
struct Blinks {
  explicit Blinks(platform::RectElement& l) : label(&l), last(l.anchoredPosition()) {}
  void sample(int frame) {
    if (label->node().activeSelf()) ++shownFrames;
    if (label->anchoredPosition() != last) {
      last = label->anchoredPosition();
      places.push_back(last);
      if (firstFrame < 0) firstFrame = frame;
    }
  }
  platform::RectElement* label;
  platform::Vec2 last;
  std::vector<platform::Vec2> places;
  int shownFrames = 0;
  int firstFrame = -1;
};

TEST_F(Boarding, TheTapHintStartsOnceAndBlinksEveryFourteenTenthsInsideTheScreen) {
  startAt(3);
  Rowing& first = waitingBoat();
  Rowing& second = waitingBoat();
  director().rowingReachedDest(first);
  PlayerNpc::remainingHp = 1000000;  // the boarders' blades must not end the battle meanwhile

  auto& ui = *game.uiManager;
  Blinks one(*ui.tapTxt1), two(*ui.tapTxt2);
  for (int i = 0; i < 14 * 60; ++i) {                   // 14 s: ten blinks each
    if (i == 30) director().rowingReachedDest(second);  // finds the hint running
    frames(1);
    one.sample(i);
    two.sample(i);
  }
  EXPECT_TRUE(Spawner::shopTaptaptap);
  for (const Blinks* b : {&one, &two}) {
    EXPECT_NEAR(static_cast<int>(b->places.size()), 10, 1);
    EXPECT_NEAR(b->shownFrames, 10 * 60, 12);  // 1 s of every 1.4 s
    for (const platform::Vec2& p : b->places) {
      EXPECT_GE(p.x, -400.0f);
      EXPECT_LE(p.x, 399.0f);
      EXPECT_GE(p.y, -600.0f);
      EXPECT_LE(p.y, 599.0f);
    }
  }
  EXPECT_NEAR(two.firstFrame - one.firstFrame, 36, 2);  // 0.6 s behind

  // Cleared by the first strike: each label goes out at its next blink and stays out.
  Spawner::shopTaptaptap = false;
  run(1.5f);
  EXPECT_FALSE(ui.tapTxt1->node().activeSelf());
  EXPECT_FALSE(ui.tapTxt2->node().activeSelf());
  run(3.0f);
  EXPECT_FALSE(ui.tapTxt1->node().activeSelf());
  EXPECT_FALSE(ui.tapTxt2->node().activeSelf());
}

TEST_F(Boarding, ACoastBoatWaitsForTheBattleAndRowsFromTheFirstCheckAfterIt) {
  startAt(3);
  Rowing& boat = waitingBoat();
  const Vec3 at = boat.node().position();
  run(2.3f);  // checks at 0.7, 1.4 and 2.1 s found no battle
  EXPECT_TRUE(near(boat.node().position(), at, 1e-5f));
  UIManager::startGame = true;
  run(0.4f);  // 2.7 s: the next check, at 2.8 s, is still to come
  EXPECT_TRUE(near(boat.node().position(), at, 1e-5f));
  run(0.2f);
  EXPECT_FALSE(near(boat.node().position(), at, 1e-3f));
  run(2.3f);  // init comes 2.5 s into the row
  EXPECT_FALSE(boat.init);
  run(0.3f);
  EXPECT_TRUE(boat.init);
}

TEST_F(Boarding, FromLevelTwentyAShipLaunchesEveryOneToFiveSeconds) {
  startAt(20);
  constexpr size_t kLaunches = 41;
  Ship& s = shapeShip(40, 2);
  UIManager::startGame = true;
  PlayerNpc::remainingHp = 0;  // the ship's guns can no longer end the battle
  director().spawnRowing(s);
  // Each boat is taken away at once: the next one comes all the same, and the crew stays whole.
  platform::Node& level = director().levelWorld();
  auto takeNewestBoat = [&] {
    platform::Node& newest = level.child(level.childCount() - 1);
    ASSERT_NE(newest.getComponent<Rowing>(), nullptr);
    newest.destroy();
  };
  takeNewestBoat();
  std::vector<int> launches{0};
  for (int frame = 1; launches.size() < kLaunches && frame < 400 * 60; ++frame) {
    const size_t before = level.childCount();
    frames(1);
    if (level.childCount() > before) {
      launches.push_back(frame);
      takeNewestBoat();
    }
  }
  ASSERT_EQ(launches.size(), kLaunches);
  std::vector<int> gaps;
  for (size_t i = 1; i < launches.size(); ++i) gaps.push_back(launches[i] - launches[i - 1]);
  const auto [shortest, longest] = std::minmax_element(gaps.begin(), gaps.end());
  // Whole frames at 60 a second; a wait ends in the first frame that reaches it.
  EXPECT_GE(*shortest, 60);
  EXPECT_LT(*shortest, 90);
  EXPECT_LE(*longest, 5 * 60 + 1);
  EXPECT_GT(*longest, 4 * 60 + 30);
}

TEST_F(Boarding, AShipsBoatIsLoweredLoadedAndRowedToTheRaft) {
  startAt(1);
  Ship& s = ship();
  UIManager::startGame = true;
  const int crew = s.getNpcCount();
  director().spawnRowing(s);
  Rowing& boat = *boats().front();
  run(0.9f);
  EXPECT_NEAR(boat.node().position().y, -2.2f, 1e-4f);
  EXPECT_TRUE(soldiersOf(boat).empty());
  run(0.2f);
  EXPECT_FALSE(soldiersOf(boat).empty());
  EXPECT_EQ(static_cast<int>(soldiersOf(boat).size()) + s.getNpcCount(), crew);
  run(3.5f);  // 4.6 s
  EXPECT_FALSE(boat.init);
  run(0.2f);
  EXPECT_TRUE(boat.init);
  const Vec3 cannonAt = director().currentCannon->node().position();
  run(14.3f);  // 19.1 s: still rowing
  EXPECT_FALSE(EnemyNpc::EnemyOnRaft);
  run(0.2f);
  EXPECT_TRUE(EnemyNpc::EnemyOnRaft);
  EXPECT_NEAR(boat.node().position().z, cannonAt.z - 4.53f, 1e-3f);
  EXPECT_NEAR(boat.node().position().x, cannonAt.x, 2.0f + 1e-3f);
}

TEST_F(Boarding, AStepWhoseBoatOrShipIsGoneDoesNothing) {
  startAt(1);
  Ship& s = ship();
  UIManager::startGame = true;
  director().spawnRowing(s);
  Rowing& boat = *boats().front();
  boat.node().destroy();
  frames(1);
  s.node().destroy();
  run(25.0f);  // loading, rowing, init and the next launch all come and go
  EXPECT_TRUE(boats().empty());
  EXPECT_FALSE(EnemyNpc::EnemyOnRaft);
}

class Runners : public Boarding {
 protected:
  // A soldier standing `away` from where runToPlayer will send him (its spread is predicted
  // from a copy of the game's generator).
  EnemyNpc& runnerAt(float away) {
    EnemyNpc& n = *director().spawnEnemyNpc(Vec3(0.0f));
    const platform::Node& cannon = director().currentCannon->node();
    platform::Random probe = platform::random();
    const float s = probe.range(-1.7f, 1.7f);
    const Vec3 p = cannon.position(), f = cannon.forward(), r = cannon.right();
    target = {p.x + 3.0f * f.x + s * r.x, 2.744f, p.z + 3.0f * f.z + s * r.z};
    // Further out in front, so that the run heads straight at the cannon.
    const Vec3 out = glm::normalize(Vec3(f.x, 0.0f, f.z));
    n.node().setPosition(target + away * out);
    director().runToPlayer(n);
    return n;
  }
  bool aboard(const EnemyNpc& n) { return n.node().parent() == &vehicle(); }
  Vec3 target{0.0f};
};

TEST_F(Runners, ARunnerNineUnitsAwayTakesThreeSecondsAndJumpsAboard) {
  startAt(5);
  EnemyNpc& n = runnerAt(9.0f);
  run(2.95f);
  EXPECT_FALSE(aboard(n));
  EXPECT_TRUE(near(n.node().position(), target, 0.2f));
  run(0.1f);
  EXPECT_TRUE(aboard(n));
  EXPECT_TRUE(EnemyNpc::EnemyOnRaft);
  EXPECT_EQ(n.animator->currentState(), EnemyNpc::ANIM_JUMP);
  run(1.0f);
  EXPECT_TRUE(near(n.node().localPosition(), director().npcLocalJumpRunner));
  EXPECT_EQ(n.animator->currentState(), EnemyNpc::ANIM_SWORD);
}

TEST_F(Runners, ARunnerHitOnTheWayStopsAndNeverBoards) {
  startAt(5);
  EnemyNpc& n = runnerAt(9.0f);
  run(1.0f);
  n.gotHit(n.node().position());
  const std::string fall = n.animator->currentState();
  run(4.0f);
  EXPECT_FALSE(aboard(n));
  EXPECT_FALSE(EnemyNpc::EnemyOnRaft);
  EXPECT_EQ(n.animator->currentState(), fall);
}

TEST_F(Runners, EveryArrivingRunnerCallsTheSwordCrew) {
  startAt(5);
  Spawner::swordCrewCount = 1;
  director().initSwordCrew();
  log.clear();
  runnerAt(3.0f);
  runnerAt(3.0f);
  run(1.1f);
  EXPECT_EQ(swordCrewCalls(log), 2);
}

struct StayCase {
  bool dead;
  int hp;
};

void PrintTo(const StayCase& c, std::ostream* os) {
  *os << support::caseName(c.dead ? "dead" : "alive", "hp", c.hp);
}

class RunnersStayAshore : public Runners, public ::testing::WithParamInterface<StayCase> {};

TEST_P(RunnersStayAshore, WhenDeadOrTheCaptainIsDownAtTheEndOfTheRun) {
  startAt(5);
  EnemyNpc& n = runnerAt(3.0f);
  n.isDead = GetParam().dead;  // fallen without a blast: his run goes on to the end
  PlayerNpc::remainingHp = GetParam().hp;
  run(1.1f);
  EXPECT_FALSE(aboard(n));
  EXPECT_FALSE(EnemyNpc::EnemyOnRaft);
  EXPECT_EQ(n.animator->currentState(), EnemyNpc::ANIM_IDLE);
}

INSTANTIATE_TEST_SUITE_P(Table, RunnersStayAshore,
                         ::testing::Values(StayCase{true, 10}, StayCase{false, 0}),
                         ::testing::PrintToStringParamName());

TEST_F(Runners, TwoArrivalsStartTheTapHintOnce) {
  startAt(5);
  runnerAt(3.0f);  // arrives after 1 s
  runnerAt(4.5f);  // and this one half a second later
  Blinks tap(*game.uiManager->tapTxt1);
  for (int i = 0; i < 8 * 60; ++i) {
    frames(1);
    tap.sample(i);
  }
  EXPECT_TRUE(Spawner::shopTaptaptap);
  EXPECT_NEAR(static_cast<int>(tap.places.size()), 5, 1);  // 7 s of blinks 1.4 s apart
}

TEST_F(Boarding, OnLevelOneBoatsRowToTheRaftAndTapsWinTheDuel) {
  startAt(1);
  // Small boats only: eight boarders are a duel the captain wins alone by tapping.
  director().rowingPrefabs.resize(1);
  press(kX, kY);
  frames(1);
  release(kX, kY);
  frames(1);
  ASSERT_TRUE(UIManager::startGame);

  int waited = 0;
  while (!EnemyNpc::EnemyOnRaft && waited < 40 * 60) {
    frames(1);
    ++waited;
  }
  ASSERT_TRUE(EnemyNpc::EnemyOnRaft);
  EXPECT_FALSE(boats().empty());
  EXPECT_FALSE(boarders().empty());
  EXPECT_TRUE(Spawner::shopTaptaptap);

  // Five taps a second, as fast as the captain swings, until every boarder is down.
  int taps = 0;
  while (EnemyNpc::EnemyOnRaft && taps < 200) {
    press(kX, kY);
    frames(1);
    release(kX, kY);
    frames(11);
    ++taps;
  }
  EXPECT_FALSE(EnemyNpc::EnemyOnRaft);
  EXPECT_GT(PlayerNpc::remainingHp, 0);
  EXPECT_TRUE(UIManager::startGame);
  EXPECT_FALSE(UIManager::endLevel);
  for (EnemyNpc* e : boarders()) EXPECT_TRUE(e->isDead);
  EXPECT_FALSE(game.spawner->currentNpc->sword->activeSelf());
  // The captain takes up the aim again.
  press(kX, kY);
  frames(1);
  EXPECT_TRUE(game.uiManager->trackMouse);
}

// Boarders still in their landing jump when the captain falls: when they come down there is no
// duel left to fight.
struct LateCase {
  int level;
  int shipInd;
  bool runner;
};

void PrintTo(const LateCase& c, std::ostream* os) {
  *os << support::caseName("level", c.level, "ship", c.shipInd, c.runner ? "runner" : "boat");
}

class LateLanding : public Runners, public ::testing::WithParamInterface<LateCase> {};

TEST_P(LateLanding, BoardersWhoLandAfterTheCaptainsFallStandIdleAndStrikeNobody) {
  startAt(GetParam().level);
  Spawner::currentShipInd = GetParam().shipInd;
  if (GetParam().runner) {
    runnerAt(0.3f);
    run(0.2f);  // at his target: the jump aboard has begun
  } else {
    director().rowingReachedDest(waitingBoat());
  }
  ASSERT_FALSE(boarders().empty());
  for (EnemyNpc* e : boarders()) ASSERT_EQ(e->animator->currentState(), EnemyNpc::ANIM_JUMP);

  // Mid-jump, the captain's last hit point goes.
  PlayerNpc::remainingHp = 1;
  director().currentNpc->gotHitBySword();
  ASSERT_EQ(PlayerNpc::remainingHp, 0);

  run(1.2f);  // every landing jump is over
  for (EnemyNpc* e : boarders()) {
    EXPECT_EQ(e->node().parent(), &vehicle());
    EXPECT_EQ(e->animator->currentState(), EnemyNpc::ANIM_IDLE);
  }
  run(10.0f);
  EXPECT_EQ(PlayerNpc::remainingHp, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, LateLanding,
                         ::testing::Values(LateCase{1, 0, false}, LateCase{3, 0, false},
                                           LateCase{3, 1, false}, LateCase{7, 1, false},
                                           LateCase{5, 0, true}, LateCase{5, 1, true}),
                         ::testing::PrintToStringParamName());

class LateBlade : public Boarding, public ::testing::WithParamInterface<int> {};

// A blade that was already on its way when the captain fell lands on nobody: neither the
// captain (who stays at 0) nor a sword crew member behind him.
TEST_P(LateBlade, ABoardersBladeAfterTheCaptainsFallCostsNothing) {
  startAt(3);
  Spawner::currentShipInd = 1;
  Spawner::swordCrewCount = GetParam();
  director().initSwordCrew();
  Rowing& boat = waitingBoat();
  EnemyNpc& boarder = *soldiersOf(boat).front();
  director().rowingReachedDest(boat);
  run(1.2f);
  ASSERT_EQ(boarder.animator->currentState(), EnemyNpc::ANIM_SWORD);

  PlayerNpc::remainingHp = 0;
  std::vector<int32_t> crewHits;
  for (const auto& member : Spawner::swordList) crewHits.push_back(member->swordHitCnt);
  boarder.swordHitMoment();
  boarder.swordHitMoment();
  EXPECT_EQ(PlayerNpc::remainingHp, 0);
  ASSERT_EQ(Spawner::swordList.size(), crewHits.size());
  for (size_t i = 0; i < crewHits.size(); ++i)
    EXPECT_EQ(Spawner::swordList[i]->swordHitCnt, crewHits[i]);
}

INSTANTIATE_TEST_SUITE_P(SwordCrew, LateBlade, ::testing::Values(0, 2));

}  // namespace
}  // namespace gameplay
