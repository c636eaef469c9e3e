// The map reader on small documents: what it builds and how it refuses broken maps.
#include "game/map_loader.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace game;
using nlohmann::json;

namespace {

// The smallest document the tests rely on to load: geometry, known modes and a spawn point for
// each team that TDM needs. Its order matters, since the error cases refer to the floor as
// geometry[0] and the spawn points as items[0] and items[1], and whatever is appended starts at
// items[2].
json minimalMap() {
    return json::parse(R"({
      "gameModes": ["TDM", "FFA"],
      "geometry": [{"name": "Floor", "shape": "box", "position": [0, -0.5, 0], "size": [20, 1, 20], "tag": "Concrete"}],
      "items": [
        {"kind": "spawnPoint", "team": "Team1", "position": [0, 1, -8], "spreadRadius": 2},
        {"kind": "spawnPoint", "team": "Team2", "position": [0, 1, 8], "yaw": 180}
      ]
    })");
}

}  // namespace

TEST(MapLoader, ReadsGeometryItemsAndDefaults) {
    json doc = minimalMap();
    doc["items"].push_back(
        json::parse(R"({"kind": "ladder", "name": "L", "bottom": [0,0,0], "middle": [0,2,0],
        "top": [0,4,1], "bottomTrigger": {"position": [0,1,0], "size": [1,2,1]},
        "topTrigger": {"position": [0,5,1], "size": [1,2,1]}})"));
    doc["items"].push_back(
        json::parse(R"({"kind": "weaponPickup", "gunId": 3, "bullets": 30, "position": [1,0,1]})"));
    doc["items"].push_back(json::parse(
        R"({"kind": "damageArea", "position": [1,0,1], "size": [1,1,1], "type": "OneTime"})"));
    // Heights are given per grid point, so 3 columns by 2 rows need 6 values and form 2x1 cells;
    // at two triangles a cell that is the 4 expected below.
    doc["geometry"].push_back(
        json::parse(R"({"shape": "heightfield", "position": [0,0,0], "cellSize": 2,
        "columns": 3, "rows": 2, "heights": [0,1,2, 0,1,2], "layer": "Ignore Raycast"})"));
    MapLoadResult r = LoadMap(doc, "Tiny");
    // A failed load stops the test here with its message, because the map is dereferenced on the
    // next line.
    ASSERT_TRUE(r) << r.error;
    const MapData& m = *r.map;
    // The scene name comes from the argument to LoadMap; the document itself holds none.
    EXPECT_EQ(m.sceneName, "Tiny");
    EXPECT_EQ(m.geometry.size(), 2u);
    // A box has six faces of two triangles each.
    EXPECT_EQ(m.geometry[0].mesh.triangleCount(), 12u);
    EXPECT_EQ(m.geometry[1].mesh.triangleCount(), 4u);
    // The layer is written by name in the document and stored as its number.
    EXPECT_EQ(m.geometry[1].layer, 2);
    EXPECT_EQ(m.spawnPoints.size(), 2u);
    EXPECT_EQ(m.spawnPoints[0].spreadRadius, 2.0f);
    EXPECT_EQ(m.spawnPoints[1].yaw, 180.0f);
    ASSERT_EQ(m.ladders.size(), 1u);
    EXPECT_EQ(m.ladders[0].top.y, 4.0f);
    ASSERT_EQ(m.pickups.size(), 1u);
    EXPECT_EQ(m.pickups[0].gunId, 3);
    ASSERT_EQ(m.damageAreas.size(), 1u);
    // The type "OneTime" turns into a flag that is off.
    EXPECT_FALSE(m.damageAreas[0].repeating);
    EXPECT_TRUE(m.supports("FFA"));
    EXPECT_FALSE(m.supports("CTF"));
}

TEST(MapLoader, BoxTrianglesFaceOutwards) {
    physics::TriangleMesh mesh;
    // The sides differ in length and the box is turned and moved off the origin, so a mistake in
    // the axes or the centre cannot hide behind symmetry.
    AppendBox(mesh, {1, 2, 3}, {2, 4, 6}, Quaternion::Euler(10, 30, 0));
    ASSERT_EQ(mesh.triangleCount(), 12u);
    for (std::size_t t = 0; t < mesh.triangleCount(); ++t) {
        Vector3 a = mesh.vertices[mesh.indices[3 * t]], b = mesh.vertices[mesh.indices[3 * t + 1]],
                c = mesh.vertices[mesh.indices[3 * t + 2]];
        // The cross product follows the order of the indices, so swapping two corners of a
        // triangle would flip its sign.
        Vector3 n = Vector3::Cross(b - a, c - a);
        // This runs from the box centre to the middle of the triangle. In a convex shape an
        // outward normal has a positive dot product with it.
        Vector3 out = (a + b + c) / 3.0f - Vector3{1, 2, 3};
        EXPECT_GT(Vector3::Dot(n, out), 0.0f) << "triangle " << t;
    }
}

TEST(MapLoader, BrokenMapsAreRefusedNamingMapAndItem) {
    struct Case {
        const char* what;
        std::function<void(json&)> edit;
        std::vector<const char*> mentions;
    };
    // Each edit breaks one thing in an otherwise valid map, and the strings after it are fragments
    // the error must contain. Erasing item 1, for example, removes the Team2 spawn point while TDM
    // is still listed.
    const std::vector<Case> cases = {
        {"unknown item kind",
         [](json& d) {
             // Lands after the two spawn points, hence items[2] in the expected message.
             d["items"].push_back({{"kind", "teleporter"}, {"position", {0, 0, 0}}});
         },
         {"items[2]", "unknown item kind \"teleporter\""}},
        {"no spawn points", [](json& d) { d["items"] = json::array(); }, {"no spawn point"}},
        {"team mode without Team2", [](json& d) { d["items"].erase(1); }, {"Team2"}},
        {"unknown layer",
         [](json& d) { d["geometry"][0]["layer"] = "Lava"; },
         {"geometry[0] \"Floor\"", "unknown layer \"Lava\""}},
        {"zero-size box",
         [](json& d) {
             // One zero side is enough for refusal, even though the other two are valid.
             d["geometry"][0]["size"] = {0, 1, 1};
         },
         {"geometry[0]", "size"}},
        {"bad mesh index",
         [](json& d) {
             // Three vertices allow indices 0 to 2, so 7 points past the end.
             d["geometry"].push_back(json::parse(
                 R"({"name": "Rock", "shape": "mesh", "vertices": [[0,0,0],[1,0,0],[0,0,1]],
                 "triangles": [[0, 1, 7]]})"));
         },
         {"\"Rock\"", "broken geometry", "beyond"}},
        {"degenerate mesh",
         [](json& d) {
             // The three points lie on one line, so the triangle has no area although its indices
             // are valid.
             d["geometry"].push_back(json::parse(
                 R"({"name": "Flat", "shape": "mesh", "vertices": [[0,0,0],[1,0,0],[2,0,0]],
                 "triangles": [[0, 1, 2]]})"));
         },
         {"\"Flat\"", "degenerate"}},
        {"unknown shape", [](json& d) { d["geometry"][0]["shape"] = "torus"; }, {"unknown shape"}},
        {"unknown game mode",
         [](json& d) { d["gameModes"].push_back("KOTH"); },
         {"unknown game mode"}},
        {"CTF without flags",
         [](json& d) { d["gameModes"].push_back("CTF"); },
         {"no flag for Team1"}},
        {"bad vector",
         [](json& d) {
             // A string among the numbers; the message has to name the item, its kind and the
             // field.
             d["items"][0]["position"] = {0, "up", 0};
         },
         {"items[0] (spawnPoint).position"}},
        {"unknown team", [](json& d) { d["items"][0]["team"] = "Red"; }, {"unknown team \"Red\""}},
        {"missing geometry", [](json& d) { d.erase("geometry"); }, {"missing \"geometry\""}},
        {"bad cover neighbour",
         [](json& d) {
             // This is the map's first cover point, number 0, and its neighbour 5 does not exist.
             d["items"].push_back(
                 {{"kind", "coverPoint"}, {"position", {0, 0, 0}}, {"neighbours", {5}}});
         },
         {"cover point 0", "neighbour 5"}},
    };
    for (const Case& c : cases) {
        // A fresh document for each case keeps one edit from leaking into the next.
        json doc = minimalMap();
        c.edit(doc);
        MapLoadResult r = LoadMap(doc, "Broken");
        EXPECT_FALSE(r) << c.what;
        // Searching backwards from position 0 can match just at the start, so this checks that the
        // message begins with the map's name.
        EXPECT_EQ(r.error.rfind("Map 'Broken': ", 0), 0u) << c.what << ": " << r.error;
        for (const char* m : c.mentions)
            EXPECT_NE(r.error.find(m), std::string::npos) << c.what << ": " << r.error;
    }
}

TEST(MapLoader, FilesAreReadByPlainNameOnly) {
    std::filesystem::path assets =
        std::filesystem::path(std::getenv("KORVO_SOURCE_DIR")) / "assets";
    // The name is refused for its form, with a different message from the one for a file that
    // cannot be read.
    MapLoadResult r = LoadMapFile(assets, "../maps/Yard");
    EXPECT_FALSE(r);
    EXPECT_NE(r.error.find("not a valid map name"), std::string::npos);
    r = LoadMapFile(assets, "NoSuchMap");
    EXPECT_NE(r.error.find("cannot read"), std::string::npos);
    // The text breaks off inside an array; the parse failure comes back as an error result
    // carrying the given name.
    r = LoadMapText("{ \"gameModes\": [", "Cut");
    EXPECT_NE(r.error.find("Map 'Cut': not valid JSON"), std::string::npos);
}
