// The game's first three seconds from a first start, frame by frame, on a real disk: two seconds
// in, the start schedules its three reminders and reminders.json is written (a temporary file,
// fsync, rename, fsync of the directory). With the writes on the frame (inline, as headless runs
// write) that frame waits for the disk; with the window's writer thread it does not. The time
// reported is the worst frame from the first second on (the level is laid out at 0.2 s);
// counters: the frame that schedules the reminders and the worst of the whole run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>

#include "core/game_state.h"
#include "platform/clock.h"
#include "platform/data_dir.h"
#include "platform/file_writer.h"
#include "platform/notifications.h"
#include "platform/random.h"
#include "platform/save_store.h"
#include "platform/world.h"
#include "scene/scene.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;
constexpr int kFrames = 180;

void BM_FirstSecondsWorstFrame(benchmark::State& state) {
  const bool background = state.range(0) != 0;
  platform::fileWriter().setBackground(background);
  // Under the build tree's temporary directory: a disk, not memory, for the syncs to wait on.
  const auto dir = std::filesystem::temp_directory_path() / "broadside-io-bench";
  double reminderFrame = 0.0, worstOfRun = 0.0;
  for (auto _ : state) {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    game::resetGameState();
    platform::setSaveStoreDirectory(dir);
    platform::random().seed(1);
    auto world = std::make_unique<platform::World>(
        std::make_unique<platform::VirtualClock>(*platform::parseIso("2026-12-23T10:00:00"), 0));
    world->service<platform::DataDirectory>().setPath(dir);
    scene::buildGameScene(*world);
    double worst = 0.0, around2s = 0.0;
    for (int i = 0; i < kFrames; ++i) {
      const auto t0 = std::chrono::steady_clock::now();
      world->tick(kFrame);
      platform::fileWriter().deliver();  // as the window does at the start of a frame
      const double took =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      worstOfRun = std::max(worstOfRun, took);
      if (i >= 60) worst = std::max(worst, took);
      if (i >= 115 && i <= 125) around2s = std::max(around2s, took);
    }
    state.SetIterationTime(worst);
    reminderFrame = std::max(reminderFrame, around2s);
    state.PauseTiming();
    platform::fileWriter().flush();
    if (!std::filesystem::exists(dir / platform::kRemindersFileName))
      state.SkipWithError("the reminders were not written");
    world.reset();
    state.ResumeTiming();
  }
  state.counters["reminder_frame_ms"] = reminderFrame * 1e3;
  state.counters["worst_of_run_ms"] = worstOfRun * 1e3;
  platform::fileWriter().setBackground(false);
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_FirstSecondsWorstFrame)
    ->ArgName("writer_thread")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

}  // namespace
