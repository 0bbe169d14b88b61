// Ships, boats and the boundary volumes meeting cannonballs, on a small hand-built scene.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "actors/cannon.h"
#include "actors/cannonball_boundary.h"
#include "actors/enemy_cannon.h"
#include "actors/enemy_npc.h"
#include "actors/explosion.h"
#include "actors/player_npc.h"
#include "actors/rowing.h"
#include "actors/ship.h"
#include "core/ui_manager.h"
#include "game_fixture.h"
#include "level/spawner.h"
#include "platform/engine/animator.h"
#include "platform/engine/audio.h"
#include "platform/engine/canvas.h"
#include "platform/engine/clock.h"
#include "platform/engine/ease.h"
#include "platform/engine/math.h"
#include "platform/engine/node.h"
#include "platform/engine/particle_effect.h"
#include "platform/engine/random.h"
#include "platform/engine/tween.h"
#include "platform/engine/world.h"
#include "platform/physics/physics.h"

namespace game {
namespace {

using platform::Collider;
using platform::ColliderShape;
using platform::Node;
using platform::Vec3;

// Tests build their own platform::Random from this seed and repeat the game's draws in the same
// order. An extra draw in the game ahead of the explosion clip would shift the expected clip
// names.
constexpr uint64_t kSeed = 1234;  // GameTest's seed

// Holds a scene with a raft, cannon, captain, two balls and the effects and sounds that a hit
// uses; tests add ships, boats and soldiers to it. A contact is produced either by launching the
// ball and ticking the world, or by calling the contact method directly with a placed ball. The
// pointers refer to nodes and components living in world.
class ShipsBoatsTest : public testing::GameTest {
 protected:
  ShipsBoatsTest()
      : world(std::make_unique<platform::VirtualClock>(
            platform::DateTime::fromCivil(2024, 6, 1, 12, 0, 0), 0)) {}

  void SetUp() override {
    GameTest::SetUp();
    world.tweens().setDefaultEase(platform::Ease::Linear);  // as the director does at start-up
    // The hit points are static, so they are set for each test and do not depend on what an
    // earlier one left.
    PlayerNpc::maxHp = 10;
    PlayerNpc::remainingHp = 10;

    // The director stays inactive: its start-up and supervision hooks are not under test.
    Node& director = world.createNode("Director");
    // Switched off before the components are added, so they are not active even for a moment.
    director.setActive(false);
    spawner = &director.addComponent<Spawner>();
    ui = &director.addComponent<UIManager>();
    // The two components refer to each other, so both links are needed before a hit can pay money
    // or show the popup.
    spawner->uiManager = ui;
    ui->spawner = spawner;

    Node& canvas = world.createNode("Canvas");
    canvas.addComponent<platform::Canvas>();
    Node& popup = world.createNode("PopupMoney", &canvas);
    ui->popupMoney = &popup.addComponent<platform::RectElement>();
    popup.setActive(false);
    Node& banknote = world.createNode("TxtBanknote", &canvas);
    banknote.addComponent<platform::RectElement>();
    ui->txtBanknote = &banknote.addComponent<platform::Label>();

    Node& levels = world.createNode("Levels");
    spawner->levelsParent = &levels;
    // Ships and boats are placed under this node unless a test names another parent.
    level = &world.createNode("SeaWorld", &levels);

    spawner->shipExplosionEffect = &effect("ShipExplosion");
    spawner->rowingExplosionEffect = &effect("RowingExplosion");
    spawner->shipBurningEffect = &effect("ShipBurning");
    spawner->cannonballSmokeEffect = &effect("CannonballSmoke");
    spawner->cannonMuzzleEffect = &effect("CannonMuzzle");

    // The clips carry distinct names because the audio device reports what it played by name, and
    // that is how tests tell which one was drawn.
    spawner->explosionClip1 = clip("explosion1");
    spawner->explosionClip2 = clip("explosion2");
    spawner->explosionClip3 = clip("explosion3");
    spawner->maleGruntClips = {clip("grunt1"), clip("grunt2"), clip("grunt3")};
    spawner->mainAudioSource = &audioSource("MainAudio");
    spawner->audioSourceAction = &audioSource("Action1");
    spawner->audioSourceAction2 = &audioSource("Action2");
    spawner->audioSourceAction3 = &audioSource("Action3");

    // The raft, well away from everything the tests shoot at.
    raft = &world.createNode("Raft");
    raft->setPosition(Vec3(100.0f, 0.0f, 0.0f));
    Node& cannonNode = world.createNode("Cannon", raft);
    cannon = &cannonNode.addComponent<Cannon>();
    cannon->spawner = spawner;
    spawner->currentCannon = cannon;
    Node& captainNode = world.createNode("Captain", &cannonNode);
    // The captain sits half a unit behind the cannon and moves with it, so tests ask for the
    // captain's world position instead of assuming it.
    captainNode.setLocalPosition(Vec3(0.0f, 0.0f, -0.5f));
    captain = &captainNode.addComponent<PlayerNpc>();
    captain->spawner = spawner;
    captain->animator = &animator(captainNode);
    cannon->npc = &captainNode;
    spawner->currentNpc = captain;

    ball = &world.createNode("Cannonball", &cannonNode);
    ball->setTag(TAG_CANNONBALL);
    ball->setLocalPosition(Spawner::cannonballStartOffset);
    ballBody = &ball->addComponent<platform::Rigidbody>();
    // Until it is launched the ball is kinematic and stays with the cannon. Without gravity it
    // flies dead straight, which lets tests predict the height and time of the hit.
    ballBody->setKinematic(true);
    ballBody->setUseGravity(false);
    ballCollider = &ball->addComponent<Collider>(ColliderShape::Sphere);
    ballCollider->setRadius(0.2f);
    spawner->currentCannonball = ball;

    // This ball has no rigidbody and is not flown; tests place it and pass its collider to the
    // contact method by hand.
    enemyBall = &world.createNode("EnemyCannonball");
    enemyBall->setTag(TAG_ENEMY_CANNONBALL);
    enemyBall->setPosition(Vec3(-50.0f, 0.0f, 0.0f));
    enemyBallCollider = &enemyBall->addComponent<Collider>(ColliderShape::Sphere);
    enemyBallCollider->setRadius(0.2f);
    world.tick(0.02f);  // lets the social layer finish starting up
    // Must follow the tick, since several tests compare the whole log and lines from the start-up
    // would break them.
    log.clear();
  }

  // Effects wait far below the scene, so finding one at a point of impact proves that the game
  // moved it there.
  platform::ParticleEffect& effect(const std::string& name) {
    Node& n = world.createNode(name);
    n.setPosition(Vec3(0.0f, -100.0f, 0.0f));
    return n.addComponent<platform::ParticleEffect>();
  }

  static Spawner::Clip clip(const std::string& name) {
    auto c = std::make_shared<platform::AudioClip>();
    c->name = name;
    c->samples.assign(4410, 0.0f);
    return c;
  }

  platform::AudioSource& audioSource(const std::string& name) {
    return world.createNode(name).addComponent<platform::AudioSource>();
  }

  platform::Animator& animator(Node& n) {
    // Built on the first call and shared by all animators. It lists the states by name, so a state
    // newly played by the game code under test may need an entry here.
    static const auto clips = [] {
      auto list = std::make_shared<std::vector<platform::AnimationClip>>();
      for (const char* state : {"idle", "fall1", "fall2", "fall3", "fall4", "taunt1", "taunt2",
                                "taunt3", "taunt4", "sword", "jump", "run"})
        list->push_back({state, 1.0f, false, {}});
      return platform::AnimationClips(list);
    }();
    auto& a = n.addComponent<platform::Animator>();
    a.setClips(clips);
    return a;
  }

  // The hull is a trigger box 4 wide, 3 high and 10 long, so for a ship at the origin its sides
  // are at x = -2 and x = 2. Being a trigger, it reports the ball through onTriggerContact and
  // does not bounce it. The Deck child is what addCannon looks for.
  Ship& makeShip(const std::string& name, const Vec3& pos, Node* parent = nullptr) {
    Node& n = world.createNode(name, parent ? parent : level);
    n.setPosition(pos);
    Ship& s = n.addComponent<Ship>();
    s.spawner = spawner;
    n.addComponent<Collider>(ColliderShape::Box).setTrigger(true).setSize(Vec3(4.0f, 3.0f, 10.0f));
    world.createNode("Deck", &n);
    return s;
  }

  EnemyCannon& addCannon(Ship& s, const Vec3& local) {
    // Needs a ship with a Deck child, as makeShip builds it; findChild would have nothing to
    // return for another ship.
    Node& n = world.createNode("EnemyCannon", s.node().findChild("Deck"));
    n.setLocalPosition(local);
    EnemyCannon& c = n.addComponent<EnemyCannon>();
    c.ship = &s;
    return c;
  }

  // The position is in world space, whatever the holder's own place. The name uses the number of
  // children before the new one, so the first soldier on a ship, which already has its Deck, is
  // enemyNpc_1 and the first in a boat enemyNpc_0.
  EnemyNpc& addSoldier(Node& holder, const Vec3& worldPos) {
    Node& n = world.createNode("enemyNpc_" + std::to_string(holder.childCount()), &holder);
    n.setPosition(worldPos);
    EnemyNpc& s = n.addComponent<EnemyNpc>();
    s.spawner = spawner;
    s.animator = &animator(n);
    s.rb = &n.addComponent<platform::Rigidbody>();
    // Kinematic, so soldiers stay exactly where a test puts them and the distances to the ball
    // hold.
    s.rb->setKinematic(true);
    n.addComponent<Collider>(ColliderShape::Sphere).setTrigger(true).setRadius(0.3f);
    return s;
  }

  Rowing& makeBoat(const Vec3& pos) {
    Node& n = world.createNode("Rowing", level);
    n.setPosition(pos);
    Rowing& r = n.addComponent<Rowing>();
    r.spawner = spawner;
    // Unlike a ship's hull this box is solid, so a boat meets the ball through onCollisionContact.
    // It reaches 0.75 to each side and 0.3 up and down.
    n.addComponent<Collider>(ColliderShape::Box).setSize(Vec3(1.5f, 0.6f, 3.0f));
    return r;
  }

  // What fire() leaves behind: the ball free, dynamic and on its way.
  void launch(const Vec3& from, const Vec3& velocity) {
    ball->setParent(nullptr);
    ball->setPosition(from);
    // Turns the ball to face along its flight, because explosions may take their direction from
    // the ball's forward.
    ball->setRotation(platform::lookRotation(velocity));
    ballBody->setKinematic(false);
    ballBody->setVelocity(velocity);
    cannon->isFired = true;
  }

  // The ball out in the open and not flying, for contacts delivered by hand.
  void placeBall(const Vec3& at) {
    ball->setParent(nullptr);
    ball->setPosition(at);
    // Marked as fired so that a reset, or the lack of one, can be seen afterwards. The body is
    // left kinematic and the ball stays put.
    cannon->isFired = true;
  }

  void runFor(float seconds) {
    // The small margin absorbs the rounding of the summed steps: for 0.1 seconds t ends at about
    // 0.1, and without the margin a sum slightly below it would add a sixth tick.
    for (float t = 0.0f; t < seconds - 1e-4f; t += 0.02f) world.tick(0.02f);
  }

  // A reset shows in three places at once: the fired flag is down, the ball hangs under the cannon
  // again, and its body is kinematic.
  bool cannonIsReset() const {
    return !cannon->isFired && ball->parent() == &cannon->node() && ballBody->isKinematic();
  }

  const std::vector<platform::NullAudioDevice::Played>& sounds() {
    return world.service<platform::AudioSystem>().nullDevice().played();
  }

  int linesStartingWith(const std::string& prefix) const {
    int n = 0;
    for (const auto& line : log.lines())
      if (line.rfind(prefix, 0) == 0) ++n;
    return n;
  }

  // The explosion clip for a draw of [0, 3) from a generator.
  std::string explosionClipFor(platform::Random& r) const {
    const std::string names[] = {"explosion1", "explosion2", "explosion3"};
    // Takes one draw and leaves the generator advanced, so a caller can go on with the draw that
    // the game makes next, such as the one for a grunt.
    return names[r.range(0, 3)];
  }

  platform::World world;
  Spawner* spawner = nullptr;
  UIManager* ui = nullptr;
  Node* level = nullptr;
  Node* raft = nullptr;
  Cannon* cannon = nullptr;
  PlayerNpc* captain = nullptr;
  Node* ball = nullptr;
  platform::Rigidbody* ballBody = nullptr;
  Collider* ballCollider = nullptr;
  Node* enemyBall = nullptr;
  Collider* enemyBallCollider = nullptr;
};

// --- ships and the player's ball ---

TEST_F(ShipsBoatsTest, BallFlyingIntoAShipKnocksDownTheSoldiersNearIt) {
  Ship& ship = makeShip("Ship_1", Vec3(0.0f, 0.0f, 0.0f));
  // Off the ball's line (it flies along z = 0), so only the ship's trigger meets the ball.
  EnemyNpc& near = addSoldier(ship.node(), Vec3(-1.5f, 1.0f, 0.8f));
  EnemyNpc& far = addSoldier(ship.node(), Vec3(1.5f, 1.0f, 3.0f));

  // The ball has a radius of 0.2 and meets the side at x = -2 when its centre is at -2.2, after
  // about 0.38 seconds. From there the near soldier is about 1.06 away and the far one about 4.8,
  // against a reach of 1.5.
  launch(Vec3(-6.0f, 1.0f, 0.0f), Vec3(10.0f, 0.0f, 0.0f));
  runFor(0.6f);

  EXPECT_EQ(linesStartingWith("Impact ship "), 1);
  EXPECT_TRUE(log.contains("Impact ship Cannonball"));
  EXPECT_TRUE(near.isDead);
  EXPECT_FALSE(far.isDead);
  EXPECT_EQ(UIManager::tmpMoney, 1);
  EXPECT_TRUE(cannonIsReset());
  // The explosion went off where the ball met the hull.
  const Vec3 fx = spawner->shipExplosionEffect->node().position();
  // The ball moves 0.2 per tick, so the contact may be noticed up to one step late; the tolerance
  // allows for that.
  EXPECT_NEAR(fx.x, -2.2f, 0.25f);
  EXPECT_NEAR(fx.y, 1.0f, 1e-4f);
  EXPECT_NEAR(fx.z, 0.0f, 1e-4f);
  EXPECT_TRUE(spawner->shipExplosionEffect->isPlaying());
}

TEST_F(ShipsBoatsTest, HitWithNobodyWithinReachOnlyExplodesAndResets) {
  Ship& ship = makeShip("Ship_1", Vec3(0.0f, 0.0f, 0.0f));
  // At 1.51 from the ball this soldier is just beyond the reach of 1.5.
  EnemyNpc& a = addSoldier(ship.node(), Vec3(1.51f, 1.0f, 0.0f));
  EnemyNpc& b = addSoldier(ship.node(), Vec3(0.0f, 1.0f, -3.0f));
  placeBall(Vec3(0.0f, 1.0f, 0.0f));

  ship.onTriggerContact(*ballCollider);

  EXPECT_EQ(log.lines(), std::vector<std::string>{"Impact ship Cannonball"});
  EXPECT_FALSE(a.isDead);
  EXPECT_FALSE(b.isDead);
  EXPECT_EQ(UIManager::tmpMoney, 0);
  EXPECT_TRUE(spawner->shipExplosionEffect->isPlaying());
  EXPECT_TRUE(cannonIsReset());
  EXPECT_FALSE(ship.crewToCannons);  // two live soldiers and no cannon
  // One draw of [0, 3) picks the explosion clip, played on the main source.
  platform::Random expected(kSeed);
  // With no soldier hit, the explosion is the single sound, and so the first draw from the seed is
  // the one that chose it.
  ASSERT_EQ(sounds().size(), 1u);
  EXPECT_EQ(sounds()[0].source, "MainAudio");
  EXPECT_EQ(sounds()[0].clip, explosionClipFor(expected));
}

TEST_F(ShipsBoatsTest, ReachIsOnePointFiveAndFallenSoldiersFallAgain) {
  Ship& ship = makeShip("Ship_1", Vec3(0.0f, 0.0f, 0.0f));
  // Exactly 1.5 away, which still counts as within reach; the one at 1.501 does not.
  EnemyNpc& edge = addSoldier(ship.node(), Vec3(1.5f, 1.0f, 0.0f));
  EnemyNpc& fallen = addSoldier(ship.node(), Vec3(0.0f, 1.0f, -1.0f));
  // A soldier already down is not skipped by the search, so the hit makes him fall and pay a
  // second time.
  fallen.isDead = true;
  EnemyNpc& outside = addSoldier(ship.node(), Vec3(0.0f, 1.0f, 1.501f));
  placeBall(Vec3(0.0f, 1.0f, 0.0f));

  ship.onTriggerContact(*ballCollider);

  EXPECT_TRUE(edge.isDead);
  EXPECT_TRUE(fallen.isDead);
  EXPECT_FALSE(outside.isDead);
  EXPECT_EQ(UIManager::tmpMoney, 2);  // the fallen one pays again
}

TEST_F(ShipsBoatsTest, DeadShipStillExplodes) {
  Ship& ship = makeShip("Ship_1", Vec3(0.0f, 0.0f, 0.0f));
  EnemyNpc& s = addSoldier(ship.node(), Vec3(0.5f, 1.0f, 0.0f));
  // The flag does not stop the ship from handling the ball. If it did, a ball hitting a dead ship
  // would not be reset to the cannon.
  ship.isDead = true;
  placeBall(Vec3(0.0f, 1.0f, 0.0f));

  ship.onTriggerContact(*ballCollider);

  EXPECT_TRUE(s.isDead);
  EXPECT_TRUE(cannonIsReset());
}

// Soldiers far from the ball, plus one beside it who falls.
struct CrewCase {
  int soldiers;  // before the hit, one of them within reach
  int cannons;
  bool toCannons;
};

void PrintTo(const CrewCase& c, std::ostream* os) {
  *os << c.soldiers << " soldiers, " << c.cannons << " cannons";
}

// One test per pair of crew and cannon counts, on the scene of ShipsBoatsTest.
class CrewToCannons : public ShipsBoatsTest, public ::testing::WithParamInterface<CrewCase> {};

TEST_P(CrewToCannons, WhenTheLiveCrewIsAtMostTwicePerCannon) {
  const CrewCase c = GetParam();
  Ship& ship = makeShip("Ship_1", Vec3(0.0f, 0.0f, 0.0f));
  for (int i = 0; i < c.cannons; ++i) addCannon(ship, Vec3(1.0f, 2.0f, -4.0f + 2.0f * i));
  // This one stands 0.3 from the ball and falls. The others begin at (-1, 1, 2.5), about 2.7 away,
  // so the crew left is always one less than the case states.
  addSoldier(ship.node(), Vec3(0.3f, 1.0f, 0.0f));
  for (int i = 1; i < c.soldiers; ++i)
    addSoldier(ship.node(), Vec3(-1.0f, 1.0f, 2.0f + 0.5f * static_cast<float>(i)));
  placeBall(Vec3(0.0f, 1.0f, 0.0f));

  ship.onTriggerContact(*ballCollider);

  EXPECT_EQ(ship.getNpcCount(), c.soldiers - 1);
  // The fallen soldier must be taken off before the counts are compared. With 5 soldiers and 2
  // cannons, 4 are left, which is no more than 2 x 2, so they go; counting all 5 would keep them
  // back.
  EXPECT_EQ(ship.crewToCannons, c.toCannons);
  EXPECT_TRUE(cannonIsReset());
}

INSTANTIATE_TEST_SUITE_P(Counts, CrewToCannons,
                         ::testing::Values(CrewCase{4, 2, true},    // 3 left, at most 4
                                           CrewCase{5, 2, true},    // 4 left, exactly 4
                                           CrewCase{6, 2, false},   // 5 left, more than 4
                                           CrewCase{1, 1, false},   // nobody left to man it
                                           CrewCase{3, 0, false}),  // no cannon at all
                         [](const auto& info) {
                           // The counts make up the test's name, as in 4Soldiers2Cannons, so no
                           // two cases may share both numbers.
                           return std::to_string(info.param.soldiers) + "Soldiers" +
                                  std::to_string(info.param.cannons) + "Cannons";
                         });

TEST_F(ShipsBoatsTest, CrewGoesToTheCannonsOncePerShip) {
  Ship& ship = makeShip("Ship_1", Vec3(0.0f, 0.0f, 0.0f));
  EnemyCannon& gun = addCannon(ship, Vec3(1.0f, 2.0f, -4.0f));
  EnemyNpc& a = addSoldier(ship.node(), Vec3(-1.0f, 1.0f, 3.0f));
  EnemyNpc& b = addSoldier(ship.node(), Vec3(-1.0f, 1.0f, 4.0f));
  // More than 5 units from both soldiers, so nobody falls. The two of them against one cannon meet
  // the limit of two per cannon exactly.
  placeBall(Vec3(0.0f, 1.0f, -2.0f));

  ship.onTriggerContact(*ballCollider);
  ASSERT_TRUE(ship.crewToCannons);
  const Vec3 gunAt = gun.node().position();
  // The two soldiers take places 0.3 to either side of the cannon along x, in the order in which
  // they were added.
  EXPECT_TRUE(platform::nearlyEqual(a.node().position(), gunAt + Vec3(0.3f, 0.0f, 0.0f)));
  EXPECT_TRUE(platform::nearlyEqual(b.node().position(), gunAt + Vec3(-0.3f, 0.0f, 0.0f)));

  // They wander off; a second hit does not send them back.
  a.node().setPosition(Vec3(-1.0f, 1.0f, 3.0f));
  b.node().setPosition(Vec3(-1.0f, 1.0f, 4.0f));
  placeBall(Vec3(0.0f, 1.0f, -2.0f));
  // The conditions for sending the crew hold again here, two soldiers and one cannon, so it is the
  // crewToCannons flag being set already that keeps them in place.
  ship.onTriggerContact(*ballCollider);

  EXPECT_TRUE(platform::nearlyEqual(a.node().position(), Vec3(-1.0f, 1.0f, 3.0f)));
  EXPECT_TRUE(platform::nearlyEqual(b.node().position(), Vec3(-1.0f, 1.0f, 4.0f)));
  EXPECT_EQ(linesStartingWith("Impact ship "), 2);
}

// Four soldiers are added, of whom one is down and one is inactive, which leaves 2. The last hangs
// under the Deck, so the count has to search deeper than the ship's direct children.
TEST_F(ShipsBoatsTest, GetNpcCountCountsActiveStandingSoldiers) {
  Ship& ship = makeShip("Ship_1", Vec3(0.0f, 0.0f, 0.0f));
  EXPECT_EQ(ship.getNpcCount(), 0);
  addSoldier(ship.node(), Vec3(0.0f, 1.0f, 0.0f));
  addSoldier(ship.node(), Vec3(0.0f, 1.0f, 1.0f)).isDead = true;
  addSoldier(ship.node(), Vec3(0.0f, 1.0f, 2.0f)).node().setActive(false);
  EnemyNpc& onDeck = addSoldier(*ship.node().findChild("Deck"), Vec3(0.0f, 1.0f, 3.0f));
  EXPECT_EQ(ship.getNpcCount(), 2);
  onDeck.isDead = true;
  EXPECT_EQ(ship.getNpcCount(), 1);
}

TEST_F(ShipsBoatsTest, OtherContactsDoNothing) {
  Ship& ship = makeShip("Ship_1", Vec3(0.0f, 0.0f, 0.0f));
  EnemyNpc& s = addSoldier(ship.node(), Vec3(0.0f, 1.0f, 0.0f));
  Node& driftwood = world.createNode("Driftwood");
  driftwood.setTag("Untagged");
  // The collider's node carries neither ball tag, and the ship decides by that tag what a contact
  // means.
  Collider& wood = driftwood.addComponent<Collider>();

  ship.onTriggerContact(wood);
  runFor(0.1f);  // the soldiers' triggers inside the hull touch it too

  EXPECT_FALSE(s.isDead);
  EXPECT_EQ(log.lines(), std::vector<std::string>{});
  EXPECT_FALSE(spawner->shipExplosionEffect->isPlaying());
  EXPECT_TRUE(sounds().empty());
}

// --- ships and enemy balls ---

class EnemyBallTest : public ShipsBoatsTest {
 protected:
  void SetUp() override {
    ShipsBoatsTest::SetUp();
    // The player's own ship, with the cannon (and the captain under it) on deck. It hangs
    // under the director's node in the game; here it only needs to carry the cannon.
    playerShip = &makeShip("PlayerShip", Vec3(0.0f, 0.0f, 30.0f), &world.createNode("Vehicles"));
    // With the cannon on this ship at (0, 2, 30) the captain stands at (0, 2, 29.5). Where the
    // cannon hangs is what makes a ship the player's.
    cannon->node().setParent(&playerShip->node(), false);
    cannon->node().setLocalPosition(Vec3(0.0f, 2.0f, 0.0f));
    resetBall();
  }

  void resetBall() {
    // Puts the ball back at its resting place under the cannon, where a shot begins.
    ball->setParent(&cannon->node(), false);
    ball->setLocalPosition(Spawner::cannonballStartOffset);
  }

  Vec3 captainAt() const { return captain->node().position(); }

  Ship* playerShip = nullptr;
};

TEST_F(EnemyBallTest, EnemyShipsIgnoreEnemyBalls) {
  Ship& enemy = makeShip("Ship_1", Vec3(0.0f, 0.0f, 0.0f));
  EnemyNpc& s = addSoldier(enemy.node(), Vec3(0.0f, 1.0f, 0.0f));
  // Placed right on the soldier, so distance cannot be the reason why nothing happens. The
  // player's cannon is not on this ship, and it leaves the ball alone.
  enemyBall->setPosition(Vec3(0.0f, 1.0f, 0.0f));

  enemy.onTriggerContact(*enemyBallCollider);

  EXPECT_TRUE(enemyBall->activeSelf());
  EXPECT_FALSE(s.isDead);
  EXPECT_EQ(PlayerNpc::remainingHp, 10);
  EXPECT_FALSE(spawner->shipExplosionEffect->isPlaying());
  EXPECT_EQ(log.lines(), std::vector<std::string>{});
  EXPECT_TRUE(sounds().empty());
}

TEST_F(EnemyBallTest, BallNearTheCaptainCostsThreeHitPoints) {
  // Just inside the limit of 1, so the hit takes 3 of the 10 hit points.
  const Vec3 at = captainAt() + Vec3(0.0f, 0.0f, 0.99f);
  enemyBall->setPosition(at);
  enemyBall->setRotation(platform::euler(0.0f, 90.0f, 0.0f));

  playerShip->onTriggerContact(*enemyBallCollider);

  EXPECT_EQ(PlayerNpc::remainingHp, 7);
  EXPECT_EQ(log.lines(), std::vector<std::string>{"Playernpc Impact shipbombed PlayerShip"});
  EXPECT_FALSE(enemyBall->activeSelf());
  EXPECT_TRUE(spawner->shipExplosionEffect->isPlaying());
  EXPECT_TRUE(platform::nearlyEqual(spawner->shipExplosionEffect->node().position(), at));
  // The explosion clip, then a grunt on the first action source.
  platform::Random expected(kSeed);
  ASSERT_EQ(sounds().size(), 2u);
  EXPECT_EQ(sounds()[0].source, "MainAudio");
  EXPECT_EQ(sounds()[0].clip, explosionClipFor(expected));
  EXPECT_EQ(sounds()[1].source, "Action1");
  // The generator has already given the explosion clip, so this is its second draw. A draw of 0 to
  // 2 maps to grunt1 to grunt3.
  EXPECT_EQ(sounds()[1].clip, "grunt" + std::to_string(expected.range(0, 3) + 1));
  EXPECT_EQ(spawner->audioSourceActionInd, 1);
  // The player's ship is not hurt as such: its crew state is untouched.
  EXPECT_FALSE(playerShip->isDead);
}

TEST_F(EnemyBallTest, BallOneOrMoreFromTheCaptainIsHiddenButHarmless) {
  // Exactly 1 away is already harmless, so this limit leaves out its edge, whereas the reach of
  // the player's ball includes its own. The ship still explodes and uses the ball up.
  enemyBall->setPosition(captainAt() + Vec3(1.0f, 0.0f, 0.0f));

  playerShip->onTriggerContact(*enemyBallCollider);

  EXPECT_EQ(PlayerNpc::remainingHp, 10);
  EXPECT_FALSE(enemyBall->activeSelf());
  EXPECT_TRUE(spawner->shipExplosionEffect->isPlaying());
  EXPECT_EQ(linesStartingWith("Playernpc"), 0);
  ASSERT_EQ(sounds().size(), 1u);  // the explosion, no grunt
  EXPECT_EQ(sounds()[0].source, "MainAudio");
}

TEST_F(EnemyBallTest, NothingOnceTheCaptainHasFallen) {
  PlayerNpc::remainingHp = 0;
  // Right on the captain, where a living one would lose hit points. With none left the ship
  // ignores the contact entirely, and even the ball stays visible.
  enemyBall->setPosition(captainAt());

  playerShip->onTriggerContact(*enemyBallCollider);

  EXPECT_TRUE(enemyBall->activeSelf());
  EXPECT_EQ(PlayerNpc::remainingHp, 0);
  EXPECT_FALSE(spawner->shipExplosionEffect->isPlaying());
  EXPECT_EQ(log.lines(), std::vector<std::string>{});
  EXPECT_TRUE(sounds().empty());
}

TEST_F(EnemyBallTest, TheCannonMustStandOnTheShip) {
  // Back on the raft: the ship is no longer the player's vehicle.
  cannon->node().setParent(raft, false);
  // The ball is at the middle of the ship, but the captain left with the cannon, so the ship
  // treats it as any other ship would.
  enemyBall->setPosition(playerShip->node().position());

  playerShip->onTriggerContact(*enemyBallCollider);

  EXPECT_TRUE(enemyBall->activeSelf());
  EXPECT_FALSE(spawner->shipExplosionEffect->isPlaying());
}

// --- giving a ship up ---

TEST_F(ShipsBoatsTest, DeadShipStopsAndBurnsOnce) {
  Ship& ship = makeShip("Ship_1", Vec3(10.0f, -3.0f, 5.0f));
  world.tweens().play(platform::Tween::move(ship.node(), Vec3(10.0f, -3.0f, 50.0f), 20.0f));
  // This rotation repeats without end, so it would still be running later if die() ended the
  // movement alone.
  world.tweens().play(platform::Tween::rotate(ship.node(), Vec3(0.0f, 0.0f, 5.0f), 1.0f).loops(-1));
  runFor(0.2f);

  ship.die();

  EXPECT_TRUE(ship.isDead);
  EXPECT_FALSE(world.tweens().isTweening(ship.node()));
  // About 0.45 along its way, as 45 units in 20 seconds make 2.25 per second for 0.2 seconds. The
  // later comparison with this point shows that the ship really stands still.
  const Vec3 stoppedAt = ship.node().position();
  EXPECT_TRUE(platform::nearlyEqual(spawner->shipBurningEffect->node().position(), stoppedAt));
  EXPECT_TRUE(spawner->shipBurningEffect->isPlaying());
  runFor(0.5f);
  EXPECT_TRUE(platform::nearlyEqual(ship.node().position(), stoppedAt));

  // A second call neither moves nor replays the fire.
  spawner->shipBurningEffect->stop();
  // Moved away so that a second start of the fire would put it somewhere else than stoppedAt.
  ship.node().setPosition(Vec3(0.0f, -3.0f, 0.0f));
  ship.die();
  EXPECT_FALSE(spawner->shipBurningEffect->isPlaying());
  EXPECT_TRUE(platform::nearlyEqual(spawner->shipBurningEffect->node().position(), stoppedAt));
}

TEST_F(ShipsBoatsTest, FireMovesToTheLastShipGivenUp) {
  Ship& first = makeShip("Ship_1", Vec3(10.0f, -3.0f, 5.0f));
  Ship& second = makeShip("Ship_2", Vec3(-10.0f, -3.0f, 25.0f));

  first.die();
  // Gives the fire an age of half a second. All ships share one effect, so an age below that after
  // the second call means it was started anew.
  runFor(0.5f);
  second.die();

  EXPECT_TRUE(platform::nearlyEqual(spawner->shipBurningEffect->node().position(),
                                    second.node().position()));
  EXPECT_TRUE(spawner->shipBurningEffect->isPlaying());
  EXPECT_LT(spawner->shipBurningEffect->age(), 0.5f);  // restarted
}

// --- boats ---

TEST_F(ShipsBoatsTest, BallHittingABoatKnocksDownItsNearestRowers) {
  Rowing& boat = makeBoat(Vec3(0.0f, 0.0f, 0.0f));
  // Beside the ball's line (along z = 0 at height 0.2), within and beyond reach of the hit.
  EnemyNpc& near = addSoldier(boat.node(), Vec3(-0.5f, 0.5f, 0.6f));
  EnemyNpc& far = addSoldier(boat.node(), Vec3(0.3f, 0.5f, 1.2f));
  // A rotation set in advance, to show that a boat's explosion is moved but keeps the direction it
  // was given.
  const platform::Quat authored = platform::euler(-90.0f, 0.0f, 0.0f);
  spawner->rowingExplosionEffect->node().setRotation(authored);

  // The contact comes with the ball's centre at x = -0.95, which is 0.75 for half the boat plus
  // the ball's 0.2. The near rower is then about 0.8 away and the far one about 1.8, with a reach
  // of 1.
  launch(Vec3(-5.0f, 0.2f, 0.0f), Vec3(10.0f, 0.0f, 0.0f));
  runFor(0.6f);

  EXPECT_TRUE(near.isDead);
  EXPECT_FALSE(far.isDead);
  EXPECT_EQ(UIManager::tmpMoney, 1);
  EXPECT_TRUE(cannonIsReset());
  const Vec3 fx = spawner->rowingExplosionEffect->node().position();
  EXPECT_NEAR(fx.x, -0.95f, 0.25f);
  EXPECT_NEAR(fx.z, 0.0f, 1e-3f);
  EXPECT_TRUE(spawner->rowingExplosionEffect->isPlaying());
  // A quaternion and its negative are the same rotation, hence the absolute value of the dot
  // product; 1 means equal.
  EXPECT_NEAR(std::abs(glm::dot(spawner->rowingExplosionEffect->node().rotation(), authored)), 1.0f,
              1e-6f);  // not turned
  EXPECT_FALSE(spawner->shipExplosionEffect->isPlaying());
  EXPECT_EQ(linesStartingWith("Impact"), 0);  // a boat hit writes no line
  ASSERT_FALSE(sounds().empty());
  EXPECT_EQ(sounds()[0].source, "MainAudio");
  EXPECT_EQ(sounds()[0].clip.rfind("explosion", 0), 0u);
}

TEST_F(ShipsBoatsTest, BoatReachIsOne) {
  Rowing& boat = makeBoat(Vec3(0.0f, 0.0f, 0.0f));
  // Exactly 1 away and still hit, while 1.01 is out of reach. As on ships, the one who had already
  // fallen is hit and pays again.
  EnemyNpc& edge = addSoldier(boat.node(), Vec3(0.0f, 0.5f, 1.0f));
  EnemyNpc& fallen = addSoldier(boat.node(), Vec3(0.0f, 0.5f, -0.5f));
  fallen.isDead = true;
  EnemyNpc& outside = addSoldier(boat.node(), Vec3(1.01f, 0.5f, 0.0f));
  placeBall(Vec3(0.0f, 0.5f, 0.0f));

  // Filled in by hand to stand for what the physics would deliver, so the distances are exact and
  // do not depend on the step in which a flying ball touches.
  platform::Collision hit;
  hit.collider = ballCollider;
  hit.node = ball;
  hit.rigidbody = ballBody;
  boat.onCollisionContact(hit);

  EXPECT_TRUE(edge.isDead);
  EXPECT_TRUE(fallen.isDead);
  EXPECT_FALSE(outside.isDead);
  EXPECT_EQ(UIManager::tmpMoney, 2);
  EXPECT_TRUE(cannonIsReset());
  platform::Random expected(kSeed);
  ASSERT_FALSE(sounds().empty());
  EXPECT_EQ(sounds()[0].clip, explosionClipFor(expected));
}

TEST_F(ShipsBoatsTest, BoatIgnoresOtherBodies) {
  Rowing& boat = makeBoat(Vec3(0.0f, 0.0f, 0.0f));
  EnemyNpc& s = addSoldier(boat.node(), Vec3(0.0f, 0.5f, 0.0f));
  placeBall(Vec3(0.0f, 0.5f, 0.0f));
  // The same ball with another tag: the boat goes by the tag and not by which node it is.
  ball->setTag(TAG_ENEMY_CANNONBALL);

  platform::Collision hit;
  hit.collider = ballCollider;
  hit.node = ball;
  boat.onCollisionContact(hit);

  EXPECT_FALSE(s.isDead);
  EXPECT_FALSE(spawner->rowingExplosionEffect->isPlaying());
  // Still fired, so the boat did not reset a cannon for a ball that it does not handle.
  EXPECT_TRUE(cannon->isFired);
  EXPECT_TRUE(sounds().empty());
}

TEST_F(ShipsBoatsTest, BoatSinksToMinusFourOverThreeSeconds) {
  Rowing& boat = makeBoat(Vec3(4.0f, 0.0f, 2.0f));
  // A movement in progress, which die() has to end; otherwise it would go on pulling the boat
  // along z and fight with the sinking.
  world.tweens().play(platform::Tween::move(boat.node(), Vec3(4.0f, 0.0f, 40.0f), 10.0f));
  runFor(0.2f);
  const Vec3 stoppedAt = boat.node().position();

  boat.die();
  EXPECT_TRUE(boat.isDead);
  runFor(1.5f);
  // Halfway through the 3 seconds the boat is halfway from 0 to -4.
  EXPECT_NEAR(boat.node().position().y, -2.0f, 1e-3f);  // linear, the default ease
  EXPECT_FLOAT_EQ(boat.node().position().x, stoppedAt.x);
  EXPECT_FLOAT_EQ(boat.node().position().z, stoppedAt.z);  // the rowing stopped
  // Passes the end of the sinking, at 3.1 seconds in all, to show that it stops at -4 and that the
  // node is kept.
  runFor(1.6f);
  EXPECT_FLOAT_EQ(boat.node().position().y, -4.0f);
  EXPECT_FALSE(world.tweens().isTweening(boat.node()));
  EXPECT_FALSE(boat.node().destroyed());

  // A second call sinks nothing further.
  boat.node().setPosition(Vec3(4.0f, 0.0f, stoppedAt.z));
  boat.die();
  EXPECT_FALSE(world.tweens().isTweening(boat.node()));
  runFor(0.5f);
  EXPECT_FLOAT_EQ(boat.node().position().y, 0.0f);
}

TEST_F(ShipsBoatsTest, TauntsAreAtLeast2700MsApart) {
  Rowing& boat = makeBoat(Vec3(0.0f, 0.0f, 0.0f));
  // The earliest possible time stands for "has not taunted yet", so the first check passes without
  // a special case.
  EXPECT_EQ(boat.lastTauntTime, platform::DateTime::minValue());

  ASSERT_TRUE(boat.checkTauntOk());  // a new boat may taunt at once
  const platform::DateTime first = world.clock().nowUtc();
  EXPECT_EQ(boat.lastTauntTime, first);

  world.clock().advance(2.0);
  EXPECT_FALSE(boat.checkTauntOk());
  // If a refusal stored its own time, a boat asked again and again would stay silent for good.
  EXPECT_EQ(boat.lastTauntTime, first);  // a refusal does not move the window

  // Brings the gap to 2699 ms, one short of the limit; at exactly 2700 the next check passes.
  world.clock().advance(0.699);
  EXPECT_FALSE(boat.checkTauntOk());
  world.clock().advance(0.001);  // 2700 ms after the first taunt
  EXPECT_TRUE(boat.checkTauntOk());
  EXPECT_EQ(boat.lastTauntTime, first + platform::seconds(2.7));
  EXPECT_FALSE(boat.checkTauntOk());
}

TEST_F(ShipsBoatsTest, TauntClockIsUtc) {
  // An hour ahead of UTC: the window must not depend on the local time.
  world.setClock(std::make_unique<platform::VirtualClock>(
      platform::DateTime::fromCivil(2024, 6, 1, 13, 0, 0), 3600));
  Rowing& boat = makeBoat(Vec3(0.0f, 0.0f, 0.0f));
  ASSERT_TRUE(boat.checkTauntOk());
  // The clock reads 13:00 local time with an offset of 3600 seconds, so the stored time must be
  // 12:00.
  EXPECT_EQ(boat.lastTauntTime, platform::DateTime::fromCivil(2024, 6, 1, 12, 0, 0));
}

// --- the boundary ---

class BoundaryTest : public ShipsBoatsTest {
 protected:
  void SetUp() override {
    ShipsBoatsTest::SetUp();
    Node& n = world.createNode("BoundaryNorth");
    n.setPosition(Vec3(0.0f, 0.0f, 20.0f));
    // The box is 2 deep around z = 20, so its near face is at z = 19. As a trigger it reports the
    // ball without stopping it.
    n.addComponent<Collider>(ColliderShape::Box).setTrigger(true).setSize(Vec3(40.0f, 20.0f, 2.0f));
    boundary = &n.addComponent<CannonballBoundary>();
    boundary->spawner = spawner;
  }

  // Adds the soldier to the static enemyList, which is where the boundary looks for targets;
  // standing in the scene is not enough to be found.
  EnemyNpc& freeSoldier(const Vec3& at) {
    EnemyNpc& s = addSoldier(*level, at);
    Spawner::enemyList.emplace_back(&s);
    return s;
  }

  CannonballBoundary* boundary = nullptr;
};

TEST_F(BoundaryTest, MissedShotExplodesAmongTheFreeSoldiers) {
  // Beside the ball's line (x = 0, height 1), so only the boundary's trigger meets the ball.
  EnemyNpc& near = freeSoldier(Vec3(0.8f, 1.0f, 18.5f));
  EnemyNpc& fallen = freeSoldier(Vec3(-0.8f, 1.0f, 18.5f));
  fallen.isDead = true;
  EnemyNpc& far = freeSoldier(Vec3(3.0f, 1.0f, 18.5f));
  Ship& ship = makeShip("Ship_1", Vec3(0.0f, 0.0f, 30.0f));
  // Within reach of the explosion but missing from enemyList, so he stays up. This pins down that
  // the search goes by the list and not by distance alone.
  EnemyNpc& aboard = addSoldier(ship.node(), Vec3(-0.8f, 1.0f, 18.8f));  // not a free soldier

  // The ball touches the face at z = 19 with its centre at 18.8, after about 0.68 seconds. The
  // near soldier is then about 0.85 away and the far one about 3. The ship's hull starts at z =
  // 25, too far off to be met first.
  launch(Vec3(0.0f, 1.0f, 12.0f), Vec3(0.0f, 0.0f, 10.0f));
  runFor(1.0f);

  EXPECT_EQ(linesStartingWith("Impact "), 1);
  EXPECT_TRUE(log.contains("Impact cannonball boundary BoundaryNorth Cannonball"));
  EXPECT_TRUE(near.isDead);
  EXPECT_TRUE(fallen.isDead);
  EXPECT_FALSE(far.isDead);
  EXPECT_FALSE(aboard.isDead);
  EXPECT_EQ(UIManager::tmpMoney, 2);
  EXPECT_TRUE(cannonIsReset());
  EXPECT_NEAR(spawner->shipExplosionEffect->node().position().z, 18.8f, 0.25f);
}

TEST_F(BoundaryTest, ExplosionFacesTheNegatedForwardOfTheBall) {
  const Vec3 at(2.0f, 1.0f, 19.0f);
  placeBall(at);
  ball->setRotation(platform::euler(0.0f, 90.0f, 0.0f));
  // The negated forward is used as a point in the world to look at, not as a direction, so the
  // effect faces from the ball's place towards that point. It is worked out before the contact.
  const Vec3 facing = glm::normalize(-ball->forward() - at);  // the reset turns the ball back

  boundary->onTriggerContact(*ballCollider);

  Node& fx = spawner->shipExplosionEffect->node();
  EXPECT_TRUE(platform::nearlyEqual(fx.position(), at));
  // A squared length, so the limit of 1e-8 allows an error of 1e-4 in the direction.
  EXPECT_LT(platform::length2(fx.forward() - facing), 1e-8f);
  EXPECT_TRUE(spawner->shipExplosionEffect->isPlaying());

  // The one effect restarts at the next explosion.
  runFor(0.3f);
  const Vec3 next(-5.0f, 2.0f, 19.0f);
  placeBall(next);
  boundary->onTriggerContact(*ballCollider);
  EXPECT_TRUE(platform::nearlyEqual(fx.position(), next));
  // No tick has run since the contact, so a restarted effect has an age of exactly 0; one left
  // running would show the 0.3 seconds.
  EXPECT_EQ(spawner->shipExplosionEffect->age(), 0.0f);
  EXPECT_EQ(linesStartingWith("Impact cannonball boundary "), 2);
}

TEST_F(BoundaryTest, EnemyBallsPass) {
  EnemyNpc& s = freeSoldier(Vec3(0.0f, 1.0f, 19.0f));
  // At the soldier's own position, so a ball that counted would have to knock him down.
  enemyBall->setPosition(Vec3(0.0f, 1.0f, 19.0f));
  cannon->isFired = true;

  boundary->onTriggerContact(*enemyBallCollider);

  EXPECT_FALSE(s.isDead);
  EXPECT_TRUE(enemyBall->activeSelf());
  EXPECT_TRUE(cannon->isFired);
  EXPECT_EQ(log.lines(), std::vector<std::string>{});
  EXPECT_FALSE(spawner->shipExplosionEffect->isPlaying());
  EXPECT_TRUE(sounds().empty());
}

TEST_F(BoundaryTest, SoldiersAlreadyGoneAreSkipped) {
  EnemyNpc& gone = freeSoldier(Vec3(0.0f, 1.0f, 19.0f));
  EnemyNpc& s = freeSoldier(Vec3(0.5f, 1.0f, 19.0f));
  gone.node().destroy();
  // Destroying a node is deferred to a tick, and a step of zero carries it out without moving time
  // on. The reference gone must not be used after this.
  world.tick(0.0f);  // the removal takes effect
  placeBall(Vec3(0.0f, 1.0f, 19.0f));

  boundary->onTriggerContact(*ballCollider);

  // The removed soldier comes first in the list, so the search has to step over his entry and go
  // on to reach this one.
  EXPECT_TRUE(s.isDead);
  EXPECT_EQ(UIManager::tmpMoney, 1);
  EXPECT_EQ(Spawner::enemyList.size(), 2u);  // the list is the supervision's to tidy
}

}  // namespace
}  // namespace game
