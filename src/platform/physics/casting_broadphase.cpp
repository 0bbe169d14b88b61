#include "platform/physics/casting_broadphase.h"

namespace platform {

CastingBroadphase::CastingBroadphase() { stack_.reserve(btDbvt::DOUBLE_STACKSIZE); }

void CastingBroadphase::rayTest(const btVector3& from, const btVector3& to,
                                btBroadphaseRayCallback& callback, const btVector3& castLo,
                                const btVector3& castHi) {
  if (castLo.isZero() && castHi.isZero()) {
    btDbvtBroadphase::rayTest(from, to, callback, castLo, castHi);
    return;
  }
  // Bullet's walk tests the ray against each node's box widened by the cast bounds: a point of
  // the segment in that widened box is a place where the cast's box meets the node's, and the
  // cast's box there lies inside this one, so this box meets every node Bullet's walk enters.
  btVector3 lo = from, hi = from;
  lo.setMin(to);
  hi.setMax(to);
  const btDbvtVolume box = btDbvtVolume::FromMM(lo + castLo, hi + castHi);
  for (const btDbvt& tree : m_sets)
    forEachLeafMeeting(tree, box, stack_, [&callback](const btDbvtNode* leaf) {
      callback.process(static_cast<const btBroadphaseProxy*>(leaf->data));
    });
}

}  // namespace platform
