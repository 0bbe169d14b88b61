// The pool behind Bullet's memory, called directly, so that AddressSanitizer and UBSan see every
// block it hands out and takes back (it is not installed behind Bullet under them).
#include "platform/physics/bullet_memory.h"

#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

namespace platform::bullet_memory {
namespace {

constexpr size_t kKept = 512;

bool alignedTo(const void* p, size_t alignment) {
  return reinterpret_cast<uintptr_t>(p) % alignment == 0;
}

struct SizeCase {
  size_t size;
  size_t alignment;
  bool large;  // past what the pool keeps on its lists
};

class BlockPoolSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(BlockPoolSizes, BlocksAreAlignedWritableAndGoBackToThePool) {
  const SizeCase c = GetParam();
  BlockPool pool(kKept);
  std::vector<void*> blocks;
  for (int i = 0; i < 40; ++i) {
    void* block = pool.allocate(c.size, c.alignment);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(alignedTo(block, c.alignment));
    EXPECT_TRUE(pool.owns(block));
    std::memset(block, 0xab, c.size);  // the whole block is the caller's
    blocks.push_back(block);
  }
  EXPECT_EQ(std::set<void*>(blocks.begin(), blocks.end()).size(), blocks.size());
  EXPECT_EQ(pool.largeCount(), c.large ? blocks.size() : 0u);
  for (void* block : blocks) EXPECT_TRUE(pool.release(block));
  EXPECT_EQ(pool.largeCount(), 0u);
  EXPECT_EQ(pool.freeCount(c.size) >= blocks.size(), !c.large);
}

INSTANTIATE_TEST_SUITE_P(Pool, BlockPoolSizes,
                         ::testing::Values(SizeCase{1, 16, false}, SizeCase{16, 16, false},
                                           SizeCase{17, 4, false}, SizeCase{200, 16, false},
                                           SizeCase{512, 16, false}, SizeCase{513, 16, true},
                                           SizeCase{64, 64, true}, SizeCase{4096, 16, true}));

TEST(BlockPool, AReleasedBlockIsTheNextOneHandedOutForItsSize) {
  BlockPool pool(kKept);
  void* a = pool.allocate(48);
  void* b = pool.allocate(40);  // rounds to 48 too
  const size_t slabs = pool.slabCount();
  ASSERT_TRUE(pool.release(a));
  EXPECT_EQ(pool.allocate(33), a);
  ASSERT_TRUE(pool.release(b));
  EXPECT_NE(pool.allocate(64), b);  // another size, another list
  EXPECT_EQ(pool.allocate(48), b);
  EXPECT_EQ(pool.slabCount(), slabs + 1);  // the 64-byte list's slab
}

TEST(BlockPool, StockedBlocksServeAllocationsWithoutANewSlab) {
  BlockPool pool(kKept);
  pool.stock(96, 3000);  // more than one slab's worth
  EXPECT_EQ(pool.freeCount(96), 3000u);
  const size_t slabs = pool.slabCount();
  std::vector<void*> blocks;
  for (int i = 0; i < 3000; ++i) blocks.push_back(pool.allocate(90));
  EXPECT_EQ(pool.slabCount(), slabs);
  EXPECT_EQ(pool.freeCount(96), 0u);
  pool.stock(96, 3000);  // stocking again adds only what is missing
  EXPECT_EQ(pool.freeCount(96), 3000u);
  for (void* block : blocks) pool.release(block);
  EXPECT_EQ(pool.freeCount(96), 6000u);
  pool.stock(96, 10);
  EXPECT_EQ(pool.freeCount(96), 6000u);
  pool.stock(kKept + 1, 10);  // not kept: nothing to stock
  EXPECT_EQ(pool.freeCount(kKept + 1), 0u);
}

TEST(BlockPool, ForeignBlocksAreNeitherReadNorFreed) {
  BlockPool pool(kKept);
  void* ours = pool.allocate(32);
  // Tiny blocks of another allocator: reading before or after one would trip AddressSanitizer.
  for (size_t size : {1u, 8u, 24u, 600u}) {
    auto* foreign = static_cast<unsigned char*>(std::malloc(size));
    ASSERT_NE(foreign, nullptr);
    std::memset(foreign, 0x5a, size);
    EXPECT_FALSE(pool.owns(foreign));
    EXPECT_FALSE(pool.release(foreign));
    for (size_t i = 0; i < size; ++i) ASSERT_EQ(foreign[i], 0x5a);
    std::free(foreign);  // still the caller's
  }
  EXPECT_FALSE(pool.release(nullptr));
  EXPECT_TRUE(pool.release(ours));
}

TEST(BlockPool, AnAddressJustPastASlabIsNotThePools) {
  BlockPool pool(kKept);
  pool.stock(16, 1);
  // The slab's blocks, in order from its start: the last one ends where the slab does.
  std::vector<char*> blocks;
  while (pool.freeCount(16) > 0) blocks.push_back(static_cast<char*>(pool.allocate(16)));
  char* first = blocks.front();
  char* last = blocks.back();
  ASSERT_EQ(last - first, static_cast<ptrdiff_t>(16 * (blocks.size() - 1)));
  EXPECT_TRUE(pool.owns(last + 15));
  EXPECT_FALSE(pool.owns(last + 16));
  EXPECT_FALSE(pool.owns(first - 1));
}

TEST(BlockPool, AnAlignmentThatIsNoPowerOfTwoIsRefused) {
  BlockPool pool(kKept);
  EXPECT_EQ(pool.allocate(32, 24), nullptr);
  EXPECT_EQ(pool.allocate(32, 0), nullptr);
  EXPECT_EQ(pool.largeCount(), 0u);
}

TEST(BulletMemory, ABlockOfBulletsOwnAllocatorGoesBackToIt) {
  // Made the way Bullet makes its blocks before the pool is put in (and always under
  // AddressSanitizer, where the pool stays out); the pool's release hands it back unread.
  install();
  const bool wasInstalled = installed();
  if (wasInstalled) btAlignedAllocSetCustomAligned(nullptr, nullptr);
  void* block = btAlignedAlloc(24, 16);
  if (wasInstalled) btAlignedAllocSetCustomAligned(allocateBlock, releaseBlock);
  ASSERT_NE(block, nullptr);
  EXPECT_FALSE(pool().owns(block));
  releaseBlock(block);  // LeakSanitizer would report it if it stayed
  // The pool's own blocks go back to its lists.
  void* ours = allocateBlock(24, 16);
  EXPECT_TRUE(pool().owns(ours));
  const size_t free = pool().freeCount(24);
  releaseBlock(ours);
  EXPECT_EQ(pool().freeCount(24), free + 1);
  EXPECT_EQ(allocateBlock(24, 16), ours);
  releaseBlock(ours);
}

TEST(BulletMemory, StockingBodiesSetsAsideABodysRecordsOnceInstalled) {
  install();  // as the first PhysicsWorld does (not under AddressSanitizer)
  const size_t bodies = pool().freeCount(sizeof(btRigidBody));
  const size_t nodes = pool().freeCount(sizeof(btDbvtNode));
  stockBodies(bodies + 5);
  if (!installed()) {
    EXPECT_EQ(pool().freeCount(sizeof(btRigidBody)), bodies);
    EXPECT_EQ(pool().freeCount(sizeof(btDbvtNode)), nodes);
    return;
  }
  EXPECT_GE(pool().freeCount(sizeof(btRigidBody)), bodies + 5);
  EXPECT_GE(pool().freeCount(sizeof(btSphereShape)), bodies + 5);
  EXPECT_GE(pool().freeCount(sizeof(btDbvtNode)), 2 * (bodies + 5));  // a leaf and a branch
  const size_t slabs = pool().slabCount();
  std::vector<void*> blocks;
  for (size_t i = 0; i < bodies + 5; ++i) blocks.push_back(allocateBlock(sizeof(btRigidBody), 16));
  EXPECT_EQ(pool().slabCount(), slabs);
  for (void* block : blocks) releaseBlock(block);
}

}  // namespace
}  // namespace platform::bullet_memory
