// Local and world space through a parent chain, and lookup by name.
#include <gtest/gtest.h>

#include "platform/engine/world.h"

using namespace engine;

namespace {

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
    child.transform().setParent(&parent.transform(), false);
    child.transform().setLocalPosition({0, 0, 1});
    // Yaw 90 turns local forward (z) into world right (x); scale doubles the offset.
    expectNear(child.transform().position(), {12, 0, 0});
    expectNear(child.transform().forward(), {1, 0, 0});
    child.transform().setPosition({10, 5, 0});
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
    EXPECT_EQ(root.transform().Find("hand"), nullptr);
    EXPECT_EQ(root.transform().FindDeep("hand"), &hand.transform());
}

TEST(QuaternionTest, EulerRoundTripsAndLookRotationFaces) {
    Quaternion q = Quaternion::Euler(30, 45, 0);
    Vector3 e = q.eulerAngles();
    EXPECT_NEAR(e.x, 30, 1e-3);
    EXPECT_NEAR(e.y, 45, 1e-3);
    Vector3 dir = Vector3(1, 0, 1).normalized();
    Vector3 f = Quaternion::LookRotation(dir) * Vector3::forward();
    EXPECT_NEAR(Vector3::Distance(f, dir), 0, 1e-4);
}

}  // namespace
