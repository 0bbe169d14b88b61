// The authored scene: the structure the game's code relies on, checked on a freshly built scene.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "actors/cannon.h"
#include "actors/cannon_crew.h"
#include "actors/cannonball_boundary.h"
#include "actors/enemy_cannon.h"
#include "actors/enemy_npc.h"
#include "actors/player_npc.h"
#include "actors/rowing.h"
#include "actors/ship.h"
#include "actors/sword_crew.h"
#include "control/camera_shake.h"
#include "core/hud.h"
#include "core/reload_gauge.h"
#include "core/threat_markers.h"
#include "core/ui_manager.h"
#include "game/game_fixture.h"
#include "level/spawner.h"
#include "platform/engine/animator.h"
#include "platform/engine/audio.h"
#include "platform/engine/camera_rig.h"
#include "platform/engine/canvas.h"
#include "platform/engine/mesh_renderer.h"
#include "platform/engine/node.h"
#include "platform/engine/particle_effect.h"
#include "platform/physics/physics.h"
#include "platform/physics/trajectory_preview.h"
#include "platform/services/notifications.h"
#include "scene/builders.h"
#include "scene/scene.h"
#include "scene/tuning.h"

namespace {

using game::EnemyNpc;
using game::Spawner;
using platform::Node;
using platform::Vec3;

// The muzzle point in a gun's own frame, compared with the local position of the ball under both
// the enemy gun and the crew's gunner. Moving the muzzle in either model means changing this value
// too.
const Vec3 kMuzzle{0.0f, 0.703f, 1.824f};

// Each test gets a new fixture object, so a new world and a new scene. A test may therefore switch
// levels on, turn the cannon or leave clones behind without disturbing the next one.
class SceneTest : public game::testing::GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    // Fills `game` with pointers to what was built inside `world`. Every helper below goes through
    // those pointers, so none of them may be used before this has run.
    game = scene::buildGameScene(world);
  }

  Spawner& spawner() { return *game.spawner; }
  game::UIManager& ui() { return *game.uiManager; }
  // Looked up through the director on every call instead of being kept, so it follows whichever
  // cannon is current.
  Node& cannonNode() { return spawner().currentCannon->node(); }
  // The instance goes into this test's world and stays there, which is why tests can keep plain
  // references and component pointers to it.
  Node& clone(const platform::Prefab& prefab) { return world.instantiate(prefab); }

  // Where a shot from the open-sea raft first comes down to the ships' deck height.
  float openSeaRange(float pitch) {
    // The ball hangs under the cannon, so turning the cannon moves and aims the ball as well. Its
    // position and forward direction must be read after this line. The turn is not undone, but
    // each call sets all three angles again, so earlier calls don't affect later ones.
    cannonNode().setLocalEulerAngles({pitch, 270.0f, 0.0f});
    Node& ball = *spawner().currentCannonball;
    const Vec3 start = ball.position();
    Vec3 p = start;
    // The force is used directly as a speed. That holds because the ball's mass is 1, which the
    // test of the resting ball checks: an impulse of 20 on a mass of 1 gives 20 m/s.
    Vec3 v = ball.forward() * spawner().trajectoryForce;
    constexpr float kDt = 0.001f, kDeckHeight = -0.7f;
    // Runs on while the ball rises, whatever its height, then until it has fallen to the deck
    // height. Without the first half, a shot starting at or below -0.7 would end before its first
    // step. Gravity lowers the speed on every pass, so the loop ends for any pitch.
    while (v.y > 0.0f || p.y > kDeckHeight) {
      // The speed is updated before the position, so the path runs slightly low: by about g * dt *
      // t / 2, or 9.81 * 0.001 * 2 / 2 = 0.01 m after a two-second flight. That is far below the
      // metres of slack in the bounds that use the result.
      v.y -= 9.81f * kDt;
      p += v * kDt;
    }
    // Only x and z count, so the drop from the muzzle to the deck does not lengthen the range.
    return glm::length(glm::vec2(p.x - start.x, p.z - start.z));
  }

  // Declared before `game`, so it is destroyed after it, and the pointers in `game` never outlive
  // the nodes they point to.
  platform::World world;
  scene::GameScene game;
};

// A node without a body gives false, so expecting true checks both that the body is there and that
// it is kinematic.
bool isKinematicBody(const Node& n) {
  const auto* body = n.getComponent<platform::Rigidbody>();
  return body && body->isKinematic();
}

// False when there is no collider, when it is solid, or when it has another shape; one expectation
// covers all three.
bool hasTrigger(const Node& n, platform::ColliderShape shape) {
  const auto* c = n.getComponent<platform::Collider>();
  return c && c->isTrigger() && c->shape() == shape;
}

// The angle in radians of the rotation that leads from one to the other. A quaternion and its
// negative are the same rotation, hence the absolute value. The cap at 1 keeps rounding from
// pushing acos out of its domain and giving NaN. For a quarter turn the dot product is cos 45° =
// 0.7071, and the result is 2 * 0.7854 = 1.5708.
float angleBetween(const platform::Quat& a, const platform::Quat& b) {
  return 2.0f * std::acos(std::min(1.0f, std::abs(glm::dot(a, b))));
}

// The order of the director's children is part of its contract, since vehicles are told apart by
// index. A node added in front of the raft, or between the raft and the stand, fails here first.
TEST_F(SceneTest, TheDirectorHoldsTheRaftThenTheStandAndTheCannonRidesTheRaft) {
  Node& director = spawner().node();
  // An ASSERT because the next lines index both children; with fewer of them the test must stop,
  // not read past the end.
  ASSERT_EQ(director.childCount(), 2u);  // the player's ship becomes child 2
  EXPECT_NE(director.child(0).name().find("Raft"), std::string::npos);
  EXPECT_EQ(director.child(1).name().find("Raft"), std::string::npos);
  EXPECT_EQ(cannonNode().parent(), &director.child(0));
  EXPECT_EQ(spawner().currentCannon->spawner, &spawner());
  EXPECT_TRUE(spawner().currentCannon->playerControlled);
  EXPECT_FALSE(spawner().currentCannon->isDead);
}

// The captain's component, animator, body and trigger have to share one node, and the cannon must
// point to that same node. Because he is a child of the cannon, his local position is measured
// from the cannon, which the boundary test relies on.
TEST_F(SceneTest, TheCaptainStandsUnderTheCannonWithEverythingOnHisNode) {
  game::PlayerNpc& captain = *spawner().currentNpc;
  Node& n = captain.node();
  EXPECT_EQ(spawner().currentCannon->npc, &n);
  EXPECT_EQ(n.parent(), &cannonNode());
  EXPECT_EQ(captain.spawner, &spawner());
  EXPECT_EQ(captain.animator, n.getComponent<platform::Animator>());
  EXPECT_TRUE(isKinematicBody(n));
  EXPECT_TRUE(hasTrigger(n, platform::ColliderShape::Capsule));
  ASSERT_NE(captain.sword, nullptr);
  EXPECT_EQ(captain.sword->parent(), &n);
  // The sword's own flag is tested, so it must be switched off itself, not merely sit under a
  // hidden parent.
  EXPECT_FALSE(captain.sword->activeSelf());
}

TEST_F(SceneTest, TheBallRestsInTheBarrelAsAKinematicSolidWithItsPreview) {
  Node& ball = *spawner().currentCannonball;
  EXPECT_EQ(ball.parent(), &cannonNode());
  // The same offset constant places the ball in the boundary test. If the built ball rested
  // elsewhere, that test would be checking the wrong point.
  EXPECT_TRUE(platform::nearlyEqual(ball.localPosition(), Spawner::cannonballStartOffset));
  // A strict limit in practice: the float just below 1 already gives an angle of about 7e-4, so
  // this passes only when the dot product rounds to 1.
  EXPECT_LT(angleBetween(ball.localRotation(), Spawner::cannonballStartRotation), 1e-4f);
  EXPECT_TRUE(ball.compareTag("cannonball"));
  const auto* body = ball.getComponent<platform::Rigidbody>();
  ASSERT_NE(body, nullptr);
  EXPECT_TRUE(body->isKinematic());
  EXPECT_FLOAT_EQ(body->mass(), 1.0f);  // so the impulse is exactly the previewed velocity
  // With no drag, only gravity acts on the shot, as in the stepping of openSeaRange.
  EXPECT_FLOAT_EQ(body->drag(), 0.0f);
  const auto* collider = ball.getComponent<platform::Collider>();
  ASSERT_NE(collider, nullptr);
  EXPECT_EQ(collider->shape(), platform::ColliderShape::Sphere);
  EXPECT_FALSE(collider->isTrigger());  // boats react to a solid collision only
  EXPECT_NE(ball.getComponent<platform::TrajectoryPreview>(), nullptr);
  EXPECT_NE(ball.getComponent<platform::MeshRenderer>(), nullptr);
}

// The two pitches bracket the ships: the shallow one must land at 15 to 25 m and the steepest at
// 34 to 45 m. The farthest ship, at 33 m, is thus within reach before the aim meets its limit. A
// change to the trajectory force, the muzzle or the raft's cannon position shifts all four bounds
// together.
TEST_F(SceneTest, AimedShotsReachTheOpenSeaShips) {
  // The ships stop 17 to 33 m out; the aim pitch runs to -30.
  EXPECT_LT(openSeaRange(-12.0f), 25.0f);
  EXPECT_GT(openSeaRange(-12.0f), 15.0f);
  EXPECT_GT(openSeaRange(-30.0f), 34.0f);
  EXPECT_LT(openSeaRange(-30.0f), 45.0f);
}

// Level 0 is the sea and level 1 the coast, and only the first is on at the start. Other tests
// switch the coast on by this same index.
TEST_F(SceneTest, TheSeaWorldIsShownTheCoastWaitsAndBoundariesAreWired) {
  Node& levels = *spawner().levelsParent;
  ASSERT_GE(levels.childCount(), 2u);
  EXPECT_TRUE(levels.child(0).activeSelf());
  EXPECT_FALSE(levels.child(1).activeSelf());
  std::vector<game::CannonballBoundary*> boundaries;
  // The options let the search reach inactive nodes; the coast is off here, and its boundaries
  // would otherwise go unchecked.
  levels.findComponents(boundaries, {true, true});
  EXPECT_FALSE(boundaries.empty());
  for (auto* b : boundaries) {
    EXPECT_EQ(b->spawner, &spawner());
    EXPECT_TRUE(hasTrigger(b->node(), platform::ColliderShape::Box)) << b->node().name();
    // Passes for a boundary with no body at all and for one with a kinematic body; only a body
    // that physics would move fails.
    EXPECT_FALSE(b->node().getComponent<platform::Rigidbody>() && !isKinematicBody(b->node()));
  }
  EXPECT_FALSE(spawner().townFolk.empty());
  // The townsfolk must hang under level 0, so that they are shown and hidden together with it.
  for (Node* n : spawner().townFolk) EXPECT_TRUE(n->isDescendantOf(levels.child(0)));
}

// Each battle place: the vehicle there, and how far out to look for the walls.
struct Place {
  const char* name;
  size_t vehicle;  // child of the director
  Vec3 pos;
  platform::Quat rot;
  // The cannon's place in the vehicle's own frame. It has to be turned by `rot` before being added
  // to `pos`.
  Vec3 cannonLocal;
};

// Lists the sea and the coast twice, once with the raft's cannon offset and once with the ship's,
// because the two vehicles carry the cannon at different points. In town and at the guard coast
// the offset is zero, so the cannon stands at the place itself. The ship's offset comes from the
// director passed in, the places from its constants. A new battle place has to be added here to be
// covered by both boundary tests.
std::vector<Place> battlePlaces(Spawner& s) {
  const Vec3 raftCannon = scene::tuning::kRaftCannonLocalPosition;
  return {{"open sea", 0, Spawner::initPosRaft, Spawner::initRotRaft, raftCannon},
          {"open sea (ship)", 0, Spawner::initPosShip, Spawner::initRotShip, s.ship1CannonPos},
          {"coast", 0, Spawner::coastPosRaft, Spawner::coastRotRaft, raftCannon},
          {"coast (ship)", 0, Spawner::coastPosShip, Spawner::coastRotShip, s.ship1CannonPos},
          {"in town", 1, Spawner::inTownPos, Spawner::inTownRot, Vec3(0.0f)},
          {"guard coast", 1, Spawner::guardTownPos, Spawner::guardTownRot, Vec3(0.0f)}};
}

// Brings the point into the node's frame, where the box lies along the axes, and compares each
// axis with half the size. The margin widens every side: with a half size of 1, a point at 1.1 is
// outside for margin 0 and inside for margin 0.2. At corners this is stricter than a true sphere
// test, since (1.15, 1.15) counts as inside although it lies 0.21 from the corner. A point exactly
// on the widened face is outside.
bool insideBox(const Node& n, const platform::Collider& box, const Vec3& point, float margin) {
  const Vec3 local = n.inverseTransformPoint(point) - box.center();
  const Vec3 half = box.size() / 2.0f + Vec3(margin);
  return std::abs(local.x) < half.x && std::abs(local.y) < half.y && std::abs(local.z) < half.z;
}

// Works from the placement constants alone: no vehicle is moved, and the positions the ball and
// the captain would have are computed and tested against every boundary of both worlds.
TEST_F(SceneTest, NoBoundaryTouchesTheBallInTheBarrelOrTheCaptainAtAnyPlacement) {
  // A boundary around the ball in the barrel would explode it there and reset the cannon.
  spawner().levelsParent->child(1).setActive(true);
  std::vector<game::CannonballBoundary*> boundaries;
  // This search asks for no inactive nodes, so the coast has to be switched on before it, or its
  // boundaries would be skipped.
  spawner().levelsParent->findComponents(boundaries);
  // Used as the margin, so that the whole ball is kept clear of a boundary and not just its
  // centre.
  const float radius = spawner().currentCannonball->getComponent<platform::Collider>()->radius();
  const Vec3 captainFeet = spawner().currentNpc->node().localPosition();
  for (const Place& place : battlePlaces(spawner())) {
    // The offset is turned with the vehicle first and then moved to the place. Swapping the two
    // would swing the place itself around the world's origin.
    const Vec3 cannonAt = place.pos + place.rot * place.cannonLocal;
    // Every corner of the aim, and the duel's fixed turn.
    for (const Vec3& aim : {Vec3(0, 270, 0), Vec3(30, 230, 0), Vec3(30, 310, 0), Vec3(-30, 230, 0),
                            Vec3(-30, 310, 0), Vec3(-12, 255, 0)}) {
      // The aim is applied inside the vehicle's turn, as for a child node. The yaws 230 and 310
      // are 40 degrees either side of the straight 270, and the pitches run from 30 down to -30.
      const platform::Quat cannonRot = place.rot * platform::euler(aim);
      const Vec3 ball = cannonAt + cannonRot * Spawner::cannonballStartOffset;
      for (auto* b : boundaries)
        EXPECT_FALSE(
            insideBox(b->node(), *b->node().getComponent<platform::Collider>(), ball, radius))
            << place.name << " aim " << aim.x << " " << aim.y << " in " << b->node().name();
    }
    // The captain is tested as a point, with no margin, at the straight aim only. His offset
    // passes through the cannon's turn of 270 degrees because he is the cannon's child.
    const Vec3 feet = cannonAt + place.rot * platform::euler(0.0f, 270.0f, 0.0f) * captainFeet;
    for (auto* b : boundaries)
      EXPECT_FALSE(insideBox(b->node(), *b->node().getComponent<platform::Collider>(), feet, 0.0f))
          << place.name << ": the captain stands in " << b->node().name();
  }
}

// Casts nine rays from each place, one down and eight around, and requires a boundary to be the
// first thing each one meets. A shot that left through a gap would never meet a boundary to end
// it.
TEST_F(SceneTest, EveryBattlePlaceIsClosedByBoundaries) {
  spawner().levelsParent->child(1).setActive(true);
  auto& physics = world.service<platform::PhysicsWorld>();
  // Physics has to take over the nodes' current transforms before any ray is cast, since the scene
  // has just been built and the coast has only now been switched on.
  physics.syncTransforms();
  for (const Place& place : battlePlaces(spawner())) {
    const Vec3 from = place.pos + Vec3(0.0f, 4.0f, 0.0f);  // above the cannon
    // The downward ray starts 4 m above the place and is 40 m long, so it ends 36 m below it; a
    // floor boundary must lie within that depth.
    std::vector<Vec3> ends{from + Vec3(0.0f, -40.0f, 0.0f)};
    for (int i = 0; i < 8; ++i) {
      // Steps of an eighth of a turn, pi / 4. For i = 2 the angle is 1.5708 and the direction is
      // (1, 0, 0); i = 0 looks along +z.
      const float a = static_cast<float>(i) * 0.785398f;
      ends.push_back(from + 250.0f * Vec3(std::sin(a), 0.0f, std::cos(a)));
    }
    for (const Vec3& to : ends) {
      const auto hit = physics.raycast(from, to, &spawner().currentNpc->node());
      // An ASSERT because the next line reads the hit; a ray that meets nothing ends the test here
      // with the name of the place.
      ASSERT_TRUE(hit.has_value()) << place.name;
      EXPECT_NE(hit->node->getComponent<game::CannonballBoundary>(), nullptr)
          << place.name << " stopped by " << hit->node->name();
    }
  }
}

// A reference added to the director has to be added to this list as well, since nothing here finds
// new members by itself. The casts to a plain pointer let members of unlike types share one loop.
TEST_F(SceneTest, EveryReferenceOfTheDirectorIsFilled) {
  Spawner& s = spawner();
  EXPECT_EQ(s.uiManager, &ui());
  for (const void* p : {static_cast<const void*>(s.levelsParent),
                        static_cast<const void*>(s.currentCannon),
                        static_cast<const void*>(s.currentNpc),
                        static_cast<const void*>(s.currentCannonball),
                        static_cast<const void*>(s.prototypeCannonCrew),
                        static_cast<const void*>(s.virtualCamera),
                        static_cast<const void*>(s.virtualCameraOrbital),
                        static_cast<const void*>(s.virtualCameraShopCannon),
                        static_cast<const void*>(s.virtualCameraShopSword),
                        static_cast<const void*>(s.virtualCameraFollow),
                        static_cast<const void*>(s.orbitalFollow),
                        static_cast<const void*>(s.cannonballSmokeEffect),
                        static_cast<const void*>(s.cannonMuzzleEffect),
                        static_cast<const void*>(s.shipExplosionEffect),
                        static_cast<const void*>(s.rowingExplosionEffect),
                        static_cast<const void*>(s.shipBurningEffect),
                        static_cast<const void*>(s.enemyCannonExploWaterEffect),
                        static_cast<const void*>(s.mainAudioSource),
                        static_cast<const void*>(s.audioSourceAction),
                        static_cast<const void*>(s.audioSourceAction2),
                        static_cast<const void*>(s.audioSourceAction3)})
    EXPECT_NE(p, nullptr);
  EXPECT_FALSE(s.prototypeCannonCrew->activeSelf());
  EXPECT_FALSE(s.prototypeCannonCrew->isDescendantOf(s.node()));  // not a fourth vehicle
  // A prefab converts to false while it is empty, so this shows that each one was given something
  // to build, not that its contents are right; the tests further down clone them for that.
  EXPECT_TRUE(s.shipPrefab && s.cannonPrefab && s.swordCrewPrefab && s.cannonCrewPrefab);
  for (const auto& prefab : s.enemyNpcPrefabs) EXPECT_TRUE(prefab);
  EXPECT_EQ(s.rowingPrefabs.size(), 2u);
  EXPECT_GT(s.trajectoryForce, 0.0f);
  // A set drops duplicates, so a size of 4 proves four different sources. If two members shared
  // one, the size would be 3.
  const std::set<const void*> sources{s.mainAudioSource, s.audioSourceAction, s.audioSourceAction2,
                                      s.audioSourceAction3};
  EXPECT_EQ(sources.size(), 4u);
  // A burning ship has to go on burning until the effect is stopped, while an explosion plays once
  // and ends.
  EXPECT_TRUE(s.shipBurningEffect->description().loop);
  EXPECT_FALSE(s.shipExplosionEffect->description().loop);
}

// The counterpart of the director's test for the interface. It also fixes the parts of the node
// tree that are reached by position instead of by name.
TEST_F(SceneTest, EveryReferenceOfTheInterfaceIsFilled) {
  game::UIManager& u = ui();
  EXPECT_EQ(u.spawner, &spawner());
  for (const void* p : {static_cast<const void*>(u.txtLevel),
                        static_cast<const void*>(u.txtBanknote),
                        static_cast<const void*>(u.playResult),
                        static_cast<const void*>(u.playContinue),
                        static_cast<const void*>(u.failedTxt),
                        static_cast<const void*>(u.hand),
                        static_cast<const void*>(u.shop1Btn),
                        static_cast<const void*>(u.prevBtn),
                        static_cast<const void*>(u.nextBtn),
                        static_cast<const void*>(u.manager),
                        static_cast<const void*>(u.successImg),
                        static_cast<const void*>(u.endingConfetti1),
                        static_cast<const void*>(u.endingConfetti2),
                        static_cast<const void*>(u.endingConfetti3),
                        static_cast<const void*>(u.endingConfetti4),
                        static_cast<const void*>(u.txtBanknoteInSuccess),
                        static_cast<const void*>(u.takeScreenshotBtn),
                        static_cast<const void*>(u.popupMoney),
                        static_cast<const void*>(u.tapTxt1),
                        static_cast<const void*>(u.tapTxt2),
                        static_cast<const void*>(u.backToSeaBtn),
                        static_cast<const void*>(u.buySwordBtn),
                        static_cast<const void*>(u.buyCannonBtn),
                        static_cast<const void*>(u.askChangeShipObj),
                        static_cast<const void*>(u.cannonCrewPopup),
                        static_cast<const void*>(u.buyCannonCrewNpc),
                        static_cast<const void*>(u.upgradeNpcsTransform),
                        static_cast<const void*>(u.bTexture.get())})
    EXPECT_NE(p, nullptr);
  // The capture modes hide the labels' parents, which must not be the canvas itself.
  EXPECT_NE(u.txtLevel->node().parent(), u.txtBanknote->node().parent());
  EXPECT_NE(u.txtLevel->node().parent(), game.canvas);
  EXPECT_NE(u.txtBanknote->node().parent(), game.canvas);
  // Walks over pointers to the three sets, so that nothing is copied; every set needs at least two
  // sprites and none of them may be null.
  for (const auto* set : {&u.successTxtGood, &u.successTxtAwesome, &u.successTxtPerfect}) {
    EXPECT_GE(set->size(), 2u);
    for (const auto& sprite : *set) EXPECT_NE(sprite, nullptr);
  }
  ASSERT_NE(u.transparentMat, nullptr);
  // The fourth component is the alpha, and below 1 the material really lets something through.
  EXPECT_LT(u.transparentMat->colour.w, 1.0f);
  // The picture is looked for as the first child of the first child, so a node inserted ahead of
  // either one breaks this path.
  EXPECT_NE(u.upgradeNpcsTransform->node().child(0).child(0).getComponent<platform::Image>(),
            nullptr);
}

TEST_F(SceneTest, TheInterfaceStartsWithPanelsAndShopButtonsHidden) {
  game::UIManager& u = ui();
  const std::vector<const Node*> hidden{&u.playResult->node(),
                                        &u.playContinue->node(),
                                        &u.failedTxt->node(),
                                        &u.hand->node(),
                                        u.shop1Btn,
                                        u.prevBtn,
                                        u.nextBtn,
                                        u.backToSeaBtn,
                                        u.buySwordBtn,
                                        u.buyCannonBtn,
                                        &u.popupMoney->node(),
                                        &u.successImg->node(),
                                        &u.tapTxt1->node(),
                                        &u.tapTxt2->node(),
                                        u.askChangeShipObj,
                                        u.cannonCrewPopup,
                                        u.takeScreenshotBtn};
  // Tests each node's own flag, so a node that is hidden only because its parent is hidden fails.
  // The two counters below are tested the other way round: they and all their parents must be on.
  for (const Node* n : hidden) EXPECT_FALSE(n->activeSelf()) << n->name();
  EXPECT_TRUE(u.txtLevel->node().activeInHierarchy());
  EXPECT_TRUE(u.txtBanknote->node().activeInHierarchy());
  EXPECT_EQ(u.hand->anchoredPosition().x, -450.0f);  // exactly: the hint's loop starts from it
}

// The teaching and feedback layer is wired, starts hidden but for the hit points, and takes no
// press: every touch still reaches the game as before.
TEST_F(SceneTest, TheHudIsWiredStartsQuietAndTakesNoPress) {
  // The wiring is checked first, because the later lines read through these pointers.
  const game::Hud& h = *game.hud;
  EXPECT_EQ(h.uiManager, &ui());
  EXPECT_EQ(h.spawner, &spawner());
  for (const void* p :
       {static_cast<const void*>(h.dragHint), static_cast<const void*>(h.dragHand),
        static_cast<const void*>(h.dragHandImage), static_cast<const void*>(h.dragCaptionPanel),
        static_cast<const void*>(h.dragCaption), static_cast<const void*>(h.tapCaption),
        static_cast<const void*>(h.tapCaptionPanel), static_cast<const void*>(h.tapCaptionLabel),
        static_cast<const void*>(h.hpPanel), static_cast<const void*>(h.hpLag),
        static_cast<const void*>(h.hpFill), static_cast<const void*>(h.hpFillImage),
        static_cast<const void*>(h.hpText), static_cast<const void*>(h.hitEdge),
        static_cast<const void*>(h.missSplash), static_cast<const void*>(h.splashSource),
        static_cast<const void*>(h.splashClip.get()), static_cast<const void*>(h.shake)})
    EXPECT_NE(p, nullptr);
  // The shake has to sit on the main camera's own node; on another camera it would move a view
  // that is not being shown.
  EXPECT_EQ(h.shake->node().getComponent<platform::VirtualCamera>(), spawner().virtualCamera);
  EXPECT_NE(h.missSplash, spawner().enemyCannonExploWaterEffect);  // its own, not the game's
  EXPECT_EQ(h.missSplash->description().kind, "splash");
  EXPECT_GT(h.hpTroughWidth, 0.0f);
  for (const Node* n : {h.dragHint, h.tapCaption, &h.hitEdge->node()})
    EXPECT_FALSE(n->activeSelf()) << n->name();
  // The hit-point panel is in this list but not in the one above: it is visible from the start,
  // yet must let presses through like the hidden ones.
  for (const Node* n : {h.dragHint, h.tapCaption, &h.hitEdge->node(), &h.hpPanel->node()}) {
    std::vector<platform::Image*> images;
    // The cast is needed only because the search is not a const method; nothing is changed.
    // Inactive nodes are included since three of the four roots are hidden at this point.
    const_cast<Node*>(n)->findComponents(images, {.includeInactive = true});
    for (const auto* i : images) EXPECT_FALSE(i->blocksPointer) << i->node().name();
    std::vector<platform::Button*> buttons;
    const_cast<Node*>(n)->findComponents(buttons, {.includeInactive = true});
    // An image that ignores the pointer is not enough on its own, so no button may exist anywhere
    // below these nodes.
    EXPECT_TRUE(buttons.empty()) << n->name();
  }
}

// The labels are fetched as children 2 and 3, so the order in which a card's parts are built
// matters. The test of the cards' layout uses the same numbering, with the picture at 1, the name
// at 4 and the description at 5.
TEST_F(SceneTest, TheShopButtonsCarryTheirPriceAndCapacityLabels) {
  for (const Node* button : {ui().buySwordBtn, ui().buyCannonBtn}) {
    EXPECT_NE(button->getComponent<platform::Button>(), nullptr);
    ASSERT_GE(button->childCount(), 4u);
    EXPECT_NE(button->child(2).getComponent<platform::Label>(), nullptr);
    EXPECT_NE(button->child(3).getComponent<platform::Label>(), nullptr);
  }
}

// Each card says what it sells and what it does, each text clear of the picture, the price and
// the count, and inside the card; the card's picture is asked of its crew's template.
TEST_F(SceneTest, TheShopCardsNameTheirCrewBesideItsPicture) {
  const struct {
    const Node* card;
    const char* name;
  } cards[] = {{ui().buySwordBtn, "Sword crew"}, {ui().buyCannonBtn, "Cannon crew"}};
  for (const auto& c : cards) {
    SCOPED_TRACE(c.name);
    ASSERT_GE(c.card->childCount(), 6u);
    const auto rect = [&](size_t i) {
      return c.card->child(i).getComponent<platform::RectElement>()->canvasRect();
    };
    // The comparisons are strict, so rects that only share an edge do not overlap: one that ends
    // at x = 100 and one that starts at x = 100 pass.
    const auto overlap = [](const platform::Rect& a, const platform::Rect& b) {
      return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
    };
    const platform::Rect card = c.card->getComponent<platform::RectElement>()->canvasRect();
    EXPECT_EQ(c.card->child(4).getComponent<platform::Label>()->text(), c.name);
    EXPECT_FALSE(c.card->child(5).getComponent<platform::Label>()->text().empty());
    // Child 0 is left out of the layout check; children 1 to 5 must lie inside the card, and their
    // ten pairs must be clear of one another.
    for (size_t i = 1; i < 6; ++i) {
      // Both rects lie along the axes, so if two opposite corners are inside the card, the whole
      // rect is.
      EXPECT_TRUE(card.contains(rect(i).min) && card.contains(rect(i).max)) << i;
      for (size_t j = i + 1; j < 6; ++j) EXPECT_FALSE(overlap(rect(i), rect(j))) << i << " " << j;
    }
    const auto* icon = c.card->child(1).getComponent<platform::Image>();
    // An ASSERT because the next line reads through the portrait. The portrait must also hold
    // something callable, since an empty one could build no picture.
    ASSERT_TRUE(icon->portrait);
    EXPECT_TRUE(icon->portrait->build);
  }
}

TEST_F(SceneTest, ThePanelsHoldTheirNamedButtonsAboveTheTouchArea) {
  const struct {
    const Node* panel;
    const char* button;
  } expected[] = {{&ui().playResult->node(), "continueBtn"},
                  {&ui().playContinue->node(), "retryBtn"},
                  {ui().askChangeShipObj, "acceptShipBtn"},
                  {ui().askChangeShipObj, "declineShipBtn"},
                  {ui().cannonCrewPopup, "placeCannonCrewBtn"}};
  // Shared by all the searches below. The later check for exactly one button relies on each search
  // replacing the contents and not adding to them.
  std::vector<platform::Button*> buttons;
  for (const auto& e : expected) {
    // The buttons are searched with options that reach inactive nodes, as all these panels start
    // hidden.
    const_cast<Node*>(e.panel)->findComponents(buttons, {true, true});
    bool found = false;
    // Collects over all the buttons of the panel, so the named one may stand anywhere among them;
    // the ship offer holds two and is listed twice.
    for (auto* b : buttons) found |= b->node().name() == e.button;
    EXPECT_TRUE(found) << e.button;
  }
  // The two result buttons already lead on to the next battle.
  for (const Node* panel : {&ui().playResult->node(), &ui().playContinue->node()}) {
    const_cast<Node*>(panel)->findComponents(buttons, {true, true});
    // Stops the test before the first element is read. It also means that a second button on a
    // result panel has to be a deliberate change here.
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_TRUE(buttons[0]->onClick);
  }
  // The touch area comes first, so every button is drawn and hit above it.
  Node& canvas = *game.canvas;
  EXPECT_NE(canvas.getComponent<platform::Canvas>(), nullptr);
  EXPECT_EQ(canvas.getComponent<platform::Canvas>()->referenceSize, platform::Vec2(1080, 1920));
  ASSERT_GE(canvas.childCount(), 1u);
  EXPECT_EQ(canvas.child(0).name(), "touchArea");
  EXPECT_NE(canvas.child(0).getComponent<platform::TouchArea>(), nullptr);
  const auto* area = canvas.child(0).getComponent<platform::RectElement>();
  // The touch area covers exactly the reference size, so no part of the 9:16 screen is left where
  // a drag would go unnoticed.
  EXPECT_EQ(area->canvasRect(), (platform::Rect{{0, 0}, {1080, 1920}}));
}

// Checks the active flags and also the camera rig's own choice, since the picture comes from the
// camera the rig holds active.
TEST_F(SceneTest, OnlyTheMainCameraIsShownFollowingTheCannon) {
  Spawner& s = spawner();
  EXPECT_TRUE(s.virtualCamera->node().activeSelf());
  for (auto* cam : {s.virtualCameraOrbital, s.virtualCameraShopCannon, s.virtualCameraShopSword})
    EXPECT_FALSE(cam->node().activeSelf());
  EXPECT_EQ(world.service<platform::CameraRig>().activeCamera(), s.virtualCamera);
  EXPECT_EQ(s.virtualCamera->follow(), &cannonNode());
  EXPECT_EQ(s.virtualCameraFollow,
            s.virtualCamera->node().getComponent<platform::ThirdPersonFollow>());
  // The offset and the rotation are compared with the director's start constants, so the built
  // camera and those constants must be changed together.
  EXPECT_TRUE(platform::nearlyEqual(s.virtualCameraFollow->offset(), Spawner::camStartOffset));
  EXPECT_LT(
      angleBetween(s.virtualCamera->node().rotation(), platform::euler(Spawner::camStartRotation)),
      1e-4f);
  EXPECT_EQ(s.orbitalFollow,
            s.virtualCameraOrbital->node().getComponent<platform::OrbitalFollow>());
  EXPECT_GT(s.orbitalFollow->radius, 10.0f);
}

// Clones the prefab and checks its tree: the hull's mesh at child 0, and a mount between the ship
// and its one gun.
TEST_F(SceneTest, AShipCarriesItsHullTriggerAndAGunTwoLevelsDown) {
  Node& ship = clone(spawner().shipPrefab);
  EXPECT_NE(ship.getComponent<game::Ship>(), nullptr);
  EXPECT_TRUE(isKinematicBody(ship));
  EXPECT_TRUE(hasTrigger(ship, platform::ColliderShape::Box));
  ASSERT_GE(ship.childCount(), 1u);
  EXPECT_NE(ship.child(0).getComponent<platform::MeshRenderer>(), nullptr);  // the hull
  std::vector<game::EnemyCannon*> guns;
  ship.findComponents(guns);
  ASSERT_EQ(guns.size(), 1u);
  // Going up exactly two parents must reach the ship. A gun placed straight under it would lead
  // past the ship and fail.
  EXPECT_EQ(guns[0]->node().parent()->parent(), &ship);
  // The game mounts extra guns at the mount's local points, which are the ship's.
  EXPECT_TRUE(platform::nearlyEqual(guns[0]->node().parent()->localPosition(), Vec3(0.0f)));
  // The prefab comes without soldiers, so a freshly cloned ship has nobody to count or to defeat
  // until someone is put aboard.
  EXPECT_EQ(ship.findComponent<game::EnemyNpc>(), nullptr);
}

// Everything a gun uses when firing has to be inside its own clone. With shared effects or a
// shared ball, two guns firing together would pull the same node to two places.
TEST_F(SceneTest, AnEnemyGunHasItsBallAtTheMuzzleAndItsOwnEffects) {
  Node& gun = clone(spawner().cannonPrefab);
  auto* cannon = gun.getComponent<game::EnemyCannon>();
  ASSERT_NE(cannon, nullptr);
  ASSERT_NE(cannon->cannonball, nullptr);
  EXPECT_EQ(cannon->cannonball->parent(), &gun);
  EXPECT_TRUE(platform::nearlyEqual(cannon->cannonball->localPosition(), kMuzzle));
  EXPECT_TRUE(cannon->cannonball->compareTag("enemycannonball"));
  EXPECT_TRUE(isKinematicBody(*cannon->cannonball));  // moved by tweens
  EXPECT_NE(cannon->cannonball->getComponent<platform::Collider>(), nullptr);
  ASSERT_NE(cannon->cannonMuzzleEffect, nullptr);
  ASSERT_NE(cannon->cannonballSmokeEffect, nullptr);
  EXPECT_NE(cannon->cannonMuzzleEffect, spawner().cannonMuzzleEffect);
  EXPECT_TRUE(cannon->cannonMuzzleEffect->node().isDescendantOf(gun));
  EXPECT_TRUE(cannon->cannonballSmokeEffect->node().isDescendantOf(gun));
}

TEST_F(SceneTest, TheTwoBoatsAreSolidKinematicWithTypesZeroAndOne) {
  // Gathers the type of every boat, and the final comparison needs exactly 0 and 1: two boats of
  // the same type leave one element, and any other number differs.
  std::set<int> types;
  for (const auto& prefab : spawner().rowingPrefabs) {
    Node& boat = clone(prefab);
    auto* rowing = boat.getComponent<game::Rowing>();
    ASSERT_NE(rowing, nullptr);
    types.insert(rowing->type);
    EXPECT_GT(rowing->npcCapacity, 0);
    EXPECT_TRUE(isKinematicBody(boat));
    const auto* c = boat.getComponent<platform::Collider>();
    ASSERT_NE(c, nullptr);
    // The player's ball is solid as well; if either of the two were a trigger, there would be an
    // overlap instead of the collision that boats react to.
    EXPECT_FALSE(c->isTrigger());
  }
  EXPECT_EQ(types, (std::set<int>{0, 1}));
}

// The pointers inside the component are compared with what is found on the clone itself. A pointer
// still aimed at another instance would animate or move the wrong soldier.
TEST_F(SceneTest, SoldiersKeepComponentAnimatorBodyAndTriggerOnOneNode) {
  // Holds addresses of materials, so two coats of equal colour but separate materials count as
  // two, while one shared material counts once.
  std::set<const platform::Material*> coats;
  for (const auto& prefab : spawner().enemyNpcPrefabs) {
    Node& n = clone(prefab);
    auto* npc = n.getComponent<EnemyNpc>();
    ASSERT_NE(npc, nullptr);
    EXPECT_EQ(npc->animator, n.getComponent<platform::Animator>());
    EXPECT_EQ(npc->rb, n.getComponent<platform::Rigidbody>());
    EXPECT_TRUE(isKinematicBody(n));
    EXPECT_TRUE(hasTrigger(n, platform::ColliderShape::Capsule));
    ASSERT_NE(npc->sword, nullptr);
    EXPECT_EQ(npc->sword->parent(), &n);
    EXPECT_FALSE(npc->sword->activeSelf());
    ASSERT_NE(n.findChild("Torso"), nullptr);
    coats.insert(n.findChild("Torso")->getComponent<platform::MeshRenderer>()->material().get());
  }
  EXPECT_EQ(coats.size(), 4u);  // the four kinds look different
}

// The sword crew needs its body and trigger on the root. The gunner is checked for its ball, which
// must belong to the clone and rest at the same muzzle point as an enemy gun's.
TEST_F(SceneTest, CrewsCarryTheirAnimatorsAndTheGunnerItsOwnBall) {
  Node& sword = clone(spawner().swordCrewPrefab);
  auto* crew = sword.getComponent<game::SwordCrew>();
  ASSERT_NE(crew, nullptr);
  EXPECT_EQ(crew->animator, sword.getComponent<platform::Animator>());
  EXPECT_TRUE(isKinematicBody(sword));
  EXPECT_TRUE(hasTrigger(sword, platform::ColliderShape::Capsule));

  Node& gun = clone(spawner().cannonCrewPrefab);
  auto* gunner = gun.getComponent<game::CannonCrew>();
  ASSERT_NE(gunner, nullptr);
  EXPECT_NE(gunner->animator, nullptr);
  ASSERT_NE(gunner->cannonball, nullptr);
  EXPECT_EQ(gunner->cannonball->parent(), &gun);
  EXPECT_TRUE(platform::nearlyEqual(gunner->cannonball->localPosition(), kMuzzle));
  EXPECT_TRUE(isKinematicBody(*gunner->cannonball));
  EXPECT_NE(gunner->cannonMuzzleEffect, nullptr);
  EXPECT_NE(gunner->cannonballSmokeEffect, nullptr);
}

// Returns the first clip of that name, or null when there is none. The animator's clip list must
// not be null, which the caller asserts beforehand. The result points into that list, so it is
// good only as long as the list is.
const platform::AnimationClip* clipNamed(const platform::Animator& a, const std::string& name) {
  for (const auto& c : *a.clips())
    if (c.name == name) return &c;
  return nullptr;
}

// The states are plain names that must match clip names exactly. One list built from the enemy's
// constants is applied to all five figures, so a new state needs a clip for each of them, the shop
// figure included.
TEST_F(SceneTest, EveryFigureHasEveryStateAndTheSwordsStrikeThenEnd) {
  std::vector<std::string> states{
      EnemyNpc::ANIM_IDLE,   EnemyNpc::ANIM_SIT,    EnemyNpc::ANIM_LIFT,   EnemyNpc::ANIM_SWORD,
      EnemyNpc::ANIM_RUN,    EnemyNpc::ANIM_JUMP,   EnemyNpc::ANIM_WAVE,   EnemyNpc::ANIM_WALK,
      EnemyNpc::ANIM_DANCE1, EnemyNpc::ANIM_DANCE2, EnemyNpc::ANIM_DANCE3, EnemyNpc::ANIM_DANCE4,
      EnemyNpc::ANIM_HANG};
  for (const char* s : EnemyNpc::ANIM_FALL) states.push_back(s);
  for (const char* s : EnemyNpc::ANIM_TAUNT) states.push_back(s);

  const platform::Animator* captain = spawner().currentNpc->animator;
  // The clones stay in the world, so these animators remain valid after the statement that made
  // them.
  const platform::Animator* soldier =
      clone(spawner().enemyNpcPrefabs[0]).getComponent<EnemyNpc>()->animator;
  const platform::Animator* swordCrew =
      clone(spawner().swordCrewPrefab).getComponent<game::SwordCrew>()->animator;
  const platform::Animator* gunner =
      clone(spawner().cannonCrewPrefab).getComponent<game::CannonCrew>()->animator;
  const platform::Animator* shopFigure = ui().buyCannonCrewNpc;
  for (const platform::Animator* a : {captain, soldier, swordCrew, gunner, shopFigure}) {
    ASSERT_NE(a->clips(), nullptr);
    for (const std::string& s : states) EXPECT_NE(clipNamed(*a, s), nullptr) << s;
  }
  for (const platform::Animator* a : {captain, soldier, swordCrew}) {
    const auto& sword = *clipNamed(*a, EnemyNpc::ANIM_SWORD);
    EXPECT_TRUE(sword.loop);  // pending strikes are swung one after another
    // Asserted before the events are read by index. Their order in the list matters as well: the
    // moment of the hit comes first, then the end of the strike.
    ASSERT_EQ(sword.events.size(), 2u);
    EXPECT_EQ(sword.events[0].name, "swordHitMoment");
    EXPECT_EQ(sword.events[1].name, "swordHit");
    EXPECT_GT(sword.events[0].time, 0.0f);
    // The blade may land at the very end of the swing, but never after it ends.
    EXPECT_LE(sword.events[0].time, sword.events[1].time);
    // An event timed after the end of the clip would lie beyond what is played, so the strike
    // would never be reported as finished.
    EXPECT_LE(sword.events[1].time, sword.length);
  }
  const auto& lift = *clipNamed(*captain, EnemyNpc::ANIM_LIFT);
  ASSERT_EQ(lift.events.size(), 1u);
  EXPECT_EQ(lift.events[0].name, "pauseAnim");
  EXPECT_GT(lift.events[0].time, 0.0f);  // held in the lifted pose, reached during the clip
  // Unlike the sword's last event, this one may not fall on the very end: the pause has to come
  // while the clip is still running.
  EXPECT_LT(lift.events[0].time, lift.length);
  // A looping lift would start again from the beginning instead of staying up.
  EXPECT_FALSE(lift.loop);
}

TEST_F(SceneTest, EverySoundIsAShortMonoClip) {
  // The samples are made for a device that sounds, as the window's.
  struct SoundingDevice : platform::AudioDevice {
    // Does nothing with the sound. Being registered as the device is all that is needed here, so
    // the test plays nothing aloud.
    void play(uint64_t, std::shared_ptr<const platform::AudioClip>, float, bool) override {}
    void stop(uint64_t) override {}
  };
  static SoundingDevice sounding;  // outlives the world, whatever the test ends in
  // Has to come before any samples are read, or the loops below could find clips with nothing in
  // them.
  world.service<platform::AudioSystem>().setDevice(&sounding);
  Spawner& s = spawner();
  std::vector<Spawner::Clip> clips{s.cannonClip,
                                   s.enemyCannonClip,
                                   s.enemyExplosionClip,
                                   s.explosionClip1,
                                   s.explosionClip2,
                                   s.explosionClip3,
                                   s.swordHitClip1,
                                   s.swordHitClip2,
                                   s.cashClip,
                                   s.placeCannon,
                                   s.successClip,
                                   s.failedLvlClip,
                                   game.hud->splashClip,
                                   game.reloadGauge->readyClip,
                                   game.reloadGauge->refuseClip};
  EXPECT_GE(s.maleGruntClips.size(), 2u);
  // The grunts are appended to the list so that they pass the same checks as the named clips.
  clips.insert(clips.end(), s.maleGruntClips.begin(), s.maleGruntClips.end());
  for (const auto& clip : clips) {
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->sampleRate, 22050) << clip->name;
    EXPECT_GT(clip->length(), 0.1f) << clip->name;
    EXPECT_LT(clip->length(), 3.0f) << clip->name;
    float peak = 0.0f;
    for (float v : clip->samples) peak = std::max(peak, std::abs(v));
    // Two-sided on purpose: below 0.1 a clip would be all but silent, and above 1 it would leave
    // the range of float samples and be cut off.
    EXPECT_GT(peak, 0.1f) << clip->name;
    EXPECT_LE(peak, 1.0f) << clip->name;
  }
  // Takes the device out again. A failed ASSERT skips this line, and the device must then still
  // exist while the world is torn down.
  world.service<platform::AudioSystem>().setDevice(nullptr);
}

// The reload cues sit under the mix: below the game's peak, played softer than it, and starting
// and ending in silence, so that neither clicks.
TEST_F(SceneTest, TheReloadCuesStartAndEndInSilenceUnderTheMix) {
  struct SoundingDevice : platform::AudioDevice {
    void play(uint64_t, std::shared_ptr<const platform::AudioClip>, float, bool) override {}
    void stop(uint64_t) override {}
  };
  static SoundingDevice sounding;
  world.service<platform::AudioSystem>().setDevice(&sounding);
  const game::ReloadGauge& g = *game.reloadGauge;
  for (const auto* source : {g.readySource, g.refuseSource}) {
    ASSERT_NE(source, nullptr);
    // The source's volume scales the clip a second time, so a cue plays below the peak found in
    // its samples.
    EXPECT_LT(source->volume(), 1.0f);
    EXPECT_NE(source, spawner().mainAudioSource);  // its own, never the game's
  }
  // Ready and refused must be two different clips, or the player could not tell them apart by ear.
  EXPECT_NE(g.readyClip, g.refuseClip);
  for (const auto& clip : {g.readyClip, g.refuseClip}) {
    ASSERT_NE(clip, nullptr);
    // Besides ruling out an empty clip, this keeps the index `size() - 1 - i` below from wrapping
    // around, since the size is unsigned.
    ASSERT_GT(clip->samples.size(), 100u) << clip->name;
    float peak = 0.0f;
    for (float v : clip->samples) peak = std::max(peak, std::abs(v));
    EXPECT_LE(peak, scene::tuning::kSoundPeak + 1e-4f) << clip->name;
    // Together with the line above, this holds the peak between half the tuned level and the full
    // level: quiet, but still audible.
    EXPECT_GT(peak, 0.5f * scene::tuning::kSoundPeak) << clip->name;
    // Exactly zero is required at the start, while the end only has to come within 0.001, as a
    // fading tail need not reach zero.
    EXPECT_EQ(clip->samples.front(), 0.0f) << clip->name;
    EXPECT_LT(std::abs(clip->samples.back()), 1e-3f) << clip->name;
    // The first and last few samples rise from and fall to silence: no step at either end.
    for (size_t i = 0; i < 8; ++i) {
      // With a peak of 0.4, for example, each of the first eight samples must stay under 0.08; the
      // next line asks the same of the last eight, counted backwards from the end.
      EXPECT_LT(std::abs(clip->samples[i]), 0.2f * peak) << clip->name << " at " << i;
      EXPECT_LT(std::abs(clip->samples[clip->samples.size() - 1 - i]), 0.2f * peak) << clip->name;
    }
  }
  world.service<platform::AudioSystem>().setDevice(nullptr);
}

// Covers the threat markers and the reload gauge. Both must be fully wired although hidden,
// because they are first shown in the middle of a battle.
TEST_F(SceneTest, TheBattleReadoutsAreWiredAndStartHidden) {
  const game::ThreatMarkers& m = *game.threatMarkers;
  EXPECT_EQ(m.spawner, &spawner());
  EXPECT_EQ(m.canvas, game.canvas->getComponent<platform::Canvas>());
  for (const auto& icon : m.icons) EXPECT_NE(icon, nullptr);
  for (const auto& arrow : m.arrows) EXPECT_NE(arrow, nullptr);
  for (const auto& marker : m.markers) {
    // Asserted for each marker, as the following lines read through the node.
    ASSERT_NE(marker.node, nullptr);
    EXPECT_FALSE(marker.node->activeSelf());
    // A marker outside the canvas would not be drawn as part of the interface.
    EXPECT_TRUE(marker.node->isDescendantOf(*game.canvas));
    for (const void* p :
         {static_cast<const void*>(marker.rect), static_cast<const void*>(marker.badge),
          static_cast<const void*>(marker.icon), static_cast<const void*>(marker.arrowRect),
          static_cast<const void*>(marker.arrow)})
      EXPECT_NE(p, nullptr);
    std::vector<platform::Image*> images;
    marker.node->findComponents(images, {.includeInactive = true});
    for (const auto* i : images) EXPECT_FALSE(i->blocksPointer) << "a marker takes no touch";
  }
  const game::ReloadGauge& g = *game.reloadGauge;
  EXPECT_EQ(g.spawner, &spawner());
  ASSERT_NE(g.ring, nullptr);
  EXPECT_FALSE(g.ring->activeSelf());
  for (const auto& f : g.fills) EXPECT_NE(f, nullptr);
  // The first and the last fill must be different images, or the ring would look the same at both
  // ends of a reload.
  EXPECT_NE(g.fills.front(), g.fills.back());
  EXPECT_FALSE(g.track->blocksPointer);
  EXPECT_FALSE(g.fillImage->blocksPointer);
}

// A link the scene makes to a node another of its parts built stops the program with the names
// of both when the node is not there, instead of crashing somewhere later.
TEST(SceneLinks, AMissingNodeOrComponentStopsWithWhatWantedIt) {
  // A bare world with two nodes is enough here, so this is a plain TEST without the fixture and
  // the cost of building the whole scene.
  platform::World world;
  Node& popup = world.createNode("cannonCrewPopup");
  world.createNode("placeCannonCrewBtn", &popup);
  // When the child is there, the helper hands back that very node, not a copy; the comparison is
  // of addresses.
  EXPECT_EQ(&scene::requireChild(popup, "placeCannonCrewBtn", "the PLACE action"),
            popup.findChild("placeCannonCrewBtn"));
  // The statement runs in a child process, so the stop does not end this test run. The text is a
  // pattern matched against what that process writes to its error output.
  EXPECT_DEATH(scene::requireChild(popup, "acceptShipBtn", "the ship offer"),
               "scene: cannonCrewPopup/acceptShipBtn is missing, wanted by the ship offer");
  // The type to look for is the template argument; the string "Button" only supplies the name for
  // the message, so the two have to be kept in step by hand.
  EXPECT_DEATH(scene::requireComponent<platform::Button>(popup, "Button", "the PLACE action"),
               "scene: cannonCrewPopup's Button is missing, wanted by the PLACE action");
}

}  // namespace
