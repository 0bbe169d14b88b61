// Component: the unit of game behaviour, attached to a node.
//
// Contract
// - A component belongs to exactly one node for its whole life and is destroyed with it.
// - Hooks are opt-in: a class that does not override a hook is never called for it, so it costs
//   nothing per frame. The world finds the overrides when the component is added.
// - onCreate runs when the component is added (for nodes built by World::instantiate or inside a
//   World::BuildScope: once the whole tree is built, in creation order).
// - onBegin runs once, at the start of the first frame in which the node is active in the
//   hierarchy; onFrame, onLateFrame and onPhysicsStep start only after it.
// - Frame hooks go only to components whose node is active in the hierarchy and not destroyed.
// - Routines: startRoutine runs the first step at once, inside the call; later steps run once per
//   frame until the step returns false, the routine is stopped by name, or the node is gone or
//   inactive. stopRoutine(name) stops every running routine of that name on this component.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

class Node;
class World;
class Collider;
struct Collision;

/// One step of a routine; return true to run again next frame, false to end.
using RoutineStep = std::function<bool()>;

class Component {
 public:
  Component() = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;
  virtual ~Component() = default;

  Node& node() const { return *node_; }
  World& world() const;

  virtual void onCreate() {}
  virtual void onBegin() {}
  virtual void onFrame() {}
  virtual void onLateFrame() {}
  virtual void onPhysicsStep() {}
  virtual void onTriggerContact(Collider& /*other*/) {}
  virtual void onCollisionContact(const Collision& /*collision*/) {}
  virtual void onAnimationEvent(std::string_view /*name*/) {}
  virtual void onAppPause(bool /*paused*/) {}
  virtual void onAppQuit() {}

  void startRoutine(std::string name, RoutineStep step);
  void stopRoutine(std::string_view name);
  bool isRoutineRunning(std::string_view name) const;

  bool begun() const { return begun_; }
  /// Creation order across the whole world; hooks run in this order.
  uint64_t sequence() const { return sequence_; }
  /// The hooks this component's class overrides (hook::kFrame, ...).
  uint32_t hooks() const { return hooks_; }
  /// Its node is being removed; no hook will reach it again.
  bool dead() const { return dead_; }

 private:
  friend class Node;
  friend class World;

  Node* node_ = nullptr;
  uint64_t sequence_ = 0;
  uint32_t hooks_ = 0;
  bool begun_ = false;
  bool dead_ = false;
};

}  // namespace platform
