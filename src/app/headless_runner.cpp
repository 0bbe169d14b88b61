#include "app/headless_runner.h"

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "app/script.h"
#include "app/state_report.h"
#include "platform/canvas.h"
#include "platform/clock.h"
#include "platform/data_dir.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/node.h"
#include "platform/random.h"
#include "platform/save_store.h"
#include "platform/world.h"
#include "scene/scene.h"

namespace app {

namespace {

constexpr float kFrame = 1.0f / 60.0f;

volatile std::sig_atomic_t interrupted = 0;
void onInterrupt(int) { interrupted = 1; }

// Without a script nothing would ever end the run: play in real time until Ctrl-C or a kill.
void runUntilInterrupted(platform::World& world) {
  std::signal(SIGINT, onInterrupt);
  std::signal(SIGTERM, onInterrupt);
  auto next = std::chrono::steady_clock::now();
  const auto frame = std::chrono::microseconds(16667);
  while (world.playing() && !interrupted) {
    world.tick(kFrame);
    next += frame;
    std::this_thread::sleep_until(next);
  }
}

std::optional<std::vector<ScriptCommand>> loadScript(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "script: cannot read %s\n", file.c_str());
    return std::nullopt;
  }
  std::stringstream text;
  text << in.rdbuf();
  std::string error;
  auto script = parseScript(text.str(), &error);
  if (!script) std::fprintf(stderr, "%s\n", error.c_str());
  return script;
}

std::unique_ptr<platform::VirtualClock> makeClock(const Options& o) {
  if (!o.now)
    return std::make_unique<platform::VirtualClock>(platform::VirtualClock::startingNow());
  return std::make_unique<platform::VirtualClock>(*o.now, platform::systemUtcOffsetSeconds(*o.now));
}

uint64_t seedFromClock() {
  return static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
}

// Where a tap on the button would land: the middle of its rectangle.
std::optional<platform::Vec2> tapPoint(platform::World& world, const std::string& name) {
  platform::Node* node = world.find(name);
  if (!node || !node->getComponent<platform::Button>()) return std::nullopt;
  const auto* rect = node->getComponent<platform::RectElement>();
  if (!rect) return std::nullopt;
  return rect->canvasRect().center();
}

}  // namespace

int runHeadless(const Options& options) {
  std::vector<ScriptCommand> script;
  if (options.script) {
    auto loaded = loadScript(*options.script);
    if (!loaded) return 2;
    script = std::move(*loaded);
  }

  std::unique_ptr<platform::LogSink> sink;
  if (options.log) {
    if (*options.log == "-") {
      sink = std::make_unique<platform::StreamLogSink>(stdout);
    } else {
      auto file = std::make_unique<platform::FileLogSink>(*options.log);
      if (!file->ok()) {
        std::fprintf(stderr, "--log: %s\n", file->error().c_str());
        return 2;
      }
      sink = std::move(file);
    }
    platform::addLogSink(sink.get());
  }

  const auto dataDir = platform::resolveDataDirFromEnvironment(options.dataDir);
  if (!platform::ensureDataDir(dataDir)) {
    std::fprintf(stderr, "broadside: cannot use data directory %s\n", dataDir.c_str());
    return 1;
  }
  platform::setSaveStoreDirectory(dataDir);
  platform::random().seed(options.seed ? *options.seed : seedFromClock());

  platform::World world(makeClock(options));
  world.service<platform::DataDirectory>().setPath(dataDir);
  scene::GameScene game = scene::buildGameScene(world);
  auto& input = world.service<platform::PointerInput>();
  platform::Vec2 pointer{0.0f};

  auto frames = [&](long n) {
    for (long i = 0; i < n && world.playing(); ++i) world.tick(kFrame);
  };

  if (!options.script) runUntilInterrupted(world);
  for (const ScriptCommand& c : script) {
    if (!world.playing()) break;
    switch (c.kind) {
      case ScriptCommand::Kind::Wait:
        frames(std::lround(c.seconds / kFrame));
        break;
      case ScriptCommand::Kind::Frames:
        frames(c.frames);
        break;
      case ScriptCommand::Kind::Press:
        pointer = {c.x, c.y};
        input.queue({platform::PointerPhase::Down, pointer});
        break;
      case ScriptCommand::Kind::Move:
        pointer = {c.x, c.y};
        input.queue({platform::PointerPhase::Move, pointer});
        break;
      case ScriptCommand::Kind::Release:
        input.queue({platform::PointerPhase::Up, pointer});
        break;
      case ScriptCommand::Kind::Click:
        if (const auto at = tapPoint(world, c.name)) {
          input.queue({platform::PointerPhase::Down, *at});
          input.queue({platform::PointerPhase::Up, *at});
          pointer = *at;
        } else {
          std::fprintf(stderr, "script: %s is not shown\n", c.name.c_str());
        }
        break;
      case ScriptCommand::Kind::Pause:
        world.setPaused(true);
        break;
      case ScriptCommand::Kind::Resume:
        world.setPaused(false);
        break;
      case ScriptCommand::Kind::Quit:
        world.quit();
        break;
      case ScriptCommand::Kind::State:
        std::printf("%s\n", stateReport(world, *game.uiManager, *game.spawner).dump().c_str());
        std::fflush(stdout);
        break;
    }
  }
  world.quit();
  if (sink) platform::removeLogSink(sink.get());
  return 0;
}

}  // namespace app
