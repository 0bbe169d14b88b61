/*
 * Computes an effect's billboards directly from its age, with no particle state kept between
 * calls: paths, sizes and colours are closed formulas of the age and some hashed numbers.
 * emitParticles normalises the description, then takes one branch by kind, where the loops run
 * over fixed ranges of particle indices. Each index goes with a small channel number to rnd, srnd
 * or direction, which hand back the same constants for that particle on every call. Nothing is
 * integrated from frame to frame, so ages may be asked for in any order.
 */
#include "render/effects.h"

#include <algorithm>
#include <cmath>

namespace render {

namespace {

using platform::Vec3;
using platform::Vec4;

// A small integer hash: the same particle gets the same random numbers every frame.
float rnd(uint32_t seed, uint32_t i, uint32_t k) {
  // k is the channel: one particle's separate draws need different k, or they come out equal.
  // direction() takes channels 1 and 2, so code that calls it draws its other numbers from 0 or
  // from 3 up. Unsigned wraparound is part of the mixing.
  uint32_t h = seed * 0x9E3779B1u ^ (i * 0x85EBCA77u + k * 0xC2B2AE3Du);
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  // Only 24 bits are kept because a float holds them exactly; the result covers 0 to 1 with both
  // ends included.
  return static_cast<float>(h & 0xFFFFFF) / static_cast<float>(0xFFFFFF);
}
float srnd(uint32_t seed, uint32_t i, uint32_t k) { return rnd(seed, i, k) * 2.0f - 1.0f; }

// Picks a height and an angle evenly, which spreads the directions evenly over the unit sphere.
// The height becomes y, and r is the circle's radius there: z = 0.6 gives r = 0.8, so the length
// stays 1.
Vec3 direction(uint32_t seed, uint32_t i) {
  const float z = srnd(seed, i, 1), a = rnd(seed, i, 2) * 6.2831853f;
  const float r = std::sqrt(std::max(0.0f, 1.0f - z * z));
  return {r * std::cos(a), z, r * std::sin(a)};
}

// Starts fast and comes to rest at t = 1: halfway through the time, 0.75 of the way is done.
float easeOut(float t) { return 1.0f - (1.0f - t) * (1.0f - t); }
Vec4 rgba(const Vec3& c, float a) { return {c, a}; }

}  // namespace

void emitParticles(const platform::ParticleEffect::Description& d, float age,
                   const EffectPlacement& at, std::vector<Particle>& out) {
  out.clear();
  const float s = std::max(d.size, 0.01f);
  // The floor keeps the divisions by the duration defined when the description gives zero.
  const float dur = std::max(d.duration, 0.01f);
  // t stops at 1, so what depends on it holds its end state past the duration; formulas using the
  // raw age go on moving.
  const float t = std::clamp(age / dur, 0.0f, 1.0f);
  const Vec3 base(d.colour);
  const uint32_t seed = at.seed;
  const Vec3 up{0.0f, 1.0f, 0.0f};

  if (d.kind == platform::ParticleEffect::kSmoke) {
    for (uint32_t i = 0; i < 12; ++i) {
      const float born = rnd(seed, i, 0) * 0.35f * dur;
      // Births are spread over the first 35% of the duration and lives last 55 to 85% of it, so
      // the cloud builds up and thins out gradually.
      const float life = dur * (0.55f + 0.3f * rnd(seed, i, 3));
      const float u = (age - born) / life;
      // Besides hiding unborn and finished puffs, this keeps 1 - u from going negative, where the
      // power of 1.5 below would give NaN.
      if (u < 0.0f || u > 1.0f) continue;
      const Vec3 drift = direction(seed, i) * 0.35f * s + up * (0.9f * s * u);
      const float shade = 0.8f + 0.2f * rnd(seed, i, 4);
      out.push_back({at.position + drift * easeOut(u), s * (0.35f + 0.9f * u),
                     rgba(base * shade, d.colour.w * std::pow(1.0f - u, 1.5f) * 0.8f), 0.0f,
                     rnd(seed, i, 5) * 6.28f, false});
    }
  } else if (d.kind == platform::ParticleEffect::kMuzzleFlash) {
    const float fade = (1.0f - t) * (1.0f - t);
    // A near-white core sits close to the muzzle, with a larger glow in the effect's colour behind
    // the sparks further along forward.
    out.push_back({at.position + at.forward * (0.2f * s), s * (0.6f + 0.7f * t),
                   rgba(Vec3(1.0f, 0.95f, 0.8f), fade), 0.9f, 0.0f, false});
    out.push_back({at.position + at.forward * (0.45f * s), s * (0.8f + 0.6f * t),
                   rgba(base, fade * 0.9f), 0.8f, 0.0f, false});
    for (uint32_t i = 0; i < 8; ++i) {
      // With a unit forward, the sparks stay within about 20 degrees of it, as the sideways part
      // is at most 0.35 long.
      const Vec3 spread = at.forward + direction(seed, i) * 0.35f;
      const float reach = s * (0.3f + 1.6f * easeOut(t)) * (0.5f + rnd(seed, i, 3));
      out.push_back({at.position + spread * reach, s * 0.18f, rgba(base, fade), 0.9f, 0.0f, false});
    }
  } else if (d.kind == platform::ParticleEffect::kExplosion) {
    for (uint32_t i = 0; i < 16; ++i) {  // fireballs
      Vec3 dir = direction(seed, i);
      // Folds the lower half of the sphere upwards: y ends between 0.2 and 1, so no fireball goes
      // into the ground.
      dir.y = std::abs(dir.y) * 0.8f + 0.2f;
      // Each fireball burns 1.1 to 1.5 times as fast as the effect; the fastest is out at two
      // thirds of the duration. The clamp keeps its alpha from going below zero.
      const float u = std::clamp(t * (1.1f + 0.4f * rnd(seed, i, 3)), 0.0f, 1.0f);
      // The colour goes from near-white to base by u = 0.5, while the dark red of the next line
      // comes in from u = 1/3 and has fully taken over at u = 1.
      const Vec3 hot = glm::mix(Vec3(1.0f, 0.95f, 0.7f), base, std::min(1.0f, u * 2.0f));
      const Vec3 c = glm::mix(hot, Vec3(0.35f, 0.1f, 0.05f), std::max(0.0f, u * 1.5f - 0.5f));
      out.push_back({at.position + dir * (0.7f * s * easeOut(u)), s * (0.3f + 0.45f * u),
                     rgba(c, 1.0f - u), 0.75f * (1.0f - u), rnd(seed, i, 4) * 6.28f, false});
    }
    // The indices carry on from the fireballs so that the smoke gets its own random numbers. It
    // starts at 15% of the duration and still reaches u = 1 at the end.
    for (uint32_t i = 16; i < 26; ++i) {  // dark smoke, rising after the flash
      const float u = (t - 0.15f) / 0.85f;
      if (u < 0.0f) continue;
      const Vec3 drift = direction(seed, i) * 0.5f * s + up * (1.2f * s * u);
      out.push_back({at.position + drift * easeOut(u), s * (0.4f + 0.6f * u),
                     rgba(Vec3(0.22f, 0.2f, 0.2f), 0.75f * (1.0f - u)), 0.0f, 0.0f, false});
    }
    for (uint32_t i = 26; i < 38; ++i) {  // splinters thrown out and falling
      const Vec3 v = Vec3(srnd(seed, i, 1), 0.8f + rnd(seed, i, 2), srnd(seed, i, 3)) * (2.2f * s);
      const float a = age;
      // Plain ballistic flight in seconds of age, not in t: the duration changes how fast
      // splinters fade, not how they fly.
      const Vec3 p = at.position + v * a - up * (4.9f * a * a);
      out.push_back({p, s * 0.07f, rgba(Vec3(0.3f, 0.2f, 0.12f), 1.0f - t), 0.0f,
                     a * 12.0f * srnd(seed, i, 4), true});
    }
  } else if (d.kind == platform::ParticleEffect::kSplash) {
    // Gravity and launch speed share the factor s / 1.8, so a splash of any size has the same arc,
    // only scaled, and the same timing: drops peak after 0.31 to 0.56 seconds.
    const float g = 9.81f * s / 1.8f;
    for (uint32_t i = 0; i < 22; ++i) {
      const Vec3 v =
          Vec3(srnd(seed, i, 1) * 0.9f, 3.0f + 2.5f * rnd(seed, i, 2), srnd(seed, i, 3) * 0.9f) *
          (s / 1.8f);
      const Vec3 p = at.position + v * age - up * (0.5f * g * age * age);
      if (p.y < at.position.y - 0.2f) continue;
      out.push_back({p, s * 0.12f, rgba(base, d.colour.w * (1.0f - t * 0.7f)), 0.1f, 0.0f, false});
    }
    for (uint32_t i = 22; i < 30; ++i) {  // foam spreading on the water
      const float a = rnd(seed, i, 1) * 6.2831853f;
      const Vec3 ring{std::cos(a), 0.0f, std::sin(a)};
      out.push_back({at.position + ring * (0.6f * s * easeOut(t)) + up * 0.05f, s * 0.35f,
                     rgba(Vec3(0.95f), 0.7f * (1.0f - t)), 0.0f, 0.0f, false});
    }
  } else if (d.kind == platform::ParticleEffect::kFire) {
    for (uint32_t i = 0; i < 18; ++i) {  // flames: each rises, shrinks and starts again
      // The phase comes from the age alone, so the fire loops every 0.9 seconds and neither ends
      // nor fades with the duration. With an offset of 0.2, age 1.35 gives 1.7, hence u = 0.7.
      const float u = std::fmod(age / 0.9f + rnd(seed, i, 0), 1.0f);
      const Vec3 foot = Vec3(srnd(seed, i, 1), 0.0f, srnd(seed, i, 2)) * (0.35f * s);
      const Vec3 c = glm::mix(Vec3(1.0f, 0.9f, 0.45f), base, u);
      out.push_back({at.position + foot * (1.0f - u * 0.5f) + up * (0.9f * s * u),
                     s * 0.4f * (1.0f - 0.6f * u), rgba(c, 0.95f * (1.0f - u)), 0.8f, 0.0f, false});
    }
    for (uint32_t i = 18; i < 26; ++i) {  // smoke above
      const float u = std::fmod(age / 2.4f + rnd(seed, i, 0), 1.0f);
      const Vec3 drift = Vec3(srnd(seed, i, 1) * 0.4f, 0.0f, srnd(seed, i, 2) * 0.4f) * s;
      out.push_back({at.position + drift * u + up * (0.7f * s + 2.0f * s * u),
                     s * (0.4f + 0.7f * u), rgba(Vec3(0.2f, 0.19f, 0.19f), 0.55f * (1.0f - u)),
                     0.0f, 0.0f, false});
    }
  } else if (d.kind == platform::ParticleEffect::kConfetti) {
    for (uint32_t i = 0; i < 48; ++i) {
      const Vec3 v =
          Vec3(srnd(seed, i, 1) * 1.4f, 1.2f + 1.4f * rnd(seed, i, 2), srnd(seed, i, 3) * 1.4f) *
          (s * 0.9f);
      // Bursts up, then flutters down at a slow, steady fall.
      const float k = 2.5f;
      // The burst slows exponentially and never carries a piece further than v / k, which is 0.4
      // v; after that the steady fall of 0.9 a second is what remains.
      const Vec3 p = at.position + v * ((1.0f - std::exp(-k * age)) / k) - up * (0.9f * age);
      const Vec3 hue =
          glm::mix(base, Vec3(rnd(seed, i, 4), rnd(seed, i, 5), rnd(seed, i, 6)), 0.25f);
      // Fully opaque for the first 80% of the duration, then a linear fade: t = 0.9 gives 0.5.
      const float fade = t < 0.8f ? 1.0f : (1.0f - t) / 0.2f;
      out.push_back(
          {p, s * 0.05f, rgba(hue, fade), 0.0f, age * (3.0f + 6.0f * rnd(seed, i, 7)), true});
    }
  } else {
    out.push_back({at.position, s * (0.5f + 0.5f * t), rgba(base, d.colour.w * (1.0f - t)), 0.0f,
                   0.0f, false});
  }
}

}  // namespace render
