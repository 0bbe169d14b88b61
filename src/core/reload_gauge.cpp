// The cannon's reload ring: filling while the ball is out, a pop and a click when it is back, a
// shake and a knock for a touch that comes too soon.
#include "core/reload_gauge.h"

#include <algorithm>
#include <cmath>

#include "actors/cannon.h"
#include "actors/enemy_npc.h"
#include "actors/player_npc.h"
#include "core/after_camera.h"
#include "core/ui_manager.h"
#include "level/spawner.h"
#include "platform/engine/audio.h"
#include "platform/engine/camera_rig.h"
#include "platform/engine/canvas.h"
#include "platform/engine/motion_settings.h"
#include "platform/engine/node.h"
#include "platform/engine/view.h"
#include "platform/engine/world.h"

namespace game {

using platform::Vec2;
using platform::Vec3;
using platform::Vec4;

namespace {
constexpr float kShakeHz = 22.0f;
constexpr float kTwoPi = 6.28318530718f;
}  // namespace

void ReloadGauge::onBegin() {
  if (readySource) readySource->setClip(readyClip);
  if (refuseSource) refuseSource->setClip(refuseClip);
  // Taken from the cannon so that a ball already out is not mistaken for a new shot in the first
  // update.
  wasFired_ = spawner->currentCannon->isFired;
  // afterCamera places the ring from the camera rig's state, hence the registration here in place
  // of an ordinary frame method.
  runAfterCamera(*this, &ReloadGauge::afterCamera);
}

bool ReloadGauge::shown() const { return ring && ring->activeInHierarchy(); }

bool ReloadGauge::inPlay() const {
  return UIManager::startGame && !UIManager::endLevel && !UIManager::haltUIManager &&
         PlayerNpc::remainingHp > 0 && !EnemyNpc::EnemyOnRaft && spawner->virtualCamera &&
         spawner->virtualCamera->node().activeSelf();
}

// Only leaves a note; afterCamera answers it. Several early touches before that give one knock.
void ReloadGauge::noteTouch() {
  // The game takes the touch as an aim or a shot; with the ball out it cannot act on it.
  if (!spawner->currentCannon->isFired) return;
  if (UIManager::haltUIManager || UIManager::endLevel || EnemyNpc::EnemyOnRaft ||
      Spawner::cannonCrewCamInd != 0 || !spawner->virtualCamera ||
      !spawner->virtualCamera->node().activeSelf())
    return;
  pendingRefusal_ = true;
}

// Turns changes of isFired into the ring's states: out, just back, or hidden. Then it places and
// colours the ring, and last lets the pop and the shake decay.
void ReloadGauge::afterCamera() {
  const float dt = world().time().unscaledDeltaTime;
  const bool fired = spawner->currentCannon->isFired;
  const bool playing = inPlay();

  if (fired && !wasFired_) elapsed_ = 0.0f;
  if (fired) {
    // The filling follows game time, so it slows or stops with the ball's flight, while pop and
    // shake use unscaled time. The cap keeps a long flight from showing a full ring before the
    // ball is back.
    elapsed_ += world().time().deltaTime;
    fill_ = std::min(elapsed_ / kTypicalFlightSeconds, kMostBeforeReady);
  }
  if (!fired && wasFired_) {
    fill_ = 1.0f;
    // A ball that comes back out of play, for instance once loadLevel has cleared startGame, gives
    // no pop and no click.
    if (playing) {
      pop_ = 1.0f;
      ++readyClicks_;
      if (readySource) readySource->play();
    }
  }
  // Must follow both comparisons above, which need the value of the previous update.
  wasFired_ = fired;

  if (pendingRefusal_) {
    pendingRefusal_ = false;
    refusal_ = 1.0f;
    // Restarting the clock makes the sine begin at zero, so the ring does not jump sideways at the
    // touch.
    shakeClock_ = 0.0f;
    ++refusals_;
    if (refuseSource) refuseSource->play();
  }

  // The ring outlives the flight until the pop has faded, then hides.
  const bool show = playing && (fired || pop_ > 0.0f);
  if (ring && ring->activeSelf() != show) ring->setActive(show);
  if (show && ring) {
    const auto* rig = world().findService<platform::CameraRig>();
    const Vec2 size = canvas ? canvas->referenceSize : Vec2(1080.0f, 1920.0f);
    // The place used when there is no rig or the muzzle is behind the camera: (540, 576) on a 1080
    // by 1920 canvas.
    Vec2 at = size * Vec2(0.5f, 0.3f);
    if (rig) {
      // Over the muzzle, where the aim line starts.
      const Vec3 muzzle =
          spawner->currentCannon->node().transformPoint(Spawner::cannonballStartOffset);
      const platform::ViewPoint p = platform::projectToCanvas(rig->state(), size, muzzle);
      if (p.inFront) at = p.canvas + Vec2(0.0f, kRingLift);
    }
    // Clamped before the shake is added, so the shake still shows when the ring sits at the
    // margin.
    at = glm::clamp(at, Vec2(kEdgeMargin), size - Vec2(kEdgeMargin));
    const bool calm = platform::motionReduced(world());
    if (refusal_ > 0.0f && !calm)
      at.x += kShakePixels * refusal_ * std::sin(kTwoPi * kShakeHz * shakeClock_);
    ringRect->setAnchoredPosition(at);

    const float shownFill = fired ? fill_ : 1.0f;
    // Rounds to the nearest drawn step. Index kFillSteps is the full ring, so fills must hold
    // kFillSteps + 1 sprites.
    const auto step = static_cast<size_t>(std::lround(shownFill * kFillSteps));
    fillImage->sprite = fills[std::min(step, kFillSteps)];
    Vec4 colour = fired ? loadingColour : readyColour;
    colour = glm::mix(colour, refuseColour, refusal_);
    const float fade = fired ? 1.0f : pop_;
    colour.w *= fade;
    fillImage->color = colour;
    track->color.w = 0.75f * fade;
    // As pop_ falls from 1 to 0 the ring grows from 1 to 1 + kPopGrowth while its opacity sinks to
    // nothing.
    const float grow = fired ? 1.0f : 1.0f + kPopGrowth * (1.0f - pop_);
    ring->setLocalScale({grow, grow, 1.0f});
  }

  // Lowered after drawing, so the first frame of a pop or a refusal shows at full strength.
  pop_ = std::max(0.0f, pop_ - dt / kPopSeconds);
  refusal_ = std::max(0.0f, refusal_ - dt / kRefuseSeconds);
  shakeClock_ += dt;
}

}  // namespace game
