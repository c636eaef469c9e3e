// korvo-sim map: the world layer as an operator reads it. Each authored map is built into a
// world, then its navigation mesh, a path, a walking agent and a player capsule are shown.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "apps/sim/verbs.h"
#include "game/map_loader.h"
#include "game/map_scene_builder.h"
#include "platform/engine/game_object.h"
#include "platform/engine/world.h"
#include "platform/nav/nav_mesh_agent.h"
#include "platform/nav/nav_mesh_cache.h"
#include "platform/nav/nav_world.h"
#include "platform/physics/character_controller.h"
#include "platform/physics/collider.h"
#include "platform/physics/layers.h"
#include "platform/physics/physics.h"

namespace {

using engine::Vector3;

constexpr float kAgentSpeed = 5.0f;        // m/s, a running bot
// Serves both as the agent's own stopping distance and as the arrival test in walkAgent. If the
// test were stricter than the agent, the agent could stop and never count as arrived.
constexpr float kAgentStopping = 0.2f;     // m short of the goal counts as there
// Added when the agent is placed and subtracted again in feetClearance, so both have to use the
// same value.
constexpr float kAgentBaseOffset = 1.0f;   // the bot's origin is its capsule's middle
constexpr float kAgentReportEvery = 4.0f;  // simulated seconds between position lines
constexpr float kAgentGiveUp = 60.0f;      // simulated seconds before the walk counts as stuck
// Starting above the feet lets the probe find ground that the feet have sunk into, up to this
// depth.
constexpr float kGroundProbeUp = 2.0f;     // the ground probe starts this far above the feet
constexpr float kGroundProbeDown = 5.0f;   // and looks this far below them
constexpr float kDropHeight = 1.0f;        // the capsule starts this far above the spawn
constexpr float kLandGiveUp = 3.0f;        // seconds of falling before it counts as lost
constexpr float kWalkSpeed = 4.0f;         // m/s
constexpr float kWalkSeconds = 1.0f;
constexpr float kEyeBelowTop = 0.2f;  // the eyes sit this far below the capsule's top
constexpr float kEyeRayLength = 200.0f;
// A relative path that climbs out of the maps folder; refuseBadName expects the loader to turn it
// down.
constexpr const char* kBadMapName = "../etc/passwd";

int fail(const std::string& what) { return sim::runFailed("map", what); }

std::string fmtVec(Vector3 v) {
    // snprintf cuts a text that does not fit instead of writing past the buffer.
    char buf[64];
    std::snprintf(buf, sizeof buf, "(%.2f, %.2f, %.2f)", v.x, v.y, v.z);
    return buf;
}

// The names double as keys of BuiltCounts::spawnsByTeam. The switch has no default, so a compiler
// can warn when a team is added; a value outside the enum reads "All".
const char* teamName(game::MapTeam t) {
    switch (t) {
        case game::MapTeam::Team1:
            return "Team1";
        case game::MapTeam::Team2:
            return "Team2";
        case game::MapTeam::All:
            return "All";
    }
    return "All";
}

// A value outside the enum is reported as invalid, so an unknown status does not look like
// success.
const char* statusName(nav::NavMeshPathStatus s) {
    switch (s) {
        case nav::NavMeshPathStatus::PathComplete:
            return "complete";
        case nav::NavMeshPathStatus::PathPartial:
            return "partial";
        case nav::NavMeshPathStatus::PathInvalid:
            return "invalid";
    }
    return "invalid";
}

// What the scene builder made, counted from its hooks rather than from the file.
struct BuiltCounts {
    // Sorted by team name, which gives the printed line a fixed order: All, Team1, Team2. A team
    // without spawns has no entry and is left out.
    std::map<std::string, int> spawnsByTeam;
    int covers = 0, ladders = 0, jumpPads = 0, flags = 0, deathZones = 0, damageAreas = 0;
    int weapons = 0, medicalKits = 0, ammoBoxes = 0;
};

// The hooks keep a reference to c, so the counts have to outlive the scene build that calls them.
// The builder calls a hook for each thing it makes, and the hooks do nothing but count.
game::MapBuildHooks countingHooks(BuiltCounts& c) {
    game::MapBuildHooks h;
    h.spawnPoint = [&c](engine::GameObject&, const game::MapSpawnPoint& s) {
        ++c.spawnsByTeam[teamName(s.team)];
    };
    h.coverPoint = [&c](engine::GameObject&, const game::MapCoverPoint&, int) { ++c.covers; };
    h.ladder = [&c](engine::GameObject&, const game::MapLadder&) { ++c.ladders; };
    h.jumpPad = [&c](engine::GameObject&, const game::MapJumpPad&) { ++c.jumpPads; };
    h.flag = [&c](engine::GameObject&, const game::MapFlag&) { ++c.flags; };
    h.deathZone = [&c](engine::GameObject&, const game::MapDeathZone&) { ++c.deathZones; };
    h.damageArea = [&c](engine::GameObject&, const game::MapDamageArea&) { ++c.damageAreas; };
    h.pickup = [&c](engine::GameObject&, const game::MapPickup& p) {
        switch (p.kind) {
            case game::MapPickupKind::Weapon:
                ++c.weapons;
                break;
            case game::MapPickupKind::MedicalKit:
                ++c.medicalKits;
                break;
            case game::MapPickupKind::Ammo:
                ++c.ammoBoxes;
                break;
        }
    };
    return h;
}

// Prints the names from the map data but the numbers from the hooks, so an item that is in the
// file and was not built shows up as a lower count.
void printSummary(const game::MapData& map, const BuiltCounts& c) {
    std::string modes;
    for (const std::string& m : map.gameModes) modes += (modes.empty() ? "" : " ") + m;
    std::string spawns;
    for (const auto& [team, n] : c.spawnsByTeam)
        spawns += (spawns.empty() ? "" : ", ") + team + " " + std::to_string(n);
    std::printf("map '%s': \"%s\", scene '%s', modes %s\n", map.name.c_str(),
                map.displayName.c_str(), map.sceneName.c_str(), modes.c_str());
    std::printf("  spawns: %s\n", spawns.c_str());
    std::printf("  cover points %d, ladders %d, jump pads %d, flags %d\n", c.covers, c.ladders,
                c.jumpPads, c.flags);
    std::printf("  weapon pickups %d, medical kits %d, ammo boxes %d\n", c.weapons, c.medicalKits,
                c.ammoBoxes);
    std::printf("  death zones %d, damage areas %d\n", c.deathZones, c.damageAreas);
}

struct NavFigures {
    std::size_t triangles = 0, walkableTriangles = 0, links = 0;
    int polygons = 0;
    double buildMs = 0;
    bool fromCache = false;
};

// Times the mesh build and leaves the result in the shared cache. It has to run before
// BuildMapScene; otherwise the scene would build the mesh first and the time printed would be that
// of a cache lookup. Returns false, with the reason printed, when no mesh comes out.
bool buildNavMesh(const game::MapData& map, NavFigures& f) {
    nav::NavGeometry input = game::NavGeometryOf(map);
    // Three indices make one triangle, so 36 indices count as 12.
    f.triangles = input.indices.size() / 3;
    // Each entry is added as a number, which gives the count of walkable triangles as long as the
    // flags are 0 or 1.
    for (std::uint8_t w : input.walkable) f.walkableTriangles += w;
    f.links = input.links.size();
    std::size_t cachedBefore = nav::NavMeshCache::size();
    std::string error;
    // The steady clock does not jump when the system time is set, so the difference is a true
    // duration.
    auto start = std::chrono::steady_clock::now();
    auto data = nav::NavMeshCache::GetOrBuild(map.name, input, nav::NavBuildSettings{}, error);
    f.buildMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!data) {
        std::printf("  navigation mesh: cannot be built: %s\n", error.c_str());
        return false;
    }
    f.polygons = data->polygons;
    // A build adds an entry to the cache: a size going from 1 to 2 means the mesh was built here,
    // 1 and still 1 means it was already there.
    f.fromCache = nav::NavMeshCache::size() == cachedBefore;
    return true;
}

void printNav(const NavFigures& f) {
    std::printf(
        "  navigation mesh: %zu triangles in (%zu walkable), %zu ladder links, "
        "%d polygons out, built in %.1f ms%s\n",
        f.triangles, f.walkableTriangles, f.links, f.polygons, f.buildMs,
        f.fromCache ? " (already cached)" : "");
}

// Returns a pointer into the map's own list, valid while the map lives and the list is unchanged,
// or null when the team has no spawn. Spawns marked All do not count for either team.
const game::MapSpawnPoint* firstSpawn(const game::MapData& map, game::MapTeam team) {
    for (const game::MapSpawnPoint& s : map.spawnPoints)
        if (s.team == team) return &s;
    return nullptr;
}

// Fills path for the walk that follows and returns true for a complete path alone. A partial one
// is still printed with its corners, but it ends the run, because an agent following it could not
// reach the goal.
bool showPath(Vector3 from, Vector3 to, nav::NavMeshPath& path) {
    bool started = nav::Navigation::CalculatePath(from, to, nav::kAllAreas, path);
    std::printf("  path Team1 spawn %s -> Team2 spawn %s: %s, %zu corners, %.2f m\n",
                fmtVec(from).c_str(), fmtVec(to).c_str(),
                started ? statusName(path.status) : "not started", path.corners.size(),
                started ? path.length() : 0.0f);
    std::string corners;
    for (Vector3 c : path.corners) corners += " " + fmtVec(c);
    if (!corners.empty()) std::printf("  corners:%s\n", corners.c_str());
    return started && path.status == nav::NavMeshPathStatus::PathComplete;
}

// Height of the bot's feet over the ground a ray finds under them (negative: below it);
// false when the probe finds no ground at all.
bool feetClearance(Vector3 origin, float& clearance) {
    // The origin is the capsule's middle, so an origin at height 1.3 puts the feet at 0.3.
    Vector3 feet = origin - Vector3{0, kAgentBaseOffset, 0};
    physics::RaycastHit hit;
    // The ray starts 2 m above the feet and is 7 m long. Ground half a metre above the feet is hit
    // after 1.5 m and gives a clearance of -0.5. On a miss, clearance is left untouched, so
    // callers have to look at the result first.
    if (!physics::Physics::Raycast(feet + Vector3{0, kGroundProbeUp, 0}, {0, -1, 0}, hit,
                                   kGroundProbeUp + kGroundProbeDown,
                                   physics::LayerMask::defaultRaycast(),
                                   physics::QueryTriggerInteraction::Ignore))
        return false;
    clearance = feet.y - hit.point.y;
    return true;
}

std::string describeClearance(Vector3 origin) {
    float c = 0;
    if (!feetClearance(origin, c)) return "no ground under the feet";
    char buf[48];
    // The sign goes into the word: a clearance of -0.05 reads "feet 0.05 m BELOW the ground".
    std::snprintf(buf, sizeof buf, "feet %.2f m %s the ground", std::fabs(c),
                  c >= 0 ? "above" : "BELOW");
    return buf;
}

void printAgentLine(const char* what, double t, const nav::NavMeshAgent& agent) {
    Vector3 at = agent.transform().position();
    std::printf("  agent %s: t=%.1f s at %s, %s, %.2f m to go\n", what, t, fmtVec(at).c_str(),
                describeClearance(at).c_str(), agent.remainingDistance());
}

// The lowest the feet came relative to the ground during the walk, and where.
struct LowestPoint {
    // Larger than any real clearance, so the first sample that finds ground replaces it.
    float clearance = 1e9f;
    Vector3 at{};
    double t = 0;
    void sample(Vector3 origin, double now) {
        float c = 0;
        // A sample without ground is skipped, since c would still be 0 and could pass for a real
        // reading. The strict comparison keeps the earliest of equal lows.
        if (feetClearance(origin, c) && c < clearance) {
            clearance = c;
            at = origin;
            t = now;
        }
    }
};

// A bot walks the path in simulated frames; a line every few seconds and one on arrival.
bool walkAgent(engine::World& world, const nav::NavMeshPath& path, Vector3 goal) {
    auto& bot = engine::GameObject::Create(world, "Walker");
    auto& agent = bot.AddComponent<nav::NavMeshAgent>();
    agent.setSpeed(kAgentSpeed);
    agent.setStoppingDistance(kAgentStopping);
    agent.baseOffset = kAgentBaseOffset;
    // The path's corners lie at foot level, so the origin is raised by the base offset. The path
    // must have at least one corner, and it is used for this starting point alone; SetDestination
    // finds the agent's own way to the goal.
    agent.Warp(path.corners.front() + Vector3{0, kAgentBaseOffset, 0});
    if (!agent.SetDestination(goal)) {
        std::printf("  agent: no path from %s\n", fmtVec(bot.transform().position()).c_str());
        return false;
    }
    std::printf("  agent walks at %.2f m/s\n", kAgentSpeed);
    printAgentLine("starts", 0, agent);
    // Times are taken relative to this, so the figures do not depend on how long the world has
    // already run.
    double start = world.time().time;
    double nextReport = kAgentReportEvery;
    LowestPoint lowest;
    auto arrived = [&] { return agent.remainingDistance() <= kAgentStopping; };
    // The time limit ends the loop for an agent that is stuck; the check after the loop tells the
    // two endings apart.
    while (!arrived() && world.time().time - start < kAgentGiveUp) {
        world.step();
        double t = world.time().time - start;
        lowest.sample(bot.transform().position(), t);
        // Summed frame times can fall a hair short of a full interval, and the small allowance
        // reports them on time. The second test keeps a "walks" line from appearing right before
        // the "arrived" one.
        if (t + 1e-6 >= nextReport && !arrived()) {
            printAgentLine("walks", t, agent);
            // Adding to the planned time instead of to t keeps the reports at 4, 8 and 12 s
            // without drift.
            nextReport += kAgentReportEvery;
        }
    }
    double t = world.time().time - start;
    if (!arrived()) {
        std::printf("  agent: still %.2f m short after %.1f s\n", agent.remainingDistance(), t);
        return false;
    }
    printAgentLine("arrived", t, agent);
    std::printf("  agent's lowest: feet %.2f m %s the ground at %s, t=%.1f s\n",
                std::fabs(lowest.clearance), lowest.clearance >= 0 ? "above" : "BELOW",
                fmtVec(lowest.at).c_str(), lowest.t);
    return true;
}

void reportEyeRay(const physics::CharacterController& cc, engine::GameObject& player) {
    // The position is the capsule's middle, so a 2 m capsule has its eyes 1.0 - 0.2 = 0.8 m above
    // it.
    Vector3 eye = player.transform().position() + Vector3{0, cc.height() * 0.5f - kEyeBelowTop, 0};
    Vector3 forward = player.transform().forward();
    physics::RaycastHit hit;
    // The player's own capsule is on the player layer, which the eyes look past.
    physics::LayerMask mask = physics::LayerMask::defaultRaycast().without(physics::kPlayerLayer);
    if (!physics::Physics::Raycast(eye, forward, hit, kEyeRayLength, mask,
                                   physics::QueryTriggerInteraction::Ignore)) {
        std::printf("  eye ray from %s: nothing within %.0f m\n", fmtVec(eye).c_str(),
                    kEyeRayLength);
        return;
    }
    // A hit can come without a collider component, so name, tag and layer each have a fallback
    // instead of reading through a null pointer.
    std::string what = hit.collider ? hit.collider->gameObject().name() : "(no component)";
    std::string tag = hit.collider ? hit.collider->gameObject().tag() : "";
    int layer = hit.collider ? hit.collider->gameObject().layer() : -1;
    std::printf("  eye ray from %s: hits '%s' (tag %s, layer %s) at %.2f m\n", fmtVec(eye).c_str(),
                what.c_str(), tag.c_str(), physics::Layers::LayerToName(layer).c_str(),
                hit.distance);
}

// A player capsule dropped above a spawn: it lands, walks forward, and looks ahead.
bool dropController(engine::World& world, const game::MapSpawnPoint& spawn) {
    auto& player = engine::GameObject::Create(world, "Player");
    // reportEyeRay leaves out this layer; on another one the ray could hit the player's own
    // capsule.
    player.setLayer(physics::kPlayerLayer);
    Vector3 dropAt = spawn.position + Vector3{0, kDropHeight, 0};
    player.transform().setPosition(dropAt);
    player.transform().setRotation(engine::Quaternion::Euler(0, spawn.yaw, 0));
    auto& cc = player.AddComponent<physics::CharacterController>();

    double start = world.time().time;
    // The capsule moves through the SimpleMove calls. With no walking speed given, what remains is
    // the fall, and the time limit ends it where there is no floor.
    while (!cc.isGrounded() && world.time().time - start < kLandGiveUp) {
        world.step();
        cc.SimpleMove({});
    }
    double fell = world.time().time - start;
    if (!cc.isGrounded()) {
        std::printf("  player dropped at %s: not grounded after %.1f s, at %s\n",
                    fmtVec(dropAt).c_str(), fell, fmtVec(player.transform().position()).c_str());
        return false;
    }
    std::printf("  player dropped at %s: landed after %.2f s at %s, grounded\n",
                fmtVec(dropAt).c_str(), fell, fmtVec(player.transform().position()).c_str());

    // The direction is taken once after landing. At 4 m/s for one second an unhindered walk covers
    // about 4 m, so a clearly smaller figure in the output points to something in the way.
    Vector3 walk = player.transform().forward() * kWalkSpeed;
    Vector3 before = player.transform().position();
    start = world.time().time;
    // The small allowance avoids an extra frame when the summed times end just below one second.
    while (world.time().time - start < kWalkSeconds - 1e-6) {
        world.step();
        cc.SimpleMove(walk);
    }
    Vector3 after = player.transform().position();
    // The distance is the straight line between start and end, height included, so a walk that
    // slid along a wall shows less than the way really taken.
    std::printf("  walked %.1f s at %.1f m/s facing %.0f deg: at %s, %.2f m covered, %s\n",
                kWalkSeconds, kWalkSpeed, spawn.yaw, fmtVec(after).c_str(),
                Vector3::Distance(before, after), cc.isGrounded() ? "grounded" : "airborne");
    reportEyeRay(cc, player);
    // Landing alone is not enough: a capsule that walked off an edge and is in the air at the end
    // fails the run.
    return cc.isGrounded();
}

// Shows one map in a world of its own and returns 0 or the code of the first failure. The order
// matters: the mesh is timed before the scene is built, the path is needed by the walk, and the
// player is created after the walk, so it cannot stand in the agent's way.
int runOneMap(const std::string& name) {
    engine::World world(engine::WorldOptions::ForTest("map"));
    engine::World::Scope scope(world);
    game::MapLoadResult loaded = game::LoadMapFile(world.assetsDir(), name);
    if (!loaded) return fail(loaded.error);
    const game::MapData& map = *loaded.map;

    NavFigures nav;
    bool navBuilt = buildNavMesh(map, nav);
    std::size_t cachedBeforeScene = nav::NavMeshCache::size();
    BuiltCounts counts;
    game::MapBuildResult built = game::BuildMapScene(world, map, countingHooks(counts));
    if (!built) return fail(built.error);
    printSummary(map, counts);
    // Checked after the summary, so the counts are still printed for a map whose mesh failed.
    if (!navBuilt) return fail("no navigation mesh for " + name);
    printNav(nav);
    const nav::NavMesh* mesh = nav::NavWorld::Of(world).mesh();
    // Makes sure the printed time belongs to the mesh in use. A grown cache would mean the scene
    // builder had another mesh built; a missing mesh or a different polygon count would mean the
    // world holds something else.
    if (nav::NavMeshCache::size() != cachedBeforeScene || !mesh ||
        mesh->polygonCount() != nav.polygons)
        return fail("the scene builder's navigation mesh is not the one timed here");

    // Both point into map, which lives in loaded until this function returns.
    const game::MapSpawnPoint* team1 = firstSpawn(map, game::MapTeam::Team1);
    const game::MapSpawnPoint* team2 = firstSpawn(map, game::MapTeam::Team2);
    if (!team1 || !team2) return fail(name + " lacks a Team1 or a Team2 spawn");
    nav::NavMeshPath path;
    if (!showPath(team1->position, team2->position, path)) return fail("no complete path");
    if (!walkAgent(world, path, team2->position)) return fail("the agent did not arrive");
    if (!dropController(world, *team1)) return fail("the player capsule did not stand");
    return 0;
}

// A map name from a room property that is a path is refused before any file is opened.
int refuseBadName() {
    engine::World world(engine::WorldOptions::ForTest("map-refused"));
    // Counted before the attempt, so that a refusal that had already created objects is noticed
    // below.
    std::size_t objectsBefore = world.objectCount();
    game::MapBuildResult r = game::LoadMapScene(world, kBadMapName);
    if (r) return fail(std::string("'") + kBadMapName + "' was loaded");
    std::printf("loading '%s': refused: %s (objects in the world: %zu before, %zu after)\n",
                kBadMapName, r.error.c_str(), objectsBefore, world.objectCount());
    return world.objectCount() == objectsBefore ? 0 : fail("a refused map left objects behind");
}

// The maps the assets folder holds, by file name.
std::vector<std::string> authoredMaps(const std::filesystem::path& assetsDir) {
    std::vector<std::string> names;
    // With an error code, opening a missing folder gives an empty range instead of throwing, and
    // the list of names stays empty.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(assetsDir / "maps", ec))
        if (entry.path().extension() == ".json") names.push_back(entry.path().stem().string());
    // The order of a directory listing is unspecified; sorting keeps the list in the error message
    // the same from run to run.
    std::sort(names.begin(), names.end());
    return names;
}

std::string lowered(std::string text) {
    // std::tolower is undefined for negative values other than EOF, which a plain char can hold,
    // hence the cast to unsigned char.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Shows the asked map, or both defaults when the name is empty, and finishes with the refusal
// test. The first map that fails ends the run, so the later maps and that test are then skipped.
int runMap(const std::string& asked) {
    std::vector<std::string> names = {"Yard", "Outpost"};
    if (!asked.empty()) {
        const std::vector<std::string> maps = authoredMaps(engine::defaultAssetsDir());
        auto match = std::find_if(maps.begin(), maps.end(), [&](const std::string& m) {
            return lowered(m) == lowered(asked);
        });
        if (match == maps.end()) {
            std::string list;
            for (const auto& m : maps) list += (list.empty() ? "" : ", ") + m;
            return sim::usageError("map", "no map '" + asked + "' (maps: " + list + ")");
        }
        // Takes the spelling of the file, not of the user: "yard" becomes "Yard". The loader is
        // given this name, which matters where file names are case-sensitive.
        names = {*match};
    }
    for (const std::string& n : names) {
        if (int rc = runOneMap(n); rc != 0) return rc;
        std::printf("\n");
    }
    return refuseBadName();
}

sim::VerbRun setupMap(CLI::App& app) {
    // Shared with the returned function, because the parser writes the name after this function
    // has returned.
    auto name = std::make_shared<std::string>();
    app.add_option("name", *name, "The map to show, in any case (default: Yard and Outpost)");
    return [name] { return runMap(*name); };
}

}  // namespace

KORVO_SIM_VERB(
    {"map", "the authored maps: counts, navigation mesh, a path walked, a player capsule [NAME]",
     setupMap, 15});
