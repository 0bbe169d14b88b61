// Start-up to the first frame, headless: what a run of the game does before it shows anything
// (data directory, save store, seed, the scene built into a fresh world, the first tick), on a
// first start and on a later one that finds the save and the reminders of the starts before. Also
// the three reminders each start schedules, and the whole program from exec to exit.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "core/game_state.h"
#include "platform/engine/clock.h"
#include "platform/engine/node.h"
#include "platform/engine/random.h"
#include "platform/engine/world.h"
#include "platform/services/notifications.h"
#include "platform/system/data_dir.h"
#include "platform/system/save_store.h"
#include "scene/scene.h"
#include "scratch_dir.h"
#include "support/saved_record.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr float kFrame = 1.0f / 60.0f;

fs::path scratch(const std::string& name) {
  return bench::scratchDir("broadside-startup-bench") / name;
}

std::unique_ptr<platform::World> startGame(const fs::path& dir) {
  platform::ensureDataDir(dir);
  platform::setSaveStoreDirectory(dir);
  platform::random().seed(1);
  auto world = std::make_unique<platform::World>(
      std::make_unique<platform::VirtualClock>(*platform::parseIso("2026-12-23T18:30:00"), 0));
  world->service<platform::DataDirectory>().setPath(dir);
  scene::buildGameScene(*world);
  world->tick(kFrame);
  return world;
}

void stopGame(std::unique_ptr<platform::World>& world) {
  world.reset();
  game::resetGameState();
}

double secondsSince(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

void BM_StartupFirstRun(benchmark::State& state) {
  const fs::path dir = scratch("first");
  for (auto _ : state) {
    fs::remove_all(dir);  // no save, no reminders, not even the directory
    const auto t0 = Clock::now();
    auto world = startGame(dir);
    state.SetIterationTime(secondsSince(t0));
    stopGame(world);
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_StartupFirstRun)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_StartupWithSaveAndReminders(benchmark::State& state) {
  const fs::path dir = scratch("again");
  fs::remove_all(dir);
  {
    // A previous start that lived long enough to schedule its reminders, and the progress of a
    // player some way in (the game saves it when a level ends).
    auto world = startGame(dir);
    for (int i = 0; i < 150; ++i) world->tick(kFrame);
    stopGame(world);
    support::writeSavedRecord(dir, {.currentLevel = 12,
                                    .currentShipInd = 1,
                                    .totalMoney = 340,
                                    .swordCrewCount = 2,
                                    .cannonCrewCount = 1,
                                    .shopClicked = true});
  }
  if (!fs::exists(dir / platform::kRemindersFileName) || !fs::exists(dir / "saveData")) {
    state.SkipWithError("the previous start left no save or no reminders");
    return;
  }
  // With range(0) > 1, the reminders of that many starts, as a store without a limit kept them.
  if (const auto starts = state.range(0); starts > 1) {
    const auto one = nlohmann::json::parse(support::readFile(dir / platform::kRemindersFileName));
    auto many = nlohmann::json::array();
    for (int64_t i = 0; i < starts; ++i) {
      for (auto r : one) {
        r["id"] = many.size() + 1;
        many.push_back(std::move(r));
      }
    }
    support::writeFile(dir / platform::kRemindersFileName, many.dump(2));
  }
  for (auto _ : state) {
    const auto t0 = Clock::now();
    auto world = startGame(dir);
    state.SetIterationTime(secondsSince(t0));
    stopGame(world);
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_StartupWithSaveAndReminders)
    ->ArgName("starts")
    ->Arg(1)
    ->Arg(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The three reminders of one start, made in one frame, into a store holding `range(0)` from
// earlier starts. With range(1) set, each schedule is written at once (one write per reminder,
// as the store once did) rather than once at the end of the frame.
void BM_ThreeRemindersScheduled(benchmark::State& state) {
  const fs::path dir = scratch("reminders");
  const auto held = state.range(0);
  const bool writeEach = state.range(1) != 0;
  platform::Notification n;
  n.title = "...";
  n.body = "Crew waiting!";
  n.group = "game_channel0";
  n.smallIcon = "icon_small";
  n.largeIcon = "icon_large";
  n.badgeNumber = 1;
  const auto start = *platform::parseIso("2026-12-23T18:30:00");
  const platform::NotificationChannel channel{"game_channel0", "Default Game Channel",
                                              "Generic notifications"};
  // The file the earlier starts left.
  fs::remove_all(dir);
  std::string earlier;
  {
    platform::World world(std::make_unique<platform::VirtualClock>(start, 0));
    world.service<platform::DataDirectory>().setPath(dir);
    auto& scheduler = world.createNode("ui").addComponent<platform::NotificationScheduler>();
    scheduler.initialize({channel});
    n.deliveryTime = start + platform::seconds(86'400.0);
    for (int64_t i = 0; i < held; ++i) scheduler.schedule(n);
    scheduler.flush();
  }
  if (held > 0) earlier = support::readFile(dir / platform::kRemindersFileName);
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(dir / platform::kRemindersFileName);
    if (held > 0) support::writeFile(dir / platform::kRemindersFileName, earlier);
    auto world =
        std::make_unique<platform::World>(std::make_unique<platform::VirtualClock>(start, 0));
    world->service<platform::DataDirectory>().setPath(dir);
    auto& scheduler = world->createNode("ui").addComponent<platform::NotificationScheduler>();
    scheduler.initialize({channel});
    world->tick(kFrame);
    state.ResumeTiming();
    for (const int days : {1, 2, 7}) {
      n.deliveryTime = world->clock().nowLocal() + platform::seconds(days * 86'400.0);
      if (platform::PendingNotification* p = scheduler.schedule(n)) p->setReschedule(false);
      if (writeEach) scheduler.flush();
    }
    world->tick(kFrame);
    state.PauseTiming();
    world.reset();
    state.ResumeTiming();
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_ThreeRemindersScheduled)
    ->ArgNames({"held", "writeEach"})
    ->ArgsProduct({{0, 61}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// The game program itself, `broadside --headless --script quit.script`, from exec to exit. It is
// found beside the bench folder (the build tree's layout) or through BROADSIDE_EXE.
fs::path gameProgram() {
  if (const char* exe = std::getenv("BROADSIDE_EXE"); exe && *exe) return exe;
  std::error_code ec;
  return fs::read_symlink("/proc/self/exe", ec).parent_path().parent_path() / "broadside";
}

void BM_ProcessQuitScript(benchmark::State& state) {
  const fs::path exe = gameProgram();
  if (!fs::exists(exe)) {
    state.SkipWithError(("no game program at " + exe.string() + " (set BROADSIDE_EXE)").c_str());
    return;
  }
  const bool firstRun = state.range(0) == 0;
  const fs::path dir = scratch(firstRun ? "process-first" : "process-again");
  const fs::path script = scratch("quit.script");
  support::writeFile(script, "quit\n");
  fs::remove_all(dir);
  const std::string dirArg = dir.string(), scriptArg = script.string(), exeArg = exe.string();
  for (auto _ : state) {
    if (firstRun) fs::remove_all(dir);
    const auto t0 = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
      // Quiet, so the terminal's speed is not measured.
      std::freopen("/dev/null", "w", stdout);
      std::freopen("/dev/null", "w", stderr);
      ::execl(exeArg.c_str(), exeArg.c_str(), "--headless", "--script", scriptArg.c_str(),
              "--data-dir", dirArg.c_str(), "--seed", "1", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    state.SetIterationTime(secondsSince(t0));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the game program did not exit with status 0");
      break;
    }
  }
  fs::remove_all(dir);
  fs::remove(script);
}
BENCHMARK(BM_ProcessQuitScript)
    ->ArgName("again")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(20)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

}  // namespace
