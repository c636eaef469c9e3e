// The scene dispatcher: list membership per class, slow-dispatch timing, order changes
// on re-enable, and removal during a pass.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/kx_behaviour.h"
#include "core/kx_update_manager.h"
#include "platform/engine/time.h"
#include "platform/engine/world.h"

using Korvo::Internal::kx_UpdateManager;
using namespace engine;

namespace Korvo::Addon::Probe {
// A game behaviour in a namespace of its own, as the add-on features are.
struct Namespaced : kx_Behaviour {
    int updates = 0;
    void OnUpdate() override { ++updates; }
};
}  // namespace Korvo::Addon::Probe

namespace {

// Shared by the behaviours of this file, which append their id when dispatched, so a test can
// compare the order across objects. It outlives each test and has to be emptied before the next
// one.
std::vector<std::string> g_calls;

struct SlowOnly : kx_Behaviour {
    int slow = 0;
    void OnSlowUpdate() override { ++slow; }
};
struct Everything : kx_Behaviour {
    std::string id;
    explicit Everything(std::string name = "e") : id(std::move(name)) {}
    void OnUpdate() override { g_calls.push_back(id); }
    void OnFixedUpdate() override {}
    void OnLateUpdate() override {}
    void OnSlowUpdate() override {}
};
struct Derived : Everything {};  // inherits the overrides of its parent
struct Quitter : kx_Behaviour {
    std::string id;
    explicit Quitter(std::string name) : id(std::move(name)) {}
    void OnUpdate() override {
        // The id is recorded before the removal, so the call that removes the entry still shows up
        // in the trace.
        g_calls.push_back(id);
        kx_UpdateManager::RemoveSpecificItem(this);
    }
};
struct Plain : kx_Behaviour {};

struct DispatchTest : ::testing::Test {
    // The world is declared before the scope, so it exists when the scope enters it and is still
    // there when the scope is left. Members are destroyed in reverse order.
    World world{WorldOptions::ForTest("dispatch")};
    World::Scope scope{world};
    kx_UpdateManager* manager = nullptr;
    void SetUp() override {
        g_calls.clear();
        // The dispatcher is made before any behaviour, because a behaviour created without one is
        // not dispatched.
        manager = &GameObject::Create("UpdateManager").AddComponent<kx_UpdateManager>();
    }
    template <class T, class... A>
    T& make(A&&... args) {
        return GameObject::Create("b").AddComponent<T>(std::forward<A>(args)...);
    }
};

TEST_F(DispatchTest, ListMembershipFollowsWhatTheClassOverrides) {
    make<SlowOnly>();
    make<Plain>();
    make<Derived>();
    // SlowOnly and Derived make two slow entries. Derived alone fills the other three lists
    // through the overrides it inherits from Everything, and Plain overrides nothing, so it is in
    // none.
    EXPECT_EQ(manager->slowUpdateArrayCount, 2);
    EXPECT_EQ(manager->regularUpdateArrayCount, 1);
    EXPECT_EQ(manager->fixedUpdateArrayCount, 1);
    EXPECT_EQ(manager->lateUpdateArrayCount, 1);
    EXPECT_EQ(manager->regularArray.size(), 1u);
}

TEST_F(DispatchTest, ABehaviourInAnotherNamespaceIsListedToo) {
    auto& b = make<Korvo::Addon::Probe::Namespaced>();
    EXPECT_EQ(manager->regularUpdateArrayCount, 1);
    world.stepFrames(3);
    EXPECT_EQ(b.updates, 3);
}

TEST_F(DispatchTest, SlowDispatchEveryThirtyFramesAtSixtyAndStopsAtTimeScaleZero) {
    auto& s = make<SlowOnly>();
    world.stepFrames(1);  // the first frame: Start; no slow pass yet (0.017 s < 0.5 s)
    int afterFirst = s.slow;
    world.stepFrames(60);
    // Sixty frames at 60 per second are one second, which holds two periods of 0.5 s. Counting
    // from afterFirst keeps the first frame out of the sum.
    EXPECT_EQ(s.slow - afterFirst, 2);
    Time::setTimeScale(0.0f);
    int before = s.slow;
    // At normal speed these 120 frames would be two seconds, enough for four slow passes.
    world.stepFrames(120);
    EXPECT_EQ(s.slow, before);
}

TEST_F(DispatchTest, LastSlowCallDoesNotAdvanceWithoutSlowBehaviours) {
    make<Plain>();
    world.stepFrames(100);
    // A hundred frames are well past 0.5 s, so the zero comes from the empty slow list and not
    // from too short a run.
    EXPECT_EQ(manager->lastSlowCall, 0.0f);
}

TEST_F(DispatchTest, ReenablingMovesBehaviourToTheEnd) {
    auto& a = make<Everything>("a");
    make<Everything>("b");
    // Disabling takes "a" out of the list and enabling appends it again, so the order a, b becomes
    // b, a.
    a.setEnabled(false);
    a.setEnabled(true);
    world.step();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"b", "a"}));
}

TEST_F(DispatchTest, SelfRemovalSkipsTheNextEntryForThatPassOnly) {
    make<Quitter>("q");
    make<Everything>("next");
    make<Everything>("last");
    world.step();
    // "q" sits at index 0 and removes itself there. "next" slides into index 0 while the pass goes
    // on to index 1, which is now "last".
    EXPECT_EQ(g_calls, (std::vector<std::string>{"q", "last"}));
    g_calls.clear();
    world.step();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"next", "last"}));
}

TEST_F(DispatchTest, WithoutDispatcherABehaviourStillMarksItselfRegistered) {
    Destroy(manager->gameObject());
    // Destruction waits for the end of the frame, so this step is needed before the scene is
    // really without a dispatcher. The manager pointer must not be used after it.
    world.step();
    auto& e = make<Everything>("lonely");
    // The flag is set even though no list took the behaviour, so it does not prove that the
    // behaviour will be dispatched.
    EXPECT_TRUE(e.isRegister);
    world.step();
    EXPECT_TRUE(g_calls.empty());
}

TEST(DispatchCreationTest, NothingIsDispatchedInTheFrameTheDispatcherIsMade) {
    struct Maker : Behaviour {
        bool made = false;
        void Update() override {
            // Without this guard every frame would add another dispatcher and another "x", and the
            // second step could not be checked for exactly one call.
            if (made) return;
            made = true;
            GameObject::Create("UpdateManager").AddComponent<kx_UpdateManager>();
            GameObject::Create("b").AddComponent<Everything>("x");
        }
    };
    // This test does not use the fixture, so it has to drop the calls left by earlier tests
    // itself.
    g_calls.clear();
    World world{WorldOptions::ForTest("dispatch2")};
    World::Scope scope(world);
    GameObject::Create("maker").AddComponent<Maker>();
    world.step();
    EXPECT_TRUE(g_calls.empty());
    world.step();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"x"}));
}

}  // namespace
