// Random: the game's one seedable generator.
//
// Contract
// - xoshiro256** seeded through splitmix64: the same seed gives the same sequence on every
//   platform and build (no std:: distributions, whose output is implementation-defined).
// - nextU32 is the high half of nextU64; each call draws once.
// - range(int a, int b) is uniform and unbiased in [a, b); any span that fits in 32 bits works
//   (e.g. the full int range). When b <= a it returns a and draws nothing.
// - range(float a, float b) is uniform in [a, b] with both ends reachable (see mapUnit); the
//   result never leaves [min(a, b), max(a, b)]. When a == b it returns a and draws nothing.
// - random() is the process-wide generator; code that needs a repeatable stream of its own
//   keeps its own Random.
#pragma once

#include <cstdint>

namespace platform {

class Random {
 public:
  explicit Random(uint64_t seed = 0x5eed) { this->seed(seed); }

  void seed(uint64_t s);
  uint32_t nextU32() { return static_cast<uint32_t>(nextU64() >> 32); }
  uint64_t nextU64();

  int range(int a, int b);
  float range(float a, float b);

  /// The float range's mapping of one draw: 0 maps to a, 0xFFFFFFFF to b, linear in between.
  static float mapUnit(uint32_t u, float a, float b);

 private:
  uint64_t state_[4];
};

Random& random();

}  // namespace platform
