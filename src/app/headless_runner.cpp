#include "app/headless_runner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

#include "app/autoplayer.h"
#include "app/recorder.h"
#include "app/script.h"
#include "app/session.h"
#include "app/state_report.h"
#include "core/ui_manager.h"
#include "level/spawner.h"
#include "platform/engine/canvas.h"
#include "platform/engine/clock.h"
#include "platform/engine/input.h"
#include "platform/engine/log.h"
#include "platform/engine/node.h"
#include "platform/engine/random.h"
#include "platform/engine/world.h"
#include "platform/system/atomic_file.h"
#include "platform/system/data_dir.h"
#include "platform/system/save_store.h"
#include "platform/system/screen_capture.h"
#include "render/offscreen.h"
#include "scene/scene.h"

namespace app {

namespace {

constexpr float kFrame = 1.0f / 60.0f;
constexpr int kShotWidth = 1080;  // the canvas's own size
constexpr int kShotHeight = 1920;
// A recorded hour in the window is some 4 MiB (a line a frame); a script is never read whole
// past this, nor waited on when it names a pipe.
constexpr size_t kMaxScriptBytes = 64u << 20;

// Once output is lost (a full disk, a reader gone) the run has no one to tell: it stops.
bool outputLost() { return platform::outputFailure().has_value(); }

void printLine(const std::string& line) {
  platform::writeOutputLine(stdout, line, "to standard output");
}

[[gnu::format(printf, 1, 2)]] std::string formatted(const char* format, ...) {
  std::va_list args, again;
  va_start(args, format);
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  std::vsnprintf(out.data(), out.size() + 1, format, again);
  va_end(again);
  return out;
}

volatile std::sig_atomic_t interrupted = 0;
void onInterrupt(int) { interrupted = 1; }

// Without a script nothing would ever end the run: play in real time until Ctrl-C or a kill.
void runUntilInterrupted(platform::World& world, const std::function<void(float)>& tick) {
  std::signal(SIGINT, onInterrupt);
  std::signal(SIGTERM, onInterrupt);
  auto next = std::chrono::steady_clock::now();
  const auto frame = std::chrono::microseconds(16667);
  while (world.playing() && !interrupted && !outputLost()) {
    tick(kFrame);
    next += frame;
    std::this_thread::sleep_until(next);
  }
}

// A script's lines, read from the open file a block at a time, so that a long recording is
// never held whole: a line and a block are all that is kept. Only a regular file of at most
// kMaxScriptBytes is read (a pipe or a directory is not opened; nothing blocks).
class ScriptLines {
 public:
  static std::unique_ptr<ScriptLines> open(const std::filesystem::path& file, std::string* reason) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) {
      *reason = std::strerror(errno);
      return nullptr;
    }
    // A pipe, device or directory is named as the bounded read names it, and never opened.
    if (!S_ISREG(st.st_mode)) {
      *reason = platform::readFileBounded(file, 0).reason;
      return nullptr;
    }
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
      *reason = std::strerror(errno);
      return nullptr;
    }
    auto lines = std::unique_ptr<ScriptLines>(new ScriptLines(fd));
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      *reason = "Is not a regular file";  // swapped for another kind since it was looked at
      return nullptr;
    }
    if (static_cast<uintmax_t>(st.st_size) > kMaxScriptBytes) {
      *reason = "Is larger than 64 MiB";
      return nullptr;
    }
    return lines;
  }
  ~ScriptLines() { ::close(fd_); }
  ScriptLines(const ScriptLines&) = delete;
  ScriptLines& operator=(const ScriptLines&) = delete;

  /// The next line, without its line break; the text after the last one is a line too. False
  /// at the end, or when the file could not be read further (error() says why).
  bool next(std::string& line) {
    line.clear();
    if (done_) return false;
    for (;;) {
      if (at_ == end_) {
        const ssize_t n = ::read(fd_, block_, sizeof block_);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error_ = std::strerror(errno);
        if (n > 0) read_ += static_cast<size_t>(n);
        if (read_ > kMaxScriptBytes) error_ = "Is larger than 64 MiB";
        if (n <= 0 || !error_.empty()) {
          done_ = true;
          return error_.empty();  // the last line, which no line break ends
        }
        at_ = 0;
        end_ = static_cast<size_t>(n);
      }
      const char* start = block_ + at_;
      const void* nl = std::memchr(start, '\n', end_ - at_);
      if (nl) {
        const size_t len = static_cast<size_t>(static_cast<const char*>(nl) - start);
        line.append(start, len);
        at_ += len + 1;
        return true;
      }
      line.append(start, end_ - at_);
      at_ = end_;
    }
  }
  /// Back to the first line, to read the script again as it runs.
  bool rewind() {
    at_ = end_ = read_ = 0;
    done_ = false;
    error_.clear();
    return ::lseek(fd_, 0, SEEK_SET) == 0;
  }
  const std::string& error() const { return error_; }

 private:
  explicit ScriptLines(int fd) : fd_(fd) {}
  int fd_;
  char block_[65536];
  size_t at_ = 0, end_ = 0, read_ = 0;
  bool done_ = false;
  std::string error_;
};

// The script is checked whole before the run starts, a line at a time: its settings are kept
// (the commands are read again as the run comes to them), and the file stays open for that.
struct LoadedScript {
  std::unique_ptr<ScriptLines> lines;
  Script settings;  // seed and now; no commands
};

std::optional<LoadedScript> loadScript(const std::filesystem::path& file) {
  std::string reason;
  LoadedScript loaded;
  loaded.lines = ScriptLines::open(file, &reason);
  if (!loaded.lines) {
    std::fprintf(stderr, "script: cannot read %s: %s\n", printable(file.string()).c_str(),
                 reason.c_str());
    return std::nullopt;
  }
  ScriptParser parser;
  ScriptCommand c{};
  std::string line, error;
  while (loaded.lines->next(line)) {
    if (parser.line(line, c, &error) == ScriptParser::Step::Error) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return std::nullopt;
    }
  }
  if (!loaded.lines->error().empty() || !loaded.lines->rewind()) {
    std::fprintf(
        stderr, "script: cannot read %s: %s\n", file.c_str(),
        loaded.lines->error().empty() ? std::strerror(errno) : loaded.lines->error().c_str());
    return std::nullopt;
  }
  loaded.settings.seed = parser.seed();
  loaded.settings.now = parser.now();
  return loaded;
}

std::unique_ptr<platform::VirtualClock> makeClock(const Options& o) {
  if (!o.now)
    return std::make_unique<platform::VirtualClock>(platform::VirtualClock::startingNow());
  return std::make_unique<platform::VirtualClock>(*o.now, platform::systemUtcOffsetSeconds(*o.now));
}

// A replayed recording runs with the seed and start it was made with; options given on the
// command line still win, with a word that the replay will differ.
void takeScriptSettings(const Script& script, Options& o) {
  if (script.seed) {
    if (!o.seed)
      o.seed = script.seed;
    else if (*o.seed != *script.seed)
      std::fprintf(stderr, "broadside: --seed overrides the script's seed %" PRIu64 "\n",
                   *script.seed);
  }
  if (script.now) {
    if (!o.now)
      o.now = script.now;
    else if (*o.now != *script.now)
      std::fprintf(stderr, "broadside: --now overrides the script's start %s\n",
                   platform::formatIso(*script.now).c_str());
  }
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

// The autoplayer plays the given number of battles; one line per sword duel and per battle on
// stdout, a progress line on stderr, a summary at the end.
int runAutoplay(platform::World& world, const scene::GameScene& game, const Options& options,
                const std::function<void(float)>& tick) {
  Autoplayer player(world, game,
                    AutoplayOptions{options.skill, options.taps, options.seed ? *options.seed : 1,
                                    options.shots});
  // A battle can take minutes of game time; a run that stalls (nobody left to fight and no
  // result) is cut off rather than left spinning.
  const double limit = 600.0 * options.battles + 60.0;
  const auto wallStart = std::chrono::steady_clock::now();
  size_t reported = 0, duelsReported = 0;
  while (world.playing() && player.battles().size() < static_cast<size_t>(options.battles) &&
         world.time().unscaledTime < limit && !outputLost()) {
    player.step();
    tick(kFrame);
    for (; duelsReported < player.duels().size(); ++duelsReported) {
      const DuelRecord& d = player.duels()[duelsReported];
      printLine(formatted(
          "duel %zu: level %d, boarders %d, in all %d, sword crew %d, hp %d, %s, hp left %d, "
          "%.1f s",
          duelsReported + 1, d.level, d.firstLanding, d.boarders, d.swordCrew, d.hpAtStart,
          d.won ? "won" : "lost", d.hpLeft, d.seconds));
    }
    for (; reported < player.battles().size(); ++reported) {
      const BattleRecord& b = player.battles()[reported];
      printLine(formatted(
          "battle %zu: level %d, %s, %s, %s, soldiers hit %d, money %d, %.1f s, shots %d, hits %d",
          reported + 1, b.level, b.kind.c_str(), b.vehicle == 0 ? "raft" : "ship",
          b.won ? "won" : "lost", b.soldiersHit, b.moneyEarned, b.seconds, b.shots, b.hits));
      std::fprintf(stderr, "autoplay: %zu/%d battles\r", reported + 1, options.battles);
      if ((reported + 1) % 50 == 0)
        std::fprintf(stderr,
                     "autoplay: battle %zu began with %zu nodes, %zu tweens, %zu sequences, %zu "
                     "routines\n",
                     reported + 1, b.nodes, b.tweens, b.sequences, b.routines);
    }
  }
  int won = 0;
  for (const BattleRecord& b : player.battles()) won += b.won ? 1 : 0;
  // How fast it ran goes to stderr: stdout stays the same from run to run.
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  const double played = world.time().unscaledTime;
  std::fprintf(stderr, "\nautoplay: %.0f s of play in %.2f s (%.0f x real time)\n", played, wall,
               wall > 0 ? played / wall : 0.0);
  printLine(formatted("summary: %zu battles, %d won, %zu lost, level %d, money %d",
                      player.battles().size(), won,
                      player.battles().size() - static_cast<size_t>(won),
                      game::Spawner::currentLevel, game::UIManager::totalMoney));
  world.quit();
  return 0;
}

int runHeadless(const Options& given) {
  Options options = given;
  std::unique_ptr<ScriptLines> script;
  if (options.script) {
    auto loaded = loadScript(*options.script);
    if (!loaded) return 2;
    takeScriptSettings(loaded->settings, options);
    script = std::move(loaded->lines);
  }
  options = settled(std::move(options));

  // The recorder outlives the world (declared first), so its tap is never left dangling.
  bool recordFailed = false;
  auto recorder = InputRecorder::forRun(options, &recordFailed);
  if (recordFailed) return 2;

  // Headless runs keep the file writer inline (platform/system/file_writer.h): a save, a reminder
  // or a capture is on disk, and its log line written, in the frame that asked for it. Scripts and
  // tests read those files between commands, fixed-seed logs must come out byte for byte, and
  // nobody watches these frames; a writer thread would make all three depend on its timing.
  int status = 0;
  auto session = Session::start(options, makeClock(options), &status);
  if (!session) return status;
  platform::World& world = session->world();
  const scene::GameScene& game = session->game();
  auto& input = world.service<platform::PointerInput>();
  platform::Vec2 pointer{0.0f};

  // Pictures are drawn offscreen, by a renderer made on the first shot or capture.
  std::unique_ptr<render::OffscreenRenderer> offscreen;
  std::string offscreenError;
  bool offscreenTried = false;
  const int width = options.size ? options.size->first : kShotWidth;
  const int height = options.size ? options.size->second : kShotHeight;
  auto picture = [&](const std::filesystem::path& file, std::string* error) {
    if (!offscreenTried) {
      offscreenTried = true;
      offscreen = render::OffscreenRenderer::create(&offscreenError);
    }
    if (!offscreen) {
      if (error) *error = "no offscreen renderer: " + offscreenError;
      return false;
    }
    return offscreen->writePng(world, width, height, file, error);
  };
  world.service<platform::ScreenCapture>().setBackend(picture);

  if (recorder) recorder->attach(world);
  const std::function<void(float)> tick = [&](float dt) {
    world.tick(dt);
    if (recorder) recorder->frame(dt);
  };
  auto frames = [&](long n, float dt) {
    for (long i = 0; i < n && world.playing() && !outputLost(); ++i) tick(dt);
  };
  auto setPaused = [&](bool paused) {
    if (recorder) recorder->paused(paused);
    world.setPaused(paused);
  };
  // The recording is closed while the world still stands; its lines are all written by then.
  auto finish = [&](int code) {
    std::string error;
    if (recorder && !recorder->finish(&error)) {
      std::fprintf(stderr, "--record: %s\n", error.c_str());
      if (code == 0) code = 1;
    }
    if (code == 0 && session->progressLost()) code = 1;  // the notice said why, on stderr
    return code;
  };

  if (options.autoplay) return finish(runAutoplay(world, session->game(), options, tick));
  if (!options.script) runUntilInterrupted(world, tick);
  // The commands as the run comes to them: the file was checked whole before the start, so a
  // line that does not parse now means the file was changed under the run.
  ScriptParser parser;
  ScriptCommand c{};
  std::string line;
  while (script && world.playing() && !outputLost() && script->next(line)) {
    std::string lineError;
    const auto step = parser.line(line, c, &lineError);
    if (step == ScriptParser::Step::Error) {
      std::fprintf(stderr, "%s (the script was changed during the run)\n", lineError.c_str());
      status = 2;
      break;
    }
    if (step != ScriptParser::Step::Command) continue;
    switch (c.kind) {
      case ScriptCommand::Kind::Wait:
        frames(std::lround(c.seconds / kFrame), kFrame);
        break;
      case ScriptCommand::Kind::Frames:
        frames(c.frames, c.dt);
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
        if (c.at) pointer = {c.x, c.y};
        input.queue({platform::PointerPhase::Up, pointer});
        break;
      case ScriptCommand::Kind::Click:
        if (const auto at = tapPoint(world, c.name)) {
          input.queue({platform::PointerPhase::Down, *at});
          input.queue({platform::PointerPhase::Up, *at});
          pointer = *at;
        } else {
          std::fprintf(stderr, "script: %s is not shown\n", printable(c.name).c_str());
        }
        break;
      case ScriptCommand::Kind::Pause:
        setPaused(true);
        break;
      case ScriptCommand::Kind::Resume:
        setPaused(false);
        break;
      case ScriptCommand::Kind::Quit:
        world.quit();
        break;
      case ScriptCommand::Kind::State:
        printLine(stateReport(world, *game.uiManager, *game.spawner).dump());
        break;
      case ScriptCommand::Kind::Shot: {
        std::string error;
        if (!picture(c.name, &error)) {
          std::fprintf(stderr, "script:%d: shot %s: %s\n", c.line, printable(c.name).c_str(),
                       printable(error).c_str());
          status = 1;
        }
        break;
      }
    }
  }
  if (script && !script->error().empty()) {
    std::fprintf(stderr, "script: cannot read %s: %s\n",
                 printable(options.script->string()).c_str(), script->error().c_str());
    status = 2;
  }
  world.quit();
  return finish(status);
}

}  // namespace app
