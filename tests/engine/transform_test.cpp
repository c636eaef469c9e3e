// Local and world space through a parent chain, the world values kept between moves, and
// lookup by name.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/world.h"

using namespace engine;

namespace {

// Checks that local and world placement agree through a chain of parents, whichever of the two is
// written. The first tests compare against vectors worked out by hand, within 1e-4 on each axis
// through this helper. The later ones build a three-level chain, move one part of it, and compare
// the world values with ones recomputed from the local values. A pose version on each transform
// tells whether anything that affects it has moved. Tests that create objects enter a World::Scope
// first, because GameObject::Create is called here without naming a world.
void expectNear(Vector3 a, Vector3 b) {
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}

TEST(TransformTest, ChildFollowsRotatedScaledParent) {
    World world{WorldOptions::ForTest("transform")};
    World::Scope scope(world);
    auto& parent = GameObject::Create("p");
    auto& child = GameObject::Create("c");
    parent.transform().setPosition({10, 0, 0});
    parent.transform().setRotation(Quaternion::Euler(0, 90, 0));
    parent.transform().setLocalScale({2, 2, 2});
    // Passing false keeps the child's local values, not its world placement.
    child.transform().setParent(&parent.transform(), false);
    child.transform().setLocalPosition({0, 0, 1});
    // Yaw 90 turns local forward (z) into world right (x); scale doubles the offset.
    expectNear(child.transform().position(), {12, 0, 0});
    // Forward is a direction, so the parent's scale of 2 must not lengthen it.
    expectNear(child.transform().forward(), {1, 0, 0});
    child.transform().setPosition({10, 5, 0});
    // Writing the world position solves back for the local one: {10,5,0} minus the parent's
    // {10,0,0} is {0,5,0}, yaw leaves y alone, and dividing by scale 2 gives 2.5.
    expectNear(child.transform().localPosition(), {0, 2.5f, 0});
    expectNear(parent.transform().InverseTransformPoint(child.transform().position()),
               {0, 2.5f, 0});
}

TEST(TransformTest, ReparentingKeepsWorldPlacement) {
    World world{WorldOptions::ForTest("transform")};
    World::Scope scope(world);
    auto& a = GameObject::Create("a");
    auto& b = GameObject::Create("b");
    a.transform().setPosition({1, 2, 3});
    b.transform().setPosition({5, 5, 5});
    // Without the second argument the world placement is kept and the local position is
    // recomputed. The parent has no rotation or scale, so it is the plain difference {5,5,5} -
    // {1,2,3} = {4,3,2}.
    b.transform().setParent(&a.transform());
    expectNear(b.transform().position(), {5, 5, 5});
    expectNear(b.transform().localPosition(), {4, 3, 2});
}

TEST(TransformTest, FindByNameAndPath) {
    World world{WorldOptions::ForTest("transform")};
    World::Scope scope(world);
    auto& root = GameObject::Create("root");
    auto& arm = GameObject::Create("arm");
    auto& hand = GameObject::Create("hand");
    arm.transform().setParent(&root.transform());
    hand.transform().setParent(&arm.transform());
    EXPECT_EQ(root.transform().Find("arm/hand"), &hand.transform());
    // Find follows a path from direct children, so a grandchild's bare name finds nothing;
    // FindDeep searches further down.
    EXPECT_EQ(root.transform().Find("hand"), nullptr);
    EXPECT_EQ(root.transform().FindDeep("hand"), &hand.transform());
}

// World values are kept between reads: after any move anywhere up the chain, a child that was
// read before must read exactly what the chain of parents gives.
struct Chain {
    GameObject* root;
    GameObject* mid;
    GameObject* leaf;
    GameObject* other;  // a second root the middle can move to
};

// Builds root > mid > leaf, with other standing apart. The prefix goes into the object names, so
// several chains can share one world.
Chain makeChain(const char* prefix) {
    std::string p(prefix);
    Chain c{&GameObject::Create(p + "root"), &GameObject::Create(p + "mid"),
            &GameObject::Create(p + "leaf"), &GameObject::Create(p + "other")};
    // Linking comes first, so the local values written below are already relative to the final
    // parents.
    c.mid->transform().setParent(&c.root->transform(), false);
    c.leaf->transform().setParent(&c.mid->transform(), false);
    c.root->transform().setLocalPosition({1, 2, 3});
    c.root->transform().setLocalRotation(Quaternion::Euler(10, 20, 30));
    // Uneven scale together with the tilted rotation above makes the order matter: scaling after
    // rotating would put mid somewhere else.
    c.root->transform().setLocalScale({1, 2, 1});
    c.mid->transform().setLocalPosition({0, 1, 0});
    c.mid->transform().setLocalRotation(Quaternion::Euler(0, 45, 0));
    c.leaf->transform().setLocalPosition({0.5f, 0, 2});
    c.other->transform().setLocalPosition({-4, 0, 0});
    c.other->transform().setLocalRotation(Quaternion::Euler(0, 0, 90));
    return c;
}

// The world values computed along the chain of parents, reading nothing kept.
Vector3 fromScratchPosition(const Transform& t) {
    // With no parent, the local position is already the world position.
    return t.parent() ? t.parent()->TransformPoint(t.localPosition()) : t.localPosition();
}
Quaternion fromScratchRotation(const Transform& t) {
    // Recurses up to the root, with the parent's rotation on the left, and normalizes at each
    // level because the result is compared through EXPECT_EQ, not expectNear.
    return t.parent() ? (fromScratchRotation(*t.parent()) * t.localRotation()).normalized()
                      : t.localRotation();
}

TEST(TransformTest, KeptWorldValuesFollowEveryMoveUpTheChain) {
    World world{WorldOptions::ForTest("transform")};
    World::Scope scope(world);
    using Move = std::function<void(Chain&)>;
    // Each entry makes one kind of move on root or mid, never on leaf, so leaf can only change
    // through its parents.
    const std::vector<std::pair<const char*, Move>> moves = {
        {"root local position",
         [](Chain& c) {
             c.root->transform().setLocalPosition({5, 0, 0});
         }},
        {"root local rotation",
         [](Chain& c) { c.root->transform().setLocalRotation(Quaternion::Euler(0, 90, 0)); }},
        {"root local scale",
         [](Chain& c) {
             c.root->transform().setLocalScale({3, 1, 2});
         }},
        {"root local euler",
         [](Chain& c) {
             c.root->transform().setLocalEulerAngles({5, 6, 7});
         }},
        {"mid world position",
         [](Chain& c) {
             c.mid->transform().setPosition({7, 7, 7});
         }},
        {"mid world rotation",
         [](Chain& c) { c.mid->transform().setRotation(Quaternion::Euler(30, 0, 0)); }},
        {"root translate",
         [](Chain& c) {
             c.root->transform().Translate({0, 0, 1});
         }},
        {"root rotate self",
         [](Chain& c) {
             c.root->transform().Rotate({0, 15, 0});
         }},
        {"mid rotate world",
         [](Chain& c) {
             c.mid->transform().Rotate({1, 0, 0}, 25, Transform::Space::World);
         }},
        {"mid look at",
         [](Chain& c) {
             c.mid->transform().LookAt({3, -2, 9});
         }},
        {"mid to another parent",
         [](Chain& c) { c.mid->transform().setParent(&c.other->transform(), false); }},
        {"mid to another parent keeping its place",
         [](Chain& c) { c.mid->transform().setParent(&c.other->transform(), true); }},
        {"root detaches mid", [](Chain& c) { c.root->transform().DetachChildren(); }},
    };
    for (const auto& [name, move] : moves) {
        // A fresh chain for each case keeps one move from adding to the next.
        Chain c = makeChain(name);
        // Taken before the reads below, so the following check also shows that reading alone does
        // not change the version. The reads matter: without them there would be no earlier world
        // values that could go stale.
        const std::uint32_t before = c.leaf->transform().poseVersion();
        (void)c.leaf->transform().position();
        (void)c.leaf->transform().rotation();
        (void)c.mid->transform().position();
        EXPECT_EQ(c.leaf->transform().poseVersion(), before) << name << ": nothing moved yet";
        move(c);
        // Only a difference is required, since one move may raise the version by more than one
        // step.
        EXPECT_NE(c.leaf->transform().poseVersion(), before) << name;
        for (const GameObject* o : {c.leaf, c.mid}) {
            EXPECT_EQ(o->transform().position(), fromScratchPosition(o->transform())) << name;
            EXPECT_EQ(o->transform().rotation(), fromScratchRotation(o->transform())) << name;
        }
    }
}

TEST(TransformTest, PoseVersionStaysWhenOnlyOthersMove) {
    World world{WorldOptions::ForTest("transform")};
    World::Scope scope(world);
    Chain c = makeChain("");
    GameObject& sibling = GameObject::Create("sibling");
    sibling.transform().setParent(&c.mid->transform(), false);
    // Both versions are taken after the sibling is attached, so the attachment itself plays no
    // part in the comparison.
    const std::uint32_t leaf = c.leaf->transform().poseVersion();
    const std::uint32_t mid = c.mid->transform().poseVersion();
    sibling.transform().setLocalPosition({9, 9, 9});
    c.other->transform().setLocalRotation(Quaternion::Euler(1, 2, 3));
    // Writes back the same scale; setting a value counts as a change even when it is equal.
    c.leaf->transform().setLocalScale(c.leaf->transform().localScale());
    EXPECT_EQ(c.mid->transform().poseVersion(), mid) << "children moving leave the parent";
    EXPECT_NE(c.leaf->transform().poseVersion(), leaf) << "its own change counts";
    // The leaf's own write changed its version, so the sibling check needs a new starting value.
    const std::uint32_t again = c.leaf->transform().poseVersion();
    sibling.transform().Rotate({0, 10, 0});
    EXPECT_EQ(c.leaf->transform().poseVersion(), again) << "a sibling is not a parent";
}

TEST(QuaternionTest, EulerRoundTripsAndLookRotationFaces) {
    Quaternion q = Quaternion::Euler(30, 45, 0);
    Vector3 e = q.eulerAngles();
    EXPECT_NEAR(e.x, 30, 1e-3);
    EXPECT_NEAR(e.y, 45, 1e-3);
    // Normalized because a rotation keeps length: the unit forward vector could never match
    // {1,0,1}, whose length is about 1.41.
    Vector3 dir = Vector3(1, 0, 1).normalized();
    Vector3 f = Quaternion::LookRotation(dir) * Vector3::forward();
    EXPECT_NEAR(Vector3::Distance(f, dir), 0, 1e-4);
}

}  // namespace
