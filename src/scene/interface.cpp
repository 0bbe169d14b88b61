// The interface: one portrait canvas holding every element the game names.
//
// Children later in order are drawn (and hit) on top: the touch area is first so that every
// button lies above it, and the result panels are last, with full-screen dimmers that swallow
// presses so that no battle starts behind them.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <string>

#include "core/battle_feed.h"
#include "core/hud.h"
#include "core/reload_gauge.h"
#include "core/threat_markers.h"
#include "core/ui_manager.h"
#include "platform/engine/canvas.h"
#include "platform/engine/node.h"
#include "scene/builders.h"
#include "scene/tuning.h"
#include "shop/shop_cards.h"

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
  // 3 capacity label, 4 the crew's name, 5 one line on what it does, 6 "BUY" before the price,
  // 7 a note over the card (hidden) that answers a press.
  Node& buyButton(Node& parent, std::string name, const Vec4& colour, const Vec4& iconColour,
                  std::string price, std::string capacity, std::string title, std::string blurb) {
    const Vec2 size{560.0f, 220.0f};
    Node& n = element(parent, name, {0.5f, 0.0f}, {0.0f, 300.0f}, size);
    n.addComponent<platform::Button>();
    image(element(n, name + "Background", kCentre, Vec2(0.0f), size), colour, Key);
    image(element(n, name + "Icon", kCentre, {-190.0f, -2.0f}, {160.0f, 160.0f}), iconColour,
          Panel);
    // "BUY" and the price read as one: the word ends a small gap before the number starts.
    label(n, name + "Price", std::move(price), {76.0f, -52.0f}, {132.0f, 80.0f}, 58.0f, kGold)
        .setAlignment(platform::Label::Align::Left);
    label(n, name + "Capacity", std::move(capacity), {206.0f, -52.0f}, {120.0f, 60.0f}, 38.0f);
    label(n, name + "Title", std::move(title), {87.0f, 70.0f}, {370.0f, 52.0f}, 44.0f);
    label(n, name + "Blurb", std::move(blurb), {87.0f, 22.0f}, {370.0f, 36.0f}, 24.0f,
          Vec4(0.92f, 1.0f, 0.9f, 1.0f));
    label(n, name + "Buy", "BUY", {-56.0f, -52.0f}, {96.0f, 56.0f}, 38.0f)
        .setAlignment(platform::Label::Align::Right);
    Node& note = element(n, name + "Note", kCentre, {0.0f, 152.0f}, {520.0f, 72.0f});
    image(note, kPanelColour, Panel);
    label(note, name + "NoteText", "", Vec2(0.0f), {500.0f, 64.0f}, 42.0f);
    note.setActive(false);
    n.setActive(false);
    return n;
  }

  // Under a page button, a small caption on a panel saying where it goes (child 1).
  platform::Label& caption(Node& button) {
    Node& n = element(button, button.name() + "Caption", kCentre, {0.0f, -122.0f}, {232.0f, 56.0f});
    image(n, kPanelColour, Panel);
    return label(n, button.name() + "CaptionText", "", Vec2(0.0f), {224.0f, 52.0f}, 34.0f);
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

// A praise banner: a ribbon with folded, notched tails behind a rounded face, lit from above and
// outlined so that it reads on sea and sky alike. The word is drawn on it by the battle feed.
std::shared_ptr<const platform::Texture> ribbonTexture(const std::string& name, const Vec4& face,
                                                       const Vec4& tail) {
  constexpr float kW = 256.0f, kH = 96.0f;
  return paint(name, static_cast<int>(kW), static_cast<int>(kH), [&](float x, float y) {
    const Vec2 p{x, y};
    const float body = roundedBox(p, {kW * 0.5f, 44.0f}, {96.0f, 32.0f}, 14.0f);
    // The tails: a band lower than the face on each side, its outer end cut into a notch.
    const float side = std::abs(x - kW * 0.5f);
    const float band = roundedBox({side, y}, {104.0f, 58.0f}, {22.0f, 22.0f}, 4.0f);
    const float notch = (side - 126.0f) + 0.8f * std::abs(y - 58.0f) - 4.0f;
    const float tails = std::max(band, -notch);
    if (body < tails + 1.0f) {
      Pixel c = outlinedFill(body, face, 4.0f);
      // Light from above, a band of shine along the top.
      const float shade = 1.08f - 0.28f * std::clamp((y - 12.0f) / 64.0f, 0.0f, 1.0f);
      const float shine = (y > 16.0f && y < 22.0f && body < -6.0f) ? 0.18f : 0.0f;
      if (body < -1.0f)
        for (size_t k = 0; k < 3; ++k) c[k] = std::min(1.0f, c[k] * shade + shine);
      return c;
    }
    return outlinedFill(tails, tail, 4.0f);
  });
}

std::vector<std::shared_ptr<const platform::Sprite>> praise(const std::string& word,
                                                            std::initializer_list<Vec4> faces) {
  std::vector<std::shared_ptr<const platform::Sprite>> sprites;
  int i = 0;
  for (const Vec4& face : faces) {
    const Vec4 tail{Vec3(face) * 0.62f, 1.0f};
    sprites.push_back(spriteOf(ribbonTexture(word + std::to_string(++i), face, tail)));
  }
  return sprites;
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
  b.label(levelPanel, "levelCaption", "LEVEL", {0.0f, 32.0f}, {280.0f, 40.0f}, 32.0f, kGold);
  ui.txtLevel = &b.label(levelPanel, "txtLevel", "1", {0.0f, -14.0f}, {280.0f, 48.0f}, 60.0f);
  Node& moneyPanel =
      b.element(hud, "moneyPanel", {1.0f, 1.0f}, {-220.0f, -130.0f}, {340.0f, 120.0f});
  b.image(moneyPanel, kPanelColour, Panel);
  b.image(b.element(moneyPanel, "banknoteIcon", kCentre, {-110.0f, 0.0f}, {90.0f, 56.0f}), kGreen,
          Panel);
  ui.txtBanknote = &b.label(moneyPanel, "txtBanknote", "0", {40.0f, 0.0f}, {200.0f, 90.0f}, 56.0f);

  // Kill praise, the duel's tap hints, the fail caption and the money popup.
  // The praise stands under the captain's hit points, left of the popup's way to the counter.
  Node& success = b.element(root, "successImg", {0.0f, 1.0f}, t::kPraisePosition, t::kPraiseSize);
  ui.successImg = &b.image(success, kWhite, Panel);  // the praise sprites go on it
  success.setActive(false);
  ui.successTxtGood = praise(
      "successGood", {kGreen, Vec4(0.16f, 0.62f, 0.58f, 1.0f), Vec4(0.42f, 0.70f, 0.18f, 1.0f)});
  ui.successTxtAwesome = praise("successAwesome", {kOrange, Vec4(0.90f, 0.36f, 0.16f, 1.0f),
                                                   Vec4(0.92f, 0.66f, 0.10f, 1.0f)});
  ui.successTxtPerfect =
      praise("successPerfect", {Vec4(0.55f, 0.25f, 0.80f, 1.0f), Vec4(0.78f, 0.20f, 0.56f, 1.0f),
                                Vec4(0.30f, 0.30f, 0.82f, 1.0f)});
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
  // The battle feed's layer, filled by buildBattleFeed.
  b.fullScreen(root, "battleFeed");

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

  // The cards' and page buttons' answers, read from the game.
  auto& cards = root.addComponent<game::ShopCards>();
  cards.uiManager = &ui;
  cards.swordNote = &ui.buySwordBtn->child(7);
  cards.swordNoteLabel = cards.swordNote->child(0).getComponent<platform::Label>();
  cards.cannonNote = &ui.buyCannonBtn->child(7);
  cards.cannonNoteLabel = cards.cannonNote->child(0).getComponent<platform::Label>();
  cards.prevCaption = &b.caption(*ui.prevBtn);
  cards.nextCaption = &b.caption(*ui.nextBtn);
  cards.swordPrice = t::kSwordCrewPriceShown;
  cards.swordCapacity = static_cast<size_t>(t::kSwordCrewMaxShown);
  const platform::Ref<game::ShopCards> answers(cards);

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
  // A card's press is the game's purchase, told to the cards before and after it.
  ui.buySwordBtn->getComponent<platform::Button>()->onClick =
      call(self, [answers](game::UIManager& u) {
        const auto press =
            answers ? answers->before(game::ShopCards::Card::Sword) : game::ShopCards::Press{};
        u.buySwordCrew();
        if (answers) answers->after(press);
      });
  ui.buyCannonBtn->getComponent<platform::Button>()->onClick =
      call(self, [answers](game::UIManager& u) {
        const auto press =
            answers ? answers->before(game::ShopCards::Card::Cannon) : game::ShopCards::Press{};
        u.buyCannonCrew();
        if (answers) answers->after(press);
      });
  const char* placing = "the placement popup's PLACE action";
  Node& place = requireChild(crewPopup, "placeCannonCrewBtn", placing);
  requireComponent<platform::Button>(place, "Button", placing).onClick =
      call(self, [](game::UIManager& u) { u.placeCannonCrewPopup(); });
  // The screenshot mode's button: the one way out of the freeze that follows a battle start.
  ui.takeScreenshotBtn->getComponent<platform::Button>()->onClick =
      call(self, [](game::UIManager& u) { u.takeSS(); });

  // The ship offer, with the upgrade portrait the screenshot tools draw into.
  Node* box = nullptr;
  // The box grows upwards over the lines on what the ship brings; the answers stay put.
  constexpr float kAskRise = 70.0f;
  Node& ask = b.modal(root, "askChangeShipObj", {860.0f, 1120.0f}, &box);
  box->getComponent<platform::RectElement>()->setAnchoredPosition({0.0f, kAskRise});
  b.label(*box, "askChangeShipTitle", "Trade the raft for a ship?", {0.0f, 545.0f - kAskRise},
          {800.0f, 100.0f}, 56.0f, kGold);
  Node& upgrade =
      b.element(*box, "upgradeNpcsTransform", kCentre, {0.0f, 235.0f - kAskRise}, {620.0f, 460.0f});
  Node& frame = b.element(upgrade, "upgradeFrame", kCentre, Vec2(0.0f), {600.0f, 440.0f});
  b.image(frame, Vec4(0.3f, 0.22f, 0.12f, 1.0f), Panel);
  b.image(b.element(frame, "upgradePortrait", kCentre, Vec2(0.0f), {560.0f, 400.0f}), kSkyBack,
          Panel);
  ui.upgradeNpcsTransform = upgrade.getComponent<platform::RectElement>();
  // What the ship brings, as the game has it: the shop opens only to a ship's captain, and what
  // it sells stands aboard the ship.
  const char* brings[] = {"The shop opens from level 4", "Sword crew fight boarders",
                          "Cannon crew fire from its deck"};
  for (size_t i = 0; i < std::size(brings); ++i)
    b.label(*box, "askChangeShipLine" + std::to_string(i + 1), brings[i],
            {0.0f, -50.0f - kAskRise - 68.0f * static_cast<float>(i)}, {800.0f, 64.0f}, 42.0f);
  Node& acceptShip = b.button(*box, "acceptShipBtn", "YES", kCentre, {-200.0f, -360.0f - kAskRise},
                              {320.0f, 140.0f}, kGreen);
  acceptShip.getComponent<platform::Button>()->onClick =
      call(self, [](game::UIManager& u) { u.acceptAskChangeShip(); });
  Node& declineShip = b.button(*box, "declineShipBtn", "NO", kCentre, {200.0f, -360.0f - kAskRise},
                               {320.0f, 140.0f}, kRed);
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

void buildBattleFeed(World& world, Node& canvas, game::UIManager& ui, game::BattleFeed& feed) {
  Ui b{world};
  const char* wanting = "the battle feed";
  Node& layer = requireChild(canvas, "battleFeed", wanting);

  // The praise's word, on its banner's face.
  feed.praiseWord = &b.label(ui.successImg->node(), "successWord", "", {0.0f, 6.0f},
                             {t::kPraiseSize.x - 80.0f, 84.0f}, 74.0f);

  // The counter the player sees, over the game's own (drawn clear): it waits for the popup.
  platform::Label& counter = *ui.txtBanknote;
  auto& rect = *counter.node().getComponent<platform::RectElement>();
  feed.moneyShown =
      &b.label(*counter.node().parent(), "moneyShown", counter.text(), rect.anchoredPosition(),
               rect.sizeDelta(), counter.fontSize(), counter.color());
  Vec4 clear = counter.color();
  clear.w = 0.0f;
  counter.setColor(clear);
  feed.popupAmount = &requireComponent<platform::Label>(
      requireChild(ui.popupMoney->node(), "popupMoneyText", wanting), "Label", wanting);

  // A shot that fells several: "x3 Triple!".
  Node& callout = b.element(layer, "multiKill", {0.0f, 1.0f}, t::kCalloutPosition, t::kCalloutSize);
  b.image(callout, Vec4(0.55f, 0.12f, 0.10f, 0.92f), Panel);
  feed.calloutCount =
      &b.label(callout, "multiKillCount", "", {-92.0f, 0.0f}, {104.0f, 90.0f}, 64.0f, kGold);
  feed.calloutWord = &b.label(callout, "multiKillWord", "", {56.0f, 0.0f}, {180.0f, 80.0f}, 44.0f);
  feed.callout = &callout;
  callout.setActive(false);

  // The soldiers left of those met in the battle, with a bar that empties as they fall.
  Node& progress =
      b.element(layer, "battleProgress", {0.5f, 1.0f}, t::kProgressPosition, t::kProgressSize);
  b.image(progress, kPanelColour, Panel);
  feed.progressCaption = &b.label(progress, "battleProgressCaption", "ENEMIES", {0.0f, 33.0f},
                                  {260.0f, 36.0f}, 30.0f, kGold);
  feed.progressText =
      &b.label(progress, "battleProgressText", "", {0.0f, -4.0f}, {260.0f, 38.0f}, 40.0f);
  const Vec2 bar{228.0f, 14.0f};
  Node& trough =
      b.element(progress, "battleProgressTrough", kCentre, {0.0f, -40.0f}, bar + Vec2(6.0f));
  b.image(trough, Vec4(0.04f, 0.05f, 0.09f, 1.0f), Panel);
  Node& fill = b.element(trough, "battleProgressFill", {0.0f, 0.5f}, {3.0f, 0.0f}, bar);
  feed.progressFill = fill.getComponent<platform::RectElement>();
  feed.progressFill->setPivot({0.0f, 0.5f});  // empties towards its left end
  b.image(fill, kRed, Panel);
  feed.progressTroughWidth = bar.x;
  feed.progressPanel = &progress;
  progress.setActive(false);

  // In a duel: the boarders left, and a pip for each strike the taps have queued.
  Node& duel = b.element(layer, "duelCounters", {0.0f, 0.0f}, t::kDuelPosition, t::kDuelSize);
  b.image(duel, kPanelColour, Panel);
  feed.duelText = &b.label(duel, "duelBoarders", "", {0.0f, 24.0f}, {280.0f, 50.0f}, 40.0f);
  constexpr float kPip = 28.0f, kPipGap = 40.0f;
  const float firstPip = -kPipGap * static_cast<float>(t::kStrikePips - 1) * 0.5f;
  for (int i = 0; i < t::kStrikePips; ++i) {
    Node& pip = b.element(duel, "duelStrike" + std::to_string(i + 1), kCentre,
                          {firstPip + kPipGap * static_cast<float>(i), -28.0f}, Vec2(kPip));
    feed.strikePips.push_back(&b.image(pip, Vec4(1.0f), Panel));
  }
  feed.pipOn = kGold;
  feed.pipOff = Vec4(0.3f, 0.34f, 0.45f, 1.0f);
  feed.duelPanel = &duel;
  duel.setActive(false);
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

// --- The battle readouts: the threats' edge markers and the cannon's reload ring. Their
// elements are the readouts' own; the game never names them. ---

namespace {

// Distance from p to the segment a-b.
float segment(Vec2 p, Vec2 a, Vec2 b) {
  const Vec2 ab = b - a;
  const float k = std::clamp(glm::dot(p - a, ab) / glm::dot(ab, ab), 0.0f, 1.0f);
  return glm::length(p - a - ab * k);
}

// A white glyph with a dark outline, for tinting; `d` is the glyph's signed distance.
template <class D>
std::shared_ptr<const platform::Texture> glyph(std::string name, int size, D d) {
  return paint(std::move(name), size, size,
               [&](float x, float y) { return outlinedFill(d(Vec2(x, y)), kWhite, 3.5f); });
}

std::shared_ptr<const platform::Texture> badgeTexture() {
  return glyph("threatBadge", 112, [](Vec2 p) { return glm::length(p - Vec2(56.0f)) - 50.0f; });
}

std::array<std::shared_ptr<const platform::Texture>, 3> threatIcons() {
  // By ThreatMarkers::Kind: a ship with its sail, a boat with a rower and oars, a running
  // soldier with his sword up.
  auto ship = glyph("threatShip", 64, [](Vec2 p) {
    const float hull = roundedBox(p, {32.0f, 46.0f}, {24.0f, 7.0f}, 6.0f);
    const float mast = roundedBox(p, {30.0f, 26.0f}, {2.0f, 17.0f}, 1.0f);
    const float sail = roundedBox(p, {39.0f, 25.0f}, {8.0f, 11.0f}, 2.0f);
    return std::min({hull, mast, sail});
  });
  auto boat = glyph("threatBoat", 64, [](Vec2 p) {
    const float hull = roundedBox(p, {32.0f, 42.0f}, {22.0f, 6.0f}, 6.0f);
    const float rower = glm::length(p - Vec2(32.0f, 24.0f)) - 7.0f;
    const float oars = std::min(segment(p, {14.0f, 30.0f}, {6.0f, 54.0f}),
                                segment(p, {50.0f, 30.0f}, {58.0f, 54.0f})) -
                       2.5f;
    return std::min({hull, rower, oars});
  });
  auto runner = glyph("threatRunner", 64, [](Vec2 p) {
    const float head = glm::length(p - Vec2(30.0f, 12.0f)) - 7.0f;
    const float limbs =
        std::min(
            {segment(p, {30.0f, 20.0f}, {28.0f, 38.0f}), segment(p, {28.0f, 38.0f}, {18.0f, 56.0f}),
             segment(p, {28.0f, 38.0f}, {40.0f, 54.0f}), segment(p, {29.0f, 26.0f}, {18.0f, 34.0f}),
             segment(p, {29.0f, 26.0f}, {42.0f, 22.0f})}) -
        3.5f;
    const float sword = segment(p, {42.0f, 22.0f}, {54.0f, 6.0f}) - 2.0f;
    return std::min({head, limbs, sword});
  });
  return {ship, boat, runner};
}

// One strip of arrows, frame k pointing at k steps of a full turn counter-clockwise from the
// right (canvas y up).
std::shared_ptr<const platform::Texture> arrowStrip(int frame, int frames) {
  return paint("threatArrows", frame * frames, frame, [=](float x, float y) {
    const int k = static_cast<int>(x) / frame;
    const float angle = 6.28318530718f * static_cast<float>(k) / static_cast<float>(frames);
    const float half = static_cast<float>(frame) * 0.5f;
    // Into the arrow's frame: x along its point, y to its left (texture y runs down).
    const Vec2 q{x - static_cast<float>(k * frame) - half, half - y};
    const Vec2 a{q.x * std::cos(angle) + q.y * std::sin(angle),
                 -q.x * std::sin(angle) + q.y * std::cos(angle)};
    // A triangle: tip at (19, 0), base at x = -11 from y = -16 to 16; the largest edge distance.
    const auto edge = [&](Vec2 from, Vec2 to) {
      const Vec2 e = glm::normalize(to - from);
      return (a - from).x * e.y - (a - from).y * e.x;
    };
    const float d =
        std::max({edge({19.0f, 0.0f}, {-11.0f, 16.0f}), edge({-11.0f, 16.0f}, {-11.0f, -16.0f}),
                  edge({-11.0f, -16.0f}, {19.0f, 0.0f})});
    return outlinedFill(d, kWhite, 3.0f);
  });
}

// The ring's track, dark and see-through, and its fill in steps from the top clockwise.
constexpr int kRingTexture = 132;
constexpr float kRingOuter = 60.0f, kRingInner = 46.0f;

std::shared_ptr<const platform::Texture> ringTrack() {
  return paint("reloadTrack", kRingTexture, kRingTexture, [](float x, float y) {
    const float r = glm::length(Vec2(x, y) - Vec2(kRingTexture * 0.5f));
    const float d = std::max(r - kRingOuter - 2.0f, kRingInner - 2.0f - r);
    const float alpha = std::clamp(0.5f - d, 0.0f, 1.0f);
    return Pixel{0.06f, 0.07f, 0.1f, alpha * 0.7f};
  });
}

std::shared_ptr<const platform::Texture> ringFills(int steps) {
  return paint("reloadFill", kRingTexture * (steps + 1), kRingTexture, [=](float x, float y) {
    const int k = static_cast<int>(x) / kRingTexture;
    const Vec2 c{static_cast<float>(k * kRingTexture) + kRingTexture * 0.5f, kRingTexture * 0.5f};
    const Vec2 q = Vec2(x, y) - c;
    const float r = glm::length(q);
    const float d = std::max(r - kRingOuter, kRingInner - r);
    float turn = std::atan2(q.x, -q.y) / 6.28318530718f;  // 0 at the top, clockwise on screen
    if (turn < 0.0f) turn += 1.0f;
    const bool covered = turn <= static_cast<float>(k) / static_cast<float>(steps);
    const float alpha = covered ? std::clamp(0.5f - d, 0.0f, 1.0f) : 0.0f;
    return Pixel{1.0f, 1.0f, 1.0f, alpha};
  });
}

std::shared_ptr<const platform::Sprite> frameOf(std::shared_ptr<const platform::Texture> tex, int k,
                                                int size) {
  return platform::Sprite::create(std::move(tex), Vec2(static_cast<float>(k * size), 0.0f),
                                  Vec2(static_cast<float>(size)), Vec2(0.5f), 100.0f);
}

}  // namespace

void buildBattleReadouts(World& world, Node& canvas, game::ThreatMarkers& markers,
                         game::ReloadGauge& gauge) {
  Ui b{world};
  auto* c = canvas.getComponent<platform::Canvas>();
  markers.canvas = c;
  gauge.canvas = c;
  const Vec2 corner{0.0f, 0.0f};  // both place their elements in canvas pixels

  const auto badge = spriteOf(badgeTexture());
  const auto icons = threatIcons();
  for (size_t k = 0; k < icons.size(); ++k) markers.icons[k] = spriteOf(icons[k]);
  constexpr int kArrowFrame = 56;
  const auto arrows = arrowStrip(kArrowFrame, static_cast<int>(game::ThreatMarkers::kArrowSteps));
  for (size_t k = 0; k < markers.arrows.size(); ++k)
    markers.arrows[k] = frameOf(arrows, static_cast<int>(k), kArrowFrame);
  for (size_t k = 0; k < markers.markers.size(); ++k) {
    auto& m = markers.markers[k];
    m.node = &b.element(canvas, "threatMarker" + std::to_string(k + 1), corner, Vec2(0.0f),
                        {112.0f, 112.0f});
    m.rect = m.node->getComponent<platform::RectElement>();
    m.rect->setFullBleed(true);  // placed in whole-canvas pixels; it keeps to the safe rect itself
    m.badge = &b.image(*m.node, markers.threatColour, Panel);
    m.badge->sprite = badge;
    m.icon = &b.image(b.element(*m.node, "threatIcon", kCentre, Vec2(0.0f), {72.0f, 72.0f}), kWhite,
                      Panel);
    Node& arrow = b.element(*m.node, "threatArrow", kCentre, Vec2(0.0f),
                            Vec2(static_cast<float>(kArrowFrame)));
    m.arrowRect = arrow.getComponent<platform::RectElement>();
    m.arrow = &b.image(arrow, markers.threatColour, Panel);
    Node& tag = b.element(*m.node, "threatCount", kCentre, {38.0f, 38.0f}, {46.0f, 46.0f});
    b.image(tag, kPanelColour, Panel);
    m.count = &b.label(tag, "threatCountText", "2", Vec2(0.0f), {46.0f, 46.0f}, 34.0f, kGold);
    m.countTag = &tag;
    tag.setActive(false);
    m.node->setActive(false);
  }

  // The reload ring: the track on the group, the fill over it.
  const Vec2 ringSize(static_cast<float>(kRingTexture));
  Node& ring = b.element(canvas, "reloadRing", corner, Vec2(0.0f), ringSize);
  ring.getComponent<platform::RectElement>()->setFullBleed(true);  // placed in canvas pixels
  gauge.ring = &ring;
  gauge.ringRect = ring.getComponent<platform::RectElement>();
  gauge.track = &b.image(ring, kWhite, Panel);
  gauge.track->sprite = spriteOf(ringTrack());
  gauge.fillImage = &b.image(b.element(ring, "reloadFill", kCentre, Vec2(0.0f), ringSize),
                             gauge.loadingColour, Panel);
  const int steps = static_cast<int>(game::ReloadGauge::kFillSteps);
  const auto fills = ringFills(steps);
  for (int k = 0; k <= steps; ++k)
    gauge.fills[static_cast<size_t>(k)] = frameOf(fills, k, kRingTexture);
  ring.setActive(false);

  // The ring hears each touch of the play area first, as the game is about to take it.
  Node& touch = requireChild(canvas, "touchArea", "the reload ring");
  auto& area = requireComponent<platform::TouchArea>(touch, "TouchArea", "the reload ring");
  const platform::Ref<game::ReloadGauge> ring_(gauge);
  area.onPress = [ring_, press = std::move(area.onPress)](Vec2 p) {
    if (game::ReloadGauge* g = ring_.get()) g->notePress();
    if (press) press(p);
  };
  area.onRelease = [ring_, release = std::move(area.onRelease)](Vec2 p) {
    if (game::ReloadGauge* g = ring_.get()) g->noteRelease();
    if (release) release(p);
  };
}

}  // namespace scene
