#include "platform/physics/bullet_memory.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iterator>

// Handing a foreign block back relies on Bullet restoring its own allocator when given null
// hooks, as 3.24 does.
static_assert(BT_BULLET_VERSION == 324, "bullet_memory.cpp is written against Bullet 3.24");

namespace platform::bullet_memory {

namespace {

// A slab holds at least this much, so that the free lists grow in few steps.
constexpr size_t kSlabBytes = 16 * 1024;

bool isPowerOfTwo(size_t n) { return n != 0 && (n & (n - 1)) == 0; }

}  // namespace

BlockPool::BlockPool(size_t largestKept) : classes_(classOf(largestKept) + 1) {}

BlockPool::~BlockPool() {
  for (const Slab& slab : slabs_) std::free(slab.begin);
  for (void* block : large_) std::free(block);
}

bool BlockPool::addSlab(size_t sizeClass, size_t blocks) {
  const size_t blockBytes = sizeClass * kGrain;
  blocks = std::max(blocks, kSlabBytes / blockBytes);
  auto* begin = static_cast<char*>(std::aligned_alloc(kGrain, blocks * blockBytes));
  if (!begin) return false;
  const Slab slab{begin, begin + blocks * blockBytes, static_cast<uint32_t>(sizeClass)};
  slabs_.insert(
      std::upper_bound(slabs_.begin(), slabs_.end(), begin,
                       [](const char* at, const Slab& s) { return std::less<>()(at, s.begin); }),
      slab);
  // Threaded onto the list so that the slab is handed out from its start.
  FreeList& list = classes_[sizeClass];
  for (size_t i = blocks; i-- > 0;) {
    void* block = begin + i * blockBytes;
    *static_cast<void**>(block) = list.head;
    list.head = block;
  }
  list.count += blocks;
  return true;
}

const BlockPool::Slab* BlockPool::slabOf(const void* block) const {
  const auto* at = static_cast<const char*>(block);
  auto it = std::upper_bound(slabs_.begin(), slabs_.end(), at, [](const char* a, const Slab& s) {
    return std::less<>()(a, s.begin);
  });
  if (it == slabs_.begin()) return nullptr;
  --it;
  return std::less<>()(at, it->end) ? &*it : nullptr;
}

void* BlockPool::allocate(size_t size, size_t alignment) {
  if (!isPowerOfTwo(alignment)) return nullptr;
  const size_t sizeClass = classOf(std::max<size_t>(size, 1));
  if (sizeClass < classes_.size() && alignment <= kGrain) {
    FreeList& list = classes_[sizeClass];
    if (!list.head && !addSlab(sizeClass, 1)) return nullptr;
    void* block = list.head;
    list.head = *static_cast<void**>(block);
    --list.count;
    return block;
  }
  const size_t align = std::max(kGrain, alignment);
  void* block = std::aligned_alloc(align, (std::max<size_t>(size, 1) + align - 1) / align * align);
  if (!block) return nullptr;
  large_.insert(std::upper_bound(large_.begin(), large_.end(), block, std::less<>()), block);
  return block;
}

bool BlockPool::release(void* block) {
  if (!block) return false;
  if (const Slab* slab = slabOf(block)) {
    FreeList& list = classes_[slab->sizeClass];
    *static_cast<void**>(block) = list.head;
    list.head = block;
    ++list.count;
    return true;
  }
  auto it = std::lower_bound(large_.begin(), large_.end(), block, std::less<>());
  if (it == large_.end() || *it != block) return false;
  large_.erase(it);
  std::free(block);
  return true;
}

bool BlockPool::owns(const void* block) const {
  if (!block) return false;
  if (slabOf(block)) return true;
  return std::binary_search(large_.begin(), large_.end(), const_cast<void*>(block), std::less<>());
}

void BlockPool::stock(size_t size, size_t count) {
  const size_t sizeClass = classOf(std::max<size_t>(size, 1));
  if (sizeClass >= classes_.size()) return;
  const FreeList& list = classes_[sizeClass];
  if (list.count < count) addSlab(sizeClass, count - list.count);
}

size_t BlockPool::freeCount(size_t size) const {
  const size_t sizeClass = classOf(std::max<size_t>(size, 1));
  return sizeClass < classes_.size() ? classes_[sizeClass].count : 0;
}

namespace {

bool gInstalled = false;

}  // namespace

BlockPool& pool() {
  // Bodies, with room to spare, and every smaller record of Bullet's.
  static BlockPool* const kPool = new BlockPool(std::max<size_t>(512, sizeof(btRigidBody)));
  return *kPool;
}

void* allocateBlock(size_t size, int alignment) {
  return pool().allocate(size, static_cast<size_t>(std::max(alignment, 1)));
}

void releaseBlock(void* block) {
  if (!block || pool().release(block)) return;
  // Made by Bullet's own allocator before the pool was put in: only that allocator knows how it
  // laid the block out, so the block goes back to it.
  btAlignedAllocSetCustomAligned(nullptr, nullptr);
  btAlignedFree(block);
  if (gInstalled) btAlignedAllocSetCustomAligned(allocateBlock, releaseBlock);
}

void install() {
#if !defined(__SANITIZE_ADDRESS__)
  if (gInstalled) return;
  pool();
  btAlignedAllocSetCustomAligned(allocateBlock, releaseBlock);
  gInstalled = true;
#endif
}

bool installed() { return gInstalled; }

void stockBodies(size_t bodies) {
  if (!gInstalled) return;
  const size_t sizes[] = {sizeof(btRigidBody),    sizeof(btSphereShape), sizeof(btBoxShape),
                          sizeof(btCapsuleShape), sizeof(btDbvtProxy),   sizeof(btDbvtNode),
                          sizeof(btDbvtNode)};
  // Sizes that round to one class share its stock (no list of them: a collider being made
  // allocates nothing here).
  constexpr size_t kGrain = BlockPool::kGrain;
  for (size_t i = 0; i < std::size(sizes); ++i) {
    const size_t rounded = (sizes[i] + kGrain - 1) / kGrain;
    bool seen = false;
    size_t perBody = 0;
    for (size_t j = 0; j < std::size(sizes); ++j) {
      if ((sizes[j] + kGrain - 1) / kGrain != rounded) continue;
      seen = seen || j < i;
      ++perBody;
    }
    if (!seen) pool().stock(rounded * kGrain, perBody * bodies);
  }
}

}  // namespace platform::bullet_memory
