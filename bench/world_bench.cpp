// One frame of a world of 1,000 nodes: every node has a component with a frame hook that moves
// it, and one in ten also searches its subtree, as the game's supervisors do.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/engine/world.h"

namespace {

using platform::Component;
using platform::Node;
using platform::Vec3;
using platform::World;

struct Drifter : Component {
  void onFrame() override {
    node().setLocalPosition(node().localPosition() + Vec3(0.01f, 0.0f, 0.0f));
  }
};

struct Searcher : Component {
  void onFrame() override { node().findComponents(found); }
  std::vector<Drifter*> found;
};

struct Inert : Component {};

void BM_WorldTick1000Nodes(benchmark::State& state) {
  World world;
  // 100 groups of a parent and nine children, like ships with their soldiers.
  for (int g = 0; g < 100; ++g) {
    Node& parent = world.createNode("group");
    parent.addComponent<Drifter>();
    parent.addComponent<Searcher>();
    for (int c = 0; c < 9; ++c) {
      Node& child = world.createNode("member", &parent);
      child.addComponent<Drifter>();
      child.addComponent<Inert>();
    }
  }
  world.tick(1.0f / 60.0f);  // onBegin for everyone
  for (auto _ : state) world.tick(1.0f / 60.0f);
  state.counters["nodes"] = static_cast<double>(world.nodeCount());
}
BENCHMARK(BM_WorldTick1000Nodes);

void BM_DestroyAndRespawn100Nodes(benchmark::State& state) {
  World world;
  for (int i = 0; i < 900; ++i) world.createNode("static").addComponent<Drifter>();
  std::vector<Node*> batch;
  for (auto _ : state) {
    batch.clear();
    for (int i = 0; i < 100; ++i) {
      Node& n = world.createNode("shot");
      n.addComponent<Drifter>();
      batch.push_back(&n);
    }
    world.tick(1.0f / 60.0f);
    for (Node* n : batch) n->destroy();
    world.tick(1.0f / 60.0f);
  }
}
BENCHMARK(BM_DestroyAndRespawn100Nodes);

}  // namespace
