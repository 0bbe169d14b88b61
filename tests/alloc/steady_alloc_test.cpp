// Steps that must not reach malloc. This program counts every malloc of its own (and so every
// allocation of Bullet's and of operator new) between start() and stop(); it is not built with
// AddressSanitizer, which keeps malloc to itself.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/engine/audio.h"
#include "platform/engine/world.h"
#include "platform/physics/physics.h"
#include "platform/system/file_writer.h"

namespace {
bool gCounting = false;
uint64_t gMallocs = 0;
void counted() {
  if (gCounting) ++gMallocs;
}
}  // namespace

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void* __libc_memalign(size_t alignment, size_t size);

void* malloc(size_t size) noexcept {
  counted();
  return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) noexcept {
  counted();
  return __libc_calloc(count, size);
}
void* realloc(void* p, size_t size) noexcept {
  counted();
  return __libc_realloc(p, size);
}
void* memalign(size_t alignment, size_t size) noexcept {
  counted();
  return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) noexcept { return memalign(alignment, size); }
int posix_memalign(void** out, size_t alignment, size_t size) noexcept {
  void* p = memalign(alignment, size);
  if (!p) return ENOMEM;
  *out = p;
  return 0;
}
}

namespace platform {
namespace {

constexpr float kStep = 0.02f;

class PhysicsAllocTest : public ::testing::Test {
 protected:
  Node& body(const std::string& name, const Vec3& at, ColliderShape shape, bool dynamic,
             bool trigger = false) {
    Node& n = world.createNode(name);
    n.setPosition(at);
    n.addComponent<Collider>(shape).setTrigger(trigger).setSize(Vec3(1.0f));
    if (dynamic) n.addComponent<Rigidbody>().setUseGravity(false);
    return n;
  }
  // Mallocs of one step.
  uint64_t step() {
    gMallocs = 0;
    gCounting = true;
    physics.step(kStep);
    gCounting = false;
    return gMallocs;
  }

  World world;
  PhysicsWorld& physics = world.service<PhysicsWorld>();
};

// A boat launched in one frame takes its place in Bullet at the next step, in a frame that makes
// nothing: its body, shape and broadphase records were set aside when its collider was made.
TEST_F(PhysicsAllocTest, AColliderMadeInOneFrameEntersAtTheNextStepWithoutMalloc) {
  const struct {
    ColliderShape shape;
    bool dynamic;
  } cases[] = {{ColliderShape::Sphere, false},  {ColliderShape::Box, false},
               {ColliderShape::Capsule, false}, {ColliderShape::Sphere, true},
               {ColliderShape::Box, true},      {ColliderShape::Capsule, true}};
  // A crew on deck first, so that the solver's lists of moving bodies (which Bullet keeps out of
  // reach) have grown past the three that join.
  Node& deck = body("deck", Vec3(0.0f), ColliderShape::Box, false);
  deck.getComponent<Collider>()->setSize(Vec3(30.0f, 1.0f, 2.0f));
  for (int i = 0; i < 12; ++i)
    body("sailor", Vec3(static_cast<float>(i) * 2.0f - 12.0f, 1.4f, 0.0f), ColliderShape::Capsule,
         true);
  for (int i = 0; i < 5; ++i) step();
  float x = 40.0f;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "shape " << static_cast<int>(c.shape) << ", dynamic " << c.dynamic);
    body("boat", Vec3(x, 0.0f, 0.0f), c.shape, c.dynamic);
    x += 10.0f;
    EXPECT_EQ(step(), 0u);
    EXPECT_EQ(step(), 0u);
  }
  EXPECT_EQ(physics.bodyCount(), 19u);
}

// A battle fills up: soldiers come one a frame into a trigger zone, each a new pair, a new
// contact record and a new report. The lists those go to have their room from the start.
TEST_F(PhysicsAllocTest, BodiesJoiningAndTouchingOneAFrameGrowNoListInAStep) {
  Node& zone = body("zone", Vec3(0.0f), ColliderShape::Box, false, true);
  zone.getComponent<Collider>()->setSize(Vec3(100.0f, 2.0f, 100.0f));
  step();
  uint64_t mallocs = 0;
  for (int i = 0; i < 200; ++i) {
    body("soldier",
         Vec3(static_cast<float>(i % 20) * 2.0f - 20.0f, 0.0f,
              static_cast<float>(i / 20) * 2.0f - 10.0f),
         ColliderShape::Capsule, false);
    mallocs += step();
  }
  EXPECT_EQ(mallocs, 0u);
  EXPECT_EQ(physics.bodyCount(), 201u);
}

// The battle's first cannon shot is its first sound: the sound record has its room by then.
TEST(AudioAllocTest, TheFirstSoundOfABattleTakesNoMalloc) {
  World world;
  world.service<AudioSystem>();
  Node& gun = world.createNode("gun");
  auto& source = gun.addComponent<AudioSource>();
  auto clip = std::make_shared<AudioClip>();
  clip->name = "boom";
  clip->samples.assign(4410, 0.0f);
  source.setClip(clip);
  gMallocs = 0;
  gCounting = true;
  source.play();
  source.stop();
  source.play();
  gCounting = false;
  EXPECT_EQ(gMallocs, 0u);
  EXPECT_EQ(world.service<AudioSystem>().nullDevice().played().size(), 2u);
}

// The window delivers the writer's completions once a frame; a frame with nothing finished makes
// no list for them.
TEST(FileWriterAllocTest, AFrameWithNothingFinishedDeliversWithoutMalloc) {
  FileWriter writer;
  writer.setBackground(true);
  int done = 0;
  writer.submit([] { return FileWriter::Result{}; }, [&](const FileWriter::Result&) { ++done; });
  writer.flush();
  ASSERT_EQ(done, 1);
  gMallocs = 0;
  gCounting = true;
  for (int frame = 0; frame < 100; ++frame) {
    writer.deliver();
    writer.frameEnded();
  }
  gCounting = false;
  EXPECT_EQ(gMallocs, 0u);
  writer.setBackground(false);
}

}  // namespace
}  // namespace platform
