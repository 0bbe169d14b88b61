/*
 * Turns a seed into a repeatable stream and scales its numbers into int and float ranges. Seeding
 * fills the four state words, each 64-bit draw steps them, and both ranges use the high half of a
 * draw. Users of one generator share its stream, so an extra draw shifts all later results.
 */
#include "platform/engine/random.h"

#include <algorithm>

namespace platform {
namespace {

uint64_t splitMix64(uint64_t& x) {
  uint64_t z = (x += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

constexpr uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

}  // namespace

void Random::seed(uint64_t s) {
  // splitmix64 never yields four zero words in a row, so the state is never all zero.
  for (uint64_t& word : state_) word = splitMix64(s);
}

uint64_t Random::nextU64() {
  uint64_t* s = state_;
  const uint64_t result = rotl(s[1] * 5, 7) * 9;
  // Saved before s[1] changes, since s[2] is mixed with the old value.
  const uint64_t t = s[1] << 17;
  s[2] ^= s[0];
  s[3] ^= s[1];
  s[1] ^= s[2];
  s[0] ^= s[3];
  s[2] ^= t;
  s[3] = rotl(s[3], 45);
  return result;
}

int Random::range(int a, int b) {
  if (b <= a) return a;
  // Lemire's multiply-and-reject: the span always fits in 32 bits, the product in 64.
  const auto span = static_cast<uint32_t>(static_cast<int64_t>(b) - a);
  uint64_t m = uint64_t{nextU32()} * span;
  // The threshold is below span, so a larger low half passes without the division.
  if (static_cast<uint32_t>(m) < span) {
    // This is 2^32 mod span in 32-bit arithmetic: for span 5 it is 1, so only a low half of 0 is
    // redrawn.
    const uint32_t threshold = (0u - span) % span;
    while (static_cast<uint32_t>(m) < threshold) m = uint64_t{nextU32()} * span;
  }
  // For range(-2, 3) and a draw of 0x80000000, the high half is 2 and the result 0.
  return static_cast<int>(a + static_cast<int64_t>(m >> 32));
}

float Random::range(float a, float b) {
  if (a == b) return a;
  return mapUnit(nextU32(), a, b);
}

float Random::mapUnit(uint32_t u, float a, float b) {
  if (a == b) return a;
  // Dividing by 2^32 - 1, not 2^32, lets the top draw give exactly 1.
  const double t = u / 4294967295.0;
  const auto r = static_cast<float>(double{a} * (1.0 - t) + double{b} * t);
  return std::clamp(r, std::min(a, b), std::max(a, b));
}

Random& random() {
  static Random generator;
  return generator;
}

}  // namespace platform
