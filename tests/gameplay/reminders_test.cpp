/*
 * Checks the reminders a game schedules after its start, and a few UIManager operations called
 * directly. Time is the virtual clock advanced by run, so delivery times are exact and can be
 * compared as text. The scheduling tests read the notification manager's pending list, and one
 * also reads the reminders stored in the data directory, which outlives the world.
 */
#include <map>

#include "core/ui_manager.h"
#include "gameplay_fixture.h"
#include "platform/services/notifications.h"
#include "platform/system/screen_capture.h"

namespace gameplay {
namespace {

using game::UIManager;

using Reminders = GameplayTest;

TEST_F(Reminders, ThreeAreScheduledTwoSecondsAfterStartForOneTwoAndSevenDays) {
  start();
  // Plain start keeps the count at zero, as startLevel would already use up 0.5 s. The two runs
  // stop at 1.9 s and 2.1 s, on either side of the two-second mark.
  run(1.9f);
  EXPECT_TRUE(game.uiManager->manager->pending().empty());
  run(0.2f);
  const auto& pending = game.uiManager->manager->pending();
  ASSERT_EQ(pending.size(), 3u);
  const char* expected[] = {"2026-12-24T18:30:00", "2026-12-25T18:30:00", "2026-12-30T18:30:00"};
  for (size_t i = 0; i < 3; ++i) {
    const platform::Notification& n = pending[i].notification();
    // The clock starts at 18:30 and two seconds have gone by when the reminders are made.
    EXPECT_EQ(platform::formatIso(n.deliveryTime - platform::seconds(2.0)), expected[i]);
    EXPECT_EQ(n.title, "...");
    EXPECT_EQ(n.group, "game_channel0");
    EXPECT_EQ(n.badgeNumber, 1);
    EXPECT_EQ(n.smallIcon, "icon_small");
    EXPECT_EQ(n.largeIcon, "icon_large");
    EXPECT_FALSE(pending[i].reschedule());
  }
}

// The next day's start replaces the reminders of the first: the player is reminded from their
// last visit, once, not once for every start.
TEST_F(Reminders, ASecondStartsRemindersReplaceTheFirstStarts) {
  start();
  run(2.1f);
  world.reset();
  game::resetGameState();
  // At noon on the 24th the first start's earliest reminder, due at 18:30:02 that day, is still
  // ahead. None has expired, so keeping the old ones would leave six pending, not three.
  start(std::make_unique<platform::VirtualClock>(*platform::parseIso("2026-12-24T12:00:00"), 0));
  run(2.1f);
  const auto& pending = game.uiManager->manager->pending();
  ASSERT_EQ(pending.size(), 3u);
  const char* expected[] = {"2026-12-25T12:00:02", "2026-12-26T12:00:02", "2026-12-31T12:00:02"};
  for (size_t i = 0; i < 3; ++i)
    EXPECT_EQ(platform::formatIso(pending[i].notification().deliveryTime), expected[i]);
  game.uiManager->manager->flush();
  std::string error;
  const auto stored = platform::readReminders(dataDir, &error);
  ASSERT_TRUE(stored) << error;
  EXPECT_EQ(stored->size(), 3u);
}

TEST_F(Reminders, BodiesComeTwoToTwoToOne) {
  start();
  // Stays short of two seconds, so the start-up's own reminders do not add to the counts.
  run(0.1f);
  UIManager& ui = *game.uiManager;
  std::map<std::string, int> counts;
  for (int i = 0; i < 150; ++i) ui.scheduleNotification();
  for (const auto& p : ui.manager->pending()) ++counts[p.notification().body];
  ASSERT_EQ(counts.size(), 3u);
  // Each of the 150 calls adds three reminders and keeps the earlier ones. The tolerance of 0.06
  // is 27 reminders: 153 to 207 for a 0.4 share, 63 to 117 for 0.2.
  const double total = 450.0;  // the seed is fixed, so the counts are too
  EXPECT_NEAR(counts["Crew waiting!"] / total, 0.4, 0.06);
  EXPECT_NEAR(counts["Ships ready!"] / total, 0.4, 0.06);
  EXPECT_NEAR(counts["Action time!"] / total, 0.2, 0.06);
}

TEST_F(Reminders, DebugOperationsWriteTheirLines) {
  start();
  UIManager& ui = *game.uiManager;
  // Without a texture ss2 logs its steps 1 and 3 but no 2. Clearing the log first drops the
  // start-up's lines, since the whole list is compared.
  ui.bTexture = nullptr;
  log.clear();
  ui.ss2();
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"asmdmsdm ss2 1", "asmdmsdm ss2 3"}));
  log.clear();
  ui.ss1();
  ui.callback(3);
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{"asmdmsdm ss1 1", "asmdmsdm ss1 2",
                                      "RequestAuthorizationTrackingCompleteHandler 3"}));
}

TEST_F(Reminders, TheScreenshotButtonCapturesAndResumesTime) {
  start();
  run(0.5f);
  UIManager& ui = *game.uiManager;
  std::filesystem::path captured;
  // This backend only notes the path and reports success, so no file is written. It holds a
  // reference to the local above, which must outlive any capture.
  world->service<platform::ScreenCapture>().setBackend(
      [&captured](const std::filesystem::path& file, std::string*) {
        captured = file;
        return true;
      });
  ui.takeScreenshotBtn->setActive(true);
  world->setTimeScale(0.0f);
  ui.takeSS();
  EXPECT_EQ(captured, dataDir / "takess.png");
  EXPECT_FALSE(ui.takeScreenshotBtn->activeSelf());
  EXPECT_FLOAT_EQ(world->time().timeScale, 1.0f);
}

}  // namespace
}  // namespace gameplay
