// Texts never overlap: battles of levels 1 to 20 (every level kind, raft and ship, some with the
// boarders let in), played by the built-in player, checked at every frame for two shown texts
// whose rects meet.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/autoplayer.h"
#include "autoplay_fixture.h"
#include "core/game_state.h"
#include "core/ui_manager.h"
#include "platform/engine/canvas.h"
#include "platform/engine/clock.h"
#include "platform/engine/log.h"
#include "platform/engine/node.h"
#include "platform/engine/random.h"
#include "platform/engine/world.h"
#include "platform/system/data_dir.h"
#include "platform/system/save_store.h"
#include "scene/scene.h"
#include "support/saved_record.h"
#include "support/scratch_fixture.h"

namespace app {
namespace {

using platform::Node;
using platform::Rect;

struct Shown {
  const Node* node;
  Rect rect;
};

bool overlap(const Rect& a, const Rect& b) {
  // Touching edges are apart; a pixel's worth of rounding is not an overlap.
  constexpr float kSlack = 0.5f;
  return a.min.x + kSlack < b.max.x && b.min.x + kSlack < a.max.x && a.min.y + kSlack < b.max.y &&
         b.min.y + kSlack < a.max.y;
}

bool isAncestor(const Node* a, const Node* b) {
  for (const Node* n = b->parent(); n; n = n->parent())
    if (n == a) return true;
  return false;
}

class TextOverlap : public AutoplayWorld, public ::testing::WithParamInterface<float> {
 protected:
  void start(int level, int vehicle, int shots, float canvasHeight) {
    game::resetGameState();
    support::writeSavedRecord(
        dataDir, {.currentLevel = level, .currentShipInd = vehicle, .shopClicked = true});
    startWorld(static_cast<uint64_t>(100 + level));
    game.canvas->getComponent<platform::Canvas>()->referenceSize.y = canvasHeight;
    AutoplayOptions options;
    options.seed = static_cast<uint64_t>(level);
    options.shotsPerBattle = shots;
    player = std::make_unique<Autoplayer>(*world, game, options);
  }

  // Every text the player sees: labels with something to say, drawn, and the praise banner.
  void collect(const Node& n) {
    if (!n.activeSelf() || n.destroyed()) return;
    const auto* rect = n.getComponent<platform::RectElement>();
    const auto* label = n.getComponent<platform::Label>();
    if (rect && label && !label->text().empty() && label->color().w > 0.0f)
      shown_.push_back({&n, rect->canvasRect()});
    if (rect && &n == &game.uiManager->successImg->node())
      shown_.push_back({&n, rect->canvasRect()});
    for (const Node* c : n.children()) collect(*c);
  }

  // By design: a text inside its own panel; the duel's tap hints, which the game's rules blink at
  // random places over the battle; the money popup flying into the counter it pays into.
  bool allowed(const Node* a, const Node* b) const {
    if (isAncestor(a, b) || isAncestor(b, a)) return true;
    for (const Node* n : {a, b})
      for (const platform::RectElement* tap : {game.uiManager->tapTxt1, game.uiManager->tapTxt2})
        if (n == &tap->node() || isAncestor(&tap->node(), n)) return true;
    const Node& popup = game.uiManager->popupMoney->node();
    const Node& money = *game.uiManager->txtBanknote->node().parent();
    const bool popupA = isAncestor(&popup, a), popupB = isAncestor(&popup, b);
    const bool moneyA = isAncestor(&money, a), moneyB = isAncestor(&money, b);
    return (popupA && moneyB) || (popupB && moneyA);
  }

  // A text drawn before a full-screen dimmer that holds the other lies under it, behind the
  // panel the dimmer belongs to (the result panels and the ship offer are modal).
  bool underDimmer(const Node* earlier, const Node* later) const {
    const platform::Vec2 size = game.canvas->getComponent<platform::Canvas>()->referenceSize;
    for (const Node* n = later; n; n = n->parent()) {
      const auto* rect = n->getComponent<platform::RectElement>();
      const auto* image = n->getComponent<platform::Image>();
      if (!rect || !image || image->color.w < 0.3f || isAncestor(n, earlier)) continue;
      const Rect r = rect->canvasRect();
      if (r.min.x <= 0.0f && r.min.y <= 0.0f && r.max.x >= size.x && r.max.y >= size.y) return true;
    }
    return false;
  }

  void check(int level) {
    shown_.clear();
    collect(*game.canvas);
    for (size_t i = 0; i < shown_.size(); ++i)
      for (size_t j = i + 1; j < shown_.size(); ++j) {
        const Shown& a = shown_[i];
        const Shown& b = shown_[j];
        if (!overlap(a.rect, b.rect) || allowed(a.node, b.node) || underDimmer(a.node, b.node))
          continue;
        const std::string pair = a.node->name() + " / " + b.node->name();
        if (reported_.insert(pair).second)
          ADD_FAILURE() << "level " << level << " at " << world->time().unscaledTime
                        << " s: " << pair << " overlap";
      }
  }

  std::vector<Shown> shown_;
  std::set<std::string> reported_;
};

// On the design's 9:16 canvas and on a tall phone's, where the canvas grows taller.
TEST_P(TextOverlap, NoTwoShownTextsOverlapInTheBattlesOfLevelsOneToTwenty) {
  int battles = 0, duels = 0, frames = 0;
  for (int level = 1; level <= 20; ++level) {
    // Raft and ship in turn, so that each level kind is met on both. On the coast and in town
    // the player fires only twice and lets the boarders come: there every soldier lands in the
    // end, so the duels finish the battle (at sea the ship keeps its gunners out of reach).
    const int vehicle = (level / 2) % 2;
    const int kind = level % 10;
    start(level, vehicle, kind == 3 || kind == 5 ? 2 : -1, GetParam());
    double end = 120.0;
    while (world->time().unscaledTime < end) {
      player->step();
      world->tick(1.0f / 60.0f);
      ++frames;
      check(level);
      // The results too: the panel, the ship offer or the fail caption.
      if (player->battles().size() == 1 && end > world->time().unscaledTime + 4.0)
        end = world->time().unscaledTime + 4.0;
    }
    battles += static_cast<int>(player->battles().size());
    duels += static_cast<int>(player->duels().size());
  }
  // The run met what it is for: twenty battles and some duels.
  EXPECT_EQ(battles, 20);
  EXPECT_GT(duels, 2);
  RecordProperty("frames", frames);
}

INSTANTIATE_TEST_SUITE_P(Canvas, TextOverlap, ::testing::Values(1920.0f, 2340.0f),
                         [](const auto& info) {
                           return "height_" + std::to_string(static_cast<int>(info.param));
                         });

}  // namespace
}  // namespace app
