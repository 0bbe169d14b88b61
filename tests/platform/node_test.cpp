/*
 * Checks how nodes in a world place themselves, change parents, switch on and off, and get found.
 * The transform tests set a parent's pose first and then compare the child's world and local
 * values, in both directions. The search tests share a fixture that builds one tree with numbered
 * components before each test, so a result can be compared as a plain list of ids.
 */
#include "platform/node.h"

#include <gtest/gtest.h>

#include "platform/world.h"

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

// Attached to no node here, so a search for it has to come back null even though the tree is full
// of Marker components.
struct OtherMarker : Component {};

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

  // The world offset from the parent is (0, 4, 0); yaw leaves y alone and the scale of 2 halves
  // it, giving local (0, 2, 0).
  child.setPosition({10, 4, 0});
  expectVecNear(child.localPosition(), {0, 2, 0});
  expectVecNear(parent.inverseTransformPoint(parent.transformPoint({1, 2, 3})), {1, 2, 3});

  // World yaw 0 under a parent at yaw 90 needs local yaw -90, which is read back as 270.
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

  // From a, b lies at (-5, 1, 0); undoing a's half turn flips x, so the local position becomes (5,
  // 1, 0).
  b.setParent(&a, /*keepWorld=*/true);
  expectVecNear(b.position(), {0, 1, 0});
  expectVecNear(b.eulerAngles(), {0, 30, 0}, 1e-3f);
  expectVecNear(b.localPosition(), {5, 1, 0});

  Node& c = world.createNode("c");
  c.setLocalPosition({1, 0, 0});
  // The local values stay, so the node moves in the world: a's half turn makes (1, 0, 0) into (-1,
  // 0, 0), and 5 - 1 = 4.
  c.setParent(&a, /*keepWorld=*/false);
  expectVecNear(c.localPosition(), {1, 0, 0});
  expectVecNear(c.position(), {4, 0, 0});

  // Back to the root, keeping the world placement.
  c.setParent(nullptr, true);
  expectVecNear(c.position(), {4, 0, 0});
  EXPECT_EQ(world.roots().back(), &c);
}

TEST(NodeHierarchy, RefusesToParentUnderItsOwnDescendant) {
  World world;
  Node& a = world.createNode("a");
  Node& b = world.createNode("b", &a);
  // This would close a loop between a and b, so the call must leave both parent links as they
  // were.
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
  // Only the ancestors change here; a1's own flag stayed true throughout, so leaving the inactive
  // a is enough to make it active.
  a1.setParent(&b);
  EXPECT_TRUE(a1.activeInHierarchy());
  a1.setParent(&a);
  a.setActive(true);
  EXPECT_TRUE(a1.activeInHierarchy());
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
    // Gets no Marker, so the eight nodes carry only ids 0 to 6, numbered in depth-first order.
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
  // GoogleTest builds a new fixture for each test, so a node switched off in one test does not
  // affect the next.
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
  // The active markers are 0, 1, 2 and 6.
  EXPECT_EQ(all.size(), 4u);
  EXPECT_NE(world.find("c"), nullptr);
  EXPECT_EQ(world.find("b1"), nullptr);  // under an inactive node
  EXPECT_EQ(world.find("nobody"), nullptr);
}

}  // namespace
}  // namespace platform
