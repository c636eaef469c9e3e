// The map scene builder: geometry grouped into one static mesh per surface tag and layer,
// one object per item, the navigation mesh from the walkable geometry and the ladders.
#include "game/map_scene_builder.h"

#include <fmt/format.h>

#include <map>

#include "game/bot_scene_hooks.h"
#include "game/map_geometry.h"
#include "game/map_loader.h"
#include "game/match_scene_hooks.h"
#include "game/player_scene_hooks.h"
#include "game/progression_parts.h"
#include "game/touch_scene_hooks.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/world.h"
#include "platform/nav/nav_mesh_cache.h"
#include "platform/nav/nav_world.h"
#include "platform/physics/collider.h"
#include "platform/physics/layers.h"

namespace game {
namespace {

using engine::GameObject;

// Callers pass map coordinates at every depth: a ladder's object and its Bottom child both receive
// l.bottom. The parent is therefore set first and the position and rotation afterwards.
GameObject& child(engine::World& world, GameObject& parent, std::string name, Vector3 position = {},
                  Quaternion rotation = {}) {
    GameObject& go = GameObject::Create(world, std::move(name));
    go.transform().setParent(&parent.transform(), false);
    go.transform().setPosition(position);
    go.transform().setRotation(rotation);
    return go;
}

// A trigger box on the layer rays pass through.
GameObject& triggerBox(engine::World& world, GameObject& parent, std::string name,
                       const MapVolume& v) {
    GameObject& go = child(world, parent, std::move(name), v.position, v.rotation);
    go.setLayer(physics::kIgnoreRaycastLayer);
    auto& box = go.AddComponent<physics::BoxCollider>();
    box.setSize(v.size);
    box.setTrigger(true);
    return go;
}

// Takes no rotation, since a sphere has the same shape at any angle; a caller whose item faces
// some way turns the object afterwards, as the pickups do.
GameObject& triggerSphere(engine::World& world, GameObject& parent, std::string name, Vector3 at,
                          float radius) {
    GameObject& go = child(world, parent, std::move(name), at);
    go.setLayer(physics::kIgnoreRaycastLayer);
    auto& sphere = go.AddComponent<physics::SphereCollider>();
    sphere.setRadius(radius);
    sphere.setTrigger(true);
    return go;
}

// The return after the switch catches a value outside the enum, so the object names built from
// this never receive a null pointer.
const char* teamName(MapTeam t) {
    switch (t) {
        case MapTeam::Team1:
            return "Team1";
        case MapTeam::Team2:
            return "Team2";
        case MapTeam::All:
            return "All";
    }
    return "All";
}

// Items store their facing as one angle in degrees about the vertical axis, so pitch and roll stay
// zero.
Quaternion yawOf(float degrees) { return Quaternion::Euler(0, degrees, 0); }

}  // namespace

// Flattens all pieces into one vertex list and one index list, with one walkable flag per
// triangle. A piece of 12 triangles adds 36 indices and 12 flags, and the two lists must stay in
// step or flags would land on the wrong triangles.
nav::NavGeometry NavGeometryOf(const MapData& map) {
    nav::NavGeometry g;
    for (const MapGeometry& piece : map.geometry) {
        // Every piece blocks agents; only walkable ones offer their tops to walk on.
        int base = static_cast<int>(g.vertices.size());
        // The base has to be read before this append. Each piece numbers its vertices from zero,
        // so after a first piece of 8 vertices the second piece's index 0 becomes 8.
        g.vertices.insert(g.vertices.end(), piece.mesh.vertices.begin(), piece.mesh.vertices.end());
        for (std::uint32_t i : piece.mesh.indices) g.indices.push_back(base + static_cast<int>(i));
        g.walkable.insert(g.walkable.end(), piece.mesh.triangleCount(), piece.walkable ? 1 : 0);
    }
    for (const MapLadder& l : map.ladders) {
        // Bots climb as a link from the foot of the ladder to the top landing.
        g.links.push_back({l.bottom, l.top, 0.6f, nav::kJumpArea});
    }
    return g;
}

// A function-local static is made on the first call, so callers in other files can use it whatever
// the order of static initialisation. It is one object at one address, which InstallMatchHooks
// relies on to recognise hooks it has already filled.
MapBuildHooks& DefaultMapHooks() {
    static MapBuildHooks hooks;
    return hooks;
}

MapBuildResult BuildMapScene(engine::World& world, const MapData& map, const MapBuildHooks& hooks) {
    engine::World::Scope scope(world);
    MapBuildResult result;

    // The navigation mesh first: a map without one is refused before any object exists.
    std::string navError;
    // The geometry is an argument here, so it is gathered on every build, whatever the cache
    // holds.
    auto navData = nav::NavMeshCache::GetOrBuild(map.name, NavGeometryOf(map),
                                                 nav::NavBuildSettings{}, navError);
    std::unique_ptr<nav::NavMesh> navMesh =
        navData ? nav::NavMesh::Create(*navData, navError) : nullptr;
    // Both steps write to navError and both end in a null navMesh, so this one test covers a
    // failed build and a failed creation. The result's root is still null here, which makes it
    // convert to false.
    if (!navMesh) {
        result.error =
            fmt::format("Map '{}': the navigation mesh cannot be built: {}", map.name, navError);
        return result;
    }

    GameObject& root = GameObject::Create(world, map.sceneName);

    // Static geometry: terrain grids as they are, the rest merged by tag, layer and patch.
    GameObject& geometry = child(world, root, "Geometry");
    // Each piece with a heightfield gets an object of its own at the grid's origin, with its own
    // tag and layer.
    for (const MapGeometry& piece : map.geometry) {
        if (!piece.heightfield) continue;
        GameObject& go = child(world, geometry, piece.name, piece.heightfieldOrigin);
        go.setTag(piece.tag);
        go.setLayer(piece.layer);
        go.AddComponent<physics::TerrainCollider>().setData(piece.heightfield);
    }
    // The groups are taken by non-const reference so that each mesh can be moved into its
    // collider; the group's mesh must not be read after that.
    for (StaticMeshGroup& group : GroupStaticGeometry(map)) {
        GameObject& go = child(world, geometry, group.name);
        go.setTag(group.tag);
        go.setLayer(group.layer);
        go.AddComponent<physics::MeshCollider>().setMesh(std::move(group.mesh));
    }

    GameObject& spawns = child(world, root, "SpawnPoints");
    // The index runs over the whole list, not per team: a Team1 point followed by a Team2 point
    // gives "SpawnPoint Team1 0" and "SpawnPoint Team2 1".
    for (std::size_t i = 0; i < map.spawnPoints.size(); ++i) {
        const MapSpawnPoint& s = map.spawnPoints[i];
        GameObject& go = child(world, spawns, fmt::format("SpawnPoint {} {}", teamName(s.team), i),
                               s.position, yawOf(s.yaw));
        // Calling an empty std::function throws, so each hook is tested before use and a caller
        // may leave any of them unset.
        if (hooks.spawnPoint) hooks.spawnPoint(go, s);
    }
    GameObject& covers = child(world, root, "CoverPoints");
    for (std::size_t i = 0; i < map.coverPoints.size(); ++i) {
        const MapCoverPoint& c = map.coverPoints[i];
        GameObject& go =
            child(world, covers, fmt::format("CoverPoint {}", i), c.position, yawOf(c.yaw));
        // The hook receives the same index that is in the object's name, which is the point's
        // place in map.coverPoints.
        if (hooks.coverPoint) hooks.coverPoint(go, c, static_cast<int>(i));
    }
    for (const MapLadder& l : map.ladders) {
        GameObject& go = child(world, root, l.name, l.bottom, yawOf(l.yaw));
        child(world, go, "Bottom", l.bottom);
        child(world, go, "Middle", l.middle);
        child(world, go, "Top", l.top);
        triggerBox(world, go, std::string(kLadderBottomTrigger), l.bottomTrigger);
        triggerBox(world, go, std::string(kLadderTopTrigger), l.topTrigger);
        // Runs after the three markers and two triggers exist, so the hook can find them under the
        // ladder by name.
        if (hooks.ladder) hooks.ladder(go, l);
    }
    for (std::size_t i = 0; i < map.jumpPads.size(); ++i) {
        GameObject& go =
            triggerBox(world, root, fmt::format("JumpPad {}", i), map.jumpPads[i].volume);
        if (hooks.jumpPad) hooks.jumpPad(go, map.jumpPads[i]);
    }
    for (const MapFlag& f : map.flags) {
        // Flags are named by team alone and use a fixed radius of 1, while pickups bring their own
        // name and radius.
        GameObject& go =
            triggerSphere(world, root, fmt::format("Flag {}", teamName(f.team)), f.position, 1.0f);
        if (hooks.flag) hooks.flag(go, f);
    }
    for (const MapPickup& p : map.pickups) {
        GameObject& go = triggerSphere(world, root, p.name, p.position, p.radius);
        go.transform().setRotation(yawOf(p.yaw));
        if (hooks.pickup) hooks.pickup(go, p);
    }
    for (const MapDeathZone& d : map.deathZones) {
        GameObject& go = triggerBox(world, root, d.name, d.volume);
        if (hooks.deathZone) hooks.deathZone(go, d);
    }
    for (const MapDamageArea& d : map.damageAreas) {
        GameObject& go = triggerBox(world, root, d.name, d.volume);
        if (hooks.damageArea) hooks.damageArea(go, d);
    }
    // The camera takes all three Euler angles, unlike the items above that only have a yaw. This
    // object gets no collider.
    GameObject& camera = child(world, root, "RoomCamera", map.camera.position,
                               Quaternion::Euler(map.camera.eulerAngles));
    if (hooks.roomCamera) hooks.roomCamera(camera, map.camera);

    // The mesh is handed over before the built hook runs, so scene-wide managers can already use
    // it. The item hooks above ran earlier and must not count on it. navMesh is empty from here
    // on.
    nav::NavWorld::Of(world).setMesh(std::move(navMesh));
    if (hooks.built) hooks.built(root, map);
    result.root = &root;
    return result;
}

// Load and build failures meet in one result and are logged once, below. The map is only
// dereferenced when loading succeeded, because the load result converts to true exactly when it
// holds a map.
MapBuildResult LoadMapScene(engine::World& world, std::string_view mapName,
                            const MapBuildHooks& hooks) {
    engine::World::Scope scope(world);
    MapLoadResult loaded = LoadMapFile(world.assetsDir(), mapName);
    MapBuildResult result;
    if (!loaded) {
        result.error = loaded.error;
    } else {
        result = BuildMapScene(world, *loaded.map, hooks);
    }
    if (!result) engine::Log::Error(result.error);
    return result;
}

// Nothing is read from disk here; the map is loaded when the registered function runs. Repeated
// calls for several scenes add the match's hooks only once.
void RegisterMapScene(std::string sceneName, std::string mapName) {
    // A map loaded as a scene of the game holds a match, its players' level items and, in
    // rooms with bots, the bots' manager and covers.
    InstallMatchHooks(DefaultMapHooks());
    // ChainHook runs earlier work first, so for hooks added through it the order of these calls is
    // the order they run in, with the match's ahead of later ones.
    InstallPlayerHooks(DefaultMapHooks());
    InstallProgressionHooks(DefaultMapHooks());
    InstallBotHooks(DefaultMapHooks());
    InstallTouchHooks(DefaultMapHooks());
    // The name is captured by value because the function outlives this call. The result is
    // dropped, so a failed load shows only in the log. The default hooks are fetched at load time,
    // so hooks added after registration still take part.
    engine::SceneRegistry::add(std::move(sceneName),
                               [mapName](engine::World& world) { LoadMapScene(world, mapName); });
}

}  // namespace game
