// BroadphaseMover: moves a body's bounds in Bullet's broadphase (btDbvtBroadphase, Bullet 3.24)
// as its setAabb does, for less.
//
// Contract
// - setAabb(proxy, lo, hi) leaves every piece of state the broadphase and its pair cache keep
//   exactly as btDbvtBroadphase::setAabb(proxy, lo, hi, dispatcher) would: the body's leaf in its
//   tree (moved as the tree's update moves it, its remove and insert going from the fixed tree to
//   the moving one: the trees stay bit for bit Bullet's), its bounds and stage, the stage lists
//   (the body goes to the head of this pass's list), m_updates_call and m_updates_done,
//   m_needcleanup, m_newpairs (one per leaf met, whether its pair is kept or not: collide()'s
//   cleanup reads it) and the pair cache, whose addOverlappingPair is called for the same pairs,
//   with the same arguments, in the same order.
// - The leaf that moved out of its room in the tree is tested against both trees by walking
//   them in Bullet's order (fixed tree first; a node's second child before its first), so the
//   leaves are met in the order Bullet meets them.
// - filter.needBroadphaseCollision(other, moved) is asked first for each leaf met; a pair it
//   turns down never reaches the pair cache. It must turn down only pairs the cache's own filter
//   turns down too (the cache then drops them untouched); it is best the cache's filter itself,
//   of a final class, so the call is direct. Pairs it lets through are added as Bullet adds them.
// - Allocates nothing of its own once reserve() has been told the number of bodies (or the
//   trees have held that many since); the trees make and free nodes as Bullet's would.
//
// Why: most moves of the bodies on a moving ship stay within their leaf's room; Bullet's setAabb
// spends more on getting there than on the check. Its tree walk pays a virtual call, a stack
// resize and a pair of nodes per step, and a virtual call into the pair cache and another into
// the filter for each leaf met, where most pairs (figures next to figures) are turned down; and
// a leaf going back into the tree is steered down it one axis at a time.
#pragma once

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <new>
#include <vector>

namespace platform {

template <class Filter>
class BroadphaseMover {
 public:
  BroadphaseMover(btDbvtBroadphase& broadphase, const Filter& filter)
      : bp_(broadphase), filter_(filter) {}

  void reserve(int bodies) {
    if (static_cast<int>(stack_.size()) < bodies + 1) stack_.resize(bodies + 1);
  }

  // Out of line: inlined, it costs its callers' loops more than the call does.
  __attribute__((noinline)) void setAabb(btBroadphaseProxy* body, const btVector3& lo,
                                         const btVector3& hi) {
    auto* proxy = static_cast<btDbvtProxy*>(body);
    if (proxy->stage != btDbvtBroadphase::STAGECOUNT && holds(proxy->leaf->volume, lo, hi)) {
      // Most moves: the leaf's room in the tree still holds the bounds. Bullet counts the call
      // and leaves the tree as it is.
      ++bp_.m_updates_call;
      place(proxy, lo, hi);
    } else {
      move(proxy, lo, hi);
    }
  }

 private:
  // Bullet's Intersect(room, box) && room.Contain(box), the first in the form Bullet's build
  // chose (the SSE form where Bullet uses SSE), the second in its only form (a NaN is held by
  // nothing).
  static bool holds(const btDbvtVolume& room, const btVector3& lo, const btVector3& hi) {
#if defined(__SSE2__)
    const __m128 mi = _mm_loadu_ps(room.Mins()), mx = _mm_loadu_ps(room.Maxs());
    const __m128 l = _mm_loadu_ps(lo), h = _mm_loadu_ps(hi);
    const int contains = _mm_movemask_ps(_mm_and_ps(_mm_cmple_ps(mi, l), _mm_cmple_ps(h, mx)));
#if defined(BT_USE_SSE)
    const int apart = _mm_movemask_ps(_mm_or_ps(_mm_cmplt_ps(h, mi), _mm_cmplt_ps(mx, l)));
    return (apart & 7) == 0 && (contains & 7) == 7;
#else
    const int meets = _mm_movemask_ps(_mm_and_ps(_mm_cmple_ps(mi, h), _mm_cmple_ps(l, mx)));
    return (meets & contains & 7) == 7;
#endif
#else
    const btDbvtVolume box = btDbvtVolume::FromMM(lo, hi);
    return Intersect(room, box) && room.Contain(box);
#endif
  }

  // The body's new bounds and stage, and the body to the head of this pass's list.
  void place(btDbvtProxy* proxy, const btVector3& lo, const btVector3& hi) {
    btDbvtProxy*& from = bp_.m_stageRoots[proxy->stage];
    if (proxy->links[0]) {
      proxy->links[0]->links[1] = proxy->links[1];
    } else {
      from = proxy->links[1];
    }
    if (proxy->links[1]) proxy->links[1]->links[0] = proxy->links[0];
    proxy->m_aabbMin = lo;
    proxy->m_aabbMax = hi;
    proxy->stage = bp_.m_stageCurrent;
    btDbvtProxy*& to = bp_.m_stageRoots[bp_.m_stageCurrent];
    proxy->links[0] = nullptr;
    proxy->links[1] = to;
    if (to) to->links[0] = proxy;
    to = proxy;
  }

  // The rest of setAabb, as Bullet has it: the leaf moves in or between the trees, and if it
  // moved, it is tested against both.
  __attribute__((noinline)) void move(btDbvtProxy* proxy, const btVector3& lo,
                                      const btVector3& hi) {
    ATTRIBUTE_ALIGNED16(btDbvtVolume) aabb = btDbvtVolume::FromMM(lo, hi);
    bool docollide = false;
    if (proxy->stage == btDbvtBroadphase::STAGECOUNT) {
      // From the fixed tree back to the moving one.
      bp_.m_sets[1].remove(proxy->leaf);
      proxy->leaf = bp_.m_sets[0].insert(aabb, proxy);
      docollide = true;
    } else {
      ++bp_.m_updates_call;
      if (Intersect(proxy->leaf->volume, aabb)) {
        // Moving.
        const btVector3 delta = lo - proxy->m_aabbMin;
        btVector3 velocity(((proxy->m_aabbMax - proxy->m_aabbMin) / 2) * bp_.m_prediction);
        if (delta[0] < 0) velocity[0] = -velocity[0];
        if (delta[1] < 0) velocity[1] = -velocity[1];
        if (delta[2] < 0) velocity[2] = -velocity[2];
        // btDbvt::update(leaf, aabb, velocity, margin).
        if (!proxy->leaf->volume.Contain(aabb)) {
          aabb.Expand(btVector3(gDbvtMargin, gDbvtMargin, gDbvtMargin));
          aabb.SignedExpand(velocity);
          reinsert(bp_.m_sets[0], proxy->leaf, aabb);
          ++bp_.m_updates_done;
          docollide = true;
        }
      } else {
        // Teleporting.
        reinsert(bp_.m_sets[0], proxy->leaf, aabb);
        ++bp_.m_updates_done;
        docollide = true;
      }
    }
    place(proxy, lo, hi);
    if (docollide) {
      bp_.m_needcleanup = true;
      if (!bp_.m_deferedcollide) {
        reserve(bp_.m_sets[0].m_leaves + bp_.m_sets[1].m_leaves);
        collide(bp_.m_sets[1].m_root, proxy);
        collide(bp_.m_sets[0].m_root, proxy);
      }
    }
  }

  // btDbvt::update(leaf, volume): the leaf out of its tree and back in, its neighbours' boxes
  // refitted on the way, as Bullet's removeleaf and insertleaf do it. With the tree's look-ahead
  // (m_lkhd) at Bullet's -1, the leaf goes back in from the root.
  static void reinsert(btDbvt& tree, btDbvtNode* leaf, const btDbvtVolume& volume) {
    btDbvtNode* root = nullptr;
    if (leaf == tree.m_root) {
      tree.m_root = nullptr;
    } else {
      btDbvtNode* parent = leaf->parent;
      btDbvtNode* prev = parent->parent;
      btDbvtNode* sibling = parent->childs[1 - indexOf(leaf)];
      if (prev) {
        prev->childs[indexOf(parent)] = sibling;
        sibling->parent = prev;
        dropNode(tree, parent);
        while (prev) {
          const btDbvtVolume before = prev->volume;
          Merge(prev->childs[0]->volume, prev->childs[1]->volume, prev->volume);
          if (!changed(before, prev->volume)) break;
          prev = prev->parent;
        }
        root = prev ? prev : tree.m_root;
      } else {
        tree.m_root = sibling;
        sibling->parent = nullptr;
        dropNode(tree, parent);
        root = tree.m_root;
      }
    }
    if (root) {
      if (tree.m_lkhd >= 0) {
        for (int i = 0; i < tree.m_lkhd && root->parent; ++i) root = root->parent;
      } else {
        root = tree.m_root;
      }
    }
    leaf->volume = volume;
    // insertleaf
    if (!tree.m_root) {
      tree.m_root = leaf;
      leaf->parent = nullptr;
      return;
    }
    if (!root->isleaf()) {
      const Centre centre(leaf->volume);
      do {
        root = root->childs[centre.select(root->childs[0]->volume, root->childs[1]->volume)];
      } while (!root->isleaf());
    }
    btDbvtNode* prev = root->parent;
    btDbvtNode* node = newNode(tree, prev);
    Merge(leaf->volume, root->volume, node->volume);
    if (prev) {
      prev->childs[indexOf(root)] = node;
      node->childs[0] = root;
      root->parent = node;
      node->childs[1] = leaf;
      leaf->parent = node;
      do {
        if (prev->volume.Contain(node->volume)) break;
        Merge(prev->childs[0]->volume, prev->childs[1]->volume, prev->volume);
        node = prev;
      } while ((prev = node->parent) != nullptr);
    } else {
      node->childs[0] = root;
      root->parent = node;
      node->childs[1] = leaf;
      leaf->parent = node;
      tree.m_root = node;
    }
  }

  static int indexOf(const btDbvtNode* node) { return node->parent->childs[1] == node; }

  // The tree keeps one freed node for the next it makes, as Bullet's deletenode and createnode.
  static void dropNode(btDbvt& tree, btDbvtNode* node) {
    btAlignedFree(tree.m_free);
    tree.m_free = node;
  }
  static btDbvtNode* newNode(btDbvt& tree, btDbvtNode* parent) {
    btDbvtNode* node;
    if (tree.m_free) {
      node = tree.m_free;
      tree.m_free = nullptr;
    } else {
      node = new (btAlignedAlloc(sizeof(btDbvtNode), 16)) btDbvtNode();
    }
    node->parent = parent;
    node->data = nullptr;
    node->childs[1] = nullptr;
    return node;
  }

  // Bullet's NotEqual of two boxes.
  static bool changed(const btDbvtVolume& a, const btDbvtVolume& b) {
#if defined(__SSE2__)
    const __m128 mi = _mm_cmpneq_ps(_mm_loadu_ps(a.Mins()), _mm_loadu_ps(b.Mins()));
    const __m128 mx = _mm_cmpneq_ps(_mm_loadu_ps(a.Maxs()), _mm_loadu_ps(b.Maxs()));
    return (_mm_movemask_ps(_mm_or_ps(mi, mx)) & 7) != 0;
#else
    return NotEqual(a, b);
#endif
  }

  // Bullet's Select(o, a, b), the child whose box's centre is nearer o's, with o's kept at hand.
  // Its generic form sums the distances' axes as |x| + |y| + |z|, from the left.
  struct Centre {
#if defined(__SSE2__) && !defined(BT_USE_SSE)
    explicit Centre(const btDbvtVolume& o)
        : twice(_mm_add_ps(_mm_loadu_ps(o.Mins()), _mm_loadu_ps(o.Maxs()))) {}
    float proximity(const btDbvtVolume& v) const {
      const __m128 d =
          _mm_sub_ps(twice, _mm_add_ps(_mm_loadu_ps(v.Mins()), _mm_loadu_ps(v.Maxs())));
      const __m128 a = _mm_and_ps(d, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff)));
      return _mm_cvtss_f32(_mm_add_ss(_mm_add_ss(a, _mm_shuffle_ps(a, a, 1)), _mm_movehl_ps(a, a)));
    }
    int select(const btDbvtVolume& a, const btDbvtVolume& b) const {
      return proximity(a) < proximity(b) ? 0 : 1;
    }
    __m128 twice;
#else
    explicit Centre(const btDbvtVolume& o) : o(o) {}
    int select(const btDbvtVolume& a, const btDbvtVolume& b) const { return Select(o, a, b); }
    const btDbvtVolume& o;
#endif
  };

  // Bullet's Intersect of a tree node's box with the moved leaf's (in the form Bullet's build
  // chose), with the leaf's box kept at hand.
  struct Box {
#if defined(__SSE2__)
    explicit Box(const btDbvtVolume& v) : mi(_mm_loadu_ps(v.Mins())), mx(_mm_loadu_ps(v.Maxs())) {}
    bool meets(const btDbvtNode* n) const {
      const __m128 nmi = _mm_loadu_ps(n->volume.Mins());
      const __m128 nmx = _mm_loadu_ps(n->volume.Maxs());
#if defined(BT_USE_SSE)
      // Apart on an axis where one box ends before the other begins.
      return (_mm_movemask_ps(_mm_or_ps(_mm_cmplt_ps(mx, nmi), _mm_cmplt_ps(nmx, mi))) & 7) == 0;
#else
      // Every axis overlapping, each compare as the generic form makes it (a NaN overlaps
      // nothing).
      return (_mm_movemask_ps(_mm_and_ps(_mm_cmple_ps(nmi, mx), _mm_cmple_ps(mi, nmx))) & 7) == 7;
#endif
    }
    __m128 mi, mx;
#else
    explicit Box(const btDbvtVolume& v) : volume(v) {}
    bool meets(const btDbvtNode* n) const { return Intersect(n->volume, volume); }
    btDbvtVolume volume;
#endif
  };

  // btDbvt::collideTTpersistentStack(root, leaf) with btDbvtTreeCollider: the same leaves met in
  // the same order. Each node's children are tested as it is opened, the second child is
  // opened at once and the first waits on the stack, which is as Bullet orders them. Bullet
  // skips the moved leaf itself without a test; here it may be tested and is then skipped.
  void collide(const btDbvtNode* root, btDbvtProxy* proxy) {
    const btDbvtNode* leaf = proxy->leaf;
    if (!root || root == leaf) return;
    const Box box(leaf->volume);
    if (!box.meets(root)) return;
    const btDbvtNode** stack = stack_.data();
    int depth = 0;
    const btDbvtNode* a = root;
    for (;;) {
      if (a->isinternal()) {
        const btDbvtNode* c0 = a->childs[0];
        const btDbvtNode* c1 = a->childs[1];
        const bool meets0 = box.meets(c0);
        const bool meets1 = box.meets(c1);
        if (meets1) {
          if (meets0) stack[depth++] = c0;
          a = c1;
          continue;
        }
        if (meets0) {
          a = c0;
          continue;
        }
      } else if (a != leaf) {
        auto* other = static_cast<btDbvtProxy*>(a->data);
        if (filter_.needBroadphaseCollision(other, proxy))
          bp_.m_paircache->addOverlappingPair(other, proxy);
        ++bp_.m_newpairs;
      }
      if (depth == 0) return;
      a = stack[--depth];
    }
  }

  btDbvtBroadphase& bp_;
  const Filter& filter_;
  // Deep enough for any tree of the bodies: a walk keeps at most one node a level.
  std::vector<const btDbvtNode*> stack_;
};

}  // namespace platform
