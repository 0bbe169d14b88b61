/*
 * Collects the rects a canvas tree shows and searches for a height where a block of two texts fits
 * between them. shownPieces measures the canvas, and visit then walks the tree depth first,
 * parents before children, adding to the caller's list. That list goes to layoutPause, which tries
 * heights outward from the middle of the safe rect. Rects have y upwards, so a top edge is the
 * larger y. Nothing is kept between calls.
 */
#include "render/pause_overlay.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/node.h"

namespace render {

using platform::Rect;
using platform::Vec2;

namespace {

constexpr float kGap = 18.0f;     // between the title and the hint
constexpr float kMargin = 16.0f;  // kept clear round the block
constexpr float kStep = 10.0f;
constexpr float kBackdropShare = 0.9f;  // of the canvas's area: an image this big is a backdrop

// Strict comparisons: rects that merely share an edge do not overlap, so a piece exactly kMargin
// from the texts still leaves the height free.
bool overlaps(const Rect& a, const Rect& b) {
  return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
}

float area(const Rect& r) { return std::max(0.0f, r.size().x) * std::max(0.0f, r.size().y); }

// The band a label's letters take in its rect: capitals about each line's middle, with room for
// descenders below the last (the canvas pass sets lines so, 1.15 sizes apart).
Rect letters(const Rect& r, const platform::Label& label) {
  const std::string& text = label.text();
  const float lines = 1.0f + static_cast<float>(std::count(text.begin(), text.end(), '\n'));
  const float size = label.fontSize();
  // Half the distance between the first and last line's middles. Two lines at size 40 give 23, so
  // the band runs from 46.2 below the centre to 38.2 above it, then is cut to the rect.
  const float half = (lines - 1.0f) * size * 1.15f * 0.5f;
  const float centre = r.center().y;
  return {{r.min.x, std::max(r.min.y, centre - half - size * 0.58f)},
          {r.max.x, std::min(r.max.y, centre + half + size * 0.38f)}};
}

void visit(const platform::Node& n, float canvasArea, std::vector<CanvasPiece>& out) {
  // Returning here skips the whole subtree, which is why each node's own flag is enough to leave
  // out children of a hidden parent.
  if (!n.activeSelf() || n.destroyed()) return;
  if (const auto* e = n.getComponent<platform::RectElement>()) {
    const Rect r = e->canvasRect();
    // Button is asked first, so a node with both Button and Image gives one piece, and a button
    // counts however large it is.
    if (n.getComponent<platform::Button>()) {
      out.push_back({CanvasPiece::Kind::Button, r, &n});
    } else if (n.getComponent<platform::Image>() && area(r) < canvasArea * kBackdropShare) {
      out.push_back({CanvasPiece::Kind::Image, r, &n});
    }
    if (const auto* label = n.getComponent<platform::Label>(); label && !label->text().empty())
      out.push_back({CanvasPiece::Kind::Text, letters(r, *label), &n});
  }
  for (const platform::Node* child : n.children()) visit(*child, canvasArea, out);
}

}  // namespace

const char* resumeText(ResumeHint hint) {
  return hint == ResumeHint::Touch ? "Tap to resume" : "Esc resumes";
}

void shownPieces(const platform::Node& canvasRoot, std::vector<CanvasPiece>& out) {
  const auto* canvas = canvasRoot.getComponent<platform::Canvas>();
  // With no Canvas on the root the limit is 0 and no image passes the area test; buttons and texts
  // are still collected.
  const float canvasArea = canvas ? area(canvas->rect()) : 0.0f;
  visit(canvasRoot, canvasArea, out);
}

PauseLayout layoutPause(const std::vector<CanvasPiece>& pieces, const platform::Canvas& canvas,
                        const Vec2& title, const Vec2& hint) {
  const Rect safe = canvas.safeRect();
  const float cx = safe.center().x;
  const float height = title.y + kGap + hint.y;
  const auto at = [&](float centreY) {
    PauseLayout l;
    const float top = centreY + height * 0.5f;
    l.title = {{cx - title.x * 0.5f, top - title.y}, {cx + title.x * 0.5f, top}};
    const float hintTop = top - title.y - kGap;
    l.hint = {{cx - hint.x * 0.5f, hintTop - hint.y}, {cx + hint.x * 0.5f, hintTop}};
    return l;
  };
  const auto freeAt = [&](float centreY) {
    const float half = height * 0.5f + kMargin;
    if (centreY - half < safe.min.y || centreY + half > safe.max.y) return false;
    const float halfWidth = std::max(title.x, hint.x) * 0.5f + kMargin;
    const Rect block{{cx - halfWidth, centreY - half}, {cx + halfWidth, centreY + half}};
    return std::none_of(pieces.begin(), pieces.end(),
                        [&](const CanvasPiece& p) { return overlaps(block, p.rect); });
  };
  const float middle = safe.center().y;
  const float reach = safe.size().y * 0.5f;
  for (float d = 0.0f; d <= reach; d += kStep) {
    if (freeAt(middle - d)) return at(middle - d);
    // At d = 0 both heights are the middle, which the line above has just tried.
    if (d > 0.0f && freeAt(middle + d)) return at(middle + d);
  }
  return at(middle);
}

}  // namespace render
