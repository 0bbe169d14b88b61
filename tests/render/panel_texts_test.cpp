// The ship offer and the shop's row of cards and page buttons: every text is there, fits its
// place at its own size (the renderer would shrink one that does not) and lies clear of every
// other text, with the longest words each can carry.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/game_state.h"
#include "core/hud.h"
#include "core/ui_manager.h"
#include "platform/engine/canvas.h"
#include "platform/engine/node.h"
#include "platform/engine/world.h"
#include "render/font.h"
#include "scene/builders.h"

namespace {

using platform::Node;

// The label is a pointer into the world, so its text is read live when a check runs; the rect is
// the place it had when it was collected. Neither may be used once TearDown has destroyed the
// world.
struct Text {
  const platform::Label* label;
  platform::Rect rect;
};

// The comparisons are strict, so rects that merely share an edge do not overlap: with x from 0 to
// 100 and from 100 to 200, 100 < 100 is false.
bool overlap(const platform::Rect& a, const platform::Rect& b) {
  return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
}

class PanelTexts : public ::testing::Test {
 protected:
  void SetUp() override {
    game::resetGameState();
    std::string error;
    font = render::Font::load(render::defaultFontPath(), &error);
    ASSERT_TRUE(font) << error;
    world = std::make_unique<platform::World>();
    Node& host = world->createNode("UIManager");
    // Made inactive before the components go on, so the controllers never start and the interface
    // changes only where a test changes it.
    host.setActive(false);
    ui = &host.addComponent<game::UIManager>();
    hud = &host.addComponent<game::Hud>();
    // Fills in the node pointers of ui that the tests go through, so it has to come before any use
    // of them.
    scene::buildInterface(*world, *ui, *hud);
  }
  void TearDown() override {
    world.reset();
    game::resetGameState();
  }

  // Every shown label under the given nodes.
  std::vector<Text> textsOf(std::initializer_list<const Node*> roots) {
    std::vector<Text> out;
    std::vector<const Node*> open(roots.begin(), roots.end());
    // A depth-first walk with its own stack. The order of the result does not matter, since the
    // checks compare every pair.
    while (!open.empty()) {
      const Node* n = open.back();
      open.pop_back();
      // Skipping a hidden node also skips its whole subtree, as its children are never pushed. A
      // test must therefore activate a panel before collecting from it.
      if (!n->activeInHierarchy()) continue;
      if (const auto* l = n->getComponent<platform::Label>())
        out.push_back({l, n->getComponent<platform::RectElement>()->canvasRect()});
      for (const Node* c : n->children()) open.push_back(c);
    }
    return out;
  }

  void expectEachFitsAndNoneOverlaps(const std::vector<Text>& texts) {
    for (size_t i = 0; i < texts.size(); ++i) {
      const Text& a = texts[i];
      const float size = a.label->fontSize();
      const float width = a.rect.max.x - a.rect.min.x, height = a.rect.max.y - a.rect.min.y;
      EXPECT_LE(font->width(a.label->text(), size), width) << '"' << a.label->text() << '"';
      // Width has no leeway, but the line height may exceed the rect by a quarter: a rect 40 high
      // takes a line of up to 50.
      EXPECT_LE(font->ascent(size) - font->descent(size), height * 1.25f)
          << '"' << a.label->text() << '"';
      // Starting after i compares each pair once and never a text with itself.
      for (size_t j = i + 1; j < texts.size(); ++j)
        EXPECT_FALSE(overlap(a.rect, texts[j].rect))
            << '"' << a.label->text() << "\" and \"" << texts[j].label->text() << '"';
    }
  }

  static platform::Label& labelAt(Node& n) { return *n.getComponent<platform::Label>(); }

  std::unique_ptr<render::Font> font;
  std::unique_ptr<platform::World> world;
  // Both point at components the world owns, and are valid only while it lives.
  game::UIManager* ui = nullptr;
  game::Hud* hud = nullptr;
};

TEST_F(PanelTexts, TheShipOfferSaysWhatTheShipBringsInLinesThatFit) {
  ui->askChangeShipObj->setActive(true);
  const std::vector<Text> texts = textsOf({ui->askChangeShipObj});
  std::vector<std::string> words;
  for (const Text& t : texts) words.push_back(t.label->text());
  // Each string must equal the whole text of one label, so splitting a line over two labels fails
  // here.
  for (const char* expected :
       {"Trade the raft for a ship?", "The shop opens from level 4", "Sword crew fight boarders",
        "Cannon crew fire from its deck", "YES", "NO"})
    EXPECT_NE(std::find(words.begin(), words.end(), expected), words.end()) << expected;
  // The offer's first child is taken as its box. Holding both the min and max corners means
  // holding the whole rect.
  const platform::Rect box =
      ui->askChangeShipObj->child(0).getComponent<platform::RectElement>()->canvasRect();
  for (const Text& t : texts)
    EXPECT_TRUE(box.contains(t.rect.min) && box.contains(t.rect.max)) << t.label->text();
  // Nor over the ship's picture.
  const platform::Rect portrait = ui->upgradeNpcsTransform->canvasRect();
  for (const Text& t : texts) EXPECT_FALSE(overlap(t.rect, portrait)) << t.label->text();
  expectEachFitsAndNoneOverlaps(texts);
}

// Each card with its note up, beside the page buttons with their captions; the longest note is
// the dearest cannon crew not quite afforded.
TEST_F(PanelTexts, TheShopRowHoldsEveryCardsAnswerClearOfTheRest) {
  for (Node* card : {ui->buySwordBtn, ui->buyCannonBtn}) {
    SCOPED_TRACE(card->name());
    // One card at a time, so each is measured without the other.
    ui->buySwordBtn->setActive(card == ui->buySwordBtn);
    ui->buyCannonBtn->setActive(card == ui->buyCannonBtn);
    for (Node* n : {ui->prevBtn, ui->nextBtn, ui->backToSeaBtn}) n->setActive(true);
    // Children are reached by index; this pins one of them, so a reordered card is likely to fail
    // here before the lines below write to the wrong label.
    EXPECT_EQ(labelAt(card->child(6)).text(), "BUY");
    Node& note = card->child(7);
    note.setActive(true);
    labelAt(card->child(2)).setText("870");
    labelAt(card->child(3)).setText("20/20");
    // Three notes by four captions give twelve layouts for each card, and the texts are collected
    // afresh for each.
    for (const char* said : {"Need 870, have 869", "Full: 20/20", "Bought!"}) {
      labelAt(note.child(0)).setText(said);
      for (const char* caption : {"Cannons", "Swords", "Crew slot", "Aim"}) {
        labelAt(ui->prevBtn->child(1).child(0)).setText(caption);
        labelAt(ui->nextBtn->child(1).child(0)).setText(caption);
        // The buttons' own big captions fill them: each button is checked as one text.
        std::vector<Text> texts = textsOf({card});
        for (const Node* b : {ui->prevBtn, ui->nextBtn}) {
          // Pairs the button's own label with the rect of the whole button, so nothing of the card
          // may touch any part of the button.
          texts.push_back(
              {&labelAt(b->child(0)), b->getComponent<platform::RectElement>()->canvasRect()});
          const std::vector<Text> under = textsOf({&b->child(1)});
          texts.insert(texts.end(), under.begin(), under.end());
        }
        expectEachFitsAndNoneOverlaps(texts);
        // All of it on the screen.
        const platform::Rect screen{{0.0f, 0.0f}, {1080.0f, 1920.0f}};
        for (const Text& t : texts)
          EXPECT_TRUE(screen.contains(t.rect.min) && screen.contains(t.rect.max))
              << t.label->text();
      }
    }
  }
}

}  // namespace
