// Scene swaps at the end of a frame and prefab instantiation from registered builders.
#include "platform/engine/scene.h"

#include "platform/engine/game_object.h"
#include "platform/engine/handle.h"
#include "platform/engine/log.h"
#include "platform/engine/world.h"

namespace engine {

namespace {
// Keeps builders in two tiers of tables, process-wide ones filled through the registries and
// per-world ones in the manager, and turns a name into a scene or an object by running the builder
// found. A scene request only stores the name in pending_; processPendingLoad later consumes it,
// tears down the old roots and runs the builder, so code that asks for a swap isn't torn down
// under its own feet. Instantiation happens at once: the root is created inactive, filled by its
// builder and activated last. The free functions at the end act on World::current() and give
// false, an empty string or null without one.
std::map<std::string, SceneBuilder, std::less<>>& globalScenes() {
    static std::map<std::string, SceneBuilder, std::less<>> scenes;
    return scenes;
}
std::map<std::string, PrefabBuilder, std::less<>>& globalPrefabs() {
    // Built on the first call, so a registration made during static initialisation finds a live
    // table whatever the order of the source files.
    static std::map<std::string, PrefabBuilder, std::less<>> prefabs;
    return prefabs;
}
}  // namespace

void SceneRegistry::add(std::string name, SceneBuilder builder) {
    // Registering a name again replaces its earlier builder.
    globalScenes()[std::move(name)] = std::move(builder);
}
bool SceneRegistry::has(std::string_view name) {
    return globalScenes().find(name) != globalScenes().end();
}
void PrefabRegistry::add(std::string name, PrefabBuilder builder) {
    globalPrefabs()[std::move(name)] = std::move(builder);
}
bool PrefabRegistry::has(std::string_view name) {
    return globalPrefabs().find(name) != globalPrefabs().end();
}

const SceneBuilder* SceneManager::findScene(std::string_view name) const {
    // The world's own table comes first, so its builder shadows a process-wide one of the same
    // name.
    if (auto it = scenes_.find(name); it != scenes_.end()) return &it->second;
    if (auto it = globalScenes().find(name); it != globalScenes().end()) return &it->second;
    return nullptr;
}

const PrefabBuilder* SceneManager::findPrefab(std::string_view name) const {
    if (auto it = prefabs_.find(name); it != prefabs_.end()) return &it->second;
    if (auto it = globalPrefabs().find(name); it != globalPrefabs().end()) return &it->second;
    return nullptr;
}

bool SceneManager::hasScene(std::string_view name) const { return findScene(name) != nullptr; }
bool SceneManager::hasPrefab(std::string_view name) const { return findPrefab(name) != nullptr; }

bool SceneManager::loadScene(std::string_view name) {
    if (!findScene(name)) {
        Log::Error("Scene '" + std::string(name) +
                   "' couldn't be loaded because it has not been registered.");
        return false;
    }
    // A second request before the swap overwrites the first, so only the last scene asked for gets
    // built.
    pending_ = std::string(name);
    return true;
}

bool SceneManager::loadSceneNow(std::string_view name) {
    if (!loadScene(name)) return false;
    World::Scope scope(world_);
    processPendingLoad();
    return true;
}

void SceneManager::processPendingLoad() {
    if (pending_.empty()) return;
    // Taken out before any hook or builder runs, so a loadScene call made by one of them stays
    // pending for the next pass.
    std::string name = std::move(pending_);
    // A moved-from string has no specified content; the clear is what makes isLoading() false from
    // here on.
    pending_.clear();
    // Everything of the old scene goes, with its hooks; survivors are marked scene -1.
    std::vector<Handle<GameObject>> roots;
    // Roots are collected first and destroyed afterwards, so that destruction can't disturb the
    // walk over the world's objects.
    for (const auto& go : world_.objects_)
        if (!go->transform().parent() && go->sceneId_ != -1) roots.emplace_back(go.get());
    // Destroying one root may take another with it; that one's handle then yields null and is
    // skipped.
    for (auto& h : roots)
        if (GameObject* go = h.get()) world_.destroyNow(*go);
    world_.processDestroyQueue();
    ++world_.activeSceneId_;
    active_ = name;
    ++loadCount_;
    // Looked up again because only the name was kept since the request. The active name and load
    // count already describe the new scene while its builder runs.
    if (const SceneBuilder* builder = findScene(name)) (*builder)(world_);
    if (onSceneLoaded) onSceneLoaded(active_);
}

// Position and rotation are world values even under a parent, since the setters convert them to
// local ones. Under an unrotated, unscaled parent at (10,0,0), position (12,0,0) is stored as
// local (2,0,0).
GameObject* SceneManager::instantiate(std::string_view prefab, Vector3 position,
                                      Quaternion rotation, Transform* parent) {
    const PrefabBuilder* builder = findPrefab(prefab);
    if (!builder) {
        Log::Error("The prefab '" + std::string(prefab) + "' you want to instantiate is null.");
        return nullptr;
    }
    World::Scope scope(world_);
    GameObject& root = world_.createObject(std::string(prefab));
    // Built inactive so that Awake and OnEnable see the finished object.
    root.activeSelf_ = false;
    world_.structureChanged();
    root.building_ = true;
    if (parent) root.transform().setParent(parent, false);
    root.transform().setPosition(position);
    root.transform().setRotation(rotation);
    // A builder may give up and destroy the root at once; the handle outlives it.
    Handle<GameObject> built(root);
    (*builder)(root);
    if (!built) return nullptr;
    root.building_ = false;
    if (!root.keepInactive_) root.SetActive(true);
    // Activation runs hooks that may destroy the object, so the result is read from the handle and
    // can be null.
    return built.get();
}

bool SceneManagement::LoadScene(std::string_view name) {
    World* w = World::current();
    return w && w->scenes().loadScene(name);
}

std::string SceneManagement::ActiveSceneName() {
    World* w = World::current();
    return w ? w->scenes().activeSceneName() : std::string();
}

GameObject* Instantiate(std::string_view prefab, Vector3 position, Quaternion rotation,
                        Transform* parent) {
    World* w = World::current();
    return w ? w->scenes().instantiate(prefab, position, rotation, parent) : nullptr;
}

}  // namespace engine
