#include "platform/engine/world.h"

#include <algorithm>

namespace platform {

namespace {
constexpr double kFixedStep = 0.02;
// Accumulated frame times drift by rounding; a step that is due within this much runs now, so
// that five frames of 1/250 s or fifty of 1/2500 s still give exactly one step.
constexpr double kStepSlack = 1e-9;

void insertSorted(std::vector<Component*>& list, const std::vector<Component*>& added,
                  uint32_t mask) {
  const size_t before = list.size();
  for (Component* c : added)
    if (c->hooks() & mask) list.push_back(c);
  if (list.size() == before) return;
  std::inplace_merge(
      list.begin(), list.begin() + static_cast<std::ptrdiff_t>(before), list.end(),
      [](const Component* a, const Component* b) { return a->sequence() < b->sequence(); });
}

void removeDead(std::vector<Component*>& list) {
  std::erase_if(list, [](const Component* c) { return c->dead(); });
}
}  // namespace

World::World() : World(std::make_unique<SystemClock>()) {}

World::World(std::unique_ptr<Clock> clock) : clock_(std::move(clock)) {
  // The components waiting for their nodes (a crowded battle's soldiers not yet out, each with
  // a few components) pass through these lists every frame: room for them up front, so that a
  // steady frame never grows one.
  constexpr size_t kWaitingRoom = 4096;
  pendingBegin_.reserve(kWaitingRoom);
  beginScratch_.reserve(kWaitingRoom);
  waitingScratch_.reserve(kWaitingRoom);
}

World::~World() {
  tearingDown_ = true;
  tweens_.clear();
  routines_.clear();
  incomingRoutines_.clear();
  // Children first, so that no node outlives the parent its pointer names.
  while (!roots_.empty()) {
    Node* r = roots_.back();
    roots_.pop_back();
    r->parent_ = nullptr;
    deleteSubtree(r);
  }
  // Later services may lean on earlier ones (the preview on physics): undo them in reverse.
  while (!services_.empty()) services_.pop_back();
}

Node& World::createNode(std::string name, Node* parent) {
  auto owned = std::unique_ptr<Node>(new Node(*this, std::move(name), nextNodeSequence_++));
  Node& n = *owned;
  n.storeIndex_ = nodes_.size();
  nodes_.push_back(std::move(owned));
  roots_.push_back(&n);
  if (parent) n.setParent(parent, false);
  return n;
}

World::BuildScope::BuildScope(World& world) : world_(world) { ++world_.buildDepth_; }

World::BuildScope::~BuildScope() {
  if (--world_.buildDepth_ == 0) world_.endBuild();
}

void World::endBuild() {
  // onCreate may build more; those are queued behind and run in this same loop.
  ++buildDepth_;
  for (size_t i = 0; i < pendingCreate_.size(); ++i)
    if (Component* c = pendingCreate_[i].get()) c->onCreate();
  pendingCreate_.clear();
  --buildDepth_;
}

Node& World::instantiate(const Prefab& prefab, Node* parent) {
  BuildScope scope(*this);
  Node& root = prefab(*this);
  if (parent) root.setParent(parent, false);
  return root;
}

void World::registerComponent(Component& c) {
  c.sequence_ = nextComponentSequence_++;
  pendingBegin_.push_back(&c);
  if (buildDepth_ > 0) {
    pendingCreate_.emplace_back(&c);
  } else {
    c.onCreate();
  }
}

void World::destroy(Node& node) {
  if (node.destroyPending_ || tearingDown_) return;
  node.walk(SearchOptions{true, true}, [&](Node& n) {
    if (!n.destroyPending_) {
      n.destroyPending_ = true;
      destroyQueue_.push_back(n.handle());
    }
    return true;
  });
}

Node* World::find(std::string_view name) {
  Node* found = nullptr;
  for (Node* r : roots_) {
    r->walk(SearchOptions{}, [&](Node& n) {
      if (n.name() == name) found = &n;
      return found == nullptr;
    });
    if (found) break;
  }
  return found;
}

template <class F>
void World::dispatch(const std::vector<Component*>& list, F&& call) {
  // The lists change only in beginDue and flushDestroyed, never while a hook runs.
  for (Component* c : list) {
    const Node& n = *c->node_;
    if (n.activeInHierarchy_ && !n.destroyPending_) call(*c);
  }
}

void World::tick(float dt) {
  if (dt < 0.0f) dt = 0.0f;
  time_.unscaledDeltaTime = dt;
  time_.deltaTime = dt * time_.timeScale;
  time_.unscaledTime += dt;
  time_.time += time_.deltaTime;
  ++time_.frameCount;
  clock_->advance(dt);

  beginDue();
  physics(time_.deltaTime);
  if (stages_.input) stages_.input();
  dispatch(onFrame_, [](Component& c) { c.onFrame(); });
  runRoutines();
  tweens_.update(time_.deltaTime);
  if (stages_.animation) stages_.animation(time_.deltaTime);
  dispatch(onLateFrame_, [](Component& c) { c.onLateFrame(); });
  if (stages_.cameraRig) stages_.cameraRig(time_.deltaTime);
  flushDestroyed();
}

void World::beginDue() {
  // Components of inactive nodes wait at the front of the list frame after frame (the crews of
  // ships not yet out, hidden effects). Until some node is switched on, every one of them still
  // waits, so only the ones added since are looked at.
  const size_t known = activations_ == waitingCheckedAt_ ? knownWaiting_ : 0;
  if (pendingBegin_.size() == known) return;
  waitingCheckedAt_ = activations_;
  beginScratch_.swap(pendingBegin_);
  startedScratch_.clear();
  // A kept buffer, not a fresh list.
  std::vector<Component*>& waiting = waitingScratch_;
  waiting.assign(beginScratch_.begin(), beginScratch_.begin() + static_cast<std::ptrdiff_t>(known));
  for (size_t i = known; i < beginScratch_.size(); ++i) {
    Component* c = beginScratch_[i];
    const Node& n = *c->node_;
    if (c->dead_ || n.destroyPending_) continue;
    if (!n.activeInHierarchy_) {
      waiting.push_back(c);
      continue;
    }
    c->begun_ = true;
    c->onBegin();
    startedScratch_.push_back(c);
  }
  // Components still waiting for their node to be activated keep their place before the ones
  // added by the onBegin calls above.
  knownWaiting_ = waiting.size();
  waiting.insert(waiting.end(), pendingBegin_.begin(), pendingBegin_.end());
  pendingBegin_.swap(waiting);
  beginScratch_.clear();

  insertSorted(onFrame_, startedScratch_, hook::kFrame);
  insertSorted(onLateFrame_, startedScratch_, hook::kLateFrame);
  insertSorted(onPhysicsStep_, startedScratch_, hook::kPhysicsStep);
  insertSorted(onAppPause_, startedScratch_, hook::kAppPause);
  insertSorted(onAppQuit_, startedScratch_, hook::kAppQuit);
}

void World::physics(float scaledDt) {
  fixedAccumulator_ += scaledDt;
  if (fixedAccumulator_ + kStepSlack < kFixedStep) return;
  const float frameDelta = time_.deltaTime;
  time_.deltaTime = time_.fixedDeltaTime;
  while (fixedAccumulator_ + kStepSlack >= kFixedStep) {
    fixedAccumulator_ -= kFixedStep;
    if (stages_.physicsStep) stages_.physicsStep(time_.fixedDeltaTime);
    dispatch(onPhysicsStep_, [](Component& c) { c.onPhysicsStep(); });
  }
  if (fixedAccumulator_ < 0.0) fixedAccumulator_ = 0.0;
  time_.deltaTime = frameDelta;
}

void World::setPaused(bool paused) {
  paused_ = paused;
  dispatch(onAppPause_, [paused](Component& c) { c.onAppPause(paused); });
}

void World::quit() {
  if (!playing_) return;
  dispatch(onAppQuit_, [](Component& c) { c.onAppQuit(); });
  playing_ = false;
}

// --- routines ---

void World::addRoutine(Component& owner, std::string name, RoutineStep step) {
  auto& list = resumingRoutines_ ? incomingRoutines_ : routines_;
  list.push_back(Routine{Ref<Component>(&owner), std::move(name), std::move(step), true});
}

void World::stopRoutines(const Component& owner, std::string_view name) {
  for (auto* list : {&routines_, &incomingRoutines_})
    for (Routine& r : *list)
      if (r.alive && r.owner.unchecked() == &owner && r.name == name) r.alive = false;
}

bool World::routineRunning(const Component& owner, std::string_view name) const {
  for (const auto* list : {&routines_, &incomingRoutines_})
    for (const Routine& r : *list)
      if (r.alive && r.owner.unchecked() == &owner && r.name == name && r.owner.get()) return true;
  return false;
}

void World::runRoutines() {
  resumingRoutines_ = true;
  for (Routine& r : routines_) {
    if (!r.alive) continue;
    Component* owner = r.owner.get();
    // Like a coroutine on a switched-off object, a routine ends when its node is gone or inactive.
    if (!owner || !owner->node().activeInHierarchy() || owner->node().destroyed()) {
      r.alive = false;
      continue;
    }
    if (!r.step()) r.alive = false;
  }
  resumingRoutines_ = false;
  std::erase_if(routines_, [](const Routine& r) { return !r.alive; });
  for (Routine& r : incomingRoutines_)
    if (r.alive) routines_.push_back(std::move(r));
  incomingRoutines_.clear();
}

// --- destruction ---

void World::flushDestroyed() {
  if (destroyQueue_.empty()) return;
  // Hooks may not run on components that are about to be freed: drop them from every list first.
  destroyScratch_.swap(destroyQueue_);
  destroyQueue_.clear();
  for (Handle h : destroyScratch_)
    if (Node* n = handles::resolve(h))
      n->walk(SearchOptions{true, true}, [](Node& m) {
        for (const auto& c : m.components_) c->dead_ = true;
        return true;
      });
  for (auto* list : {&onFrame_, &onLateFrame_, &onPhysicsStep_, &onAppPause_, &onAppQuit_})
    removeDead(*list);
  // The waiting components known to beginDue() keep their place at the front, fewer the dead.
  size_t deadWaiting = 0;
  for (size_t i = 0; i < knownWaiting_ && i < pendingBegin_.size(); ++i)
    deadWaiting += pendingBegin_[i]->dead() ? 1 : 0;
  knownWaiting_ -= deadWaiting;
  removeDead(pendingBegin_);

  for (Handle h : destroyScratch_) {
    Node* n = handles::resolve(h);
    if (!n) continue;  // already removed with an ancestor
    n->detachFromParent();
    deleteSubtree(n);
  }
  destroyScratch_.clear();
}

void World::deleteSubtree(Node* node) {
  for (Node* c : node->children_) {
    c->parent_ = nullptr;
    deleteSubtree(c);
  }
  node->children_.clear();
  const size_t i = node->storeIndex_;
  std::unique_ptr<Node> doomed = std::move(nodes_[i]);
  if (i + 1 != nodes_.size()) {
    nodes_[i] = std::move(nodes_.back());
    nodes_[i]->storeIndex_ = i;
  }
  nodes_.pop_back();
}

}  // namespace platform
