// Game state: the process-wide members of UIManager, Spawner, PlayerNpc and EnemyNpc.
//
// Contract
// - Every member gets its initial value here, once, at static initialisation; nothing resets
//   them as a whole while the game runs.
// - resetGameState() sets every member back to that initial value: tests call it so that one
//   test's game does not leak into the next. It is the same code that static initialisation
//   runs, so the two cannot drift apart.
// - Counters that only grow (money, the level) grow through saturatingAdd: they stop at the
//   largest int32 rather than wrap to a negative number that no saved record may hold.
#pragma once

#include <cstdint>
#include <limits>

namespace game {

void resetGameState();

/// a + b for b >= 0, held at the largest int32 instead of overflowing.
constexpr int32_t saturatingAdd(int32_t a, int32_t b) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  return a > kMax - b ? kMax : a + b;
}

}  // namespace game
