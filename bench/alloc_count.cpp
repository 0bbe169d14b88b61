// Heap allocations of one game frame, counted by replacing the global operator new and delete.
// A steady frame should not allocate; what a frame still allocates should come from actors being
// made or removed (a shot fired, a soldier killed), so those frames are reported apart.
//
// Scenarios: the level-62 peak battle (as in game_bench.cpp), the same level laid out with the
// battle not started, and a level-5 battle.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "actors/player_npc.h"
#include "core/game_state.h"
#include "core/ui_manager.h"
#include "peak_battle.h"
#include "platform/clock.h"
#include "platform/data_dir.h"
#include "platform/random.h"
#include "platform/save_store.h"
#include "platform/world.h"
#include "scene/scene.h"

namespace {

std::atomic<uint64_t> gAllocations{0};
std::atomic<uint64_t> gBytes{0};

void* allocate(std::size_t size, std::size_t alignment, bool nothrow) {
  if (size == 0) size = 1;
  for (;;) {
    void* p = nullptr;
    if (alignment <= alignof(std::max_align_t)) {
      p = std::malloc(size);
    } else {
      // aligned_alloc wants a size that is a multiple of the alignment.
      p = std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
    }
    if (p) {
      gAllocations.fetch_add(1, std::memory_order_relaxed);
      gBytes.fetch_add(size, std::memory_order_relaxed);
      return p;
    }
    std::new_handler handler = std::get_new_handler();
    if (!handler) {
      if (nothrow) return nullptr;
      throw std::bad_alloc();
    }
    handler();
  }
}

}  // namespace

// clang-format off
void* operator new(std::size_t n) { return allocate(n, 0, false); }
void* operator new[](std::size_t n) { return allocate(n, 0, false); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return allocate(n, 0, true); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return allocate(n, 0, true); }
void* operator new(std::size_t n, std::align_val_t a) { return allocate(n, static_cast<std::size_t>(a), false); }
void* operator new[](std::size_t n, std::align_val_t a) { return allocate(n, static_cast<std::size_t>(a), false); }
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept { return allocate(n, static_cast<std::size_t>(a), true); }
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept { return allocate(n, static_cast<std::size_t>(a), true); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
// clang-format on

namespace {

constexpr float kFrame = 1.0f / 60.0f;
// Ten seconds of play per run: enough frames for shots, hits and boats to come and go.
constexpr int64_t kMeasuredFrames = 600;

// The level laid out as the game starts it (peak_battle.h, without crews) and then, with
// `battle`, the battle started; either way played `seconds` more.
std::unique_ptr<platform::World> levelWorld(int level, bool battle, double seconds) {
  return bench::levelWorld(level, false, battle, seconds);
}

struct FrameCount {
  uint64_t allocations = 0;
  uint64_t bytes = 0;
  bool churn = false;  // nodes were made or removed in the frame
};

double median(std::vector<uint64_t> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const size_t m = v.size() / 2;
  return v.size() % 2 ? static_cast<double>(v[m]) : 0.5 * static_cast<double>(v[m - 1] + v[m]);
}

// Counters, per frame: allocs and bytes (mean over all frames, and the median frame); quiet_*
// over the frames in which no node was made or removed; actor_allocs, the mean per frame of what
// the other frames allocated beyond the median quiet frame, is what making and removing actors
// costs; created and removed count those nodes.
void countFrames(benchmark::State& state, int level, bool battle) {
  // Twelve seconds in: every ship of the level is out (they come 4 s apart) and, in a battle,
  // the boats are rowing.
  auto world = levelWorld(level, battle, 12.0);
  std::vector<FrameCount> frames;
  frames.reserve(static_cast<size_t>(state.max_iterations));
  uint64_t created = 0;
  uint64_t removed = 0;
  for (auto _ : state) {
    game::PlayerNpc::remainingHp = 1000;
    const uint64_t allocations = gAllocations.load(std::memory_order_relaxed);
    const uint64_t bytes = gBytes.load(std::memory_order_relaxed);
    const uint64_t madeBefore = world->nodesCreated();
    const size_t liveBefore = world->nodeCount();
    world->tick(kFrame);
    const uint64_t made = world->nodesCreated() - madeBefore;
    const uint64_t gone = liveBefore + made - world->nodeCount();
    frames.push_back({gAllocations.load(std::memory_order_relaxed) - allocations,
                      gBytes.load(std::memory_order_relaxed) - bytes, made + gone > 0});
    created += made;
    removed += gone;
  }

  std::vector<uint64_t> all;
  std::vector<uint64_t> allBytes;
  std::vector<uint64_t> quiet;
  std::vector<uint64_t> quietBytes;
  for (const FrameCount& f : frames) {
    all.push_back(f.allocations);
    allBytes.push_back(f.bytes);
    if (!f.churn) {
      quiet.push_back(f.allocations);
      quietBytes.push_back(f.bytes);
    }
  }
  const double quietMedian = median(quiet);
  double actorAllocations = 0.0;
  for (const FrameCount& f : frames)
    if (f.churn)
      actorAllocations += std::max(0.0, static_cast<double>(f.allocations) - quietMedian);

  const auto n = static_cast<double>(frames.size());
  auto mean = [](const std::vector<uint64_t>& v) {
    double sum = 0.0;
    for (uint64_t x : v) sum += static_cast<double>(x);
    return v.empty() ? 0.0 : sum / static_cast<double>(v.size());
  };
  state.counters["allocs"] = mean(all);
  state.counters["bytes"] = mean(allBytes);
  state.counters["allocs_median"] = median(all);
  state.counters["bytes_median"] = median(allBytes);
  state.counters["quiet_frames"] = static_cast<double>(quiet.size());
  state.counters["quiet_allocs"] = mean(quiet);
  state.counters["quiet_bytes"] = mean(quietBytes);
  state.counters["actor_allocs"] = actorAllocations / n;
  state.counters["created"] = static_cast<double>(created) / n;
  state.counters["removed"] = static_cast<double>(removed) / n;
  state.counters["nodes"] = static_cast<double>(world->nodeCount());
  world.reset();
  game::resetGameState();
}

void BM_AllocIdleFrame(benchmark::State& state) { countFrames(state, 62, false); }
void BM_AllocLowBattleFrame(benchmark::State& state) { countFrames(state, 5, true); }
void BM_AllocPeakBattleFrame(benchmark::State& state) { countFrames(state, 62, true); }

BENCHMARK(BM_AllocIdleFrame)->Iterations(kMeasuredFrames)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AllocLowBattleFrame)->Iterations(kMeasuredFrames)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AllocPeakBattleFrame)->Iterations(kMeasuredFrames)->Unit(benchmark::kMicrosecond);

}  // namespace
