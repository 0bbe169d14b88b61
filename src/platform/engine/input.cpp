#include "platform/engine/input.h"

#include <functional>
#include <utility>

#include "platform/engine/node.h"
#include "platform/engine/world.h"

namespace platform {

namespace {

bool reachable(const Node& n) { return n.activeInHierarchy() && !n.destroyed(); }

}  // namespace

PointerInput::PointerInput(World& world) : world_(world) {
  auto& stage = world.stages().input;
  stage = [this, before = std::move(stage)] {
    if (before) before();
    deliver();
  };
}

void PointerInput::deliver() {
  if (pending_.empty()) return;
  // Handlers may queue more; those land in pending_ and wait for the next tick.
  delivering_.swap(pending_);
  for (const PointerEvent& e : delivering_) {
    if (observer_) observer_(e);
    position_ = e.position;
    if (e.phase == PointerPhase::Down && !down_) {
      down_ = true;
      press(e.position);
    } else if (e.phase == PointerPhase::Up && down_) {
      down_ = false;
      release(e.position);
    }
  }
  delivering_.clear();
}

void PointerInput::press(const Vec2& p) {
  hit_ = Hit::None;
  hitComponent_ = nullptr;
  // No handler runs during the search, so the tree holds still under it.
  for (Node* root : world_.roots()) search(*root, false, p);

  if (hit_ == Hit::Button) {
    armed_ = Ref<Button>(static_cast<Button*>(hitComponent_));
  } else if (hit_ == Hit::TouchArea) {
    auto* area = static_cast<TouchArea*>(hitComponent_);
    pressed_ = Ref<TouchArea>(area);
    // A copy: the handler may rebind its own slot.
    if (auto onPress = area->onPress) onPress(p);
  }
}

void PointerInput::release(const Vec2& p) {
  const Ref<Button> armed = std::exchange(armed_, {});
  const Ref<TouchArea> pressed = std::exchange(pressed_, {});
  if (TouchArea* area = pressed.get(); area && reachable(area->node())) {
    if (auto onRelease = area->onRelease) onRelease(p);
  }
  if (Button* button = armed.get(); button && button->interactable && reachable(button->node())) {
    const auto rect = canvasRectOf(button->node());
    if (rect && rect->contains(p))
      if (auto onClick = button->onClick) onClick();
  }
}

void PointerInput::search(Node& node, bool underCanvas, const Vec2& p) {
  if (!node.activeSelf() || node.destroyed()) return;
  // Only what lies under a canvas can be hit: a subtree with no canvas in it (the level's world,
  // most of the nodes) has nothing to find.
  if (!underCanvas && node.canvasCount() == 0) return;
  underCanvas = underCanvas || node.getComponent<Canvas>() != nullptr;
  if (underCanvas) {
    Hit kind = Hit::None;
    Component* found = nullptr;
    for (const auto& c : node.components()) {
      Component* raw = c.get();
      if (auto* b = detail::componentCast<Button>(raw); b && b->interactable) {
        kind = Hit::Button;
        found = raw;
        break;
      }
      if (kind != Hit::TouchArea && detail::componentCast<TouchArea>(raw)) {
        kind = Hit::TouchArea;
        found = raw;
      } else if (kind == Hit::None) {
        if (auto* img = detail::componentCast<Image>(raw); img && img->blocksPointer) {
          kind = Hit::Blocker;
          found = raw;
        }
      }
    }
    if (kind != Hit::None) {
      const auto rect = canvasRectOf(node);
      // Later in depth-first order is drawn later, so it replaces what lies beneath.
      if (rect && rect->contains(p)) {
        hit_ = kind;
        hitComponent_ = found;
      }
    }
  }
  for (Node* child : node.children()) search(*child, underCanvas, p);
}

}  // namespace platform
