// The build-time modes. The screenshot button is pressed through the pointer with the mode
// flipped on; the ModeBuild tests check what a build made with a mode on does, without flipping
// anything, and skip in the builds without that mode ('make test-modes' runs them in each).
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "actors/enemy_npc.h"
#include "core/ui_manager.h"
#include "gameplay_fixture.h"
#include "level/spawner.h"
#include "platform/engine/animator.h"
#include "platform/system/screen_capture.h"
#include "support/saved_record.h"

namespace gameplay {
namespace {

using game::Spawner;
using game::UIManager;

// A point of the play view that no button covers.
constexpr float kPlayX = 540.0f;
constexpr float kPlayY = 1200.0f;

bool anyCaptureMode() {
  return UIManager::ad1 || UIManager::ad2 || UIManager::ad3 || UIManager::ad4;
}

// The mode the build's switches start in, by the names 'make test-modes' uses.
std::string builtMode() {
  std::string mode;
  auto add = [&mode](bool on, const char* name) {
    if (!on) return;
    mode += mode.empty() ? "" : "+";
    mode += name;
  };
  add(UIManager::isDebug, "debug");
  add(UIManager::takeScreenshot, "screenshot");
  add(UIManager::ad1, "ad1");
  add(UIManager::ad2, "ad2");
  add(UIManager::ad3, "ad3");
  add(UIManager::ad4, "ad4");
  return mode.empty() ? "none" : mode;
}

class Modes : public GameplayTest {
 protected:
  // Captures go to a stand-in for the renderer that writes a small file where the picture goes.
  void captureToFiles() {
    world->service<platform::ScreenCapture>().setBackend(
        [this](const std::filesystem::path& file, std::string*) {
          captured.push_back(file);
          support::writeFile(file, "picture");
          return true;
        });
  }

  void tap(float x, float y) {
    press(x, y);
    release(x, y);
    frames(1);
  }

  // A battle-start press, the freeze 3 s later, then the screenshot button pressed on its canvas
  // spot: the picture is taken and time runs again.
  void shootThroughTheButton() {
    UIManager& ui = *game.uiManager;
    captureToFiles();
    tap(kPlayX, kPlayY);
    ASSERT_TRUE(UIManager::startGame);
    ASSERT_TRUE(shown(ui.takeScreenshotBtn));
    run(2.9f);
    EXPECT_FLOAT_EQ(world->time().timeScale, 1.0f);
    run(0.2f);
    ASSERT_FLOAT_EQ(world->time().timeScale, 0.0f);
    const double frozenAt = world->time().time;
    run(2.0f);
    EXPECT_EQ(world->time().time, frozenAt);

    const platform::Vec2 at = platform::canvasRectOf(*ui.takeScreenshotBtn)->center();
    tap(at.x, at.y);
    EXPECT_EQ(captured, std::vector<std::filesystem::path>{dataDir / "takess.png"});
    EXPECT_TRUE(std::filesystem::exists(dataDir / "takess.png"));
    EXPECT_TRUE(log.contains("Screen capture: saved " + (dataDir / "takess.png").string()));
    EXPECT_FALSE(shown(ui.takeScreenshotBtn));
    EXPECT_FLOAT_EQ(world->time().timeScale, 1.0f);
    run(0.5f);
    EXPECT_GT(world->time().time, frozenAt + 0.4);
  }

  std::vector<std::filesystem::path> captured;
};

TEST_F(Modes, TheScreenshotButtonTakesThePictureAndEndsTheFreeze) {
  UIManager::takeScreenshot = true;
  startLevel();
  shootThroughTheButton();
}

// --- builds made with a mode on ---

using ModeBuild = Modes;

// 'make test-modes' says which mode it configured; a plain build must have every switch off.
TEST_F(ModeBuild, TheSwitchesStartAsTheBuildWasConfigured) {
  const char* expected = std::getenv("BROADSIDE_EXPECTED_MODE");
  EXPECT_EQ(builtMode(), expected && *expected ? expected : "none");
}

TEST_F(ModeBuild, DebugForcesNoAdsReportsNoEventAndForgetsTheSaveAtQuit) {
  if (!UIManager::isDebug) GTEST_SKIP() << "built without BROADSIDE_DEBUG_MODE";
  support::writeSavedRecord(dataDir, {.currentLevel = 2, .shopClicked = true});  // ads not off
  startLevel();
  EXPECT_TRUE(UIManager::noAdsEnabled);
  tap(kPlayX, kPlayY);
  ASSERT_TRUE(UIManager::startGame);
  game.uiManager->setPlayCont();
  run(3.5f);
  const platform::Node* retry = world->find("retryBtn");
  ASSERT_TRUE(shown(retry));
  const platform::Vec2 at = platform::canvasRectOf(*retry)->center();
  tap(at.x, at.y);  // the retry saves the progress
  EXPECT_FALSE(std::filesystem::exists(dataDir / "analytics.jsonl"));
  ASSERT_TRUE(std::filesystem::exists(dataDir / "saveData"));
  EXPECT_EQ(nlohmann::json::parse(support::readFile(dataDir / "saveData"))["noAdsEnabled"], true);
  world->quit();
  EXPECT_FALSE(std::filesystem::exists(dataDir / "saveData"));
}

TEST_F(ModeBuild, ScreenshotSeatsTheSoldiersAndFreezesUntilTheButton) {
  if (!UIManager::takeScreenshot) GTEST_SKIP() << "built without BROADSIDE_SCREENSHOT_MODE";
  start();
  frames(1);
  // The seating is for the soldiers standing in the level world when the level is laid out; the
  // wave's ships come a frame later. So one is put there before the start-up's 0.2 s are up.
  platform::Node& soldier =
      world->instantiate(game.spawner->enemyNpcPrefabs[0], &game.spawner->levelWorld());
  run(0.5f);
  EXPECT_EQ(soldier.getComponent<game::EnemyNpc>()->animator->currentState(), "sit");
  EXPECT_TRUE(log.contains("p set anim a"));
  EXPECT_TRUE(log.contains("p set anim b"));
  shootThroughTheButton();
}

TEST_F(ModeBuild, CaptureStartsAtLevel27OnTheFirstRouteWithTheLabelsHidden) {
  if (!anyCaptureMode()) GTEST_SKIP() << "built without BROADSIDE_CAPTURE_MODE";
  support::writeSavedRecord(dataDir, {.currentLevel = 5,
                                      .currentShipInd = 1,
                                      .totalMoney = 40,
                                      .cannonCrewCount = 2,
                                      .cannonCrewPos = {{1.0f, 2.0f, 3.0f}}});
  startLevel();
  EXPECT_EQ(Spawner::currentLevel, 27);
  EXPECT_EQ(game.uiManager->txtLevel->text(), "27");
  EXPECT_TRUE(Spawner::cannonCrewPos.empty());
  EXPECT_FALSE(shown(&game.uiManager->txtLevel->node()));
  EXPECT_FALSE(shown(&game.uiManager->txtBanknote->node()));
  EXPECT_EQ(Spawner::shipMoveIndex[0], 3);
  EXPECT_FALSE(shown(game.uiManager->shop1Btn));
  EXPECT_FALSE(shown(&game.uiManager->hand->node()));
  EXPECT_EQ(Spawner::currentShipInd, UIManager::ad2 ? 0 : 1);
  EXPECT_EQ(Spawner::cannonCrewCount, UIManager::ad3 ? 1 : 2);
}

}  // namespace
}  // namespace gameplay
