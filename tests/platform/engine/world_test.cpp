/*
 * Runs whole world frames and checks which hooks and stages ran, in what order, and what is left
 * of nodes, refs, services and routines afterwards. Recording components and stage functions write
 * to a shared list of strings, which the tests clear once the setup is done and compare in full
 * after a tick. Adding a component to a node runs its create hook at once, while the begin hook
 * and the later ones wait for tick(), and removals take effect at the end of that tick. Routines
 * run their first step inside the starting call and later ones during ticks.
 */
#include "platform/engine/world.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

constexpr float kFrame = 1.0f / 60.0f;

// Writes every hook it gets to a shared journal, tagged with its name.
struct Recorder : Component {
  Recorder(std::vector<std::string>& journal, std::string name)
      : journal(journal), name(std::move(name)) {}
  void onCreate() override { note("create"); }
  void onBegin() override { note("begin"); }
  void onFrame() override { note("frame"); }
  void onLateFrame() override { note("late"); }
  void onPhysicsStep() override { note("physics"); }
  void onAppPause(bool paused) override { note(paused ? "pause" : "resume"); }
  void onAppQuit() override { note("quit"); }
  void note(const char* what) { journal.push_back(name + ":" + what); }
  std::vector<std::string>& journal;
  std::string name;
};

// Fixed steps fall on some 1/60 s frames and not others; tests about the other hooks drop them.
std::vector<std::string> withoutPhysics(const std::vector<std::string>& j) {
  std::vector<std::string> out;
  // One frame of 1/60 s is shorter than the fixed step of 0.02 s, so some frames have no physics
  // step. Entries are matched by their ending, whatever name stands before it.
  for (const auto& e : j)
    if (e.find(":physics") == std::string::npos) out.push_back(e);
  return out;
}

// Overrides nothing; must cost nothing and never be called.
struct Inert : Component {};

TEST(WorldFrame, HooksRunInFrameOrderAndCreationOrder) {
  World world;
  std::vector<std::string> j;
  world.stages().physicsStep = [&](float) { j.push_back("stage:physics"); };
  world.stages().input = [&] { j.push_back("stage:input"); };
  world.stages().animation = [&](float) { j.push_back("stage:animation"); };
  world.stages().cameraRig = [&](float) { j.push_back("stage:camera"); };
  world.createNode("a").addComponent<Recorder>(j, "a");
  world.createNode("b").addComponent<Recorder>(j, "b");
  EXPECT_EQ(j, (std::vector<std::string>{"a:create", "b:create"}));
  j.clear();

  // Exactly one fixed step long, so the physics stage and hooks appear once. A first tick of 1/60
  // s would not reach a step, and those entries would be missing.
  world.tick(0.02f);
  EXPECT_EQ(j, (std::vector<std::string>{"a:begin", "b:begin", "stage:physics", "a:physics",
                                         "b:physics", "stage:input", "a:frame", "b:frame",
                                         "stage:animation", "a:late", "b:late", "stage:camera"}));
}

TEST(WorldFrame, HookListsHoldOnlyOverriddenHooks) {
  // Checked while compiling, so a wrong mask stops the build. Recorder overrides onCreate and
  // onBegin as well, yet neither appears in the expected mask.
  static_assert(hook::maskOf<Inert>() == 0);
  static_assert(hook::maskOf<Recorder>() == (hook::kFrame | hook::kLateFrame | hook::kPhysicsStep |
                                             hook::kAppPause | hook::kAppQuit));
}

TEST(WorldFrame, ComponentAddedDuringAFrameBeginsOnTheNext) {
  World world;
  std::vector<std::string> j;
  struct Spawning : Component {
    explicit Spawning(std::vector<std::string>& j) : j(j) {}
    void onFrame() override {
      // The new component's create hook runs inside this call, in the middle of the frame. Its
      // begin, frame and late hooks must all wait for the next tick, even though this frame's late
      // hooks are still to come.
      if (!spawned) world().createNode("late").addComponent<Recorder>(j, "late");
      spawned = true;
    }
    std::vector<std::string>& j;
    bool spawned = false;
  };
  world.createNode("s").addComponent<Spawning>(j);
  world.tick(kFrame);
  EXPECT_EQ(j, (std::vector<std::string>{"late:create"}));
  j.clear();
  world.tick(kFrame);
  EXPECT_EQ(withoutPhysics(j), (std::vector<std::string>{"late:begin", "late:frame", "late:late"}));
}

TEST(WorldFrame, InactiveNodesBeginOnlyOnceActivated) {
  World world;
  std::vector<std::string> j;
  Node& parent = world.createNode("parent");
  parent.setActive(false);
  world.createNode("child", &parent).addComponent<Recorder>(j, "c");
  j.clear();
  world.tick(kFrame);
  world.tick(kFrame);
  EXPECT_TRUE(j.empty());
  parent.setActive(true);
  // The begin hook held back so far runs now, and the frame and late hooks follow in this same
  // tick rather than one frame later.
  world.tick(kFrame);
  EXPECT_EQ(withoutPhysics(j), (std::vector<std::string>{"c:begin", "c:frame", "c:late"}));
  j.clear();
  parent.setActive(false);
  world.tick(kFrame);
  EXPECT_TRUE(j.empty());
}

// Components kept waiting by an inactive node are not looked at again until a node is switched
// on; ones removed or added meanwhile must still be told apart from them.
TEST(WorldFrame, ComponentsAddedWhileOthersWaitBeginOnTime) {
  World world;
  std::vector<std::string> j;
  Node& hidden = world.createNode("hidden");
  hidden.setActive(false);
  Node& a = world.createNode("a", &hidden);
  a.addComponent<Recorder>(j, "a");
  world.createNode("b", &hidden).addComponent<Recorder>(j, "b");
  world.tick(kFrame);
  // Removes one of the two waiting components while the other goes on waiting. The list of those
  // yet to begin now has a gap, and the additions below must not be confused with what was there
  // before.
  a.destroy();
  world.tick(kFrame);
  j.clear();
  world.createNode("c").addComponent<Recorder>(j, "c");
  world.createNode("d", &hidden).addComponent<Recorder>(j, "d");
  j.clear();
  world.tick(kFrame);
  EXPECT_EQ(withoutPhysics(j), (std::vector<std::string>{"c:begin", "c:frame", "c:late"}));
  j.clear();
  hidden.setActive(true);
  world.tick(kFrame);
  // The hooks follow the order of creation, not the order of beginning: c began a frame earlier
  // than b, yet its frame hook runs between those of b and d.
  EXPECT_EQ(withoutPhysics(j), (std::vector<std::string>{"b:begin", "d:begin", "b:frame", "c:frame",
                                                         "d:frame", "b:late", "c:late", "d:late"}));
}

TEST(WorldFrame, FixedStepsFollowScaledTime) {
  World world;
  int steps = 0;
  world.stages().physicsStep = [&](float dt) {
    EXPECT_FLOAT_EQ(dt, 0.02f);
    ++steps;
  };
  for (int i = 0; i < 60; ++i) world.tick(kFrame);
  // 60 frames of 1/60 s hold 1 / 0.02 = 50 fixed steps.
  EXPECT_EQ(steps, 50);  // one second
  world.setTimeScale(0.0f);
  for (int i = 0; i < 60; ++i) world.tick(kFrame);
  EXPECT_EQ(steps, 50);
  EXPECT_FLOAT_EQ(world.time().deltaTime, 0.0f);
  EXPECT_NEAR(world.time().unscaledTime, 2.0, 1e-5);
  world.setTimeScale(0.5f);
  // Half speed turns 0.2 s into 0.1 s of scaled time. That is five fixed steps in a single tick,
  // so the count goes from 50 to 55.
  world.tick(0.2f);
  EXPECT_EQ(steps, 55);
  EXPECT_FLOAT_EQ(world.time().deltaTime, 0.1f);
}

TEST(WorldFrame, PauseAndQuitReachStartedComponents) {
  World world;
  std::vector<std::string> j;
  world.createNode("a").addComponent<Recorder>(j, "a");
  // Lets the component begin, since pause and quit are sent to components that have started.
  world.tick(kFrame);
  j.clear();
  world.setPaused(true);
  world.setPaused(false);
  EXPECT_TRUE(world.playing());
  world.quit();
  // Asking twice must deliver the quit hook once; the journal below holds a single entry for it.
  world.quit();
  EXPECT_FALSE(world.playing());
  EXPECT_EQ(j, (std::vector<std::string>{"a:pause", "a:resume", "a:quit"}));
}

TEST(WorldDestroy, TakesEffectAtTheEndOfTheFrame) {
  World world;
  std::vector<std::string> j;
  Node& victim = world.createNode("victim");
  Node& child = world.createNode("child", &victim);
  Recorder& rec = victim.addComponent<Recorder>(j, "v");
  NodeRef victimRef = victim.ref();
  Ref<Node> childRef = child.ref();
  Ref<Recorder> recRef = rec;

  struct Destroyer : Component {
    explicit Destroyer(Node& target) : target(target) {}
    void onFrame() override {
      // The node stays until the end of the frame in which it is destroyed. The ref is empty from
      // the next frame on, and must be tested before it is used.
      if (!target) return;
      target->destroy();
      // Still there and still found for the rest of the frame.
      foundDuringFrame = world().find("child") != nullptr;
    }
    NodeRef target;
    bool foundDuringFrame = false;
  };
  Destroyer& d = world.createNode("destroyer").addComponent<Destroyer>(victim);
  world.tick(kFrame);  // victim begins, frames, and gets destroyed by the destroyer's onFrame
  EXPECT_TRUE(d.foundDuringFrame);
  EXPECT_TRUE(victimRef.gone());
  EXPECT_TRUE(childRef.gone());
  EXPECT_TRUE(recRef.gone());
  EXPECT_EQ(world.find("child"), nullptr);
  // The child went with its parent, so the destroyer's own node is the one left.
  EXPECT_EQ(world.nodeCount(), 1u);
  // The victim came before the destroyer, so its frame ran; its late frame did not.
  EXPECT_EQ(j, (std::vector<std::string>{"v:create", "v:begin", "v:frame"}));
}

TEST(WorldDestroy, RefsToReusedSlotsStayGone) {
  World world;
  NodeRef old = world.createNode("old").ref();
  old->destroy();
  old->destroy();  // twice is harmless
  world.tick(kFrame);
  // Made after the old node was removed, so it may take over its slot. The old ref must not
  // mistake the newcomer for the node it once meant.
  Node& fresh = world.createNode("fresh");
  EXPECT_TRUE(old.gone());
  EXPECT_EQ(NodeRef(fresh).get(), &fresh);
  EXPECT_TRUE(NodeRef().gone());
}

TEST(WorldDestroy, ReparentedChildOfADestroyedNodeGoesToo) {
  World world;
  Node& a = world.createNode("a");
  Node& kept = world.createNode("kept");
  NodeRef moved = world.createNode("moved", &a).ref();
  a.destroy();
  // Destroying the parent has already doomed its child, so moving the child elsewhere within the
  // same frame does not save it. It must also leave the new parent's list of children, or that
  // list would name a node that no longer exists.
  moved->setParent(&kept);
  world.tick(kFrame);
  EXPECT_TRUE(moved.gone());
  EXPECT_EQ(kept.childCount(), 0u);
}

TEST(WorldInstantiate, OnCreateRunsOnceTheTreeIsBuilt) {
  World world;
  std::vector<std::string> j;
  struct NeedsSibling : Component {
    void onCreate() override { sawSibling = node().getComponent<Inert>() != nullptr; }
    bool sawSibling = false;
  };
  Node& parent = world.createNode("parent");
  parent.setPosition({1, 0, 0});
  Prefab prefab = [&](World& w) -> Node& {
    Node& root = w.createNode("clone");
    root.setLocalPosition({0, 2, 0});
    root.addComponent<NeedsSibling>();
    // Added after the component that looks for it. If instantiate() ran create hooks while the
    // prefab function was still building, that component would find no sibling.
    root.addComponent<Inert>();
    w.createNode("part", &root).addComponent<Recorder>(j, "part");
    return root;
  };
  Node& a = world.instantiate(prefab, &parent);
  Node& b = world.instantiate(prefab);
  EXPECT_TRUE(a.getComponent<NeedsSibling>()->sawSibling);
  EXPECT_EQ(a.parent(), &parent);
  EXPECT_EQ(a.position(), Vec3(1, 2, 0));  // the prefab's local values are kept under the parent
  EXPECT_NE(&a, &b);
  EXPECT_EQ(j, (std::vector<std::string>{"part:create", "part:create"}));
}

// Teardown journal for the services test: who went first.
std::vector<std::string> teardown;

TEST(WorldServices, MadeOnFirstUseAndOutliveEveryNode) {
  struct Registry {
    explicit Registry(World&) {}
    ~Registry() { teardown.push_back("registry"); }
    int members = 0;
  };
  struct Member : Component {
    void onCreate() override { ++world().service<Registry>().members; }
    // Uses the service while the world is being torn down, so services must outlive the nodes and
    // their components, and the node must still lead to its world from inside a component's
    // destructor.
    ~Member() override {
      teardown.push_back("member");
      --node().world().service<Registry>().members;
    }
  };
  // The journal lies outside the test because the classes above are local and cannot use the
  // test's own variables. It therefore has to be emptied here.
  teardown.clear();
  auto world = std::make_unique<World>();
  // Looking for a service does not make one. The first member's create hook does, and the second
  // finds the same one, which is why the count reaches 2.
  EXPECT_EQ(world->findService<Registry>(), nullptr);
  world->createNode("a").addComponent<Member>();
  world->createNode("b").addComponent<Member>();
  Registry& registry = world->service<Registry>();
  EXPECT_EQ(&registry, world->findService<Registry>());
  EXPECT_EQ(registry.members, 2);
  world.reset();
  EXPECT_EQ(teardown, (std::vector<std::string>{"member", "member", "registry"}));
}

struct RoutineOwner : Component {
  void run(const std::string& name, int steps) {
    // The closure holds its own countdown, hence mutable. With steps = 3 it logs three times and
    // returns true, true, then false, which ends the routine.
    startRoutine(name, [this, name, left = steps]() mutable {
      log.push_back(name);
      return --left > 0;
    });
  }
  std::vector<std::string> log;
};

TEST(Routines, FirstStepRunsAtOnceThenOncePerFrame) {
  World world;
  auto& owner = world.createNode("o").addComponent<RoutineOwner>();
  owner.run("walk", 3);
  EXPECT_EQ(owner.log.size(), 1u);  // inside the call
  EXPECT_TRUE(owner.isRoutineRunning("walk"));
  world.tick(kFrame);
  EXPECT_EQ(owner.log.size(), 2u);
  world.tick(kFrame);
  // The second tick ran the third and last step. This one shows that a finished routine is not
  // stepped again.
  world.tick(kFrame);
  EXPECT_EQ(owner.log.size(), 3u);
  EXPECT_FALSE(owner.isRoutineRunning("walk"));
  EXPECT_EQ(world.routineCount(), 0u);
}

TEST(Routines, StopByNameStopsEveryRoutineOfThatNameOnThatComponent) {
  World world;
  auto& owner = world.createNode("o").addComponent<RoutineOwner>();
  auto& other = world.createNode("p").addComponent<RoutineOwner>();
  owner.run("track", 100);
  // A second routine of the same name runs beside the first instead of replacing it, so the stop
  // below has two to end. The other component's routine of that name must go on.
  owner.run("track", 100);
  owner.run("blink", 100);
  other.run("track", 100);
  owner.log.clear();
  other.log.clear();
  owner.stopRoutine("track");
  world.tick(kFrame);
  EXPECT_EQ(owner.log, (std::vector<std::string>{"blink"}));
  EXPECT_EQ(other.log, (std::vector<std::string>{"track"}));
}

TEST(Routines, EndWithTheirNodeAndWhenItIsSwitchedOff) {
  World world;
  auto& a = world.createNode("a").addComponent<RoutineOwner>();
  auto& b = world.createNode("b").addComponent<RoutineOwner>();
  a.run("r", 100);
  b.run("r", 100);
  a.node().destroy();
  b.node().setActive(false);
  // The single entry in b's log is from the first step inside run(). Switching the node off drops
  // its routine for good rather than pausing it, so the count falls to 0 with steps still left.
  // From here on a refers to a component that is gone and must not be used.
  world.tick(kFrame);
  EXPECT_EQ(b.log.size(), 1u);
  EXPECT_EQ(world.routineCount(), 0u);
}

TEST(Routines, ARoutineStartedDuringResumeWaitsForTheNextFrame) {
  World world;
  auto& owner = world.createNode("o").addComponent<RoutineOwner>();
  int outerSteps = 0;
  owner.startRoutine("outer", [&] {
    // Starts a routine while the running ones are being stepped. It must not be stepped again in
    // the same pass, or its log would hold two entries after the first tick instead of one.
    if (++outerSteps == 2) owner.run("inner", 5);
    return outerSteps < 3;
  });
  world.tick(kFrame);  // outer step 2 starts inner, whose first step runs at once
  EXPECT_EQ(owner.log.size(), 1u);
  world.tick(kFrame);
  EXPECT_EQ(owner.log.size(), 2u);
}

}  // namespace
}  // namespace platform
