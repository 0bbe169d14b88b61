// The battle's running commentary on the play screen: the praise's word, the popup's "+N" and its
// flight to the counter, the multi-kill call-out, the soldiers left and the duel's counters.
#include "core/battle_feed.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

#include "actors/cannon.h"
#include "actors/enemy_npc.h"
#include "actors/player_npc.h"
#include "actors/scratch_list.h"
#include "actors/ship.h"
#include "core/ui_manager.h"
#include "level/spawner.h"
#include "platform/engine/camera_rig.h"
#include "platform/engine/canvas.h"
#include "platform/engine/motion_settings.h"
#include "platform/engine/node.h"
#include "platform/engine/world.h"

namespace game {

namespace {

constexpr float kPopSeconds = 0.18f;  // a word's pop from large to its size

// Scale of a word popping in `age` seconds after it appeared.
float pop(float age, bool still) {
  if (still || age >= kPopSeconds) return 1.0f;
  const float u = age / kPopSeconds;
  return 1.35f - 0.35f * u * u * (3.0f - 2.0f * u);
}

void setScale(platform::Node& n, float s) { n.setLocalScale({s, s, 1.0f}); }

bool contains(const std::vector<std::shared_ptr<const platform::Sprite>>& set,
              const platform::Sprite* s) {
  for (const auto& p : set)
    if (p.get() == s) return true;
  return false;
}

void setShown(platform::Node& n, bool show) {
  if (n.activeSelf() != show) n.setActive(show);
}

}  // namespace

const char* BattleFeed::calloutWordFor(int kills) {
  if (kills <= 2) return "Double!";
  if (kills == 3) return "Triple!";
  if (kills == 4) return "Quadruple!";
  return "Broadside!";
}

bool BattleFeed::calloutShown() const { return callout && callout->activeInHierarchy(); }

void BattleFeed::setText(platform::Label& label, std::string_view text) {
  if (label.text() != text) label.setText(std::string(text));
}

void BattleFeed::setText(platform::Label& label, const char* format, int a, int b) {
  char buf[48];
  const int n = std::snprintf(buf, sizeof buf, format, a, b);
  setText(label, std::string_view(buf, static_cast<size_t>(std::clamp(n, 0, 47))));
}

void BattleFeed::onBegin() {
  soldiers_.reserve(512);
  heldMoney_.reserve(24);
  lastTmpMoney_ = UIManager::tmpMoney;
  if (callout) callout->setActive(false);
  if (duelPanel) duelPanel->setActive(false);
  if (progressPanel) progressPanel->setActive(false);
}

void BattleFeed::onLateFrame() {
  const float dt = world().time().unscaledDeltaTime;
  updatePraise(dt);
  updateMoney(world().time().deltaTime);
  updateCallout(dt);
  updateProgress(dt);
  updateDuel();
}

void BattleFeed::updatePraise(float dt) {
  const platform::Image& image = *uiManager->successImg;
  if (!image.node().activeInHierarchy()) {
    praiseSprite_ = nullptr;
    return;
  }
  const platform::Sprite* sprite = image.sprite.get();
  if (sprite != praiseSprite_) {
    praiseSprite_ = sprite;
    praiseAge_ = 0.0f;
    const char* word = contains(uiManager->successTxtGood, sprite)      ? kGood
                       : contains(uiManager->successTxtAwesome, sprite) ? kAwesome
                       : contains(uiManager->successTxtPerfect, sprite) ? kPerfect
                                                                        : "";
    setText(*praiseWord, word);
  } else {
    praiseAge_ += dt;
  }
  setScale(praiseWord->node(), pop(praiseAge_, platform::motionReduced(world())));
}

void BattleFeed::updateMoney(float scaledDt) {
  platform::RectElement& popup = *uiManager->popupMoney;
  const bool up = popup.node().activeSelf();
  const int32_t money = UIManager::tmpMoney;
  if (up && !popupUp_) {
    // A fall has just shown it: the money of this burst is what was paid since last frame.
    popupUp_ = true;
    flightAsked_ = false;
    popupAge_ = scaledDt;  // the rise has already run this frame's step
    moneyBefore_ = lastTmpMoney_;
    heldMoney_ = moneyShown->text();
  } else if (up) {
    popupAge_ += scaledDt;
  } else if (popupUp_) {
    popupUp_ = false;  // arrived (or hidden by its rise): the counter shows the game's again
  }
  if (popupUp_) {
    // A new battle clears the money under a popup still in the air: count from there.
    if (money < moneyBefore_) moneyBefore_ = 0;
    setText(*popupAmount, "+%d", std::max(1, money - moneyBefore_));
    setText(*moneyShown, heldMoney_);
    if (!flightAsked_ && popupAge_ >= kFlightDelay - 1e-4f) {
      flightAsked_ = true;
      spawner->currentCannon->dragPopupMoneyTopRight();
    }
  } else {
    setText(*moneyShown, uiManager->txtBanknote->text());
  }
  lastTmpMoney_ = money;
}

void BattleFeed::updateCallout(float dt) {
  const Cannon& cannon = *spawner->currentCannon;
  if (cannon.isFired && !shotOn_) {
    shotOn_ = true;
    shotKillBase_ = cannon.killCnt;
  } else if (!cannon.isFired && shotOn_) {
    // The ball is back: the blast that ended the shot felled its soldiers before this frame.
    shotOn_ = false;
    lastShotKills_ = cannon.killCnt - shotKillBase_;
    if (lastShotKills_ >= 2) {
      calloutAge_ = 0.0f;
      setText(*calloutCount, "\xC3\x97%d", lastShotKills_);  // the multiplication sign, UTF-8
      setText(*calloutWord, calloutWordFor(lastShotKills_));
    }
  }
  if (calloutAge_ >= 0.0f) {
    calloutAge_ += dt;
    if (calloutAge_ >= kCalloutSeconds) calloutAge_ = -1.0f;
  }
  const bool show = calloutAge_ >= 0.0f;
  setShown(*callout, show);
  if (show) setScale(*callout, pop(calloutAge_, platform::motionReduced(world())));
}

int BattleFeed::countStanding() {
  int n = 0;
  const platform::SearchOptions opt{true, false, true};
  spawner->levelWorld().findComponents(soldiers_, opt);
  for (const EnemyNpc* s : soldiers_) n += s->isDead ? 0 : 1;
  spawner->currentCannon->node().parent()->findComponents(soldiers_, opt);
  for (const EnemyNpc* s : soldiers_) n += s->isDead ? 0 : 1;
  // Free soldiers on land; a runner who boarded hangs under the vehicle and is counted there.
  for (const auto& ref : Spawner::enemyList)
    if (const EnemyNpc* s = ref.get(); s && !s->node().parent() && !s->isDead) ++n;
  return n;
}

int BattleFeed::countShipsToCome() {
  if (Spawner::isCoastLevel() || Spawner::isInTownLevel()) return 0;
  // Ships stay in the level world until it is reset, burnt or not: those there have come.
  ScratchList<Ship> ships;
  spawner->levelWorld().findComponents(*ships, {true, false, true});
  const int due = 1 + Spawner::extraShipCount(Spawner::currentLevel);
  return std::max(0, due - static_cast<int>(ships->size()));
}

void BattleFeed::updateProgress(float dt) {
  const int32_t kills = spawner->currentCannon->killCnt;
  if (UIManager::startGame && !battleOn_) {
    battleOn_ = true;
    battleKillBase_ = kills;
    countClock_ = kCountSeconds;  // count at once
  } else if (!UIManager::startGame && battleOn_) {
    battleOn_ = false;
  }
  countClock_ += dt;
  // A kill is counted at once, so that the panel answers the shot; arrivals within a beat.
  if (countClock_ >= kCountSeconds || kills != countedKills_) {
    countedKills_ = kills;
    countClock_ = 0.0f;
    standing_ = countStanding();
    const int felled = battleOn_ ? std::max(0, kills - battleKillBase_) : 0;
    met_ = battleOn_ ? std::max(met_, standing_ + felled) : standing_;
    shipsToCome_ = countShipsToCome();
  }
  const bool atSea = spawner->virtualCamera->node().activeSelf();
  const bool hudShown = uiManager->txtLevel->node().parent()->activeInHierarchy();
  const bool show = atSea && hudShown && met_ > 0;
  setShown(*progressPanel, show);
  if (!show) return;
  if (shipsToCome_ != shownShipsToCome_) {
    shownShipsToCome_ = shipsToCome_;
    if (shipsToCome_ <= 0)
      setText(*progressCaption, "ENEMIES");
    else
      setText(*progressCaption, shipsToCome_ == 1 ? "ENEMIES +%d SHIP" : "ENEMIES +%d SHIPS",
              shipsToCome_);
  }
  if (standing_ != shownStanding_ || met_ != shownMet_) {
    shownStanding_ = standing_;
    shownMet_ = met_;
    setText(*progressText, "%d / %d", standing_, met_);
    const float fraction = static_cast<float>(standing_) / static_cast<float>(met_);
    const float height = progressFill->sizeDelta().y;
    progressFill->setSizeDelta({progressTroughWidth * fraction, height});
  }
}

void BattleFeed::updateDuel() {
  // A duel the captain has lost is over, whatever boarders still stand.
  const bool duel = EnemyNpc::EnemyOnRaft && PlayerNpc::remainingHp > 0 &&
                    spawner->virtualCamera->node().activeSelf();
  setShown(*duelPanel, duel);
  if (!duel) {
    shownBoarders_ = -1;
    return;
  }
  spawner->currentCannon->node().parent()->findComponents(soldiers_, {true, false, true});
  int boarders = 0;
  for (const EnemyNpc* s : soldiers_) boarders += s->isDead ? 0 : 1;
  if (boarders != shownBoarders_) {
    shownBoarders_ = boarders;
    setText(*duelText, "Boarders %d", boarders);
  }
  const int queued = std::max(0, UIManager::swordHitCnt);
  for (size_t i = 0; i < strikePips.size(); ++i)
    strikePips[i]->color = static_cast<int>(i) < queued ? pipOn : pipOff;
}

}  // namespace game
