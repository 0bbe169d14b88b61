// Bullet's memory: free lists kept by size, so that a steady frame never reaches malloc.
//
// Contract
// - BlockPool hands out blocks aligned to 16 bytes (or to any larger power of two asked for).
//   Sizes up to `largestKept` are rounded up to 16 and carved from slabs the pool owns; a
//   released block goes on its size's free list and is handed out again, last in first out.
//   Larger blocks, and blocks aligned to more than 16, come from aligned_alloc and go back to
//   free when released.
// - release(block) gives back a block of this pool and answers true; any other address (a block
//   of another allocator, or nullptr) is left untouched and not read, and it answers false. The
//   pool tells its own blocks by the address ranges of its slabs and the addresses of its large
//   blocks, never by anything stored next to a block.
// - stock(size, count) sees that `count` blocks of that size are free, so that the next
//   allocations of it reach no malloc. Slabs are kept until the pool is destroyed, which frees
//   every block it ever handed out.
// - Not thread-safe: Bullet runs on the game's one thread.
//
// The pool Bullet allocates from (install(), made by the first PhysicsWorld) serves every
// btAlignedAlloc from then on. A block Bullet's own allocator made before that is handed back to
// Bullet's own allocator when freed. It is not installed under AddressSanitizer, which should
// see Bullet's memory as it is; the tests call BlockPool and releaseBlock directly there too.
//
// Why: a battle switches bodies between kinematic and dynamic and adds and drops them all the
// time, and each time Bullet frees and allocates its records of them (broadphase proxies and
// leaves, shapes, contact records); kept by size, those blocks are used again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::bullet_memory {

class BlockPool {
 public:
  static constexpr size_t kGrain = 16;

  explicit BlockPool(size_t largestKept);
  ~BlockPool();
  BlockPool(const BlockPool&) = delete;
  BlockPool& operator=(const BlockPool&) = delete;

  /// nullptr only when the system is out of memory, or for an alignment that is not a power of
  /// two.
  void* allocate(size_t size, size_t alignment = kGrain);
  /// True when the block was this pool's (it is free now); false, untouched, otherwise.
  bool release(void* block);
  bool owns(const void* block) const;
  void stock(size_t size, size_t count);

  /// Free blocks kept for `size` (0 for sizes the pool does not keep).
  size_t freeCount(size_t size) const;
  size_t slabCount() const { return slabs_.size(); }
  size_t largeCount() const { return large_.size(); }
  size_t largestKept() const { return (classes_.size() - 1) * kGrain; }

 private:
  struct Slab {
    char* begin;
    char* end;
    uint32_t sizeClass;
  };
  struct FreeList {
    void* head = nullptr;
    size_t count = 0;
  };

  static size_t classOf(size_t size) { return (size + kGrain - 1) / kGrain; }
  bool addSlab(size_t sizeClass, size_t blocks);
  const Slab* slabOf(const void* block) const;

  std::vector<FreeList> classes_;  // by size class; 0 is never used
  std::vector<Slab> slabs_;        // sorted by address
  std::vector<void*> large_;       // sorted by address
};

/// Puts the pool behind btAlignedAlloc (not under AddressSanitizer). Idempotent.
void install();
bool installed();
/// The process's pool (made on first use, never destroyed: Bullet may free into it late).
BlockPool& pool();
/// What btAlignedAlloc and btAlignedFree call once installed; callable directly.
void* allocateBlock(size_t size, int alignment);
void releaseBlock(void* block);
/// Sets aside what Bullet allocates for `bodies` bodies as they first enter the world: the
/// body, its shape, its broadphase proxy and up to two tree nodes. Nothing unless installed.
void stockBodies(size_t bodies);

}  // namespace platform::bullet_memory
