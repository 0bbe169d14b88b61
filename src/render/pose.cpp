/*
 * Turns an animation state and a clip time into a body transform and limb rotations by formula,
 * with no keyframes. figurePose looks the state up in the table of motions, reduces the time to a
 * fraction u of the clip, and one branch per motion builds the pose from sines and eased ramps of
 * u. currentClip finds the clip that supplies the length, the looping and the events. Limbs a
 * branch does not set keep their identity rotation.
 */
#include "render/pose.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

namespace render {

namespace {

using platform::FigureMotion;
using platform::Quat;
using platform::Vec3;

constexpr float kTau = 6.2831853f;

Quat rx(float deg) { return glm::angleAxis(glm::radians(deg), Vec3(1, 0, 0)); }
Quat rz(float deg) { return glm::angleAxis(glm::radians(deg), Vec3(0, 0, 1)); }
// Eases in and out: 0.25 gives 0.156 and 0.5 gives 0.5. The clamp lets callers pass values past 1,
// as the fall does with u / 0.7.
float smooth(float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}
glm::mat4 lift(float y) { return glm::translate(glm::mat4(1.0f), Vec3(0.0f, y, 0.0f)); }
glm::mat4 turn(const Quat& q) { return glm::mat4_cast(q); }

// Arms swing forward (negative) and back (positive) about x; out to the side about z.
void swing(FigurePose& p, float forwardL, float forwardR, float outwards = 0.0f) {
  // The right-hand rotation applies first: the arm goes out to the side, then swings about x. The
  // opposite signs of outwards mirror the two arms.
  p.armL = rx(forwardL) * rz(-outwards);
  p.armR = rx(forwardR) * rz(outwards);
}

float eventFraction(const platform::AnimationClip* clip, std::string_view name, float fallback) {
  if (!clip || clip->length <= 0.0f) return fallback;
  // The first event of that name wins. An event at 0.3 s in a 1.2 s clip gives 0.25; one at 0
  // gives 0.05, because callers divide by the result and it must stay above zero.
  for (const auto& e : clip->events)
    if (e.name == name) return std::clamp(e.time / clip->length, 0.05f, 1.0f);
  return fallback;
}

}  // namespace

const platform::AnimationClip* currentClip(const platform::Animator& animator) {
  const auto& clips = animator.clips();
  if (!clips) return nullptr;
  const std::string& state = animator.currentState();
  for (const auto& c : *clips)
    if (c.name == state) return &c;
  // A state without a clip of the same name gives null as well. A pointer that is returned points
  // into the clip list, so it must not outlive that list.
  return nullptr;
}

FigurePose figurePose(const platform::FigureMotions* motions, std::string_view state, float seconds,
                      const platform::AnimationClip* clip) {
  const platform::FigureMotions::State* known = motions ? motions->find(state) : nullptr;
  // Any motion but Idle therefore means that motions is not null, which the Lift and Sword
  // branches rely on when they read its event names.
  const FigureMotion motion = known ? known->motion : FigureMotion::Idle;
  // The clamp keeps variant a valid index into the four-entry tables of the fall.
  const int variant = known ? std::clamp(known->variant, 0, 3) : 0;
  const float length = clip && clip->length > 0.0f ? clip->length : 1.0f;
  const bool loops = clip && clip->loop;
  float u = seconds / length;  // normalised time
  // At 2.5 s in a 2 s clip, a looping clip gives 0.25, while any other stops at 1 and holds its
  // last pose.
  u = loops ? u - std::floor(u) : std::clamp(u, 0.0f, 1.0f);
  // One full sine over the clip: it is 0 at both ends, so poses built on it loop without a jump.
  const float wave = std::sin(u * kTau);
  FigurePose p;

  if (motion == FigureMotion::Sit) {
    // Seated on a bench and pulling an oar: hips down, legs forward, arms rowing.
    p.body = lift(-0.38f) * turn(rx(-4.0f + 6.0f * wave));
    p.legs = rx(-80.0f);
    swing(p, -45.0f + 25.0f * wave, -45.0f + 25.0f * wave, 8.0f);
  } else if (motion == FigureMotion::Lift) {
    const float pause = eventFraction(clip, motions->pauseEvent, 0.35f);
    // Rises until the pause, then sinks back. When pause is 1 the first case takes every u, so the
    // division by 1 - pause is never reached with zero.
    const float up = u <= pause ? smooth(u / pause) : 1.0f - smooth((u - pause) / (1.0f - pause));
    swing(p, -95.0f * up, -95.0f * up, 10.0f * up);
    p.body = turn(rx(6.0f * up));
  } else if (motion == FigureMotion::Sword) {
    // Wind up over the head, strike down at the blade's moment, recover by the end.
    const float hit = eventFraction(clip, motions->strikeEvent, 1.0f);
    // The first 70% of the time before the hit is the wind-up. With hit at 0.5, the arm goes from
    // -20 to -170 degrees by 0.35, down to -50 at 0.5, and back to -20 at the end.
    const float windEnd = hit * 0.7f;
    float arm;
    if (u < windEnd)
      arm = -20.0f - 150.0f * smooth(u / windEnd);
    else if (u < hit)
      arm = -170.0f + 120.0f * smooth((u - windEnd) / (hit - windEnd));
    else
      arm = -50.0f + 30.0f * smooth((u - hit) / std::max(1e-3f, 1.0f - hit));
    p.armR = rx(arm);
    p.armL = rx(-15.0f) * rz(-20.0f);
    // The body leans back while the arm is high and forward otherwise; the change at -100 degrees
    // is a step, not a blend.
    p.body = turn(rx(arm < -100.0f ? -4.0f : 6.0f));
  } else if (motion == FigureMotion::Run || motion == FigureMotion::Walk) {
    const bool run = motion == FigureMotion::Run;
    const float amp = run ? 45.0f : 22.0f;
    // The absolute sine peaks twice per cycle, giving one bob for each of the two arm swings.
    p.body =
        lift((run ? 0.09f : 0.03f) * std::abs(std::sin(u * kTau))) * turn(rx(run ? 12.0f : 3.0f));
    swing(p, amp * wave, -amp * wave);
    p.legs = rx((run ? 10.0f : 5.0f) * std::sin(u * 2.0f * kTau));
  } else if (motion == FigureMotion::Jump) {
    // The crouch fills the first fifth of the clip, deepest at 0.1. The air phase runs from 0.15
    // to 0.95 with its peak at 0.55, so the arms start up before the crouch has ended.
    const float crouch = u < 0.2f ? std::sin(u / 0.2f * 3.14159f) : 0.0f;
    const float air = std::sin(std::clamp((u - 0.15f) / 0.8f, 0.0f, 1.0f) * 3.14159f);
    p.body = lift(-0.15f * crouch) * turn(rx(8.0f * crouch));
    swing(p, -150.0f * air, -150.0f * air, 15.0f * air);
    p.legs = rx(-25.0f * air);
  } else if (motion == FigureMotion::Fall) {
    // The fall is complete at u = 0.7 and stays at 1 after that, which also fades the flailing
    // arms to nothing.
    const float down = smooth(u / 0.7f);
    static const Vec3 axes[4] = {{1, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, 0, 1}};
    static const float signs[4] = {-1.0f, 1.0f, 1.0f, -1.0f};
    // The axis picks the plane of the tilt and the sign its direction; the figure ends 85 degrees
    // over, just short of flat.
    p.body = turn(glm::angleAxis(glm::radians(85.0f * down * signs[variant]), axes[variant]));
    const float flail = (1.0f - down) * 30.0f * std::sin(u * 4.0f * kTau);
    swing(p, -60.0f * down + flail, -60.0f * down - flail, 60.0f + 40.0f * down);
  } else if (motion == FigureMotion::Taunt) {
    // Three whole beats per clip, so this too is 0 at both ends.
    const float beat = std::sin(u * 3.0f * kTau);
    switch (variant) {
      case 0:  // both arms up, shaking fists
        swing(p, 0.0f, 0.0f, 150.0f + 15.0f * beat);
        break;
      case 1:  // hop and punch the air
        p.body = lift(0.12f * std::abs(beat));
        p.armR = rx(-165.0f + 20.0f * beat);
        p.armL = rz(-25.0f);
        break;
      case 2:  // sway from side to side, arms out
        p.body = turn(rz(10.0f * std::sin(u * 2.0f * kTau)));
        swing(p, 0.0f, 0.0f, 90.0f);
        break;
      default:  // a mocking bow
        p.body = turn(rx(35.0f * std::abs(std::sin(u * 2.0f * kTau))));
        swing(p, -70.0f, -70.0f, 20.0f);
        break;
    }
  } else if (motion == FigureMotion::Wave) {
    p.armR = rz(150.0f + 20.0f * std::sin(u * 2.0f * kTau));
    p.armL = rz(-6.0f);
  } else if (motion == FigureMotion::Dance) {
    if (variant == 0) {
      p.body = lift(0.1f * std::abs(wave));
      swing(p, 0.0f, 0.0f, 120.0f + 40.0f * wave);
    } else if (variant == 1) {
      p.body = turn(rz(12.0f * wave));
      // The wave's positive half lifts the left arm and its negative half the right, so they take
      // turns.
      swing(p, -90.0f * std::max(0.0f, wave), -90.0f * std::max(0.0f, -wave), 30.0f);
    } else if (variant == 2) {
      // One whole turn per clip, ending where it began.
      p.body = turn(glm::angleAxis(u * kTau, Vec3(0, 1, 0)));
      swing(p, 0.0f, 0.0f, 80.0f);
    } else {
      p.body = lift(0.08f * std::abs(std::sin(u * 2.0f * kTau)));
      p.armR = rx(-170.0f + 30.0f * wave);
      p.armL = rx(-170.0f - 30.0f * wave);
    }
  } else if (motion == FigureMotion::Hang) {
    p.body = turn(rx(8.0f * wave));
    swing(p, 180.0f, 180.0f, 10.0f);
    p.legs = rx(10.0f * wave);
  } else {  // idle
    p.body = lift(0.015f * wave);
    swing(p, 3.0f * wave, -3.0f * wave, 4.0f);
  }
  return p;
}

}  // namespace render
