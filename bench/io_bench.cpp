// The frames that write files, on a real disk, with the writes on the frame (writer_thread 0:
// inline, as headless runs write) and on the window's writer thread (1).
//
// BM_FirstSecondsWorstFrame: the game's first three seconds from a first start, frame by frame:
// two seconds in, the start schedules its three reminders and reminders.json is written (a
// temporary file, fsync, rename, fsync of the directory). The time reported is the worst frame
// from the first second on (the level is laid out at 0.2 s); counters: the frame that schedules
// the reminders and the worst of the whole run.
//
// BM_SaveFrameWorst: a game in play saves its progress (as winning or losing a level does) in
// every tenth frame, the frames paced at 60 a second; the worst frame of each hundred.
//
// BM_ScreenshotFrameWorst: an F12 screenshot of the window's play area (540 x 960) in every
// tenth frame: the free name claimed, the picture handed over (the copy the window reads back
// from GL), encoded as PNG and written, synced. Inline the encode and the write are the frame's,
// as they were in the window; on the thread only the claim and the copy are. The GL read-back
// itself is not priced here.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/game_state.h"
#include "core/ui_manager.h"
#include "level/spawner.h"
#include "platform/engine/clock.h"
#include "platform/engine/random.h"
#include "platform/engine/world.h"
#include "platform/services/notifications.h"
#include "platform/system/data_dir.h"
#include "platform/system/file_writer.h"
#include "platform/system/png.h"
#include "platform/system/save_store.h"
#include "platform/system/screen_capture.h"
#include "scene/scene.h"
#include "scratch_dir.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;
constexpr int kFrames = 180;

void BM_FirstSecondsWorstFrame(benchmark::State& state) {
  const bool background = state.range(0) != 0;
  platform::fileWriter().setBackground(background);
  // Under the build tree's temporary directory: a disk, not memory, for the syncs to wait on.
  const auto dir = bench::scratchDir("broadside-io-bench");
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

// A first start's game, a second into its first level, in a fresh directory.
struct Game {
  std::filesystem::path dir = bench::scratchDir("broadside-io-bench");
  std::unique_ptr<platform::World> world;

  Game() {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    game::resetGameState();
    platform::setSaveStoreDirectory(dir);
    platform::random().seed(1);
    world = std::make_unique<platform::World>(
        std::make_unique<platform::VirtualClock>(*platform::parseIso("2026-12-23T10:00:00"), 0));
    world->service<platform::DataDirectory>().setPath(dir);
    scene::buildGameScene(*world);
    for (int i = 0; i < 60; ++i) frame([] {});
  }
  ~Game() {
    platform::fileWriter().flush();
    world.reset();
    game::resetGameState();
    std::filesystem::remove_all(dir);
  }
  template <class F>
  double frame(F&& alsoThisFrame) {
    const auto t0 = std::chrono::steady_clock::now();
    platform::fileWriter().deliver();  // as the window does at the start of a frame
    world->tick(kFrame);
    alsoThisFrame();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
};

// Ten frames that each write (`write`), nine quiet frames after each, paced as the window paces
// them (each rests to the next sixtieth of a second, when the writer's thread gets its turn): the
// worst of the hundred frames, the quiet ones too, since a write on the thread may still be going
// on then. Between iterations, untimed, the writer is flushed and `tidy` clears up.
template <class Setup, class Write, class Tidy>
void worstWritingFrame(benchmark::State& state, Setup&& setup, Write&& write, Tidy&& tidy) {
  platform::fileWriter().setBackground(state.range(0) != 0);
  platform::fileWriter().setWakeAtFrameEnd(true);  // as the window runs it
  double worstOfAll = 0.0, worstWriting = 0.0;
  {
    Game g;
    setup(g);
    for (auto _ : state) {
      double worst = 0.0;
      auto next = std::chrono::steady_clock::now();
      for (int i = 0; i < 100; ++i) {
        const bool writing = i % 10 == 0;
        const double took = writing ? g.frame([&] { write(g); }) : g.frame([] {});
        worst = std::max(worst, took);
        if (writing) worstWriting = std::max(worstWriting, took);
        platform::fileWriter().frameEnded();
        next += std::chrono::microseconds(16667);
        std::this_thread::sleep_until(next);
      }
      state.SetIterationTime(worst);
      worstOfAll = std::max(worstOfAll, worst);
      state.PauseTiming();
      platform::fileWriter().flush();
      tidy(g);
      state.ResumeTiming();
    }
  }
  state.counters["worst_ms"] = worstOfAll * 1e3;
  state.counters["worst_writing_frame_ms"] = worstWriting * 1e3;
  platform::fileWriter().setBackground(false);
  platform::fileWriter().setWakeAtFrameEnd(false);
}

void BM_SaveFrameWorst(benchmark::State& state) {
  int level = 1;
  int failed = 0;
  worstWritingFrame(
      state, [](Game&) {},
      [&](Game&) {
        game::Spawner::currentLevel = ++level;  // a new record each time
        game::UIManager::savePersistentStorage();
      },
      [&](Game&) { failed = platform::saveStore().report().failedSaves; });
  if (failed > 0) state.SkipWithError("a save failed");
}
BENCHMARK(BM_SaveFrameWorst)
    ->ArgName("writer_thread")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

void BM_ScreenshotFrameWorst(benchmark::State& state) {
  constexpr int kWidth = 540, kHeight = 960;
  std::vector<uint8_t> shown(static_cast<size_t>(kWidth) * kHeight * 4);
  for (size_t i = 0; i < shown.size(); ++i) shown[i] = static_cast<uint8_t>(i * 31 / 7);
  const bool background = state.range(0) != 0;
  int shot = 0;
  bool lost = false;
  worstWritingFrame(
      state,
      [&](Game& g) {
        auto& capture = g.world->service<platform::ScreenCapture>();
        if (background) {
          capture.setPictureBackend([&](platform::Picture& p, std::string*) {
            p = {kWidth, kHeight, shown};
            return true;
          });
        } else {
          capture.setBackend([&](const std::filesystem::path& file, std::string* error) {
            const std::vector<uint8_t> copy = shown;
            return platform::writePng(file, kWidth, kHeight, copy, error);
          });
        }
      },
      [&](Game& g) {
        // Two shots in each second of the clock: the second claims "-2".
        const std::string name = "screenshot-" + std::to_string(shot++ / 2) + ".png";
        lost = !g.world->service<platform::ScreenCapture>().captureNew(name) || lost;
      },
      [&](Game& g) {
        for (const auto& e : std::filesystem::directory_iterator(g.dir)) {
          const std::string file = e.path().filename().string();
          if (file.starts_with("screenshot-")) {
            lost = lost || std::filesystem::file_size(e.path()) == 0;
            std::filesystem::remove(e.path());
          }
        }
      });
  if (lost) state.SkipWithError("a screenshot was not written");
}
BENCHMARK(BM_ScreenshotFrameWorst)
    ->ArgName("writer_thread")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

}  // namespace
