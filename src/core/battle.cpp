// Battle start and results: the first accepted press starts the battle; a win shows the success
// panel with the money earned, a loss the fail panel; both are reported to analytics.
#include <algorithm>
#include <string>
#include <vector>

#include "actors/cannon.h"
#include "actors/enemy_npc.h"
#include "actors/ship.h"
#include "core/ui_manager.h"
#include "level/spawner.h"
#include "platform/engine/animator.h"
#include "platform/engine/camera_rig.h"
#include "platform/engine/canvas.h"
#include "platform/engine/log.h"
#include "platform/engine/mesh_renderer.h"
#include "platform/engine/node.h"
#include "platform/engine/particle_effect.h"
#include "platform/engine/random.h"
#include "platform/engine/tween.h"
#include "platform/engine/world.h"
#include "platform/services/analytics.h"

namespace game {

using platform::debugLog;
using platform::Ref;
using platform::Sequence;
using platform::Tween;
using platform::Vec3;

namespace {

const Vec3 kCoastBoat1{44.645f, -2.36f, 74.707f};
const Vec3 kCoastBoat2{29.6f, -2.36f, 93.5f};
const Vec3 kCoastBoat3{55.0f, -2.36f, 114.0f};
constexpr float kRunnerHeight = 2.76f;

// Each bound belongs to the next band: level 9 gives 10 runners, level 10 gives 14, and level 40
// and up gives 34.
int runnerCount(int level) {
  if (level < 10) return 10;
  if (level < 20) return 14;
  if (level < 30) return 19;
  if (level < 40) return 27;
  return 34;
}

// Whole seconds of play since `start` (the world's unscaled time).
int32_t playSecondsSince(const platform::World& world, double start) {
  const double played = std::max(0.0, world.time().unscaledTime - start);
  // The cap is the largest int32_t, which keeps the cast defined; the cast drops the fraction, so
  // 61.9 s is reported as 61.
  return static_cast<int32_t>(std::min(played, 2147483647.0));
}

void reportFinish(platform::World& world, const char* result, int32_t seconds) {
  auto& analytics = world.service<platform::AnalyticsClient>();
  analytics.report("level_finish", {{"level_number", Spawner::currentLevel},
                                    {"level_name", Spawner::currentLevel},
                                    {"result", result},
                                    {"time", seconds}});
  analytics.send();
}

// The fail panel's title names the vehicle that was lost; the panel is authored for the raft.
void nameLostVehicle(platform::RectElement& panel) {
  const char* text = Spawner::currentShipInd == 0 ? "The raft is lost!" : "The ship is lost!";
  // Depth-first search with an explicit stack. It ends at the first node of that name, whether or
  // not the node has a label; if none matches, the panel keeps its authored title.
  std::vector<platform::Node*> open{&panel.node()};
  while (!open.empty()) {
    platform::Node* n = open.back();
    open.pop_back();
    if (n->name() == "playContinueTitle") {
      if (auto* label = n->getComponent<platform::Label>()) label->setText(text);
      return;
    }
    for (platform::Node* c : n->children()) open.push_back(c);
  }
}

}  // namespace

// Runs on each press that pointerDown accepts, not just the first. The screenshot branch comes
// before the startGame test and so is repeated per press, while the battle's own setup below the
// test runs once until setPlayCont clears the flag.
void UIManager::startGameFunc() {
  platform::World& w = world();
  const Ref<UIManager> self(this);
  if (takeScreenshot) {
    takeScreenshotBtn->setActive(true);
    w.tweens().play(Sequence().appendInterval(3.0f).appendCallback(
        platform::bind(self, [](UIManager& ui) { ui.world().setTimeScale(0.0f); })));
  }
  if (startGame) return;
  debugLog("vask start ", Spawner::currentLevel);
  startGame = true;
  debugLog("startGame GO");

  platform::Node& camera = spawner->virtualCamera->node();
  w.tweens().play(Tween::rotate(camera, Spawner::camDestRotation, 1.0f));
  platform::ThirdPersonFollow* follow = spawner->virtualCameraFollow;
  // The tween may outlive the follow component, so both callbacks go through a Ref: once it is
  // gone the getter gives zero and the setter does nothing.
  const Ref<platform::ThirdPersonFollow> followRef(follow);
  w.tweens().play(Tween::value([followRef] { return followRef ? followRef->offset() : Vec3(0); },
                               [followRef](Vec3 v) {
                                 if (followRef) followRef->setOffset(v);
                               },
                               Spawner::currentShipInd == 1 ? Spawner::camShipDestOffset
                                                            : Spawner::camDestOffset,
                               1.5f)
                      .target(camera));

  const bool openSea =
      !Spawner::isCoastLevel() && !Spawner::isInTownLevel() && !Spawner::isGuardCoastLevel();
  platform::Node& vehicle = *spawner->currentCannon->node().parent();
  // The hull's renderer is expected on the vehicle's first child; neither the child nor the
  // renderer is tested, so a ship with index 1 must be built that way.
  if (Spawner::currentShipInd == 1 && openSea) {
    vehicle.child(0).getComponent<platform::MeshRenderer>()->setMaterial(transparentMat);
  }

  // Taken from the same unscaled clock that playSecondsSince reads, so time spent with the time
  // scale at 0 counts as play.
  levelStartPlayTime = w.time().unscaledTime;
  level_time = 0;

  if (!isDebug) {
    auto& analytics = w.service<platform::AnalyticsClient>();
    analytics.report("level_start", {{"level_number", Spawner::currentLevel},
                                     {"level_name", Spawner::currentLevel}});
    analytics.send();
  }

  // The list is made once, from the ships in the level world at this moment; a ship that arrives
  // later gets no rowing boat from this loop. Each wait is drawn separately, so the boats leave at
  // different times. A level reset can remove a ship or the spawner during the wait, hence the two
  // Refs tested in the callback.
  std::vector<Ship*> ships;
  spawner->levelWorld().findComponents(ships);
  const Ref<Spawner> director(spawner);
  for (Ship* ship : ships) {
    const float wait = platform::random().range(2.5f, 5.5f);
    w.tweens().play(
        Sequence().appendInterval(wait).appendCallback([director, shipRef = Ref<Ship>(ship)] {
          if (director && shipRef) director->spawnRowing(*shipRef);
        }));
  }

  if (Spawner::isCoastLevel()) {
    spawner->spawnRowing(kCoastBoat1, 36.0f);
    const int level = Spawner::currentLevel;  // the tests are made now, not when the boats go
    // The intervals add up in one sequence. Level 10 sends just the boat above, level 11 adds a
    // second after 6 s, and level 21 adds a third after 12 s.
    Sequence boats;
    boats.appendInterval(6.0f);
    if (level > 10) {
      boats.appendCallback([director] {
        if (director) director->spawnRowing(kCoastBoat2, 36.0f);
      });
    }
    if (level > 20) {
      boats.appendInterval(6.0f).appendCallback([director] {
        if (director) director->spawnRowing(kCoastBoat3, 39.0f);
      });
    }
    w.tweens().play(std::move(boats));
  } else if (Spawner::isInTownLevel()) {
    const int n = runnerCount(Spawner::currentLevel);
    // The runners are spawned at once but leave one after another, because their waits add up in
    // this single sequence: with 10 runners the last one sets off 1 to 4 s after the start.
    Sequence departures;
    for (int i = 0; i < n; ++i) {
      const Vec3 from = platform::random().range(0, 2) == 0 ? Spawner::inTownEnemySpawn1
                                                            : Spawner::inTownEnemySpawn2;
      EnemyNpc* runner = spawner->spawnEnemyNpc(from);
      // The spread of up to 1.5 in x and z keeps the runners from gathering on one point; the
      // height is fixed.
      const float a = platform::random().range(-1.5f, 1.5f);
      const float b = platform::random().range(-1.5f, 1.5f);
      const Vec3 dest{Spawner::inTownEnemyMove1.x + a, kRunnerHeight,
                      Spawner::inTownEnemyMove1.z + b};
      // Animation and facing are set at the spawn, so the move is all that is left to start when a
      // runner's turn comes.
      runner->animator->play(EnemyNpc::ANIM_RUN);
      runner->node().lookAt(dest);
      // A runner destroyed by a level reset before its turn is simply not moved.
      departures.appendInterval(platform::random().range(0.1f, 0.4f))
          .appendCallback([director, runnerRef = Ref<EnemyNpc>(runner), dest] {
            EnemyNpc* r = runnerRef.get();
            if (!r) return;
            r->world().tweens().play(
                Tween::move(r->node(), dest, 2.0f).onComplete([director, runnerRef] {
                  // The runner can be destroyed during the 2 s move as well, so both Refs are
                  // tested again before he is sent on to the player.
                  if (director && runnerRef) director->runToPlayer(*runnerRef);
                }));
          });
    }
    w.tweens().play(std::move(departures));
  }

  shop1Btn->setActive(false);
  prevBtn->setActive(false);
  nextBtn->setActive(false);
  hand->node().setActive(false);
}

// Decides what follows a win. On the open sea a ship with a higher index than the player's leads
// to the offer to change ships, and the success panel is not opened from here; an equal or lower
// index, no ship at all, or a level on land or coast goes straight to setPlayRes().
void UIManager::initEndGame() {
  const bool openSea =
      !Spawner::isCoastLevel() && !Spawner::isInTownLevel() && !Spawner::isGuardCoastLevel();
  if (openSea) {
    Ship* biggest = spawner->getBiggestShip();
    if (biggest && biggest->shipInd > Spawner::currentShipInd) {
      spawner->askChangeShip();
      return;
    }
  }
  setPlayRes();
}

void UIManager::setPlayRes() {
  // Win and loss exclude each other through the other's panel: with the fail panel up, this
  // returns before the sound, the confetti and the report.
  if (playContinue->node().activeSelf()) return;
  debugLog("vask end success ");
  Spawner::shopTaptaptap = false;
  spawner->playSound2(spawner->successClip);
  for (platform::ParticleEffect* e :
       {endingConfetti1, endingConfetti2, endingConfetti3, endingConfetti4})
    e->play();
  // The amount is written now, a second before the panel appears, so the panel shows the money as
  // it stood at the win.
  txtBanknoteInSuccess->setText(std::to_string(tmpMoney));
  world().tweens().play(Sequence().appendInterval(1.0f).appendCallback(platform::bind(
      Ref<UIManager>(this), [](UIManager& ui) { ui.playResult->node().setActive(true); })));
  // Measured here rather than in the callback above, so the panel's delay is not counted as play.
  level_time = playSecondsSince(world(), levelStartPlayTime);
  debugLog("level_time win ", level_time);
  if (!isDebug) reportFinish(world(), "win", level_time);
}

void UIManager::setPlayCont() {
  if (playResult->node().activeSelf()) return;
  debugLog("vask end fail ");
  Spawner::shopTaptaptap = false;
  // The hint goes dark with the captain; a label lit when he fell would otherwise stay up over
  // him until its blink ran out. Its pending blink then finds the hint stopped.
  tapTxt1->node().setActive(false);
  tapTxt2->node().setActive(false);
  // Lets the next accepted press run the full start again; BattleFeed also takes this change as
  // the end of the battle.
  startGame = false;

  // Undoes the camera move of startGameFunc with the same durations, 1 s for the rotation and 1.5
  // s for the offset. The way back has one offset for both vehicles, while the way out chose it by
  // ship index.
  platform::Node& camera = spawner->virtualCamera->node();
  world().tweens().play(Tween::rotate(camera, Spawner::camStartRotation, 1.0f));
  const Ref<platform::ThirdPersonFollow> followRef(spawner->virtualCameraFollow);
  world().tweens().play(
      Tween::value([followRef] { return followRef ? followRef->offset() : Vec3(0); },
                   [followRef](Vec3 v) {
                     if (followRef) followRef->setOffset(v);
                   },
                   Spawner::camStartOffset, 1.5f)
          .target(camera));

  failedTxt->node().setLocalScale(Vec3(1.0f));
  // The sound plays 1 s after the loss and the panel follows at 3 s. The title is set just before
  // the panel is shown, from the ship index at that moment.
  const Ref<UIManager> self(this);
  world().tweens().play(
      Sequence()
          .appendInterval(1.0f)
          .appendCallback(platform::bind(
              self, [](UIManager& ui) { ui.spawner->playSound(ui.spawner->failedLvlClip); }))
          .appendInterval(2.0f)
          .appendCallback(platform::bind(self, [](UIManager& ui) {
            nameLostVehicle(*ui.playContinue);
            ui.playContinue->node().setActive(true);
          })));
  level_time = playSecondsSince(world(), levelStartPlayTime);
  debugLog("level_time lose ", level_time);
  if (!isDebug) reportFinish(world(), "lose", level_time);
}

// Hides the praise once 1700 ms have passed since successTxtTime. If the stamp has been renewed in
// the meantime, say 1000 ms ago, the picture stays and a later call has to hide it. The clock is
// UTC, so the game's time scale has no effect on it.
void UIManager::checkSuccessImgState() {
  const auto sinceLastKill = world().clock().nowUtc() - successTxtTime;
  if (sinceLastKill.wholeMilliseconds() >= 1700) successImg->node().setActive(false);
}

void UIManager::moveEmojiImg(platform::RectElement& img) {
  // Both anchors go to the parent's top left corner first, because the tween's target is measured
  // from them: 310 to the right and 130 down, whatever the parent's size. The local position is
  // kept, so the picture does not jump before it flies.
  img.setAnchorsKeepingLocalPosition({0.0f, 1.0f}, {0.0f, 1.0f});
  world().tweens().play(platform::anchoredPositionTween(img, {310.0f, -130.0f}, 1.0f));
}

}  // namespace game
