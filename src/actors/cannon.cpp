// The player's cannon: firing the one reusable ball, rocking the raft, putting the ball back,
// and the loss after three hits, the kill praise and the money popup.
#include "actors/cannon.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/game_state.h"
#include "core/ui_manager.h"
#include "level/spawner.h"
#include "platform/engine/camera_rig.h"
#include "platform/engine/canvas.h"
#include "platform/engine/clock.h"
#include "platform/engine/log.h"
#include "platform/engine/math.h"
#include "platform/engine/node.h"
#include "platform/engine/particle_effect.h"
#include "platform/engine/random.h"
#include "platform/engine/ref.h"
#include "platform/engine/tween.h"
#include "platform/engine/world.h"
#include "platform/physics/physics.h"

namespace game {

using platform::Ref;
using platform::Sequence;
using platform::Tween;
using platform::Vec2;
using platform::Vec3;

namespace {

// The rocking after a shot: roll targets in degrees, durations in parts of rotateRaftTime.
struct RockStep {
  float roll;
  float share;
};
constexpr std::array<RockStep, 4> kRocking{
    {{-5.0f, 0.5f}, {3.5f, 1.0f}, {-2.2f, 1.0f}, {0.0f, 0.5f}}};

constexpr int kHitsToLose = 3;
constexpr float kFailCaptionDelay = 1.0f;
constexpr float kFailCaptionGrowTime = 1.0f;
constexpr float kFailLevelDelay = 3.0f;  // the caption's second plus two more
constexpr float kCameraTurnTime = 1.0f;
constexpr float kCameraOffsetTime = 1.5f;

constexpr int64_t kPraiseWindowMs = 2000;
constexpr float kPraiseCheckDelay = 2.0f;

const Vec2 kTopRight{1.0f, 1.0f};
const Vec2 kCentre{0.5f, 0.5f};
const Vec2 kPopupCorner{-240.0f, -160.0f};
constexpr float kPopupFlightTime = 0.8f;

using Sprites = std::vector<std::shared_ptr<const platform::Sprite>>;

// The praise for a kill count; none from the ninth kill on.
const Sprites* praiseFor(int32_t kills, const UIManager& ui) {
  if (kills >= 1 && kills <= 3) return &ui.successTxtGood;
  if (kills >= 4 && kills <= 6) return &ui.successTxtAwesome;
  if (kills == 7 || kills == 8) return &ui.successTxtPerfect;
  return nullptr;
}

}  // namespace

void Cannon::fire() {
  if (isFired) return;
  platform::debugLog("firecannon ");
  isFired = true;

  platform::Node& ball = *spawner->currentCannonball;
  ball.setParent(nullptr, true);
  auto& body = *ball.getComponent<platform::Rigidbody>();
  body.setKinematic(false);
  // Mass 1 and no drag: the ball leaves at exactly the speed the aim preview assumed.
  body.addForce(spawner->trajectoryForce * ball.forward(), platform::ForceMode::Impulse);

  spawner->cannonballSmokeEffect->play();
  spawner->cannonMuzzleEffect->play();

  // Only the raft rocks under the recoil; the ship and the town stand stay put.
  platform::Node& vehicle = *node().parent();
  if (vehicle.name().find("Raft") != std::string::npos) rockVehicle(vehicle, 0);

  spawner->playSound(spawner->cannonClip);
}

void Cannon::rotateRaft2() { rockVehicle(*node().parent(), 1); }
void Cannon::rotateRaft3() { rockVehicle(*node().parent(), 2); }
void Cannon::rotateRaft4() { rockVehicle(*node().parent(), 3); }

void Cannon::rockVehicle(platform::Node& vehicle, int step) {
  const RockStep& s = kRocking[static_cast<size_t>(step)];
  const float yaw = vehicle.eulerAngles().y;
  Tween tween = Tween::rotate(vehicle, Vec3(0.0f, yaw, s.roll), rotateRaftTime * s.share);
  // Nothing stops a chain: a second shot simply runs a second one on the same node.
  if (step + 1 < static_cast<int>(kRocking.size())) {
    tween.onComplete([self = Ref<Cannon>(this), raft = platform::NodeRef(vehicle), step] {
      Cannon* c = self.get();
      platform::Node* n = raft.get();
      if (c && n) c->rockVehicle(*n, step + 1);
    });
  }
  world().tweens().play(std::move(tween));
}

void Cannon::resetCannon() {
  hitCnt = 0;
  spawner->cannonballSmokeEffect->stop();
  spawner->cannonMuzzleEffect->stop();

  platform::Node& ball = *spawner->currentCannonball;
  ball.setParent(&node(), true);
  ball.getComponent<platform::Rigidbody>()->setKinematic(true);
  ball.setLocalPosition(Spawner::cannonballStartOffset);
  ball.setLocalRotation(Spawner::cannonballStartRotation);
  isFired = false;
}

void Cannon::gotHit() {
  ++hitCnt;
  // The third hit since the last reset loses; later ones wait for the reset that clears the count.
  if (hitCnt != kHitsToLose || !playerControlled) return;

  UIManager::startGame = false;
  platform::World& w = world();

  platform::Node& camera = spawner->virtualCamera->node();
  w.tweens().play(Tween::rotate(camera, Spawner::camStartRotation, kCameraTurnTime));
  const Ref<platform::ThirdPersonFollow> follow(spawner->virtualCameraFollow);
  w.tweens().play(
      Tween::value([follow] { return follow ? follow->offset() : Spawner::camStartOffset; },
                   [follow](Vec3 v) {
                     if (follow) follow->setOffset(v);
                   },
                   Spawner::camStartOffset, kCameraOffsetTime)
          .target(camera));  // stopped with the camera's other tweens

  UIManager& ui = *spawner->uiManager;
  ui.failedTxt->node().setLocalScale(Vec3(1.0f));
  const Ref<UIManager> uiRef(ui);
  const Ref<Spawner> spawnerRef(spawner);
  w.tweens().play(
      Sequence()
          .insertCallback(
              kFailCaptionDelay,
              platform::bind(uiRef, [](UIManager& u) { u.failedTxt->node().setActive(true); }))
          // The caption keeps growing while the sequence goes on.
          .insert(kFailCaptionDelay,
                  Tween::localScale(ui.failedTxt->node(), Vec3(1.5f), kFailCaptionGrowTime))
          .insertCallback(
              kFailCaptionDelay,
              platform::bind(spawnerRef, [](Spawner& s) { s.playSound(s.failedLvlClip); }))
          .insertCallback(kFailLevelDelay,
                          platform::bind(uiRef, [](UIManager& u) { u.failLevel(); })));
}

void Cannon::killNpc(EnemyNpc* /*p*/) {
  ++killCnt;
  UIManager& ui = *spawner->uiManager;
  const platform::DateTime now = world().clock().nowUtc();

  // Kills in quick succession share one praise; each of them restarts the window.
  if ((now - ui.successTxtTime).wholeMilliseconds() >= kPraiseWindowMs) {
    const Sprites* praise = praiseFor(killCnt, ui);
    if (praise && !praise->empty()) {
      const int pick = praiseLooks.range(0, static_cast<int>(praise->size()));
      ui.successImg->sprite = (*praise)[static_cast<size_t>(pick)];
      ui.successImg->node().setActive(true);
    }
  }
  ui.successTxtTime = now;

  world().tweens().play(Sequence()
                            .appendInterval(kPraiseCheckDelay)
                            .appendCallback(platform::bind(Ref<UIManager>(ui), [](UIManager& u) {
                              u.checkSuccessImgState();
                            })));
}

void Cannon::dragPopupMoneyTopRight() {
  platform::RectElement& popup = *spawner->uiManager->popupMoney;
  // Re-anchored where it stands, so that it does not jump before it flies.
  popup.setAnchorsKeepingLocalPosition(kTopRight, kTopRight);
  // The start is taken now, not on the tween's first update: the popup's rise, played before
  // the flight, still writes its height (against the old anchors) first in every update.
  const Vec2 from = popup.anchoredPosition();
  const Ref<platform::RectElement> element(popup);
  world().tweens().play(Tween::value([from] { return from; },
                                     [element](Vec2 v) {
                                       if (platform::RectElement* e = element.get())
                                         e->setAnchoredPosition(v);
                                     },
                                     kPopupCorner, kPopupFlightTime)
                            .target(popup.node())
                            .onComplete(platform::bind(Ref<Cannon>(this),
                                                       [](Cannon& c) { c.resetPopupMoneyPos(); })));
}

void Cannon::resetPopupMoneyPos() {
  UIManager& ui = *spawner->uiManager;
  ui.txtBanknote->setText(
      std::to_string(saturatingAdd(UIManager::totalMoney, UIManager::tmpMoney)));
  platform::RectElement& popup = *ui.popupMoney;
  popup.node().setActive(false);
  popup.setAnchors(kCentre, kCentre);
  popup.setLocalPosition(Vec3(0.0f));
}

}  // namespace game
