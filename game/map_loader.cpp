// The map reader: geometry to triangles, items by kind, and the checks that make a broken
// map a clear error instead of a broken scene.
#include "game/map_loader.h"

#include <fmt/format.h>

#include <array>
#include <cctype>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/physics/layers.h"

namespace game {
namespace {

using nlohmann::json;

// Turns the JSON of a map into MapData, or into one message that names the place of the first
// mistake found. LoadMapFile checks the name and reads the file, LoadMapText parses the text, and
// LoadMap walks the document: modes, geometry, items, then the camera. Values are read through
// Node, which carries the path to a value and throws MapError when it is missing or wrong.
// checkRequired runs last, because it compares items with each other and with the modes.
constexpr std::array<std::string_view, 9> kGameModes = {"TDM", "FFA", "CTF",  "SND", "CP",
                                                        "GR",  "BR",  "ELIM", "DM"};

// Thrown inside the reader only; LoadMap turns it into the result's message.
struct MapError {
    // Path to the offending value, such as "items[3] (ladder).top".
    std::string where;
    std::string what;
};

// The JSON value of one item with where it sits, for messages.
struct Node {
    // A reference into the parsed document, not a copy, so a Node must not outlive the document it
    // was made from.
    const json& value;
    std::string where;

    [[noreturn]] void fail(const std::string& what) const { throw MapError{where, what}; }

    // Answers false for a value that is not an object, so the readers with a fallback can be
    // called on anything. A key holding null counts as present and then fails the type check
    // instead of taking the fallback.
    bool has(const char* key) const { return value.is_object() && value.contains(key); }
    // Steps down to a required key and extends the path, so "map" becomes "map.items". Checks
    // further down rely on the throw here: calling at() for a key that was left out reports it as
    // missing before their own message is used.
    Node at(const char* key) const {
        if (!has(key)) fail(fmt::format("missing \"{}\"", key));
        return {value.at(key), where + "." + key};
    }
    float number(const char* key) const {
        Node n = at(key);
        if (!n.value.is_number()) n.fail("must be a number");
        float f = n.value.get<float>();
        // A JSON number can be too large for a float and turn infinite in the conversion, so the
        // check is made on the converted value.
        if (!std::isfinite(f)) n.fail("must be a finite number");
        return f;
    }
    float number(const char* key, float fallback) const {
        return has(key) ? number(key) : fallback;
    }
    int integer(const char* key, int fallback) const {
        if (!has(key)) return fallback;
        Node n = at(key);
        // Strict about the written form: 5 passes, 5.0 is a floating-point value in JSON and is
        // refused.
        if (!n.value.is_number_integer()) n.fail("must be a whole number");
        return n.value.get<int>();
    }
    bool flag(const char* key, bool fallback) const {
        if (!has(key)) return fallback;
        Node n = at(key);
        if (!n.value.is_boolean()) n.fail("must be true or false");
        return n.value.get<bool>();
    }
    std::string text(const char* key, std::string fallback) const {
        if (!has(key)) return fallback;
        Node n = at(key);
        if (!n.value.is_string()) n.fail("must be a string");
        return n.value.get<std::string>();
    }
    // Reads this node itself, not a child, which lets appendMesh use it on the elements of an
    // array. Exactly three numbers are accepted.
    Vector3 vec3() const {
        if (!value.is_array() || value.size() != 3) fail("must be an array of 3 numbers");
        float v[3];
        for (int i = 0; i < 3; ++i) {
            if (!value[i].is_number()) fail("must be an array of 3 numbers");
            v[i] = value[i].get<float>();
            if (!std::isfinite(v[i])) fail("must hold finite numbers");
        }
        return {v[0], v[1], v[2]};
    }
    Vector3 vec3(const char* key) const { return at(key).vec3(); }
    Vector3 vec3(const char* key, Vector3 fallback) const {
        return has(key) ? vec3(key) : fallback;
    }
    // Required, and each axis must be above zero, so a flat box or trigger is refused as well as
    // an inverted one.
    Vector3 size(const char* key) const {
        Vector3 s = vec3(key);
        if (s.x <= 0 || s.y <= 0 || s.z <= 0) at(key).fail("sizes must be above zero");
        return s;
    }
    // A missing "rotation" reads as zero angles, meaning no turn.
    Quaternion rotation() const { return Quaternion::Euler(vec3("rotation", {})); }
};

// Layers are written by name in the map and stored by number; a negative number from the lookup
// means the name is unknown.
int layerOf(const Node& n, const char* fallback) {
    std::string name = n.text("layer", fallback);
    int layer = physics::Layers::NameToLayer(name);
    if (layer < 0) n.at("layer").fail(fmt::format("unknown layer \"{}\"", name));
    return layer;
}

// With allowAll false, "All" is refused like any other unknown name; flags use this since each
// must belong to one side. A missing team leaves t empty, and at("team") then reports the key as
// missing.
MapTeam teamOf(const Node& n, bool allowAll) {
    std::string t = n.text("team", "");
    if (t == "Team1") return MapTeam::Team1;
    if (t == "Team2") return MapTeam::Team2;
    if (t == "All" && allowAll) return MapTeam::All;
    n.at("team").fail(
        fmt::format("unknown team \"{}\" (expected Team1, Team2{})", t, allowAll ? " or All" : ""));
}

MapVolume volumeOf(const Node& n) {
    MapVolume v;
    v.position = n.vec3("position");
    v.rotation = n.rotation();
    v.size = n.size("size");
    return v;
}

// --- Geometry ---

void appendHeightfield(const Node& n, MapGeometry& g) {
    // Fills two forms of the same terrain, triangles in the mesh and a height grid, and both must
    // describe the same surface. Setting the grid is also what makes GroupStaticGeometry pass over
    // the piece.
    physics::TriangleMesh& mesh = g.mesh;
    Vector3 origin = n.vec3("position", {});
    float cell = n.number("cellSize");
    int columns = n.integer("columns", 0);
    int rows = n.integer("rows", 0);
    if (!(cell > 0)) n.at("cellSize").fail("must be above zero");
    // Comes before the element count below: negative sizes never reach the unsigned product, and
    // the largest product, 1024 x 1024 = 1048576, fits an int. Missing keys arrive here as 0 and
    // are refused too.
    if (columns < 2 || rows < 2 || columns > 1024 || rows > 1024)
        n.fail("needs 2 to 1024 columns and rows");
    Node heights = n.at("heights");
    if (!heights.value.is_array() ||
        heights.value.size() != static_cast<std::size_t>(columns) * rows) {
        heights.fail(fmt::format("must hold columns x rows = {} numbers", columns * rows));
    }
    auto base = static_cast<std::uint32_t>(mesh.vertices.size());
    auto grid = std::make_shared<physics::HeightfieldData>();
    grid->columns = columns;
    grid->rows = rows;
    grid->cellSize = cell;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            // Heights are stored row by row, columns along x and rows along z. With 3 columns, the
            // point at column 1, row 1 is element 1 * 3 + 1 = 4.
            const json& h = heights.value[static_cast<std::size_t>(r) * columns + c];
            if (!h.is_number() || !std::isfinite(h.get<float>()))
                heights.fail("must hold finite numbers");
            mesh.vertices.push_back(origin + Vector3{c * cell, h.get<float>(), r * cell});
            // The grid's heights already include origin.y, which is why heightfieldOrigin keeps y
            // at 0; putting the height there too would count it twice.
            grid->heights.push_back(origin.y + h.get<float>());
        }
    }
    g.heightfield = grid;
    g.heightfieldOrigin = {origin.x, 0, origin.z};
    // Must use the same row-by-row order in which the vertices were pushed above.
    auto at = [&](int c, int r) { return base + static_cast<std::uint32_t>(r * columns + c); };
    // The loops stop one short of the last row and column, because a cell needs a neighbour on
    // both sides. A grid of 3 columns and 2 rows has 2 cells and so 4 triangles.
    for (int r = 0; r + 1 < rows; ++r) {
        for (int c = 0; c + 1 < columns; ++c) {
            // Upward-facing: seen from above, each triangle winds one way.
            mesh.indices.insert(mesh.indices.end(), {at(c, r), at(c, r + 1), at(c + 1, r)});
            mesh.indices.insert(mesh.indices.end(), {at(c + 1, r), at(c, r + 1), at(c + 1, r + 1)});
        }
    }
}

// Places the authored vertices in map space, turning them about the local origin first and moving
// them afterwards. Triangle indices count from the piece's own first vertex and are shifted by
// base, so the mesh may already hold other vertices.
void appendMesh(const Node& n, physics::TriangleMesh& mesh) {
    Vector3 position = n.vec3("position", {});
    Quaternion rotation = n.rotation();
    Node vertices = n.at("vertices");
    Node triangles = n.at("triangles");
    if (!vertices.value.is_array() || !triangles.value.is_array())
        n.fail("vertices and triangles must be arrays");
    auto base = static_cast<std::uint32_t>(mesh.vertices.size());
    for (std::size_t i = 0; i < vertices.value.size(); ++i) {
        // The index goes into the path, so a bad vertex is reported as "...vertices[12]" and not
        // just as a bad list.
        Node v{vertices.value[i], fmt::format("{}[{}]", vertices.where, i)};
        mesh.vertices.push_back(position + rotation * v.vec3());
    }
    for (std::size_t i = 0; i < triangles.value.size(); ++i) {
        const json& t = triangles.value[i];
        Node tn{t, fmt::format("{}[{}]", triangles.where, i)};
        if (!t.is_array() || t.size() != 3) tn.fail("must be three vertex indices");
        for (const json& index : t) {
            if (!index.is_number_integer() || index.get<long long>() < 0)
                tn.fail("must be three vertex indices");
            mesh.indices.push_back(base + static_cast<std::uint32_t>(index.get<long long>()));
        }
    }
}

// Reads the fields common to every shape, then lets the shape fill the mesh. The index only serves
// to name a piece without a name: the third becomes "Geometry 2".
MapGeometry geometryOf(const Node& n, std::size_t index) {
    MapGeometry g;
    g.name = n.text("name", fmt::format("Geometry {}", index));
    g.tag = n.text("tag", "Untagged");
    g.layer = layerOf(n, "Default");
    g.walkable = n.flag("walkable", true);
    std::string shape = n.text("shape", "box");
    if (shape == "box") {
        AppendBox(g.mesh, n.vec3("position"), n.size("size"), n.rotation());
    } else if (shape == "heightfield") {
        // appendHeightfield reads no rotation, so an authored one is refused here instead of being
        // dropped silently.
        if (n.has("rotation")) n.at("rotation").fail("height fields cannot be rotated");
        appendHeightfield(n, g);
    } else if (shape == "mesh") {
        appendMesh(n, g.mesh);
    } else {
        n.at("shape").fail(
            fmt::format("unknown shape \"{}\" (expected box, heightfield or mesh)", shape));
    }
    // Runs after whichever shape was appended; an empty text from validate means the mesh is
    // accepted.
    if (std::string why = g.mesh.validate(); !why.empty()) n.fail("broken geometry: " + why);
    return g;
}

// --- Items ---

void readItem(const Node& n, MapData& map) {
    std::string kind = n.text("kind", "");
    if (kind == "spawnPoint") {
        MapSpawnPoint s;
        s.team = teamOf(n, true);
        s.position = n.vec3("position");
        s.yaw = n.number("yaw", 0);
        s.spreadRadius = n.number("spreadRadius", 0);
        if (s.spreadRadius < 0) n.at("spreadRadius").fail("must not be negative");
        map.spawnPoints.push_back(s);
    } else if (kind == "coverPoint") {
        MapCoverPoint c;
        c.position = n.vec3("position");
        c.yaw = n.number("yaw", 0);
        c.crouch = n.flag("crouch", false);
        if (n.has("neighbours")) {
            Node list = n.at("neighbours");
            if (!list.value.is_array()) list.fail("must be an array of cover point numbers");
            for (const json& i : list.value) {
                if (!i.is_number_integer()) list.fail("must be an array of cover point numbers");
                // Only the type is checked here: a neighbour may come later in the file, so its
                // number can be judged only when all cover points are read.
                c.neighbours.push_back(i.get<int>());
            }
        }
        map.coverPoints.push_back(c);
    } else if (kind == "ladder") {
        MapLadder l;
        l.name = n.text("name", fmt::format("Ladder {}", map.ladders.size()));
        l.bottom = n.vec3("bottom");
        l.middle = n.vec3("middle");
        l.top = n.vec3("top");
        // The comparison is strict, so a ladder whose ends are at equal height is refused. Only y
        // matters; the ends may differ in x and z.
        if (!(l.top.y > l.bottom.y)) n.at("top").fail("must be above the bottom point");
        l.yaw = n.number("yaw", 0);
        // Each trigger is a nested object with its own position, size and optional rotation, in
        // map space and not relative to the ladder.
        l.bottomTrigger = volumeOf(n.at("bottomTrigger"));
        l.topTrigger = volumeOf(n.at("topTrigger"));
        map.ladders.push_back(l);
    } else if (kind == "jumpPad") {
        MapJumpPad j;
        j.volume = volumeOf(n);
        j.force = n.number("force");
        if (!(j.force > 0)) n.at("force").fail("must be above zero");
        map.jumpPads.push_back(j);
    } else if (kind == "flag") {
        MapFlag f;
        f.team = teamOf(n, false);
        f.position = n.vec3("position");
        map.flags.push_back(f);
    } else if (kind == "weaponPickup" || kind == "medicalKit" || kind == "ammoBox") {
        MapPickup p;
        p.position = n.vec3("position");
        p.yaw = n.number("yaw", 0);
        p.radius = n.number("radius", 0.8f);
        if (!(p.radius > 0)) n.at("radius").fail("must be above zero");
        p.autoRespawn = n.flag("autoRespawn", true);
        if (kind == "weaponPickup") {
            p.kind = MapPickupKind::Weapon;
            p.gunId = n.integer("gunId", -1);
            // The fallback of -1 lands here as well, so a weapon pickup without a gunId is refused
            // and never becomes weapon 0.
            if (p.gunId < 0) n.at("gunId").fail("must be a weapon id of 0 or more");
            p.bullets = n.integer("bullets", 0);
            p.clips = n.integer("clips", 0);
            p.triggerMode = n.text("detectMode", "Raycast") == "Trigger";
        } else if (kind == "medicalKit") {
            p.kind = MapPickupKind::MedicalKit;
            p.health = n.integer("health", 25);
        } else {
            p.kind = MapPickupKind::Ammo;
            p.isGlobal = n.flag("isGlobal", true);
            p.forGun = n.integer("forGun", 0);
            p.bullets = n.integer("bullets", 30);
            p.projectiles = n.integer("projectiles", 2);
        }
        // The three pickup kinds share one list and so one count: a medical kit read after two
        // weapons is named "medicalKit 2".
        p.name = n.text("name", fmt::format("{} {}", kind, map.pickups.size()));
        map.pickups.push_back(p);
    } else if (kind == "deathZone") {
        MapDeathZone d;
        d.name = n.text("name", fmt::format("DeathZone {}", map.deathZones.size()));
        d.volume = volumeOf(n);
        d.instaKill = n.flag("instaKill", false);
        d.countDown = n.integer("countDown", 5);
        map.deathZones.push_back(d);
    } else if (kind == "damageArea") {
        MapDamageArea d;
        d.name = n.text("name", fmt::format("DamageArea {}", map.damageAreas.size()));
        d.volume = volumeOf(n);
        d.damage = n.integer("damage", 5);
        std::string type = n.text("type", "Repeting");
        // The spelling "Repeting" is part of the map format. Anything but these two exact words is
        // refused.
        if (type != "Repeting" && type != "OneTime")
            n.at("type").fail("must be \"Repeting\" or \"OneTime\"");
        d.repeating = type == "Repeting";
        map.damageAreas.push_back(d);
    } else {
        n.fail(fmt::format("unknown item kind \"{}\"", kind));
    }
}

// Checks the finished map as a whole and throws MapError at the first rule it breaks. It needs the
// modes and all items to be read already.
void checkRequired(const MapData& map) {
    if (map.spawnPoints.empty()) throw MapError{"items", "no spawn point (kind \"spawnPoint\")"};
    auto hasSpawn = [&](MapTeam team) {
        for (const MapSpawnPoint& s : map.spawnPoints) {
            // A spawn point for All serves either side, so a single one is enough for a map with
            // team modes.
            if (s.team == team || s.team == MapTeam::All) return true;
        }
        return false;
    };
    bool teamModes = false;
    for (const std::string& m : map.gameModes)
        teamModes |= m != "FFA" && m != "GR" && m != "DM" && m != "BR";
    if (teamModes) {
        for (MapTeam t : {MapTeam::Team1, MapTeam::Team2}) {
            if (!hasSpawn(t)) {
                throw MapError{"items",
                               fmt::format("no spawn point for Team{} in a map with team modes",
                                           static_cast<int>(t))};
            }
        }
    }
    if (map.supports("CTF")) {
        for (MapTeam t : {MapTeam::Team1, MapTeam::Team2}) {
            bool found = false;
            // No case for All is needed, as readItem refuses it for flags.
            for (const MapFlag& f : map.flags) found |= f.team == t;
            if (!found)
                throw MapError{"items",
                               fmt::format("no flag for Team{} in a CTF map", static_cast<int>(t))};
        }
    }
    for (std::size_t i = 0; i < map.coverPoints.size(); ++i) {
        for (int n : map.coverPoints[i].neighbours) {
            // The negative test comes first because the casts after it would turn -1 into a huge
            // unsigned number. With 4 cover points, point 2 may name 0, 1 and 3, but not itself or
            // 4.
            if (n < 0 || static_cast<std::size_t>(n) >= map.coverPoints.size() ||
                static_cast<std::size_t>(n) == i) {
                throw MapError{fmt::format("cover point {}", i),
                               fmt::format("neighbour {} is not another cover point", n)};
            }
        }
    }
}

}  // namespace

// Compares whole names with their case, so "ctf" does not match "CTF".
bool MapData::supports(const std::string& mode) const {
    for (const std::string& m : gameModes) {
        if (m == mode) return true;
    }
    return false;
}

// LoadMap admits only modes listed in kGameModes, so a mode missing there makes each map that
// names it fail to load.
bool IsKnownGameMode(std::string_view mode) {
    for (std::string_view m : kGameModes) {
        if (m == mode) return true;
    }
    return false;
}

// Appends 8 corners and 12 triangles after whatever the mesh already holds. Rotation turns the box
// about its own centre, and size is the full extent, halved below.
void AppendBox(physics::TriangleMesh& mesh, Vector3 center, Vector3 size, Quaternion rotation) {
    auto base = static_cast<std::uint32_t>(mesh.vertices.size());
    Vector3 h = size * 0.5f;
    for (int i = 0; i < 8; ++i) {
        // For size (2, 4, 6), corner 5 has bits 1 and 4 set and becomes (1, -2, 3) before
        // rotation.
        Vector3 local{(i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z};
        mesh.vertices.push_back(center + rotation * local);
    }
    // Corner bits: 1 = +x, 2 = +y, 4 = +z; each quad winds so its normal points outwards.
    static constexpr std::uint32_t kFaces[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4},
                                                   {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
    for (const auto& f : kFaces) {
        // Each quad is split along the diagonal from its first to its third corner, which keeps
        // the winding of the quad in both triangles.
        mesh.indices.insert(mesh.indices.end(), {base + f[0], base + f[1], base + f[2], base + f[0],
                                                 base + f[2], base + f[3]});
    }
}

// Builds into a local map that is moved into the result only at the end, so a failure returns the
// message without a half-read map. Only MapError is caught here.
MapLoadResult LoadMap(const json& doc, std::string_view mapName) {
    MapLoadResult result;
    MapData map;
    map.name = std::string(mapName);
    try {
        Node root{doc, "map"};
        if (!doc.is_object()) root.fail("must be a JSON object");
        // The names fall back in a chain: without either key, both sceneName and displayName are
        // the map's own name.
        map.sceneName = root.text("sceneName", map.name);
        map.displayName = root.text("displayName", map.sceneName);
        Node modes = root.at("gameModes");
        if (!modes.value.is_array() || modes.value.empty())
            modes.fail("must list at least one game mode");
        for (const json& m : modes.value) {
            if (!m.is_string() || !IsKnownGameMode(m.get<std::string>())) {
                modes.fail(fmt::format("unknown game mode {}", m.dump()));
            }
            map.gameModes.push_back(m.get<std::string>());
        }
        Node geometry = root.at("geometry");
        if (!geometry.value.is_array() || geometry.value.empty())
            geometry.fail("must list the map's geometry");
        for (std::size_t i = 0; i < geometry.value.size(); ++i) {
            Node g{geometry.value[i], fmt::format("geometry[{}]", i)};
            if (g.has("name") && g.value["name"].is_string())
                g.where += " \"" + g.value["name"].get<std::string>() + "\"";
            map.geometry.push_back(geometryOf(g, i));
        }
        Node items = root.at("items");
        if (!items.value.is_array()) items.fail("must be an array");
        for (std::size_t i = 0; i < items.value.size(); ++i) {
            Node item{items.value[i], fmt::format("items[{}]", i)};
            if (!item.value.is_object()) item.fail("must be an object");
            if (item.has("kind") && item.value["kind"].is_string()) {
                item.where += " (" + item.value["kind"].get<std::string>() + ")";
            }
            readItem(item, map);
        }
        // The camera may be left out, but once given it must have a position; only its rotation is
        // optional.
        if (root.has("camera")) {
            Node cam = root.at("camera");
            map.camera.position = cam.vec3("position");
            map.camera.eulerAngles = cam.vec3("rotation", {});
        } else {
            map.camera.position = {0, 20, -20};
            map.camera.eulerAngles = {45, 0, 0};
        }
        checkRequired(map);
    } catch (const MapError& e) {
        result.error = fmt::format("Map '{}': {}: {}", mapName, e.where, e.what);
        return result;
    }
    result.map = std::move(map);
    return result;
}

// Syntax errors from the parser end here as a message; mistakes in the content are left to
// LoadMap.
MapLoadResult LoadMapText(std::string_view text, std::string_view mapName) {
    json doc;
    try {
        doc = json::parse(text.begin(), text.end());
    } catch (const json::parse_error& e) {
        MapLoadResult r;
        r.error = fmt::format("Map '{}': not valid JSON: {}", mapName, e.what());
        return r;
    }
    return LoadMap(doc, mapName);
}

MapLoadResult LoadMapFile(const std::filesystem::path& assetsDir, std::string_view mapName) {
    MapLoadResult r;
    // Map names come from room properties: only plain names, never a path.
    for (char c : mapName) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-')) {
            r.error = fmt::format("Map '{}': not a valid map name", mapName);
            return r;
        }
    }
    // An empty name passes the loop above without a single check, so it is refused separately.
    if (mapName.empty()) {
        r.error = "Map '': not a valid map name";
        return r;
    }
    std::filesystem::path path = assetsDir / "maps" / (std::string(mapName) + ".json");
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        r.error = fmt::format("Map '{}': cannot read {}", mapName, path.string());
        return r;
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    // An empty file gives an empty text here, which the parser reports as invalid JSON.
    return LoadMapText(buffer.str(), mapName);
}

}  // namespace game
