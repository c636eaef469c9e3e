// Turns a loaded map into the objects of a map scene: static colliders with their tags and
// layers, trigger volumes for the level items, marker objects for spawns, covers and the room
// camera, and the navigation mesh. Later features attach their behaviours through the hooks.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "game/map_data.h"
#include "platform/nav/nav_mesh.h"

namespace engine {
class GameObject;
class World;
}  // namespace engine

namespace game {

// One hook per item kind, called with the object made for each item (and the item). The
// hooks run while the map is built, before the objects' first frame.
struct MapBuildHooks {
    std::function<void(engine::GameObject&, const MapSpawnPoint&)> spawnPoint;
    std::function<void(engine::GameObject&, const MapCoverPoint&, int index)> coverPoint;
    std::function<void(engine::GameObject&, const MapLadder&)> ladder;
    std::function<void(engine::GameObject&, const MapJumpPad&)> jumpPad;
    std::function<void(engine::GameObject&, const MapFlag&)> flag;
    std::function<void(engine::GameObject&, const MapPickup&)> pickup;
    std::function<void(engine::GameObject&, const MapDeathZone&)> deathZone;
    std::function<void(engine::GameObject&, const MapDamageArea&)> damageArea;
    std::function<void(engine::GameObject&, const MapCamera&)> roomCamera;
    // After every item: the map root, for scene-wide managers.
    std::function<void(engine::GameObject& root, const MapData&)> built;
};

// The hooks every map scene uses; game features fill them at start-up (process-wide code,
// like the scene registry, not game state).
MapBuildHooks& DefaultMapHooks();

// Makes `slot` run `fn` after whatever it already does (features add to one hook in turn).
template <class Slot, class F>
void ChainHook(Slot& slot, F fn) {
    slot = [previous = std::move(slot), fn = std::move(fn)](auto&&... args) {
        if (previous) previous(args...);
        fn(args...);
    };
}

// What the map's navigation mesh is built from: every piece blocks, walkable ones offer
// their tops, ladders become climb links.
nav::NavGeometry NavGeometryOf(const MapData& map);

struct MapBuildResult {
    engine::GameObject* root = nullptr;
    std::string error;
    explicit operator bool() const { return root != nullptr; }
};

// Builds the map into the world. On failure nothing of the map stays and error names the map.
MapBuildResult BuildMapScene(engine::World& world, const MapData& map,
                             const MapBuildHooks& hooks = DefaultMapHooks());
// Loads assets/maps/<mapName>.json of the world's assets and builds it; failures are logged.
MapBuildResult LoadMapScene(engine::World& world, std::string_view mapName,
                            const MapBuildHooks& hooks = DefaultMapHooks());
// Registers a scene of that name that loads and builds the map with the default hooks, the
// match's among them (a map scene of the game holds a match).
void RegisterMapScene(std::string sceneName, std::string mapName);

// Names and tags the builder gives, for the behaviours that look for them.
inline constexpr std::string_view kLadderTopTrigger = "TopTrigger";
inline constexpr std::string_view kLadderBottomTrigger = "BottomTrigger";

}  // namespace game
