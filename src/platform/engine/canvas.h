// Canvas: the UI as a tree of ordinary nodes carrying rectangles, labels, images and buttons.
//
// Contract
// - A Canvas sits on the root node of a UI tree. Canvas pixels have their origin at the
//   bottom-left, y up; the canvas's rect is (0, 0)-(referenceSize) and its pivot is its centre.
//   The canvas node's own transform is not used. referenceSize is 1080 x 1920 unless the front
//   end shows a taller screen (then 1080 wide and taller); the game's anchors keep their meaning.
// - safeInsets are the canvas pixels at each edge that the screen's notch, rounded corners or
//   system bars may hide (zero unless the front end says). An element whose parent is the canvas
//   measures against the safe rect (the canvas less its insets), so that anything anchored to an
//   edge or a corner stays in view; one marked fullBleed (a backdrop, a dimmer, the touch area)
//   measures against the whole canvas.
// - A RectElement's parent rect is that of the nearest ancestor carrying a RectElement or a Canvas;
//   nodes without either in between are transparent (their position and scale do not count). An
//   element with neither above it measures against a zero-size parent at the canvas origin.
// - size = parent size * (anchorMax - anchorMin) + sizeDelta.
// - The anchor reference point is the lerp of the parent-rect corners at anchorMin and anchorMax
//   by the pivot; the element's pivot sits there plus anchoredPosition. localPosition is that
//   pivot relative to the parent's pivot, before the element's own scale.
// - The RectElement owns the 2D placement: the node's localPosition and rotation are not read by
//   the UI (the z of setLocalPosition is kept and returned, nothing more). The node's localScale
//   (x, y) scales the element about its pivot, and with it its children.
// - anchoredPosition is what stays put when anchors or the parent size change; setAnchors keeps
//   it (and sizeDelta). setAnchorsKeepingLocalPosition keeps the local position instead and
//   recomputes anchoredPosition; sizeDelta is kept, so a change of anchor span changes the size.
// - canvasRect is the element's rect in canvas pixels through the whole scale chain, min <= max.
// - shown() is the node being active in hierarchy. Labels, images, buttons and touch areas take
//   their rect from the RectElement on their node (or the canvas, on its root node).
// - Sprite::create checks its arguments and returns null for no texture, an empty rect, a rect
//   reaching outside the texture or pixelsPerUnit <= 0.
// - Anchored-position tweens are value tweens tied to the element's node (killTweens(node) stops
//   them; they end silently with the node).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/math.h"
#include "platform/engine/tween.h"

namespace platform {

struct Rect {
  Vec2 min{0.0f};
  Vec2 max{0.0f};

  Vec2 size() const { return max - min; }
  Vec2 center() const { return (min + max) * 0.5f; }
  /// Edges count as inside.
  bool contains(const Vec2& p) const {
    return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y;
  }
  bool operator==(const Rect&) const = default;
};

/// Canvas pixels at each edge.
struct Insets {
  float left = 0.0f, right = 0.0f, top = 0.0f, bottom = 0.0f;
  bool operator==(const Insets&) const = default;
};

class Canvas : public Component {
 public:
  Vec2 referenceSize{1080.0f, 1920.0f};
  Insets safeInsets;

  Rect rect() const { return {Vec2(0.0f), referenceSize}; }
  /// The rect less safeInsets (never inside out).
  Rect safeRect() const;
};

class RectElement : public Component {
 public:
  const Vec2& anchorMin() const { return anchorMin_; }
  void setAnchorMin(const Vec2& v) { anchorMin_ = v; }
  const Vec2& anchorMax() const { return anchorMax_; }
  void setAnchorMax(const Vec2& v) { anchorMax_ = v; }
  /// Both at once; anchoredPosition and sizeDelta stay.
  void setAnchors(const Vec2& min, const Vec2& max) {
    anchorMin_ = min;
    anchorMax_ = max;
  }
  const Vec2& pivot() const { return pivot_; }
  void setPivot(const Vec2& v) { pivot_ = v; }
  const Vec2& anchoredPosition() const { return anchoredPosition_; }
  void setAnchoredPosition(const Vec2& v) { anchoredPosition_ = v; }
  void setAnchoredY(float y) { anchoredPosition_.y = y; }
  const Vec2& sizeDelta() const { return sizeDelta_; }
  void setSizeDelta(const Vec2& v) { sizeDelta_ = v; }
  /// Measured against the whole canvas rather than its safe rect (only matters for a child of the
  /// canvas itself).
  bool fullBleed() const { return fullBleed_; }
  void setFullBleed(bool on) { fullBleed_ = on; }

  Vec2 size() const;
  Vec3 localPosition() const;
  void setLocalPosition(const Vec3& p);
  void setAnchorsKeepingLocalPosition(const Vec2& min, const Vec2& max);

  /// The rect around the pivot in the element's own unscaled space.
  Rect localRect() const;
  Rect canvasRect() const;
  /// Canvas pixels per local unit along x and y (the local scales up the chain).
  Vec2 canvasScale() const;
  bool shown() const;

 private:
  Vec2 anchorMin_{0.5f};
  Vec2 anchorMax_{0.5f};
  Vec2 pivot_{0.5f};
  Vec2 anchoredPosition_{0.0f};
  Vec2 sizeDelta_{100.0f};
  float localZ_ = 0.0f;
  bool fullBleed_ = false;
};

/// The canvas-pixel rect a node covers: its RectElement's, or the whole canvas for a node carrying
/// a Canvas; none for a node with neither.
std::optional<Rect> canvasRectOf(const Node& node);

class Label : public Component {
 public:
  enum class Align : uint8_t { Left, Center, Right };

  Label() = default;
  explicit Label(std::string text) : text_(std::move(text)) {}

  const std::string& text() const { return text_; }
  void setText(std::string text) { text_ = std::move(text); }
  float fontSize() const { return fontSize_; }
  void setFontSize(float size) { fontSize_ = size; }
  const Vec4& color() const { return color_; }
  void setColor(const Vec4& color) { color_ = color; }
  Align alignment() const { return alignment_; }
  void setAlignment(Align a) { alignment_ = a; }

 private:
  std::string text_;
  float fontSize_ = 36.0f;
  Vec4 color_{1.0f};
  Align alignment_ = Align::Center;
};

struct Texture {
  std::string name;
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // width * height * 4 bytes
};

struct Sprite {
  std::string name;  // the texture's
  std::shared_ptr<const Texture> texture;
  Vec2 rectMin{0.0f};   // texture pixels
  Vec2 rectSize{0.0f};  // texture pixels
  Vec2 pivot{0.5f};     // normalised within the rect
  float pixelsPerUnit = 100.0f;

  static std::shared_ptr<Sprite> create(std::shared_ptr<const Texture> texture, const Vec2& rectMin,
                                        const Vec2& rectSize, const Vec2& pivot,
                                        float pixelsPerUnit);
};

/// How the front end draws an image that has no sprite. The content chooses it; the front end
/// reads it and infers nothing from names or sizes.
enum class ImageLook : uint8_t {
  Panel,  ///< a rect with round corners: boxes, panels, icons
  Flat,   ///< a square rect: full-screen dimmers
  Key,    ///< a raised key, sinking while its button is held: the Button on the image's own node,
          ///< or else the one on its parent (a key that is its button's background)
  Hand,   ///< a pointing hand: the shop hint
};

/// A picture of a 3D figure for an image: the front end builds the figure once into a world of its
/// own, draws it from a fixed three-quarter view (front right, above) on a clear background and
/// keeps the picture. The content frames it: the point looked at and the camera's distance.
struct Portrait {
  std::function<Node&(World&)> build;
  Vec3 lookAt{0.0f};
  float distance = 10.0f;
  int width = 256;  ///< picture pixels
  int height = 256;
};

/// A sprite (or, without one, a portrait over its look, or a plain rect of its look) tinted by
/// color.
class Image : public Component {
 public:
  std::shared_ptr<const Sprite> sprite;
  std::shared_ptr<const Portrait> portrait;
  Vec4 color{1.0f};
  ImageLook look = ImageLook::Panel;
  /// Swallows presses that reach it, so nothing drawn beneath gets them.
  bool blocksPointer = false;
};

class Button : public Component {
 public:
  std::function<void()> onClick;
  /// A button that is not interactable lets presses through.
  bool interactable = true;
};

class TouchArea : public Component {
 public:
  std::function<void(Vec2)> onPress;
  std::function<void(Vec2)> onRelease;
};

Tween anchoredPositionTween(RectElement& element, const Vec2& to, float duration);
Tween anchoredYTween(RectElement& element, float y, float duration);

}  // namespace platform
