#include "platform/engine/node.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/canvas.h"
#include "platform/engine/world.h"

namespace platform {
namespace {

void expectVecNear(const Vec3& a, const Vec3& b, float tol = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

struct Marker : Component {
  explicit Marker(int id) : id(id) {}
  int id;
};

struct OtherMarker : Component {};

// A level that is not turned gives, to the bit, what turning by the inverse of the identity
// gives: zeros, -0 among them, infinities and NaN included.
TEST(NodeTransform, AnUnturnedLevelInvertsToTheBitAsTheFullTurnDoes) {
  World world;
  Node& deck = world.createNode("deck");
  deck.setLocalPosition({0.0f, 2.5f, 0.0f});
  deck.setLocalScale({1.0f, 1.0f, 1.0f});
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const Vec3& at :
       {Vec3(-0.0f, 3.0f, 1.0f), Vec3(-0.0f, -1.0f, -0.0f), Vec3(0.0f, 2.5f, -2.0f),
        Vec3(1e-40f, 7.0f, -1e30f), Vec3(inf, 1.0f, 2.0f), Vec3(nan, 0.0f, 1.0f)}) {
    const Vec3 offset = at - deck.localPosition();
    const Vec3 turned = glm::inverse(kIdentity) * offset;
    const Vec3 local = deck.inverseTransformPoint(at);
    EXPECT_EQ(std::memcmp(&local, &turned, sizeof(Vec3)), 0)
        << at.x << " " << at.y << " " << at.z << " -> " << local.x << " " << local.y << " "
        << local.z;
  }
}

TEST(NodeTransform, WorldValuesFollowTheParentChain) {
  World world;
  Node& parent = world.createNode("parent");
  parent.setPosition({10, 0, 0});
  parent.setEulerAngles({0, 90, 0});
  parent.setLocalScale(Vec3(2.0f));
  Node& child = world.createNode("child", &parent);
  child.setLocalPosition({0, 0, 1});

  // Local +z of a parent turned to yaw 90 and scaled 2 is 2 m along world +x.
  expectVecNear(child.position(), {12, 0, 0});
  expectVecNear(child.forward(), {1, 0, 0});
  expectVecNear(child.lossyScale(), Vec3(2.0f));

  child.setPosition({10, 4, 0});
  expectVecNear(child.localPosition(), {0, 2, 0});
  expectVecNear(parent.inverseTransformPoint(parent.transformPoint({1, 2, 3})), {1, 2, 3});

  child.setRotation(euler(0, 0, 0));
  expectVecNear(child.localEulerAngles(), {0, 270, 0}, 1e-3f);
}

TEST(NodeTransform, ReparentingKeepsWorldPlacementOrLocalValues) {
  World world;
  Node& a = world.createNode("a");
  a.setPosition({5, 0, 0});
  a.setEulerAngles({0, 180, 0});
  Node& b = world.createNode("b");
  b.setPosition({0, 1, 0});
  b.setEulerAngles({0, 30, 0});

  b.setParent(&a, /*keepWorld=*/true);
  expectVecNear(b.position(), {0, 1, 0});
  expectVecNear(b.eulerAngles(), {0, 30, 0}, 1e-3f);
  expectVecNear(b.localPosition(), {5, 1, 0});

  Node& c = world.createNode("c");
  c.setLocalPosition({1, 0, 0});
  c.setParent(&a, /*keepWorld=*/false);
  expectVecNear(c.localPosition(), {1, 0, 0});
  expectVecNear(c.position(), {4, 0, 0});

  // Back to the root, keeping the world placement.
  c.setParent(nullptr, true);
  expectVecNear(c.position(), {4, 0, 0});
  EXPECT_EQ(world.roots().back(), &c);
}

// World values as a walk up the chain computes them, with nothing cached.
Vec3 walkedPosition(const Node& n) {
  Vec3 p = n.localPosition();
  for (const Node* a = n.parent(); a; a = a->parent())
    p = a->localPosition() + a->localRotation() * (a->localScale() * p);
  return p;
}
Quat walkedRotation(const Node& n) {
  return n.parent() ? glm::normalize(walkedRotation(*n.parent()) * n.localRotation())
                    : n.localRotation();
}
Vec3 walkedScale(const Node& n) {
  return n.parent() ? walkedScale(*n.parent()) * n.localScale() : n.localScale();
}

// The local position that puts a node at a world point, as a walk down the chain computes it.
Vec3 walkedInverse(const Node* n, const Vec3& world) {
  if (!n) return world;
  const Vec3 u =
      glm::inverse(n->localRotation()) * (walkedInverse(n->parent(), world) - n->localPosition());
  auto safeDiv = [](float v, float s) { return s != 0.0f ? v / s : 0.0f; };
  const Vec3& s = n->localScale();
  return {safeDiv(u.x, s.x), safeDiv(u.y, s.y), safeDiv(u.z, s.z)};
}

// Every world value read from the cache is the walk's, to the last bit.
void expectFresh(const Node& n) {
  EXPECT_EQ(n.position(), walkedPosition(n)) << n.name();
  EXPECT_EQ(n.rotation(), walkedRotation(n)) << n.name();
  EXPECT_EQ(n.lossyScale(), walkedScale(n)) << n.name();
}

TEST(NodeWorldCache, AnyMoveAboveANodeReachesItsCachedPlacement) {
  World world;
  Node& grandparent = world.createNode("grandparent");
  Node& parent = world.createNode("parent", &grandparent);
  Node& child = world.createNode("child", &parent);
  Node& other = world.createNode("other");
  parent.setLocalPosition({0, 0, 2});
  child.setLocalPosition({1, 0, 0});
  expectVecNear(child.position(), {1, 0, 2});  // cached from here on

  // Each change above the grandchild, made after its placement was read and cached.
  const std::vector<std::pair<const char*, std::function<void()>>> moves = {
      {"grandparent moved",
       [&] {
         grandparent.setPosition({10, 0, 0});
       }},
      {"grandparent moved locally",
       [&] {
         grandparent.setLocalPosition({20, 0, 0});
       }},
      {"grandparent turned",
       [&] {
         grandparent.setEulerAngles({0, 90, 0});
       }},
      {"grandparent turned locally", [&] { grandparent.setLocalRotation(euler(0, 45, 0)); }},
      {"grandparent turned by angles",
       [&] {
         grandparent.setLocalEulerAngles({10, 0, 0});
       }},
      {"grandparent looks elsewhere",
       [&] {
         grandparent.lookAt({-5, 3, 8});
       }},
      {"grandparent scaled",
       [&] {
         grandparent.setLocalScale({2, 2, 2});
       }},
      {"parent moved",
       [&] {
         parent.setPosition({0, 5, 0});
       }},
      {"parent turned", [&] { parent.setRotation(euler(0, 0, 30)); }},
      {"parent re-parented, keeping its world placement", [&] { parent.setParent(&other); }},
      {"new grandparent moved",
       [&] {
         other.setLocalPosition({0, -3, 0});
       }},
      {"parent re-parented with its local values", [&] { parent.setParent(&grandparent, false); }},
      {"parent made a root", [&] { parent.setParent(nullptr, false); }},
      {"child itself moved",
       [&] {
         child.setLocalPosition({0, 1, 0});
       }},
  };
  for (const auto& [what, move] : moves) {
    const uint32_t version = child.worldVersion();
    const Vec3 before = child.position();
    move();
    SCOPED_TRACE(what);
    EXPECT_NE(child.worldVersion(), version);
    EXPECT_NE(child.position(), before);
    expectFresh(child);
  }

  // Moving an unrelated node, or switching one off, leaves the placement and its version alone.
  const uint32_t version = child.worldVersion();
  other.setPosition({7, 7, 7});
  grandparent.setActive(false);
  EXPECT_EQ(child.worldVersion(), version);
  expectFresh(child);
}

// A crew standing unturned on a ship shares one worked-out rotation: it must follow the ship's
// every turn, however the crew's reads and the ship's moves interleave, and a crewman turned on his
// own (or turned back) must not take it, nor give it.
TEST(NodeWorldCache, UnturnedChildrenFollowEachTurnOfTheirParent) {
  World world;
  Node& sea = world.createNode("sea");
  Node& ship = world.createNode("ship", &sea);
  std::vector<Node*> crew;
  for (int i = 0; i < 4; ++i) {
    crew.push_back(&world.createNode("crewman " + std::to_string(i), &ship));
    crew.back()->setLocalPosition({static_cast<float>(i), 0.0f, 1.0f});
  }
  sea.setLocalRotation(euler(0, 10, 0));
  const std::vector<std::function<void()>> turns = {
      [&] { ship.setLocalRotation(euler(3, 20, -4)); },
      [&] { sea.setLocalRotation(euler(-2, 50, 1)); },
      [&] { crew[1]->setLocalRotation(euler(0, 90, 0)); },
      [&] { ship.setRotation(euler(1, -30, 2)); },
      [&] { crew[1]->setLocalRotation(kIdentity); },
      [&] {
        ship.setLocalScale({2, 2, 2});
      },
  };
  for (size_t t = 0; t < turns.size(); ++t) {
    SCOPED_TRACE(t);
    turns[t]();
    // Half the crew read before the next turn, half after it: the later ones must not take the
    // rotation the earlier ones worked out.
    for (size_t i = 0; i < crew.size(); ++i) {
      const Node& reader = *crew[(i + t) % crew.size()];
      if (i == crew.size() / 2) ship.setLocalRotation(ship.localRotation() * euler(0, 7, 0));
      expectFresh(reader);
    }
    for (const Node* c : crew) expectFresh(*c);
  }
}

TEST(NodeWorldCache, RandomEditsOfATreeNeverLeaveAStaleValue) {
  World world;
  std::vector<Node*> nodes;
  // A binary tree four levels deep.
  for (size_t i = 0; i < 9; ++i)
    nodes.push_back(&world.createNode(std::to_string(i), i > 0 ? nodes[(i - 1) / 2] : nullptr));
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  auto value = [&] { return static_cast<float>(next(2001)) / 100.0f - 10.0f; };
  auto vec = [&] { return Vec3(value(), value(), value()); };
  for (int step = 0; step < 2000; ++step) {
    Node& n = *nodes[next(9)];
    switch (next(10)) {
      case 0:
        n.setLocalPosition(vec());
        break;
      case 1:
        n.setLocalRotation(euler(vec() * 18.0f));
        break;
      case 2:
        n.setLocalScale(Vec3(0.5f) + glm::abs(vec()) * 0.1f);
        break;
      case 3:
        n.setPosition(vec());
        break;
      case 4:
        n.setRotation(euler(vec() * 18.0f));
        break;
      case 5:
        n.setEulerAngles(vec() * 18.0f);
        break;
      case 6:
        n.setLocalEulerAngles(vec() * 18.0f);
        break;
      case 7:
        n.lookAt(vec());
        break;
      case 8: {
        Node* p = next(4) == 0 ? nullptr : nodes[next(9)];
        n.setParent(p, next(2) == 0);  // refused when it would make a loop
        break;
      }
      default:
        n.setActive(!n.activeSelf());
        break;
    }
    // Read a few placements, so that caches are filled between edits.
    for (int r = 0; r < 3; ++r) (void)nodes[next(9)]->position();
    SCOPED_TRACE(step);
    for (const Node* m : nodes) expectFresh(*m);
    if (HasFailure()) break;
  }
}

// Placing a node at a world point goes down its chain to the bit as the walk does, whatever the
// levels are: turned or not, scaled or not, a zero scale axis, the identity.
TEST(NodeWorldCache, APlacedNodeLandsWhereTheWalkDownItsChainPutsIt) {
  World world;
  Node& sea = world.createNode("sea");
  Node& ship = world.createNode("ship", &sea);
  Node& deck = world.createNode("deck", &ship);
  Node& crewman = world.createNode("crewman", &deck);
  const std::vector<std::function<void()>> chains = {
      [] {},
      [&] { ship.setLocalRotation(euler(3, 20, -4)); },
      [&] {
        sea.setLocalPosition({5, -1, 2});
      },
      [&] {
        deck.setLocalScale({2, 0.5f, 3});
      },
      [&] { sea.setLocalRotation(euler(-40, 75, 12)); },
      [&] {
        deck.setLocalScale({1, 0, 1});
      },
      [&] {
        ship.setLocalPosition({-0.25f, 7, 1e-3f});
      },
  };
  const std::vector<Vec3> points = {{0, 0, 0}, {1, 2, 3}, {-7.5f, 0.125f, 40}, {1e-3f, -1e3f, 3}};
  for (size_t c = 0; c < chains.size(); ++c) {
    chains[c]();
    for (const Vec3& p : points) {
      SCOPED_TRACE(testing::Message() << "chain " << c << ", point " << p.x << " " << p.y);
      crewman.setPosition(p);
      EXPECT_EQ(crewman.localPosition(), walkedInverse(&deck, p));
      expectFresh(crewman);
    }
  }
}

TEST(NodeHierarchy, RefusesToParentUnderItsOwnDescendant) {
  World world;
  Node& a = world.createNode("a");
  Node& b = world.createNode("b", &a);
  a.setParent(&b);
  EXPECT_EQ(a.parent(), nullptr);
  EXPECT_EQ(b.parent(), &a);
}

TEST(NodeHierarchy, ChildOrderAndActiveInHierarchy) {
  World world;
  Node& root = world.createNode("root");
  Node& a = world.createNode("a", &root);
  Node& b = world.createNode("b", &root);
  Node& a1 = world.createNode("a1", &a);
  EXPECT_EQ(&root.child(0), &a);
  EXPECT_EQ(b.siblingIndex(), 1u);
  EXPECT_EQ(root.findChild("b"), &b);
  EXPECT_EQ(root.findChild("a1"), nullptr);  // direct children only

  a.setActive(false);
  EXPECT_FALSE(a1.activeInHierarchy());
  EXPECT_TRUE(a1.activeSelf());
  a1.setParent(&b);
  EXPECT_TRUE(a1.activeInHierarchy());
  a1.setParent(&a);
  a.setActive(true);
  EXPECT_TRUE(a1.activeInHierarchy());
}

// Component lookups remember, for each class, whether and where it holds the type asked for:
// asked again and again, across classes, the answers stay those of a dynamic_cast.
struct Tagged {
  virtual ~Tagged() = default;
  int tag = 7;
};
struct TaggedMarker : Marker, Tagged {  // the Tagged part lies past the Component part
  TaggedMarker() : Marker(9) {}
};

// The canvases a subtree holds follow components added, re-parenting and removal, up the chain.
TEST(NodeHierarchy, CanvasCountFollowsTheTree) {
  World world;
  Node& scene = world.createNode("scene");
  Node& ship = world.createNode("ship", &scene);
  Node& deck = world.createNode("deck", &ship);
  deck.addComponent<Marker>(1);
  EXPECT_EQ(scene.canvasCount(), 0u);
  deck.addComponent<Canvas>();
  Node& sign = world.createNode("sign", &deck);
  sign.addComponent<Canvas>();
  EXPECT_EQ((std::vector<uint32_t>{scene.canvasCount(), ship.canvasCount(), deck.canvasCount(),
                                   sign.canvasCount()}),
            (std::vector<uint32_t>{2, 2, 2, 1}));

  Node& shore = world.createNode("shore");
  deck.setParent(&shore);
  EXPECT_EQ(scene.canvasCount(), 0u);
  EXPECT_EQ(ship.canvasCount(), 0u);
  EXPECT_EQ(shore.canvasCount(), 2u);
  sign.setParent(&ship, false);
  EXPECT_EQ(scene.canvasCount(), 1u);
  EXPECT_EQ(shore.canvasCount(), 1u);

  world.destroy(sign);
  world.destroy(deck);
  EXPECT_EQ(scene.canvasCount(), 1u);  // counted until removed, at the end of the frame
  world.tick(0.01f);
  EXPECT_EQ(scene.canvasCount(), 0u);
  EXPECT_EQ(shore.canvasCount(), 0u);
}

TEST(NodeComponents, LookupsFindTheSamePartsAsADynamicCast) {
  World world;
  Node& plain = world.createNode("plain");
  plain.addComponent<Marker>(1);
  Node& tagged = world.createNode("tagged");
  tagged.addComponent<OtherMarker>();
  auto& both = tagged.addComponent<TaggedMarker>();
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(plain.getComponent<Tagged>(), nullptr);
    EXPECT_EQ(tagged.getComponent<Tagged>(), static_cast<Tagged*>(&both));
    EXPECT_EQ(tagged.getComponent<Tagged>()->tag, 7);
    EXPECT_EQ(tagged.getComponent<Marker>(), static_cast<Marker*>(&both));
    EXPECT_EQ(plain.getComponent<Marker>()->id, 1);
    EXPECT_EQ(plain.getComponent<OtherMarker>(), nullptr);
    EXPECT_NE(tagged.getComponent<OtherMarker>(), nullptr);
    std::vector<Marker*> markers;
    world.findAll(markers);
    ASSERT_EQ(markers.size(), 2u);
    EXPECT_EQ(markers[1], static_cast<Marker*>(&both));
  }
}

// More classes than the remembered answers have slots and list places: answers that share a
// slot, or that were never listed, are still those of a dynamic_cast.
template <int N>
struct Numbered : Marker {
  Numbered() : Marker(N) {}
};
template <int N>
struct NumberedTagged : Numbered<N>, Tagged {};

template <int... N>
void addNumbered(Node& n, std::integer_sequence<int, N...>) {
  (n.addComponent<Numbered<N>>(), ...);
  (n.addComponent<NumberedTagged<N + 100>>(), ...);
}

TEST(NodeComponents, ManyClassesStillCastAsADynamicCast) {
  World world;
  Node& n = world.createNode("many");
  addNumbered(n, std::make_integer_sequence<int, 30>());
  for (int round = 0; round < 3; ++round)
    for (const auto& c : n.components()) {
      EXPECT_EQ(detail::componentCast<Tagged>(c.get()), dynamic_cast<Tagged*>(c.get()));
      EXPECT_EQ(detail::componentCast<Marker>(c.get()), dynamic_cast<Marker*>(c.get()));
      EXPECT_EQ(detail::componentCast<OtherMarker>(c.get()), nullptr);
    }
}

// root ─ a(1) ─ a1(2)
//      │      └ a2(3, inactive) ─ a2x(4)
//      ├ b(inactive) ─ b1(5)
//      └ c(6)
class SearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = &world.createNode("root");
    root->addComponent<Marker>(0);
    Node& a = add("a", *root, 1);
    add("a1", a, 2);
    Node& a2 = add("a2", a, 3);
    add("a2x", a2, 4);
    a2.setActive(false);
    Node& b = world.createNode("b", root);
    add("b1", b, 5);
    b.setActive(false);
    add("c", *root, 6);
  }
  Node& add(const char* name, Node& parent, int id) {
    Node& n = world.createNode(name, &parent);
    n.addComponent<Marker>(id);
    return n;
  }
  std::vector<int> ids(SearchOptions opt) {
    std::vector<Marker*> found;
    root->findComponents(found, opt);
    std::vector<int> out;
    for (auto* m : found) out.push_back(m->id);
    return out;
  }
  World world;
  Node* root = nullptr;
};

TEST_F(SearchTest, DepthFirstInChildOrderSkippingInactiveSubtrees) {
  EXPECT_EQ(ids({}), (std::vector<int>{0, 1, 2, 6}));
  EXPECT_EQ(ids({.includeSelf = false}), (std::vector<int>{1, 2, 6}));
  EXPECT_EQ(ids({.includeSelf = true, .includeInactive = true}),
            (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(root->findComponent<Marker>(SearchOptions{.includeSelf = false})->id, 1);
  EXPECT_EQ(root->findComponent<OtherMarker>(), nullptr);
}

TEST_F(SearchTest, AnInactiveStartFindsNothing) {
  root->setActive(false);
  EXPECT_TRUE(ids({}).empty());
  EXPECT_EQ(ids({.includeSelf = true, .includeInactive = true}).size(), 7u);
}

TEST_F(SearchTest, WorldSearchAndFindByName) {
  std::vector<Marker*> all;
  world.findAll(all);
  EXPECT_EQ(all.size(), 4u);
  EXPECT_NE(world.find("c"), nullptr);
  EXPECT_EQ(world.find("b1"), nullptr);  // under an inactive node
  EXPECT_EQ(world.find("nobody"), nullptr);
}

}  // namespace
}  // namespace platform
