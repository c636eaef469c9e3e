// The minimap: markers placed from their items in the corner view, shown and hidden per
// item, the full-screen point pick with its cancellation, the stored zoom, the canvas the
// match switches, and what the dump shows.
#include <gtest/gtest.h>

#include <optional>

#include "core/kx_update_manager.h"
#include "core/properties_keys.h"
#include "periphery/kx_mini_map.h"
#include "periphery/kx_mini_map_item.h"
#include "platform/engine/prefs.h"
#include "platform/engine/ui/event_system.h"
#include "platform/engine/ui/rect_transform.h"
#include "platform/engine/ui/ui_tree.h"
#include "platform/engine/world.h"

namespace {

using engine::Vector2;
using engine::Vector3;
using engine::ui::RectTransform;

struct MiniMapTest : ::testing::Test {
    engine::World world{engine::WorldOptions::ForTest("minimap")};
    engine::World::Scope scope{world};
    kx_MiniMap* map = nullptr;
    engine::GameObject* player = nullptr;

    void SetUp() override {
        engine::ui::Screen::of(world) = {1280, 720};
        engine::GameObject::Create("Dispatcher").AddComponent<Korvo::Internal::kx_UpdateManager>();
        map = &kx_MiniMap::Create(world);
        map->MapSize = {200, 100};
        player = &engine::GameObject::Create("Player");
        map->Target = &player->transform();
        world.stepFrames(2);  // the dispatcher starts
    }
    kx_MiniMapItem& item(const char* name, Vector3 at) {
        auto& go = engine::GameObject::Create(name);
        go.transform().setPosition(at);
        return go.AddComponent<kx_MiniMapItem>();
    }
    Vector2 markerAt(const kx_MiniMapItem& i) {
        return i.Marker()->GetComponent<RectTransform>()->anchoredPosition;
    }
    std::string dump() { return engine::ui::DumpUi(world); }
};

TEST_F(MiniMapTest, MarkersFollowTheirItemsAroundTheTarget) {
    ASSERT_FLOAT_EQ(map->CameraHeight(), kx_MiniMap::kDefaultHeight);
    // 40 m of height: 80 m across the 220-unit corner view.
    const float unitsPerMetre = 220.0f / 80.0f;
    auto& enemy = item("Enemy", {20, 3, -10});
    world.step();
    EXPECT_NEAR(markerAt(enemy).x, 20 * unitsPerMetre, 1e-3f);
    EXPECT_NEAR(markerAt(enemy).y, -10 * unitsPerMetre, 1e-3f);
    // Out of the view: held at its border, and marked so.
    enemy.transform().setPosition({100, 0, 0});
    world.step();
    EXPECT_FLOAT_EQ(markerAt(enemy).x, 110.0f);
    EXPECT_NE(dump().find("MiniMap/Map/Markers/Enemy Image sprite=minimap.player MiniMapMarker "
                          "edge target=\"Enemy\" x=100 z=0"),
              std::string::npos)
        << dump();
    // The view follows the player.
    player->transform().setPosition({90, 0, 0});
    world.step();
    EXPECT_NEAR(markerAt(enemy).x, 10 * unitsPerMetre, 1e-3f);
    // Zooming out brings far things in.
    map->SetCameraHeight(80);
    enemy.transform().setPosition({50, 0, 0});
    player->transform().setPosition({0, 0, 0});
    world.step();
    EXPECT_NEAR(markerAt(enemy).x, 50 * 220.0f / 160.0f, 1e-3f);
}

TEST_F(MiniMapTest, EachItemIsShownOrHiddenOnItsOwn) {
    auto& mate = item("Mate", {5, 0, 5});
    auto& enemy = item("Enemy", {-5, 0, 5});
    enemy.HideItem();
    world.step();
    EXPECT_TRUE(mate.Marker()->activeSelf());
    EXPECT_FALSE(enemy.Marker()->activeSelf());
    EXPECT_EQ(dump().find("Markers/Enemy"), std::string::npos);
    EXPECT_NE(dump().find("MiniMap Canvas order=20 MiniMap height=40 shown=1 view=\"corner\""),
              std::string::npos)
        << dump();
    enemy.ShowItem();  // a shot: shown at once, where the enemy stands
    EXPECT_TRUE(enemy.Marker()->activeSelf());
    EXPECT_NEAR(markerAt(enemy).x, -5 * 220.0f / 80.0f, 1e-3f);
    enemy.SetIcon("minimap.enemy");
    EXPECT_NE(
        dump().find(
            "Markers/Enemy Image sprite=minimap.enemy MiniMapMarker target=\"Enemy\" x=-5 z=5\n"),
        std::string::npos)
        << dump();
    // A disabled item or an inactive object has no marker on the map; a destroyed one
    // takes its marker with it.
    mate.setEnabled(false);
    EXPECT_FALSE(mate.Marker()->activeSelf());
    mate.setEnabled(true);
    mate.gameObject().SetActive(false);
    EXPECT_FALSE(mate.Marker()->activeSelf());
    mate.gameObject().SetActive(true);
    EXPECT_TRUE(mate.Marker()->activeSelf());
    engine::GameObject* marker = enemy.Marker();
    engine::Handle<engine::GameObject> markerHandle = marker;
    engine::Destroy(&enemy.gameObject());
    world.step();
    EXPECT_FALSE(markerHandle);
}

TEST_F(MiniMapTest, ItemsMadeBeforeTheMinimapGetTheirMarkersWhenItComes) {
    engine::DestroyImmediate(&map->gameObject());
    auto& early = item("Early", {1, 0, 1});
    EXPECT_EQ(early.Marker(), nullptr);
    map = &kx_MiniMap::Create(world);
    ASSERT_NE(early.Marker(), nullptr);
    EXPECT_TRUE(early.Marker()->activeSelf());
}

TEST_F(MiniMapTest, PointPickReportsTheWorldPointUnderTheClick) {
    std::optional<Vector3> picked;
    int cancelled = 0;
    ASSERT_TRUE(map->RequestPointPick([&](Vector3 p) { picked = p; }, [&] { ++cancelled; }));
    EXPECT_FALSE(map->RequestPointPick([](Vector3) {}));  // one pick at a time
    EXPECT_TRUE(map->isFullScreen());
    // The whole 200x100 m map, as large as the screen allows with its shape kept.
    auto* rect = engine::ui::FindWidget(world, "MiniMap/Map")->GetComponent<RectTransform>();
    const engine::ui::Rect onScreen = rect->screenRect();
    EXPECT_FLOAT_EQ(onScreen.size.x, 2.0f * onScreen.size.y);
    EXPECT_FLOAT_EQ(onScreen.size.x, 1280.0f - 80.0f);
    EXPECT_NE(
        dump().find("MiniMap Canvas order=20 MiniMap height=40 picking shown=0 view=\"full\""),
        std::string::npos)
        << dump();
    auto& events = engine::ui::EventSystem::of(world);
    // Beside the map: the shade takes the click and the pick goes on waiting.
    events.PointerDown(0, {5, 360});
    events.PointerUp(0, {5, 360});
    EXPECT_TRUE(map->isPicking());
    // 50 m east and 25 m north of the map's centre: three quarters across, three quarters up.
    const Vector2 at{onScreen.position.x + onScreen.size.x * 0.75f,
                     onScreen.position.y + onScreen.size.y * 0.75f};
    map->GroundHeight = 2.0f;
    events.PointerDown(0, at);
    events.PointerUp(0, at);
    ASSERT_TRUE(picked.has_value());
    EXPECT_NEAR(picked->x, 50.0f, 1e-3f);
    EXPECT_NEAR(picked->z, 25.0f, 1e-3f);
    EXPECT_FLOAT_EQ(picked->y, 2.0f);
    EXPECT_EQ(cancelled, 0);
    EXPECT_FALSE(map->isPicking());
    EXPECT_FALSE(map->isFullScreen());
    // Back in the corner, the map no longer takes the pointer.
    picked.reset();
    EXPECT_EQ(events.Raycast(at), nullptr);
}

TEST_F(MiniMapTest, CancelEndsThePickOnceWithoutAPoint) {
    auto& events = engine::ui::EventSystem::of(world);
    struct Way {
        const char* name;
        std::function<void()> cancel;
    } ways[] = {
        {"the cancel button", [&] { events.Click("MiniMap/Cancel"); }},
        {"the caller (the player died)", [&] { map->CancelPointPick(); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        int picked = 0, cancelled = 0;
        ASSERT_TRUE(map->RequestPointPick([&](Vector3) { ++picked; }, [&] { ++cancelled; }));
        way.cancel();
        map->CancelPointPick();  // a second cancel finds nothing waiting
        EXPECT_EQ(cancelled, 1);
        EXPECT_EQ(picked, 0);
        EXPECT_FALSE(map->isFullScreen());
        EXPECT_EQ(engine::ui::FindWidget(world, "MiniMap/Cancel")->activeSelf(), false);
    }
}

TEST_F(MiniMapTest, AnOffCanvasShowsNoMarkersButAPickStillOpensOnIt) {
    item("Mate", {0, 0, 0});
    map->MiniMapCanvas().setEnabled(false);  // the match shows the minimap after a spawn
    EXPECT_EQ(dump().find("Markers/Mate"), std::string::npos);
    ASSERT_TRUE(map->RequestPointPick([](Vector3) {}));
    EXPECT_TRUE(map->MiniMapCanvas().isEnabled());
    map->CancelPointPick();
    EXPECT_FALSE(map->MiniMapCanvas().isEnabled());
}

TEST_F(MiniMapTest, ZoomIsKeptWithinBoundsAndStored) {
    map->SetCameraHeight(500);
    EXPECT_FLOAT_EQ(map->CameraHeight(), kx_MiniMap::kMaxHeight);
    EXPECT_FLOAT_EQ(engine::PlayerPrefs::GetFloat(PropertiesKeys::MinimapCameraHeight),
                    kx_MiniMap::kMaxHeight);
    map->SetCameraHeight(25);
    engine::DestroyImmediate(&map->gameObject());
    EXPECT_FLOAT_EQ(kx_MiniMap::Create(world).CameraHeight(), 25.0f);
}

}  // namespace
