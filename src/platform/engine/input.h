// Input: the pointer as data fed into the frame, and its routing to the canvas.
//
// Contract
// - Scripts, the autoplayer and the window all feed the same PointerEvents, in canvas pixels.
// - PointerInput is the world's service (world.service<PointerInput>()); it takes the input stage
//   (running any function already there first). queue() holds an event until the input stage of
//   the next tick, where events are delivered in the order queued; events queued by a handler
//   wait for the tick after. position() and isDown() change only there, as each event is
//   delivered; before any event the pointer is up at (0, 0).
// - One pointer: a Down while down and an Up while up only move the pointer. Move only moves it.
// - A Down goes to the topmost candidate under it (edges inside): interactable Buttons, Images
//   that block the pointer and TouchAreas, on nodes shown and not destroyed, under a Canvas.
//   Topmost = drawn last = later in depth-first child order over the world's roots (a later
//   canvas root lies on top). On one node a Button comes before a TouchArea before an Image.
//   - Button: armed. On the Up its onClick runs when the Up is inside its rect and the button is
//     still there, shown and interactable.
//   - TouchArea: onPress(position) now; the Up calls onRelease(position) wherever it lands, as
//     long as the touch area is still there and shown.
//   - Image: the press is swallowed; nothing gets it or its Up.
// - Handlers may change the UI, build or destroy nodes and queue events; a destroyed button or
//   touch area gets nothing more.
// - setObserver: a function that sees every event as it is delivered, before it is acted on
//   (how a run's input is recorded). Null removes it.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/engine/canvas.h"
#include "platform/engine/math.h"
#include "platform/engine/ref.h"

namespace platform {

class Node;
class World;

enum class PointerPhase : uint8_t { Down, Move, Up };

struct PointerEvent {
  PointerPhase phase = PointerPhase::Move;
  Vec2 position{0.0f};  // canvas pixels
};

class PointerInput {
 public:
  explicit PointerInput(World& world);
  PointerInput(const PointerInput&) = delete;
  PointerInput& operator=(const PointerInput&) = delete;

  void queue(const PointerEvent& event) { pending_.push_back(event); }
  void down(const Vec2& p) { queue({PointerPhase::Down, p}); }
  void move(const Vec2& p) { queue({PointerPhase::Move, p}); }
  void up(const Vec2& p) { queue({PointerPhase::Up, p}); }

  void setObserver(std::function<void(const PointerEvent&)> observer) {
    observer_ = std::move(observer);
  }

  /// As of the last delivered event.
  Vec2 position() const { return position_; }
  bool isDown() const { return down_; }

 private:
  enum class Hit : uint8_t { None, Button, TouchArea, Blocker };

  void deliver();
  void press(const Vec2& p);
  void release(const Vec2& p);
  void search(Node& node, bool underCanvas, const Vec2& p);

  World& world_;
  std::vector<PointerEvent> pending_;
  std::vector<PointerEvent> delivering_;
  std::function<void(const PointerEvent&)> observer_;
  Vec2 position_{0.0f};
  bool down_ = false;
  Ref<Button> armed_;
  Ref<TouchArea> pressed_;
  // The topmost candidate found so far by search().
  Hit hit_ = Hit::None;
  Component* hitComponent_ = nullptr;
};

}  // namespace platform
