// The touch HUD of map scenes: the authored layout and its refusals, the canvas a touch
// World's map gets (and a desktop World's beside it does not), placed on the real screen.
#include "game/touch_hud.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/kx_game_data.h"
#include "game/map_scene_builder.h"
#include "game/touch_driver.h"
#include "game/touch_layout.h"
#include "game/touch_scene_hooks.h"
#include "input/kx_joystick.h"
#include "input/kx_touch_helper.h"
#include "platform/engine/resources.h"
#include "platform/engine/ui/canvas.h"
#include "platform/engine/ui/rect_transform.h"
#include "platform/engine/ui/ui_tree.h"
#include "platform/engine/world.h"

namespace {

using nlohmann::json;

// The smallest layout the refusal cases start from. They address its entries by index, the
// joystick as 0 and Fire as 1, so the order matters. Fire leaves out its anchor, which the parser
// must accept.
json validLayout() {
    return json::parse(R"({"Controls": [
        {"Name": "Joystick", "Control": "Joystick", "Anchor": "BottomLeft",
         "Position": [70, 60], "Size": [260, 260], "Knob": {"Size": [110, 110]}},
        {"Name": "Fire", "Control": "Fire", "Position": [-150, 170], "Size": [140, 140]}]})");
}

TEST(TouchLayout, TheShippedLayoutHasEveryControlOfTheHud) {
    engine::World world(engine::WorldOptions::ForTest("layout"));
    engine::World::Scope scope(world);
    const game::TouchLayout& layout = game::TouchLayout::Instance();
    std::set<std::string> controls;
    for (const auto& c : layout.Controls) controls.insert(c.Control);
    // Comparing whole sets fails on a missing control and on an extra one alike, so a control
    // added to the shipped layout has to be added here. Two entries with the same control count as
    // one.
    EXPECT_EQ(controls,
              (std::set<std::string>{"Joystick", "Fire", "Aim", "Reload", "Jump", "Crouch", "Kit",
                                     "Pause", "Chat", "Voice", "WeaponSwitcher", "AutoFireBar"}));
    EXPECT_EQ(layout.ReferenceResolution, (engine::Vector2{1280, 720}));
    EXPECT_EQ(world.log().count(engine::LogLevel::Warning), 0u) << "no unread fields";
}

// Each case spoils one thing in a fresh copy of the valid layout and expects an AssetError whose
// text contains the message, including the path of the entry at fault.
TEST(TouchLayout, ABrokenLayoutIsRefusedNamingTheEntry) {
    struct Case {
        const char* what;
        std::function<void(json&)> spoil;
        const char* message;
    } cases[] = {
        {"unknown control", [](json& j) { j["Controls"][1]["Control"] = "Sprint"; },
         "t.json: /Controls/1 (Fire): unknown control \"Sprint\""},
        {"no knob", [](json& j) { j["Controls"][0].erase("Knob"); },
         "t.json: /Controls/0 (Joystick): the joystick has no knob (\"Knob\")"},
        {"no joystick", [](json& j) { j["Controls"].erase(0); },
         "t.json: /Controls: the layout has no joystick"},
        {"no area",
         [](json& j) {
             // One side of zero is enough for a refusal, even though the other is a valid 140.
             j["Controls"][1]["Size"] = json::array({0, 140});
         },
         "t.json: /Controls/1 (Fire): Size must be larger than 0"},
        {"unknown anchor", [](json& j) { j["Controls"][1]["Anchor"] = "Middle"; },
         "t.json: /Controls/1 (Fire): unknown anchor \"Middle\""},
        {"twice the same name", [](json& j) { j["Controls"][1]["Name"] = "Joystick"; },
         "t.json: /Controls/1 (Joystick): the name is used by /Controls/0 too"},
        {"a point that is no point", [](json& j) { j["Controls"][1]["Position"] = "left"; },
         "t.json: /Controls/1/Position: expected a list of 2 numbers"},
        {"a weapon arrow alone", [](json& j) { j["Controls"][1]["Control"] = "WeaponLeft"; },
         "t.json: /Controls/1 (Fire): unknown control \"WeaponLeft\""},
    };
    engine::World world(engine::WorldOptions::ForTest("layout"));
    engine::World::Scope scope(world);
    // The unspoiled layout has to pass first; otherwise a case below could be refused for a reason
    // it did not introduce.
    EXPECT_NO_THROW(game::TouchLayout::FromJson(validLayout(), "t.json"));
    for (const Case& c : cases) {
        json j = validLayout();
        c.spoil(j);
        try {
            game::TouchLayout::FromJson(j, "t.json");
            // Reached only when nothing was thrown. The failure is not fatal, so the remaining
            // cases still run.
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const engine::AssetError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                << c.what << ": " << e.what();
        }
    }
}

// One process, two Worlds: a touch phone and a desktop, each with its own flag from its
// creation, each map scene built by the same hooks.
TEST(TouchHud, ATouchWorldsMapGetsTheHudScaledToItsScreenAndADesktopsDoesNot) {
    // Installed once and without naming a World, so the same hooks serve both maps and the World's
    // touch flag decides who gets a HUD.
    game::InstallTouchHooks();
    engine::WorldOptions phoneOptions = engine::WorldOptions::ForTest("phone");
    phoneOptions.touch = true;
    engine::World phone(phoneOptions), desktop(engine::WorldOptions::ForTest("desktop"));
    for (engine::World* w : {&phone, &desktop}) {
        engine::World::Scope scope(*w);
        // Both Worlds get the same screen before their map loads, which leaves the touch flag as
        // the difference between them that matters here.
        engine::ui::Screen::of(*w) = {2400, 1080};
        kx_GameData::Instance();
        ASSERT_TRUE(game::LoadMapScene(*w, "Yard"));
    }
    EXPECT_TRUE(phone.isTouch());
    EXPECT_FALSE(desktop.isTouch());
    EXPECT_EQ(engine::ui::FindWidget(desktop, "TouchHUD"), nullptr);
    engine::World::Scope scope(phone);
    engine::GameObject* canvas = engine::ui::FindWidget(phone, "TouchHUD");
    ASSERT_NE(canvas, nullptr);
    // The widget is there from the map load on; only its Canvas component starts disabled.
    EXPECT_FALSE(canvas->GetComponent<engine::ui::Canvas>()->isEnabled())
        << "hidden until the local player spawns";
    // 1280x720 matched half by width, half by height on 2400x1080: 1.677 px per unit.
    game::TouchDriver fingers(phone);
    // The scale is the geometric mean of the two ratios: 2400/1280 is 1.875, 1080/720 is 1.5, and
    // the square root of their product is 1.677. The 260 unit stick is thus about 436 px wide and
    // starts about 117 px from the left edge.
    const auto* stick = fingers.Control("Joystick")->GetComponent<engine::ui::RectTransform>();
    const engine::ui::Rect r = stick->screenRect();
    EXPECT_NEAR(r.size.x, 260.0f * 1.677f, 1.0f);
    EXPECT_NEAR(r.position.x, 70.0f * 1.677f, 1.0f);
    const engine::Vector2 fire = *fingers.CentreOf("Fire");
    // The centre lies the 150 unit margin plus half the 140 unit button in from the right edge:
    // 220 x 1.677 is about 369, so x is about 2031. Upwards it is 240 units, about 402 px.
    EXPECT_NEAR(fire.x, 2400.0f - (150.0f + 70.0f) * 1.677f, 1.0f);
    EXPECT_NEAR(fire.y, (170.0f + 70.0f) * 1.677f, 1.0f);
    // These are the names the driver finds widgets by, not all of them the layout's control names:
    // PushToTalk, Previous, Next and Icon are looked up here, Voice and WeaponSwitcher are not.
    for (const char* control : {"Aim", "Reload", "Jump", "Crouch", "Kit", "Pause", "Chat",
                                "PushToTalk", "Previous", "Next", "Icon", "AutoFireBar"})
        EXPECT_NE(fingers.Control(control), nullptr) << control;
}

}  // namespace
