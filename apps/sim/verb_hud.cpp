// korvo-sim hud: the in-match HUD frame and the minimap as a player's screen holds them.
// Builds both on a map, prints the UI dump with screen rectangles (or its JSON form), then
// runs a full-screen point pick and its cancellation the way the missile strike uses them.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "apps/sim/verbs.h"
#include "core/kx_update_manager.h"
#include "game/map_loader.h"
#include "periphery/kx_mini_map.h"
#include "periphery/kx_mini_map_item.h"
#include "periphery/kx_ui_references.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/canvas_scaler.h"
#include "platform/engine/ui/event_system.h"
#include "platform/engine/ui/rect_transform.h"
#include "platform/engine/ui/ui_tree.h"
#include "platform/engine/world.h"

namespace {

using engine::Vector2;
using engine::Vector3;

// The parser fills this in and run() reads it. parseScreen() changes the size only after the whole
// text has passed, so a rejected value leaves these defaults as they were.
struct Options {
    float width = 2400, height = 1080;
    std::string map = "Yard";
    bool json = false;
};

// "2400x1080" into a screen size; the validator of --screen.
bool parseScreen(const std::string& text, Options& o) {
    const auto x = text.find('x');
    if (x == std::string::npos) return false;
    char* end = nullptr;
    const long w = std::strtol(text.c_str(), &end, 10);
    // The number must end exactly at the "x", which rejects "24a0x1080". With nothing before the
    // "x" this test passes, but the width is then 0 and fails the range check below.
    if (end != text.c_str() + x) return false;
    const long h = std::strtol(text.c_str() + x + 1, &end, 10);
    // Text after the height is refused, so "800x600x2" fails at its second "x". Numbers too large
    // for a long are clamped to its limits by strtol and fall to the range check.
    if (*end != '\0' || w < 320 || h < 240 || w > 16384 || h > 16384) return false;
    o.width = static_cast<float>(w);
    o.height = static_cast<float>(h);
    return true;
}

// The ground the minimap shows: the extent of the map's walkable geometry on x and z.
void mapBounds(const game::MapData& map, Vector2& centre, Vector2& size) {
    // Both ranges start inside out, so the first vertex sets the low and the high end together. If
    // no walkable vertex turns up they stay that way, which is what the test after the loop looks
    // for.
    float lo[2] = {std::numeric_limits<float>::max(), std::numeric_limits<float>::max()};
    float hi[2] = {std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest()};
    for (const game::MapGeometry& g : map.geometry) {
        if (!g.walkable) continue;
        for (const Vector3& v : g.mesh.vertices) {
            lo[0] = std::min(lo[0], v.x), hi[0] = std::max(hi[0], v.x);
            lo[1] = std::min(lo[1], v.z), hi[1] = std::max(hi[1], v.z);
        }
    }
    if (lo[0] > hi[0]) return;  // no walkable geometry: keep the defaults
    // The y of both results holds the world's z. Ground from -20 to 60 on x gives a centre of 20
    // and a size of 80.
    centre = {(lo[0] + hi[0]) * 0.5f, (lo[1] + hi[1]) * 0.5f};
    // At least 1 on each axis, so ground without any extent never gives a map of size zero.
    size = {std::max(1.0f, hi[0] - lo[0]), std::max(1.0f, hi[1] - lo[1])};
}

int run(const Options& o) {
    engine::World world(engine::WorldOptions::ForTest("sim-hud"));
    engine::World::Scope scope(world);
    // Set before the HUD and the minimap are built, so their layout works from the requested size
    // from the start.
    engine::ui::Screen::of(world) = {o.width, o.height};
    game::MapLoadResult loaded = game::LoadMapFile(world.assetsDir(), o.map);
    if (!loaded) {
        return sim::runFailed("hud", loaded.error);
    }
    engine::GameObject::Create("Dispatcher").AddComponent<Korvo::Internal::kx_UpdateManager>();
    kx_UIReferences& hud = kx_UIReferences::Create(world);
    kx_MiniMap& minimap = kx_MiniMap::Create(world);
    // Writes straight into the minimap's fields. On a map without walkable ground they keep the
    // values the minimap came with.
    mapBounds(*loaded.map, minimap.MapCenter, minimap.MapSize);
    // One marker per spawn point, the first one standing for the local player.
    const auto& spawns = loaded.map->spawnPoints;
    for (std::size_t i = 0; i < spawns.size(); ++i) {
        const game::MapTeam team = spawns[i].team;
        const char* side = team == game::MapTeam::Team1   ? "Team1"
                           : team == game::MapTeam::Team2 ? "Team2"
                                                          : "All";
        auto& go = engine::GameObject::Create(std::string(side) + "-" + std::to_string(i));
        go.transform().setPosition(spawns[i].position);
        auto& item = go.AddComponent<kx_MiniMapItem>();
        // Sides are taken relative to the first spawn point, whose team counts as the local
        // player's. Indexing spawns[0] is fine here, since the loop body runs only when there is
        // one.
        item.SetIcon(team == spawns[0].team ? "minimap.mate" : "minimap.enemy");
        if (i == 0) minimap.Target = &go.transform();
    }
    // Gives the layout a few frames to settle before the scale is read and the rectangles are
    // dumped.
    world.stepFrames(3);

    const float scale = hud.gameObject().GetComponent<engine::ui::RectTransform>()->canvasScale();
    // Returns before the point pick, so the output is one JSON document with no other text around
    // it.
    if (o.json) {
        std::printf("%s\n", engine::ui::DumpUiJson(world).dump(1).c_str());
        return 0;
    }
    std::printf("screen %gx%g, HUD scale %.3f (reference 1280x720)\n", o.width, o.height, scale);
    std::printf("map %s: minimap over %.0f x %.0f m around (%.1f, %.1f), %zu markers\n",
                o.map.c_str(), minimap.MapSize.x, minimap.MapSize.y, minimap.MapCenter.x,
                minimap.MapCenter.y, spawns.size());
    std::printf("%s", engine::ui::DumpUi(world, engine::ui::DumpOptions{.rects = true}).c_str());

    // A point pick: a click halfway between the map's centre and its north-east corner.
    Vector3 picked{};
    bool got = false;
    // The callback writes to locals of this function by reference, so the pick has to be over
    // before run() returns.
    minimap.RequestPointPick([&](Vector3 p) { picked = p, got = true; });
    // The map needs a frame to take its full-screen size. Reading the rectangle earlier could give
    // the corner position, and the click would miss.
    world.step();
    const engine::ui::Rect area = engine::ui::FindWidget(world, "MiniMap/Map")
                                      ->GetComponent<engine::ui::RectTransform>()
                                      ->screenRect();
    // Three quarters along each axis is halfway from the centre to the far edge: a map at 100 and
    // 800 wide is clicked at 700.
    const Vector2 at{area.position.x + area.size.x * 0.75f, area.position.y + area.size.y * 0.75f};
    std::printf("point pick: full screen map at [%.0f,%.0f %.0fx%.0f]\n", area.position.x,
                area.position.y, area.size.x, area.size.y);
    auto& events = engine::ui::EventSystem::of(world);
    events.PointerDown(0, at);
    events.PointerUp(0, at);
    // Tested with no frame in between, so the pick has to be reported while the pointer is being
    // released.
    if (!got) {
        std::printf("point pick failed: the click at (%.0f, %.0f) reported nothing\n", at.x, at.y);
        return 1;
    }
    std::printf("point pick: click at (%.0f, %.0f) -> world (%.1f, %.1f, %.1f)\n", at.x, at.y,
                picked.x, picked.y, picked.z);
    bool cancelled = false;
    // A second request, made only to be cancelled, hence the empty pick callback. The button is
    // found by its widget path, so no screen position has to be worked out.
    minimap.RequestPointPick([](Vector3) {}, [&] { cancelled = true; });
    events.Click("MiniMap/Cancel");
    std::printf("point pick: cancel button -> %s, view %s\n",
                cancelled ? "cancelled" : "still open", minimap.isFullScreen() ? "full" : "corner");
    return cancelled ? 0 : 1;
}

}  // namespace

namespace {

// Both the parser's callbacks and the returned function hold the shared options, which therefore
// last until the verb has run.
sim::VerbRun setupHud(CLI::App& app) {
    auto o = std::make_shared<Options>();
    app.add_option_function<std::string>(
        "--screen",
        [o](const std::string& text) {
            // Throwing here makes a bad size a command-line error, reported before any world is
            // built.
            if (!parseScreen(text, *o))
                throw CLI::ValidationError("--screen",
                                           "takes WIDTHxHEIGHT (320x240 to 16384x16384)");
        },
        "Screen size WIDTHxHEIGHT (default 2400x1080)");
    app.add_option("--map", o->map, "The map to lay the minimap over")->capture_default_str();
    app.add_flag("--json", o->json, "Print the UI dump as JSON");
    return [o] { return run(*o); };
}

}  // namespace

KORVO_SIM_VERB({"hud",
                "the in-match HUD frame and the minimap: UI dump with rectangles, a point pick",
                setupHud, 17});
