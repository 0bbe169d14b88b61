#include "app/session.h"

#include <chrono>
#include <cstdio>

#include "platform/data_dir.h"
#include "platform/random.h"
#include "platform/save_store.h"

namespace app {

namespace {

uint64_t seedFromClock() {
  return static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
}

}  // namespace

Options settled(Options options) {
  if (!options.seed) options.seed = seedFromClock();
  if (!options.now) {
    const platform::DateTime now = platform::SystemClock().nowLocal();
    options.now = platform::DateTime{now.micros - now.micros % 1000000};
  }
  return options;
}

std::unique_ptr<Session> Session::start(const Options& options,
                                        std::unique_ptr<platform::Clock> clock, int* status) {
  auto s = std::unique_ptr<Session>(new Session());
  if (options.log) {
    if (*options.log == "-") {
      s->sink_ = std::make_unique<platform::StreamLogSink>(stdout);
    } else {
      auto file = std::make_unique<platform::FileLogSink>(*options.log);
      if (!file->ok()) {
        std::fprintf(stderr, "--log: %s\n", file->error().c_str());
        *status = 2;
        return nullptr;
      }
      s->sink_ = std::move(file);
    }
    platform::addLogSink(s->sink_.get());
  }

  s->dataDir_ = platform::resolveDataDirFromEnvironment(options.dataDir);
  if (!platform::ensureDataDir(s->dataDir_)) {
    std::fprintf(stderr, "broadside: cannot use data directory %s\n", s->dataDir_.c_str());
    *status = 1;
    return nullptr;
  }
  platform::setSaveStoreDirectory(s->dataDir_);
  platform::random().seed(options.seed ? *options.seed : seedFromClock());

  s->world_ = std::make_unique<platform::World>(std::move(clock));
  s->world_->service<platform::DataDirectory>().setPath(s->dataDir_);
  s->game_ = scene::buildGameScene(*s->world_);
  return s;
}

Session::~Session() {
  // The log ends with the run: nothing the teardown says is the game's.
  if (sink_) platform::removeLogSink(sink_.get());
  world_.reset();
}

}  // namespace app
