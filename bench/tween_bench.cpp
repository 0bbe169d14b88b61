// One frame of 10,000 endless yoyo tweens: 1,000 nodes (children of 100 fleets, so world
// setters walk a parent) with one tween of each of ten kinds.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/engine/world.h"

namespace {

using platform::LoopType;
using platform::Node;
using platform::Tween;
using platform::TweenManager;
using platform::Vec3;
using platform::World;

void BM_TweensAdvanceOneFrame(benchmark::State& state) {
  World world;
  TweenManager tweens;
  std::vector<float> gauges(1000, 0.0f);
  std::vector<Vec3> colours(1000, Vec3(0.0f));
  int index = 0;
  for (int f = 0; f < 100; ++f) {
    Node& fleet = world.createNode("fleet");
    fleet.setPosition({static_cast<float>(f), 0.0f, 0.0f});
    for (int s = 0; s < 10; ++s, ++index) {
      Node& n = world.createNode("ship", &fleet);
      // Staggered lengths, so the tweens turn round on different frames.
      const float d = 0.5f + 0.01f * static_cast<float>(index % 97);
      float& gauge = gauges[static_cast<size_t>(index)];
      Vec3& colour = colours[static_cast<size_t>(index)];
      const Tween all[] = {
          Tween::move(n, {1, 2, 3}, d),
          Tween::localMove(n, {-1, 0, 4}, d),
          Tween::moveY(n, 5.0f, d),
          Tween::localJump(n, {2, 0, 2}, 1.5f, 2, d),
          Tween::rotate(n, Vec3(0, 170, 0), d),
          Tween::localRotate(n, Vec3(20, 0, 10), d),
          Tween::scale(n, Vec3(2.0f), d),
          Tween::localScale(n, Vec3(0.5f), d),
          Tween::value([&gauge] { return gauge; }, [&gauge](float v) { gauge = v; }, 1.0f, d),
          Tween::value([&colour] { return colour; }, [&colour](Vec3 v) { colour = v; }, Vec3(1.0f),
                       d),
      };
      for (Tween t : all) tweens.play(t.loops(-1, LoopType::Yoyo));
    }
  }
  tweens.update(1.0f / 60.0f);  // start values read, storage settled
  for (auto _ : state) {
    tweens.update(1.0f / 60.0f);
    benchmark::ClobberMemory();
  }
  state.counters["tweens"] = static_cast<double>(tweens.activeCount());
}
BENCHMARK(BM_TweensAdvanceOneFrame);

}  // namespace
