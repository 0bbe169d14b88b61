// Soldiers, the captain and the sword crew: falls and what they pay, hit points, and the duel
// fought on the vehicle.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "actors/cannon.h"
#include "actors/enemy_npc.h"
#include "actors/player_npc.h"
#include "actors/sword_crew.h"
#include "core/ui_manager.h"
#include "game_fixture.h"
#include "level/spawner.h"
#include "platform/engine/animator.h"
#include "platform/engine/audio.h"
#include "platform/engine/camera_rig.h"
#include "platform/engine/canvas.h"
#include "platform/engine/node.h"
#include "platform/engine/particle_effect.h"
#include "platform/engine/tween.h"
#include "platform/engine/world.h"
#include "platform/physics/physics.h"
#include "platform/system/data_dir.h"
#include "platform/system/save_store.h"

namespace game {
namespace {

using platform::AnimationClip;
using platform::AnimationClips;
using platform::Animator;
using platform::Collider;
using platform::ColliderShape;
using platform::Node;
using platform::Ref;
using platform::Rigidbody;
using platform::Vec3;

constexpr float kFrame = 1.0f / 60.0f;

// This test's own clip timings, in clip seconds, of the kind the scene authors; every figure
// plays its sword at speed 2 in a duel. Every boarder here swings alike, so that the rules can be
// followed blow by blow (the scene gives each soldier template its own pace, and its duels are
// tested in tests/gameplay/duel_curve_test.cpp). swordHit sits at the end of each swing; the
// captain's blade lands
// there too (authored before swordHit): a tap between the two would restart the swing, and taps
// at that pace would hold off the end of the duel for as long as they come.
constexpr float kCaptainSwordLength = 0.4f;  // a strike every 0.2 s at most ...
constexpr float kCaptainBladeAt = 0.4f;      // ... landing 0.2 s after the tap, with swordHit
constexpr float kSoldierSwordLength = 6.0f;  // a boarder's blade every 3 s ...
constexpr float kSoldierBladeAt = 4.8f;      // ... the first 2.4 s after he takes his stance
constexpr float kCrewSwordLength = 1.0f;     // a crew member strikes every 0.5 s
constexpr float kCrewBladeAt = 0.4f;
constexpr float kLiftLength = 1.0f;  // not looping
constexpr float kLiftPoseAt = 0.35f;

AnimationClips figureClips(float swordLength, float bladeAt, bool captain) {
  auto clips = std::make_shared<std::vector<AnimationClip>>();
  clips->push_back({"idle", 2.0f, true, {}});
  clips->push_back({"run", 0.8f, true, {}});
  clips->push_back({"jump", 1.0f, false, {}});
  for (const char* fall : EnemyNpc::ANIM_FALL) clips->push_back({fall, 1.5f, false, {}});
  clips->push_back(
      {"sword", swordLength, true, {{bladeAt, "swordHitMoment"}, {swordLength, "swordHit"}}});
  if (captain) clips->push_back({"lift", kLiftLength, false, {{kLiftPoseAt, "pauseAnim"}}});
  return clips;
}

std::shared_ptr<platform::AudioClip> clip(const char* name) {
  auto c = std::make_shared<platform::AudioClip>();
  c->name = name;
  c->samples.assign(44100, 0.0f);  // one second
  return c;
}

bool isFall(const std::string& state) {
  for (const char* fall : EnemyNpc::ANIM_FALL)
    if (state == fall) return true;
  return false;
}

class DuelTest : public testing::GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    world.service<platform::DataDirectory>().setPath(dataDir);
    world.tweens().setDefaultEase(platform::Ease::Linear);  // as the game's start-up sets it
    PlayerNpc::maxHp = 10;
    PlayerNpc::remainingHp = 10;

    // The director and the screen controller stay inactive: only the parts the duel reaches run.
    Node& director = world.createNode("director");
    director.setActive(false);
    spawner = &director.addComponent<Spawner>();
    ui = &director.addComponent<UIManager>();
    spawner->uiManager = ui;
    ui->spawner = spawner;
    ui->levelLoaded = true;  // the duel is fought on a laid-out level: taps count

    Node& canvas = world.createNode("canvas");
    canvas.addComponent<platform::Canvas>();
    ui->popupMoney = &rect("popupMoney", canvas, false);
    Node& money = world.createNode("money", &canvas);
    Node& label = world.createNode("txtBanknote", &money);
    label.addComponent<platform::RectElement>();
    ui->txtBanknote = &label.addComponent<platform::Label>("0");
    ui->playResult = &rect("playResult", canvas, false);
    ui->playContinue = &rect("playContinue", canvas, false);
    ui->failedTxt = &rect("failedTxt", canvas, true);
    ui->tapTxt1 = &rect("tapTxt1", canvas, false);
    ui->tapTxt2 = &rect("tapTxt2", canvas, false);
    spawner->virtualCamera =
        &world.createNode("virtualCamera").addComponent<platform::VirtualCamera>();

    spawner->mainAudioSource = &source("mainAudio");
    spawner->audioSourceAction = &source("action1");
    spawner->audioSourceAction2 = &source("action2");
    spawner->audioSourceAction3 = &source("action3");
    spawner->swordHitClip1 = clip("swordHit1");
    spawner->swordHitClip2 = clip("swordHit2");
    spawner->maleGruntClips = {clip("grunt1"), clip("grunt2"), clip("grunt3")};
    spawner->explosionClip1 = clip("explosion1");
    spawner->explosionClip2 = clip("explosion2");
    spawner->explosionClip3 = clip("explosion3");
    spawner->failedLvlClip = clip("failedLvl");
    spawner->shipExplosionEffect =
        &world.createNode("shipExplosion").addComponent<platform::ParticleEffect>();

    vehicle = &world.createNode("raft");
    Node& cannonNode = world.createNode("cannon", vehicle);
    cannonNode.setLocalPosition({0.0f, 1.0f, 0.0f});
    cannon = &cannonNode.addComponent<Cannon>();
    cannon->spawner = spawner;
    Node& captainNode = world.createNode("captain", &cannonNode);
    captainNode.setLocalPosition({0.5f, 0.0f, 0.0f});
    captain = &captainNode.addComponent<PlayerNpc>();
    captainAnim = &captainNode.addComponent<Animator>();
    captainAnim->setClips(figureClips(kCaptainSwordLength, kCaptainBladeAt, true));
    captainNode.addComponent<Collider>(ColliderShape::Sphere).setTrigger(true).setRadius(0.3f);
    captainNode.addComponent<Rigidbody>().setKinematic(true);
    captain->spawner = spawner;
    captain->animator = captainAnim;
    captain->sword = &world.createNode("captainSword", &captainNode);
    captain->sword->setActive(false);
    cannon->npc = &captainNode;
    spawner->currentCannon = cannon;
    spawner->currentNpc = captain;
    captainAnim->setSpeed(2.0f);
    captainAnim->play(EnemyNpc::ANIM_IDLE);

    soldierClips = figureClips(kSoldierSwordLength, kSoldierBladeAt, false);
    crewClips = figureClips(kCrewSwordLength, kCrewBladeAt, false);
    world.tick(kFrame);
    log.clear();
  }

  platform::RectElement& rect(const char* name, Node& parent, bool shown) {
    Node& n = world.createNode(name, &parent);
    n.setActive(shown);
    return n.addComponent<platform::RectElement>();
  }

  platform::AudioSource& source(const char* name) {
    return world.createNode(name).addComponent<platform::AudioSource>();
  }

  EnemyNpc& soldier(Node* parent, const Vec3& localPos) {
    Node& n = world.createNode("enemyNpc_" + std::to_string(soldierCount++), parent);
    n.setLocalPosition(localPos);
    EnemyNpc& npc = n.addComponent<EnemyNpc>();
    Animator& anim = n.addComponent<Animator>();
    anim.setClips(soldierClips);
    n.addComponent<Collider>(ColliderShape::Sphere).setTrigger(true).setRadius(0.3f);
    Rigidbody& rb = n.addComponent<Rigidbody>();
    rb.setKinematic(true);
    npc.spawner = spawner;
    npc.animator = &anim;
    npc.rb = &rb;
    npc.sword = &world.createNode("sword", &n);
    anim.play(EnemyNpc::ANIM_IDLE);
    return npc;
  }

  // A boarder on the vehicle, clear of the captain and of the others. With `stance` he swings
  // as he does once he faces the captain.
  EnemyNpc& boarder(bool stance = false) {
    EnemyNpc& b = soldier(vehicle, {2.0f + static_cast<float>(soldierCount), 0.0f, 3.0f});
    if (stance) {
      b.animator->setSpeed(2.0f);
      b.animator->play(EnemyNpc::ANIM_SWORD);
    }
    return b;
  }

  SwordCrew& crew(bool shown) {
    Node& n = world.createNode("swordCrew_" + std::to_string(Spawner::swordList.size()), vehicle);
    n.setLocalPosition({-1.0f, 0.0f, 1.0f});
    SwordCrew& c = n.addComponent<SwordCrew>();
    Animator& anim = n.addComponent<Animator>();
    anim.setClips(crewClips);
    anim.setSpeed(2.0f);
    c.spawner = spawner;
    c.animator = &anim;
    Spawner::swordList.push_back(&c);
    Spawner::swordCrewCount = static_cast<int32_t>(Spawner::swordList.size());
    n.setActive(shown);
    return c;
  }

  // Boarders have landed: what the boarding steps leave behind.
  void startDuel() {
    EnemyNpc::EnemyOnRaft = true;
    captain->sword->setActive(true);
    cannon->npc->setLocalEulerAngles({0.0f, 40.0f, 0.0f});
  }

  Node& ball(const char* name, const char* tag, const Vec3& at) {
    Node& n = world.createNode(name);
    n.setTag(tag);
    n.setPosition(at);
    n.addComponent<Collider>(ColliderShape::Sphere).setRadius(0.2f);
    n.addComponent<Rigidbody>().setKinematic(true);
    return n;
  }

  void run(float seconds) {
    const int frames = static_cast<int>(std::lround(seconds / kFrame));
    for (int i = 0; i < frames; ++i) world.tick(kFrame);
  }

  platform::NullAudioDevice& audio() { return world.service<platform::AudioSystem>().nullDevice(); }
  // How often a clip was started, on the main source or on the three action sources.
  int played(const std::string& clipName, bool onMain) {
    int n = 0;
    for (const auto& p : audio().played())
      if (p.clip == clipName && (p.source == "mainAudio") == onMain) ++n;
    return n;
  }
  int gruntsPlayed(bool onMain) {
    return played("grunt1", onMain) + played("grunt2", onMain) + played("grunt3", onMain);
  }
  int linesStartingWith(const std::string& prefix) const {
    int n = 0;
    for (const auto& l : log.lines())
      if (l.rfind(prefix, 0) == 0) ++n;
    return n;
  }
  int32_t savedSwordCrewCount() {
    auto saved = platform::saveStore().load("saveData");
    return saved ? saved->at("swordCrewCount").get<int32_t>() : -1;
  }

  // One landing of the captain's blade, ordered by a tap.
  void captainStrikes() {
    ++UIManager::swordHitCnt;
    captain->onAnimationEvent("swordHitMoment");
  }

  platform::World world;
  Spawner* spawner = nullptr;
  UIManager* ui = nullptr;
  Node* vehicle = nullptr;
  Cannon* cannon = nullptr;
  PlayerNpc* captain = nullptr;
  Animator* captainAnim = nullptr;
  AnimationClips soldierClips;
  AnimationClips crewClips;
  int soldierCount = 0;
};

// --- soldiers knocked down ---

TEST_F(DuelTest, PlayersBallKnocksSoldierDownAndPaysOneBanknote) {
  UIManager::totalMoney = 40;
  EnemyNpc& s = soldier(nullptr, {10.0f, 0.0f, 0.0f});
  Node& b = ball("playerBall", "cannonball", {10.0f, 0.1f, 0.0f});
  world.tick(kFrame);

  EXPECT_TRUE(log.contains("Impact enemyNpc enemyNpc_0"));
  EXPECT_TRUE(s.isDead);
  EXPECT_FALSE(s.rb->isKinematic());
  EXPECT_TRUE(isFall(s.animator->currentState()));
  EXPECT_EQ(UIManager::tmpMoney, 1);
  EXPECT_EQ(ui->txtBanknote->text(), "41");
  EXPECT_EQ(gruntsPlayed(false), 1);
  EXPECT_TRUE(b.activeSelf());  // the ball flies on

  platform::RectElement& popup = *ui->popupMoney;
  EXPECT_TRUE(popup.node().activeSelf());
  EXPECT_FLOAT_EQ(popup.anchoredPosition().x, -140.0f);
  EXPECT_NEAR(popup.anchoredPosition().y, -280.0f, 2.0f);  // one frame of the rise
  run(1.1f);
  EXPECT_FLOAT_EQ(popup.anchoredPosition().y, -200.0f);
  EXPECT_FALSE(popup.node().activeSelf());
}

TEST_F(DuelTest, ExplosionForceActsForOneStepAwayFromTheImpact) {
  EnemyNpc& s = soldier(nullptr, {0.0f, 0.0f, 0.0f});
  s.rb->setUseGravity(false);
  s.gotHit({0.0f, 0.0f, 2.0f});
  world.tick(0.02f);
  const Vec3 v = s.rb->velocity();
  // Pushed back from the impact and lifted, by a force over one step: a small change, not the
  // 7 units per second of an impulse.
  EXPECT_LT(v.z, 0.0f);
  EXPECT_GT(v.y, 0.0f);
  EXPECT_LT(glm::length(v), 0.2f);
  EXPECT_GT(glm::length(v), 0.05f);
  world.tick(0.02f);
  EXPECT_EQ(s.rb->velocity(), v);  // no push after that step
}

TEST_F(DuelTest, KnockedDownSoldierFallsThroughTheDeckBelowMinusFour) {
  Node& deck = world.createNode("deck");
  deck.setPosition({0.0f, -0.5f, 0.0f});
  deck.addComponent<Collider>(ColliderShape::Box).setSize({10.0f, 1.0f, 10.0f});
  EnemyNpc& s = soldier(nullptr, {0.0f, 0.3f, 0.0f});
  s.gotHit(s.node().position() + Vec3(0.0f, 0.0f, 1.0f));
  run(1.5f);
  EXPECT_LT(s.node().position().y, -4.0f);
}

TEST_F(DuelTest, BallDoesNotTouchSoldiersDuringDuelNorFallenOnesNorOtherBalls) {
  EnemyNpc& s = soldier(nullptr, {10.0f, 0.0f, 0.0f});
  Collider& playerBall =
      *ball("playerBall", "cannonball", {0.0f, 5.0f, 0.0f}).getComponent<Collider>();
  Collider& enemyBall =
      *ball("enemyBall", "enemycannonball", {5.0f, 5.0f, 0.0f}).getComponent<Collider>();

  EnemyNpc::EnemyOnRaft = true;
  s.onTriggerContact(playerBall);
  EnemyNpc::EnemyOnRaft = false;
  s.onTriggerContact(enemyBall);
  EXPECT_FALSE(s.isDead);
  EXPECT_EQ(UIManager::tmpMoney, 0);

  s.onTriggerContact(playerBall);
  EXPECT_TRUE(s.isDead);
  s.onTriggerContact(playerBall);  // fallen: the ball no longer counts
  EXPECT_EQ(UIManager::tmpMoney, 1);
  EXPECT_EQ(linesStartingWith("Impact enemyNpc "), 1);
}

TEST_F(DuelTest, FallenSoldierHitAgainPaysAgainUnderTheSamePopup) {
  EnemyNpc& s = soldier(nullptr, {0.0f, 0.0f, 0.0f});
  platform::RectElement& popup = *ui->popupMoney;
  s.gotHit({0.0f, 0.0f, 1.0f});
  run(0.5f);
  const float risen = popup.anchoredPosition().y;
  EXPECT_NEAR(risen, -240.0f, 2.0f);

  s.gotHit(s.node().position());
  EXPECT_EQ(UIManager::tmpMoney, 2);
  EXPECT_EQ(ui->txtBanknote->text(), "2");
  EXPECT_FLOAT_EQ(popup.anchoredPosition().y, risen);  // left alone, not restarted
  run(0.6f);
  EXPECT_FALSE(popup.node().activeSelf());

  s.gotHit(s.node().position());  // once hidden, the next fall shows it again
  EXPECT_TRUE(popup.node().activeSelf());
  EXPECT_NEAR(popup.anchoredPosition().y, -280.0f, 0.01f);
  EXPECT_EQ(UIManager::tmpMoney, 3);
}

TEST_F(DuelTest, HitStopsARunInProgress) {
  EnemyNpc& s = soldier(nullptr, {0.0f, 0.0f, 0.0f});
  world.tweens().play(platform::Tween::move(s.node(), {30.0f, 0.0f, 0.0f}, 3.0f));
  run(0.5f);
  ASSERT_TRUE(world.tweens().isTweening(s.node()));
  s.gotHit(s.node().position() + Vec3(0.0f, 0.0f, 1.0f));
  EXPECT_FALSE(world.tweens().isTweening(s.node()));
  const float x = s.node().position().x;
  run(0.5f);
  EXPECT_NEAR(s.node().position().x, x, 0.05f);
}

// --- the captain's hit points ---

TEST_F(DuelTest, CaptainWithTwoHitPointsHitByEnemyBallEndsAtMinusOneAndDiesOnce) {
  PlayerNpc::remainingHp = 2;
  EnemyNpc& standing = boarder(true);
  EnemyNpc& fallen = boarder();
  fallen.gotHit(fallen.node().position());
  const std::string fallenState = fallen.animator->currentState();
  log.clear();

  Node& b = ball("enemyBall", "enemycannonball", captain->node().position());
  b.setEulerAngles({0.0f, 90.0f, 0.0f});
  world.tick(kFrame);

  EXPECT_EQ(PlayerNpc::remainingHp, -1);
  ASSERT_GE(log.lines().size(), 3u);
  EXPECT_EQ(log.lines()[0], "Playernpc enemyBall");
  EXPECT_EQ(log.lines()[1], "Playernpc Impact playerbombed captain");
  EXPECT_EQ(log.lines()[2], "vask end fail ");
  EXPECT_EQ(linesStartingWith("vask end fail "), 1);
  EXPECT_EQ(captainAnim->currentState(), "fall4");
  EXPECT_EQ(standing.animator->currentState(), "idle");
  EXPECT_EQ(fallen.animator->currentState(), fallenState);
  EXPECT_FALSE(b.activeSelf());
  EXPECT_EQ(gruntsPlayed(false), 1);
  EXPECT_EQ(played("explosion1", true) + played("explosion2", true) + played("explosion3", true),
            1);
  platform::ParticleEffect& fx = *spawner->shipExplosionEffect;
  EXPECT_TRUE(fx.isPlaying());
  EXPECT_TRUE(platform::nearlyEqual(fx.node().position(), b.position()));
  const Vec3 facing = glm::normalize(-b.forward() - b.position());
  EXPECT_NEAR(glm::dot(fx.node().forward(), facing), 1.0f, 1e-4f);

  // At 0 or below enemy balls no longer touch him; every contact is still written.
  log.clear();
  Node& again = ball("enemyBall2", "enemycannonball", {5.0f, 5.0f, 5.0f});
  captain->onTriggerContact(*again.getComponent<Collider>());
  EXPECT_EQ(log.lines(), std::vector<std::string>{"Playernpc enemyBall2"});
  EXPECT_EQ(PlayerNpc::remainingHp, -1);
  EXPECT_TRUE(again.activeSelf());
}

TEST_F(DuelTest, CaptainIgnoresThePlayersOwnBallButWritesTheContact) {
  Node& b = ball("playerBall", "cannonball", {5.0f, 5.0f, 5.0f});
  captain->onTriggerContact(*b.getComponent<Collider>());
  EXPECT_EQ(log.lines(), std::vector<std::string>{"Playernpc playerBall"});
  EXPECT_EQ(PlayerNpc::remainingHp, 10);
}

TEST_F(DuelTest, ThreeCannonHitsFromThreeHitPointsKillOnce) {
  PlayerNpc::remainingHp = 3;
  captain->gotHitByCannon();
  captain->gotHitByCannon();
  EXPECT_EQ(linesStartingWith("vask end fail "), 0);
  captain->gotHitByCannon();
  EXPECT_EQ(PlayerNpc::remainingHp, 0);
  EXPECT_EQ(linesStartingWith("vask end fail "), 1);
  captain->gotHitByCannon();
  EXPECT_EQ(linesStartingWith("vask end fail "), 1);
}

// --- blades on the captain and the crew ---

class CrewShield : public DuelTest, public ::testing::WithParamInterface<bool> {};

TEST_P(CrewShield, TwoSwordCrewTakeTheFirstFourBladesAndTheLossesAreSaved) {
  const bool shown = GetParam();
  const Ref<SwordCrew> first = &crew(shown);
  const Ref<SwordCrew> second = &crew(shown);
  EnemyNpc& b = boarder();
  startDuel();

  b.onAnimationEvent("swordHitMoment");
  EXPECT_EQ(first->swordHitCnt, 1);
  EXPECT_FALSE(first->isDead);
  b.onAnimationEvent("swordHitMoment");
  EXPECT_TRUE(first->isDead);
  EXPECT_EQ(first->animator->currentState(), "fall4");
  EXPECT_EQ(Spawner::swordList, std::vector<Ref<SwordCrew>>{second});
  EXPECT_EQ(Spawner::swordCrewCount, 1);
  EXPECT_EQ(savedSwordCrewCount(), 1);

  b.onAnimationEvent("swordHitMoment");
  b.onAnimationEvent("swordHitMoment");
  EXPECT_TRUE(second->isDead);
  EXPECT_TRUE(Spawner::swordList.empty());
  EXPECT_EQ(Spawner::swordCrewCount, 0);
  EXPECT_EQ(savedSwordCrewCount(), 0);
  EXPECT_EQ(PlayerNpc::remainingHp, 10);

  b.onAnimationEvent("swordHitMoment");
  EXPECT_EQ(PlayerNpc::remainingHp, 9);
  EXPECT_EQ(played("swordHit2", false), 5);

  run(1.4f);
  EXPECT_TRUE(first);
  run(0.2f);
  EXPECT_FALSE(first);  // removed 1.5 s after the fall
  EXPECT_FALSE(second);
}

INSTANTIATE_TEST_SUITE_P(HiddenOrCalledIn, CrewShield, ::testing::Values(false, true),
                         ::testing::PrintToStringParamName());

TEST_F(DuelTest, BoardersBladeAfterHeFellStillCostsAHitPointWithoutTheSound) {
  EnemyNpc& b = boarder();
  startDuel();
  b.onAnimationEvent("swordHitMoment");
  EXPECT_EQ(PlayerNpc::remainingHp, 9);
  EXPECT_EQ(played("swordHit2", false), 1);

  b.gotHit(b.node().position());
  b.onAnimationEvent("swordHitMoment");
  EXPECT_EQ(PlayerNpc::remainingHp, 8);
  EXPECT_EQ(played("swordHit2", false), 1);
  b.onAnimationEvent("swordHit");  // the end of his swing does nothing
  EXPECT_EQ(PlayerNpc::remainingHp, 8);
}

TEST_F(DuelTest, BoardersSwingingBladesWearTheCaptainDown) {
  EnemyNpc& b = boarder(true);
  startDuel();
  PlayerNpc::remainingHp = 2;
  run(kSoldierBladeAt / 2.0f + 0.05f);
  EXPECT_EQ(PlayerNpc::remainingHp, 1);
  run(kSoldierSwordLength / 2.0f);
  EXPECT_EQ(PlayerNpc::remainingHp, 0);
  EXPECT_EQ(linesStartingWith("vask end fail "), 1);
  EXPECT_EQ(captainAnim->currentState(), "fall4");
  EXPECT_EQ(b.animator->currentState(), "idle");  // the boarders stop swinging
}

// --- the captain's strikes ---

TEST_F(DuelTest, ThreeQuickTapsGiveThreeStrikesThenIdle) {
  EnemyNpc& b1 = boarder();
  EnemyNpc& b2 = boarder();
  startDuel();
  Spawner::shopTaptaptap = true;

  ui->pointerUp();
  world.tick(kFrame);
  ui->pointerUp();
  ui->pointerUp();
  EXPECT_TRUE(log.contains("pointerUp d 0"));
  EXPECT_TRUE(log.contains("pointerUp d 2"));
  EXPECT_EQ(UIManager::swordHitCnt, 3);
  EXPECT_EQ(captainAnim->currentState(), "sword");

  // The captain's state as each strike lands: he swings on until the third.
  std::vector<std::string> statesAtStrikes;
  for (int frames = 0; linesStartingWith("swordHitMoment ") < 3 && frames < 120; ++frames) {
    const int before = linesStartingWith("swordHitMoment ");
    world.tick(kFrame);
    if (linesStartingWith("swordHitMoment ") > before)
      statesAtStrikes.push_back(captainAnim->currentState());
  }
  EXPECT_EQ(statesAtStrikes, (std::vector<std::string>{"sword", "sword", "idle"}));
  EXPECT_FALSE(Spawner::shopTaptaptap);
  std::vector<std::string> strikes;
  for (const auto& l : log.lines())
    if (l.rfind("swordHitMoment ", 0) == 0) strikes.push_back(l);
  EXPECT_EQ(strikes,
            (std::vector<std::string>{"swordHitMoment 2", "swordHitMoment 1", "swordHitMoment 0"}));
  EXPECT_TRUE(b1.isDead);
  EXPECT_FALSE(b2.isDead);
  EXPECT_EQ(b2.swordHitCnt, 1);
  EXPECT_EQ(UIManager::swordHitNpc.get(), &b2);
  EXPECT_EQ(played("swordHit1", false), 3);
  EXPECT_EQ(gruntsPlayed(true), 1);

  // No fourth swing, and the duel is still on.
  run(1.0f);
  EXPECT_EQ(captainAnim->currentState(), "idle");
  EXPECT_EQ(linesStartingWith("swordHitMoment "), 3);
  EXPECT_TRUE(EnemyNpc::EnemyOnRaft);
}

struct StrikeMix {
  const char* name;
  bool firstByCaptain;
  bool secondByCaptain;
};

void PrintTo(const StrikeMix& c, std::ostream* os) { *os << c.name; }

class BoarderFalls : public DuelTest, public ::testing::WithParamInterface<StrikeMix> {};

TEST_P(BoarderFalls, OnTheSecondStrikeFromCaptainOrCrew) {
  SwordCrew& member = crew(true);
  EnemyNpc& b1 = boarder();
  EnemyNpc& b2 = boarder();
  startDuel();
  auto strike = [&](bool byCaptain) {
    if (byCaptain) {
      captainStrikes();
    } else {
      member.onAnimationEvent("swordHitMoment");
    }
  };

  strike(GetParam().firstByCaptain);
  EXPECT_FALSE(b1.isDead);
  EXPECT_EQ(b1.swordHitCnt, 1);
  EXPECT_EQ(UIManager::tmpMoney, 0);
  strike(GetParam().secondByCaptain);
  EXPECT_TRUE(b1.isDead);
  EXPECT_TRUE(isFall(b1.animator->currentState()));
  EXPECT_EQ(UIManager::tmpMoney, 1);
  EXPECT_EQ(gruntsPlayed(true), 1);
  EXPECT_EQ(b2.swordHitCnt, 0);
  EXPECT_FALSE(b2.isDead);
  EXPECT_TRUE(EnemyNpc::EnemyOnRaft);
}

INSTANTIATE_TEST_SUITE_P(AnyMix, BoarderFalls,
                         ::testing::Values(StrikeMix{"CaptainCaptain", true, true},
                                           StrikeMix{"CrewCrew", false, false},
                                           StrikeMix{"CaptainCrew", true, false},
                                           StrikeMix{"CrewCaptain", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DuelTest, CaptainTurnsToTheNextBoarderWhenTheCrewFelledHisTarget) {
  SwordCrew& member = crew(true);
  EnemyNpc& b1 = boarder();
  EnemyNpc& b2 = boarder();
  startDuel();
  captainStrikes();  // b1 is his target
  ASSERT_EQ(UIManager::swordHitNpc.get(), &b1);
  member.onAnimationEvent("swordHitMoment");
  ASSERT_TRUE(b1.isDead);

  audio().clear();
  captainStrikes();
  EXPECT_EQ(played("swordHit1", false), 0);  // his target had fallen when the blade came down
  EXPECT_EQ(UIManager::swordHitNpc.get(), &b2);
  EXPECT_EQ(b2.swordHitCnt, 1);
}

TEST_F(DuelTest, CaptainWinsTheDuelWhenHisSwingEndsWithNoBoarderStanding) {
  EnemyNpc& b = boarder();
  startDuel();
  spawner->audioSourceAction->setClip(spawner->swordHitClip2);
  spawner->audioSourceAction->play();
  captainAnim->play(EnemyNpc::ANIM_SWORD);
  captainStrikes();
  captain->onAnimationEvent("swordHit");  // b still stands: the duel goes on
  EXPECT_TRUE(EnemyNpc::EnemyOnRaft);
  EXPECT_EQ(captainAnim->currentState(), "idle");

  ++UIManager::swordHitCnt;
  ++UIManager::swordHitCnt;  // one more strike pending than there are boarders
  captain->onAnimationEvent("swordHitMoment");
  ASSERT_TRUE(b.isDead);
  captainAnim->play(EnemyNpc::ANIM_SWORD);
  captain->onAnimationEvent("swordHit");

  EXPECT_FALSE(EnemyNpc::EnemyOnRaft);
  EXPECT_EQ(UIManager::swordHitCnt, 0);
  EXPECT_EQ(captainAnim->currentState(), "idle");
  EXPECT_FALSE(captain->sword->activeSelf());
  EXPECT_EQ(cannon->npc->localRotation(), platform::kIdentity);
  EXPECT_FALSE(spawner->audioSourceAction->isPlaying());
}

TEST_F(DuelTest, CrewSwingEndsTheDuelWhenNoBoarderStandsOrTheCaptainIsDown) {
  SwordCrew& member = crew(true);
  EnemyNpc& b = boarder();
  startDuel();
  member.animator->play(EnemyNpc::ANIM_SWORD);
  member.onAnimationEvent("swordHit");
  EXPECT_TRUE(EnemyNpc::EnemyOnRaft);
  EXPECT_EQ(member.animator->currentState(), "sword");

  PlayerNpc::remainingHp = 0;
  member.onAnimationEvent("swordHit");
  EXPECT_FALSE(EnemyNpc::EnemyOnRaft);
  EXPECT_EQ(member.animator->currentState(), "idle");

  // Boarders all down: the crew's swing ends it too, leaving the captain's sword and pose alone.
  PlayerNpc::remainingHp = 10;
  startDuel();
  captainAnim->play(EnemyNpc::ANIM_SWORD);
  UIManager::swordHitCnt = 3;
  b.gotHit(b.node().position());
  member.animator->play(EnemyNpc::ANIM_SWORD);
  member.onAnimationEvent("swordHit");
  EXPECT_FALSE(EnemyNpc::EnemyOnRaft);
  EXPECT_EQ(UIManager::swordHitCnt, 0);
  EXPECT_EQ(member.animator->currentState(), "idle");
  EXPECT_EQ(captainAnim->currentState(), "sword");
  EXPECT_TRUE(captain->sword->activeSelf());
  EXPECT_EQ(cannon->npc->localRotation(), platform::kIdentity);
}

TEST_F(DuelTest, FallenCrewMemberStrikesNoMore) {
  SwordCrew& member = crew(true);
  EnemyNpc& b = boarder();
  startDuel();
  member.gotHit();
  member.gotHit();
  ASSERT_TRUE(member.isDead);
  audio().clear();
  member.onAnimationEvent("swordHitMoment");
  EXPECT_EQ(b.swordHitCnt, 0);
  EXPECT_TRUE(audio().played().empty());
}

// --- the aiming pose ---

TEST_F(DuelTest, LiftHoldsItsPoseWhileThePlayerAims) {
  captainAnim->play(EnemyNpc::ANIM_LIFT);
  ui->trackMouse = true;
  run(0.3f);
  EXPECT_EQ(captainAnim->speed(), 0.0f);
  EXPECT_NEAR(captainAnim->time(), kLiftPoseAt, 2.0f * kFrame * 2.0f);

  // The release sets the speed back; the rest of the lift plays through.
  ui->trackMouse = false;
  captainAnim->setSpeed(2.0f);
  run(0.4f);
  EXPECT_TRUE(captainAnim->finished());
}

TEST_F(DuelTest, LiftPlaysThroughWithoutAnAim) {
  captainAnim->play(EnemyNpc::ANIM_LIFT);
  run(0.6f);
  EXPECT_EQ(captainAnim->speed(), 2.0f);
  EXPECT_TRUE(captainAnim->finished());
}

// --- the duel's balance with this test's timings ---

// Taps at a steady rate, starting after a moment's reaction, until the duel is decided.
void tapFor(UIManager& ui, platform::World& world, float tapsPerSecond, float seconds) {
  const float interval = 1.0f / tapsPerSecond;
  float untilTap = 0.3f;
  for (float time = 0.0f; time < seconds && EnemyNpc::EnemyOnRaft && PlayerNpc::remainingHp > 0;
       time += kFrame) {
    untilTap -= kFrame;
    if (untilTap <= 0.0f) {
      ui.pointerUp();
      untilTap += interval;
    }
    world.tick(kFrame);
  }
}

// Boarders from one boat take their stance together; the taps only start 0.3 s later (in the
// game they may start during the boarders' landing jump).
TEST_F(DuelTest, SteadyTappingBeatsTenBoardersAtOnce) {
  std::vector<EnemyNpc*> boarders;
  for (int i = 0; i < 10; ++i) boarders.push_back(&boarder(true));
  startDuel();
  tapFor(*ui, world, 4.0f, 20.0f);

  EXPECT_FALSE(EnemyNpc::EnemyOnRaft);
  for (EnemyNpc* b : boarders) EXPECT_TRUE(b->isDead);
  EXPECT_EQ(UIManager::tmpMoney, 10);
  EXPECT_GE(PlayerNpc::remainingHp, 3);
  EXPECT_EQ(captainAnim->currentState(), "idle");
  EXPECT_FALSE(captain->sword->activeSelf());
  EXPECT_EQ(linesStartingWith("vask end fail "), 0);
}

// However fast the taps come, the swing that finds nobody standing ends the duel.
TEST_F(DuelTest, FastTappingStillEndsTheDuel) {
  for (int i = 0; i < 3; ++i) boarder(true);
  startDuel();
  tapFor(*ui, world, 7.0f, 20.0f);
  EXPECT_FALSE(EnemyNpc::EnemyOnRaft);
  EXPECT_EQ(PlayerNpc::remainingHp, 10);
}

TEST_F(DuelTest, SlowTappingLosesToTheSameTen) {
  for (int i = 0; i < 10; ++i) boarder(true);
  startDuel();
  tapFor(*ui, world, 2.0f, 20.0f);
  EXPECT_LE(PlayerNpc::remainingHp, 0);
  EXPECT_EQ(linesStartingWith("vask end fail "), 1);
  EXPECT_TRUE(EnemyNpc::EnemyOnRaft);
}

}  // namespace
}  // namespace game
