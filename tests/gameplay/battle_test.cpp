/*
 * Drives battles from their start to a win, a loss or a reset, and checks what the log, the
 * analytics file, the panels and the scene show for it. A saved record, where a test needs one, is
 * written before the level starts, because it picks the level and vehicle. After startGameFunc(),
 * setPlayRes() ends the battle as won and setPlayCont() as lost, and whichever comes first shuts
 * out the other. Much of the state, such as UIManager::startGame and PlayerNpc::remainingHp, is
 * static and so outlives a single world.
 */
#include <algorithm>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "actors/cannon.h"
#include "actors/enemy_npc.h"
#include "actors/player_npc.h"
#include "actors/rowing.h"
#include "actors/ship.h"
#include "core/ui_manager.h"
#include "gameplay_fixture.h"
#include "level/spawner.h"
#include "platform/engine/camera_rig.h"
#include "platform/engine/canvas.h"
#include "platform/engine/mesh_renderer.h"
#include "platform/engine/particle_effect.h"
#include "platform/services/analytics.h"
#include "support/case_name.h"

namespace gameplay {
namespace {

using game::EnemyNpc;
using game::Spawner;
using game::UIManager;

void writeSave(const std::filesystem::path& dir, int level, int ship) {
  support::writeSavedRecord(dir,
                            {.currentLevel = level, .currentShipInd = ship, .shopClicked = true});
}

// Parses the file as one JSON object per line; a malformed line throws and fails the test.
// ordered_json keeps the keys in file order, which the exact dump() comparisons below depend on.
std::vector<nlohmann::ordered_json> analyticsLines(const std::filesystem::path& dir) {
  std::vector<nlohmann::ordered_json> out;
  std::istringstream in(support::readFile(dir / "analytics.jsonl"));
  for (std::string line; std::getline(in, line);)
    out.push_back(nlohmann::ordered_json::parse(line));
  return out;
}

class Battle : public GameplayTest {
 protected:
  // Starts the battle without a touch, then lets one frame pass. Tests that call startGameFunc()
  // directly instead look at, or interfere with, the state before any frame has run.
  void startBattle() {
    game.uiManager->startGameFunc();
    frames(1);
  }
};

TEST_F(Battle, StartingReportsTheLevelAndMovesTheCameraOnce) {
  startLevel();
  startBattle();
  EXPECT_TRUE(UIManager::startGame);
  EXPECT_TRUE(log.contains("vask start 1"));
  EXPECT_TRUE(log.contains("startGame GO"));
  run(1.6f);
  EXPECT_EQ(game.spawner->virtualCameraFollow->offset(), Spawner::camDestOffset);
  // A second start in the same battle must add nothing, so the file still holds a single
  // level_start event.
  game.uiManager->startGameFunc();
  frames(1);
  const auto events = analyticsLines(dataDir);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["event"], "level_start");
  // Compared as text, so key order counts, and level_name has to be the number 1, not the string
  // "1".
  EXPECT_EQ(events[0]["parameters"].dump(), R"({"level_number":1,"level_name":1})");
  EXPECT_FALSE(game.uiManager->shop1Btn->activeSelf());
  EXPECT_FALSE(game.uiManager->hand->node().activeSelf());
}

// A touch in the first 0.2 s, before the first level is laid out, does nothing: the battle starts
// once, at the first touch on the level.
TEST_F(Battle, ATouchBeforeTheFirstLevelIsLaidOutStartsNoBattle) {
  start();
  press(540.0f, 700.0f);
  release(540.0f, 700.0f);
  frames(1);
  EXPECT_FALSE(UIManager::startGame);
  EXPECT_FALSE(log.contains("firecannon "));
  run(0.5f);
  press(540.0f, 700.0f);
  release(540.0f, 700.0f);
  run(0.5f);
  EXPECT_TRUE(UIManager::startGame);
  int starts = 0;
  // Counts whole lines equal to the message, since a check for mere presence would also pass if
  // the battle had started twice.
  for (const std::string& line : log.lines()) starts += line == "vask start 1" ? 1 : 0;
  EXPECT_EQ(starts, 1);
  const auto events = analyticsLines(dataDir);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["event"], "level_start");
}

TEST_F(Battle, NoEventIsReportedInDebugMode) {
  UIManager::isDebug = true;
  startLevel();
  startBattle();
  // Losing the battle covers the end report as well as the start report; outside debug mode both
  // would be written.
  game.uiManager->setPlayCont();
  EXPECT_TRUE(analyticsLines(dataDir).empty());
}

struct RunnerCase {
  int level;
  size_t runners;
};

// GoogleTest finds this by argument-dependent lookup, and PrintToStringParamName turns its output
// into the test's name. The text must therefore stay unique within the table and hold only
// letters, digits and underscores.
void PrintTo(const RunnerCase& c, std::ostream* os) { *os << support::caseName("level", c.level); }

class InTownRunners : public GameplayTest, public ::testing::WithParamInterface<RunnerCase> {};

TEST_P(InTownRunners, LeaveTheTownInNumbersByLevel) {
  writeSave(dataDir, GetParam().level, 0);
  startLevel();
  game.uiManager->startGameFunc();
  // No frame has run since the start, so the runners must already be listed when startGameFunc()
  // returns.
  EXPECT_EQ(Spawner::enemyList.size(), GetParam().runners);
}

// The number climbs from 10 at level 5 to 34 at level 45, and level 95 pins that it is still 34
// there.
INSTANTIATE_TEST_SUITE_P(Table, InTownRunners,
                         ::testing::Values(RunnerCase{5, 10}, RunnerCase{15, 14},
                                           RunnerCase{25, 19}, RunnerCase{35, 27},
                                           RunnerCase{45, 34}, RunnerCase{95, 34}),
                         ::testing::PrintToStringParamName());

TEST_F(Battle, ARunnerRemovedByAResetIsNotMoved) {
  writeSave(dataDir, 5, 0);
  startLevel();
  game.uiManager->startGameFunc();
  // The reset follows the start with no frame between, so departures still waiting on their timers
  // outlive the runners they were meant for.
  game.uiManager->resetLevel();
  run(3.0f);  // the departures run on and find nobody
  EXPECT_TRUE(Spawner::enemyList.empty());
}

struct HullCase {
  int level;
  int ship;
  bool transparent;
};

void PrintTo(const HullCase& c, std::ostream* os) {
  *os << support::caseName("level", c.level, "ship", c.ship);
}

class Hull : public GameplayTest, public ::testing::WithParamInterface<HullCase> {};

TEST_P(Hull, TurnsTransparentOnlyOnTheShipAtOpenSea) {
  writeSave(dataDir, GetParam().level, GetParam().ship);
  startLevel();
  // The cannon's parent is the vehicle, and its first child is taken as the hull. Reordering the
  // vehicle's children would make the test look at another node, which the null check notices only
  // if that node has no MeshRenderer.
  platform::Node& vehicle = *game.spawner->currentCannon->node().parent();
  auto* hull = vehicle.child(0).getComponent<platform::MeshRenderer>();
  ASSERT_NE(hull, nullptr);
  game.uiManager->startGameFunc();
  EXPECT_EQ(hull->material() == game.uiManager->transparentMat, GetParam().transparent);
}

INSTANTIATE_TEST_SUITE_P(Table, Hull,
                         ::testing::Values(HullCase{1, 0, false}, HullCase{2, 1, true},
                                           HullCase{3, 1, false}, HullCase{5, 1, false},
                                           HullCase{7, 1, false}),
                         ::testing::PrintToStringParamName());

TEST_F(Battle, AWinShowsTheBattlesMoneyASecondAfterTheConfetti) {
  startLevel();
  startBattle();
  UIManager::tmpMoney = 7;
  game::PlayerNpc::remainingHp = 1000;  // the enemy ship's cannons must not end this long battle
  // With the one frame from startBattle() the battle lasts about 83.92 s and must be reported as
  // 83: the fraction is dropped, not rounded.
  run(83.9f);
  game.uiManager->setPlayRes();
  EXPECT_TRUE(log.contains("vask end success "));
  EXPECT_TRUE(log.contains("level_time win 83"));
  EXPECT_TRUE(game.uiManager->endingConfetti1->isPlaying());
  EXPECT_EQ(game.uiManager->txtBanknoteInSuccess->text(), "7");
  EXPECT_EQ(game.uiManager->txtBanknote->text(), "0");  // not banked before continue
  // The two runs bracket the delay: the panel is still hidden 0.9 s after the win and showing at
  // 1.1 s.
  run(0.9f);
  EXPECT_FALSE(shown(&game.uiManager->playResult->node()));
  run(0.2f);
  EXPECT_TRUE(shown(&game.uiManager->playResult->node()));
  const auto events = analyticsLines(dataDir);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1]["parameters"].dump(),
            R"({"level_number":1,"level_name":1,"result":"win","time":83})");
  // A late loss cannot cover the success panel.
  game.uiManager->setPlayCont();
  EXPECT_FALSE(log.contains("vask end fail "));
}

// The local clock jumps while a battle is fought (daylight saving starts or ends, the player
// sets the clock): the battle's time is what was played all the same.
TEST_F(Battle, ABattlesTimeIsWhatWasPlayedWhateverTheLocalClockDoes) {
  // Shifts only nowLocal(), and for good once 30 s have been advanced. The count begins with the
  // clock itself, so the level's start uses up part of it, and the jump still falls within the 40
  // s battle.
  class JumpingClock : public platform::VirtualClock {
   public:
    JumpingClock(int64_t jumpSeconds)
        : VirtualClock(*platform::parseIso("2026-10-25T01:59:00"), 0), jump_(jumpSeconds) {}
    platform::DateTime nowLocal() const override {
      const platform::DateTime t = VirtualClock::nowLocal();
      // The jump is given in seconds and the time in microseconds: an hour is 3,600,000,000, which
      // needs the 64-bit type.
      return played_ < 30.0 ? t : platform::DateTime{t.micros + jump_ * 1000000};
    }
    void advance(double seconds) override {
      VirtualClock::advance(seconds);
      played_ += seconds;
    }

   private:
    int64_t jump_;
    double played_ = 0.0;
  };
  // A duration taken from local time would come out near -3560 s for the backward jump and 3640 s
  // for the forward one, instead of 40.
  for (const int64_t jump : {int64_t{-3600}, int64_t{3600}}) {
    SCOPED_TRACE(jump);
    // Each pass needs a clean slate: a log left from the first would already contain "level_time
    // win 40" and let the second pass whatever it did.
    world.reset();
    game::resetGameState();
    log.clear();
    std::filesystem::remove(dataDir / platform::kAnalyticsFileName);
    startLevel(std::make_unique<JumpingClock>(jump));
    startBattle();
    game::PlayerNpc::remainingHp = 1000;
    run(40.0f);
    game.uiManager->setPlayRes();
    EXPECT_TRUE(log.contains("level_time win 40")) << jump;
    const auto events = analyticsLines(dataDir);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back()["parameters"]["time"], 40);
  }
}

TEST_F(Battle, ALossShowsTheFailPanelAndBlocksALateWin) {
  startLevel();
  startBattle();
  run(2.0f);
  game.uiManager->setPlayCont();
  EXPECT_FALSE(UIManager::startGame);
  EXPECT_TRUE(log.contains("level_time lose 2"));
  run(3.1f);
  EXPECT_TRUE(shown(&game.uiManager->playContinue->node()));
  // The late win must neither log a success nor add an event, so the last one recorded is still
  // the loss.
  game.uiManager->setPlayRes();
  EXPECT_FALSE(log.contains("vask end success "));
  EXPECT_EQ(analyticsLines(dataDir).back()["parameters"]["result"], "lose");
}

struct LostCase {
  int ship;
  const char* title;
};

// Only the ship goes into the name, because the title's spaces and exclamation mark are not
// allowed in a test name.
void PrintTo(const LostCase& c, std::ostream* os) { *os << support::caseName("ship", c.ship); }

class LostVehicle : public GameplayTest, public ::testing::WithParamInterface<LostCase> {};

TEST_P(LostVehicle, TheFailPanelNamesTheVehicleThatWasLost) {
  writeSave(dataDir, 2, GetParam().ship);
  startLevel();
  game.uiManager->startGameFunc();
  run(1.0f);
  game.uiManager->setPlayCont();
  run(3.1f);
  ASSERT_TRUE(shown(&game.uiManager->playContinue->node()));
  const platform::Node* title = world->find("playContinueTitle");
  ASSERT_TRUE(shown(title));
  EXPECT_EQ(title->getComponent<platform::Label>()->text(), GetParam().title);
}

INSTANTIATE_TEST_SUITE_P(Table, LostVehicle,
                         ::testing::Values(LostCase{0, "The raft is lost!"},
                                           LostCase{1, "The ship is lost!"}),
                         ::testing::PrintToStringParamName());

TEST_F(Battle, ThePraiseImageHidesOnlyWhenTheLastKillIsOldEnough) {
  startLevel();
  auto& ui = *game.uiManager;
  ui.successImg->node().setActive(true);
  // Stamped from the world's own clock, which run() advances. The image must stay at an age of 1 s
  // and be gone at 1.75 s, so the limit lies between the two.
  ui.successTxtTime = world->clock().nowUtc();
  run(1.0f);
  ui.checkSuccessImgState();
  EXPECT_TRUE(ui.successImg->node().activeSelf());
  run(0.75f);
  ui.checkSuccessImgState();
  EXPECT_FALSE(ui.successImg->node().activeSelf());
}

// What the supervision sweep's and the crew guns' searches take for granted, over whole battles
// with every crew aboard: no ship or boat lies aboard another or inside a soldier, and no soldier
// inside another, so neither search has to look inside them.
struct Nesting {
  int misplaced = 0;
  int boats = 0;
  int soldiers = 0;
};

// The two flags describe the node's ancestors only; the node is judged first and then added to the
// flags for its children. A soldier on a ship is fine, but a boat under a ship, or anything
// counted here under a soldier, adds one to misplaced.
void checkNesting(const platform::Node& n, bool inVessel, bool inSoldier, Nesting& out) {
  const bool boat = n.getComponent<game::Rowing>() != nullptr;
  const bool vessel = boat || n.getComponent<game::Ship>() != nullptr;
  const bool soldier = n.getComponent<EnemyNpc>() != nullptr;
  if ((vessel && (inVessel || inSoldier)) || (soldier && inSoldier)) ++out.misplaced;
  out.boats += boat ? 1 : 0;
  out.soldiers += soldier ? 1 : 0;
  for (const platform::Node* c : n.children())
    checkNesting(*c, inVessel || vessel, inSoldier || soldier, out);
}

struct NestingCase {
  int level;
  bool boats;  // whether boats come out in the first 30 s
};

void PrintTo(const NestingCase& c, std::ostream* os) { *os << support::caseName("level", c.level); }

// Joins the parameter interface to Battle, so that these cases can use startBattle().
class BattleNesting : public Battle, public ::testing::WithParamInterface<NestingCase> {};

TEST_P(BattleNesting, ShipsBoatsAndSoldiersNeverLieInsideOneAnother) {
  support::writeSavedRecord(
      dataDir,
      {.currentLevel = GetParam().level,
       .currentShipInd = 1,
       .swordCrewCount = 6,
       .cannonCrewCount = 3,
       .cannonCrewPos = {Spawner::cannonCrewPos0, Spawner::cannonCrewPos1, Spawner::cannonCrewPos2},
       .shopClicked = true});
  startLevel();
  startBattle();
  int boatsSeen = 0, soldiersSeen = 0;
  for (int i = 0; i < 60; ++i) {
    // Topped up before every half second, as a single refill could be worn down over the 30 s.
    game::PlayerNpc::remainingHp = 1000;  // the battle must run its whole course
    run(0.5f);
    Nesting seen;
    for (const platform::Node* root : world->roots()) checkNesting(*root, false, false, seen);
    EXPECT_EQ(seen.misplaced, 0) << "at " << (i + 1) * 0.5f << " s";
    // Keeps the highest count of any sample, since boats and soldiers may be gone again by the
    // last one.
    boatsSeen = std::max(boatsSeen, seen.boats);
    soldiersSeen = std::max(soldiersSeen, seen.soldiers);
  }
  // Without soldiers the nesting check would pass by finding nothing to look at.
  EXPECT_GT(soldiersSeen, 0);
  // Holds both ways: a level marked false must show no boat in any of the 60 samples.
  EXPECT_EQ(boatsSeen > 0, GetParam().boats);
}

// A battle of ships and boats, a town with soldiers ashore, a guarded coast.
INSTANTIATE_TEST_SUITE_P(Levels, BattleNesting,
                         ::testing::Values(NestingCase{62, true}, NestingCase{45, false},
                                           NestingCase{17, true}),
                         ::testing::PrintToStringParamName());

}  // namespace
}  // namespace gameplay
