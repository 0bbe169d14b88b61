/*
 * Checks the reminder scheduler from scheduling a notification to the JSON file that a later run
 * reads back. A run is modelled by GameRun, which puts a world with a virtual clock on a data
 * directory, so a test can end one run and start another at a chosen time on the same directory.
 * Changes collect in memory and reach the disk at the end of a frame, on a flush, or when the game
 * pauses, quits or is destroyed, so tests call frame() before they look at the file. Loading is
 * where delivered, too distant and surplus reminders are dropped, and where a damaged file is
 * moved aside.
 */
#include "platform/services/notifications.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <memory>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/engine/log.h"
#include "platform/engine/world.h"
#include "platform/system/data_dir.h"
#include "platform/system/file_writer.h"
#include "support/file_kinds.h"
#include "support/scratch_fixture.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Local time, which is also what the file stores: a reminder sent here for one day ahead is
// expected as 2024-05-03T18:30:00, although the clock runs at UTC+2.
const DateTime kStart = DateTime::fromCivil(2024, 5, 2, 18, 30, 0);
constexpr int64_t kDay = 86'400;

using support::readFile;
using support::writeFile;

const NotificationChannel kChannel{"game_channel0", "Default Game Channel",
                                   "Generic notifications"};

// One run of the game: a world on the shared data directory and the scheduler on a scene node.
struct GameRun {
  // Two runs given the same directory share one reminders file, and the later one's now decides
  // which stored reminders still count.
  explicit GameRun(const fs::path& dir, DateTime now = kStart)
      : world(std::make_unique<VirtualClock>(now, 7200)) {
    world.service<DataDirectory>().setPath(dir);
    // The node in the world holds the component, so this pointer is good only while world lives.
    scheduler = &world.createNode("ui").addComponent<NotificationScheduler>();
  }

  // What the game's reminder routine does for one reminder.
  PendingNotification* send(const std::string& body, int days, std::optional<int> badge = 1) {
    // Empty before initialize() and when reminders are off. Returning null here lets tests check
    // both states through send().
    auto n = scheduler->createNotification();
    if (!n) return nullptr;
    n->title = "...";
    n->body = body;
    n->group = kChannel.id;
    // kDay is 64-bit, so the product is too: 7 days give 604,800 seconds, the longest delay that
    // loading still accepts.
    n->deliveryTime = world.clock().nowLocal() + seconds(static_cast<double>(days * kDay));
    n->smallIcon = "icon_small";
    n->largeIcon = "icon_large";
    n->badgeNumber = badge;
    // schedule() can refuse and return null, so the flag is set only on a reminder that was taken.
    // It is changed through the pending entry, not through n.
    PendingNotification* p = scheduler->schedule(*n);
    if (p) p->setReschedule(false);
    return p;
  }
  // The store writes what changed at the end of the frame.
  void frame() { world.tick(1.0f / 60.0f); }
  // Leaves three reminders, due after 1, 2 and 7 days, and ends the frame so that they are in the
  // file when it returns. On an empty directory they get the ids 1, 2 and 3.
  void startGame() {
    scheduler->initialize({kChannel});
    send("Crew waiting!", 1);
    send("Ships ready!", 2);
    send("Action time!", 7);
    frame();
  }

  World world;
  NotificationScheduler* scheduler;
};

class NotificationsTest : public support::ScratchTest {
 protected:
  // Reads the disk, not the scheduler's memory. A missing or broken file makes the parse throw,
  // which fails the test.
  json fileJson() const { return json::parse(readFile(dir_ / kRemindersFileName)); }

  const fs::path dir_ = scratch_ / "data";  // made by the first write
};

TEST_F(NotificationsTest, CreatesNothingBeforeInitialize) {
  CaptureLog log;
  GameRun run(dir_);
  // Without initialize() there is no channel to send on, so the refusal shows as an empty optional
  // here and as a null pointer from send().
  EXPECT_EQ(run.scheduler->createNotification(), std::nullopt);
  EXPECT_EQ(run.send("Crew waiting!", 1), nullptr);

  run.scheduler->initialize({kChannel, {"news", "News", "Game news"}});
  EXPECT_TRUE(run.scheduler->createNotification().has_value());
  ASSERT_EQ(run.scheduler->channels().size(), 2u);
  EXPECT_EQ(run.scheduler->channels()[1].name, "News");
  // One line per channel in the order given, and nothing else: the two refused calls above log
  // nothing.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "Notifications: channel \"game_channel0\" (Default Game Channel): "
                             "Generic notifications",
                             "Notifications: channel \"news\" (News): Game news"}));
}

TEST_F(NotificationsTest, FileHoldsEachMember) {
  GameRun run(dir_);
  run.scheduler->initialize({kChannel});
  PendingNotification* first = run.send("Crew waiting!", 1);
  PendingNotification* second = run.send("Ships ready!", 2, std::nullopt);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first, &run.scheduler->pending()[0]);  // still valid after a later schedule
  EXPECT_EQ(first->notification().body, "Crew waiting!");
  EXPECT_FALSE(fs::exists(dir_ / kRemindersFileName));  // both wait for the end of the frame
  run.frame();

  // The second reminder was sent without a badge, so its badgeNumber is left out instead of being
  // written as null. Objects compare by content, so the order of members in the text does not
  // matter.
  const json want = json::parse(R"([
    {"title": "...", "body": "Crew waiting!", "group": "game_channel0",
     "deliveryTime": "2024-05-03T18:30:00", "smallIcon": "icon_small", "largeIcon": "icon_large",
     "badgeNumber": 1, "reschedule": false, "id": 1},
    {"title": "...", "body": "Ships ready!", "group": "game_channel0",
     "deliveryTime": "2024-05-04T18:30:00", "smallIcon": "icon_small", "largeIcon": "icon_large",
     "reschedule": false, "id": 2}])");
  EXPECT_EQ(fileJson(), want);

  // Changing a scheduled reminder counts as a change of its own: memory shows it at once, while
  // the file keeps the old value until the frame ends.
  second->setReschedule(true);
  EXPECT_TRUE(second->reschedule());
  EXPECT_EQ(fileJson()[1]["reschedule"], false);
  run.frame();
  EXPECT_EQ(fileJson()[1]["reschedule"], true);
  EXPECT_EQ(fileJson()[0]["reschedule"], false);
}

TEST_F(NotificationsTest, RemindersPersistAcrossRuns) {
  // The temporary is destroyed at the end of this statement, so the first run is over before the
  // second one opens the directory.
  GameRun(dir_).startGame();

  // One hour on, none of the first run's reminders is due yet, so the three loaded and the three
  // new ones make six.
  GameRun second(dir_, kStart + seconds(3600.0));
  ASSERT_EQ(second.scheduler->pending().size(), 3u);  // read on first use
  EXPECT_EQ(second.scheduler->pending()[2].notification().body, "Action time!");
  second.startGame();

  const auto& pending = second.scheduler->pending();
  ASSERT_EQ(pending.size(), 6u);
  std::set<int> ids;
  for (const auto& p : pending) ids.insert(p.id());
  // The set drops duplicates, so six entries prove that ids given by the second run do not clash
  // with those loaded from the file.
  EXPECT_EQ(ids.size(), 6u);
  // Index 3 is the second run's first reminder: that run starts at 19:30, and one day later is
  // 2024-05-03T19:30:00.
  EXPECT_EQ(formatIso(pending[3].notification().deliveryTime), "2024-05-03T19:30:00");

  std::string error;
  const auto stored = readReminders(dir_, &error);
  ASSERT_TRUE(stored) << error;
  ASSERT_EQ(stored->size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ((*stored)[i].id, pending[i].id());
    EXPECT_EQ((*stored)[i].notification.deliveryTime, pending[i].notification().deliveryTime);
    EXPECT_EQ((*stored)[i].notification.badgeNumber, 1);
  }
}

TEST_F(NotificationsTest, DeliveredRemindersAreDroppedOnLoad) {
  GameRun(dir_).startGame();  // due after 1, 2 and 7 days

  // The bound is inclusive: of the reminders due after 1, 2 and 7 days, the first is past and the
  // second falls exactly on now, which leaves one.
  GameRun later(dir_, kStart + seconds(2.0 * kDay));  // the 2-day one is due exactly now: delivered
  later.scheduler->initialize({kChannel});
  ASSERT_EQ(later.scheduler->pending().size(), 1u);
  EXPECT_EQ(later.scheduler->pending()[0].notification().body, "Action time!");
  EXPECT_EQ(readReminders(dir_, nullptr)->size(), 3u);  // the file changes on the next write

  later.send("Crew waiting!", 1);
  later.frame();
  // The write replaces the whole list with what is in memory: the 7-day reminder that survived
  // loading and the new one.
  EXPECT_EQ(readReminders(dir_, nullptr)->size(), 2u);
}

// A clock put back leaves reminders set by the later time far ahead: none the game sets is more
// than a week away, so those are dropped rather than delivered weeks late.
TEST_F(NotificationsTest, RemindersFurtherAheadThanTheLongestDelayAreDroppedOnLoad) {
  struct Case {
    const char* what;
    double ahead;  // seconds after the loading run's now
    bool kept;
  };
  const Case cases[] = {
      {"a day ahead", 1.0 * kDay, true},
      {"exactly a week ahead", 7.0 * kDay, true},
      {"a week and a second ahead", 7.0 * kDay + 1.0, false},
      {"a year ahead", 365.0 * kDay, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path dir = scratch_ / c.what;
    {
      // The reminder below is sent one day ahead, so starting this run at ahead minus one day
      // makes it due at kStart + ahead. For "a year ahead" the run starts 364 days after kStart.
      // The scope ends it before the loading run begins.
      GameRun earlier(dir, kStart + seconds(c.ahead - 1.0 * kDay));
      earlier.scheduler->initialize({kChannel});
      earlier.send("Crew waiting!", 1);
      earlier.frame();
    }
    GameRun now(dir);
    now.scheduler->initialize({kChannel});
    // The week is inclusive: exactly 604,800 seconds ahead is kept, and one second more is
    // dropped.
    EXPECT_EQ(now.scheduler->pending().size(), c.kept ? 1u : 0u);
  }
}

// A new start's reminders take the place of those earlier starts left, once: what this run
// schedules stays, however often it schedules.
TEST_F(NotificationsTest, ReplacingEarlierDropsOnlyTheRemindersReadFromTheFile) {
  GameRun(dir_).startGame();
  GameRun later(dir_, kStart + seconds(3600.0));
  later.scheduler->initialize({kChannel});
  // Confirms that the earlier start's reminders are loaded, so the later count of two shows that
  // they were removed.
  ASSERT_EQ(later.scheduler->pending().size(), 3u);
  PendingNotification* first = later.send("Ships ready!", 2);
  later.scheduler->replaceEarlier();
  later.send("Action time!", 7);
  later.scheduler->replaceEarlier();  // nothing more of the earlier start's to drop
  later.frame();
  const auto& pending = later.scheduler->pending();
  ASSERT_EQ(pending.size(), 2u);
  // Three entries ahead of this one have gone, yet the pointer schedule() returned still refers to
  // it. Callers may hold such pointers across replaceEarlier().
  EXPECT_EQ(&pending.front(), first);
  EXPECT_EQ(pending.front().notification().body, "Ships ready!");
  EXPECT_EQ(pending.back().notification().body, "Action time!");
  const auto stored = readReminders(dir_, nullptr);
  ASSERT_EQ(stored->size(), 2u);
  EXPECT_EQ(formatIso(stored->front().notification.deliveryTime), "2024-05-04T19:30:00");
}

TEST_F(NotificationsTest, ManyStartsKeepTheNewestReminders) {
  // A start every minute, so none is delivered: only the limit keeps the file from growing.
  constexpr int kStarts = 100;
  // The last start is 99 minutes after the first, well short of the shortest delay of one day, and
  // a due time of at most a week ahead is within what loading accepts.
  for (int start = 0; start < kStarts; ++start) {
    GameRun(dir_, kStart + seconds(60.0 * start)).startGame();
  }
  // The limit's worth from the starts before, and the last start's three.
  const auto stored = readReminders(dir_, nullptr);
  ASSERT_TRUE(stored);
  // The limit is applied when the file is loaded and not when a reminder is scheduled, so the last
  // start can add its three on top of a full list.
  ASSERT_EQ(stored->size(), kMaxPendingReminders + 3);
  const int newest = 3 * kStarts;
  for (size_t i = 0; i < stored->size(); ++i) {
    // Ids run on across starts, so 100 starts of three end at 300. Counting back from there
    // requires the stored ids to be the newest ones, in order and without gaps.
    EXPECT_EQ((*stored)[i].id, newest - static_cast<int>(stored->size() - 1 - i));
  }
  EXPECT_EQ(stored->back().notification.body, "Action time!");
  EXPECT_EQ(stored->back().notification.deliveryTime,
            kStart + seconds(60.0 * (kStarts - 1) + 7.0 * kDay));
}

// The 100 reminders are due about two days after kStart, neither delivered nor too far ahead, so
// only the limit can drop them.
TEST_F(NotificationsTest, AnOverfullFileKeepsTheLatestScheduled) {
  fs::create_directories(dir_);
  json doc = json::array();
  for (int id = 1; id <= 100; ++id) {
    doc.push_back({{"title", "..."},
                   {"body", std::to_string(id)},
                   {"group", kChannel.id},
                   {"deliveryTime", "2024-05-05T00:00:00"},
                   {"smallIcon", "s"},
                   {"largeIcon", "l"},
                   {"reschedule", false},
                   {"id", id}});
  }
  writeFile(dir_ / kRemindersFileName, doc.dump());
  GameRun run(dir_);
  run.scheduler->initialize({kChannel});
  const auto& pending = run.scheduler->pending();
  ASSERT_EQ(pending.size(), kMaxPendingReminders);
  // Ids 37 to 100 are the 64 that fit the limit; the front of the list, ids 1 to 36, is what goes.
  EXPECT_EQ(pending.front().id(), 37);
  EXPECT_EQ(pending.back().notification().body, "100");
  EXPECT_EQ(readReminders(dir_, nullptr)->size(), 100u);  // reading alone writes nothing

  // The next id follows the highest one loaded, 100, and not the number of reminders kept.
  EXPECT_EQ(run.send("Crew waiting!", 1)->id(), 101);
  run.frame();
  const auto stored = readReminders(dir_, nullptr);
  ASSERT_EQ(stored->size(), kMaxPendingReminders + 1);
  EXPECT_EQ(stored->front().id, 37);
  EXPECT_EQ(stored->back().id, 101);
}

TEST_F(NotificationsTest, WaitingChangesAreWrittenBeforeTheGameGoes) {
  struct Case {
    const char* what;
    // Takes the owning pointer by reference so that one case can destroy the run. After that case
    // run is null, so the checks that follow use only the directory.
    std::function<void(std::unique_ptr<GameRun>&)> stop;
  };
  const Case cases[] = {
      {"flush", [](auto& run) { run->scheduler->flush(); }},
      {"sent to the background", [](auto& run) { run->world.setPaused(true); }},
      {"quit", [](auto& run) { run->world.quit(); }},
      {"world gone", [](auto& run) { run.reset(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_);
    auto run = std::make_unique<GameRun>(dir_);
    run->frame();  // the scheduler has begun, so pause and quit reach it
    run->scheduler->initialize({kChannel});
    run->send("Crew waiting!", 1);
    run->send("Ships ready!", 2);
    // Nothing is on disk yet, so whatever is found after stop() was written by it.
    EXPECT_FALSE(fs::exists(dir_ / kRemindersFileName));
    c.stop(run);
    const auto stored = readReminders(dir_, nullptr);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->size(), 2u);
  }
}

// Covers broken JSON, a wrong top-level type, wrong or missing members, a date that does not
// exist, a wrong date separator, ids out of range and a repeated id. One bad reminder condemns the
// whole file.
TEST_F(NotificationsTest, DamagedFileIsMovedAsideAndLogged) {
  const std::string valid =
      R"({"title":"...","body":"b","group":"g","deliveryTime":"2030-01-01T00:00:00",)"
      R"("smallIcon":"s","largeIcon":"l","reschedule":false,"id":1})";
  // Swaps the first occurrence of from in the valid reminder and wraps the result in an array. The
  // text must occur in valid: otherwise find() gives npos and replace() throws.
  auto with = [&](const std::string& from, const std::string& to) {
    std::string s = valid;
    s.replace(s.find(from), from.size(), to);
    return "[" + s + "]";
  };
  const std::string cases[] = {
      "not json",
      "{}",
      "[" + valid + ",",
      with(R"("title":"...")", R"("title":7)"),
      with(R"("group":"g",)", ""),
      with("2030-01-01T00:00:00", "2030-02-30T00:00:00"),
      with("2030-01-01T00:00:00", "2030-01-01 00:00:00"),
      with(R"("reschedule":false)", R"("reschedule":0)"),
      with(R"("reschedule":false)", R"("reschedule":false,"badgeNumber":"1")"),
      with(R"("reschedule":false)", R"("reschedule":false,"badgeNumber":1.5)"),
      with(R"("id":1)", R"("id":0)"),
      with(R"("id":1)", R"("id":4294967296)"),
      "[" + valid + "," + valid + "]",  // the same id twice
  };
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(bytes);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    writeFile(dir_ / kRemindersFileName, bytes);

    CaptureLog log;
    GameRun run(dir_);
    // The reminder in valid is due in 2030, too far ahead to be kept even from a good file, so an
    // empty list alone proves little. The log line and the moved file are what show that damage
    // was found.
    EXPECT_TRUE(run.scheduler->pending().empty());
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("is damaged"), std::string::npos) << log.lines()[0];
    EXPECT_NE(log.lines()[0].find("moved it to reminders.json.damaged"), std::string::npos)
        << log.lines()[0];
    EXPECT_EQ(readFile(dir_ / kDamagedFileName), bytes);
    EXPECT_FALSE(fs::exists(dir_ / kRemindersFileName));

    run.scheduler->initialize({kChannel});
    ASSERT_NE(run.send("Crew waiting!", 1), nullptr);  // the store is usable again
    run.frame();
    EXPECT_EQ(readReminders(dir_, nullptr)->size(), 1u);
  }
}

// When the name for the damaged copy is taken, the next one gets the suffix ".1", so an earlier
// copy is not overwritten.
TEST_F(NotificationsTest, OlderDamagedCopyIsKept) {
  fs::create_directories(dir_);
  writeFile(dir_ / kDamagedFileName, "first");
  writeFile(dir_ / kRemindersFileName, "second");
  GameRun run(dir_);
  EXPECT_TRUE(run.scheduler->pending().empty());
  EXPECT_EQ(readFile(dir_ / kDamagedFileName), "first");
  EXPECT_EQ(readFile(dir_ / (std::string(kDamagedFileName) + ".1")), "second");
}

TEST_F(NotificationsTest, UnusableDataDirectoryCreatesNothing) {
  fs::create_directories(dir_);
  writeFile(dir_ / "file", "x");
  CaptureLog log;
  // The data directory is given as a path to an ordinary file, so it can be neither read nor
  // created. Reminders then stay off even after initialize().
  GameRun run(dir_ / "file");
  run.scheduler->initialize({kChannel});
  EXPECT_EQ(run.scheduler->createNotification(), std::nullopt);
  EXPECT_EQ(readFile(dir_ / "file"), "x");
  bool said = false;
  // Searches the lines instead of expecting a single one, because initialize() also logs the
  // channel.
  for (const auto& line : log.lines()) said |= line.find("reminders are off") != std::string::npos;
  EXPECT_TRUE(said);
}

// Unlike a damaged file, one that cannot be read is not moved or replaced, since its contents are
// unknown.
TEST_F(NotificationsTest, WhatCannotBeReadTurnsRemindersOffAndIsLeftAlone) {
  for (const auto& kind : file_kinds::unreadableKinds()) {
    SCOPED_TRACE(kind.name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    kind.make(dir_ / kRemindersFileName);
    const std::string before = file_kinds::fingerprint(dir_ / kRemindersFileName);
    {
      GameRun run(dir_);
      run.startGame();
      EXPECT_TRUE(run.scheduler->pending().empty());
      std::string error;
      EXPECT_FALSE(readReminders(dir_, &error));  // --list-reminders says why, without waiting
      EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
    }
    // Compared after the scope has closed, so a write made while the run was being destroyed would
    // show up too.
    EXPECT_EQ(file_kinds::fingerprint(dir_ / kRemindersFileName), before);
  }
}

TEST_F(NotificationsTest, AnOversizedFileIsDamagedAndSetAsideUnread) {
  fs::create_directories(dir_);
  // Sparse, so the file reports three billion bytes without taking that much disk. The size is
  // also beyond a signed 32-bit integer.
  file_kinds::makeSparse(dir_ / kRemindersFileName, 3'000'000'000);
  GameRun run(dir_);
  run.startGame();
  EXPECT_EQ(fs::file_size(dir_ / kDamagedFileName), 3'000'000'000u);
  // The name is free again once the big file is set aside, so the same run can write its own three
  // reminders.
  EXPECT_EQ(readReminders(dir_, nullptr)->size(), 3u);
}

TEST_F(NotificationsTest, FailedWriteKeepsTheReminderForTheNextWrite) {
  GameRun run(dir_);
  run.scheduler->initialize({kChannel});
  ASSERT_NE(run.send("Crew waiting!", 1), nullptr);
  run.frame();
  const std::string before = readFile(dir_ / kRemindersFileName);

  // A directory that cannot take a temporary file: the rename never happens.
  const fs::path aside = dir_.string() + ".aside";
  fs::remove_all(aside);  // left by a run that stopped half-way
  // Moving the directory away keeps the good file intact for comparison, while the plain file put
  // in its place makes the next write fail.
  fs::rename(dir_, aside);
  writeFile(dir_, "not a directory");
  CaptureLog log;
  PendingNotification* kept = run.send("Ships ready!", 2);
  ASSERT_NE(kept, nullptr);
  run.frame();
  // A failed write costs nothing in memory: the reminder stays pending, its pointer is still
  // returned, and the failure is logged once.
  EXPECT_EQ(run.scheduler->pending().size(), 2u);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("could not write"), std::string::npos) << log.lines()[0];

  fs::remove(dir_);
  fs::rename(aside, dir_);
  EXPECT_EQ(readFile(dir_ / kRemindersFileName), before);
  // The next change writes the full list, so the reminder whose write failed goes out with it, in
  // its original place between the other two.
  run.send("Action time!", 7);
  run.frame();
  const auto stored = readReminders(dir_, nullptr);
  ASSERT_TRUE(stored);
  ASSERT_EQ(stored->size(), 3u);
  EXPECT_EQ((*stored)[1].notification.body, "Ships ready!");
}

// The window's writer: the frame that made the changes hands the write over and goes on; the
// file is whole once the writer has run, and a failure is still said, when it is delivered.
TEST_F(NotificationsTest, InTheWindowTheFrameDoesNotWaitForTheWrite) {
  // The file writer is shared, so the destructor puts the mode back even when an ASSERT leaves the
  // test early. Declared before run, it is destroyed after it, so the run's last write still
  // happens in background mode.
  struct Background {
    Background() { fileWriter().setBackground(true); }
    ~Background() { fileWriter().setBackground(false); }
  } background;
  GameRun run(dir_);
  run.scheduler->initialize({kChannel});
  // Holds the writer's thread, as a slow disk would.
  std::promise<void> gate;
  fileWriter().submit([wait = gate.get_future().share()] {
    wait.wait();
    return FileWriter::Result{};
  });
  run.send("Crew waiting!", 1);
  run.send("Ships ready!", 2);
  run.frame();
  // Checking for absence is not a race: the writer is held by the job above until the gate opens,
  // so only the frame itself could have made the file.
  EXPECT_FALSE(fs::exists(dir_ / kRemindersFileName)) << "the frame wrote the file itself";
  // Must come before flush(), which waits for the submitted jobs and would otherwise wait on the
  // held one for good.
  gate.set_value();
  fileWriter().flush();
  const auto stored = readReminders(dir_, nullptr);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->size(), 2u);

  fs::remove_all(dir_);
  writeFile(dir_, "not a directory");
  CaptureLog log;
  run.send("Action time!", 7);
  run.frame();
  // Besides waiting, flush() delivers the results, and the failure is logged at that point. The
  // count of 3 in the message is the two reminders already stored plus the new one.
  fileWriter().flush();
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("could not write"), std::string::npos) << log.lines()[0];
  EXPECT_NE(log.lines()[0].find("3 reminders kept in memory"), std::string::npos) << log.lines()[0];
  fs::remove(dir_);
}

TEST_F(NotificationsTest, RefusesATimeTheFileCannotHold) {
  GameRun run(dir_);
  run.scheduler->initialize({kChannel});
  auto n = run.scheduler->createNotification();
  ASSERT_TRUE(n);
  // The file's date format has four digits for the year, so year 10000 does not fit. It is refused
  // when scheduled, with one log line, instead of spoiling the file later.
  n->deliveryTime = DateTime::fromCivil(10000, 1, 1, 0, 0, 0);
  CaptureLog log;
  EXPECT_EQ(run.scheduler->schedule(*n), nullptr);
  EXPECT_EQ(log.lines().size(), 1u);
  EXPECT_TRUE(run.scheduler->pending().empty());
}

TEST_F(NotificationsTest, ReadRemindersReportsMissingAndDamagedFiles) {
  std::string error;
  // A missing file is a normal first start and gives an empty list; an empty optional is kept for
  // files that exist but cannot be used.
  const auto none = readReminders(dir_, &error);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());

  fs::create_directories(dir_);
  // Valid JSON and an array, but its element is not an object, so the check has to look inside the
  // list.
  writeFile(dir_ / kRemindersFileName, "[1]");
  EXPECT_EQ(readReminders(dir_, &error), std::nullopt);
  EXPECT_NE(error.find("damaged"), std::string::npos) << error;
  EXPECT_TRUE(fs::exists(dir_ / kRemindersFileName));  // reading alone moves nothing
}

// A null badge reads the same as an absent one, and a member the reader does not know, here
// "sound", does not make the file damaged.
TEST_F(NotificationsTest, NullBadgeAndUnknownMembersAreAccepted) {
  fs::create_directories(dir_);
  writeFile(dir_ / kRemindersFileName,
            R"([{"title":"t","body":"b","group":"g","deliveryTime":"2024-05-05T00:00:00",)"
            R"("smallIcon":"s","largeIcon":"l","badgeNumber":null,"reschedule":true,"id":9,)"
            R"("sound":"bell"}])");
  std::string error;
  const auto stored = readReminders(dir_, &error);
  ASSERT_TRUE(stored) << error;
  ASSERT_EQ(stored->size(), 1u);
  EXPECT_EQ((*stored)[0].notification.badgeNumber, std::nullopt);
  EXPECT_TRUE((*stored)[0].reschedule);
  EXPECT_EQ((*stored)[0].id, 9);

  GameRun run(dir_);
  run.scheduler->initialize({kChannel});
  const std::string before = readFile(dir_ / kRemindersFileName);
  run.frame();
  EXPECT_EQ(readFile(dir_ / kRemindersFileName), before);  // no change, no write
  // The stored id 9 is the highest loaded, so the next is 10 even though the file holds a single
  // reminder.
  EXPECT_EQ(run.send("Crew waiting!", 1)->id(), 10);
}

TEST(FormatReminders, OneLinePerReminderByDeliveryTime) {
  auto make = [](int id, DateTime at, std::string body, std::optional<int> badge, bool again) {
    Reminder r;
    r.id = id;
    // Filled by position: title, body, group, small icon, large icon, delivery time, badge.
    // Several neighbours are strings, so swapping two would still compile.
    r.notification = {"...", std::move(body), "game_channel0", "icon_small", "icon_large", at,
                      badge};
    r.reschedule = again;
    return r;
  };
  const std::vector<Reminder> reminders = {
      make(2, DateTime::fromCivil(2024, 5, 9, 18, 30, 0), "Action \"time\"!\n", std::nullopt, true),
      make(1, DateTime::fromCivil(2024, 5, 3, 18, 30, 0), "Crew waiting!", 1, false),
  };
  // The later reminder was passed first, so the order here comes from sorting by time. Quotes and
  // the line break in its body are escaped, which keeps it to one line of output.
  EXPECT_EQ(formatReminders(reminders),
            "2024-05-03T18:30:00 \"...\" \"Crew waiting!\" group \"game_channel0\" badge 1 "
            "reschedule false\n"
            "2024-05-09T18:30:00 \"...\" \"Action \\\"time\\\"!\\n\" group \"game_channel0\" "
            "badge none reschedule true\n");
  EXPECT_EQ(formatReminders({}), "");
}

}  // namespace
}  // namespace platform
