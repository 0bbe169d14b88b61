// Heap allocations of one game frame, counted twice: by replacing the global operator new and
// delete (what C++ code asks for) and by replacing malloc and its kin (everything, Bullet's own
// allocations and the C library's included; glibc's allocator still does the work). A steady
// frame should not allocate at all; what a frame still allocates should come from actors being
// made or removed (a shot fired, a soldier killed), so those frames are reported apart.
//
// Scenarios: the level-62 peak battle (as in game_bench.cpp) in its densest window, with and
// without the aim held, the same level laid out with the battle not started, and a level-5
// battle.
//
// Where a steady frame allocates: run with BROADSIDE_ALLOC_TRACE=1 and every malloc of a frame
// that made or removed no node is recorded with its call stack (glibc's backtrace(), into storage
// set aside beforehand, so recording allocates nothing); after each benchmark the stacks are
// printed to stderr, most frequent first, with the callers' names from addr2line. Off by
// default: recording costs a stack walk per malloc. Release builds inline much; configure with
// CMAKE_CXX_FLAGS=-g for file and line.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <malloc.h>

#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "actors/player_npc.h"
#include "core/game_state.h"
#include "core/ui_manager.h"
#include "peak_battle.h"
#include "platform/engine/clock.h"
#include "platform/engine/random.h"
#include "platform/engine/world.h"
#include "platform/system/data_dir.h"
#include "platform/system/save_store.h"
#include "scene/scene.h"

namespace {

std::atomic<uint64_t> gAllocations{0};
std::atomic<uint64_t> gBytes{0};
std::atomic<uint64_t> gMallocs{0};

// --- the steady-frame trace (BROADSIDE_ALLOC_TRACE) ---
constexpr int kTraceDepth = 24;
constexpr size_t kTraceCapacity = 1 << 14;
struct TraceRecord {
  size_t size;
  int depth;
  void* frames[kTraceDepth];
};
TraceRecord* gTrace = nullptr;  // set aside before any frame is measured
size_t gTraceCount = 0;
uint64_t gTraceLost = 0;  // records that did not fit
bool gTracing = false;    // inside a measured tick
thread_local bool tInTrace = false;

__attribute__((noinline)) void traceMalloc(size_t size) {
  if (!gTracing || tInTrace) return;
  tInTrace = true;
  if (gTraceCount < kTraceCapacity) {
    TraceRecord& r = gTrace[gTraceCount++];
    r.size = size;
    r.depth = backtrace(r.frames, kTraceDepth);
  } else {
    ++gTraceLost;
  }
  tInTrace = false;
}

void* allocate(std::size_t size, std::size_t alignment, bool nothrow) {
  if (size == 0) size = 1;
  for (;;) {
    void* p = nullptr;
    if (alignment <= alignof(std::max_align_t)) {
      p = std::malloc(size);
    } else {
      p = ::memalign(alignment, size);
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

// glibc's allocator under its own names; the program's malloc and kin count and pass through.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* p);

void* malloc(size_t size) noexcept {
  gMallocs.fetch_add(1, std::memory_order_relaxed);
  traceMalloc(size);
  return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) noexcept {
  gMallocs.fetch_add(1, std::memory_order_relaxed);
  traceMalloc(count * size);
  return __libc_calloc(count, size);
}
void* realloc(void* p, size_t size) noexcept {
  gMallocs.fetch_add(1, std::memory_order_relaxed);
  traceMalloc(size);
  return __libc_realloc(p, size);
}
void* memalign(size_t alignment, size_t size) noexcept {
  gMallocs.fetch_add(1, std::memory_order_relaxed);
  traceMalloc(size);
  return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) noexcept { return memalign(alignment, size); }
int posix_memalign(void** out, size_t alignment, size_t size) noexcept {
  void* p = memalign(alignment, size);
  if (!p) return ENOMEM;
  *out = p;
  return 0;
}
void* valloc(size_t size) noexcept {
  return memalign(static_cast<size_t>(sysconf(_SC_PAGESIZE)), size);
}
void free(void* p) noexcept { __libc_free(p); }
}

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
  uint64_t mallocs = 0;
  bool churn = false;  // nodes were made or removed in the frame
};

bool traceWanted() {
  const char* v = std::getenv("BROADSIDE_ALLOC_TRACE");
  return v && *v && std::string(v) != "0";
}

// Sets the record storage aside and walks a stack once, so that glibc loads its unwinder now
// rather than inside a measured frame.
void armTrace() {
  if (!traceWanted()) return;
  if (!gTrace) gTrace = static_cast<TraceRecord*>(std::calloc(kTraceCapacity, sizeof(TraceRecord)));
  void* warm[4];
  backtrace(warm, 4);
  gTraceCount = 0;
  gTraceLost = 0;
}

// "function at file:line" for an address, through addr2line on the module that holds it.
std::string symbolize(void* address) {
  Dl_info info{};
  if (!dladdr(address, &info) || !info.dli_fname) return "?";
  // A return address points past the call; one byte back lands inside it.
  const auto offset =
      reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(info.dli_fbase) - 1;
  std::string module = info.dli_fname;
  if (module.empty() || module.find('/') == std::string::npos) module = "/proc/self/exe";
  char command[1200];
  std::snprintf(command, sizeof command, "addr2line -C -f -i -p -e '%s' 0x%lx 2>/dev/null",
                module.c_str(), static_cast<unsigned long>(offset));
  std::string out;
  if (FILE* pipe = popen(command, "r")) {
    char line[1024];
    while (std::fgets(line, sizeof line, pipe)) out += line;
    pclose(pipe);
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  if (out.empty() || out.rfind("??", 0) == 0) {
    out = (info.dli_sname ? info.dli_sname : "??") + std::string(" in ") + module;
  }
  return out;
}

// The recorded stacks of one benchmark, alike ones together, most frequent first.
void reportTrace(const std::string& name, size_t frames) {
  if (!gTrace) return;
  gTracing = false;
  std::map<std::vector<void*>, std::pair<uint64_t, uint64_t>> stacks;  // count, bytes
  for (size_t i = 0; i < gTraceCount; ++i) {
    const TraceRecord& r = gTrace[i];
    // Frame 0 is the recorder, 1 the replaced malloc.
    std::vector<void*> key(r.frames + std::min(r.depth, 2), r.frames + r.depth);
    auto& [count, bytes] = stacks[key];
    ++count;
    bytes += r.size;
  }
  std::vector<std::pair<std::vector<void*>, std::pair<uint64_t, uint64_t>>> sorted(stacks.begin(),
                                                                                   stacks.end());
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto& a, const auto& b) { return a.second.first > b.second.first; });
  std::map<void*, std::string> names;
  std::fprintf(stderr, "\n== %s: %zu mallocs in %zu steady frames, %zu call stacks%s\n",
               name.c_str(), gTraceCount, frames, sorted.size(),
               gTraceLost ? " (some lost: storage full)" : "");
  for (const auto& [stack, counts] : sorted) {
    std::fprintf(stderr, "-- %lu mallocs, %lu bytes\n", static_cast<unsigned long>(counts.first),
                 static_cast<unsigned long>(counts.second));
    for (void* a : stack) {
      auto it = names.find(a);
      if (it == names.end()) it = names.emplace(a, symbolize(a)).first;
      std::fprintf(stderr, "     %s\n", it->second.c_str());
      // Below the game's frame tick the rest of the stack is the same for every record.
      if (it->second.find("platform::World::tick") != std::string::npos) break;
    }
  }
  gTraceCount = 0;
}

double median(std::vector<uint64_t> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const size_t m = v.size() / 2;
  return v.size() % 2 ? static_cast<double>(v[m]) : 0.5 * static_cast<double>(v[m - 1] + v[m]);
}

double mean(const std::vector<uint64_t>& v) {
  double sum = 0.0;
  for (uint64_t x : v) sum += static_cast<double>(x);
  return v.empty() ? 0.0 : sum / static_cast<double>(v.size());
}

// Counters, per frame: allocs and bytes by operator new, mallocs by malloc and its kin (mean over
// all frames, and the median frame); quiet_* over the frames in which no node was made or
// removed, quiet_worst_* the most of them; actor_allocs, the mean per frame of what the other
// frames allocated beyond the median quiet frame, is what making and removing actors costs;
// created and removed count those nodes. With `aiming`, a finger is held on the play area and
// moves in every frame (peak_battle.h), so that the aim preview runs.
void countFrames(benchmark::State& state, const char* name, std::unique_ptr<platform::World> world,
                 bool aiming) {
  std::unique_ptr<bench::HeldAim> aim;
  if (aiming) {
    aim = std::make_unique<bench::HeldAim>(*world);
    world->tick(kFrame);
  }
  std::vector<FrameCount> frames;
  frames.reserve(static_cast<size_t>(state.max_iterations));
  uint64_t created = 0;
  uint64_t removed = 0;
  armTrace();
  for (auto _ : state) {
    bench::keepCaptainAlive();
    if (aim) aim->move();
    const uint64_t allocations = gAllocations.load(std::memory_order_relaxed);
    const uint64_t bytes = gBytes.load(std::memory_order_relaxed);
    const uint64_t mallocs = gMallocs.load(std::memory_order_relaxed);
    const uint64_t madeBefore = world->nodesCreated();
    const size_t liveBefore = world->nodeCount();
    const size_t tracedBefore = gTraceCount;
    gTracing = gTrace != nullptr;
    world->tick(kFrame);
    gTracing = false;
    const uint64_t made = world->nodesCreated() - madeBefore;
    const uint64_t gone = liveBefore + made - world->nodeCount();
    if (made + gone > 0) gTraceCount = tracedBefore;  // only steady frames are traced
    frames.push_back({gAllocations.load(std::memory_order_relaxed) - allocations,
                      gBytes.load(std::memory_order_relaxed) - bytes,
                      gMallocs.load(std::memory_order_relaxed) - mallocs, made + gone > 0});
    created += made;
    removed += gone;
  }

  std::vector<uint64_t> all, allBytes, allMallocs, quiet, quietBytes, quietMallocs;
  for (const FrameCount& f : frames) {
    all.push_back(f.allocations);
    allBytes.push_back(f.bytes);
    allMallocs.push_back(f.mallocs);
    if (!f.churn) {
      quiet.push_back(f.allocations);
      quietBytes.push_back(f.bytes);
      quietMallocs.push_back(f.mallocs);
    }
  }
  const double quietMedian = median(quiet);
  double actorAllocations = 0.0;
  for (const FrameCount& f : frames)
    if (f.churn)
      actorAllocations += std::max(0.0, static_cast<double>(f.allocations) - quietMedian);
  auto most = [](const std::vector<uint64_t>& v) {
    return v.empty() ? 0.0 : static_cast<double>(*std::max_element(v.begin(), v.end()));
  };

  const auto n = static_cast<double>(frames.size());
  state.counters["allocs"] = mean(all);
  state.counters["bytes"] = mean(allBytes);
  state.counters["mallocs"] = mean(allMallocs);
  state.counters["allocs_median"] = median(all);
  state.counters["bytes_median"] = median(allBytes);
  state.counters["mallocs_median"] = median(allMallocs);
  state.counters["quiet_frames"] = static_cast<double>(quiet.size());
  state.counters["quiet_allocs"] = mean(quiet);
  state.counters["quiet_bytes"] = mean(quietBytes);
  state.counters["quiet_mallocs"] = mean(quietMallocs);
  state.counters["quiet_worst_allocs"] = most(quiet);
  state.counters["quiet_worst_mallocs"] = most(quietMallocs);
  state.counters["actor_allocs"] = actorAllocations / n;
  state.counters["created"] = static_cast<double>(created) / n;
  state.counters["removed"] = static_cast<double>(removed) / n;
  state.counters["nodes"] = static_cast<double>(world->nodeCount());
  reportTrace(name, quiet.size());
  world.reset();
  game::resetGameState();
}

// Twelve seconds in: every ship of the level is out (they come 4 s apart) and, in a battle, the
// boats are rowing. No crews aboard.
void BM_AllocIdleFrame(benchmark::State& state) {
  countFrames(state, "AllocIdleFrame", levelWorld(62, false, 12.0), false);
}
void BM_AllocLowBattleFrame(benchmark::State& state) {
  countFrames(state, "AllocLowBattleFrame", levelWorld(5, true, 12.0), false);
}
void BM_AllocPeakBattleFrame(benchmark::State& state) {
  countFrames(state, "AllocPeakBattleFrame", levelWorld(62, true, 12.0), false);
}
// The peak battle of the frame benchmarks, crews aboard, in its densest window.
void BM_AllocPeakDenseFrame(benchmark::State& state) {
  countFrames(state, "AllocPeakDenseFrame", bench::peakBattle(bench::kDenseFrom), false);
}
void BM_AllocPeakDenseAimingFrame(benchmark::State& state) {
  countFrames(state, "AllocPeakDenseAimingFrame", bench::peakBattle(bench::kDenseFrom), true);
}

BENCHMARK(BM_AllocIdleFrame)->Iterations(kMeasuredFrames)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AllocLowBattleFrame)->Iterations(kMeasuredFrames)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AllocPeakBattleFrame)->Iterations(kMeasuredFrames)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AllocPeakDenseFrame)->Iterations(bench::kDenseFrames)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AllocPeakDenseAimingFrame)
    ->Iterations(bench::kDenseFrames)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
