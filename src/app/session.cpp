#include "app/session.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

#include "app/save_notice.h"
#include "core/saved_progress.h"
#include "platform/engine/log.h"
#include "platform/engine/printable.h"
#include "platform/engine/random.h"
#include "platform/services/notifications.h"
#include "platform/system/atomic_file.h"
#include "platform/system/data_dir.h"
#include "platform/system/file_writer.h"
#include "platform/system/save_store.h"
#include "render/settings.h"

namespace app {

namespace {

// The files the game replaces atomically in its data directory, by the names their temporary
// copies carry ("NAME.tmp.XXXXXX"); nothing else there is touched.
bool isOurFile(std::string_view name) {
  for (std::string_view ours : {std::string_view(game::kSaveKey), platform::SaveStore::kKeyListName,
                                std::string_view(render::kSettingsFile),
                                platform::kRemindersFileName, std::string_view("takess.png")})
    if (name == ours) return true;
  return name.starts_with("screenshot-") && name.ends_with(".png");
}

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

  const auto dir = platform::resolveDataDirFromEnvironment(options.dataDir);
  if (!dir) {
    std::fprintf(stderr, "broadside: %s\n", platform::kNoDataDirMessage);
    *status = 1;
    return nullptr;
  }
  s->dataDir_ = *dir;
  if (!platform::ensureDataDir(s->dataDir_)) {
    std::fprintf(stderr, "broadside: cannot use data directory %s\n",
                 platform::printable(s->dataDir_.string()).c_str());
    *status = 1;
    return nullptr;
  }
  // One game per directory: two would each save over the other's progress.
  std::string lockError;
  bool busy = false;
  s->lock_ = platform::DataDirLock::acquire(s->dataDir_, &lockError, &busy);
  if (busy) {
    std::fprintf(stderr, "broadside: the data directory %s is in use by another game\n",
                 platform::printable(s->dataDir_.string()).c_str());
    *status = 1;
    return nullptr;
  }
  // A file system without locks should not keep the player from their game: say so, and play.
  if (!s->lock_)
    std::fprintf(stderr,
                 "broadside: cannot lock the data directory %s (%s); do not start a second game "
                 "on it\n",
                 platform::printable(s->dataDir_.string()).c_str(), lockError.c_str());
  // Only with the lock held are temporaries certainly nobody's: a run that was killed while
  // saving left them.
  const size_t removed =
      s->lock_ ? platform::removeLeftoverTemporaries(s->dataDir_, isOurFile) : size_t{0};
  if (removed > 0)
    platform::debugLog("Data directory: removed ", removed,
                       " temporary files left by an interrupted save");
  // From here on the game writes only into this directory, not into one made in its place.
  platform::guardDataDir(s->dataDir_, s->lock_.get());
  platform::setSaveStoreDirectory(s->dataDir_);
  platform::random().seed(options.seed ? *options.seed : seedFromClock());

  s->world_ = std::make_unique<platform::World>(std::move(clock));
  s->world_->service<platform::DataDirectory>().setPath(s->dataDir_);
  s->game_ = scene::buildGameScene(*s->world_);
  s->notice_ = &SaveNotice::attach(*s->world_, s->game_);
  return s;
}

bool Session::progressLost() const { return app::progressLost(platform::saveStore().report()); }

void Session::settleWrites() {
  platform::fileWriter().flush();
  notice_->update();
}

Session::~Session() {
  // The log ends with the run: nothing the teardown says is the game's.
  if (sink_) platform::removeLogSink(sink_.get());
  world_.reset();
  platform::clearDataDirGuard();
}

}  // namespace app
