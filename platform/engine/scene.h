// Scenes and prefabs are builders registered by name. LoadScene swaps the scene at the end
// of the frame (objects kept with DontDestroyOnLoad stay); Instantiate runs a prefab builder.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "platform/engine/math.h"

namespace engine {

class World;
class GameObject;
class Transform;

using SceneBuilder = std::function<void(World&)>;
// Fills a fresh root object named after the prefab; the root is activated afterwards
// (Awake and OnEnable run then), unless the builder deactivated it.
using PrefabBuilder = std::function<void(GameObject& root)>;

// Process-wide tables of builders: immutable code, not game state.
namespace SceneRegistry {
void add(std::string name, SceneBuilder builder);
bool has(std::string_view name);
}  // namespace SceneRegistry

namespace PrefabRegistry {
void add(std::string name, PrefabBuilder builder);
bool has(std::string_view name);
}  // namespace PrefabRegistry

class SceneManager {
  public:
    explicit SceneManager(World& world) : world_(world) {}

    // Builders only this world knows (tests), looked up before the process-wide ones.
    void addScene(std::string name, SceneBuilder builder) {
        scenes_[std::move(name)] = std::move(builder);
    }
    void addPrefab(std::string name, PrefabBuilder builder) {
        prefabs_[std::move(name)] = std::move(builder);
    }
    bool hasScene(std::string_view name) const;
    bool hasPrefab(std::string_view name) const;

    // Requests a scene swap at the end of the current frame; false for an unknown scene.
    bool loadScene(std::string_view name);
    // Builds a scene now (world setup outside step()).
    bool loadSceneNow(std::string_view name);
    const std::string& activeSceneName() const { return active_; }
    bool isLoading() const { return !pending_.empty(); }
    int loadCount() const { return loadCount_; }
    // Called with the new scene's name after each load, for layers that reset per scene.
    std::function<void(const std::string&)> onSceneLoaded;

    GameObject* instantiate(std::string_view prefab, Vector3 position, Quaternion rotation,
                            Transform* parent = nullptr);

    void processPendingLoad();  // the world calls this at the end of a frame

  private:
    const SceneBuilder* findScene(std::string_view name) const;
    const PrefabBuilder* findPrefab(std::string_view name) const;

    World& world_;
    std::map<std::string, SceneBuilder, std::less<>> scenes_;
    std::map<std::string, PrefabBuilder, std::less<>> prefabs_;
    std::string active_;
    std::string pending_;
    int loadCount_ = 0;
};

// Globals game code calls; they act on World::current().
namespace SceneManagement {
bool LoadScene(std::string_view name);
std::string ActiveSceneName();
}  // namespace SceneManagement

GameObject* Instantiate(std::string_view prefab, Vector3 position = {}, Quaternion rotation = {},
                        Transform* parent = nullptr);

}  // namespace engine
