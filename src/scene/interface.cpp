// The interface: one portrait canvas holding every element the game names.
//
// Children later in order are drawn (and hit) on top: the touch area is first so that every
// button lies above it, and the result panels are last, with full-screen dimmers that swallow
// presses so that no battle starts behind them.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

#include "core/hud.h"
#include "core/ui_manager.h"
#include "platform/engine/canvas.h"
#include "platform/engine/node.h"
#include "scene/builders.h"
#include "scene/tuning.h"

namespace scene {

using platform::Vec2;
using platform::Vec4;
namespace t = tuning;
// Each image's look (Panel, Flat, Key, Hand) is chosen here, where the interface is designed.
using enum platform::ImageLook;

namespace {

const Vec2 kCentre{0.5f, 0.5f};
const Vec4 kPanelColour{0.12f, 0.16f, 0.26f, 0.92f};
const Vec4 kDimColour{0.0f, 0.0f, 0.0f, 0.55f};
const Vec4 kWhite{1.0f};
const Vec4 kGold{1.0f, 0.84f, 0.25f, 1.0f};
const Vec4 kGreen{0.26f, 0.68f, 0.30f, 1.0f};
const Vec4 kOrange{0.96f, 0.58f, 0.16f, 1.0f};
const Vec4 kBlue{0.22f, 0.48f, 0.86f, 1.0f};
const Vec4 kRed{0.86f, 0.22f, 0.20f, 1.0f};
// Behind a figure's picture: a pale sky, so dark iron and wood both read on it.
const Vec4 kSkyBack{0.72f, 0.86f, 0.95f, 1.0f};

struct Ui {
  World& world;

  Node& element(Node& parent, std::string name, Vec2 anchor, Vec2 position, Vec2 size) {
    Node& n = world.createNode(std::move(name), &parent);
    auto& r = n.addComponent<platform::RectElement>();
    r.setAnchors(anchor, anchor);
    r.setAnchoredPosition(position);
    r.setSizeDelta(size);
    return n;
  }

  Node& fullScreen(Node& parent, std::string name) {
    Node& n = world.createNode(std::move(name), &parent);
    auto& r = n.addComponent<platform::RectElement>();
    r.setAnchors(Vec2(0.0f), Vec2(1.0f));
    r.setSizeDelta(Vec2(0.0f));
    return n;
  }

  // Full screen to the very edges, under a phone's notch and rounded corners too: backdrops,
  // dimmers and the touch area. What is anchored inside one still keeps to the screen's middle.
  Node& edgeToEdge(Node& parent, std::string name) {
    Node& n = fullScreen(parent, std::move(name));
    n.getComponent<platform::RectElement>()->setFullBleed(true);
    return n;
  }

  platform::Image& image(Node& n, const Vec4& colour, platform::ImageLook look,
                         bool blocks = false) {
    auto& i = n.addComponent<platform::Image>();
    i.color = colour;
    i.look = look;
    i.blocksPointer = blocks;
    return i;
  }

  platform::Label& label(Node& parent, std::string name, std::string text, Vec2 position, Vec2 size,
                         float fontSize, const Vec4& colour = kWhite, Vec2 anchor = kCentre) {
    Node& n = element(parent, std::move(name), anchor, position, size);
    auto& l = n.addComponent<platform::Label>(std::move(text));
    l.setFontSize(fontSize);
    l.setColor(colour);
    return l;
  }

  // A coloured button with its caption as child 0.
  Node& button(Node& parent, std::string name, std::string caption, Vec2 anchor, Vec2 position,
               Vec2 size, const Vec4& colour) {
    Node& n = element(parent, name, anchor, position, size);
    image(n, colour, Key);
    n.addComponent<platform::Button>();
    label(n, name + "Label", std::move(caption), Vec2(0.0f), size, size.y * 0.42f);
    return n;
  }

  // A shop's buy button: 0 background, 1 icon (the crew's portrait goes on it), 2 price label,
  // 3 capacity label, 4 the crew's name, 5 one line on what it does.
  Node& buyButton(Node& parent, std::string name, const Vec4& colour, const Vec4& iconColour,
                  std::string price, std::string capacity, std::string title, std::string blurb) {
    const Vec2 size{560.0f, 220.0f};
    Node& n = element(parent, name, {0.5f, 0.0f}, {0.0f, 300.0f}, size);
    n.addComponent<platform::Button>();
    image(element(n, name + "Background", kCentre, Vec2(0.0f), size), colour, Key);
    image(element(n, name + "Icon", kCentre, {-190.0f, -2.0f}, {160.0f, 160.0f}), iconColour,
          Panel);
    label(n, name + "Price", std::move(price), {20.0f, -52.0f}, {150.0f, 80.0f}, 64.0f, kGold);
    label(n, name + "Capacity", std::move(capacity), {190.0f, -52.0f}, {150.0f, 60.0f}, 42.0f);
    label(n, name + "Title", std::move(title), {87.0f, 70.0f}, {370.0f, 52.0f}, 44.0f);
    label(n, name + "Blurb", std::move(blurb), {87.0f, 22.0f}, {370.0f, 36.0f}, 25.0f,
          Vec4(0.92f, 1.0f, 0.9f, 1.0f));
    n.setActive(false);
    return n;
  }

  // A hidden full-screen panel: a dimmer that swallows presses and a box in the middle.
  Node& modal(Node& parent, const std::string& name, Vec2 boxSize, Node** box) {
    Node& n = edgeToEdge(parent, name);
    image(n, kDimColour, Flat, true);
    *box = &element(n, name + "Box", kCentre, Vec2(0.0f), boxSize);
    image(**box, kPanelColour, Panel);
    n.setActive(false);
    return n;
  }
};

// A small banner texture: a colour field with a border and a pattern, so each praise reads
// differently.
std::shared_ptr<const platform::Texture> banner(std::string name, const Vec4& fill,
                                                const Vec4& accent, int pattern) {
  auto tex = std::make_shared<platform::Texture>();
  tex->name = std::move(name);
  tex->width = 128;
  tex->height = 48;
  tex->rgba.resize(static_cast<size_t>(tex->width * tex->height * 4));
  for (int y = 0; y < tex->height; ++y)
    for (int x = 0; x < tex->width; ++x) {
      const bool border = x < 3 || y < 3 || x >= tex->width - 3 || y >= tex->height - 3;
      bool mark = false;
      if (pattern == 0) mark = (x + y) % 16 < 4;  // stripes
      if (pattern == 1)
        mark = ((x % 16) - 8) * ((x % 16) - 8) + ((y % 16) - 8) * ((y % 16) - 8) < 9;
      if (pattern == 2) mark = ((x / 8) + (y / 8)) % 2 == 0;  // checks
      const Vec4& c = border || mark ? accent : fill;
      uint8_t* px = &tex->rgba[static_cast<size_t>((y * tex->width + x) * 4)];
      for (int k = 0; k < 4; ++k) px[k] = static_cast<uint8_t>(c[k] * 255.0f + 0.5f);
    }
  return tex;
}

std::vector<std::shared_ptr<const platform::Sprite>> praise(const std::string& word,
                                                            const Vec4& fill, const Vec4& accent) {
  std::vector<std::shared_ptr<const platform::Sprite>> sprites;
  for (int i = 0; i < 3; ++i) {
    auto tex = banner(word + std::to_string(i + 1), fill, accent, i);
    sprites.push_back(platform::Sprite::create(
        tex, Vec2(0.0f), Vec2(static_cast<float>(tex->width), static_cast<float>(tex->height)),
        Vec2(0.5f), 100.0f));
  }
  return sprites;
}

// --- The teaching and feedback layer: the drag hint, the first boarding's caption, the captain's
// hit points and the red edge of a hit. Its elements are the Hud's own; the game never names them.

using Pixel = std::array<float, 4>;

// A texture drawn pixel by pixel from a function of the pixel's centre (x right, y down).
template <class F>
std::shared_ptr<const platform::Texture> paint(std::string name, int width, int height, F f) {
  auto tex = std::make_shared<platform::Texture>();
  tex->name = std::move(name);
  tex->width = width;
  tex->height = height;
  tex->rgba.resize(static_cast<size_t>(width * height * 4));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const Pixel c = f(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
      uint8_t* px = &tex->rgba[static_cast<size_t>((y * width + x) * 4)];
      for (size_t k = 0; k < 4; ++k)
        px[k] = static_cast<uint8_t>(std::clamp(c[k], 0.0f, 1.0f) * 255.0f + 0.5f);
    }
  return tex;
}

std::shared_ptr<const platform::Sprite> spriteOf(std::shared_ptr<const platform::Texture> tex) {
  const Vec2 size(static_cast<float>(tex->width), static_cast<float>(tex->height));
  return platform::Sprite::create(std::move(tex), Vec2(0.0f), size, Vec2(0.5f), 100.0f);
}

// Signed distance to a rounded box (centre c, half size h, corner radius r), in pixels.
float roundedBox(Vec2 p, Vec2 c, Vec2 h, float r) {
  const Vec2 q = glm::abs(p - c) - h + r;
  return glm::length(glm::max(q, Vec2(0.0f))) + std::min(std::max(q.x, q.y), 0.0f) - r;
}

// Skin inside, a dark outline round it, clear beyond.
Pixel outlinedFill(float d, const Vec4& fill, float outline) {
  const Vec4 ink{0.13f, 0.09f, 0.07f, 1.0f};
  const float inside = std::clamp(0.5f - d, 0.0f, 1.0f);
  const float alpha = std::clamp(outline + 0.5f - d, 0.0f, 1.0f);
  const Vec4 c = glm::mix(ink, fill, inside);
  return {c.x, c.y, c.z, alpha};
}

// A hand pointing up with its index finger; the fingertip is at the top, 40 px from the left.
constexpr Vec2 kHandTexture{96.0f, 120.0f};
constexpr Vec2 kHandFingertip{40.0f, 3.0f};

std::shared_ptr<const platform::Texture> handTexture() {
  const Vec4 skin{1.0f, 0.86f, 0.72f, 1.0f};
  const Vec4 crease{0.78f, 0.58f, 0.46f, 1.0f};
  return paint("dragHand", static_cast<int>(kHandTexture.x), static_cast<int>(kHandTexture.y),
               [&](float x, float y) {
                 const Vec2 p{x, y};
                 const float finger = roundedBox(p, {40.0f, 34.0f}, {10.5f, 30.0f}, 10.5f);
                 const float palm = roundedBox(p, {52.0f, 84.0f}, {29.0f, 27.0f}, 15.0f);
                 const float thumb = roundedBox(p, {20.0f, 76.0f}, {9.0f, 18.0f}, 9.0f);
                 float knuckles = 1e9f;
                 for (const Vec2 k : {Vec2(61.0f, 60.0f), Vec2(75.0f, 64.0f)})
                   knuckles = std::min(knuckles, glm::length(p - k) - 9.5f);
                 const float d = std::min({finger, palm, thumb, knuckles});
                 Pixel c = outlinedFill(d, skin, 4.0f);
                 // The fold between the finger and the knuckles, and the thumb's edge.
                 const float fold = std::min(std::abs(finger) + (y > 56.0f ? 1e9f : 0.0f),
                                             std::abs(thumb) + (x > 26.0f ? 1e9f : 0.0f));
                 if (d < -1.0f && fold < 1.6f)
                   for (size_t k = 0; k < 3; ++k) c[k] = crease[static_cast<int>(k)];
                 return c;
               });
}

std::shared_ptr<const platform::Texture> heartTexture() {
  const Vec4 red{0.92f, 0.18f, 0.2f, 1.0f};
  // The heart curve (x^2 + y^2 - 1)^3 = x^2 y^3, sampled 4 x 4 a pixel for smooth edges.
  const auto inHeart = [](float x, float y, float grow) {
    x /= grow;
    y /= grow;
    const float a = x * x + y * y - 1.0f;
    return a * a * a - x * x * y * y * y <= 0.0f;
  };
  return paint("hpHeart", 64, 58, [&](float px, float py) {
    float fill = 0.0f, body = 0.0f;
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) {
        const float x = (px - 0.5f + (static_cast<float>(i) + 0.5f) / 4.0f - 32.0f) / 24.0f;
        const float y = (31.0f - (py - 0.5f + (static_cast<float>(j) + 0.5f) / 4.0f)) / 24.0f;
        fill += inHeart(x, y, 1.0f) ? 1.0f / 16.0f : 0.0f;
        body += inHeart(x, y, 1.18f) ? 1.0f / 16.0f : 0.0f;
      }
    const Vec4 ink{0.13f, 0.09f, 0.07f, 1.0f};
    const Vec4 c = glm::mix(ink, red, body > 0.0f ? fill / body : 0.0f);
    return Pixel{c.x, c.y, c.z, body};
  });
}

// Red that thickens towards the screen's border, clear in the middle.
std::shared_ptr<const platform::Texture> edgeTexture() {
  constexpr int kW = 72, kH = 128;
  return paint("hitEdge", kW, kH, [](float x, float y) {
    const float dx = std::min(x, kW - x) / kW * t::kCanvasSize.x;
    const float dy = std::min(y, kH - y) / kH * t::kCanvasSize.y;
    const float near = std::clamp(1.0f - std::min(dx, dy) / 190.0f, 0.0f, 1.0f);
    return Pixel{0.86f, 0.06f, 0.05f, std::pow(near, 1.7f) * 0.85f};
  });
}

void buildHudLayer(Ui& b, Node& root, game::Hud& hud) {
  const Vec4 clear{1.0f, 1.0f, 1.0f, 0.0f};

  // The red edge of a hit, under everything else it shares the screen with.
  Node& edge = b.edgeToEdge(root, "hitEdge");
  hud.hitEdge = &b.image(edge, clear, Flat);
  hud.hitEdge->sprite = spriteOf(edgeTexture());
  edge.setActive(false);

  // The captain's hit points, under the level panel.
  const Vec2 bar{204.0f, 26.0f};
  Node& hp = b.element(root, "captainHp", {0.0f, 1.0f}, {190.0f, -232.0f}, {300.0f, 72.0f});
  b.image(hp, kPanelColour, Panel);
  b.image(b.element(hp, "captainHpHeart", kCentre, {-112.0f, 0.0f}, {52.0f, 47.0f}), kWhite, Panel)
      .sprite = spriteOf(heartTexture());
  Node& trough = b.element(hp, "captainHpTrough", kCentre, {26.0f, 0.0f}, bar + Vec2(8.0f, 8.0f));
  b.image(trough, Vec4(0.04f, 0.05f, 0.09f, 1.0f), Panel);
  const auto barPart = [&](std::string name, const Vec4& colour) -> platform::RectElement& {
    Node& n = b.element(trough, std::move(name), {0.0f, 0.5f}, {4.0f, 0.0f}, bar);
    auto& r = *n.getComponent<platform::RectElement>();
    r.setPivot({0.0f, 0.5f});  // the bar shrinks towards its left end
    b.image(n, colour, Panel);
    return r;
  };
  hud.hpLag = &barPart("captainHpLag", Vec4(1.0f, 0.9f, 0.62f, 0.95f));
  hud.hpFill = &barPart("captainHpFill", kGreen);
  hud.hpFillImage = hud.hpFill->node().getComponent<platform::Image>();
  hud.hpTroughWidth = bar.x;
  hud.hpText =
      &b.label(trough, "captainHpText", "10/10", Vec2(0.0f), bar + Vec2(8.0f, 8.0f), 28.0f);
  hud.hpPanel = hp.getComponent<platform::RectElement>();

  // The drag hint: a hand pressing on the cannon and dragging up, and what it means.
  Node& hint = b.fullScreen(root, "dragHint");
  Node& captionPanel =
      b.element(hint, "dragCaptionPanel", kCentre, {0.0f, -790.0f}, {940.0f, 136.0f});
  hud.dragCaptionPanel = &b.image(captionPanel, kPanelColour, Panel);
  hud.dragCaption = &b.label(captionPanel, "dragCaption", "Drag to aim, release to fire",
                             Vec2(0.0f), {900.0f, 120.0f}, 62.0f);
  const Vec2 handSize = kHandTexture * 1.6f;
  Node& hand = b.element(hint, "dragHand", kCentre, t::kDragHintFrom, handSize);
  hud.dragHand = hand.getComponent<platform::RectElement>();
  hud.dragHand->setPivot(
      {kHandFingertip.x / kHandTexture.x, 1.0f - kHandFingertip.y / kHandTexture.y});
  hud.dragHandImage = &b.image(hand, clear, Panel);
  hud.dragHandImage->sprite = spriteOf(handTexture());
  hud.dragFrom = t::kDragHintFrom;
  hud.dragTo = t::kDragHintTo;
  hud.dragHint = &hint;
  hint.setActive(false);

  // The first boarding's caption, beside the blinking taps.
  Node& tap = b.element(root, "tapCaption", kCentre, {0.0f, 330.0f}, {880.0f, 136.0f});
  hud.tapCaptionPanel = &b.image(tap, kPanelColour, Panel);
  hud.tapCaptionLabel = &b.label(tap, "tapCaptionText", "Tap to fight them off!", Vec2(0.0f),
                                 {840.0f, 120.0f}, 68.0f, kGold);
  hud.tapCaption = &tap;
  tap.setActive(false);
}

template <class F>
std::function<void()> call(platform::Ref<game::UIManager> ui, F f) {
  return [ui, f] {
    if (game::UIManager* u = ui.get()) f(*u);
  };
}

}  // namespace

Node& buildInterface(World& world, game::UIManager& ui, game::Hud& feedback) {
  Ui b{world};
  Node& root = world.createNode("Canvas");
  root.addComponent<platform::Canvas>().referenceSize = t::kCanvasSize;
  const platform::Ref<game::UIManager> self(ui);

  // The play area: a press anywhere that no button takes aims the cannon.
  Node& touch = b.edgeToEdge(root, "touchArea");
  auto& area = touch.addComponent<platform::TouchArea>();
  area.onPress = [self](Vec2) {
    if (game::UIManager* u = self.get()) u->pointerDown();
  };
  area.onRelease = [self](Vec2) {
    if (game::UIManager* u = self.get()) u->pointerUp();
  };

  // Level and money: each label has its own parent, which the capture modes hide.
  Node& hud = b.fullScreen(root, "hud");
  Node& levelPanel =
      b.element(hud, "levelPanel", {0.0f, 1.0f}, {190.0f, -130.0f}, {300.0f, 120.0f});
  b.image(levelPanel, kPanelColour, Panel);
  b.label(levelPanel, "levelCaption", "LEVEL", {0.0f, 32.0f}, {280.0f, 44.0f}, 32.0f, kGold);
  ui.txtLevel = &b.label(levelPanel, "txtLevel", "1", {0.0f, -14.0f}, {280.0f, 70.0f}, 60.0f);
  Node& moneyPanel =
      b.element(hud, "moneyPanel", {1.0f, 1.0f}, {-220.0f, -130.0f}, {340.0f, 120.0f});
  b.image(moneyPanel, kPanelColour, Panel);
  b.image(b.element(moneyPanel, "banknoteIcon", kCentre, {-110.0f, 0.0f}, {90.0f, 56.0f}), kGreen,
          Panel);
  ui.txtBanknote = &b.label(moneyPanel, "txtBanknote", "0", {40.0f, 0.0f}, {200.0f, 90.0f}, 56.0f);

  // Kill praise, the duel's tap hints, the fail caption and the money popup.
  Node& success = b.element(root, "successImg", kCentre, {0.0f, 520.0f}, {640.0f, 240.0f});
  ui.successImg = &b.image(success, kWhite, Panel);  // the praise sprites go on it
  success.setActive(false);
  ui.successTxtGood = praise("successGood", kGreen, kWhite);
  ui.successTxtAwesome = praise("successAwesome", kOrange, kGold);
  ui.successTxtPerfect = praise("successPerfect", Vec4(0.55f, 0.25f, 0.80f, 1.0f), kGold);
  for (int i = 1; i <= 2; ++i) {
    auto& tap = b.label(root, "tapTxt" + std::to_string(i), "TAP!", Vec2(0.0f), {320.0f, 130.0f},
                        96.0f, kGold);
    tap.node().setActive(false);
    (i == 1 ? ui.tapTxt1 : ui.tapTxt2) = tap.node().getComponent<platform::RectElement>();
  }
  auto& failed =
      b.label(root, "failedTxt", "FAILED!", {0.0f, 250.0f}, {820.0f, 220.0f}, 150.0f, kRed);
  failed.node().setActive(false);
  ui.failedTxt = failed.node().getComponent<platform::RectElement>();
  Node& popup = b.element(root, "popupMoney", kCentre, {-140.0f, -280.0f}, {220.0f, 90.0f});
  b.image(b.element(popup, "popupMoneyIcon", kCentre, {-55.0f, 0.0f}, {90.0f, 56.0f}), kGreen,
          Panel);
  b.label(popup, "popupMoneyText", "+1", {50.0f, 0.0f}, {110.0f, 80.0f}, 60.0f, kGold);
  popup.setActive(false);
  ui.popupMoney = popup.getComponent<platform::RectElement>();

  // Above the play and the money, below every button and panel.
  buildHudLayer(b, root, feedback);

  // Buttons, all hidden until the game shows them.
  ui.shop1Btn = &b.button(root, "shop1Btn", "SHOP", {0.0f, 0.5f}, {150.0f, -470.0f},
                          {200.0f, 200.0f}, kOrange);
  ui.prevBtn =
      &b.button(root, "prevBtn", "<", {0.0f, 0.0f}, {140.0f, 300.0f}, {180.0f, 180.0f}, kBlue);
  ui.nextBtn =
      &b.button(root, "nextBtn", ">", {1.0f, 0.0f}, {-140.0f, 300.0f}, {180.0f, 180.0f}, kBlue);
  ui.backToSeaBtn = &b.button(root, "backToSeaBtn", "BACK", {0.0f, 1.0f}, {190.0f, -300.0f},
                              {300.0f, 120.0f}, kBlue);
  ui.buySwordBtn = &b.buyButton(
      root, "buySwordBtn", kGreen, kSkyBack, std::to_string(t::kSwordCrewPriceShown),
      "0/" + std::to_string(t::kSwordCrewMaxShown), "Sword crew", "Fights boarders beside you");
  ui.buyCannonBtn = &b.buyButton(root, "buyCannonBtn", kGreen, kSkyBack,
                                 std::to_string(t::kCannonCrewFirstPriceShown), "0/1",
                                 "Cannon crew", "Fires at soldiers by itself");
  ui.takeScreenshotBtn = &b.button(root, "takeScreenshotBtn", "SHOT", {1.0f, 0.0f},
                                   {-110.0f, 110.0f}, {160.0f, 160.0f}, kPanelColour);
  for (Node* n : {ui.shop1Btn, ui.prevBtn, ui.nextBtn, ui.backToSeaBtn, ui.takeScreenshotBtn})
    n->setActive(false);

  // The hand hint points at the shop button; the game animates it from its authored place.
  Node& hand = b.element(root, "hand", kCentre,
                         {game::UIManager::kHandAuthoredX, t::kHandAuthoredY}, {140.0f, 140.0f});
  b.image(hand, Vec4(1.0f, 0.9f, 0.75f, 1.0f), Hand);
  hand.setActive(false);
  ui.hand = hand.getComponent<platform::RectElement>();

  // Cannon-crew placement: a small box above the step buttons, so they stay pressable.
  Node& crewPopup =
      b.element(root, "cannonCrewPopup", {0.5f, 0.0f}, {0.0f, 620.0f}, {660.0f, 300.0f});
  b.image(crewPopup, kPanelColour, Panel);
  b.label(crewPopup, "cannonCrewQuestion", "Place a cannon crew here?", {0.0f, 70.0f},
          {620.0f, 80.0f}, 44.0f);
  b.button(crewPopup, "placeCannonCrewBtn", "PLACE", kCentre, {0.0f, -60.0f}, {320.0f, 120.0f},
           kGreen);
  crewPopup.setActive(false);
  ui.cannonCrewPopup = &crewPopup;

  // The shop's and the placement's buttons.
  ui.shop1Btn->getComponent<platform::Button>()->onClick =
      call(self, [](game::UIManager& u) { u.goToShop(); });
  ui.backToSeaBtn->getComponent<platform::Button>()->onClick =
      call(self, [](game::UIManager& u) { u.backToSea(); });
  ui.prevBtn->getComponent<platform::Button>()->onClick =
      call(self, [](game::UIManager& u) { u.prevBtnFunc(); });
  ui.nextBtn->getComponent<platform::Button>()->onClick =
      call(self, [](game::UIManager& u) { u.nextBtnFunc(); });
  ui.buySwordBtn->getComponent<platform::Button>()->onClick =
      call(self, [](game::UIManager& u) { u.buySwordCrew(); });
  ui.buyCannonBtn->getComponent<platform::Button>()->onClick =
      call(self, [](game::UIManager& u) { u.buyCannonCrew(); });
  const char* placing = "the placement popup's PLACE action";
  Node& place = requireChild(crewPopup, "placeCannonCrewBtn", placing);
  requireComponent<platform::Button>(place, "Button", placing).onClick =
      call(self, [](game::UIManager& u) { u.placeCannonCrewPopup(); });
  // The screenshot mode's button: the one way out of the freeze that follows a battle start.
  ui.takeScreenshotBtn->getComponent<platform::Button>()->onClick =
      call(self, [](game::UIManager& u) { u.takeSS(); });

  // The ship offer, with the upgrade portrait the screenshot tools draw into.
  Node* box = nullptr;
  Node& ask = b.modal(root, "askChangeShipObj", {860.0f, 980.0f}, &box);
  b.label(*box, "askChangeShipTitle", "Trade the raft for a ship?", {0.0f, 400.0f},
          {800.0f, 100.0f}, 56.0f, kGold);
  Node& upgrade = b.element(*box, "upgradeNpcsTransform", kCentre, {0.0f, 60.0f}, {620.0f, 460.0f});
  Node& frame = b.element(upgrade, "upgradeFrame", kCentre, Vec2(0.0f), {600.0f, 440.0f});
  b.image(frame, Vec4(0.3f, 0.22f, 0.12f, 1.0f), Panel);
  b.image(b.element(frame, "upgradePortrait", kCentre, Vec2(0.0f), {560.0f, 400.0f}), kSkyBack,
          Panel);
  ui.upgradeNpcsTransform = upgrade.getComponent<platform::RectElement>();
  Node& acceptShip =
      b.button(*box, "acceptShipBtn", "YES", kCentre, {-200.0f, -360.0f}, {320.0f, 140.0f}, kGreen);
  acceptShip.getComponent<platform::Button>()->onClick =
      call(self, [](game::UIManager& u) { u.acceptAskChangeShip(); });
  Node& declineShip =
      b.button(*box, "declineShipBtn", "NO", kCentre, {200.0f, -360.0f}, {320.0f, 140.0f}, kRed);
  declineShip.getComponent<platform::Button>()->onClick =
      call(self, [](game::UIManager& u) { u.hideAskChangeShip(); });
  ui.askChangeShipObj = &ask;

  // The fail and success panels.
  Node& lost = b.modal(root, "playContinue", {800.0f, 720.0f}, &box);
  b.label(*box, "playContinueTitle", "The raft is lost!", {0.0f, 200.0f}, {760.0f, 120.0f}, 64.0f,
          kRed);
  Node& retry =
      b.button(*box, "retryBtn", "RETRY", kCentre, {0.0f, -180.0f}, {420.0f, 150.0f}, kOrange);
  retry.getComponent<platform::Button>()->onClick =
      call(self, [](game::UIManager& u) { u.failLevel(); });
  ui.playContinue = lost.getComponent<platform::RectElement>();

  Node& won = b.modal(root, "playResult", {800.0f, 920.0f}, &box);
  b.label(*box, "playResultTitle", "Victory!", {0.0f, 320.0f}, {760.0f, 140.0f}, 96.0f, kGold);
  b.image(b.element(*box, "earnedIcon", kCentre, {-120.0f, 60.0f}, {150.0f, 94.0f}), kGreen, Panel);
  ui.txtBanknoteInSuccess =
      &b.label(*box, "txtBanknoteInSuccess", "0", {90.0f, 60.0f}, {260.0f, 120.0f}, 96.0f);
  Node& next =
      b.button(*box, "continueBtn", "CONTINUE", kCentre, {0.0f, -280.0f}, {460.0f, 150.0f}, kGreen);
  next.getComponent<platform::Button>()->onClick =
      call(self, [](game::UIManager& u) { u.nextLevel(); });
  ui.playResult = won.getComponent<platform::RectElement>();

  // The upgrade screen's portrait texture, for the sprite the screenshot tools make.
  ui.bTexture = banner("upgradePortrait", Vec4(0.22f, 0.48f, 0.86f, 1.0f),
                       Vec4(0.93f, 0.74f, 0.58f, 1.0f), 1);
  return root;
}

void setPortraits(game::UIManager& ui, const Templates& templates) {
  const auto put = [](Node& n, const platform::Prefab& build, Vec3 lookAt, float distance,
                      Vec2 size) {
    auto& image = requireComponent<platform::Image>(n, "Image", "a portrait");
    auto portrait = std::make_shared<platform::Portrait>();
    portrait->build = build;
    portrait->lookAt = lookAt;
    portrait->distance = distance;
    portrait->width = static_cast<int>(size.x);
    portrait->height = static_cast<int>(size.y);
    image.portrait = std::move(portrait);
  };
  Node& box = requireChild(*ui.askChangeShipObj, "askChangeShipObjBox", "the ship offer");
  Node& upgrade = requireChild(box, "upgradeNpcsTransform", "the ship offer");
  Node& frame = requireChild(upgrade, "upgradeFrame", "the ship offer");
  put(requireChild(frame, "upgradePortrait", "the ship offer"), templates.ship, {0.0f, 4.0f, 0.6f},
      27.0f, {560.0f, 400.0f});
  put(ui.buySwordBtn->child(1), templates.swordCrew, {0.0f, 0.9f, 0.0f}, 4.3f, {320.0f, 320.0f});
  put(ui.buyCannonBtn->child(1), templates.cannonCrew, {-0.3f, 0.8f, 0.3f}, 4.8f, {320.0f, 320.0f});
}

}  // namespace scene
