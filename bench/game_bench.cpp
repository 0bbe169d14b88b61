// One frame of the game at its peak load (peak_battle.h): level 62, three ships of up to 80
// soldiers, boats, enemy and crew cannons, duels.
#include <benchmark/benchmark.h>

#include "actors/enemy_npc.h"
#include "core/game_state.h"
#include "peak_battle.h"
#include "platform/world.h"

namespace {

// The frames from 20 s to 30 s of the battle: all three ships out and still manned (nobody fires
// the captain's cannon here), boats rowing and landing, the first duel from 22 s on. A fixed
// window, so that every repetition measures the same frames rather than a battle that calms
// down as it goes.
constexpr int kWindowFrames = 10 * 60;

void BM_PeakBattleFrame(benchmark::State& state) {
  auto world = bench::peakBattle(20.0);
  int duelFrames = 0;
  for (auto _ : state) {
    bench::keepCaptainAlive();
    world->tick(1.0f / 60.0f);
    duelFrames += game::EnemyNpc::EnemyOnRaft ? 1 : 0;
  }
  state.counters["nodes"] = static_cast<double>(world->nodeCount());
  state.counters["tweens"] = static_cast<double>(world->tweens().activeCount());
  state.counters["duel_share"] = static_cast<double>(duelFrames) / kWindowFrames;
  world.reset();
  game::resetGameState();
}
BENCHMARK(BM_PeakBattleFrame)
    ->Iterations(kWindowFrames)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
