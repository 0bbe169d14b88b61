/*
 * Answers presses on the two buy cards with a note and, when refused, a shake, and captions the
 * page buttons. before() takes a snapshot of the figures, the game's buy operation runs, and
 * after() compares the crew owned with that snapshot to choose the answer. It leaves timers in the
 * card's Side for onLateFrame() to run down. The captions need no timers and are worked out from
 * the current page or slot.
 */
#include "shop/shop_cards.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "core/ui_manager.h"
#include "level/spawner.h"
#include "platform/engine/canvas.h"
#include "platform/engine/motion_settings.h"
#include "platform/engine/node.h"
#include "platform/engine/world.h"

namespace game {

namespace {

const platform::Vec4 kBoughtColour{1.0f, 0.84f, 0.25f, 1.0f};
const platform::Vec4 kRefusedColour{1.0f, 0.55f, 0.45f, 1.0f};
constexpr float kShakeSwings = 3.0f;  // whole swings left and right in one shake

// The slot the page buttons step to at sea, as the game steps it.
int steppedSlot(int from, int step) { return std::clamp(from + step, -2, 1); }

// From slot 0 a step of 1 gives 1, "Crew slot"; from 1 the clamp gives 1 again, so the text is
// empty; from -1 it gives 0, "Aim".
const char* atSeaCaption(int step) {
  const int from = Spawner::cannonCrewCamInd;
  const int to = steppedSlot(from, step);
  if (to == from) return "";
  return to == 0 ? "Aim" : "Crew slot";
}

}  // namespace

ShopCards::Press ShopCards::before(Card card) const {
  Press p;
  p.card = card;
  p.money = UIManager::totalMoney;
  p.owned = owned(card);
  if (card == Card::Sword) {
    p.price = swordPrice;
    p.capacity = swordCapacity;
  } else {
    p.price = uiManager->getCannonCrewPrice();
    // A negative capacity would turn into a huge size_t, so it is raised to 0 before the cast.
    p.capacity = static_cast<size_t>(std::max(0, uiManager->getCannonCrewCapacity()));
  }
  return p;
}

void ShopCards::after(const Press& press) {
  Side& s = side(press.card);
  platform::Label* label = noteLabelOf(press.card);
  if (owned(press.card) > press.owned) {
    label->setText("Bought!");
    s.colour = kBoughtColour;
    s.noteLeft = kBoughtSeconds;
  } else {
    // Money is tested first: 3 against a price of 5 reads "Need 5, have 3", while exactly 5 falls
    // through to the capacity text.
    label->setText(
        press.money < press.price
            ? "Need " + std::to_string(press.price) + ", have " + std::to_string(press.money)
            : "Full: " + std::to_string(press.owned) + "/" + std::to_string(press.capacity));
    s.colour = kRefusedColour;
    s.noteLeft = kRefusedSeconds;
    // A press during a shake keeps the old home; reading the displaced x here would make the card
    // creep sideways.
    if (s.shakeAge < 0.0f) s.homeX = cardOf(press.card).anchoredPosition().x;
    s.shakeAge = 0.0f;
  }
  label->setColor(s.colour);
  noteOf(press.card)->setActive(true);
}

void ShopCards::onLateFrame() {
  const float dt = world().time().unscaledDeltaTime;
  const bool calm = platform::motionReduced(world());
  update(Card::Sword, dt, calm);
  update(Card::Cannon, dt, calm);
  updateCaptions();
}

bool ShopCards::noteShown(Card card) const {
  const platform::Node* n = noteOf(card);
  return n && n->activeInHierarchy();
}

const std::string& ShopCards::noteText(Card card) const { return noteLabelOf(card)->text(); }

platform::RectElement& ShopCards::cardOf(Card card) const {
  platform::Node* n = card == Card::Sword ? uiManager->buySwordBtn : uiManager->buyCannonBtn;
  return *n->getComponent<platform::RectElement>();
}

size_t ShopCards::owned(Card card) const {
  return card == Card::Sword ? Spawner::swordList.size()
                             : static_cast<size_t>(std::max(0, Spawner::cannonCrewCount));
}

void ShopCards::update(Card card, float dt, bool calm) {
  Side& s = side(card);
  if (s.noteLeft > 0.0f) {
    s.noteLeft -= dt;
    if (s.noteLeft <= 0.0f) noteOf(card)->setActive(false);
  }
  if (s.shakeAge < 0.0f) return;
  s.shakeAge += dt;
  // At 0.03 s t is 1/12: the sine is at its first peak and the fade leaves 11/12 of 16, an offset
  // of about 14.7.
  const float t = s.shakeAge / kShakeSeconds;
  platform::RectElement& rect = cardOf(card);
  if (calm || t >= 1.0f) {
    s.shakeAge = -1.0f;
    s.offset = 0.0f;
  } else {
    // A swing that dies away: strongest at the press, back at rest when the shake ends.
    s.offset = kShakeAmplitude * (1.0f - t) *
               std::sin(2.0f * std::numbers::pi_v<float> * kShakeSwings * t);
  }
  // Also reached on the shake's last frame, with offset 0, which puts the card back on homeX.
  rect.setAnchoredPosition({s.homeX + s.offset, rect.anchoredPosition().y});
}

void ShopCards::updateCaptions() {
  const bool inShop = uiManager->backToSeaBtn && uiManager->backToSeaBtn->activeSelf();
  const char* prev = inShop ? "Cannons" : atSeaCaption(-1);
  const char* next = inShop ? "Swords" : atSeaCaption(1);
  // Written only when they change: a steady frame makes no new text. A button that goes nowhere
  // shows no caption at all.
  const auto show = [](platform::Label* caption, const char* text) {
    if (!caption) return;
    caption->setText(text);
    caption->node().parent()->setActive(*text != '\0');
  };
  // These compare pointers, which serves because the captions are string literals; the null they
  // start from forces the first write.
  if (prev != prevShown_) show(prevCaption, prev);
  if (next != nextShown_) show(nextCaption, next);
  prevShown_ = prev;
  nextShown_ = next;
}

}  // namespace game
