#include "app/save_notice.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "app/session.h"
#include "core/game_state.h"
#include "core/saved_progress.h"
#include "core/ui_manager.h"
#include "level/spawner.h"
#include "platform/engine/canvas.h"
#include "platform/engine/clock.h"
#include "platform/engine/log.h"
#include "platform/engine/node.h"
#include "platform/engine/world.h"
#include "platform/services/analytics.h"
#include "platform/system/data_dir.h"
#include "platform/system/file_writer.h"
#include "platform/system/save_store.h"
#include "scene/scene.h"
#include "support/scratch_fixture.h"

namespace app {
namespace {

namespace fs = std::filesystem;

class SaveNoticeTest : public support::ScratchTest {
 protected:
  void SetUp() override {
    game::resetGameState();
    platform::setSaveStoreDirectory(dataDir);
  }
  void TearDown() override {
    world.reset();
    game::resetGameState();
    setStorageFailure("");
  }

  // The game with its notice; the first frame loads the saved progress.
  void start() {
    world = std::make_unique<platform::World>(
        std::make_unique<platform::VirtualClock>(*platform::parseIso("2026-12-23T18:30:00"), 0));
    // The same directory the save store was given in SetUp, so both agree on the place.
    world->service<platform::DataDirectory>().setPath(dataDir);
    game = scene::buildGameScene(*world);
    // Attached once the scene is complete, which puts the notice's node last among the canvas's
    // children and so on top.
    notice = &SaveNotice::attach(*world, game);
    run(0.5);
  }
  // The count is cut down to whole frames of 1/60 s: 0.5 gives 30, 0.1 gives 6 and 60.0 gives
  // 3600.
  void run(double seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 60.0); ++i) world->tick(1.0f / 60.0f);
  }

  const fs::path dataDir = scratch_.path();
  platform::CaptureLog log;
  std::unique_ptr<platform::World> world;
  scene::GameScene game{};
  SaveNotice* notice = nullptr;
};

TEST_F(SaveNoticeTest, NothingIsShownWhileAllIsWell) {
  start();
  game::UIManager::savePersistentStorage();
  run(0.1);
  EXPECT_FALSE(notice->shown());
  EXPECT_EQ(notice->text(), "");
  // Drawn over every panel, and never in the way of a press.
  EXPECT_EQ(game.canvas->children().back(), &notice->node());
  std::vector<platform::Image*> images;
  notice->node().findComponents(images);
  for (const platform::Image* i : images) EXPECT_FALSE(i->blocksPointer);
}

TEST_F(SaveNoticeTest, AFailedSaveIsShownUntilTheNextSaveSucceeds) {
  start();
  // A file cannot be renamed over a directory, and one with an entry inside cannot be removed as
  // an empty one can. Unlike missing permissions, this stops root too.
  fs::create_directories(dataDir / "saveData" / "x");  // in the way of the new record
  game::UIManager::savePersistentStorage();
  run(0.1);
  EXPECT_TRUE(notice->shown());
  EXPECT_EQ(notice->text(), "Progress could not be saved: a directory is in the way");
  // 3600 frames without another save: this notice does not run out with time.
  run(60.0);
  EXPECT_TRUE(notice->shown());

  fs::remove_all(dataDir / "saveData");
  // It takes a save that succeeds, not just a cleared path, to bring the notice down.
  game::UIManager::savePersistentStorage();
  run(0.1);
  EXPECT_FALSE(notice->shown());
}

TEST_F(SaveNoticeTest, ADamagedRecordIsToldOnceThenTheNoticeGoes) {
  support::writeFile(dataDir / "saveData", "{\"currentLevel\":");
  start();
  EXPECT_TRUE(notice->shown());
  EXPECT_EQ(notice->text(),
            "Saved progress was damaged and was kept as\nsaveData.damaged; starting afresh");
  run(SaveNotice::kOnceSeconds);
  EXPECT_FALSE(notice->shown());
}

TEST_F(SaveNoticeTest, AnUnreadableRecordIsShownForTheWholeRun) {
  ASSERT_EQ(::mkfifo((dataDir / "saveData").c_str(), 0600), 0);
  start();
  game::UIManager::savePersistentStorage();
  // One second longer than a notice told once would last.
  run(SaveNotice::kOnceSeconds + 1.0);
  EXPECT_TRUE(notice->shown());
  EXPECT_EQ(notice->text(),
            "Saved progress could not be read (it is a named pipe);\nit is left as it is and "
            "nothing is saved this run");
  // A save was asked for above and held back, so the report counts as lost progress.
  EXPECT_TRUE(progressLost(platform::saveStore().report()));
}

// The browser copies the data directory to its own storage after every save; a copy that fails
// loses the progress as a failed save does, and a save to the directory does not make up for it.
TEST_F(SaveNoticeTest, AFailedCopyToTheBrowsersStorageIsShownUntilACopySucceeds) {
  start();
  setStorageFailure("the browser's storage for this site is full");
  run(0.1);
  EXPECT_TRUE(notice->shown());
  EXPECT_EQ(notice->text(),
            "Progress could not be saved: the browser's storage for this site is full");
  EXPECT_EQ(shownSaveNotice(), notice->text());
  game::UIManager::savePersistentStorage();
  run(60.0);
  EXPECT_TRUE(notice->shown());

  setStorageFailure("");
  run(0.1);
  EXPECT_FALSE(notice->shown());
  EXPECT_EQ(shownSaveNotice(), "");
}

// A record the browser's page could not read is never put in the directory: the store holds its
// key with the page's reason, and the game saves nothing in its place.
TEST_F(SaveNoticeTest, ARecordHeldFromOutsideIsShownAndNeverSavedOver) {
  platform::saveStore().holdUnreadable("saveData", "the browser's record: it has no file mode");
  start();
  game::UIManager::savePersistentStorage();
  run(SaveNotice::kOnceSeconds + 1.0);
  EXPECT_EQ(notice->text(),
            "Saved progress could not be read (the browser's record: it has no file mode);\nit is "
            "left as it is and nothing is saved this run");
  EXPECT_FALSE(fs::exists(dataDir / "saveData"));
}

// The window's run: saves go to the writer's thread, and the window closes while the last one is
// still on its way. Before the run ends it is on disk, and a failure is told and lost progress
// ends the run with status 1, as it would have been in play.
// A whole session on `dir`, as the program starts one, half a second into its first level.
std::unique_ptr<Session> startedSession(const fs::path& dir) {
  Options o;
  o.dataDir = dir;
  o.seed = 1;
  o.now = platform::parseIso("2026-12-23T18:30:00");
  int status = 0;
  auto session = Session::start(o, std::make_unique<platform::VirtualClock>(*o.now, 0), &status);
  EXPECT_TRUE(session) << "the session did not start, status " << status;
  if (session)
    for (int i = 0; i < 30; ++i) session->world().tick(1.0f / 60.0f);
  return session;
}

TEST(SaveAtQuit, TheLastSaveIsWrittenAndItsOutcomeToldBeforeTheRunEnds) {
  struct Case {
    bool inTheWay;
    bool lost;
    std::string stderrLine;
  };
  const Case cases[] = {{false, false, ""},
                        {true, true, "broadside: progress could not be saved in "}};
  for (const Case& c : cases) {
    game::resetGameState();
    const support::ScratchDir scratch("save-at-quit");
    const fs::path dir = scratch / "data";
    auto session = startedSession(dir);
    ASSERT_TRUE(session);
    if (c.inTheWay) fs::create_directories(dir / game::kSaveKey / "x");

    platform::fileWriter().setBackground(true);
    auto gate = std::make_shared<std::promise<void>>();
    platform::fileWriter().submit([wait = gate->get_future().share()] {
      wait.wait();
      return platform::FileWriter::Result{};
    });
    game::Spawner::currentLevel = 7;
    game::UIManager::savePersistentStorage();
    gate->set_value();  // the window closes: no frame delivers what the writer did

    ::testing::internal::CaptureStderr();
    session->settleWrites();
    const std::string told = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(session->progressLost(), c.lost) << c.inTheWay;
    EXPECT_EQ(session->notice().shown(), c.lost) << c.inTheWay;
    if (c.stderrLine.empty()) {
      EXPECT_EQ(told, "");
      const std::string record = support::readFile(dir / game::kSaveKey);
      EXPECT_NE(record.find("\"currentLevel\":7"), std::string::npos) << record;
    } else {
      EXPECT_EQ(told.rfind(c.stderrLine, 0), 0u) << told;
      EXPECT_NE(told.find("a directory is in the way"), std::string::npos) << told;
    }
    platform::fileWriter().setBackground(false);
    session.reset();
    game::resetGameState();
  }
}

// The data directory is moved away under a running session, and another made at its path (as
// a second game would): the game's saves, reminders and analytics go to neither, and the
// notice says what became of the directory.
TEST(MovedDataDirectory, TheSessionWritesNothingAtThePathAndTheNoticeSaysWhy) {
  game::resetGameState();
  const support::ScratchDir scratch("moved-data-dir");
  const fs::path dir = scratch / "data";
  auto session = startedSession(dir);
  ASSERT_TRUE(session);
  fs::rename(dir, scratch / "data.gone");
  fs::create_directory(dir);

  ::testing::internal::CaptureStderr();
  game::Spawner::currentLevel = 4;
  game::UIManager::savePersistentStorage();
  for (int i = 0; i < 180; ++i) session->world().tick(1.0f / 60.0f);  // the reminders, 2 s in
  session->world().service<platform::AnalyticsClient>().report("level_start", {});
  session->world().service<platform::AnalyticsClient>().send();
  session->settleWrites();
  const std::string told = ::testing::internal::GetCapturedStderr();

  EXPECT_TRUE(fs::is_empty(dir));
  EXPECT_TRUE(session->progressLost());
  const std::string why = "the data directory " + dir.string() + " was moved or deleted";
  EXPECT_EQ(session->notice().text(), "Progress could not be saved: " + why);
  EXPECT_NE(told.find("broadside: progress could not be saved in " + dir.string() + ": " + why),
            std::string::npos)
      << told;
  session.reset();
  game::resetGameState();
}

}  // namespace
}  // namespace app
