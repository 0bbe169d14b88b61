// The player's cannon on a hand-built scene: the director with the raft and the town stand, the
// cannon with the captain and the ball, the effects, sounds and cameras, and the few interface
// elements the cannon touches. Time runs in frames of 1/60 s, so 0.4 s is 24 frames.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "actors/cannon.h"
#include "actors/enemy_npc.h"
#include "actors/player_npc.h"
#include "core/ui_manager.h"
#include "game_fixture.h"
#include "level/spawner.h"
#include "platform/engine/animator.h"
#include "platform/engine/audio.h"
#include "platform/engine/camera_rig.h"
#include "platform/engine/canvas.h"
#include "platform/engine/clock.h"
#include "platform/engine/node.h"
#include "platform/engine/particle_effect.h"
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
using platform::Vec2;
using platform::Vec3;
using platform::Vec4;
using testing::GameTest;

constexpr float kFrame = 1.0f / 60.0f;
// The ball's mass is set to 1 below, so the launch tests expect a starting velocity of exactly
// this length along the ball's forward direction.
constexpr float kForce = 12.0f;
constexpr float kGravity = 9.81f;
constexpr float kStep = 0.02f;  // the physics step

::testing::AssertionResult near(const Vec3& a, const Vec3& b, float tol = 1e-4f) {
  // A distance equal to the tolerance still passes. A NaN in either vector makes the comparison
  // false, so it ends in the failure message and not in a silent success.
  if (glm::length(a - b) <= tol) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") is not ("
                                       << b.x << ", " << b.y << ", " << b.z << ")";
}

::testing::AssertionResult near(const Vec2& a, const Vec2& b, float tol = 1e-3f) {
  // The default tolerance is ten times coarser than for Vec3, because these are canvas positions
  // that run into the hundreds and more.
  if (glm::length(a - b) <= tol) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "(" << a.x << ", " << a.y << ") is not (" << b.x << ", " << b.y << ")";
}

::testing::AssertionResult sameTurn(const Quat& a, const Quat& b, float tol = 1e-6f) {
  // A quaternion and its negative are the same rotation, hence the absolute value. The dot product
  // is the cosine of half the angle between the turns, so the default tolerance of 1e-6 lets
  // through about 0.16 degrees, and the 1e-5 some tests pass about 0.5 degrees.
  if (std::abs(glm::dot(a, b)) >= 1.0f - tol) return ::testing::AssertionSuccess();
  // The angles are worked out for the message alone. They are not compared, since one rotation can
  // be written as several Euler triples.
  const Vec3 ea = platform::eulerAngles(a);
  const Vec3 eb = platform::eulerAngles(b);
  return ::testing::AssertionFailure()
         << "euler (" << ea.x << ", " << ea.y << ", " << ea.z << ") is not (" << eb.x << ", "
         << eb.y << ", " << eb.z << ")";
}

// An angle in degrees brought into (-180, 180].
float signedDegrees(float deg) {
  // A wrapped angle of 355 comes out as -5, which is how a small roll to the negative side reads
  // back from the raft. The comparison is strict, so 180 stays 180.
  const float w = platform::wrapDegrees(deg);
  return w > 180.0f ? w - 360.0f : w;
}

// A tenth of a second of silence (4410 samples at 44100). The tests look only at which clip was
// played on which source, so the name is what matters.
std::shared_ptr<const platform::AudioClip> clip(const char* name) {
  return std::make_shared<const platform::AudioClip>(
      platform::AudioClip{name, 44100, std::vector<float>(4410, 0.0f)});
}

// Every sprite is a separate object, so tests can tell them apart by pointer. Names count from
// zero: a prefix "good" with n = 3 gives good0, good1 and good2.
std::vector<std::shared_ptr<const platform::Sprite>> sprites(const std::string& prefix, int n) {
  std::vector<std::shared_ptr<const platform::Sprite>> out;
  for (int i = 0; i < n; ++i) {
    auto s = std::make_shared<platform::Sprite>();
    s->name = prefix + std::to_string(i);
    out.push_back(std::move(s));
  }
  return out;
}

// The scene shared by all suites below. The raw pointers refer to nodes and components created
// through the world `w`, so they are valid only as long as that member lives. SetUp fills them,
// and each test then drives the cannon directly and moves time with run() or single ticks.
class CannonTest : public GameTest {
 protected:
  // Builds the scene, wires the spawner, the cannon and the interface to each other, and only then
  // runs one frame. The links have to be in place before that tick, because it is the tick that
  // starts the components up.
  void SetUp() override {
    GameTest::SetUp();
    PlayerNpc::maxHp = 10;

    Node& director = w.createNode("Spawner");
    spawner = &director.addComponent<Spawner>();
    raft = &w.createNode("Raft", &director);
    raft->setPosition(Spawner::initPosRaft);
    raft->setRotation(Spawner::initRotRaft);
    // The second vehicle. Its name does not contain "Raft", so tests move the cannon here when
    // they need a shot without rocking.
    stand = &w.createNode("Stand", &director);
    stand->setPosition(Spawner::inTownPos);
    stand->setRotation(Spawner::inTownRot);

    // The cannon is a child of the raft, so rocking the raft carries the cannon, the captain and
    // the resting ball along.
    Node& cannonNode = w.createNode("Cannon", raft);
    cannonNode.setLocalPosition(Vec3(-0.13f, 1.05f, -0.45f));
    cannonNode.setLocalEulerAngles(Vec3(0.0f, -90.0f, 0.0f));
    cannon = &cannonNode.addComponent<Cannon>();
    cannon->spawner = spawner;
    Node& captainNode = w.createNode("Captain", &cannonNode);
    auto& captain = captainNode.addComponent<PlayerNpc>();
    captain.animator = &captainNode.addComponent<platform::Animator>();
    captain.animator->setClips(std::make_shared<const std::vector<platform::AnimationClip>>(
        std::vector<platform::AnimationClip>{{"idle", 1.0f, true, {}}}));
    captain.sword = &w.createNode("Sword", &captainNode);
    cannon->npc = &captainNode;
    spawner->currentCannon = cannon;
    spawner->currentNpc = &captain;

    ball = &w.createNode("Cannonball", &cannonNode);
    ball->setTag("cannonball");
    ball->setLocalPosition(Spawner::cannonballStartOffset);
    ball->setLocalRotation(Spawner::cannonballStartRotation);
    body = &ball->addComponent<platform::Rigidbody>();
    // At rest the ball is kinematic and follows its parent. Firing is expected to switch this off
    // and resetCannon to switch it on again.
    body->setKinematic(true);
    body->setMass(1.0f);
    // The free flight test works out the path from gravity alone, so drag would pull the ball away
    // from its expected numbers.
    body->setDrag(0.0f);
    ball->addComponent<platform::Collider>(platform::ColliderShape::Sphere).setRadius(0.15f);
    ball->addComponent<platform::TrajectoryPreview>();
    spawner->currentCannonball = ball;
    spawner->trajectoryForce = kForce;

    smoke = &w.createNode("CannonballSmoke")
                 .addComponent<platform::ParticleEffect>(
                     platform::ParticleEffect::Description{"smoke", Vec4(1.0f), 1.0f, 2.0f, false});
    muzzle = &w.createNode("CannonMuzzle")
                  .addComponent<platform::ParticleEffect>(platform::ParticleEffect::Description{
                      "muzzle", Vec4(1.0f), 1.0f, 2.0f, false});
    spawner->cannonballSmokeEffect = smoke;
    spawner->cannonMuzzleEffect = muzzle;
    spawner->shipBurningEffect =
        &w.createNode("ShipBurning").addComponent<platform::ParticleEffect>();

    spawner->cannonClip = clip("cannon");
    spawner->failedLvlClip = clip("failedLvl");
    // The node's name is what sounds() reports before the colon, so the shot is expected as
    // "MainAudio:cannon". Renaming the node would break those lists.
    spawner->mainAudioSource = &w.createNode("MainAudio").addComponent<platform::AudioSource>();
    spawner->audioSourceAction = &w.createNode("Action1").addComponent<platform::AudioSource>();
    spawner->audioSourceAction2 = &w.createNode("Action2").addComponent<platform::AudioSource>();
    spawner->audioSourceAction3 = &w.createNode("Action3").addComponent<platform::AudioSource>();

    camera = &w.createNode("MainCamera");
    spawner->virtualCamera = &camera->addComponent<platform::VirtualCamera>();
    spawner->virtualCamera->setFollow(&cannonNode);
    follow = &camera->addComponent<platform::ThirdPersonFollow>();
    spawner->virtualCameraFollow = follow;
    Node& orbital = w.createNode("OrbitalCamera");
    orbital.setActive(false);
    spawner->virtualCameraOrbital = &orbital.addComponent<platform::VirtualCamera>();
    orbital.addComponent<platform::OrbitalFollow>();

    Node& levels = w.createNode("Levels");
    w.createNode("Sea", &levels);
    w.createNode("Coast", &levels).setActive(false);
    spawner->levelsParent = &levels;

    // The controller's own start-up loads a whole level; its node stays inactive so that only
    // the operations the cannon calls run.
    Node& uiNode = w.createNode("UIManager");
    uiNode.setActive(false);
    ui = &uiNode.addComponent<UIManager>();
    ui->spawner = spawner;
    spawner->uiManager = ui;

    Node& canvas = w.createNode("Canvas");
    canvas.addComponent<platform::Canvas>();
    // Makes a canvas child with the given visibility and returns its rectangle. Callers that need
    // a label or an image as well add it through the rectangle's node().
    auto element = [&](const char* name, bool shown) -> platform::RectElement& {
      Node& n = w.createNode(name, &canvas);
      n.setActive(shown);
      return n.addComponent<platform::RectElement>();
    };
    ui->failedTxt = &element("FailedTxt", false);
    ui->tapTxt1 = &element("TapTxt1", false);
    ui->tapTxt2 = &element("TapTxt2", false);
    ui->popupMoney = &element("PopupMoney", true);
    ui->popupMoney->setSizeDelta(Vec2(200.0f, 80.0f));
    ui->txtBanknote = &element("TxtBanknote", true).node().addComponent<platform::Label>("0");
    ui->txtLevel = &element("TxtLevel", true).node().addComponent<platform::Label>("1");
    ui->successImg = &element("SuccessImg", false).node().addComponent<platform::Image>();
    ui->playResult = &element("PlayResult", false);
    ui->playContinue = &element("PlayContinue", false);
    ui->hand = &element("Hand", false);
    ui->shop1Btn = &w.createNode("Shop1Btn", &canvas);
    ui->shop1Btn->setActive(false);
    ui->prevBtn = &w.createNode("PrevBtn", &canvas);
    ui->nextBtn = &w.createNode("NextBtn", &canvas);
    // The three sets have different sizes, so the praise test can predict a pick only by drawing
    // over the size of the set that belongs to the kill count.
    ui->successTxtGood = sprites("good", 3);
    ui->successTxtAwesome = sprites("awesome", 2);
    ui->successTxtPerfect = sprites("perfect", 4);

    // The start-up frame: the director's onBegin makes the default ease linear.
    w.tick(kFrame);
    // The in-between values expected in the rocking, camera and popup tests assume linear motion.
    // A failure here is fatal, so the test body is not run with another ease.
    ASSERT_EQ(w.tweens().defaultEase(), platform::Ease::Linear);
    // Counted after the start-up frame, so tweens() reports only what a test itself has set going.
    baseTweens = w.tweens().activeCount();
    // Drops whatever start-up wrote, so that tests can compare the whole log with the lines they
    // cause.
    log.clear();
  }

  void run(int frames) {
    for (int i = 0; i < frames; ++i) w.tick(kFrame);
  }

  // A running battle whose 0.8 s sweep is held off (there are no enemies to count here).
  void startBattle() {
    UIManager::startGame = true;
    spawner->shipCheckTimer = -1.0e6f;
  }

  void putCannonOn(Node& vehicle) {
    // Only the local position is cleared afterwards. The local rotation is not set here, so a test
    // that cares about the aim has to set it itself.
    cannon->node().setParent(&vehicle, false);
    cannon->node().setLocalPosition(Vec3(0.0f));
  }

  // "source:clip" of every sound played so far.
  std::vector<std::string> sounds() {
    std::vector<std::string> out;
    for (const auto& p : w.service<platform::AudioSystem>().nullDevice().played())
      out.push_back(p.source + ":" + p.clip);
    return out;
  }

  // The subtraction is unsigned, so it holds only while the tweens counted at start-up are still
  // running. With fewer active than the base count it would wrap to a huge number.
  size_t tweens() { return w.tweens().activeCount() - baseTweens; }
  float roll() const { return signedDegrees(raft->eulerAngles().z); }

  // The praise window is measured on this clock, and run() is what moves it. The local offset of
  // 7200 s is far longer than the two-second window, so mixing local time with UTC would change
  // the results.
  platform::World w{std::make_unique<platform::VirtualClock>(
      platform::DateTime::fromCivil(2024, 6, 1, 12, 0, 0), 2 * 3600)};
  Spawner* spawner = nullptr;
  Cannon* cannon = nullptr;
  UIManager* ui = nullptr;
  Node* raft = nullptr;
  Node* stand = nullptr;
  Node* ball = nullptr;
  Node* camera = nullptr;
  platform::Rigidbody* body = nullptr;
  platform::ParticleEffect* smoke = nullptr;
  platform::ParticleEffect* muzzle = nullptr;
  platform::ThirdPersonFollow* follow = nullptr;
  size_t baseTweens = 0;
};

// --- firing ---

using CannonFire = CannonTest;

TEST_F(CannonFire, LaunchesTheBallAlongItsAim) {
  cannon->node().setLocalEulerAngles(Vec3(-8.0f, -70.0f, 0.0f));  // aimed a little up and left
  // Position, turn and aim are read in world space before the shot, because firing takes the ball
  // off its parent. The checks below show that this detachment does not move or turn it.
  const Vec3 from = ball->position();
  const Quat turn = ball->rotation();
  const Vec3 aim = ball->forward();

  cannon->fire();

  EXPECT_EQ(log.lines(), (std::vector<std::string>{"firecannon "}));
  EXPECT_TRUE(cannon->isFired);
  EXPECT_EQ(ball->parent(), nullptr);
  EXPECT_TRUE(near(ball->position(), from, 1e-4f));
  EXPECT_TRUE(sameTurn(ball->rotation(), turn));
  EXPECT_FALSE(body->isKinematic());
  EXPECT_TRUE(near(body->velocity(), kForce * aim, 1e-4f));
  EXPECT_TRUE(smoke->isPlaying());
  EXPECT_TRUE(muzzle->isPlaying());
  EXPECT_EQ(sounds(), (std::vector<std::string>{"MainAudio:cannon"}));
}

TEST_F(CannonFire, BallFliesFreeAndFallsUnderGravity) {
  cannon->fire();
  const Vec3 p0 = ball->position();
  const Vec3 v0 = body->velocity();

  run(60);

  // Free flight in n steps of 0.02 s: the horizontal speed stays, the vertical one drops by g.
  const Vec3 v = body->velocity();
  // The number of physics steps is recovered from the vertical speed lost, 0.1962 a step. One
  // second holds 50 steps of 0.02 s, but frames and steps do not line up exactly, so the last one
  // may still be due and 49 is accepted too.
  const float n = std::round((v0.y - v.y) / (kGravity * kStep));
  EXPECT_GE(n, 49.0f);
  EXPECT_LE(n, 50.0f);
  EXPECT_TRUE(near(v, v0 - Vec3(0.0f, kGravity * kStep * n, 0.0f), 1e-3f));
  const float t = n * kStep;
  // Each step changes the speed first and then moves the ball with the new speed, so step k adds g
  // * h * h * k and the sum is n(n + 1) / 2 of these. For n = 50 that is 5.003, where the
  // continuous formula would give 4.905, far outside the tolerance.
  const float fall = kGravity * kStep * kStep * n * (n + 1.0f) / 2.0f;
  EXPECT_TRUE(near(ball->position(), p0 + v0 * t - Vec3(0.0f, fall, 0.0f), 2e-3f));
  // The raft rocks under it, but a ball in flight no longer rides on the cannon.
  EXPECT_EQ(ball->parent(), nullptr);
}

TEST_F(CannonFire, SecondFireInFlightDoesNothing) {
  cannon->fire();
  run(10);
  const Vec3 v = body->velocity();
  // A restarted effect would begin a new age, so an unchanged age shows that the second call left
  // the smoke running. No frame passes between the reading and the check, which is why exact
  // equality is right.
  const float smokeAge = smoke->age();
  const size_t rocking = tweens();

  cannon->fire();

  EXPECT_EQ(log.lines(), (std::vector<std::string>{"firecannon "}));
  EXPECT_EQ(sounds(), (std::vector<std::string>{"MainAudio:cannon"}));
  EXPECT_EQ(tweens(), rocking);
  EXPECT_EQ(body->velocity(), v);
  EXPECT_EQ(smoke->age(), smokeAge);
  EXPECT_TRUE(cannon->isFired);
}

TEST_F(CannonFire, ContactWithTheCannonChangesNothing) {
  // The ball's own collider is handed in while the ball rests on the cannon. Such a contact must
  // count neither as a hit nor as a shot.
  cannon->onTriggerContact(*ball->getComponent<platform::Collider>());
  EXPECT_FALSE(cannon->isFired);
  EXPECT_EQ(cannon->hitCnt, 0);
  EXPECT_TRUE(log.lines().empty());
}

// --- raft rocking ---

struct RockStep {
  // The signed z angle in degrees that the step ends on. Each step starts from the angle the one
  // before it reached.
  float roll;
  int frames;
};
// 0.4 s, rotateRaftTime, rotateRaftTime, 0.4 s; each step starts on the frame after the last.
constexpr RockStep kRocking[] = {{-5.0f, 24}, {3.5f, 48}, {-2.2f, 48}, {0.0f, 24}};

// The linear roll the chain should show `frame` frames after the shot.
float expectedRoll(int frame) {
  // Walks through the steps, taking off the length of each finished one. For frame 36 the first
  // step leaves 12 frames, starting from -5, and the second gives -5 + 8.5 * 12 / 48 = -2.875.
  float from = 0.0f;
  for (const RockStep& s : kRocking) {
    // The last frame of a step belongs to that step, so frame 24 gives exactly -5 and not the
    // start of the next step.
    if (frame <= s.frames)
      return from + (s.roll - from) * static_cast<float>(frame) / static_cast<float>(s.frames);
    frame -= s.frames;
    from = s.roll;
  }
  return from;
}

using RaftRocking = CannonTest;

TEST_F(RaftRocking, FourStepsWithTheirTargetsAndDurations) {
  const float yaw = raft->eulerAngles().y;  // 270: the open-sea placement
  cannon->fire();
  // The four steps take 24 + 48 + 48 + 24 = 144 frames. The six frames beyond that check that the
  // raft stays level once the chain has ended.
  for (int frame = 1; frame <= 150; ++frame) {
    w.tick(kFrame);
    ASSERT_NEAR(roll(), expectedRoll(frame), 2e-3f) << "frame " << frame;
    // The expected turn is built from the measured roll, so this line checks only that pitch stays
    // at zero and that the yaw does not drift.
    ASSERT_TRUE(sameTurn(raft->rotation(), platform::euler(0.0f, yaw, roll())))
        << "frame " << frame;
  }
  EXPECT_FALSE(w.tweens().isTweening(*raft));
  EXPECT_EQ(tweens(), 0u);
}

TEST_F(RaftRocking, EachStepLevelsThePitchAndKeepsTheYaw) {
  // Pitch and roll both start off level and the yaw is an arbitrary one. Only the ends of the
  // steps are checked, where the start values no longer matter: pitch is 0, yaw still 123.
  raft->setRotation(platform::euler(4.0f, 123.0f, 7.0f));
  cannon->fire();
  run(24);
  EXPECT_TRUE(sameTurn(raft->rotation(), platform::euler(0.0f, 123.0f, -5.0f), 1e-5f));
  run(48);
  EXPECT_TRUE(sameTurn(raft->rotation(), platform::euler(0.0f, 123.0f, 3.5f), 1e-5f));
  run(48);
  EXPECT_TRUE(sameTurn(raft->rotation(), platform::euler(0.0f, 123.0f, -2.2f), 1e-5f));
  run(24);
  EXPECT_TRUE(sameTurn(raft->rotation(), platform::euler(0.0f, 123.0f, 0.0f), 1e-5f));
  EXPECT_FALSE(w.tweens().isTweening(*raft));
}

TEST_F(RaftRocking, TwoShotsRunTwoChainsOnTheRaft) {
  cannon->fire();
  run(30);  // the first chain is in its second step
  // A cannon that has fired ignores fire(), so it has to be reset before the second shot. The
  // reset leaves the running chain alone.
  cannon->resetCannon();
  cannon->fire();
  // A chain has one tween alive at a time, so two chains make two.
  EXPECT_EQ(tweens(), 2u);

  run(24);  // the second chain's first step ends, written after the first chain's step
  EXPECT_NEAR(roll(), -5.0f, 1e-3f);
  // Now 100 frames after the first shot and 70 after the second. The first chain is in its third
  // step (72 to 120) and the second chain in its second (24 to 72).
  run(46);
  EXPECT_EQ(tweens(), 2u);
  run(144 - 100);  // 144 frames after the first shot its chain is over, the other goes on
  EXPECT_EQ(tweens(), 1u);
  EXPECT_TRUE(w.tweens().isTweening(*raft));
  // The second shot came at frame 30, so its chain ends at 30 + 144 = 174, which is 144 + 30.
  run(30);
  EXPECT_EQ(tweens(), 0u);
  EXPECT_TRUE(sameTurn(raft->rotation(), platform::euler(0.0f, 270.0f, 0.0f)));
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"firecannon ", "firecannon "}));
  EXPECT_EQ(sounds(), (std::vector<std::string>{"MainAudio:cannon", "MainAudio:cannon"}));
}

TEST_F(RaftRocking, AChainStaysOnTheVehicleItStartedOn) {
  cannon->fire();
  run(30);
  putCannonOn(*stand);  // a level load moves the cannon while the raft still rocks
  const Quat standTurn = stand->rotation();
  // Starts at 31 because 30 frames have already run and expectedRoll counts from the shot.
  for (int frame = 31; frame <= 150; ++frame) {
    w.tick(kFrame);
    ASSERT_NEAR(roll(), expectedRoll(frame), 2e-3f) << "frame " << frame;
    ASSERT_FALSE(w.tweens().isTweening(*stand)) << "frame " << frame;
  }
  // Exact equality on purpose: nothing may have written to the stand's rotation, not even the same
  // angle worked out anew.
  EXPECT_EQ(stand->rotation(), standTurn);
}

TEST_F(RaftRocking, EachLaterStepCanBeStartedByItself) {
  cannon->rotateRaft2();  // from level: 3.5 over 0.8 s, then steps 3 and 4
  run(24);
  // Halfway through the 48 frames, so half of 3.5.
  EXPECT_NEAR(roll(), 1.75f, 2e-3f);
  run(24);
  EXPECT_NEAR(roll(), 3.5f, 2e-3f);
  run(48);
  EXPECT_NEAR(roll(), -2.2f, 2e-3f);
  run(24);
  EXPECT_NEAR(roll(), 0.0f, 2e-3f);
  EXPECT_FALSE(w.tweens().isTweening(*raft));

  raft->setRotation(platform::euler(0.0f, 270.0f, 10.0f));
  cannon->rotateRaft4();  // the last step alone: back to level in 0.4 s, and nothing after it
  run(12);
  EXPECT_NEAR(roll(), 5.0f, 2e-3f);
  run(12);
  EXPECT_NEAR(roll(), 0.0f, 2e-3f);
  EXPECT_FALSE(w.tweens().isTweening(*raft));
  // The rocking steps only move the raft. The log line and the cannon sound belong to fire().
  EXPECT_TRUE(log.lines().empty());
  EXPECT_TRUE(sounds().empty());
}

struct VehicleCase {
  const char* name;
  bool rocks;
};

// The printed text becomes part of the test's name, where the framework accepts only letters,
// digits and underscores and wants each name unique. Raw names such as "Raft (1)" or the empty one
// would not do, so they are spelled out first.
void PrintTo(const VehicleCase& c, std::ostream* os) {
  *os << support::caseName(support::spelled(c.name));
}

class RockedVehicles : public CannonTest, public ::testing::WithParamInterface<VehicleCase> {};

TEST_P(RockedVehicles, OnlyANameContainingRaftRocks) {
  // The same raft is renamed, so that nothing but the name differs between the cases.
  raft->setName(GetParam().name);
  const Quat before = raft->rotation();
  cannon->fire();
  run(12);

  EXPECT_EQ(w.tweens().isTweening(*raft), GetParam().rocks);
  if (GetParam().rocks) {
    // Twelve of the first step's 24 frames, so half of -5.
    EXPECT_NEAR(roll(), -2.5f, 2e-3f);
  } else {
    EXPECT_EQ(raft->rotation(), before);
  }
  // The shot itself is the same on every vehicle.
  EXPECT_EQ(ball->parent(), nullptr);
  EXPECT_EQ(sounds(), (std::vector<std::string>{"MainAudio:cannon"}));
}

// The names pin down the match: "Raft" may stand anywhere in the name, but it is case-sensitive
// and must be unbroken, and an empty name does not match.
INSTANTIATE_TEST_SUITE_P(
    Table, RockedVehicles,
    ::testing::Values(VehicleCase{"Raft", true}, VehicleCase{"PlayerRaft", true},
                      VehicleCase{"Raft (1)", true}, VehicleCase{"oldRaftWide", true},
                      VehicleCase{"raft", false}, VehicleCase{"RAFT", false},
                      VehicleCase{"Ra ft", false}, VehicleCase{"Stand", false},
                      VehicleCase{"PlayerShip", false}, VehicleCase{"", false}),
    ::testing::PrintToStringParamName());

TEST_F(RaftRocking, TheStandDoesNotRock) {
  putCannonOn(*stand);
  const Quat before = stand->rotation();
  cannon->fire();
  run(30);
  EXPECT_FALSE(w.tweens().isTweening(*stand));
  EXPECT_EQ(stand->rotation(), before);
  EXPECT_EQ(tweens(), 0u);
}

// --- reset ---

using CannonReset = CannonTest;

TEST_F(CannonReset, PutsTheBallBackReadyToFire) {
  // Set by hand to a value other than zero, so that the check after the reset proves the count was
  // cleared.
  cannon->hitCnt = 2;
  cannon->fire();
  run(30);
  // Makes sure the ball is really moving, otherwise the zero velocity expected after the reset
  // would prove nothing.
  ASSERT_GT(glm::length(body->velocity()), 1.0f);

  cannon->resetCannon();

  EXPECT_FALSE(cannon->isFired);
  EXPECT_EQ(cannon->hitCnt, 0);
  EXPECT_EQ(ball->parent(), &cannon->node());
  EXPECT_TRUE(near(ball->localPosition(), Spawner::cannonballStartOffset, 1e-5f));
  EXPECT_TRUE(sameTurn(ball->localRotation(), platform::euler(-5.0f, 0.0f, 0.0f)));
  EXPECT_TRUE(body->isKinematic());
  EXPECT_EQ(body->velocity(), Vec3(0.0f));
  EXPECT_FALSE(smoke->isPlaying());
  EXPECT_FALSE(muzzle->isPlaying());
  EXPECT_TRUE(w.tweens().isTweening(*raft));  // the rocking goes on

  // It rides on the rocking cannon and stays in place.
  run(30);
  EXPECT_TRUE(near(ball->localPosition(), Spawner::cannonballStartOffset, 1e-5f));
  EXPECT_TRUE(
      near(ball->position(), cannon->node().transformPoint(Spawner::cannonballStartOffset)));

  // The aim is read again because the raft is still rocking. At 60 frames after the shot it is
  // rolled by -5 + 8.5 * 36 / 48 = 1.375 degrees, and the ball is turned with it.
  const Vec3 aim = ball->forward();
  cannon->fire();
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"firecannon ", "firecannon "}));
  EXPECT_TRUE(near(body->velocity(), kForce * aim, 1e-4f));
}

TEST_F(CannonReset, OnAReadyCannonKeepsItReady) {
  cannon->resetCannon();
  EXPECT_FALSE(cannon->isFired);
  EXPECT_EQ(ball->parent(), &cannon->node());
  EXPECT_TRUE(near(ball->localPosition(), Spawner::cannonballStartOffset, 1e-5f));
  EXPECT_TRUE(body->isKinematic());
  EXPECT_TRUE(ball->activeSelf());
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(CannonReset, AShotThatHitsNothingComesBackUnderTheWater) {
  startBattle();
  cannon->fire();
  int frames = 0;
  // The limit of 600 frames, ten seconds, turns a ball that never comes back into a failed check
  // and not an endless loop.
  while (cannon->isFired && frames < 600) {
    w.tick(kFrame);
    ++frames;
  }
  EXPECT_FALSE(cannon->isFired);
  // The ball must have flown for a while. A reset right after the shot would satisfy the other
  // checks.
  EXPECT_GT(frames, 10);
  EXPECT_EQ(ball->parent(), &cannon->node());
  EXPECT_TRUE(body->isKinematic());
}

// --- hits ---

struct HitCase {
  const char* name;
  bool playerControlled;
  const char* steps;  // H: gotHit, R: resetCannon
  bool loses;
  // The count expected at the end: hits since the last reset, including those after the loss and
  // those that cannot cause one.
  int hitCnt;
};

void PrintTo(const HitCase& c, std::ostream* os) { *os << c.name; }

class CannonHits : public CannonTest, public ::testing::WithParamInterface<HitCase> {};

TEST_P(CannonHits, OnlyTheThirdHitSinceAResetLoses) {
  const HitCase& c = GetParam();
  cannon->playerControlled = c.playerControlled;
  startBattle();
  // A marker: a loss puts the caption's scale back to 1 at once, so the scale tells whether the
  // defeat has begun before any frame has run.
  ui->failedTxt->node().setLocalScale(Vec3(1.5f));

  for (const char* s = c.steps; *s; ++s) *s == 'H' ? cannon->gotHit() : cannon->resetCannon();

  EXPECT_EQ(cannon->hitCnt, c.hitCnt);
  EXPECT_EQ(UIManager::startGame, !c.loses);
  // A loss turns the camera, moves its offset and runs the caption sequence: three tweens.
  EXPECT_EQ(tweens(), c.loses ? 3u : 0u);
  EXPECT_EQ(ui->failedTxt->node().localScale(), Vec3(c.loses ? 1.0f : 1.5f));

  // Just past one second, when the caption and its sound are due. In the cases without a loss
  // nothing may have appeared by then.
  run(61);
  EXPECT_EQ(ui->failedTxt->node().activeSelf(), c.loses);
  EXPECT_EQ(sounds().size(), c.loses ? 1u : 0u);
}

// The cases separate the two conditions for a loss. "HHRHH" has four hits but only two since the
// reset, and a cannon that is not player controlled goes on counting without losing.
INSTANTIATE_TEST_SUITE_P(Table, CannonHits,
                         ::testing::Values(HitCase{"TwoHits", true, "HH", false, 2},
                                           HitCase{"ThreeHits", true, "HHH", true, 3},
                                           HitCase{"FourHits", true, "HHHH", true, 4},
                                           HitCase{"ResetBetween", true, "HHRHH", false, 2},
                                           HitCase{"ThreeAfterReset", true, "HHRHHH", true, 3},
                                           HitCase{"NotControlled", false, "HHH", false, 3},
                                           HitCase{"NotControlledMany", false, "HHHHH", false, 5}),
                         [](const auto& info) { return std::string(info.param.name); });

using CannonLoss = CannonTest;

TEST_F(CannonLoss, ThirdHitPlaysTheDefeatAndFailsTheLevel) {
  Spawner::currentLevel = 5;  // in town: the reload sends no ships, which this scene cannot make
  putCannonOn(*stand);
  startBattle();
  // The label starts at 40 + 7 = 47. Failing the level has to throw away the 7 and bring it back
  // to 40.
  UIManager::totalMoney = 40;
  UIManager::tmpMoney = 7;
  ui->txtBanknote->setText("47");
  // The camera's turn and offset start away from their targets, so that the movement during the
  // defeat can be measured.
  const Quat cameraFrom = platform::euler(30.0f, 90.0f, 0.0f);
  camera->setRotation(cameraFrom);
  follow->setOffset(Spawner::camDestOffset);
  const Quat cameraTo = platform::euler(Spawner::camStartRotation);

  cannon->gotHit();
  cannon->gotHit();
  EXPECT_TRUE(UIManager::startGame);
  EXPECT_EQ(tweens(), 0u);
  cannon->gotHit();
  EXPECT_FALSE(UIManager::startGame);
  EXPECT_EQ(ui->failedTxt->node().localScale(), Vec3(1.0f));

  // The camera turn lasts 1 s and the offset 1.5 s, so 30 frames are 30/60 of the one and 30/90 of
  // the other.
  run(30);  // camera halfway round, offset a third of the way
  EXPECT_TRUE(sameTurn(camera->rotation(), glm::slerp(cameraFrom, cameraTo, 0.5f), 1e-5f));
  EXPECT_TRUE(near(follow->offset(),
                   glm::mix(Spawner::camDestOffset, Spawner::camStartOffset, 1.0f / 3.0f)));
  run(29);  // 59 frames: nothing shown yet
  EXPECT_FALSE(ui->failedTxt->node().activeSelf());
  EXPECT_TRUE(sounds().empty());
  run(1);  // 1 s: caption and sound
  EXPECT_TRUE(ui->failedTxt->node().activeSelf());
  EXPECT_EQ(sounds(), (std::vector<std::string>{"MainAudio:failedLvl"}));
  EXPECT_TRUE(sameTurn(camera->rotation(), cameraTo));
  EXPECT_TRUE(near(ui->failedTxt->node().localScale(), Vec3(1.0f), 1e-4f));
  run(30);  // 1.5 s
  EXPECT_TRUE(near(follow->offset(), Spawner::camStartOffset));
  // The caption grows from 1 to 1.5 between the first and the second second, so at 1.5 s it is
  // halfway, at 1.25.
  EXPECT_TRUE(near(ui->failedTxt->node().localScale(), Vec3(1.25f), 1e-4f));
  run(30);  // 2 s
  EXPECT_TRUE(near(ui->failedTxt->node().localScale(), Vec3(1.5f), 1e-5f));
  run(59);  // just before 3 s: the level is not yet failed
  EXPECT_TRUE(ui->failedTxt->node().activeSelf());
  EXPECT_EQ(UIManager::tmpMoney, 7);
  EXPECT_EQ(cannon->hitCnt, 3);

  run(1);  // 3 s: failLevel drops the battle's money and reloads the level
  EXPECT_FALSE(ui->failedTxt->node().activeSelf());
  EXPECT_EQ(UIManager::tmpMoney, 0);
  EXPECT_EQ(ui->txtBanknote->text(), "40");
  // The reload puts the cannon back in its starting state, which clears the three hits.
  EXPECT_EQ(cannon->hitCnt, 0);
  EXPECT_EQ(sounds().size(), 1u);
}

TEST_F(CannonLoss, AFourthHitDoesNothingMore) {
  Spawner::currentLevel = 5;
  putCannonOn(*stand);
  startBattle();
  for (int i = 0; i < 3; ++i) cannon->gotHit();
  const size_t afterLoss = tweens();
  // After 1.5 s the camera turn and the offset have both ended, which accounts for the two tweens
  // fewer expected below.
  run(90);
  cannon->gotHit();
  EXPECT_EQ(cannon->hitCnt, 4);
  EXPECT_EQ(tweens(), afterLoss - 2);  // only the caption sequence is left; nothing new
  // 90 + 120 = 210 frames lie past the 3 s end of the caption sequence. A second defeat started by
  // the fourth hit would show here as another sound or a tween still running.
  run(120);
  EXPECT_EQ(sounds(), (std::vector<std::string>{"MainAudio:failedLvl"}));
  EXPECT_EQ(tweens(), 0u);
}

// --- kill praise ---

enum class Praise { None, Good, Awesome, Perfect };

struct KillCase {
  int kill;
  Praise praise;
};

void PrintTo(const KillCase& c, std::ostream* os) { *os << support::caseName("kill", c.kill); }

class KillPraise : public CannonTest, public ::testing::WithParamInterface<KillCase> {
 protected:
  // Gives the sprites that belong to an expected praise, or null where no praise is due. The test
  // uses the null to expect a hidden image.
  const std::vector<std::shared_ptr<const platform::Sprite>>* set(Praise p) const {
    switch (p) {
      case Praise::Good:
        return &ui->successTxtGood;
      case Praise::Awesome:
        return &ui->successTxtAwesome;
      case Praise::Perfect:
        return &ui->successTxtPerfect;
      case Praise::None:
        break;
    }
    return nullptr;
  }
};

TEST_P(KillPraise, SetFollowsTheKillCount) {
  const KillCase& c = GetParam();
  // One below the wanted number, since killNpc counts the kill before it chooses the praise.
  cannon->killCnt = c.kill - 1;
  // Both generators are copied, so the test can draw from the copies to learn what comes next
  // without advancing the originals.
  platform::Random looks = cannon->praiseLooks;
  platform::Random game = platform::random();

  cannon->killNpc(nullptr);

  EXPECT_EQ(cannon->killCnt, c.kill);
  // The time of the kill is stored even when the count is past the last praise.
  EXPECT_EQ(ui->successTxtTime, w.clock().nowUtc());
  const auto* praise = set(c.praise);
  EXPECT_EQ(ui->successImg->node().activeSelf(), praise != nullptr);
  if (praise) {
    // One draw of the cannon's own looks stream over the set's indices picks the sprite.
    const int pick = looks.range(0, static_cast<int>(praise->size()));
    EXPECT_EQ(ui->successImg->sprite, (*praise)[static_cast<size_t>(pick)]);
  } else {
    EXPECT_EQ(ui->successImg->sprite, nullptr);
  }
  // The next values agree only if both streams have advanced equally: by one draw where praise was
  // shown, by none where it was not.
  EXPECT_EQ(cannon->praiseLooks.nextU64(), looks.nextU64());  // and no other draw
  // The game's generator is not touched: its draws stay what they were without the praise.
  EXPECT_EQ(platform::random().nextU64(), game.nextU64());
}

// Kills 1 to 3 are good, 4 to 6 awesome, 7 and 8 perfect. From 9 on there is no praise, and both
// sides of each border are covered.
INSTANTIATE_TEST_SUITE_P(Table, KillPraise,
                         ::testing::Values(KillCase{1, Praise::Good}, KillCase{2, Praise::Good},
                                           KillCase{3, Praise::Good}, KillCase{4, Praise::Awesome},
                                           KillCase{5, Praise::Awesome},
                                           KillCase{6, Praise::Awesome},
                                           KillCase{7, Praise::Perfect},
                                           KillCase{8, Praise::Perfect}, KillCase{9, Praise::None},
                                           KillCase{10, Praise::None}, KillCase{40, Praise::None}),
                         ::testing::PrintToStringParamName());

// This test has no parameter although its fixture can take one, so GetParam must not be called in
// it.
TEST_F(KillPraise, EverySpriteOfASetComesUp) {
  std::vector<int> seen(ui->successTxtPerfect.size(), 0);
  for (int i = 0; i < 200; ++i) {
    // Puts every round at the seventh kill, and thus at the perfect set. The time is also moved
    // back each round, because no frames run here and the second kill would otherwise fall inside
    // the window.
    cannon->killCnt = 6;
    ui->successTxtTime = platform::DateTime::minValue();
    cannon->killNpc(nullptr);
    for (size_t k = 0; k < seen.size(); ++k)
      if (ui->successImg->sprite == ui->successTxtPerfect[k]) ++seen[k];
  }
  // With even draws, the chance that a given one of the four sprites is missed 200 times is 0.75
  // to the 200th power, about 1e-25.
  for (size_t k = 0; k < seen.size(); ++k) EXPECT_GT(seen[k], 0) << "sprite " << k;
}

struct WindowCase {
  int64_t sinceLastMs;
  bool shows;
};

void PrintTo(const WindowCase& c, std::ostream* os) {
  *os << support::caseName("after", c.sinceLastMs, "ms");
}

class PraiseWindow : public CannonTest, public ::testing::WithParamInterface<WindowCase> {};

// The last decision and now are both UTC; the scene's local time is two hours ahead.
TEST_P(PraiseWindow, ShowsOnlyTwoSecondsAfterTheLastKill) {
  const platform::DateTime now = w.clock().nowUtc();
  // The factor of 1000 turns milliseconds into the span's own unit, microseconds.
  ui->successTxtTime = now - platform::TimeSpan{GetParam().sinceLastMs * 1000};
  cannon->killNpc(nullptr);
  EXPECT_EQ(ui->successImg->node().activeSelf(), GetParam().shows);
  // The stored time moves to now in the hidden cases too, so every kill begins a new window.
  EXPECT_EQ(ui->successTxtTime, now);
}

// The border is inclusive: 1999 ms is still too early, while exactly 2000 ms shows the praise.
INSTANTIATE_TEST_SUITE_P(Table, PraiseWindow,
                         ::testing::Values(WindowCase{0, false}, WindowCase{1, false},
                                           WindowCase{1999, false}, WindowCase{2000, true},
                                           WindowCase{2001, true}, WindowCase{86'400'000, true}),
                         ::testing::PrintToStringParamName());

using KillWindow = CannonTest;

TEST_F(KillWindow, AKillInsideTheWindowRestartsIt) {
  // Clears the image by hand, so that an active image or a set sprite afterwards can only come
  // from a later kill.
  auto hideImage = [this] {
    ui->successImg->node().setActive(false);
    ui->successImg->sprite = nullptr;
  };
  cannon->killNpc(nullptr);  // first kill: praised
  EXPECT_TRUE(ui->successImg->node().activeSelf());
  hideImage();

  run(60);
  cannon->killNpc(nullptr);  // 1 s later: inside the window
  EXPECT_FALSE(ui->successImg->node().activeSelf());

  run(90);
  cannon->killNpc(nullptr);  // 2.5 s after the first, 1.5 s after the second: still inside
  EXPECT_FALSE(ui->successImg->node().activeSelf());
  EXPECT_EQ(ui->successImg->sprite, nullptr);

  // The kills fall on frames 0, 60, 150 and 270. The last gap is 120 frames, exactly 2 s, which
  // already counts as outside the window.
  run(120);
  cannon->killNpc(nullptr);  // 2 s after the third: the fourth kill is awesome
  EXPECT_TRUE(ui->successImg->node().activeSelf());
  const auto& awesome = ui->successTxtAwesome;
  EXPECT_TRUE(ui->successImg->sprite == awesome[0] || ui->successImg->sprite == awesome[1]);
  // Kills inside the window are not praised but still count, which is why this one is the fourth
  // and earns the awesome set.
  EXPECT_EQ(cannon->killCnt, 4);
}

TEST_F(KillWindow, ThePraiseIsCheckedTwoSecondsAfterEachKill) {
  cannon->killNpc(nullptr);
  run(60);
  cannon->killNpc(nullptr);
  // Frame 119. The kills came at frames 0 and 60, so their checks are due at frames 120 and 180.
  run(59);
  EXPECT_TRUE(ui->successImg->node().activeSelf());
  run(1);  // the first kill's check: the last kill is only 1 s old, so the praise stays
  EXPECT_TRUE(ui->successImg->node().activeSelf());
  run(59);
  EXPECT_TRUE(ui->successImg->node().activeSelf());
  run(1);  // the second kill's check
  EXPECT_FALSE(ui->successImg->node().activeSelf());
  EXPECT_EQ(tweens(), 0u);
}

// --- money popup ---

using MoneyPopup = CannonTest;

TEST_F(MoneyPopup, FliesToTheTopRightAndComesBack) {
  platform::RectElement& popup = *ui->popupMoney;
  popup.setAnchoredPosition(Vec2(120.0f, -300.0f));
  UIManager::totalMoney = 300;
  UIManager::tmpMoney = 12;
  ui->txtBanknote->setText("300");
  // Kept from before the call, because changing the anchors changes the anchored position while
  // the popup must stay where it is on the canvas.
  const Vec3 local = popup.localPosition();

  cannon->dragPopupMoneyTopRight();

  // Re-anchored to the corner without moving: (120, -300) from the centre of 1080 x 1920.
  EXPECT_EQ(popup.anchorMin(), Vec2(1.0f));
  EXPECT_EQ(popup.anchorMax(), Vec2(1.0f));
  EXPECT_TRUE(near(popup.localPosition(), local));
  // The corner lies 540 right of the centre and 960 above it, so 120 - 540 = -420 and -300 - 960 =
  // -1260.
  EXPECT_TRUE(near(popup.anchoredPosition(), Vec2(-420.0f, -1260.0f)));

  run(24);
  // Half of the 48 frames, so the midpoint between (-420, -1260) and the target (-240, -160).
  EXPECT_TRUE(near(popup.anchoredPosition(), Vec2(-330.0f, -710.0f)));
  run(23);  // one frame short of 0.8 s
  EXPECT_TRUE(popup.node().activeSelf());
  EXPECT_EQ(ui->txtBanknote->text(), "300");
  run(1);
  EXPECT_FALSE(popup.node().activeSelf());
  // Landing adds the battle's money to the label: 300 + 12. The anchors also go back to the
  // centre, ready for the next popup.
  EXPECT_EQ(ui->txtBanknote->text(), "312");
  EXPECT_EQ(popup.anchorMin(), Vec2(0.5f));
  EXPECT_EQ(popup.anchorMax(), Vec2(0.5f));
  EXPECT_TRUE(near(popup.localPosition(), Vec3(0.0f)));
  EXPECT_TRUE(near(popup.anchoredPosition(), Vec2(0.0f)));
}

// A soldier's fall shows the popup and starts its rise (anchored y to -200 over 1 s); the flight
// is asked for 0.2 s later, while the rise still runs and writes its height first in every
// update. The flight starts where the popup stood, goes straight to the corner, and lands as the
// rise ends.
TEST_F(MoneyPopup, AFlightDuringTheRiseStartsWhereThePopupStands) {
  platform::RectElement& popup = *ui->popupMoney;
  popup.setAnchoredPosition(Vec2(-140.0f, -280.0f));
  popup.node().setActive(true);
  w.tweens().play(platform::anchoredYTween(popup, -200.0f, 1.0f).onComplete([&popup] {
    popup.node().setActive(false);
  }));
  // The rise covers 80 px in 60 frames, so 12 frames make 16 px.
  run(12);  // 0.2 s of the rise: 16 px up
  EXPECT_TRUE(near(popup.anchoredPosition(), Vec2(-140.0f, -264.0f)));
  const Vec3 local = popup.localPosition();

  cannon->dragPopupMoneyTopRight();
  const Vec2 from = popup.anchoredPosition();  // the same place, measured from the corner
  EXPECT_TRUE(near(popup.localPosition(), local));

  run(1);
  // The flight takes 48 frames to its target by the corner. One frame must cover exactly this
  // much, so a start point picked up after the rise had already written its own height would show
  // as a jump.
  const Vec2 step = (Vec2(-240.0f, -160.0f) - from) / 48.0f;
  EXPECT_TRUE(near(popup.anchoredPosition(), from + step));  // no jump: one 48th of the way
  run(23);
  EXPECT_TRUE(near(popup.anchoredPosition(), from + step * 24.0f));  // halfway, on the line
  EXPECT_TRUE(popup.node().activeSelf());
  // 12 + 48 = 60 frames, so the flight and the rise end in the same update. The popup must end up
  // hidden and centred with both finishing together.
  run(24);  // 0.8 s of flight, 1 s of rise: both end
  EXPECT_FALSE(popup.node().activeSelf());
  EXPECT_EQ(popup.anchorMin(), Vec2(0.5f));
  EXPECT_TRUE(near(popup.localPosition(), Vec3(0.0f)));
  EXPECT_EQ(tweens(), 0u);
}

struct MoneyCase {
  int32_t total;
  int32_t battle;
  const char* label;
};

void PrintTo(const MoneyCase& c, std::ostream* os) {
  *os << support::caseName("total", c.total, "battle", c.battle);
}

class MoneyLabel : public CannonTest, public ::testing::WithParamInterface<MoneyCase> {};

TEST_P(MoneyLabel, ResetShowsOwnedPlusBattleMoney) {
  UIManager::totalMoney = GetParam().total;
  UIManager::tmpMoney = GetParam().battle;
  platform::RectElement& popup = *ui->popupMoney;
  // Puts the popup where a finished flight leaves it, so that the reset has both anchors and
  // position to undo.
  popup.setAnchors(Vec2(1.0f), Vec2(1.0f));
  popup.setAnchoredPosition(Vec2(-240.0f, -160.0f));

  cannon->resetPopupMoneyPos();

  EXPECT_EQ(ui->txtBanknote->text(), GetParam().label);
  EXPECT_FALSE(popup.node().activeSelf());
  EXPECT_EQ(popup.anchorMin(), Vec2(0.5f));
  EXPECT_EQ(popup.anchorMax(), Vec2(0.5f));
  EXPECT_TRUE(near(popup.localPosition(), Vec3(0.0f)));
}

// The label is the plain sum of both amounts, without digit grouping: 1999 + 1 reads "2000".
INSTANTIATE_TEST_SUITE_P(Table, MoneyLabel,
                         ::testing::Values(MoneyCase{0, 0, "0"}, MoneyCase{340, 7, "347"},
                                           MoneyCase{5, 0, "5"}, MoneyCase{0, 23, "23"},
                                           MoneyCase{1999, 1, "2000"}),
                         ::testing::PrintToStringParamName());

}  // namespace
}  // namespace game
