// The program built in each mode, run on a script: the debug build reports nothing and forgets
// its save when it quits, the screenshot build freezes until its button writes a real picture,
// the capture build starts at level 27. Each test skips in the builds without its mode.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/run_binary.h"
#include "core/ui_manager.h"
#include "support/saved_record.h"
#include "support/scratch_fixture.h"

namespace {

namespace fs = std::filesystem;
using game::UIManager;
using support::readFile;

class ModeBuild : public support::ScratchTest {
 protected:
  void SetUp() override { fs::create_directories(dir / "data"); }

  void writeSave(int level, int ship) {
    support::writeSavedRecord(dir / "data",
                              {.currentLevel = level, .currentShipInd = ship, .shopClicked = true});
  }

  // Runs the script; the state lines it printed, in order.
  std::vector<nlohmann::json> run(const std::string& script) {
    support::writeFile(dir / "run.script", script);
    const int status = app::e2e::runBroadside(
        "--headless --size 270x480 --data-dir " + (dir / "data").string() + " --log " +
        (dir / "log.txt").string() + " --script " + (dir / "run.script").string() + " >" +
        (dir / "out.txt").string() + " 2>" + (dir / "err.txt").string());
    EXPECT_EQ(status, 0) << readFile(dir / "err.txt");
    std::vector<nlohmann::json> states;
    std::istringstream out(readFile(dir / "out.txt"));
    for (std::string line; std::getline(out, line);) states.push_back(nlohmann::json::parse(line));
    return states;
  }

  std::string log() { return readFile(dir / "log.txt"); }

  const fs::path dir = scratch_.path();
};

TEST_F(ModeBuild, TheDebugProgramReportsNothingAndForgetsItsSaveAtQuit) {
  if (!UIManager::isDebug) GTEST_SKIP() << "built without BROADSIDE_DEBUG_MODE";
  writeSave(4, 1);
  // Opening the shop saves the progress; back at sea a press starts the battle.
  const auto states =
      run("wait 1\nclick shop1Btn\nwait 1.2\nclick backToSeaBtn\nwait 1.2\npress 540 1200\n"
          "release 540 1200\nwait 1\nstate\nquit\n");
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states[0]["startGame"], true);
  EXPECT_NE(log().find("startGame GO"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "data" / "analytics.jsonl"));
  EXPECT_FALSE(fs::exists(dir / "data" / "saveData"));
}

TEST_F(ModeBuild, TheScreenshotProgramWritesItsPictureAndResumes) {
  if (!UIManager::takeScreenshot) GTEST_SKIP() << "built without BROADSIDE_SCREENSHOT_MODE";
  // The freeze comes 3 s after the press; the button sits in the bottom-right corner.
  const auto states =
      run("wait 1\npress 540 1200\nrelease 540 1200\nwait 3.5\nstate\nwait 1\nstate\n"
          "click takeScreenshotBtn\nwait 1\nstate\n");
  ASSERT_EQ(states.size(), 3u);
  EXPECT_EQ(states[1]["gameTime"], states[0]["gameTime"]) << "frozen";
  EXPECT_GT(states[2]["gameTime"].get<double>(), states[1]["gameTime"].get<double>() + 0.9)
      << "running again";

  const fs::path picture = dir / "data" / "takess.png";
  const std::string png = readFile(picture);
  ASSERT_GT(png.size(), 8u) << log();
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_NE(log().find("Screen capture: saved " + picture.string()), std::string::npos);
}

TEST_F(ModeBuild, TheCaptureProgramStartsAtLevel27) {
  if (!(UIManager::ad1 || UIManager::ad2 || UIManager::ad3 || UIManager::ad4))
    GTEST_SKIP() << "built without BROADSIDE_CAPTURE_MODE";
  writeSave(5, 1);
  const auto states = run("wait 1\nstate\n");
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states[0]["level"], 27);
  EXPECT_NE(log().find("nextLevel start 27 0"), std::string::npos);
}

}  // namespace
