// The shop's cards answer every press, and the page buttons say where they go; none of it is
// the game's: a refused purchase stays refused without a trace in the saved record or the log.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "core/ui_manager.h"
#include "gameplay_fixture.h"
#include "level/spawner.h"
#include "platform/engine/motion_settings.h"
#include "shop/shop_cards.h"
#include "support/case_name.h"

namespace gameplay {
namespace {

using game::ShopCards;
using game::Spawner;
using game::UIManager;
using platform::Node;
using Card = ShopCards::Card;

struct PressCase {
  const char* name;
  Card card;
  int level;
  int money;
  int swordCrews;
  int cannonCrews;
  const char* note;  // what the card says after the press
  bool buys;
};

void PrintTo(const PressCase& c, std::ostream* os) { *os << c.name; }

class ShopCardPress : public GameplayTest, public ::testing::WithParamInterface<PressCase> {
 protected:
  void startWith(const PressCase& c) {
    support::writeSavedRecord(dataDir, {.currentLevel = c.level,
                                        .currentShipInd = 1,
                                        .totalMoney = c.money,
                                        .swordCrewCount = c.swordCrews,
                                        .cannonCrewCount = c.cannonCrews,
                                        .shopClicked = true});
    startLevel();
  }
  UIManager& ui() { return *game.uiManager; }
  ShopCards& cards() {
    ShopCards* c = game.canvas->getComponent<ShopCards>();
    EXPECT_NE(c, nullptr);
    return *c;
  }
  Node* cardNode(Card c) { return c == Card::Sword ? ui().buySwordBtn : ui().buyCannonBtn; }
  void click(const Node* button) {
    ASSERT_TRUE(shown(button)) << button->name() << " is not shown";
    const platform::Vec2 c = button->getComponent<platform::RectElement>()->canvasRect().center();
    press(c.x, c.y);
    release(c.x, c.y);
    frames(1);
  }
  // Opens the shop on the card's page.
  void openPage(Card c) {
    click(ui().shop1Btn);
    run(1.2f);
    if (c == Card::Sword) click(ui().nextBtn);
    ASSERT_TRUE(shown(cardNode(c)));
  }
  float cardX(Card c) {
    return cardNode(c)->getComponent<platform::RectElement>()->anchoredPosition().x;
  }
  std::string savedText() { return support::readFile(dataDir / "saveData"); }
};

TEST_P(ShopCardPress, TheCardSaysWhatThePressDid) {
  const PressCase c = GetParam();
  startWith(c);
  openPage(c.card);
  const float home = cardX(c.card);
  const std::string savedBefore = savedText();
  const size_t logBefore = log.lines().size();
  EXPECT_FALSE(cards().noteShown(c.card));

  click(cardNode(c.card));
  EXPECT_TRUE(cards().noteShown(c.card));
  EXPECT_EQ(cards().noteText(c.card), c.note);
  if (c.buys) {
    EXPECT_LT(UIManager::totalMoney, c.money);
    EXPECT_EQ(cardX(c.card), home);  // a purchase does not shake the card
  } else {
    // Refused as the game refuses: the money, the crews, the record and the log as they were.
    EXPECT_EQ(UIManager::totalMoney, c.money);
    EXPECT_EQ(Spawner::swordCrewCount, c.swordCrews);
    EXPECT_EQ(Spawner::cannonCrewCount, c.cannonCrews);
    EXPECT_EQ(savedText(), savedBefore);
    EXPECT_EQ(log.lines().size(), logBefore);
    // The card shakes, then settles back on its place.
    float widest = 0.0f;
    for (int i = 0; i < 30; ++i) {
      frames(1);
      widest = std::max(widest, std::abs(cardX(c.card) - home));
    }
    EXPECT_GT(widest, 4.0f);
    EXPECT_LE(widest, ShopCards::kShakeAmplitude);
    EXPECT_EQ(cardX(c.card), home);
    EXPECT_EQ(log.lines().size(), logBefore);
  }
  // The note goes after a while.
  run(ShopCards::kRefusedSeconds + 0.1f);
  EXPECT_FALSE(cards().noteShown(c.card));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShopCardPress,
    ::testing::Values(
        PressCase{"cannon_short", Card::Cannon, 4, 83, 0, 0, "Need 325, have 83", false},
        PressCase{"cannon_second_short", Card::Cannon, 30, 400, 0, 1, "Need 475, have 400", false},
        PressCase{"cannon_full", Card::Cannon, 4, 2000, 0, 1, "Full: 1/1", false},
        PressCase{"cannon_bought", Card::Cannon, 4, 330, 0, 0, "Bought!", true},
        PressCase{"sword_short", Card::Sword, 4, 3, 0, 0, "Need 5, have 3", false},
        PressCase{"sword_full", Card::Sword, 6, 90, 20, 0, "Full: 20/20", false},
        PressCase{"sword_bought", Card::Sword, 4, 83, 2, 0, "Bought!", true}),
    ::testing::PrintToStringParamName());

class ShopCards_ : public ShopCardPress {};

TEST_F(ShopCards_, WithReducedMotionARefusalShowsWithoutAShake) {
  startWith({"", Card::Cannon, 4, 83, 0, 0, "", false});
  world->service<platform::MotionSettings>().reduceMotion = true;
  openPage(Card::Cannon);
  const float home = cardX(Card::Cannon);
  click(ui().buyCannonBtn);
  EXPECT_EQ(cards().noteText(Card::Cannon), "Need 325, have 83");
  for (int i = 0; i < 30; ++i) {
    frames(1);
    EXPECT_EQ(cardX(Card::Cannon), home);
  }
}

TEST_F(ShopCards_, ABoughtCardCountsUp) {
  startWith({"", Card::Cannon, 4, 1000, 0, 0, "", false});
  openPage(Card::Cannon);
  const auto label = [&](size_t child) {
    return ui().buyCannonBtn->child(child).getComponent<platform::Label>()->text();
  };
  EXPECT_EQ(label(3), "0/1");
  EXPECT_EQ(label(6), "BUY");
  click(ui().buyCannonBtn);
  EXPECT_EQ(cards().noteText(Card::Cannon), "Bought!");
  EXPECT_EQ(label(3), "1/1");
  EXPECT_EQ(label(2), "475");
}

// The page buttons' captions follow what a press on them does: pages in the shop, deck slots and
// the way back to the cannon at sea.
TEST_F(ShopCards_, ThePageButtonsSayWhereTheyGo) {
  startWith({"", Card::Cannon, 4, 0, 0, 1, "", false});
  const auto captions = [&] {
    return std::pair<std::string, std::string>(
        ui().prevBtn->child(1).child(0).getComponent<platform::Label>()->text(),
        ui().nextBtn->child(1).child(0).getComponent<platform::Label>()->text());
  };
  using P = std::pair<std::string, std::string>;
  ASSERT_TRUE(shown(ui().prevBtn));  // a cannon crew to place: the buttons pick a slot
  EXPECT_EQ(captions(), P("Crew slot", "Crew slot"));
  click(ui().nextBtn);  // the slot on the right: the end of the row
  EXPECT_EQ(Spawner::cannonCrewCamInd, 1);
  EXPECT_EQ(captions(), P("Aim", ""));
  EXPECT_TRUE(shown(&ui().prevBtn->child(1)));
  EXPECT_FALSE(shown(&ui().nextBtn->child(1)));  // no caption where a press goes nowhere
  click(ui().prevBtn);
  click(ui().prevBtn);
  click(ui().prevBtn);  // the far left slot
  EXPECT_EQ(Spawner::cannonCrewCamInd, -2);
  EXPECT_EQ(captions(), P("", "Crew slot"));
  EXPECT_FALSE(shown(&ui().prevBtn->child(1)));
  EXPECT_TRUE(shown(&ui().nextBtn->child(1)));
  click(ui().nextBtn);
  click(ui().nextBtn);
  EXPECT_EQ(Spawner::cannonCrewCamInd, 0);

  click(ui().shop1Btn);
  run(1.2f);
  EXPECT_EQ(captions(), P("Cannons", "Swords"));
  // Each leads to its page.
  click(ui().nextBtn);
  EXPECT_TRUE(shown(ui().buySwordBtn));
  click(ui().prevBtn);
  EXPECT_TRUE(shown(ui().buyCannonBtn));
}

}  // namespace
}  // namespace gameplay
