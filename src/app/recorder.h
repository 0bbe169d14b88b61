// Recorder: writes the input of a run as a script that replays it headless.
//
// Contract
// - InputRecorder::open creates FILE (replacing it) and writes a header: a comment, then the
//   settings "seed N" and "now YYYY-MM-DDTHH:MM:SS" of the run. null and *error when the file
//   cannot be written.
// - forRun(options, &failed) opens --record's file for a settled run (seed and start known); null
//   when there is no --record, or when the file cannot be written (said on stderr, *failed set).
// - attach(world) taps the world's PointerInput: every delivered event becomes a line ("press",
//   "move", "release X Y"), placed after the frames that ran before the tick that delivered it,
//   so that replaying queues it for that same tick.
// - frame(dt) is called after every world.tick(dt). Runs of frames of one length are written as
//   one "frames N [DT]" line (DT left out for 1/60 s), several when N would pass the most a
//   script line takes (kMaxScriptFrames); lengths are written so they read back as the very
//   same float.
// - paused(p) writes "pause" / "resume" where the run changed its pause state.
// - finish() detaches from the world, writes the frames still pending and "quit", and closes the
//   file. The recorder must be finished before its world goes, or outlive it (its destructor
//   closes the file the same way but leaves the world alone). Each event line is flushed as it is
//   written, so a run that dies leaves a recording up to its last input.
// - The replay starts from whatever progress is saved in its data directory: to replay a run
//   exactly, start it from the same save (a fresh data directory for a first start).
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "app/options.h"
#include "platform/engine/clock.h"
#include "platform/engine/input.h"

namespace platform {
class World;
}

namespace app {

class InputRecorder {
 public:
  static std::unique_ptr<InputRecorder> open(const std::filesystem::path& file, uint64_t seed,
                                             const platform::DateTime& start, std::string* error);
  static std::unique_ptr<InputRecorder> forRun(const Options& options, bool* failed);
  ~InputRecorder();
  InputRecorder(const InputRecorder&) = delete;
  InputRecorder& operator=(const InputRecorder&) = delete;

  void attach(platform::World& world);
  void frame(float dt);
  void paused(bool paused);
  /// False (and *error) when something could not be written.
  bool finish(std::string* error = nullptr);

 private:
  explicit InputRecorder(std::FILE* file) : file_(file) {}
  void event(const platform::PointerEvent& e);
  void flushFrames();
  void close();

  std::FILE* file_;
  platform::World* world_ = nullptr;
  float runDt_ = 0.0f;
  long runFrames_ = 0;
  bool failed_ = false;
};

}  // namespace app
