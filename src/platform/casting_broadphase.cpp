#include "platform/casting_broadphase.h"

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
  for (const btDbvt& tree : m_sets) {
    if (!tree.m_root || !Intersect(tree.m_root->volume, box)) continue;
    // Children are stacked first then second, as Bullet's walk stacks them, so the second is
    // taken first and the bodies come in its order.
    stack_.clear();
    stack_.push_back(tree.m_root);
    while (!stack_.empty()) {
      const btDbvtNode* node = stack_.back();
      stack_.pop_back();
      if (node->isinternal()) {
        if (Intersect(node->childs[0]->volume, box)) stack_.push_back(node->childs[0]);
        if (Intersect(node->childs[1]->volume, box)) stack_.push_back(node->childs[1]);
      } else {
        callback.process(static_cast<const btBroadphaseProxy*>(node->data));
      }
    }
  }
}

}  // namespace platform
