// One frame of the game at its peak load (peak_battle.h): level 62, three ships of up to 80
// soldiers, boats, enemy and crew cannons, duels. Besides the mean, each reports the median,
// 95th percentile and worst frame of its run; over the repetitions, "max" is the largest.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "actors/enemy_npc.h"
#include "core/game_state.h"
#include "core/reload_gauge.h"
#include "core/threat_markers.h"
#include "level/spawner.h"
#include "peak_battle.h"
#include "platform/engine/node.h"
#include "platform/engine/world.h"
#include "platform/physics/trajectory_preview.h"

namespace {

using Clock = std::chrono::steady_clock;

// The frames from 20 s to 30 s of the battle: all three ships out and still manned (nobody fires
// the captain's cannon here), boats rowing and landing, the first duel from 22 s on. A fixed
// window, so that every repetition measures the same frames rather than a battle that calms
// down as it goes. The crew cannons have thinned the decks by then: the frame of the densest
// window below costs more.
constexpr int kWindowFrames = 10 * 60;

int soldiersAlive(platform::World& world) {
  std::vector<game::EnemyNpc*> soldiers;
  world.findAll(soldiers);
  int alive = 0;
  for (const game::EnemyNpc* s : soldiers) alive += s->isDead ? 0 : 1;
  return alive;
}

// Plays `frames` frames from `from` seconds into the battle, with a finger held and moving when
// `aiming`, one frame an iteration.
void playWindow(benchmark::State& state, double from, int frames, bool aiming) {
  auto world = bench::peakBattle(from);
  std::vector<game::Spawner*> spawners;
  world->findAll(spawners);
  const platform::TrajectoryPreview* preview =
      spawners.at(0)->currentCannonball->getComponent<platform::TrajectoryPreview>();
  std::unique_ptr<bench::HeldAim> aim;
  if (aiming) {
    aim = std::make_unique<bench::HeldAim>(*world);
    world->tick(1.0f / 60.0f);  // the press is delivered: the aim is held from the next frame
  }
  state.counters["soldiers"] = soldiersAlive(*world);
  bench::FrameTimes times;
  times.reserve(static_cast<size_t>(frames));
  int duelFrames = 0, previewFrames = 0;
  double shownUntil = preview->visibleUntil();
  for (auto _ : state) {
    bench::keepCaptainAlive();
    if (aim) aim->move();
    const auto t0 = Clock::now();
    world->tick(1.0f / 60.0f);
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    state.SetIterationTime(seconds);
    times.add(seconds);
    duelFrames += game::EnemyNpc::EnemyOnRaft ? 1 : 0;
    if (preview->visibleUntil() != shownUntil) ++previewFrames;
    shownUntil = preview->visibleUntil();
  }
  if (aiming && previewFrames < frames)
    state.SkipWithError("the aim preview did not run in every frame of the window");
  times.report(state);
  state.counters["nodes"] = static_cast<double>(world->nodeCount());
  state.counters["tweens"] = static_cast<double>(world->tweens().activeCount());
  state.counters["duel_share"] = static_cast<double>(duelFrames) / frames;
  state.counters["preview_share"] = static_cast<double>(previewFrames) / frames;
  world.reset();
  game::resetGameState();
}

void BM_PeakBattleFrame(benchmark::State& state) { playWindow(state, 20.0, kWindowFrames, false); }

// The frame a player meets at the peak: the densest window with the aim held and moving, so
// that the aim preview (up to 600 segments tested against the colliders) runs in every frame.
void BM_PeakBattleFrameAiming(benchmark::State& state) {
  playWindow(state, bench::kDenseFrom, bench::kDenseFrames, true);
}

// The same window with nobody aiming.
void BM_PeakBattleFrameDense(benchmark::State& state) {
  playWindow(state, bench::kDenseFrom, bench::kDenseFrames, false);
}

// The battle readouts' own work (the edge markers and the reload ring) at the peak: the frames
// of the dense window play as usual with the aim held and moving, and each frame the readouts'
// step is timed once more on its own.
void BM_BattleReadouts(benchmark::State& state) {
  auto world = bench::peakBattle(bench::kDenseFrom);
  std::vector<game::ThreatMarkers*> markers;
  world->findAll(markers);
  std::vector<game::ReloadGauge*> gauges;
  world->findAll(gauges);
  if (markers.size() != 1 || gauges.size() != 1) {
    state.SkipWithError("the scene has no battle readouts");
    return;
  }
  bench::HeldAim aim(*world);
  world->tick(1.0f / 60.0f);
  bench::FrameTimes times;
  times.reserve(static_cast<size_t>(bench::kDenseFrames));
  double threats = 0.0, shown = 0.0;
  for (auto _ : state) {
    bench::keepCaptainAlive();
    aim.move();
    world->tick(1.0f / 60.0f);
    const auto t0 = Clock::now();
    markers[0]->afterCamera();
    gauges[0]->afterCamera();
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    state.SetIterationTime(seconds);
    times.add(seconds);
    threats += static_cast<double>(markers[0]->threats().size());
    for (size_t k = 0; k < game::ThreatMarkers::kMarkers; ++k)
      shown += markers[0]->markedBy(k) ? 1.0 : 0.0;
  }
  times.report(state);
  state.counters["threats"] = threats / bench::kDenseFrames;
  state.counters["markers"] = shown / bench::kDenseFrames;
  world.reset();
  game::resetGameState();
}

BENCHMARK(BM_BattleReadouts)
    ->UseManualTime()
    ->Iterations(bench::kDenseFrames)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->ComputeStatistics("max", bench::largest)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PeakBattleFrame)
    ->UseManualTime()
    ->Iterations(kWindowFrames)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->ComputeStatistics("max", bench::largest)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PeakBattleFrameAiming)
    ->UseManualTime()
    ->Iterations(bench::kDenseFrames)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->ComputeStatistics("max", bench::largest)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PeakBattleFrameDense)
    ->UseManualTime()
    ->Iterations(bench::kDenseFrames)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->ComputeStatistics("max", bench::largest)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
