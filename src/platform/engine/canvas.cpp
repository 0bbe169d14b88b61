#include "platform/engine/canvas.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/node.h"

namespace platform {

namespace {

// Where a rect lies: its size, its min corner relative to its own pivot, and the map from its
// local space (pivot at the origin) to canvas pixels.
struct Frame {
  Vec2 size{0.0f};
  Vec2 rectMin{0.0f};
  Vec2 offset{0.0f};
  Vec2 scale{1.0f};

  Vec2 toCanvas(const Vec2& p) const { return offset + scale * p; }
};

Frame canvasFrame(const Rect& r) {
  const Vec2 half = r.size() * 0.5f;
  return {r.size(), -half, r.min + half, Vec2(1.0f)};
}

Frame frameOf(const RectElement& e);

// The frame of the nearest ancestor that has a rect; plain nodes in between do not count. The
// canvas gives its safe rect, or its whole rect to an element marked fullBleed.
Frame parentFrame(const Node& n) {
  for (const Node* p = n.parent(); p; p = p->parent()) {
    if (const auto* c = p->getComponent<Canvas>()) {
      const auto* self = n.getComponent<RectElement>();
      return canvasFrame(self && self->fullBleed() ? c->rect() : c->safeRect());
    }
    if (const auto* e = p->getComponent<RectElement>()) return frameOf(*e);
  }
  return {};
}

Vec2 anchorReference(const Frame& parent, const RectElement& e) {
  // min + (max - min) * pivot, not a two-sided lerp: point anchors then land exactly on min.
  const Vec2 a = e.anchorMin() + (e.anchorMax() - e.anchorMin()) * e.pivot();
  return parent.rectMin + parent.size * a;
}

Vec2 sizeIn(const Frame& parent, const RectElement& e) {
  return parent.size * (e.anchorMax() - e.anchorMin()) + e.sizeDelta();
}

Frame frameOf(const RectElement& e) {
  const Frame parent = parentFrame(e.node());
  const Vec3& s = e.node().localScale();
  Frame f;
  f.size = sizeIn(parent, e);
  f.rectMin = -e.pivot() * f.size;
  f.offset = parent.toCanvas(anchorReference(parent, e) + e.anchoredPosition());
  f.scale = parent.scale * Vec2(s.x, s.y);
  return f;
}

Rect canvasRectOfFrame(const Frame& f) {
  // A negative scale or size flips the corners; a rect always reads min <= max.
  const Vec2 a = f.toCanvas(f.rectMin);
  const Vec2 b = f.toCanvas(f.rectMin + f.size);
  return {glm::min(a, b), glm::max(a, b)};
}

}  // namespace

Vec2 RectElement::size() const { return sizeIn(parentFrame(node()), *this); }

Vec3 RectElement::localPosition() const {
  const Vec2 p = anchorReference(parentFrame(node()), *this) + anchoredPosition_;
  return {p.x, p.y, localZ_};
}

void RectElement::setLocalPosition(const Vec3& p) {
  anchoredPosition_ = Vec2(p.x, p.y) - anchorReference(parentFrame(node()), *this);
  localZ_ = p.z;
}

void RectElement::setAnchorsKeepingLocalPosition(const Vec2& min, const Vec2& max) {
  const Vec3 keep = localPosition();
  setAnchors(min, max);
  setLocalPosition(keep);
}

Rect RectElement::localRect() const {
  const Vec2 s = size();
  const Vec2 lo = -pivot_ * s;
  return {lo, lo + s};
}

Rect RectElement::canvasRect() const { return canvasRectOfFrame(frameOf(*this)); }

Vec2 RectElement::canvasScale() const { return frameOf(*this).scale; }

bool RectElement::shown() const { return node().activeInHierarchy(); }

Rect Canvas::safeRect() const {
  const auto clean = [](float v) { return std::isfinite(v) ? std::max(0.0f, v) : 0.0f; };
  Rect r{{clean(safeInsets.left), clean(safeInsets.bottom)},
         {referenceSize.x - clean(safeInsets.right), referenceSize.y - clean(safeInsets.top)}};
  // Insets wider than the canvas meet in the middle of the space between them.
  if (r.min.x > r.max.x) r.min.x = r.max.x = (r.min.x + r.max.x) * 0.5f;
  if (r.min.y > r.max.y) r.min.y = r.max.y = (r.min.y + r.max.y) * 0.5f;
  return r;
}

std::optional<Rect> canvasRectOf(const Node& node) {
  if (const auto* c = node.getComponent<Canvas>()) return c->rect();
  if (const auto* e = node.getComponent<RectElement>()) return e->canvasRect();
  return std::nullopt;
}

std::shared_ptr<Sprite> Sprite::create(std::shared_ptr<const Texture> texture, const Vec2& rectMin,
                                       const Vec2& rectSize, const Vec2& pivot,
                                       float pixelsPerUnit) {
  if (!texture) return nullptr;
  const Vec2 end = rectMin + rectSize;
  const bool inside = rectMin.x >= 0.0f && rectMin.y >= 0.0f &&
                      end.x <= static_cast<float>(texture->width) &&
                      end.y <= static_cast<float>(texture->height);
  // Written so that NaNs fail too.
  if (!(rectSize.x > 0.0f && rectSize.y > 0.0f) || !inside) return nullptr;
  if (!(pixelsPerUnit > 0.0f) || !std::isfinite(pixelsPerUnit)) return nullptr;
  auto sprite = std::make_shared<Sprite>();
  sprite->name = texture->name;
  sprite->texture = std::move(texture);
  sprite->rectMin = rectMin;
  sprite->rectSize = rectSize;
  sprite->pivot = pivot;
  sprite->pixelsPerUnit = pixelsPerUnit;
  return sprite;
}

Tween anchoredPositionTween(RectElement& element, const Vec2& to, float duration) {
  const Ref<RectElement> ref(element);
  return Tween::value(
             [ref, to] {
               const RectElement* e = ref.get();
               return e ? e->anchoredPosition() : to;
             },
             [ref](Vec2 v) {
               if (RectElement* e = ref.get()) e->setAnchoredPosition(v);
             },
             to, duration)
      .target(element.node());
}

Tween anchoredYTween(RectElement& element, float y, float duration) {
  const Ref<RectElement> ref(element);
  return Tween::value(
             [ref, y] {
               const RectElement* e = ref.get();
               return e ? e->anchoredPosition().y : y;
             },
             [ref](float v) {
               if (RectElement* e = ref.get()) e->setAnchoredY(v);
             },
             y, duration)
      .target(element.node());
}

}  // namespace platform
