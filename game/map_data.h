// A map as authored in assets/maps/<name>.json: static geometry and the level items the
// scene builder turns into objects (spawns, covers, ladders, jump pads, flags, pickups,
// kits, ammunition, death zones, damage areas, the room camera) and its game modes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/math.h"
#include "platform/physics/shapes.h"

namespace game {

using engine::Quaternion;
using engine::Vector3;

// Spawn and flag sides, numbered as the game's Team enumeration (Team1 1, Team2 2, All 3).
enum class MapTeam : std::uint8_t { Team1 = 1, Team2 = 2, All = 3 };

// One piece of static geometry, already as triangles in map space.
struct MapGeometry {
    std::string name;
    std::string tag = "Untagged";  // surface tag: "Concrete", "Metal", "Wood", "Dirt" ...
    int layer = 0;
    bool walkable = true;  // agents may walk on its top (it blocks them either way)
    physics::TriangleMesh mesh;
    // Terrain pieces also keep their grid: collisions walk it cell by cell.
    std::shared_ptr<const physics::HeightfieldData> heightfield;
    Vector3 heightfieldOrigin{};
};

// An oriented box volume for triggers.
struct MapVolume {
    Vector3 position{};
    Quaternion rotation{};
    Vector3 size{1, 1, 1};
};

struct MapSpawnPoint {
    MapTeam team = MapTeam::All;
    Vector3 position{};
    float yaw = 0;           // degrees about up
    float spreadRadius = 0;  // players spawn at random within this radius
};

struct MapCoverPoint {
    Vector3 position{};
    float yaw = 0;
    bool crouch = false;
    std::vector<int> neighbours;  // indices of cover points to fall back on
};

struct MapLadder {
    std::string name;
    Vector3 bottom{}, middle{}, top{};
    float yaw = 0;  // the climber faces this way
    MapVolume bottomTrigger, topTrigger;
};

struct MapJumpPad {
    MapVolume volume;
    float force = 15;
};

struct MapFlag {
    MapTeam team = MapTeam::Team1;
    Vector3 position{};
};

enum class MapPickupKind : std::uint8_t { Weapon, MedicalKit, Ammo };

struct MapPickup {
    MapPickupKind kind = MapPickupKind::Weapon;
    std::string name;
    Vector3 position{};
    float yaw = 0;
    float radius = 0.8f;  // trigger size
    // Weapon pickups
    int gunId = 0;
    int bullets = 0;
    int clips = 0;
    bool triggerMode = false;  // standing in it is enough (else the player must look at it)
    // Medical kits
    int health = 25;
    // Ammunition boxes
    bool isGlobal = true;
    int forGun = 0;
    int projectiles = 2;
    bool autoRespawn = true;
};

struct MapDeathZone {
    std::string name;
    MapVolume volume;
    bool instaKill = false;
    int countDown = 5;
};

struct MapDamageArea {
    std::string name;
    MapVolume volume;
    int damage = 5;
    bool repeating = true;
};

struct MapCamera {
    Vector3 position{};
    Vector3 eulerAngles{};
};

struct MapData {
    std::string name;         // the file's name, used in every message
    std::string sceneName;    // scene loaded for the map ("rLn")
    std::string displayName;  // shown in lists
    std::vector<std::string> gameModes;
    std::vector<MapGeometry> geometry;
    std::vector<MapSpawnPoint> spawnPoints;
    std::vector<MapCoverPoint> coverPoints;
    std::vector<MapLadder> ladders;
    std::vector<MapJumpPad> jumpPads;
    std::vector<MapFlag> flags;
    std::vector<MapPickup> pickups;
    std::vector<MapDeathZone> deathZones;
    std::vector<MapDamageArea> damageAreas;
    MapCamera camera;

    bool supports(const std::string& mode) const;
};

}  // namespace game
