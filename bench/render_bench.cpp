// The renderer's frame offscreen (EGL, llvmpipe) in a level-28 battle: three ships, their boats
// and soldiers, at the window's default size and at the canvas's full size, with 4 samples a
// pixel (as pictures are drawn) and with none; and the level-62 battle the window is measured in
// (the ship, three ships of up to 80 soldiers) at the window's size.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>

#include "peak_battle.h"
#include "platform/engine/clock.h"
#include "platform/engine/input.h"
#include "platform/engine/random.h"
#include "platform/engine/world.h"
#include "platform/system/data_dir.h"
#include "platform/system/save_store.h"
#include "render/offscreen.h"
#include "scene/scene.h"
#include "support/saved_record.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;

struct Battle {
  std::unique_ptr<platform::World> world;
  std::unique_ptr<render::OffscreenRenderer> renderer;

  Battle() {
    const auto dir = bench::scratchDir("broadside-render-bench");
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    support::writeSavedRecord(dir, {.currentLevel = 28, .totalMoney = 900, .shopClicked = true});
    platform::setSaveStoreDirectory(dir);
    platform::random().seed(28);
    world = std::make_unique<platform::World>(
        std::make_unique<platform::VirtualClock>(*platform::parseIso("2026-12-23T18:30:00"), 0));
    world->service<platform::DataDirectory>().setPath(dir);
    scene::buildGameScene(*world);
    run(1.0f);
    // The first shot starts the battle: the ships close in and their boats put out.
    auto& input = world->service<platform::PointerInput>();
    input.down({540.0f, 700.0f});
    run(0.1f);
    input.move({560.0f, 760.0f});
    run(0.2f);
    input.up({560.0f, 760.0f});
    run(4.0f);
    std::string error;
    renderer = render::OffscreenRenderer::create(&error);
    if (!renderer) std::fprintf(stderr, "render bench: %s\n", error.c_str());
  }
  void run(float seconds) {
    for (long i = 0, n = std::lround(seconds / kFrame); i < n; ++i) world->tick(kFrame);
  }
};

Battle& battle() {
  static Battle b;
  return b;
}

void BM_RenderLevel28Battle(benchmark::State& state) {
  Battle& b = battle();
  if (!b.renderer) {
    state.SkipWithError("no offscreen renderer");
    return;
  }
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  b.renderer->setSamples(static_cast<int>(state.range(2)));
  b.renderer->drawOnly(*b.world, w, h);  // sizes the framebuffer outside the timing
  for (auto _ : state) {
    state.PauseTiming();
    b.world->tick(kFrame);
    state.ResumeTiming();
    b.renderer->drawOnly(*b.world, w, h);
  }
}
// Real time: llvmpipe draws on its own threads, which the main thread's CPU time misses.
BENCHMARK(BM_RenderLevel28Battle)
    ->ArgNames({"w", "h", "samples"})
    ->Args({540, 960, 4})
    ->Args({1080, 1920, 4})
    ->Args({1080, 1920, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5);

struct Level62 {
  std::unique_ptr<platform::World> world = bench::levelWorld(62, false, true, 4.0);
  std::unique_ptr<render::OffscreenRenderer> renderer;
  Level62() {
    std::string error;
    renderer = render::OffscreenRenderer::create(&error);
    if (!renderer) std::fprintf(stderr, "render bench: %s\n", error.c_str());
  }
};

void BM_RenderLevel62Battle(benchmark::State& state) {
  static Level62 b;
  if (!b.renderer) {
    state.SkipWithError("no offscreen renderer");
    return;
  }
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  b.renderer->setSamples(static_cast<int>(state.range(2)));
  b.renderer->drawOnly(*b.world, w, h);
  for (auto _ : state) {
    state.PauseTiming();
    bench::keepCaptainAlive();
    b.world->tick(kFrame);
    state.ResumeTiming();
    b.renderer->drawOnly(*b.world, w, h);
  }
  const render::DrawCounts counts = b.renderer->lastCounts();
  state.counters["triangles"] = static_cast<double>(counts.triangles);
  state.counters["draw_calls"] = static_cast<double>(counts.calls);
}
BENCHMARK(BM_RenderLevel62Battle)
    ->ArgNames({"w", "h", "samples"})
    ->Args({540, 960, 0})
    ->Args({540, 960, 4})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5);

}  // namespace
