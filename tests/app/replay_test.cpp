// Recorded runs replay headless to the same game: the debug log and the save, byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/options.h"
#include "app/recorder.h"
#include "app/run_binary.h"
#include "app/script.h"
#include "app/session.h"
#include "core/game_state.h"
#include "platform/engine/clock.h"
#include "platform/engine/input.h"
#include "platform/engine/world.h"
#include "support/scratch_fixture.h"

namespace app {
namespace {

namespace fs = std::filesystem;

using support::readFile;
int run(const std::string& args) { return e2e::runBroadside(args); }

class Replay : public support::ScratchTest {
 protected:
  void TearDown() override { game::resetGameState(); }

  // Replays the recording headless from a first start into "replay/".
  void replay() {
    ASSERT_EQ(run("--headless --data-dir " + (dir / "replay").string() + " --log " +
                  (dir / "replay.log").string() + " --script " + (dir / "input.script").string() +
                  " >/dev/null 2>&1"),
              0);
  }

  const fs::path dir = scratch_.path();
};

// The window's way of playing: frames of uneven length, events arriving between frames (two in
// one frame), a drag that leaves the canvas and lets go outside it, a spell in the background.
TEST_F(Replay, DesktopStyleInputReplaysToTheSameLog) {
  {
    game::resetGameState();
    Options o;
    o.dataDir = dir / "desktop";
    o.log = (dir / "desktop.log").string();
    o = settled(o);  // a seed and a start from the clock, as an unseeded desktop run has
    auto recorder = InputRecorder::open(dir / "input.script", *o.seed, *o.now, nullptr);
    ASSERT_TRUE(recorder);
    int status = 0;
    auto session = Session::start(
        o,
        std::make_unique<platform::VirtualClock>(*o.now, platform::systemUtcOffsetSeconds(*o.now)),
        &status);
    ASSERT_TRUE(session);
    platform::World& world = session->world();
    auto& input = world.service<platform::PointerInput>();
    recorder->attach(world);

    auto frames = [&](int n) {
      for (int i = 0; i < n; ++i) {
        // 1/60 s give or take a display's jitter, with now and then a long stall.
        const float dt =
            i % 37 == 36 ? 0.1f : (1.0f + 0.013f * static_cast<float>(i % 7 - 3)) / 60.0f;
        world.tick(dt);
        recorder->frame(dt);
      }
    };
    auto shot = [&](platform::Vec2 to) {
      const platform::Vec2 from{540.0f, 420.0f};
      input.down(from);
      frames(1);
      for (int step = 1; step <= 6; ++step) {
        input.move(from + (to - from) * (static_cast<float>(step) / 6.0f));
        if (step % 3 == 0) input.move(from + (to - from) * (static_cast<float>(step) / 6.0f));
        frames(1);
      }
      input.up(to);
      frames(150);
    };
    frames(40);
    shot({300.0f, 700.0f});
    shot({-80.5f, 2100.25f});  // past the canvas's corner
    recorder->paused(true);
    world.setPaused(true);
    recorder->paused(false);
    world.setPaused(false);
    shot({700.0f, 560.0f});
    world.quit();
    ASSERT_TRUE(recorder->finish(nullptr));
  }
  game::resetGameState();

  const std::string recording = readFile(dir / "input.script");
  EXPECT_NE(recording.find("release -80.5 2100.25\n"), std::string::npos) << recording;
  EXPECT_NE(recording.find("\npause\nresume\n"), std::string::npos);
  replay();
  const std::string desktopLog = readFile(dir / "desktop.log");
  EXPECT_NE(desktopLog.find("firecannon"), std::string::npos) << desktopLog;
  EXPECT_EQ(readFile(dir / "replay.log"), desktopLog);
  EXPECT_EQ(readFile(dir / "replay" / "saveData"), readFile(dir / "desktop" / "saveData"));
}

// The autoplayer's run replays without it: everything it did went through the pointer.
TEST_F(Replay, AnAutoplayedBattleReplaysFromItsInputAlone) {
  ASSERT_EQ(run("--headless --autoplay --battles 2 --seed 5 --data-dir " + (dir / "auto").string() +
                " --log " + (dir / "auto.log").string() + " --record " +
                (dir / "input.script").string() + " >/dev/null 2>&1"),
            0);
  replay();
  const std::string autoLog = readFile(dir / "auto.log");
  EXPECT_NE(autoLog.find("vask start 2"), std::string::npos) << autoLog;
  EXPECT_EQ(readFile(dir / "replay.log"), autoLog);
  EXPECT_EQ(readFile(dir / "replay" / "saveData"), readFile(dir / "auto" / "saveData"));
}

// More than a day of even frames (a headless run left going) still reads back as a script.
TEST_F(Replay, ALongRunOfFramesIsWrittenInLinesAScriptTakes) {
  std::string error;
  auto recorder = InputRecorder::open(dir / "input.script", 3,
                                      *platform::parseIso("2026-12-23T18:30:00"), &error);
  ASSERT_TRUE(recorder) << error;
  const long frames = 2 * kMaxScriptFrames + 7;
  for (long i = 0; i < frames; ++i) recorder->frame(1.0f / 60.0f);
  ASSERT_TRUE(recorder->finish(&error)) << error;
  const auto script = parseScript(readFile(dir / "input.script"), &error);
  ASSERT_TRUE(script) << error;
  long read = 0;
  for (const ScriptCommand& c : script->commands) read += c.frames;
  EXPECT_EQ(read, frames);
  EXPECT_EQ(script->commands.size(), 4u);  // three lines of frames, then quit
}

TEST_F(Replay, ARecordingThatCannotBeWrittenStopsTheRunBeforeItStarts) {
  EXPECT_EQ(run("--headless --data-dir " + (dir / "data").string() + " --record " +
                (dir / "missing" / "input.script").string() + " >/dev/null 2>&1"),
            2);
  EXPECT_FALSE(fs::exists(dir / "data" / "saveData"));
}

}  // namespace
}  // namespace app
