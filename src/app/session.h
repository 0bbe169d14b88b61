// Session: what every run of the game sets up before its first frame, window or not.
//
// Contract
// - Session::start opens the debug log (--log: a file, or "-" for stdout), resolves and creates
//   the data directory, takes its lock for the session's life (DataDirLock; where the file
//   system has no locks it warns on stderr and plays on), removes the temporaries that
//   interrupted saves left there (only under the lock), points the save store and the world's
//   DataDirectory at it, seeds the random generator (--seed, or from the clock), builds the scene
//   into a fresh world on the given clock and puts the save notice on its canvas (save_notice.h).
//   On a failure it prints the reason on stderr and sets *status (2 for a log file that cannot
//   be opened, 1 for no data directory, an unusable one or one another game is using), returning
//   null.
// - progressLost(): the run's last save failed (the runners then end with status 1).
// - settleWrites() waits for the file writer (platform/system/file_writer.h) and delivers what it
// did,
//   then lets the save notice tell it (its stderr line), as a frame would: the window calls it
//   before it asks progressLost() at the end of a run.
// - From start on the game writes only into the directory it locked (guardDataDir, data_dir.h):
//   moved or deleted under the running game, its saves fail with "the data directory DIR was
//   moved or deleted" (the save notice tells it), nothing is made at the path, and the run ends
//   with status 1 since its progress is lost.
// - The log sink is removed when the session goes, and the lock and the guard with it.
// - settled(options) fills in what a run left open so that it can say what it ran with: the
//   seed (from the clock) and the clock's start (the system's local now, to the whole second,
//   since a recording keeps whole seconds).
#pragma once

#include <filesystem>
#include <memory>

#include "app/options.h"
#include "app/save_notice.h"
#include "platform/engine/clock.h"
#include "platform/engine/log.h"
#include "platform/engine/world.h"
#include "platform/system/data_dir.h"
#include "scene/scene.h"

namespace app {

Options settled(Options options);

class Session {
 public:
  static std::unique_ptr<Session> start(const Options& options,
                                        std::unique_ptr<platform::Clock> clock, int* status);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  platform::World& world() { return *world_; }
  const scene::GameScene& game() const { return game_; }
  const std::filesystem::path& dataDir() const { return dataDir_; }
  const SaveNotice& notice() const { return *notice_; }
  bool progressLost() const;
  void settleWrites();

 private:
  Session() = default;
  std::unique_ptr<platform::LogSink> sink_;
  std::filesystem::path dataDir_;
  std::unique_ptr<platform::DataDirLock> lock_;
  SaveNotice* notice_ = nullptr;
  std::unique_ptr<platform::World> world_;
  scene::GameScene game_;
};

}  // namespace app
