// Game state: the process-wide members of UIManager, Spawner, PlayerNpc and EnemyNpc.
//
// Contract
// - Every member gets its initial value here, once, at static initialisation; nothing resets
//   them as a whole while the game runs.
// - resetGameState() sets every member back to that initial value: tests call it so that one
//   test's game does not leak into the next. It is the same code that static initialisation
//   runs, so the two cannot drift apart.
#pragma once

namespace game {

void resetGameState();

}  // namespace game
