// Scene swaps with survivors, and prefab instantiation.
#include "platform/engine/scene.h"

#include <gtest/gtest.h>

#include "platform/engine/behaviour.h"
#include "platform/engine/world.h"

using namespace engine;

namespace {

struct Marker : Behaviour {
    bool awokeWithChild = false;
    // Records what Awake could see. The flag is true only if exactly one child was attached by
    // then.
    void Awake() override { awokeWithChild = transform().childCount() == 1; }
};

TEST(SceneTest, LoadSceneSwapsAtFrameEndAndKeepsSurvivors) {
    World world{WorldOptions::ForTest("scene")};
    World::Scope scope(world);
    world.scenes().addScene("A", [](World& w) { GameObject::Create(w, "fromA"); });
    world.scenes().addScene("B", [](World& w) { GameObject::Create(w, "fromB"); });
    // Swaps at once, without a step, so "fromA" exists before the keeper is made. The keeper
    // belongs to this scene and would go with it if it were not marked on the next lines.
    ASSERT_TRUE(world.scenes().loadSceneNow("A"));
    auto& keeper = GameObject::Create("keeper");
    DontDestroyOnLoad(keeper);
    // Only requests the change. Until the step ends the frame, the objects of scene A can still be
    // found.
    ASSERT_TRUE(SceneManagement::LoadScene("B"));
    EXPECT_NE(GameObject::Find("fromA"), nullptr);  // still this frame
    world.step();
    EXPECT_EQ(GameObject::Find("fromA"), nullptr);
    EXPECT_NE(GameObject::Find("fromB"), nullptr);
    EXPECT_NE(GameObject::Find("keeper"), nullptr);
    EXPECT_EQ(SceneManagement::ActiveSceneName(), "B");
}

TEST(SceneTest, UnknownSceneIsRefusedWithAnError) {
    World world{WorldOptions::ForTest("scene")};
    World::Scope scope(world);
    // A name that was never added gives false and an error in the world's log that contains the
    // name.
    EXPECT_FALSE(SceneManagement::LoadScene("Nowhere"));
    EXPECT_TRUE(world.log().contains(LogLevel::Error, "Nowhere"));
}

TEST(SceneTest, PrefabIsBuiltBeforeAwakeAndPlaced) {
    World world{WorldOptions::ForTest("prefab")};
    World::Scope scope(world);
    // The builder runs once per Instantiate on a fresh root. It attaches the lid before adding
    // Marker, whose Awake counts the children.
    world.scenes().addPrefab("Crate", [](GameObject& root) {
        GameObject::Create("lid").transform().setParent(&root.transform(), false);
        root.AddComponent<Marker>();
    });
    GameObject* crate = Instantiate("Crate", {1, 2, 3}, Quaternion::identity());
    ASSERT_NE(crate, nullptr);
    EXPECT_TRUE(crate->GetComponent<Marker>()->awokeWithChild);
    EXPECT_EQ(crate->transform().position(), Vector3(1, 2, 3));
    // An unknown prefab yields null, so callers have to check the result before using it.
    EXPECT_EQ(Instantiate("Missing"), nullptr);
}

}  // namespace
