#include "app/window_runner.h"

#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <optional>
#include <thread>

#include "actors/player_npc.h"
#include "app/autoplayer.h"
#include "app/layout.h"
#include "app/recorder.h"
#include "app/session.h"
#include "app/state_report.h"
#include "audio/sdl_audio.h"
#include "platform/engine/audio.h"
#include "platform/engine/canvas.h"
#include "platform/engine/input.h"
#include "platform/engine/motion_settings.h"
#include "platform/system/data_dir.h"
#include "platform/system/file_writer.h"
#include "platform/system/screen_capture.h"
#include "render/frame_pacing.h"
#include "render/game_window.h"
#include "render/settings.h"

namespace app {

namespace {

constexpr int kWindowWidth = 540;  // portrait, half the canvas
constexpr int kWindowHeight = 960;
constexpr double kMaxFrame = 0.1;   // a long stall is one slow frame, not a leap
constexpr double kIdleRest = 0.03;  // between frames that draw nothing (in the background)
// Of a display period: what a frame may cost and still leave room for the rest of the loop.
constexpr double kBudgetShare = 0.75;

double processCpuSeconds() {
  timespec t{};
  if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t) != 0) return 0.0;
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

std::unique_ptr<platform::Clock> makeClock(const Options& o) {
  if (!o.now) return std::make_unique<platform::SystemClock>();
  return std::make_unique<platform::VirtualClock>(*o.now, platform::systemUtcOffsetSeconds(*o.now));
}

std::string screenshotName() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buf[64];
  std::strftime(buf, sizeof buf, "screenshot-%Y%m%d-%H%M%S.png", &local);
  return buf;
}

// Settings are written by the file writer, so a key press never waits on the disk.
void saveSettingsOffTheFrame(const std::filesystem::path& dir, const render::Settings& settings) {
  platform::fileWriter().submit(
      [dir, settings]() -> platform::FileWriter::Result {
        // Not into a directory another game may have made where ours was.
        if (auto gone = platform::dataDirGone(dir)) return gone;
        return render::saveSettings(dir, settings);
      },
      [](const platform::FileWriter::Result& err) {
        if (err) std::fprintf(stderr, "broadside: cannot save settings: %s\n", err->c_str());
      });
}

}  // namespace

// Declared in the order the run needs them: the recorder outlives the world (so its tap is never
// left dangling), and the window outlives everything that draws into it.
struct WindowGame::Parts {
  Options options;
  std::unique_ptr<render::GameWindow> window;
  std::unique_ptr<InputRecorder> recorder;
  std::unique_ptr<Session> session;
  std::unique_ptr<Autoplayer> autoplayer;
  render::Settings settings;
  std::unique_ptr<audio::SdlAudioDevice> audio;
  std::optional<render::FramePacer> pacer;
  std::optional<render::AntiAliasChoice> antiAliasing;
  std::optional<render::RenderScaleChoice> renderScale;
  render::FrameFigures figures;
};

WindowGame::WindowGame(std::unique_ptr<Parts> parts) : p_(std::move(parts)) {}

WindowGame::~WindowGame() {
  if (!finished_) finish();
}

std::unique_ptr<WindowGame> WindowGame::open(const Options& given, std::string* whyNot,
                                             int* status) {
  *status = 0;
  auto p = std::make_unique<Parts>();
  // A recorded run keeps its seed and reads the date from a clock that moves with the frames,
  // so that its replay headless is the same game.
  p->options = given.record ? settled(given) : given;
  const Options& options = p->options;
  p->window = render::GameWindow::open(kWindowWidth, kWindowHeight, whyNot);
  if (!p->window) return nullptr;
  p->pacer.emplace(p->window->refreshRate(), p->window->vsync());
  if (options.antiAliasing == AntiAliasingOption::Auto)
    p->antiAliasing.emplace(p->window->glRenderer(), kBudgetShare * p->pacer->period());
  else
    p->antiAliasing =
        render::AntiAliasChoice::asked(options.antiAliasing == AntiAliasingOption::Msaa);
  p->window->setSamples(p->antiAliasing->samples());
  if (options.renderScale)
    p->renderScale = render::RenderScaleChoice::asked(*options.renderScale);
  else
    p->renderScale.emplace(p->window->glRenderer(), kBudgetShare * p->pacer->period());
  p->window->setSceneScale(p->renderScale->scale());
  bool recordFailed = false;
  p->recorder = InputRecorder::forRun(options, &recordFailed);
  if (recordFailed) {
    *status = 2;
    return nullptr;
  }

  p->session = Session::start(options, makeClock(options), status);
  if (!p->session) return nullptr;
  platform::World& world = p->session->world();
  // --autoplay in the window: a person watches the built-in player.
  if (options.autoplay)
    p->autoplayer = std::make_unique<Autoplayer>(
        world, p->session->game(),
        AutoplayOptions{options.skill, 5.0f, options.seed ? *options.seed : 1});

  p->settings = render::loadSettings(p->session->dataDir());
  world.service<platform::MotionSettings>().reduceMotion = p->settings.reduceMotion;
  std::string audioError;
  p->audio = audio::SdlAudioDevice::open(&audioError);
  if (p->audio) {
    p->audio->setMuted(p->settings.muted);
    p->audio->setMusicOn(p->settings.music);
    world.service<platform::AudioSystem>().setDevice(p->audio.get());
  } else {
    std::fprintf(stderr, "broadside: no sound (%s)\n", audioError.c_str());
  }
  render::GameWindow* window = p->window.get();
  // The picture is read back here, on GL's thread; the writer encodes and writes it.
  world.service<platform::ScreenCapture>().setPictureBackend(
      [window, &world](platform::Picture& picture, std::string* error) {
        return window->readPicture(world, &picture.width, &picture.height, picture.rgba, error);
      });

  if (p->recorder) p->recorder->attach(world);
  // The window's frames do not wait on the disk: saved progress, reminders, analytics, settings
  // and screenshots are written by the writer's thread from here on, and flushed when the game
  // ends.
  platform::fileWriter().setBackground(true);
  platform::fileWriter().setWakeAtFrameEnd(true);
  auto game = std::unique_ptr<WindowGame>(new WindowGame(std::move(p)));
  game->started_ = game->last_ = game->p_->window->seconds();
  game->startedCpu_ = processCpuSeconds();
  return game;
}

void WindowGame::applyPause() {
  platform::World& world = p_->session->world();
  const bool paused = byHand_ || background_;
  if (paused != world.paused()) {
    if (p_->recorder) p_->recorder->paused(paused);
    world.setPaused(paused);
    redraw_ = true;  // the picture says "Paused", or no longer
  }
}

void WindowGame::setBackground(bool background) {
  if (background_ && !background) restartClock_ = true;
  background_ = background;
  applyPause();
}

void WindowGame::togglePause() {
  byHand_ = !byHand_;
  applyPause();
}

void WindowGame::stepSound() { applySound(render::nextSoundStep(p_->settings)); }

void WindowGame::setMuted(bool muted) {
  render::Settings s = p_->settings;
  s.muted = muted;
  applySound(s);
}

void WindowGame::applySound(const render::Settings& settings) {
  p_->settings = settings;
  if (p_->audio) {
    p_->audio->setMuted(p_->settings.muted);
    p_->audio->setMusicOn(p_->settings.music);
  }
  saveSettingsOffTheFrame(p_->session->dataDir(), p_->settings);
}

void WindowGame::toggleReduceMotion() {
  p_->settings.reduceMotion = !p_->settings.reduceMotion;
  p_->session->world().service<platform::MotionSettings>().reduceMotion = p_->settings.reduceMotion;
  saveSettingsOffTheFrame(p_->session->dataDir(), p_->settings);
}

void WindowGame::setReduceMotion(bool on) {
  if (p_->settings.reduceMotion != on) toggleReduceMotion();
}

void WindowGame::setSafeArea(float left, float right, float top, float bottom) {
  p_->window->setSafeArea({left, right, top, bottom});
  redraw_ = true;
}

void WindowGame::setTouchOnly(bool on) {
  p_->window->setTouchOnly(on);
  redraw_ = true;
}

bool WindowGame::reduceMotion() const { return p_->settings.reduceMotion; }

int WindowGame::captainHp() const { return game::PlayerNpc::remainingHp; }

std::string WindowGame::layout() const {
  return layoutReport(*p_->session->game().canvas, p_->window->playAreaInWindow(),
                      p_->window->lastPause())
      .dump();
}

// The canvas takes the window's shape and keeps clear of what the screen hides.
void WindowGame::fitCanvas() {
  auto* canvas = p_->session->game().canvas->getComponent<platform::Canvas>();
  if (!canvas) return;
  const platform::Vec2 size = p_->window->canvasSize();
  const platform::Insets insets = p_->window->canvasInsets();
  if (canvas->referenceSize == size && canvas->safeInsets == insets) return;
  canvas->referenceSize = size;
  canvas->safeInsets = insets;
  redraw_ = true;
}

bool WindowGame::paused() const { return byHand_ || background_; }
bool WindowGame::muted() const { return p_->settings.muted; }
const std::filesystem::path& WindowGame::dataDir() const { return p_->session->dataDir(); }

std::string WindowGame::state() {
  const scene::GameScene& game = p_->session->game();
  return stateReport(p_->session->world(), *game.uiManager, *game.spawner).dump();
}

bool WindowGame::frame() {
  platform::World& world = p_->session->world();
  const double begin = p_->window->seconds();
  platform::fileWriter().deliver();  // what the writer finished: failures are reported here
  if (!world.playing()) return false;
  const render::WindowActions a =
      p_->window->poll(world.service<platform::PointerInput>(), paused());
  if (a.quit) {
    world.quit();
    return false;
  }
  fitCanvas();
  if (a.resume && byHand_) togglePause();
  if (a.hidden) hidden_ = *a.hidden;
  if (a.redraw) redraw_ = true;
  if (a.togglePause) togglePause();
  if (a.background) setBackground(*a.background);
  if (a.toggleMute) stepSound();
  if (a.toggleReduceMotion) toggleReduceMotion();
  if (a.screenshot) world.service<platform::ScreenCapture>().captureNew(screenshotName());

  const double now = p_->window->seconds();
  if (restartClock_) {
    last_ = now;
    restartClock_ = false;
  }
  const double dt = std::clamp(now - last_, 0.0, kMaxFrame);
  last_ = now;
  const bool stopped = paused();
  if (!stopped) {
    if (p_->autoplayer) p_->autoplayer->step();
    world.tick(static_cast<float>(dt));
    if (p_->recorder) p_->recorder->frame(static_cast<float>(dt));
  }
  // In the background the picture stands still: it is drawn once, and again only when the
  // window lost it; a hidden window draws nothing at all.
  const bool draw = !hidden_ && (!background_ || redraw_);
  redraw_ = false;
  if (draw) {
    render::AntiAliasChoice& aa = *p_->antiAliasing;
    render::RenderScaleChoice& scale = *p_->renderScale;
    const bool timed = !stopped && (aa.measuring() || scale.measuring());
    render::DrawOptions drawn{stopped};
    drawn.resumeHint = p_->window->resumeHint();
    const double done = p_->window->present(world, drawn, timed);
    const double cost = timed ? done - begin : 0.0;
    if (!stopped && aa.addFrame(cost)) {
      p_->window->setSamples(aa.samples());
      if (p_->options.frameStats)
        std::fprintf(stderr, "anti-aliasing: %s\n", aa.describe().c_str());
      scale.restart();  // the frames it counted were drawn with the other anti-aliasing
    } else if (!stopped && scale.addFrame(cost)) {
      p_->window->setSceneScale(scale.scale());
      if (p_->options.frameStats)
        std::fprintf(stderr, "render scale: %s\n", scale.describe().c_str());
    }
    // Frame to frame, as the player sees them: only runs of drawn frames in play count.
    if (!stopped && countable_) p_->figures.add(begin - lastBegin_);
    countable_ = !stopped;
    lastBegin_ = begin;
    ++frames_;
    const render::DrawCounts counts = p_->window->lastCounts();
    drawCalls_ += static_cast<double>(counts.calls);
    triangles_ += static_cast<double>(counts.triangles);
  } else {
    countable_ = false;
  }
  drew_ = draw;
  // What the frame asked to be written starts now, while the loop rests, not in the frame.
  platform::fileWriter().frameEnded();
  return world.playing();
}

void WindowGame::rest() {
  double wait = kIdleRest;
  if (drew_) wait = p_->pacer->frame(p_->window->seconds());
  if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
}

int WindowGame::finish() {
  if (finished_) return status_;
  finished_ = true;
  const double seconds = p_->window->seconds() - started_;
  // A save still on its way is written now, and a failure told as it would have been in play:
  // the notice's line on stderr, and the exit status below.
  p_->session->settleWrites();
  if (p_->options.frameStats) {
    const render::FrameFigures& f = p_->figures;
    const double cpu = processCpuSeconds() - startedCpu_;
    std::fprintf(stderr,
                 "frames %ld, seconds %.2f, fps %.1f; frame median %.1f ms, p95 %.1f ms, worst "
                 "%.1f ms; CPU %.1f ms a frame; %.0f triangles and %.0f draw calls a frame; "
                 "anti-aliasing %s; render scale %s; frame cap %s\n",
                 frames_, seconds, seconds > 0 ? static_cast<double>(frames_) / seconds : 0.0,
                 f.median() * 1e3, f.p95() * 1e3, f.worst() * 1e3,
                 frames_ > 0 ? cpu * 1e3 / static_cast<double>(frames_) : 0.0,
                 frames_ > 0 ? triangles_ / static_cast<double>(frames_) : 0.0,
                 frames_ > 0 ? drawCalls_ / static_cast<double>(frames_) : 0.0,
                 p_->antiAliasing->describe().c_str(), p_->renderScale->describe().c_str(),
                 p_->pacer->capping() ? "on (the swap does not wait for the display)"
                                      : "off (vsync paces the frames)");
  }

  if (p_->recorder) {
    std::string error;
    if (!p_->recorder->finish(&error)) {
      std::fprintf(stderr, "--record: %s\n", error.c_str());
      status_ = 1;
    }
  }
  if (status_ == 0 && p_->session->progressLost()) status_ = 1;
  // The device and the window go after the world has stopped using them.
  platform::World& world = p_->session->world();
  world.service<platform::ScreenCapture>().setBackend(nullptr);
  world.service<platform::AudioSystem>().setDevice(nullptr);
  p_->session.reset();
  p_->audio.reset();
  // Everything the run wrote is on disk before it says it is done.
  platform::fileWriter().setBackground(false);
  platform::fileWriter().setWakeAtFrameEnd(false);
  return status_;
}

std::optional<int> runWindow(const Options& options, std::string* whyNot) {
#ifdef __linux__
  // The frame cap sleeps to a deadline: the kernel's default slack (50 us) would blur it.
  prctl(PR_SET_TIMERSLACK, 10'000UL);
#endif
  int status = 0;
  auto game = WindowGame::open(options, whyNot, &status);
  if (!game) {
    if (status == 0) return std::nullopt;
    return status;
  }
  while (game->frame()) game->rest();
  return game->finish();
}

}  // namespace app
