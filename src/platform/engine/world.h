// World: the scene's nodes and the frame loop that drives their components.
//
// Contract
// - Owns every node (roots in creation order, each with ordered children), the tween manager, the
//   routines, the frame time and the clock.
// - tick(dt) runs one frame, in this order:
//   1. onBegin of components that are due (added since the last frame, node active);
//   2. physics: fixed steps of 0.02 s of scaled time from an accumulator; each step runs the
//      physics stage (which raises contact hooks) and then onPhysicsStep;
//   3. the input stage; 4. onFrame; 5. routines; 6. tweens (scaled time);
//   7. the animation stage (scaled time); 8. onLateFrame; 9. the camera-rig stage;
//   10. end of frame: destroyed nodes are removed and every Ref to them is gone.
//   Hooks run in component creation order, so a run is reproducible.
// - Stages are seams filled by the services that plug into the frame (physics, input, animation,
//   camera rig); an empty stage is skipped.
// - destroy(node) marks the node and its subtree; removal happens at step 10 of the frame (or at
//   once when called between frames, at the end of the next tick).
// - instantiate(prefab, parent) builds a fresh tree with the prefab's builder, parents it keeping
//   local values, then runs onCreate of the new components in creation order.
// - Services (physics, canvas, camera rig, audio, ...) are per-world singletons made on first
//   use by service<T>(), which constructs T(World&); a service wires itself into the stages it
//   needs. Services outlive every node, so component destructors may still unregister from them,
//   but must not create or destroy nodes.
#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <typeindex>
#include <utility>
#include <vector>

#include "platform/engine/clock.h"
#include "platform/engine/frame_time.h"
#include "platform/engine/node.h"
#include "platform/engine/tween.h"

namespace platform {

/// A template: a builder that makes a fresh node tree and returns its root.
using Prefab = std::function<Node&(World&)>;

struct FrameStages {
  std::function<void(float fixedDt)> physicsStep;
  std::function<void()> input;
  std::function<void(float dt)> animation;
  std::function<void(float dt)> cameraRig;
};

class World {
 public:
  World();
  explicit World(std::unique_ptr<Clock> clock);
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // --- nodes ---
  Node& createNode(std::string name, Node* parent = nullptr);
  Node& instantiate(const Prefab& prefab, Node* parent = nullptr);
  void destroy(Node& node);
  const std::vector<Node*>& roots() const { return roots_; }
  size_t nodeCount() const { return nodes_.size(); }
  /// Every node made so far, removed ones included; with nodeCount() it tells what a frame made
  /// and removed.
  uint64_t nodesCreated() const { return nextNodeSequence_ - 1; }
  /// First active node of that name, depth-first over the roots.
  Node* find(std::string_view name);

  template <class T>
  void findAll(std::vector<T*>& out, bool includeInactive = false) {
    out.clear();
    for (Node* r : roots_)
      r->walk(SearchOptions{true, includeInactive}, [&](Node& n) {
        for (const auto& c : n.components())
          if (auto* t = detail::componentCast<T>(c.get())) out.push_back(t);
        return true;
      });
  }

  /// While a scope lives, onCreate of added components waits until the outermost scope ends.
  class BuildScope {
   public:
    explicit BuildScope(World& world);
    ~BuildScope();
    BuildScope(const BuildScope&) = delete;
    BuildScope& operator=(const BuildScope&) = delete;

   private:
    World& world_;
  };

  // --- frame ---
  void tick(float dt);
  const FrameTime& time() const { return time_; }
  void setTimeScale(float scale) { time_.timeScale = scale < 0.0f ? 0.0f : scale; }
  FrameStages& stages() { return stages_; }

  /// The application lost or regained focus: onAppPause on every started component.
  void setPaused(bool paused);
  bool paused() const { return paused_; }
  /// The application is quitting: onAppQuit on every started component; playing() turns false.
  void quit();
  bool playing() const { return playing_; }

  TweenManager& tweens() { return tweens_; }
  Clock& clock() { return *clock_; }
  void setClock(std::unique_ptr<Clock> clock) { clock_ = std::move(clock); }

  size_t routineCount() const { return routines_.size() + incomingRoutines_.size(); }

  /// The world's one T, made on first use.
  template <class T>
  T& service() {
    if (T* found = findService<T>()) return *found;
    auto owned = std::make_unique<T>(*this);
    T& made = *owned;
    services_.push_back({std::type_index(typeid(T)),
                         std::unique_ptr<void, void (*)(void*)>(
                             owned.release(), [](void* p) { delete static_cast<T*>(p); })});
    return made;
  }
  template <class T>
  T* findService() const {
    for (const auto& [type, ptr] : services_)
      if (type == std::type_index(typeid(T))) return static_cast<T*>(ptr.get());
    return nullptr;
  }

 private:
  friend class Node;
  friend class Component;

  struct Routine {
    Ref<Component> owner;
    std::string name;
    RoutineStep step;
    bool alive = true;
  };

  void registerComponent(Component& c);
  void beginDue();
  void physics(float scaledDt);
  void runRoutines();
  void flushDestroyed();
  void deleteSubtree(Node* node);
  void endBuild();
  template <class F>
  void dispatch(const std::vector<Component*>& list, F&& call);

  void addRoutine(Component& owner, std::string name, RoutineStep step);
  void stopRoutines(const Component& owner, std::string_view name);
  bool routineRunning(const Component& owner, std::string_view name) const;

  // Declared first so that it is destroyed last, after the destructor has removed every node.
  std::vector<std::pair<std::type_index, std::unique_ptr<void, void (*)(void*)>>> services_;
  std::vector<std::unique_ptr<Node>> nodes_;
  std::vector<Node*> roots_;
  uint64_t nextNodeSequence_ = 1;
  uint64_t nextComponentSequence_ = 1;

  std::vector<Component*> pendingBegin_;
  std::vector<Component*> beginScratch_;
  std::vector<Component*> startedScratch_;
  std::vector<Component*> waitingScratch_;
  // Of pendingBegin_, how many at its front were seen waiting for an inactive node when the
  // activation count stood at waitingCheckedAt_.
  size_t knownWaiting_ = 0;
  uint64_t waitingCheckedAt_ = 0;
  // Bumped whenever a node becomes active in the hierarchy.
  uint64_t activations_ = 0;
  std::vector<Ref<Component>> pendingCreate_;
  int buildDepth_ = 0;

  std::vector<Component*> onFrame_;
  std::vector<Component*> onLateFrame_;
  std::vector<Component*> onPhysicsStep_;
  std::vector<Component*> onAppPause_;
  std::vector<Component*> onAppQuit_;

  std::vector<Handle> destroyQueue_;
  std::vector<Handle> destroyScratch_;

  std::vector<Routine> routines_;
  std::vector<Routine> incomingRoutines_;
  bool resumingRoutines_ = false;

  FrameTime time_;
  double fixedAccumulator_ = 0.0;
  FrameStages stages_;
  TweenManager tweens_;
  std::unique_ptr<Clock> clock_;
  bool paused_ = false;
  bool playing_ = true;
  bool tearingDown_ = false;
};

}  // namespace platform
