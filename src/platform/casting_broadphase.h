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

#include <vector>

namespace platform {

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
