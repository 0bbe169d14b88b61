// The play screen's teaching and feedback layer: the first level's drag hint, the first
// boarding's caption, the captain's hit points, the splash of a missed ball and the blasts' shake.
#include "core/hud.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "actors/cannon.h"
#include "actors/enemy_npc.h"
#include "actors/player_npc.h"
#include "control/camera_shake.h"
#include "core/ui_manager.h"
#include "level/spawner.h"
#include "platform/engine/audio.h"
#include "platform/engine/camera_rig.h"
#include "platform/engine/canvas.h"
#include "platform/engine/motion_settings.h"
#include "platform/engine/node.h"
#include "platform/engine/particle_effect.h"
#include "platform/engine/world.h"

namespace game {

using platform::Vec2;
using platform::Vec3;
using platform::Vec4;

namespace {

// The drag hint's cycle, in seconds from its start: the hand appears on the cannon, presses,
// drags up, lets go and fades; the rest of the cycle it is away.
constexpr float kAppearEnd = 0.25f;
constexpr float kPressEnd = 0.45f;
constexpr float kDragEnd = 1.35f;
constexpr float kLetGoEnd = 1.55f;
constexpr float kHandGoneAt = 1.95f;
// The hand keeps this scale through the whole drag. The press shrinks to it and the release grows
// from it, so the size never jumps between phases.
constexpr float kPressedScale = 0.86f;

const Vec4 kHpGood{0.35f, 0.78f, 0.32f, 1.0f};
const Vec4 kHpLow{0.96f, 0.62f, 0.16f, 1.0f};
const Vec4 kHpCritical{0.9f, 0.2f, 0.18f, 1.0f};
constexpr float kLagShrinkPerSecond = 1.6f;  // of the whole bar
constexpr float kPanelPulse = 0.14f;

// Maps t linearly onto 0..1 between from and to and holds it at the ends: phase(0.9, 0.45, 1.35)
// is 0.5. The two bounds must differ, or the division has no meaning.
float phase(float t, float from, float to) {
  return std::clamp((t - from) / (to - from), 0.0f, 1.0f);
}
// Ease-in and ease-out with zero slope at both ends. It expects u in 0..1, which phase guarantees.
float smooth(float u) { return u * u * (3.0f - 2.0f * u); }
// Moves by at most step and never past the target, so a fade lands exactly on 0 or 1 and the tests
// against 0 come true.
float approach(float value, float target, float step) {
  return value < target ? std::min(target, value + step) : std::max(target, value - step);
}
void setScale(platform::Node& n, float s) { n.setLocalScale({s, s, 1.0f}); }

}  // namespace

void Hud::onBegin() {
  // Blasts before the first frame are not the player's to feel.
  if (spawner->shipExplosionEffect) shipBlasts_ = spawner->shipExplosionEffect->plays();
  if (spawner->rowingExplosionEffect) boatBlasts_ = spawner->rowingExplosionEffect->plays();
  if (splashSource) splashSource->setClip(splashClip);
}

void Hud::onLateFrame() {
  const float dt = world().time().unscaledDeltaTime;
  updateDragHint(dt);
  updateTapCaption(dt);
  updateHitPoints(dt);
  watchBall();
  watchBlasts();
}

bool Hud::dragHintShown() const { return dragHint && dragHint->activeInHierarchy(); }

bool Hud::tapCaptionShown() const { return tapCaption && tapCaption->activeInHierarchy(); }

// Fades one opacity towards wanted or away from it, and moves the hand along its cycle for as long
// as anything of the hint is visible.
void Hud::updateDragHint(float dt) {
  // Latched because loadLevel sets startGame back to false; testing the flag alone would bring the
  // hint back on a replay.
  if (UIManager::startGame) pressedOnce_ = true;
  const bool atSea = spawner->virtualCamera->node().activeSelf();
  const bool wanted = !pressedOnce_ && Spawner::currentLevel == 1 && uiManager->levelLoaded &&
                      atSea && !UIManager::haltUIManager && !UIManager::endLevel;
  hintOpacity_ = approach(hintOpacity_, wanted ? 1.0f : 0.0f, dt / kFadeSeconds);
  // The group is switched off only when the fade has run out. Resetting the clock makes the next
  // showing start with the hand appearing, not in mid-drag.
  if (hintOpacity_ <= 0.0f) {
    if (dragHint->activeSelf()) dragHint->setActive(false);
    handClock_ = 0.0f;
    return;
  }
  if (!dragHint->activeSelf()) dragHint->setActive(true);

  handClock_ = std::fmod(handClock_ + dt, kHandCycleSeconds);
  const float t = handClock_;
  float scale = kPressedScale;
  float handAlpha = 1.0f;
  Vec2 at = dragFrom;
  if (t < kAppearEnd) {
    // Opacity goes from 0 to 1 while the scale settles from 1.1 to 1.0, the value the press starts
    // from.
    handAlpha = phase(t, 0.0f, kAppearEnd);
    scale = 1.1f - 0.1f * handAlpha;
  } else if (t < kPressEnd) {
    scale = 1.0f - (1.0f - kPressedScale) * smooth(phase(t, kAppearEnd, kPressEnd));
  } else if (t < kDragEnd) {
    at = glm::mix(dragFrom, dragTo, smooth(phase(t, kPressEnd, kDragEnd)));
  } else {
    at = dragTo;
    scale = kPressedScale + (1.05f - kPressedScale) * smooth(phase(t, kDragEnd, kLetGoEnd));
    // The hand fades from 1.55 s to 1.95 s; after that phase stays at 1, so the hand is invisible
    // until the clock wraps at 2.4 s.
    handAlpha = 1.0f - phase(t, kLetGoEnd, kHandGoneAt);
  }
  dragHand->setAnchoredPosition(at);
  setScale(dragHand->node(), scale);
  dragHandImage->color = Vec4(1.0f, 1.0f, 1.0f, handAlpha * hintOpacity_);
  dragCaptionPanel->color.w = hintOpacity_ * 0.9f;
  // The label's own colour is read back so that only its opacity changes.
  Vec4 text = dragCaption->color();
  text.w = hintOpacity_;
  dragCaption->setColor(text);
}

void Hud::updateTapCaption(float dt) {
  const bool duel = EnemyNpc::EnemyOnRaft && Spawner::shopTaptaptap && UIManager::startGame;
  // The used flag is set at the first duel and not cleared here, so later duels pass this by.
  if (!tapCaptionUsed_ && duel) {
    tapCaptionUsed_ = true;
    tapCaptionOn_ = true;
    tapCaptionAge_ = 0.0f;
  }
  if (tapCaptionOn_) {
    tapCaptionAge_ += dt;
    // Only the switch goes off here; the opacity below still fades out. The age stops with it, so
    // the pulse holds its last size during the fade.
    if (!duel || tapCaptionAge_ >= kTapCaptionSeconds) tapCaptionOn_ = false;
  }
  tapOpacity_ = approach(tapOpacity_, tapCaptionOn_ ? 1.0f : 0.0f, dt / kFadeSeconds);
  const bool show = tapOpacity_ > 0.0f;
  if (tapCaption->activeSelf() != show) tapCaption->setActive(show);
  if (!show) return;
  tapCaptionPanel->color.w = tapOpacity_ * 0.9f;
  Vec4 text = tapCaptionLabel->color();
  text.w = tapOpacity_;
  tapCaptionLabel->setColor(text);
  setScale(*tapCaption, platform::motionReduced(world())
                            ? 1.0f
                            : 1.0f + 0.04f * std::sin(tapCaptionAge_ * 9.0f));
}

// Compares the captain's hit points with those of the last frame to start the hit effects, then
// draws the bar and lets the effects decay. It runs in full even while the panel is hidden, so the
// bar is up to date when it returns.
void Hud::updateHitPoints(float dt) {
  // At least 1, since the fraction divides by it.
  const int maxHp = std::max(1, PlayerNpc::maxHp);
  const int hp = std::clamp(PlayerNpc::remainingHp, 0, maxHp);
  const float fraction = static_cast<float>(hp) / static_cast<float>(maxHp);
  // shownHp_ is -1 before the first frame, which therefore counts as a refill and does not flash.
  if (shownHp_ < 0 || hp > shownHp_) {
    lagFraction_ = fraction;  // a refill shows at once
    lagHold_ = 0.0f;
  } else if (hp < shownHp_) {
    const int lost = shownHp_ - hp;
    flash_ = 1.0f;
    // One point lost gives 0.6, two give 0.75, and four or more reach the cap of 1. The max keeps
    // a weaker second hit from dimming an edge still bright from the first.
    edge_ = std::max(edge_, std::min(1.0f, 0.45f + 0.15f * static_cast<float>(lost)));
    // Each hit restarts the hold while lagFraction_ stays where it is, so quick hits in a row
    // gather into one band.
    lagHold_ = kLagHoldSeconds;
  }
  if (hp != shownHp_ || maxHp != shownMax_) {
    hpText->setText(std::to_string(hp) + "/" + std::to_string(maxHp));
    shownMax_ = maxHp;
  }
  shownHp_ = hp;

  if (lagHold_ > 0.0f)
    lagHold_ = std::max(0.0f, lagHold_ - dt);
  else
    lagFraction_ = std::max(fraction, lagFraction_ - dt * kLagShrinkPerSecond);
  const float height = hpFill->sizeDelta().y;
  hpFill->setSizeDelta({hpTroughWidth * fraction, height});
  hpLag->setSizeDelta({hpTroughWidth * lagFraction_, height});
  // The bounds are strict: 5 of 10 is already low, and 2 of 8 is already critical. A fresh flash
  // turns the fill fully white, then gives way to this colour.
  const Vec4 base = fraction > 0.5f ? kHpGood : fraction > 0.25f ? kHpLow : kHpCritical;
  hpFillImage->color = glm::mix(base, Vec4(1.0f), flash_);
  setScale(hpPanel->node(), platform::motionReduced(world()) ? 1.0f : 1.0f + kPanelPulse * flash_);

  const bool atSea = spawner->virtualCamera->node().activeSelf();
  const bool hudShown = uiManager->txtLevel->node().parent()->activeInHierarchy();
  const bool showPanel = atSea && hudShown;
  if (hpPanel->node().activeSelf() != showPanel) hpPanel->node().setActive(showPanel);

  const bool showEdge = edge_ > 0.0f;
  if (hitEdge->node().activeSelf() != showEdge) hitEdge->node().setActive(showEdge);
  hitEdge->color.w = edge_;

  // The decay comes after drawing, so the frame of the hit shows the flash and the edge at full
  // strength.
  flash_ = std::max(0.0f, flash_ - dt / kFlashSeconds);
  edge_ = std::max(0.0f, edge_ - dt / kEdgeSeconds);
}

// Finds a miss by comparing the ball's height in this frame and the last one.
void Hud::watchBall() {
  const bool fired = spawner->currentCannon->isFired;
  const Vec3 at = spawner->currentCannonball->position();
  // The ball must be out in both frames, so its jump between rest and flight is not taken for a
  // fall. The height tests also make the divisor below positive: a fall from 3 to -1 through water
  // at 0 gives k = 0.75.
  if (fired && ballWasFired_ && ballWas_.y >= waterHeight && at.y < waterHeight) {
    // Where the path between the last two frames crossed the surface.
    const float k = (ballWas_.y - waterHeight) / (ballWas_.y - at.y);
    Vec3 hit = ballWas_ + (at - ballWas_) * k;
    hit.y = waterHeight;
    missSplash->node().setPosition(hit);
    missSplash->play();
    splashSource->play();
  }
  ballWasFired_ = fired;
  ballWas_ = at;
}

// Compares play counts instead of asking whether an effect is running, so a replay of a running
// effect is noticed too. Several plays of one effect between two frames give one kick.
void Hud::watchBlasts() {
  if (const auto* e = spawner->shipExplosionEffect; e && e->plays() != shipBlasts_) {
    shipBlasts_ = e->plays();
    kickFor(*e);
  }
  if (const auto* e = spawner->rowingExplosionEffect; e && e->plays() != boatBlasts_) {
    boatBlasts_ = e->plays();
    kickFor(*e);
  }
}

void Hud::kickFor(const platform::ParticleEffect& blast) {
  if (!shake) return;
  float falloff = 1.0f;
  if (const auto* rig = world().findService<platform::CameraRig>()) {
    // With nearBlastDistance 10, a blast at 20 counts half, and from 40 on it stays at a quarter.
    // The lower bound on d avoids dividing by zero when the camera sits in the blast; without a
    // camera rig the kick is not reduced.
    const float d = platform::distance(rig->state().position, blast.node().position());
    falloff = std::clamp(nearBlastDistance / std::max(d, 0.01f), 0.25f, 1.0f);
  }
  shake->kick(blast.description().size / fullBlastSize * falloff);
}

}  // namespace game
