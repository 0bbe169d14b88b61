/*
 * Turns a run's pointer input, pauses and frame lengths into script text. Frames are only counted
 * as they pass; the count is written out when a frame of another length, an event, a pause change
 * or the close comes, so the lines stand in the order things happened. file_ doubles as the open
 * flag: once it is null, later calls write nothing. Write errors gather in failed_, which finish()
 * reports.
 */
#include "app/recorder.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstring>

#include "app/script.h"
#include "platform/engine/world.h"

namespace app {

namespace {

// Must stay the same float as the default of ScriptCommand::dt: a frame of this length is written
// without it, and the parser fills in that default.
constexpr float kFrame = 1.0f / 60.0f;

}  // namespace

std::unique_ptr<InputRecorder> InputRecorder::open(const std::filesystem::path& file, uint64_t seed,
                                                   const platform::DateTime& start,
                                                   std::string* error) {
  std::FILE* f = std::fopen(file.c_str(), "w");
  if (!f) {
    if (error) *error = "cannot write " + file.string() + ": " + std::strerror(errno);
    return nullptr;
  }
  auto recorder = std::unique_ptr<InputRecorder>(new InputRecorder(f));
  std::fprintf(f,
               "# broadside input recording: replay with broadside --headless --script FILE,\n"
               "# from the same saved progress the run started from\n"
               "seed %" PRIu64 "\nnow %s\n",
               seed, platform::formatIso(start).c_str());
  std::fflush(f);
  return recorder;
}

std::unique_ptr<InputRecorder> InputRecorder::forRun(const Options& options, bool* failed) {
  *failed = false;
  if (!options.record) return nullptr;
  std::string error;
  auto recorder = open(*options.record, options.seed.value_or(0),
                       options.now.value_or(platform::DateTime{}), &error);
  if (!recorder) {
    std::fprintf(stderr, "--record: %s\n", error.c_str());
    *failed = true;
  }
  return recorder;
}

// The world may be gone by now: the file is closed without touching it.
InputRecorder::~InputRecorder() { close(); }

void InputRecorder::attach(platform::World& world) {
  world_ = &world;
  world.service<platform::PointerInput>().setObserver(
      [this](const platform::PointerEvent& e) { event(e); });
}

void InputRecorder::flushFrames() {
  // A script takes at most a day of frames a line: a longer run is written in several.
  while (runFrames_ > 0) {
    // A run of 6,000,000 frames becomes "frames 5184000" and "frames 816000". The count ends at
    // zero, so a second call writes nothing.
    const long n = std::min(runFrames_, kMaxScriptFrames);
    if (runDt_ == kFrame) {
      std::fprintf(file_, "frames %ld\n", n);
    } else {
      // Nine significant digits bring a float back bit for bit.
      std::fprintf(file_, "frames %ld %.9g\n", n, static_cast<double>(runDt_));
    }
    runFrames_ -= n;
  }
}

void InputRecorder::frame(float dt) {
  if (!file_) return;
  // The pending run goes out before runDt_ changes, since flushFrames writes it with runDt_. Three
  // frames of 1/60 s and then one of 0.02 s write "frames 3" and leave a count of 1.
  if (runFrames_ > 0 && dt != runDt_) flushFrames();
  runDt_ = dt;
  ++runFrames_;
}

void InputRecorder::event(const platform::PointerEvent& e) {
  if (!file_) return;
  flushFrames();
  const double x = e.position.x, y = e.position.y;
  switch (e.phase) {
    case platform::PointerPhase::Down:
      std::fprintf(file_, "press %.9g %.9g\n", x, y);
      break;
    case platform::PointerPhase::Move:
      std::fprintf(file_, "move %.9g %.9g\n", x, y);
      break;
    case platform::PointerPhase::Up:
      std::fprintf(file_, "release %.9g %.9g\n", x, y);
      break;
  }
  if (std::fflush(file_) != 0) failed_ = true;
}

void InputRecorder::paused(bool paused) {
  if (!file_) return;
  flushFrames();
  std::fprintf(file_, "%s\n", paused ? "pause" : "resume");
}

bool InputRecorder::finish(std::string* error) {
  // The observer captured this recorder's pointer, so it is taken off while the recorder still
  // exists to be called.
  if (world_) world_->service<platform::PointerInput>().setObserver(nullptr);
  world_ = nullptr;
  close();
  if (failed_ && error) *error = "the recording could not be written in full";
  return !failed_;
}

void InputRecorder::close() {
  if (!file_) return;
  flushFrames();
  std::fprintf(file_, "quit\n");
  // The stream's error flag is sticky, so one check here also catches frame and pause lines that
  // failed earlier. fclose can still fail on buffered text it has yet to write.
  if (std::ferror(file_)) failed_ = true;
  if (std::fclose(file_) != 0) failed_ = true;
  file_ = nullptr;
}

}  // namespace app
