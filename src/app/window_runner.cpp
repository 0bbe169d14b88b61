#include "app/window_runner.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

#include "app/autoplayer.h"
#include "app/recorder.h"
#include "app/session.h"
#include "platform/audio.h"
#include "platform/input.h"
#include "platform/screen_capture.h"
#include "render/game_window.h"
#include "render/sdl_audio.h"
#include "render/settings.h"

namespace app {

namespace {

constexpr int kWindowWidth = 540;  // portrait, half the canvas
constexpr int kWindowHeight = 960;
constexpr double kMaxFrame = 0.1;  // a long stall is one slow frame, not a leap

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

}  // namespace

std::optional<int> runWindow(const Options& given, std::string* whyNot) {
  // A recorded run keeps its seed and reads the date from a clock that moves with the frames,
  // so that its replay headless is the same game.
  const Options options = given.record ? settled(given) : given;
  auto window = render::GameWindow::open(kWindowWidth, kWindowHeight, whyNot);
  if (!window) return std::nullopt;
  // The recorder outlives the world (declared first), so its tap is never left dangling.
  bool recordFailed = false;
  auto recorder = InputRecorder::forRun(options, &recordFailed);
  if (recordFailed) return 2;

  int status = 0;
  auto session = Session::start(options, makeClock(options), &status);
  if (!session) return status;
  platform::World& world = session->world();
  // --autoplay in the window: a person watches the built-in player.
  std::unique_ptr<Autoplayer> autoplayer;
  if (options.autoplay)
    autoplayer = std::make_unique<Autoplayer>(
        world, session->game(),
        AutoplayOptions{options.skill, 5.0f, options.seed ? *options.seed : 1});

  render::Settings settings = render::loadSettings(session->dataDir());
  std::string audioError;
  auto audio = render::SdlAudioDevice::open(&audioError);
  if (audio) {
    audio->setMuted(settings.muted);
    audio->setMusicOn(settings.music);
    world.service<platform::AudioSystem>().setDevice(audio.get());
  } else {
    std::fprintf(stderr, "broadside: no sound (%s)\n", audioError.c_str());
  }
  auto& capture = world.service<platform::ScreenCapture>();
  capture.setBackend([&](const std::filesystem::path& file, std::string* error) {
    return window->capture(world, file, error);
  });

  auto& input = world.service<platform::PointerInput>();
  if (recorder) recorder->attach(world);
  bool byHand = false, background = false;
  long frames = 0;
  const double started = window->seconds();
  double last = started;
  while (world.playing()) {
    const render::WindowActions a = window->poll(input);
    if (a.quit) {
      world.quit();
      break;
    }
    if (a.togglePause) byHand = !byHand;
    if (a.background) background = *a.background;
    const bool paused = byHand || background;
    if (paused != world.paused()) {
      if (recorder) recorder->paused(paused);
      world.setPaused(paused);
    }
    if (a.toggleMute) {
      settings = render::nextSoundStep(settings);
      if (audio) {
        audio->setMuted(settings.muted);
        audio->setMusicOn(settings.music);
      }
      if (const auto err = render::saveSettings(session->dataDir(), settings))
        std::fprintf(stderr, "broadside: cannot save settings: %s\n", err->c_str());
    }
    if (a.screenshot) capture.captureNew(screenshotName());

    const double now = window->seconds();
    const double dt = std::clamp(now - last, 0.0, kMaxFrame);
    last = now;
    if (!paused) {
      if (autoplayer) autoplayer->step();
      world.tick(static_cast<float>(dt));
      if (recorder) recorder->frame(static_cast<float>(dt));
    }
    window->present(world, render::DrawOptions{paused});
    ++frames;
    // Hidden windows may not wait for vsync: do not spin while in the background.
    if (background) std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  const double seconds = window->seconds() - started;
  if (options.frameStats)
    std::fprintf(stderr, "frames %ld, seconds %.2f, fps %.1f\n", frames, seconds,
                 seconds > 0 ? static_cast<double>(frames) / seconds : 0.0);

  if (recorder) {
    std::string error;
    if (!recorder->finish(&error)) {
      std::fprintf(stderr, "--record: %s\n", error.c_str());
      status = 1;
    }
  }
  // The device and the window go after the world has stopped using them.
  capture.setBackend(nullptr);
  world.service<platform::AudioSystem>().setDevice(nullptr);
  session.reset();
  audio.reset();
  return status;
}

}  // namespace app
