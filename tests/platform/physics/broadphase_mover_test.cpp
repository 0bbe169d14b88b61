#include "platform/physics/broadphase_mover.h"

#include <gtest/gtest.h>

#include <btBulletCollisionCommon.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace platform {
namespace {

// Turns down the pairs of two even bodies, as the game's filter turns down figures meeting
// figures.
struct EvenApart final : btOverlapFilterCallback {
  bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override {
    if (a->m_uniqueId % 2 == 0 && b->m_uniqueId % 2 == 0) {
      ++turnedDown;
      return false;
    }
    return true;
  }
  mutable int turnedDown = 0;
};

// Everything a broadphase keeps that decides what it reports, in a form two broadphases can be
// compared by: floats by their bits, bodies by their ids.
struct State {
  std::vector<std::pair<int, int>> pairs;  // in the pair cache's order
  std::vector<std::vector<int>> stages;
  std::vector<std::vector<uint32_t>> trees;
  std::vector<uint32_t> bodies;  // each body's bounds and stage
  std::vector<int> counters;
  bool operator==(const State&) const = default;
};

void pushVector(std::vector<uint32_t>& out, const btVector3& v) {
  for (int i = 0; i < 3; ++i) out.push_back(std::bit_cast<uint32_t>(v[i]));
}

void dumpTree(const btDbvtNode* n, std::vector<uint32_t>& out) {
  if (!n) return;
  pushVector(out, n->volume.Mins());
  pushVector(out, n->volume.Maxs());
  if (n->isleaf()) {
    out.push_back(static_cast<uint32_t>(static_cast<btDbvtProxy*>(n->data)->m_uniqueId));
    return;
  }
  out.push_back(UINT32_MAX);
  dumpTree(n->childs[0], out);
  dumpTree(n->childs[1], out);
}

using Boxes = std::vector<std::pair<btVector3, btVector3>>;

Boxes scattered(int bodies) {
  Boxes boxes;
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> at(0.0f, 3.0f);
  for (int i = 0; i < bodies; ++i) {
    const btVector3 lo(at(rng), at(rng), at(rng) / 4);
    boxes.emplace_back(lo, lo + btVector3(0.6f, 0.8f, 0.5f));
  }
  return boxes;
}

struct Broadphase {
  explicit Broadphase(const Boxes& boxes) {
    bp.getOverlappingPairCache()->setOverlapFilterCallback(&filter);
    bp.m_prediction = 0.5f;
    for (const auto& [lo, hi] : boxes)
      proxies.push_back(bp.createProxy(lo, hi, 0, nullptr, -1, -1, &dispatcher));
  }
  ~Broadphase() {
    for (btBroadphaseProxy* p : proxies) bp.destroyProxy(p, &dispatcher);
  }
  State state() const {
    State s;
    const btBroadphasePairArray& pairs =
        const_cast<btDbvtBroadphase&>(bp).getOverlappingPairCache()->getOverlappingPairArray();
    for (int i = 0; i < pairs.size(); ++i)
      s.pairs.emplace_back(pairs[i].m_pProxy0->m_uniqueId, pairs[i].m_pProxy1->m_uniqueId);
    for (const btDbvtProxy* p : bp.m_stageRoots) {
      s.stages.emplace_back();
      for (; p; p = p->links[1]) s.stages.back().push_back(p->m_uniqueId);
    }
    for (const btDbvt& tree : bp.m_sets) {
      s.trees.emplace_back();
      dumpTree(tree.m_root, s.trees.back());
    }
    for (const btBroadphaseProxy* p : proxies) {
      pushVector(s.bodies, p->m_aabbMin);
      pushVector(s.bodies, p->m_aabbMax);
      s.bodies.push_back(static_cast<uint32_t>(static_cast<const btDbvtProxy*>(p)->stage));
    }
    s.counters = {bp.m_newpairs,
                  static_cast<int>(bp.m_needcleanup),
                  static_cast<int>(bp.m_updates_call),
                  static_cast<int>(bp.m_updates_done),
                  bp.m_stageCurrent,
                  bp.m_fixedleft,
                  bp.m_cid,
                  bp.m_pid};
    return s;
  }

  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase bp;
  EvenApart filter;
  std::vector<btBroadphaseProxy*> proxies;
};

// One broadphase moved by Bullet's setAabb, its twin by the mover, through the same seeded run
// of moves: nudges within the leaf's room, moves out of it, teleports, resizes, unchanged
// bounds, and bodies left alone long enough to go to the fixed tree and then woken; the
// broadphase's own pass between every few moves. After each move the two must be the same.
TEST(BroadphaseMoverTest, EveryMoveLeavesTheBroadphaseAsBulletsSetAabbDoes) {
  constexpr int kBodies = 40;
  Broadphase bullet(scattered(kBodies));
  Broadphase ours(scattered(kBodies));
  BroadphaseMover<EvenApart> mover(ours.bp, ours.filter);
  ASSERT_EQ(bullet.state(), ours.state());

  std::mt19937 rng(1);
  std::uniform_int_distribution<int> kind(0, 9);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  int woken = 0, teleports = 0;
  unsigned updates = 0;  // leaves moved in the tree (the broadphase's pass clears its count)
  for (int move = 0; move < 4000; ++move) {
    // A few bodies move all the time, the rest now and then.
    const int body =
        kind(rng) < 7 ? static_cast<int>(rng() % 8) : static_cast<int>(rng() % kBodies);
    auto* proxy = static_cast<btDbvtProxy*>(bullet.proxies[body]);
    if (proxy->stage == btDbvtBroadphase::STAGECOUNT) ++woken;
    btVector3 lo = proxy->m_aabbMin, hi = proxy->m_aabbMax;
    const btVector3 shift(unit(rng), unit(rng), unit(rng));
    switch (kind(rng)) {
      case 0:  // unchanged
        break;
      case 1:  // teleport
        lo = btVector3(1.5f, 1.5f, 0.4f) + shift * 1.5f;
        hi = lo + btVector3(0.6f, 0.8f, 0.5f);
        ++teleports;
        break;
      case 2:  // grows or shrinks
        hi += shift * 0.2f;
        hi.setMax(lo);
        break;
      case 3:
      case 4:  // out of its room
        lo += shift * 0.4f;
        hi += shift * 0.4f;
        break;
      default:  // within its room
        lo += shift * 0.01f;
        hi += shift * 0.01f;
        break;
    }
    bullet.bp.setAabb(bullet.proxies[body], lo, hi, &bullet.dispatcher);
    mover.setAabb(ours.proxies[body], lo, hi);
    ASSERT_EQ(bullet.state(), ours.state()) << "after move " << move << " of body " << body;
    if (move % 16 == 15) {
      updates += bullet.bp.m_updates_done;
      bullet.bp.calculateOverlappingPairs(&bullet.dispatcher);
      ours.bp.calculateOverlappingPairs(&ours.dispatcher);
      ASSERT_EQ(bullet.state(), ours.state()) << "after the pass following move " << move;
    }
  }
  // The run went through every path.
  EXPECT_GT(woken, 20);
  EXPECT_GT(teleports, 100);
  EXPECT_GT(updates, 1000u);
  EXPECT_GT(bullet.filter.turnedDown, 1000);
  EXPECT_GT(bullet.bp.getOverlappingPairCache()->getNumOverlappingPairs(), 10);
}

// A leaf back in the tree goes down to the child whose centre is nearer, by distances summed
// over the axes as Bullet sums them: x first, the first body is nearer (its y and z are lost to
// rounding beside x); z first, the two would tie and the leaf would go beside the second.
TEST(BroadphaseMoverTest, AMovedLeafGoesBackInBesideTheBodyBulletsTreePutsItBeside) {
  const Boxes boxes = {
      {btVector3(5e7f, 1.5f, 1.5f), btVector3(5e7f, 1.5f, 1.5f)},
      {btVector3(50000004.0f, 0, 0), btVector3(50000004.0f, 0, 0)},
      {btVector3(-1000, -1000, -1000), btVector3(-999, -999, -999)},
  };
  Broadphase bullet(boxes);
  Broadphase ours(boxes);
  BroadphaseMover<EvenApart> mover(ours.bp, ours.filter);
  const btVector3 origin(0, 0, 0);
  bullet.bp.setAabb(bullet.proxies[2], origin, origin, &bullet.dispatcher);
  mover.setAabb(ours.proxies[2], origin, origin);
  EXPECT_EQ(bullet.state(), ours.state());
}

}  // namespace
}  // namespace platform
