// The battle's course on the play screen, watched in whole games: kills counted at each soldier's
// first fall and praised with their set's word, the popup's "+N" and its flight to the counter,
// the multi-kill call-out, the soldiers left and the duel's counters.
#include <algorithm>
#include <string>
#include <vector>

#include "actors/cannon.h"
#include "actors/enemy_npc.h"
#include "actors/player_npc.h"
#include "core/battle_feed.h"
#include "core/ui_manager.h"
#include "gameplay_fixture.h"
#include "level/spawner.h"
#include "platform/engine/camera_rig.h"
#include "platform/engine/canvas.h"
#include "support/case_name.h"

namespace gameplay {
namespace {

using game::BattleFeed;
using game::EnemyNpc;
using game::PlayerNpc;
using game::UIManager;
using platform::Vec2;

class BattleFeedTest : public GameplayTest {
 protected:
  void startAt(int level, int vehicle = 0) {
    support::writeSavedRecord(dataDir, {.currentLevel = level, .currentShipInd = vehicle});
    startLevel();
  }
  BattleFeed& feed() { return *game.feed; }
  game::Cannon& cannon() { return *game.spawner->currentCannon; }
  UIManager& ui() { return *game.uiManager; }

  // The level's soldiers standing on ships and in boats, in search order.
  std::vector<EnemyNpc*> standing() {
    std::vector<EnemyNpc*> all, out;
    game.spawner->levelWorld().findComponents(all);
    for (EnemyNpc* s : all)
      if (!s->isDead) out.push_back(s);
    return out;
  }
  // Knocks each down as a blast would; the same soldier twice falls and pays twice.
  static void knock(const std::vector<EnemyNpc*>& soldiers) {
    for (EnemyNpc* s : soldiers) s->gotHit(s->node().position());
  }
  void tap() {
    press(540.0f, 500.0f);
    frames(1);
    release(540.0f, 500.0f);
    frames(1);
  }
};

TEST_F(BattleFeedTest, EachSoldierCountsOneKillAtHisFirstFall) {
  startAt(1);
  const std::vector<EnemyNpc*> s = standing();
  ASSERT_GE(s.size(), 3u);
  const int32_t kills = cannon().killCnt;
  knock({s[0], s[1], s[0], s[2]});     // the first one falls twice
  EXPECT_EQ(cannon().killCnt, kills);  // counted by the fall clips, from the next frame on
  frames(1);
  EXPECT_EQ(cannon().killCnt, kills + 3);
  EXPECT_EQ(UIManager::tmpMoney, 4);  // every fall pays
  run(2.0f);
  knock({s[1]});  // knocked again long after: pays, counts no second kill
  run(1.0f);
  EXPECT_EQ(cannon().killCnt, kills + 3);
  EXPECT_EQ(UIManager::tmpMoney, 5);
}

// The praise set follows the kill count (1-3 Good, 4-6 Awesome, 7-8 Perfect, none after), and
// the banner reads its set's word.
struct PraiseCase {
  int killsBefore;
  const char* word;  // null: no praise
};

void PrintTo(const PraiseCase& c, std::ostream* os) {
  *os << support::caseName("kill", c.killsBefore + 1);
}

class PraiseWord : public BattleFeedTest, public ::testing::WithParamInterface<PraiseCase> {};

TEST_P(PraiseWord, TheBannerReadsItsSetsWord) {
  startAt(2);
  const PraiseCase& c = GetParam();
  cannon().killCnt = c.killsBefore;
  const std::vector<EnemyNpc*> s = standing();
  ASSERT_FALSE(s.empty());
  knock({s[0]});
  frames(1);
  const platform::Image& image = *ui().successImg;
  ASSERT_EQ(image.node().activeInHierarchy(), c.word != nullptr);
  if (!c.word) return;
  const std::string word = c.word;
  const auto& set = word == BattleFeed::kGood      ? ui().successTxtGood
                    : word == BattleFeed::kAwesome ? ui().successTxtAwesome
                                                   : ui().successTxtPerfect;
  EXPECT_NE(std::find(set.begin(), set.end(), image.sprite), set.end());
  EXPECT_EQ(feed().praiseWord->text(), word);
  EXPECT_TRUE(feed().praiseWord->node().activeInHierarchy());
}

INSTANTIATE_TEST_SUITE_P(
    Table, PraiseWord,
    ::testing::Values(PraiseCase{0, BattleFeed::kGood}, PraiseCase{2, BattleFeed::kGood},
                      PraiseCase{3, BattleFeed::kAwesome}, PraiseCase{5, BattleFeed::kAwesome},
                      PraiseCase{6, BattleFeed::kPerfect}, PraiseCase{7, BattleFeed::kPerfect},
                      PraiseCase{8, nullptr}),
    ::testing::PrintToStringParamName());

TEST_F(BattleFeedTest, ThePopupSaysWhatTheShotEarnedAndTheCounterWaitsForIt) {
  startAt(1);
  tap();
  const std::vector<EnemyNpc*> s = standing();
  ASSERT_GE(s.size(), 4u);
  platform::RectElement& popup = *ui().popupMoney;
  knock({s[0], s[1], s[0]});
  frames(1);
  knock({s[2]});  // the same blast's last soldier, a frame later
  frames(1);
  ASSERT_TRUE(popup.node().activeSelf());
  EXPECT_EQ(feed().popupAmount->text(), "+4");
  EXPECT_EQ(ui().txtBanknote->text(), "4");   // the game's counter, drawn clear
  EXPECT_EQ(feed().moneyShown->text(), "0");  // the one the player sees waits

  // It rises where it always did, then flies to the counter at the top right.
  EXPECT_EQ(popup.anchorMin(), Vec2(0.5f));
  run(0.3f);
  EXPECT_EQ(popup.anchorMin(), Vec2(1.0f));
  EXPECT_TRUE(popup.node().activeSelf());
  EXPECT_EQ(feed().moneyShown->text(), "0");
  int frame = 0;
  while (popup.node().activeSelf() && frame < 120) {
    frames(1);
    ++frame;
  }
  EXPECT_LE(frame, 45);  // landed about 1 s after it appeared
  EXPECT_EQ(feed().moneyShown->text(), "4");
  EXPECT_EQ(ui().txtBanknote->text(), "4");

  // The next shot's popup counts from there.
  knock({s[3]});
  frames(1);
  EXPECT_EQ(feed().popupAmount->text(), "+1");
  EXPECT_EQ(feed().moneyShown->text(), "4");
}

struct ShotCase {
  int kills;
  const char* count;  // null: no call-out
  const char* word;
};

void PrintTo(const ShotCase& c, std::ostream* os) { *os << support::caseName("kills", c.kills); }

class MultiKill : public BattleFeedTest, public ::testing::WithParamInterface<ShotCase> {};

TEST_P(MultiKill, AShotThatFellsSeveralGetsItsCallout) {
  startAt(2);
  const ShotCase& c = GetParam();
  const std::vector<EnemyNpc*> s = standing();
  ASSERT_GE(s.size(), static_cast<size_t>(c.kills));
  cannon().isFired = true;  // a shot in flight
  frames(1);
  knock(std::vector<EnemyNpc*>(s.begin(), s.begin() + c.kills));
  frames(1);
  EXPECT_FALSE(feed().calloutShown());  // not before the shot is over
  cannon().resetCannon();
  frames(1);
  EXPECT_EQ(feed().lastShotKills(), c.kills);
  ASSERT_EQ(feed().calloutShown(), c.count != nullptr);
  if (!c.count) return;
  EXPECT_EQ(feed().calloutCount->text(), c.count);
  EXPECT_EQ(feed().calloutWord->text(), c.word);
  run(BattleFeed::kCalloutSeconds + 0.1f);
  EXPECT_FALSE(feed().calloutShown());
}

INSTANTIATE_TEST_SUITE_P(Table, MultiKill,
                         ::testing::Values(ShotCase{0, nullptr, nullptr},
                                           ShotCase{1, nullptr, nullptr},
                                           ShotCase{2,
                                                    "\xC3\x97"
                                                    "2",
                                                    "Double!"},
                                           ShotCase{3,
                                                    "\xC3\x97"
                                                    "3",
                                                    "Triple!"},
                                           ShotCase{7,
                                                    "\xC3\x97"
                                                    "7",
                                                    "Broadside!"}),
                         ::testing::PrintToStringParamName());

TEST_F(BattleFeedTest, TheProgressShowsTheSoldiersStandingOfThoseMet) {
  startAt(1);
  const int crew = static_cast<int>(standing().size());
  ASSERT_GT(crew, 0);
  run(0.3f);
  ASSERT_TRUE(feed().progressPanel->activeInHierarchy());
  const std::string all = std::to_string(crew);
  EXPECT_EQ(feed().progressText->text(), all + " / " + all);
  tap();
  const std::vector<EnemyNpc*> s = standing();
  knock({s[0], s[1], s[1]});
  frames(1);  // the frame the kills are counted: at once, not at the next beat
  EXPECT_EQ(feed().standing(), crew - 2);
  EXPECT_EQ(feed().progressText->text(), std::to_string(crew - 2) + " / " + all);
  EXPECT_LT(feed().progressFill->sizeDelta().x, feed().progressTroughWidth);
  // The panel goes with the main camera, as the level panel's other neighbours do.
  game.spawner->virtualCamera->node().setActive(false);
  frames(1);
  EXPECT_FALSE(feed().progressPanel->activeInHierarchy());
}

// Level 28 releases a second ship 4 s after the first: the caption says it is coming until it
// is there, and the soldiers met grow with its crew.
TEST_F(BattleFeedTest, TheShipsStillToComeAreInTheCaption) {
  startAt(28, 1);
  run(0.3f);
  EXPECT_EQ(feed().shipsToCome(), 1);
  EXPECT_EQ(feed().progressCaption->text(), "ENEMIES +1 SHIP");
  tap();
  const int firstCrew = feed().met();
  run(4.2f);
  EXPECT_EQ(feed().shipsToCome(), 0);
  EXPECT_EQ(feed().progressCaption->text(), "ENEMIES");
  EXPECT_GT(feed().met(), firstCrew);
}

TEST_F(BattleFeedTest, InADuelTheBoardersLeftAndTheQueuedStrikesShow) {
  startAt(2);
  tap();
  platform::Node& vehicle = *cannon().node().parent();
  std::vector<EnemyNpc*> boarders;
  for (int i = 0; i < 3; ++i) {
    platform::Node& n = world->instantiate(game.spawner->enemyNpcPrefabs[0], &vehicle);
    boarders.push_back(n.getComponent<EnemyNpc>());
    boarders.back()->spawner = game.spawner;
  }
  frames(1);
  EXPECT_FALSE(feed().duelPanel->activeInHierarchy());  // no duel until they stand aboard
  EnemyNpc::EnemyOnRaft = true;
  UIManager::swordHitCnt = 2;
  frames(1);
  ASSERT_TRUE(feed().duelPanel->activeInHierarchy());
  EXPECT_EQ(feed().duelText->text(), "Boarders 3");
  ASSERT_GE(feed().strikePips.size(), 3u);
  for (size_t i = 0; i < feed().strikePips.size(); ++i)
    EXPECT_EQ(feed().strikePips[i]->color, i < 2 ? feed().pipOn : feed().pipOff) << i;
  knock({boarders[1]});
  UIManager::swordHitCnt = 1;
  frames(1);
  EXPECT_EQ(feed().duelText->text(), "Boarders 2");
  EXPECT_EQ(feed().strikePips[1]->color, feed().pipOff);
  // A captain struck down has lost the duel: the counters leave with him.
  PlayerNpc::remainingHp = 0;
  frames(1);
  EXPECT_FALSE(feed().duelPanel->activeInHierarchy());
  PlayerNpc::remainingHp = 5;
  frames(1);
  ASSERT_TRUE(feed().duelPanel->activeInHierarchy());
  EnemyNpc::EnemyOnRaft = false;
  frames(1);
  EXPECT_FALSE(feed().duelPanel->activeInHierarchy());
}

}  // namespace
}  // namespace gameplay
