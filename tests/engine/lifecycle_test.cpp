// Life-cycle order, activation, destruction, weak handles and look-ups by type of the object
// model.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/behaviour.h"
#include "platform/engine/world.h"

using namespace engine;

namespace {

// Points to the running test's vector. While it is null, note drops the event.
std::vector<std::string>* g_trace = nullptr;

struct Tracer : Behaviour {
    explicit Tracer(std::string name = "t") : id(std::move(name)) {}
    std::string id;
    void note(const std::string& what) {
        if (g_trace) g_trace->push_back(id + "." + what);
    }
    void Awake() override { note("Awake"); }
    void OnEnable() override { note("OnEnable"); }
    void Start() override { note("Start"); }
    void FixedUpdate() override { note("FixedUpdate"); }
    void Update() override { note("Update"); }
    void LateUpdate() override { note("LateUpdate"); }
    void OnDisable() override { note("OnDisable"); }
    void OnDestroy() override { note("OnDestroy"); }
};

struct LifecycleTest : ::testing::Test {
    World world{WorldOptions::ForTest("lifecycle")};
    World::Scope scope{world};
    std::vector<std::string> trace;
    void SetUp() override { g_trace = &trace; }
    // The trace is destroyed before the world, since it is declared after it. Clearing the pointer
    // first keeps hooks that run during the world's destruction from writing to a dead vector.
    void TearDown() override { g_trace = nullptr; }
};

TEST_F(LifecycleTest, FirstFrameRunsHooksInEngineOrder) {
    // With the usual 50 fixed steps per second one step takes 0.02 s, longer than a frame of 1/60
    // s, so the first frame could pass without a FixedUpdate.
    world.time().fixedDeltaTime = 1.0f / 60.0f;  // one fixed step per frame
    auto& go = GameObject::Create("a");
    go.AddComponent<Tracer>();
    // Both hooks have already run inside AddComponent, without any frame. Start is left for the
    // next step.
    EXPECT_EQ(trace, (std::vector<std::string>{"t.Awake", "t.OnEnable"}));
    trace.clear();
    world.step();
    EXPECT_EQ(trace,
              (std::vector<std::string>{"t.Start", "t.FixedUpdate", "t.Update", "t.LateUpdate"}));
}

TEST_F(LifecycleTest, InactiveObjectDefersAwakeUntilActivated) {
    auto& go = GameObject::Create("a");
    go.SetActive(false);
    auto& t = go.AddComponent<Tracer>();
    world.step();
    EXPECT_TRUE(trace.empty());
    go.SetActive(true);
    // The two deferred hooks run inside SetActive itself; no step comes between.
    EXPECT_EQ(trace, (std::vector<std::string>{"t.Awake", "t.OnEnable"}));
    EXPECT_TRUE(t.isActiveAndEnabled());
}

TEST_F(LifecycleTest, DeactivatingParentDisablesChildrenAndReactivationEnablesThem) {
    auto& parent = GameObject::Create("p");
    auto& child = GameObject::Create("c");
    child.transform().setParent(&parent.transform());
    child.AddComponent<Tracer>("c");
    // Drops the Awake and OnEnable from adding the component, so that only the effect of the
    // parent remains in the trace.
    trace.clear();
    parent.SetActive(false);
    EXPECT_FALSE(child.activeInHierarchy());
    EXPECT_EQ(trace, (std::vector<std::string>{"c.OnDisable"}));
    parent.SetActive(true);
    EXPECT_EQ(trace.back(), "c.OnEnable");
}

TEST_F(LifecycleTest, DestroyIsDeferredToFrameEndAndHandlesReadNone) {
    auto& go = GameObject::Create("a");
    auto& t = go.AddComponent<Tracer>();
    // The handles do not keep their targets alive. They turn empty once the object is gone, where
    // the references go and t would dangle.
    Handle<GameObject> hgo(&go);
    Handle<Tracer> ht(&t);
    world.step();
    trace.clear();
    Destroy(go);
    EXPECT_TRUE(hgo);  // still there until the end of the frame
    world.step();
    EXPECT_FALSE(hgo);
    EXPECT_FALSE(ht);
    EXPECT_EQ(ht.get(), nullptr);
    EXPECT_EQ(trace.back(), "t.OnDestroy");
    EXPECT_EQ(world.objectCount(), 0u);
}

TEST_F(LifecycleTest, DestroyingParentDestroysChildren) {
    auto& parent = GameObject::Create("p");
    auto& child = GameObject::Create("c");
    child.transform().setParent(&parent.transform());
    Handle<GameObject> hc(&child);
    Destroy(parent);
    world.step();
    EXPECT_FALSE(hc);
}

TEST_F(LifecycleTest, NeverActivatedBehaviourGetsNoOnDestroy) {
    auto& go = GameObject::Create("a");
    go.SetActive(false);
    go.AddComponent<Tracer>();
    // OnDestroy is the counterpart of Awake. Awake never ran on this inactive object, so its
    // destruction leaves no trace at all.
    Destroy(go);
    world.step();
    EXPECT_TRUE(trace.empty());
}

TEST_F(LifecycleTest, BehaviourMadeDuringUpdateStartsNextFrame) {
    struct Spawner : Behaviour {
        bool spawned = false;
        void Update() override {
            if (spawned) return;
            spawned = true;
            GameObject::Create("late").AddComponent<Tracer>("late");
        }
    };
    GameObject::Create("s").AddComponent<Spawner>();
    world.step();
    // Awake and OnEnable run during the spawner's Update, but the new behaviour gets neither Start
    // nor LateUpdate in the rest of that frame.
    EXPECT_EQ(trace, (std::vector<std::string>{"late.Awake", "late.OnEnable"}));
    trace.clear();
    world.step();
    EXPECT_EQ(trace.front(), "late.Start");
}

TEST_F(LifecycleTest, DisablingSkipsUpdateAndReenablingResumes) {
    auto& t = GameObject::Create("a").AddComponent<Tracer>();
    world.step();
    trace.clear();
    t.setEnabled(false);
    world.step();
    // OnDisable comes from setEnabled at once, and the step after it adds nothing.
    EXPECT_EQ(trace, (std::vector<std::string>{"t.OnDisable"}));
    trace.clear();
    t.setEnabled(true);
    world.step();
    EXPECT_EQ(trace.front(), "t.OnEnable");
    // Searched for rather than compared at a fixed place, because whether a FixedUpdate falls in
    // this frame depends on the time gathered so far.
    EXPECT_NE(std::find(trace.begin(), trace.end(), "t.Update"), trace.end());
}

// A look-up by type is asked again and again; its answer must follow every change that can
// alter it, including a miss that later becomes a hit.
struct Looked : Behaviour {};
// A type of its own that is not looked up until its component exists, so its first answer is a
// hit. Looked starts with a miss.
struct LookedLater : Behaviour {};

TEST_F(LifecycleTest, FindObjectOfTypeFollowsObjectsComingGoingAndActivity) {
    // Asked before anything exists, so that an answer kept from this miss would show up as a
    // failure further down.
    EXPECT_EQ(FindObjectOfType<Looked>(), nullptr);
    GameObject& a = GameObject::Create("a");
    EXPECT_EQ(FindObjectOfType<Looked>(), nullptr) << "an object without the component";
    Looked& first = a.AddComponent<Looked>();
    EXPECT_EQ(FindObjectOfType<Looked>(), &first) << "a component added";
    a.SetActive(false);
    EXPECT_EQ(FindObjectOfType<Looked>(), nullptr) << "its object switched off";
    EXPECT_EQ(FindObjectOfType<Looked>(true), &first) << "unless inactive ones count";
    a.SetActive(true);
    EXPECT_EQ(FindObjectOfType<Looked>(), &first) << "switched on again";

    GameObject& off = GameObject::Create("off");
    off.SetActive(false);
    // The object's own active flag stays on here. Only its place in the hierarchy changes, and
    // that alone has to change the answer.
    a.transform().setParent(&off.transform());
    EXPECT_EQ(FindObjectOfType<Looked>(), nullptr) << "moved under an inactive parent";
    a.transform().setParent(nullptr);
    EXPECT_EQ(FindObjectOfType<Looked>(), &first) << "and out again";

    GameObject& b = GameObject::Create("b");
    LookedLater& later = b.AddComponent<LookedLater>();
    Looked& second = b.AddComponent<Looked>();
    EXPECT_EQ(FindObjectOfType<LookedLater>(), &later);
    // This destroys the component, not object "a". The removal itself waits for the end of the
    // frame, but the look-up must pass over it from now on.
    Destroy(&first);
    EXPECT_EQ(FindObjectOfType<Looked>(), &second) << "a destroyed one is skipped at once";
    world.step();
    EXPECT_EQ(FindObjectOfType<Looked>(), &second);
    // Takes effect without a step, so both components of "b" must be gone from the look-ups on the
    // next lines.
    DestroyImmediate(&b);
    EXPECT_EQ(FindObjectOfType<Looked>(), nullptr);
    EXPECT_EQ(FindObjectOfType<LookedLater>(), nullptr);
}

TEST(WorldLocalTest, EachWorldHasItsOwnCopy) {
    // One static object serves both worlds, and the scope in force decides whose value it yields.
    // Each value starts at zero: b reads 1 after adding 1, although a already holds 5.
    static WorldLocal<int> counter;
    World a{WorldOptions::ForTest("a")};
    World b{WorldOptions::ForTest("b")};
    {
        World::Scope s(a);
        *counter += 5;
    }
    {
        World::Scope s(b);
        *counter += 1;
        EXPECT_EQ(*counter, 1);
    }
    World::Scope s(a);
    EXPECT_EQ(*counter, 5);
}

TEST(WorldServiceTest, ServiceIsMadeOnceAndOutlivesObjects) {
    struct Registry {
        int alive = 0;
    };
    struct User : Behaviour {
        // The hook asks for the service while its object is being torn down. The world therefore
        // has to keep its services until the last object is gone.
        void OnDestroy() override { --world().service<Registry>().alive; }
        void Awake() override { ++world().service<Registry>().alive; }
    };
    World w{WorldOptions::ForTest("svc")};
    World::Scope s(w);
    GameObject::Create().AddComponent<User>();
    GameObject::Create().AddComponent<User>();
    EXPECT_EQ(w.service<Registry>().alive, 2);
    // Equal addresses show that both ways of asking reach the one instance, which the two Awake
    // calls shared.
    EXPECT_EQ(&w.service<Registry>(), w.findService<Registry>());
}

}  // namespace
