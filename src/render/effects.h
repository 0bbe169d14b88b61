// Effects: the particles of a playing effect at its age, as billboards for the renderer.
//
// Contract
// - emitParticles fills `out` (cleared first) with the particles of one effect of the kinds
//   ParticleEffect names (kSmoke, kMuzzleFlash, kExplosion, kSplash, kFire, kConfetti; anything
//   else draws a fading puff) at `age` seconds, sized by the description's size and lasting its
//   duration. Pure: the same description, age and placement give the same particles, so a
//   paused game shows a still picture. `seed` tells effects of one kind apart.
// - Particle colours are straight rgba; `additive` in [0, 1] is how much the particle adds light
//   instead of covering (flames and flashes glow).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/engine/math.h"
#include "platform/engine/particle_effect.h"

namespace render {

struct Particle {
  platform::Vec3 position{0.0f};
  float size = 0.0f;
  platform::Vec4 colour{1.0f};
  float additive = 0.0f;
  float spin = 0.0f;  // radians, in the screen plane
  bool square = false;
};

struct EffectPlacement {
  platform::Vec3 position{0.0f};
  platform::Vec3 forward{0.0f, 0.0f, 1.0f};
  uint32_t seed = 0;
};

void emitParticles(const platform::ParticleEffect::Description& description, float age,
                   const EffectPlacement& at, std::vector<Particle>& out);

}  // namespace render
