// Casting broadphase: Bullet's tree broadphase, with a cheaper search for convex casts.
//
// Contract
// - CastingBroadphase is a btDbvtBroadphase in every way but one: rayTest given cast bounds
//   (what btCollisionWorld::convexSweepTest passes, the cast shape's reach around its centre)
//   offers the callback the bodies whose tree boxes meet the box the whole cast covers (the
//   segment's bounds widened by the cast bounds), both trees in turn, in the order Bullet's walk
//   meets them. Every body Bullet's ray walk offers is among them, in the same order; the others
//   lie off the path. A convex cast hits only a body it comes to overlap, and a body lies inside
//   its box, so a cast's hits (and their order) are those it has with Bullet's walk.
// - rayTest without cast bounds (a plain ray) is Bullet's own.
// - It exists because Bullet's sweeps of fast bodies (a step's predictive contacts and its motion
//   clamping) test the ray against every box on their way; the box test costs a fraction of it.
// - Walking needs no allocation once the stack has grown to the trees' depth (room for 128 nodes
//   is taken when it is made).
#pragma once

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <LinearMath/btScalar.h>

#include <vector>

// The walk below reads the broadphase's two trees (m_sets) and meets leaves in the order Bullet
// 3.24's own tree walks meet them; sweeps and queries rely on that order.
static_assert(BT_BULLET_VERSION == 324, "casting_broadphase.h walks Bullet 3.24's trees");

namespace platform {

// Calls leaf(node) for every leaf of `tree` whose box meets `box`, in the order Bullet's own walks
// of a tree meet them: a node's second child before its first. Only nodes that meet the box are
// stacked, in the order a walk testing them as it takes them off would take them, so the leaves
// come out in that walk's order. `stack` is room to walk in (cleared first).
template <class Leaf>
void forEachLeafMeeting(const btDbvt& tree, const btDbvtVolume& box,
                        std::vector<const btDbvtNode*>& stack, Leaf&& leaf) {
  if (!tree.m_root || !Intersect(tree.m_root->volume, box)) return;
  stack.clear();
  stack.push_back(tree.m_root);
  while (!stack.empty()) {
    const btDbvtNode* node = stack.back();
    stack.pop_back();
    if (node->isinternal()) {
      if (Intersect(node->childs[0]->volume, box)) stack.push_back(node->childs[0]);
      if (Intersect(node->childs[1]->volume, box)) stack.push_back(node->childs[1]);
    } else {
      leaf(node);
    }
  }
}

class CastingBroadphase final : public btDbvtBroadphase {
 public:
  CastingBroadphase();
  void rayTest(const btVector3& from, const btVector3& to, btBroadphaseRayCallback& callback,
               const btVector3& castLo = btVector3(0, 0, 0),
               const btVector3& castHi = btVector3(0, 0, 0)) override;

 private:
  std::vector<const btDbvtNode*> stack_;
};

}  // namespace platform
