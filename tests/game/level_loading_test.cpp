// Level loading and the enemy ship waves, on a hand-built director: the two level worlds, the
// raft with the cannon and the captain, the fixed platform, the player's ship once it is owned,
// and small templates carrying just the components the director touches. Each soldier template
// is tagged with its index so that the roll shows.
#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <vector>

#include "actors/cannon.h"
#include "actors/enemy_cannon.h"
#include "actors/enemy_npc.h"
#include "actors/player_npc.h"
#include "actors/rowing.h"
#include "actors/ship.h"
#include "core/ui_manager.h"
#include "game_fixture.h"
#include "level/spawner.h"
#include "platform/engine/animator.h"
#include "platform/engine/camera_rig.h"
#include "platform/engine/canvas.h"
#include "platform/engine/node.h"
#include "platform/engine/random.h"
#include "platform/engine/tween.h"
#include "platform/engine/world.h"
#include "platform/physics/physics.h"
#include "platform/physics/trajectory_preview.h"
#include "support/case_name.h"

namespace game {
namespace {

using platform::Node;
using platform::Quat;
using platform::Tween;
using platform::Vec3;
using testing::GameTest;

::testing::AssertionResult near(const Vec3& a, const Vec3& b, float tol = 1e-4f) {
  // The tolerance is a radius around b, not a limit for each component.
  if (glm::length(a - b) <= tol) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") is not ("
                                       << b.x << ", " << b.y << ", " << b.z << ")";
}

::testing::AssertionResult sameTurn(const Quat& a, const Quat& b, float tol = 1e-5f) {
  // q and -q are the same turn, hence the absolute value. For unit quaternions d is the cosine of
  // half the angle between them, so the default tolerance of 1e-5 lets through a difference of
  // about half a degree.
  const float d = std::abs(glm::dot(a, b));
  if (d >= 1.0f - tol) return ::testing::AssertionSuccess();
  const Vec3 ea = platform::eulerAngles(a);
  const Vec3 eb = platform::eulerAngles(b);
  return ::testing::AssertionFailure()
         << "euler (" << ea.x << ", " << ea.y << ", " << ea.z << ") is not (" << eb.x << ", "
         << eb.y << ", " << eb.z << ")";
}

// The soldier template roll, written out as its table.
size_t templateOf(int r) {
  // Out of 15 rolls, 0 and 1 give template 0, 2 to 4 give template 1, 5 to 9 give template 2 and
  // 10 to 14 give template 3. at() throws on a roll outside the table instead of reading past it.
  static constexpr std::array<size_t, 15> kTable{0, 0, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3};
  return kTable.at(static_cast<size_t>(r));
}

// Both the soldier templates and the expectations build their tag here, so the two cannot drift
// apart.
std::string templateTag(size_t index) { return "template" + std::to_string(index); }

// Builds a small scene by hand and drives it through the director. Tests set a level, call
// loadLevel() or one of the spawn methods, and let time pass with run() or w.tick(), since ships
// are made by timed steps and destroyed nodes go on a tick. Random results are checked by copying
// the generator first and repeating the same draws on the copy, so the order of draws is part of
// what these tests fix.
class LevelLoading : public GameTest {
 protected:
  void SetUp() override {
    // The reset and the fixed seed have to come before the static values written below.
    GameTest::SetUp();
    PlayerNpc::maxHp = 10;

    Node& directorNode = w.createNode("director");
    spawner = &directorNode.addComponent<Spawner>();
    // The raft and the platform are the director's first two children. ownShip() counts on this
    // order when it takes child 2 as the ship, so further children of the director must not be
    // added here without changing it.
    raft = &w.createNode("Raft", &directorNode);
    fixedPlatform = &w.createNode("platform", &directorNode);
    Node& cannonNode = w.createNode("cannon", raft);
    cannonNode.setLocalPosition(Vec3(0.0f, 0.5f, 0.2f));
    cannon = &cannonNode.addComponent<Cannon>();
    Node& captainNode = w.createNode("captain", &cannonNode);
    captain = &captainNode.addComponent<PlayerNpc>();
    captain->animator = &captainNode.addComponent<platform::Animator>();
    // Two clips are enough for the captain: "lift" is a state to be brought out of, and "idle" the
    // one a level load puts back.
    captain->animator->setClips(std::make_shared<const std::vector<platform::AnimationClip>>(
        std::vector<platform::AnimationClip>{{"idle", 1.0f, true, {}}, {"lift", 1.0f, false, {}}}));
    cannon->npc = &captainNode;
    cannon->spawner = spawner;
    spawner->currentCannon = cannon;
    spawner->currentNpc = captain;

    Node& ball = w.createNode("cannonball");
    ball.addComponent<platform::TrajectoryPreview>();
    spawner->currentCannonball = &ball;
    Node& camera = w.createNode("camera");
    spawner->virtualCamera = &camera.addComponent<platform::VirtualCamera>();
    camera.addComponent<platform::ThirdPersonFollow>();
    Node& orbital = w.createNode("orbital");
    orbital.setActive(false);
    spawner->virtualCameraOrbital = &orbital.addComponent<platform::VirtualCamera>();
    orbital.addComponent<platform::OrbitalFollow>();

    Node& levels = w.createNode("levels");
    sea = &w.createNode("sea", &levels);
    coast = &w.createNode("coast", &levels);
    spawner->levelsParent = &levels;

    // The mount is made before any soldier, so it is the ship's child 0, and the built-in gun is
    // the mount's child 0. Tests reach extra cannons as mount children from index 1 on, and a ship
    // without extras has a mount with one child.
    spawner->shipPrefab = [](platform::World& world) -> Node& {
      Node& root = world.createNode("ship");
      root.addComponent<Ship>();
      Node& mount = world.createNode("mount", &root);
      mount.setLocalPosition(Vec3(0.0f, 0.1f, 0.0f));
      Node& own = world.createNode("enemyCannon", &mount);
      own.setLocalPosition(Vec3(-0.9f, 2.294f, 1.0f));
      own.addComponent<EnemyCannon>();
      return root;
    };
    spawner->cannonPrefab = [](platform::World& world) -> Node& {
      Node& n = world.createNode("extraCannon");
      n.addComponent<EnemyCannon>();
      return n;
    };
    spawner->rowingPrefabs = {[](platform::World& world) -> Node& {
      Node& n = world.createNode("boat");
      n.addComponent<Rowing>();
      return n;
    }};
    for (size_t k = 0; k < spawner->enemyNpcPrefabs.size(); ++k) {
      // k is captured by value because the template is called long after this loop has ended. The
      // tag it leaves on the soldier is the only trace of which template was rolled.
      spawner->enemyNpcPrefabs[k] = [k](platform::World& world) -> Node& {
        Node& n = world.createNode("soldier");
        n.setTag(templateTag(k));
        auto& soldier = n.addComponent<EnemyNpc>();
        soldier.animator = &n.addComponent<platform::Animator>();
        soldier.rb = &n.addComponent<platform::Rigidbody>();
        soldier.rb->setKinematic(true);  // standing soldiers ride their ship
        return n;
      };
    }

    // The controller itself stays asleep: only its two interface elements are used here.
    Node& uiNode = w.createNode("ui");
    uiNode.setActive(false);
    ui = &uiNode.addComponent<UIManager>();
    ui->spawner = spawner;
    shopBtn = &w.createNode("shop1Btn");
    ui->shop1Btn = shopBtn;
    ui->hand = &w.createNode("hand").addComponent<platform::RectElement>();
    spawner->uiManager = ui;
    folk = {&w.createNode("folk0"), &w.createNode("folk1")};
    spawner->townFolk = folk;

    w.tick(0.0f);  // the director's onBegin: linear default ease among others
  }

  void setLevel(int level) {
    // levelInd is derived from currentLevel, so the two are changed together; writing the level
    // alone would leave the index of the previous one.
    Spawner::currentLevel = level;
    spawner->setLevelInd();
  }

  // Owning a ship means the director has traded the raft for it: the ship, built from the
  // fixture's template, is the director's third child.
  void ownShip(int shipInd) {
    Spawner::currentShipInd = shipInd;
    // An index below 1 means no ship is owned, so the raft stays and playerShip remains null.
    if (shipInd < 1) return;
    spawner->changeShip(spawner->shipPrefab);
    w.tick(0.0f);  // the template's own gun goes
    // A failed ASSERT leaves only this helper, not the test that called it. That is why callers
    // wrap the call in ASSERT_NO_FATAL_FAILURE; without it they would go on with a null
    // playerShip.
    ASSERT_EQ(spawner->node().childCount(), 3u);
    playerShip = &spawner->node().child(2);
    ASSERT_NE(playerShip->getComponent<Ship>(), nullptr);
  }

  // What the level has the cannon ride on.
  Node& vehicle() const { return *cannon->node().parent(); }

  std::vector<Ship*> shipsIn(Node& levelWorld) {
    std::vector<Ship*> out;
    levelWorld.findComponents(out);
    return out;
  }
  // Looks only in the world of the current level. After a change between a coast level and another
  // kind, ships left in the other world are no longer listed here. The newest ship is expected at
  // the back.
  std::vector<Ship*> ships() { return shipsIn(spawner->levelWorld()); }
  std::vector<Rowing*> boats() {
    std::vector<Rowing*> out;
    spawner->levelWorld().findComponents(out);
    return out;
  }

  size_t linesStartingWith(const std::string& prefix) const {
    // rfind() with start position 0 can match only at the beginning of the line, so this is a
    // prefix test.
    return static_cast<size_t>(
        std::count_if(log.lines().begin(), log.lines().end(),
                      [&](const std::string& line) { return line.rfind(prefix, 0) == 0; }));
  }

  // Runs frames of at most `step` seconds until `seconds` have passed.
  void run(float seconds, float step = 0.5f) {
    // The small threshold keeps a rounding remainder of the subtraction from adding one more tiny
    // frame. With the default step, run(12.0f) makes 24 ticks; run(3.98f) makes seven of half a
    // second and a last one of about 0.48.
    while (seconds > 1e-6f) {
      const float dt = std::min(step, seconds);
      w.tick(dt);
      seconds -= dt;
    }
  }

  // Clears the current level's world only, so call it before switching to a level of another
  // world. The tick of zero seconds makes the destruction take effect without moving any timer on.
  void destroyShips() {
    for (Ship* s : ships()) s->node().destroy();
    w.tick(0.0f);
  }

  /// A ship made now, with the draws it takes replayed on `replica`.
  Ship& shipAt(int level, platform::Random& replica) {
    setLevel(level);
    // The copy must be taken before the spawn: it then stands at the first draw the ship will
    // make, and the caller can repeat the draws in order.
    replica = platform::random();
    spawner->spawnEnemyShip(0, 1, 0);
    return *ships().back();
  }

  // The world owns the nodes and components; the pointers below merely refer into it and go stale
  // once their node is destroyed.
  platform::World w;
  Spawner* spawner = nullptr;
  Node* raft = nullptr;
  Node* fixedPlatform = nullptr;
  Node* playerShip = nullptr;
  Cannon* cannon = nullptr;
  PlayerNpc* captain = nullptr;
  Node* sea = nullptr;
  Node* coast = nullptr;
  UIManager* ui = nullptr;
  Node* shopBtn = nullptr;
  std::vector<Node*> folk;
};

// --- the waves ---

struct WaveCase {
  int level;
  // All ships of the wave, the first included. The log counts only the extra ones, so 3 ships go
  // with "shipCnt 2".
  size_t ships;
};

void PrintTo(const WaveCase& c, std::ostream* os) { *os << support::caseName("level", c.level); }

class ShipsPerLevel : public LevelLoading, public ::testing::WithParamInterface<WaveCase> {};

TEST_P(ShipsPerLevel, ReleasesOneToThreeShipsAndLogsTheExtraOnes) {
  setLevel(GetParam().level);
  spawner->loadLevel();
  // Ships are released at the start and then 4 and 8 seconds later, so 12 seconds cover the
  // longest wave.
  run(12.0f);
  EXPECT_EQ(ships().size(), GetParam().ships);
  const std::string line = "shipCnt " + std::to_string(GetParam().ships - 1);
  EXPECT_TRUE(log.contains(line)) << line;
  EXPECT_EQ(linesStartingWith("shipCnt "), 1u);
  // One more load of the same level: a second wave, as many ships again.
  destroyShips();
  spawner->loadLevel();
  run(12.0f);
  EXPECT_EQ(ships().size(), GetParam().ships);
}

// The rows sit on both sides of each step: one ship up to level 27, two from 28 to 61, three from
// 62 on. None of them is a coast or in-town level, as those release no ships.
INSTANTIATE_TEST_SUITE_P(Table, ShipsPerLevel,
                         ::testing::Values(WaveCase{1, 1}, WaveCase{26, 1}, WaveCase{27, 1},
                                           WaveCase{28, 2}, WaveCase{60, 2}, WaveCase{61, 2},
                                           WaveCase{62, 3}, WaveCase{150, 3}),
                         ::testing::PrintToStringParamName());

class NoWaves : public LevelLoading, public ::testing::WithParamInterface<int> {};

TEST_P(NoWaves, CoastAndInTownLevelsReleaseNoShip) {
  setLevel(GetParam());
  spawner->loadLevel();
  run(12.0f);
  // Both worlds are searched directly, because ships() would miss one built in the wrong world.
  EXPECT_TRUE(shipsIn(*sea).empty());
  EXPECT_TRUE(shipsIn(*coast).empty());
  EXPECT_EQ(linesStartingWith("shipCnt "), 0u);
  EXPECT_EQ(Spawner::shipMoveIndex, (std::vector<int>{0, 1, 2, 3}));  // not even shuffled
}

// 63 and 65 lie above the three-ship threshold, which shows that the kind of level overrides its
// height.
INSTANTIATE_TEST_SUITE_P(Table, NoWaves, ::testing::Values(3, 13, 63, 5, 15, 65),
                         ::testing::PrintToStringParamName());

TEST_F(LevelLoading, ShipsComeOnTheNextUpdateThenEveryFourSeconds) {
  // Level 62 is a three-ship level, so both four-second gaps can be seen. Each gap is tested 0.01
  // s before and after it ends.
  setLevel(62);
  spawner->loadLevel();
  EXPECT_TRUE(ships().empty());  // nothing before the tweens run
  w.tick(0.01f);
  EXPECT_EQ(ships().size(), 1u);
  run(3.98f);  // 3.99 s
  EXPECT_EQ(ships().size(), 1u);
  run(0.02f);  // 4.01 s
  EXPECT_EQ(ships().size(), 2u);
  run(3.98f);  // 7.99 s
  EXPECT_EQ(ships().size(), 2u);
  run(0.02f);  // 8.01 s
  EXPECT_EQ(ships().size(), 3u);
  // Half a minute more brings nothing: the wave is finished and does not repeat.
  run(30.0f);
  EXPECT_EQ(ships().size(), 3u);
  for (Ship* s : ships()) EXPECT_EQ(s->shipInd, 1);
}

TEST_F(LevelLoading, ShipsOfOneLevelTakeTheShuffledRoutesInOrder) {
  std::set<std::vector<int>> orders;
  for (int load = 0; load < 30; ++load) {
    // Both levels have three ships but use different tables of route points. Switching between
    // them checks that the same shuffled order is applied to whichever table the level kind calls
    // for.
    setLevel(load % 2 == 0 ? 62 : 67);  // open sea, then guard coast
    const bool guard = Spawner::isGuardCoastLevel();
    const std::vector<int> before = Spawner::shipMoveIndex;
    spawner->loadLevel();
    std::vector<int> sorted = Spawner::shipMoveIndex;
    std::sort(sorted.begin(), sorted.end());
    ASSERT_EQ(sorted, (std::vector<int>{0, 1, 2, 3}));
    orders.insert(Spawner::shipMoveIndex);

    // Each ship shows up at its route's start and ends at its destination.
    std::vector<Ship*> seen;
    for (size_t i = 0; i < 3; ++i) {
      // The three checks fall at 0.01, 4.01 and 8.01 seconds after the load, right after the tick
      // that makes the ship and before its route has carried it away.
      run(i == 0 ? 0.01f : 4.0f);
      const auto made = ships();
      ASSERT_EQ(made.size(), i + 1);
      const auto route = static_cast<size_t>(Spawner::shipMoveIndex[i]);
      const Vec3 start = guard ? Spawner::shipSpawnPointsGuardCoast[route]
                               : Spawner::shipSpawnPointsOpenSeaLeft[route];
      EXPECT_TRUE(near(made.back()->node().position(), start)) << "ship " << i;
    }
    // A route takes 20 seconds and the last ship set out at about 8, so 21 seconds more bring all
    // three to their ends.
    run(21.0f, 3.0f);
    const auto made = ships();
    std::set<int> routes;
    for (size_t i = 0; i < made.size(); ++i) {
      const auto route = static_cast<size_t>(Spawner::shipMoveIndex[i]);
      const Vec3 dest = guard ? Spawner::shipDestPointsGuardCoast[route]
                              : Spawner::shipDestPointsOpenSeaLeft[route];
      EXPECT_TRUE(near(made[i]->node().position(), dest)) << "ship " << i;
      routes.insert(Spawner::shipMoveIndex[i]);
    }
    // Three different routes for three ships: two ships of one wave must not sail on top of each
    // other.
    EXPECT_EQ(routes.size(), 3u);
    destroyShips();
  }
  EXPECT_GT(orders.size(), 5u);  // the order really changes from load to load
}

TEST_F(LevelLoading, TheRouteIsReadWhenTheStepRuns) {
  setLevel(28);
  spawner->loadLevel();
  w.tick(0.01f);
  // The load has already shuffled the order and released the first ship. Changing the second entry
  // now affects the second ship only if its step looks the route up when it runs, not when the
  // wave is planned.
  Spawner::shipMoveIndex[1] = 2;
  // Keeps the first entry from also being 2. A shuffled {2, 0, 3, 1} becomes {3, 2, 3, 1}; the
  // first ship is already out, so its entry can change freely.
  Spawner::shipMoveIndex[0] = Spawner::shipMoveIndex[0] == 2 ? 3 : Spawner::shipMoveIndex[0];
  run(4.0f);
  ASSERT_EQ(ships().size(), 2u);
  EXPECT_TRUE(near(ships()[1]->node().position(), Spawner::shipSpawnPointsOpenSeaLeft[2]));
}

TEST_F(LevelLoading, CaptureModeForcesTheFirstRouteAndHidesTheShop) {
  UIManager::ad1 = true;
  setLevel(27);
  ASSERT_NO_FATAL_FAILURE(ownShip(1));
  // The hand is shown and one townsperson hidden beforehand, so that the load has to change both
  // for the checks below to pass.
  ui->hand->node().setActive(true);
  folk[0]->setActive(false);
  spawner->loadLevel();
  EXPECT_EQ(Spawner::shipMoveIndex[0], 3);
  EXPECT_FALSE(shopBtn->activeSelf());
  EXPECT_FALSE(ui->hand->node().activeSelf());
  EXPECT_TRUE(folk[0]->activeSelf());  // shown by the ship rule, and left so
  w.tick(0.01f);
  ASSERT_EQ(ships().size(), 1u);
  EXPECT_TRUE(near(ships()[0]->node().position(), Spawner::shipSpawnPointsGuardCoast[3]));
}

TEST_F(LevelLoading, CaptureModeOnACoastLevelChangesNothingOfTheWaves) {
  UIManager::ad3 = true;
  setLevel(23);
  shopBtn->setActive(true);
  spawner->loadLevel();
  // A coast level releases no wave, so there is no order to force. No ship is owned either, so the
  // shop button set visible above is left as it was.
  EXPECT_EQ(Spawner::shipMoveIndex, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_TRUE(shopBtn->activeSelf());
}

TEST_F(LevelLoading, LeftoverStepsBuildInTheCurrentLevelWorld) {
  setLevel(28);
  spawner->loadLevel();
  w.tick(0.01f);
  ASSERT_EQ(shipsIn(*sea).size(), 1u);
  // The level is left for a coast level before the second ship is due.
  destroyShips();
  // The ships had to be destroyed before this line, since destroyShips() clears the world of the
  // current level and this switches to the other one.
  setLevel(33);
  spawner->loadLevel();
  run(4.0f);
  EXPECT_TRUE(shipsIn(*sea).empty());
  // Level 33 releases no ships itself, so this one comes from the step still pending from level
  // 28. It is built in the world that is current when the step fires.
  EXPECT_EQ(shipsIn(*coast).size(), 1u);
}

TEST_F(LevelLoading, AReloadLeavesTheFirstWaveRunning) {
  setLevel(28);
  spawner->loadLevel();
  run(2.0f);
  ASSERT_EQ(ships().size(), 1u);
  destroyShips();
  // The second load happens at 2 s and does not cancel the first wave. The old wave's second ship
  // is still due at 4 s, and the new wave's ships at about 2 and 6 s, which the three waits below
  // pick out in turn.
  spawner->loadLevel();
  w.tick(0.01f);  // the new wave's first ship
  EXPECT_EQ(ships().size(), 1u);
  run(2.0f);  // the old wave's second ship
  EXPECT_EQ(ships().size(), 2u);
  run(2.0f);  // the new wave's second ship
  EXPECT_EQ(ships().size(), 3u);
}

TEST_F(LevelLoading, StepsOfAGoneDirectorDoNothing) {
  setLevel(62);
  spawner->loadLevel();
  spawner->node().destroy();
  w.tick(0.0f);  // the destroy takes effect before any step runs
  run(12.0f);
  // The spawner pointer is dead by now, so the world node is searched directly instead of through
  // ships().
  EXPECT_TRUE(shipsIn(*sea).empty());
}

// --- one ship ---

class ExtraCannons : public LevelLoading, public ::testing::WithParamInterface<int> {};

// Replays the ship's draws in order: one coin for the third extra cannon, one for the fourth, then
// the soldier count. Ships are spawned directly, so in-town and coast levels can be used here
// although their waves are empty.
TEST_P(ExtraCannons, FollowTheLevelAndTheCoins) {
  const int level = GetParam();
  const std::array<Vec3, 4> spots{Vec3(0.9f, 2.294f, -0.75f), Vec3(0.91f, 2.294f, 2.68f),
                                  Vec3(0.91f, 2.294f, -1.83f), Vec3(0.91f, 2.294f, 0.41f)};
  for (uint64_t seed = 0; seed < 8; ++seed) {
    platform::random().seed(seed);
    platform::Random replica;
    Ship& ship = shipAt(level, replica);
    std::vector<Vec3> expected;
    if (level >= 5) expected.push_back(spots[0]);
    if (level >= 10) expected.push_back(spots[1]);
    // The level test stands before the draw on purpose. Below the threshold the && skips the coin,
    // as the spawner does; one draw too many would shift every later draw, starting with the
    // soldier count.
    if (level >= 15 && replica.range(0, 2) == 0) expected.push_back(spots[2]);
    if (level >= 20 && replica.range(0, 2) == 0) expected.push_back(spots[3]);

    Node& mount = ship.node().child(0);
    // One more than the extras, for the gun that the ship template brings along.
    ASSERT_EQ(mount.childCount(), expected.size() + 1) << "seed " << seed;
    for (size_t i = 0; i < expected.size(); ++i) {
      Node& extra = mount.child(i + 1);
      EXPECT_EQ(extra.name(), "extraCannon");
      EXPECT_NE(extra.getComponent<EnemyCannon>(), nullptr);
      EXPECT_TRUE(near(extra.localPosition(), expected[i]));
      EXPECT_TRUE(sameTurn(extra.localRotation(), platform::euler(-3.937f, 90.0f, 0.0f)));
    }
    // The next draw is the soldier count: no coin is drawn below its level.
    const int base = level <= 5    ? level
                     : level <= 10 ? static_cast<int>(level * 1.2f)
                                   : static_cast<int>(level * 1.5f);
    const int lo = base + 20;
    const int hi = std::min(base + 25, 80);
    // The upper bound is exclusive and capped at 80. At level 40 the base is 60 and both bounds
    // are 80, so nothing is drawn and the count is 80; at level 99 the lower bound of 168 is even
    // above the cap, with the same result.
    const int count = lo < hi ? replica.range(lo, hi) : hi;
    std::vector<EnemyNpc*> soldiers;
    ship.node().findComponents(soldiers);
    EXPECT_EQ(soldiers.size(), static_cast<size_t>(count)) << "seed " << seed;
    destroyShips();
  }
}

// Holds the levels just below and at each threshold (4 and 5, 9 and 10, 14 and 15, 19 and 20), and
// with 40 and 99 two levels where the soldier count takes no draw.
INSTANTIATE_TEST_SUITE_P(Table, ExtraCannons,
                         ::testing::Values(1, 4, 5, 9, 10, 14, 15, 16, 19, 20, 21, 40, 99),
                         ::testing::PrintToStringParamName());

TEST_F(LevelLoading, CoinsGiveEveryCannonCountFromLevelTwentyOn) {
  std::set<size_t> counts15;
  std::set<size_t> counts20;
  for (uint64_t seed = 0; seed < 40; ++seed) {
    platform::random().seed(seed);
    platform::Random replica;
    counts15.insert(shipAt(15, replica).node().child(0).childCount());
    // Levels 15 and 20 share world 0, so the single destroyShips() below removes both ships. This
    // second ship goes on from where the first left the generator, not from a fresh seed.
    counts20.insert(shipAt(20, replica).node().child(0).childCount());
    destroyShips();
  }
  // The built-in gun and the two sure extras make 3; level 15 adds at most one by coin and level
  // 20 at most two.
  EXPECT_EQ(counts15, (std::set<size_t>{3, 4}));
  EXPECT_EQ(counts20, (std::set<size_t>{3, 4, 5}));
}

struct CountCase {
  int level;
  // The logged numbers are the scaled level, the lower bound and the exclusive upper bound. For
  // level 6 the scaled value is 7.2, cut to 7, so the line reads "7 27 32" and the counts go from
  // 27 to 31.
  const char* line;
  int min;
  int max;  // inclusive
};

void PrintTo(const CountCase& c, std::ostream* os) { *os << support::caseName("level", c.level); }

class SoldierCount : public LevelLoading, public ::testing::WithParamInterface<CountCase> {};

TEST_P(SoldierCount, LogsTheBoundsAndStaysWithinThem) {
  const auto& c = GetParam();
  std::set<int> seen;
  for (uint64_t seed = 0; seed < 60; ++seed) {
    platform::random().seed(seed);
    // Cleared for every seed, so that the single "add: " line counted below belongs to this ship.
    log.clear();
    platform::Random replica;
    Ship& ship = shipAt(c.level, replica);
    EXPECT_TRUE(log.contains(c.line)) << c.line;
    EXPECT_EQ(linesStartingWith("add: "), 1u);
    std::vector<EnemyNpc*> soldiers;
    ship.node().findComponents(soldiers);
    const int n = static_cast<int>(soldiers.size());
    EXPECT_GE(n, c.min);
    EXPECT_LE(n, c.max);
    seen.insert(n);
    destroyShips();
  }
  // Staying within the bounds is not enough: over the 60 fixed seeds both the smallest and the
  // largest count have to turn up.
  EXPECT_EQ(*seen.begin(), c.min);
  EXPECT_EQ(*seen.rbegin(), c.max);
}

// The rows from 36 on walk into the cap. Level 37 just reaches an upper bound of 80, 39 is cut
// from 83 to 80 and keeps two possible counts, 40 has equal bounds, and from 41 on the logged
// lower bound exceeds the upper one.
INSTANTIATE_TEST_SUITE_P(
    Table, SoldierCount,
    ::testing::Values(
        CountCase{1, "add: 1 21 26", 21, 25}, CountCase{5, "add: 5 25 30", 25, 29},
        CountCase{6, "add: 7 27 32", 27, 31}, CountCase{10, "add: 12 32 37", 32, 36},
        CountCase{11, "add: 16 36 41", 36, 40}, CountCase{20, "add: 30 50 55", 50, 54},
        CountCase{36, "add: 54 74 79", 74, 78}, CountCase{37, "add: 55 75 80", 75, 79},
        CountCase{39, "add: 58 78 80", 78, 79}, CountCase{40, "add: 60 80 80", 80, 80},
        CountCase{41, "add: 61 81 80", 80, 80}, CountCase{100, "add: 150 170 80", 80, 80}),
    ::testing::PrintToStringParamName());

TEST_F(LevelLoading, FromLevelFortyTheCountTakesNoDraw) {
  platform::Random replica;
  Ship& ship = shipAt(44, replica);
  // Coins for the third and fourth cannons, then straight on to the first soldier's roll.
  replica.range(0, 2);
  replica.range(0, 2);
  // Level 44 scales to 66, so the lower bound is 86 against a cap of 80 and the count is fixed.
  // This draw must therefore follow the second coin directly.
  const size_t first = templateOf(replica.range(0, 15));
  std::vector<EnemyNpc*> soldiers;
  ship.node().findComponents(soldiers);
  ASSERT_EQ(soldiers.size(), 80u);
  EXPECT_EQ(soldiers[0]->node().tag(), templateTag(first));
}

TEST_F(LevelLoading, ShipSetsOutFacingAwayAndRocks) {
  for (int level : {2, 7}) {
    setLevel(level);
    // The raft's placement for the level turns the cannon, and with it the ships' heading.
    raft->setPosition(spawner->getPlayerVehiclePos());
    raft->setRotation(spawner->getPlayerVehicleRot());
    spawner->spawnEnemyShip(0, 1, 1);
    Ship& ship = *ships().back();
    EXPECT_EQ(ship.shipInd, 1);
    EXPECT_EQ(ship.spawner, spawner);
    EXPECT_EQ(ship.node().parent(), &spawner->levelWorld());
    const bool guard = Spawner::isGuardCoastLevel();
    const Vec3 start =
        guard ? Spawner::shipSpawnPointsGuardCoast[1] : Spawner::shipSpawnPointsOpenSeaLeft[1];
    const Vec3 dest =
        guard ? Spawner::shipDestPointsGuardCoast[1] : Spawner::shipDestPointsOpenSeaLeft[1];
    EXPECT_TRUE(near(ship.node().position(), start));

    // The heading is worked out from the cannon's right-hand vector minus the start point. Only
    // its yaw is kept, so a height difference does not pitch the ship.
    const Vec3 aim = cannon->node().right() - start;
    const float yaw = platform::eulerAngles(platform::lookRotation(aim)).y;
    // The rocking is a roll about the ship's own heading: -4 degrees at the start, -8 after one
    // second and back at -4 after two, while the yaw stays as it was set.
    EXPECT_TRUE(sameTurn(ship.node().rotation(), platform::euler(0.0f, yaw, -4.0f)));
    run(1.0f, 0.25f);
    EXPECT_TRUE(sameTurn(ship.node().rotation(), platform::euler(0.0f, yaw, -8.0f)));
    EXPECT_TRUE(near(ship.node().position(), platform::lerpExact(start, dest, 1.0f / 20.0f)));
    run(1.0f, 0.25f);
    EXPECT_TRUE(sameTurn(ship.node().rotation(), platform::euler(0.0f, yaw, -4.0f)));
    run(8.0f, 0.25f);  // linear: halfway at 10 s
    EXPECT_TRUE(near(ship.node().position(), platform::lerpExact(start, dest, 0.5f)));
    // Together with the 10 seconds above this makes 22, past the 20 seconds of the route, and the
    // ship has to stay at its destination.
    run(12.0f, 1.0f);
    EXPECT_TRUE(near(ship.node().position(), dest));
    EXPECT_TRUE(w.tweens().isTweening(ship.node()));  // rocking for good
    destroyShips();
  }
}

TEST_F(LevelLoading, OnlyAShipMadeDuringTheBattleTimesItsOwnBoat) {
  setLevel(2);
  const size_t idle = w.tweens().activeCount();
  platform::Random replica = platform::random();
  spawner->spawnEnemyShip(0, 1, 0);
  EXPECT_EQ(w.tweens().activeCount(), idle + 2);  // the route and the rocking
  destroyShips();
  w.tick(0.01f);  // lets the manager drop the gone ship's tweens

  UIManager::startGame = true;
  const size_t before = w.tweens().activeCount();
  replica = platform::random();
  spawner->spawnEnemyShip(0, 1, 0);
  ASSERT_EQ(w.tweens().activeCount(), before + 3);
  // Below level 5 there are no extra cannons and no coins, so the soldier count is the ship's
  // first draw.
  const int count = replica.range(22, 27);  // level 2: h = 2
  // Each soldier takes three draws: template, x and z. They are repeated only to bring the copy up
  // to the draw for the boat's wait.
  for (int i = 0; i < count; ++i) {
    replica.range(0, 15);
    replica.range(-1.242f, 1.182f);
    replica.range(-3.316f, 4.83f);
  }
  const float wait = replica.range(2.5f, 5.5f);
  ASSERT_GE(wait, 2.5f);
  ASSERT_LE(wait, 5.5f);
  EXPECT_EQ(platform::random().nextU32(), replica.nextU32());  // the wait was the last draw
  // Stops 0.02 s before the boat is due and then goes 0.02 s past it. Frames of 0.01 s are needed
  // here; the default half second would jump over both checks.
  run(wait - 0.02f, 0.01f);
  EXPECT_EQ(w.tweens().activeCount(), before + 3);
  EXPECT_TRUE(boats().empty());
  run(0.04f, 0.01f);
  // The boat timer has gone off: the ship's first boat is out.
  const auto launched = boats();
  ASSERT_EQ(launched.size(), 1u);
  EXPECT_EQ(launched[0]->spawner, spawner);
}

TEST_F(LevelLoading, ShipSoldiersAreNamedPlacedAndRolled) {
  setLevel(1);
  platform::Random replica;
  Ship& ship = shipAt(1, replica);
  // Level 1 draws no coins, so the count comes first and the soldiers' own draws follow.
  const int count = replica.range(21, 26);
  std::vector<EnemyNpc*> soldiers;
  ship.node().findComponents(soldiers);
  ASSERT_EQ(soldiers.size(), static_cast<size_t>(count));
  for (size_t i = 0; i < soldiers.size(); ++i) {
    Node& n = soldiers[i]->node();
    const size_t t = templateOf(replica.range(0, 15));
    const float x = replica.range(-1.242f, 1.182f);
    const float z = replica.range(-3.316f, 4.83f);
    EXPECT_EQ(n.name(), "enemyNpc_" + std::to_string(i));
    EXPECT_EQ(n.parent(), &ship.node());
    EXPECT_EQ(n.tag(), templateTag(t));
    // Exact equality is intended: the copy makes the same draws, so x and z must be the same
    // floats. The height is fixed.
    EXPECT_EQ(n.localPosition(), Vec3(x, 2.595f, z));
    EXPECT_EQ(soldiers[i]->spawner, spawner);
  }
  // Soldiers on a ship are not entered in enemyList; spawnEnemyNpc() is what fills it.
  EXPECT_TRUE(Spawner::enemyList.empty());
}

TEST_F(LevelLoading, PopulateShipAddsToTheShipAndDrawsRollXThenZ) {
  setLevel(2);
  spawner->spawnEnemyShip(0, 1, 0);
  Ship& ship = *ships().back();
  // The ship already carries its mount and first crew. New soldiers are appended after them, so
  // child(before + i) is the i-th new one.
  const size_t before = ship.node().childCount();
  platform::Random replica = platform::random();
  spawner->populateShip(ship, 3);
  ASSERT_EQ(ship.node().childCount(), before + 3);
  for (size_t i = 0; i < 3; ++i) {
    Node& n = ship.node().child(before + i);
    EXPECT_EQ(n.tag(), templateTag(templateOf(replica.range(0, 15))));
    const float x = replica.range(-1.242f, 1.182f);
    const float z = replica.range(-3.316f, 4.83f);
    EXPECT_EQ(n.name(), "enemyNpc_" + std::to_string(i));  // numbered per call
    EXPECT_EQ(n.localPosition(), Vec3(x, 2.595f, z));
  }
  // A count of zero is valid and adds nobody.
  spawner->populateShip(ship, 0);
  EXPECT_EQ(ship.node().childCount(), before + 3);
}

TEST_F(LevelLoading, ExtraCannonHangsBesideTheFirstActiveCannon) {
  setLevel(2);
  spawner->spawnEnemyShip(0, 1, 0);
  Ship& ship = *ships().back();
  spawner->spawnEnemyCannon(ship, Vec3(1.0f, 2.0f, 3.0f));
  Node& mount = ship.node().child(0);
  ASSERT_EQ(mount.childCount(), 2u);
  EXPECT_EQ(mount.child(1).localPosition(), Vec3(1.0f, 2.0f, 3.0f));
  EXPECT_TRUE(sameTurn(mount.child(1).localRotation(), platform::euler(-3.937f, 90.0f, 0.0f)));

  // With the first mount hidden, the next active cannon's mount takes the new one.
  Node& other = w.createNode("otherMount", &ship.node());
  // This cannon comes after the mount and the whole crew in the ship's child order, so it is
  // chosen only once the first one is inactive.
  w.createNode("otherCannon", &other).addComponent<EnemyCannon>();
  mount.setActive(false);
  spawner->spawnEnemyCannon(ship, Vec3(0.0f, 1.0f, 0.0f));
  EXPECT_EQ(mount.childCount(), 2u);
  ASSERT_EQ(other.childCount(), 2u);
  EXPECT_EQ(other.child(1).localPosition(), Vec3(0.0f, 1.0f, 0.0f));
}

// --- free soldiers ---

TEST_F(LevelLoading, FreeSoldiersAreNumberedByTheListAndStandAlone) {
  const std::array<Vec3, 3> spots{Spawner::inTownEnemySpawn1, Spawner::inTownEnemySpawn2,
                                  Vec3(1.0f, 2.0f, 3.0f)};
  for (size_t i = 0; i < spots.size(); ++i) {
    platform::Random replica = platform::random();
    // The name takes the list's length before the soldier is added: the first is number 0, and the
    // list then holds i + 1 entries.
    EnemyNpc* soldier = spawner->spawnEnemyNpc(spots[i]);
    ASSERT_NE(soldier, nullptr);
    EXPECT_EQ(soldier->node().name(), "enemyNpc_" + std::to_string(i));
    EXPECT_EQ(soldier->node().parent(), nullptr);
    EXPECT_EQ(soldier->node().position(), spots[i]);
    EXPECT_EQ(soldier->spawner, spawner);
    EXPECT_EQ(soldier->node().tag(), templateTag(templateOf(replica.range(0, 15))));
    ASSERT_EQ(Spawner::enemyList.size(), i + 1);
    EXPECT_EQ(Spawner::enemyList.back().get(), soldier);
  }
  // The number is the list's length, so a list emptied by a reset starts again at 0.
  Spawner::enemyList.clear();
  EXPECT_EQ(spawner->spawnEnemyNpc(Vec3(0.0f))->node().name(), "enemyNpc_0");
}

TEST_F(LevelLoading, TheTemplateRollFollowsItsTable) {
  std::array<int, 15> rolls{};
  std::array<int, 4> templates{};
  for (uint64_t seed = 0; seed < 600; ++seed) {
    platform::random().seed(seed);
    // A generator built with a seed must give the same numbers as the shared one after seed() with
    // that value; the comparison below rests on it.
    platform::Random replica(seed);
    const int r = replica.range(0, 15);
    EnemyNpc* soldier = spawner->spawnEnemyNpc(Vec3(0.0f));
    ASSERT_EQ(soldier->node().tag(), templateTag(templateOf(r))) << "r = " << r;
    ++rolls[static_cast<size_t>(r)];
    ++templates[templateOf(r)];
    soldier->node().destroy();
  }
  for (int n : rolls) EXPECT_GT(n, 0);
  // The weights are 2, 3, 5 and 5 out of 15, so 600 rolls give about 80, 120, 200 and 200. The
  // last two templates are equally likely, so their counts are not compared.
  EXPECT_LT(templates[0], templates[1]);
  EXPECT_LT(templates[1], templates[2]);
}

// --- crew to the cannons ---

TEST_F(LevelLoading, TwoSoldiersGoToEachCannonAndTheRestStay) {
  setLevel(2);
  spawner->spawnEnemyShip(0, 1, 0);
  Ship& ship = *ships().back();
  std::vector<EnemyNpc*> soldiers;
  ship.node().findComponents(soldiers);
  // Five soldiers for two cannons leave exactly one without a place, who must not move.
  for (size_t i = 5; i < soldiers.size(); ++i) soldiers[i]->node().destroy();
  w.tick(0.0f);
  // The vector still holds pointers to destroyed soldiers. The size check below passes only
  // because the search replaces the old content instead of adding to it.
  ship.node().findComponents(soldiers);
  ASSERT_EQ(soldiers.size(), 5u);
  soldiers[1]->isDead = true;  // a fallen soldier still goes
  spawner->spawnEnemyCannon(ship, Vec3(0.9f, 2.294f, -0.75f));
  std::vector<EnemyCannon*> cannons;
  ship.node().findComponents(cannons);
  ASSERT_EQ(cannons.size(), 2u);
  const Vec3 fifth = soldiers[4]->node().position();

  spawner->crewToCannonsFunc(ship, cannons);
  // The pair stands 0.3 to either side along the world's x axis, whichever way the ship is turned;
  // the first soldier takes the plus side.
  const Vec3 side(0.3f, 0.0f, 0.0f);
  EXPECT_TRUE(near(soldiers[0]->node().position(), cannons[0]->node().position() + side));
  EXPECT_TRUE(near(soldiers[1]->node().position(), cannons[0]->node().position() - side));
  EXPECT_TRUE(near(soldiers[2]->node().position(), cannons[1]->node().position() + side));
  EXPECT_TRUE(near(soldiers[3]->node().position(), cannons[1]->node().position() - side));
  EXPECT_EQ(soldiers[4]->node().position(), fifth);
  EXPECT_TRUE(ship.crewToCannons);
}

TEST_F(LevelLoading, InactiveSoldiersAreSkippedAndNoCannonsMoveNobody) {
  setLevel(2);
  spawner->spawnEnemyShip(0, 1, 0);
  Ship& ship = *ships().back();
  std::vector<EnemyNpc*> soldiers;
  ship.node().findComponents(soldiers);
  const Vec3 firstAt = soldiers[0]->node().position();
  const Vec3 secondAt = soldiers[1]->node().position();

  spawner->crewToCannonsFunc(ship, {});
  EXPECT_EQ(soldiers[0]->node().position(), firstAt);
  // The flag is set even when there was no cannon to man.
  EXPECT_TRUE(ship.crewToCannons);

  soldiers[0]->node().setActive(false);
  std::vector<EnemyCannon*> cannons;
  ship.node().findComponents(cannons);
  // The hidden soldier uses up no place: the second soldier gets the plus side that would have
  // been the first one's.
  spawner->crewToCannonsFunc(ship, cannons);
  EXPECT_EQ(soldiers[0]->node().position(), firstAt);
  EXPECT_TRUE(
      near(soldiers[1]->node().position(), cannons[0]->node().position() + Vec3(0.3f, 0.0f, 0.0f)));
  // Makes sure the soldier was really moved and had not been standing at the cannon already.
  EXPECT_FALSE(near(soldiers[1]->node().position(), secondAt));
}

// --- the captain, the shop button and the vehicle ---

TEST_F(LevelLoading, CaptainIsRestoredBetweenTheTwoLogLines) {
  setLevel(3);
  PlayerNpc::remainingHp = 3;
  // Puts the captain into another state first, so that finding "idle" after the load shows that
  // the load set it.
  captain->animator->play("lift");
  spawner->loadLevel();
  EXPECT_EQ(PlayerNpc::remainingHp, 10);
  EXPECT_EQ(captain->animator->currentState(), "idle");
  const auto& lines = log.lines();
  // The two numbers are the remaining and the maximum hit points, logged before and after the
  // refill from 3 to 10.
  const auto a = std::find(lines.begin(), lines.end(), "loadlevel a 3 10");
  const auto b = std::find(lines.begin(), lines.end(), "loadlevel b 10 10");
  ASSERT_NE(a, lines.end());
  ASSERT_NE(b, lines.end());
  EXPECT_EQ(b - a, 1);
}

TEST_F(LevelLoading, LogLinesComeBeforeTheWave) {
  setLevel(1);
  PlayerNpc::remainingHp = 0;
  log.clear();
  spawner->loadLevel();
  w.tick(0.01f);
  const std::vector<std::string> ours{"loadlevel a 0 10", "loadlevel b 10 10", "shipCnt 0",
                                      "add: 1 21 26"};
  std::vector<std::string> seen;
  // Keeps only the lines of interest, in the order they were logged, so other output in between
  // does not matter. The "add: " line needs the tick above, as the ship is built by the first step
  // and not by the load.
  for (const auto& line : log.lines())
    if (std::find(ours.begin(), ours.end(), line) != ours.end()) seen.push_back(line);
  EXPECT_EQ(seen, ours);
}

struct ShopCase {
  int level;
  int shipInd;
  // Keep means that the load leaves the button and the townsfolk as it found them.
  enum { Show, Hide, Keep } rule;
};

void PrintTo(const ShopCase& c, std::ostream* os) {
  *os << support::caseName("level", c.level, "ship", c.shipInd);
}

class ShopButton : public LevelLoading, public ::testing::WithParamInterface<ShopCase> {};

TEST_P(ShopButton, ShowsWithTheShipOutsideTownAndHidesInTown) {
  const auto& c = GetParam();
  setLevel(c.level);
  ASSERT_NO_FATAL_FAILURE(ownShip(c.shipInd));
  // Both starting states are needed to tell Keep from Show and Hide: from one state alone, leaving
  // the button untouched could look like setting it.
  for (bool shownBefore : {false, true}) {
    setLevel(c.level);
    shopBtn->setActive(shownBefore);
    for (Node* f : folk) f->setActive(shownBefore);
    spawner->loadLevel();
    const bool expected = c.rule == ShopCase::Show   ? true
                          : c.rule == ShopCase::Hide ? false
                                                     : shownBefore;
    EXPECT_EQ(shopBtn->activeSelf(), expected) << "shown before: " << shownBefore;
    for (Node* f : folk) EXPECT_EQ(f->activeSelf(), expected) << "shown before: " << shownBefore;
    // Lets the wave run out, so that no pending release spills over into the second pass.
    run(9.0f, 3.0f);
    destroyShips();
  }
}

// With a ship owned, levels 2 and 3 still leave things alone and level 4 shows them. Without a
// ship nothing changes outside town; in town they are hidden either way.
INSTANTIATE_TEST_SUITE_P(
    Table, ShopButton,
    ::testing::Values(ShopCase{4, 1, ShopCase::Show}, ShopCase{13, 1, ShopCase::Show},
                      ShopCase{17, 1, ShopCase::Show}, ShopCase{24, 2, ShopCase::Show},
                      ShopCase{3, 1, ShopCase::Keep}, ShopCase{2, 1, ShopCase::Keep},
                      ShopCase{14, 0, ShopCase::Keep}, ShopCase{5, 0, ShopCase::Hide},
                      ShopCase{5, 1, ShopCase::Hide}, ShopCase{25, 1, ShopCase::Hide}),
    ::testing::PrintToStringParamName());

TEST_F(LevelLoading, VehicleIsPlacedAndItsTweensStoppedWithoutCompleting) {
  setLevel(1);
  bool completed = false;
  w.tweens().play(
      Tween::move(*raft, Vec3(0.0f, 50.0f, 0.0f), 5.0f).onComplete([&] { completed = true; }));
  run(1.0f);
  ASSERT_TRUE(w.tweens().isTweening(*raft));
  spawner->loadLevel();
  ASSERT_EQ(&vehicle(), raft);
  EXPECT_FALSE(w.tweens().isTweening(*raft));
  // One second has passed of the tween's five, so this goes beyond its planned end. A tween
  // finished off by the load, or still running, would have set the flag.
  run(6.0f);
  EXPECT_FALSE(completed);
  EXPECT_TRUE(near(raft->position(), spawner->getPlayerVehiclePos()));
  EXPECT_TRUE(sameTurn(raft->rotation(), spawner->getPlayerVehicleRot()));
}

struct RockCase {
  int level;
  int shipInd;
  // The node the cannon is expected to hang under after the load.
  enum { Raft, Platform, PlayerShip } vehicle;
  bool rocks;
};

void PrintTo(const RockCase& c, std::ostream* os) {
  *os << support::caseName("level", c.level, "ship", c.shipInd);
}

class VehicleRocking : public LevelLoading, public ::testing::WithParamInterface<RockCase> {};

TEST_P(VehicleRocking, OnlyTheShipOutsideTownAndGuardCoastRocks) {
  const auto& c = GetParam();
  setLevel(c.level);
  ASSERT_NO_FATAL_FAILURE(ownShip(c.shipInd));
  spawner->loadLevel();
  Node* const expected = c.vehicle == RockCase::Raft       ? raft
                         : c.vehicle == RockCase::Platform ? fixedPlatform
                                                           : playerShip;
  ASSERT_NE(expected, nullptr);
  ASSERT_EQ(&vehicle(), expected);
  Node& v = vehicle();
  // Read after the load, since the placement depends on both the level and the owned ship set
  // above.
  const Quat placed = spawner->getPlayerVehicleRot();
  const float yaw = platform::eulerAngles(placed).y;
  EXPECT_TRUE(near(v.position(), spawner->getPlayerVehiclePos()));
  EXPECT_EQ(w.tweens().isTweening(v), c.rocks);
  run(1.0f, 0.25f);
  // The roll climbs to 1 degree in the first second, returns to 0 in the next and stands at 0.5
  // after 2.5 seconds. A vehicle that does not rock has to keep its placed rotation at all three
  // moments.
  const Quat tipped = platform::euler(0.0f, yaw, 1.0f);
  EXPECT_TRUE(sameTurn(v.rotation(), c.rocks ? tipped : placed));
  run(1.0f, 0.25f);
  EXPECT_TRUE(sameTurn(v.rotation(), placed));
  run(0.5f, 0.25f);
  EXPECT_TRUE(sameTurn(v.rotation(), c.rocks ? platform::euler(0.0f, yaw, 0.5f) : placed));
  // A reload stops the old rocking before starting its own.
  spawner->loadLevel();
  ASSERT_EQ(&vehicle(), expected);
  // The reload came at half a degree of roll. The vehicle must be back at its exact placement, or
  // tilt would build up from load to load.
  EXPECT_TRUE(sameTurn(v.rotation(), placed));
  EXPECT_EQ(w.tweens().isTweening(v), c.rocks);
}

// In town and on the guard coast the fixed platform is used even when a ship is owned. Elsewhere
// the cannon rides the ship if there is one and the raft if not.
INSTANTIATE_TEST_SUITE_P(Table, VehicleRocking,
                         ::testing::Values(RockCase{1, 1, RockCase::PlayerShip, true},
                                           RockCase{3, 1, RockCase::PlayerShip, true},
                                           RockCase{13, 1, RockCase::PlayerShip, true},
                                           RockCase{8, 1, RockCase::PlayerShip, true},
                                           RockCase{5, 1, RockCase::Platform, false},
                                           RockCase{7, 1, RockCase::Platform, false},
                                           RockCase{1, 0, RockCase::Raft, false},
                                           RockCase{3, 0, RockCase::Raft, false},
                                           RockCase{5, 0, RockCase::Platform, false},
                                           RockCase{7, 0, RockCase::Platform, false}),
                         ::testing::PrintToStringParamName());

}  // namespace
}  // namespace game
