// The UI dump with screen rectangles and its JSON form: what tests, korvo-sim and the
// window client read of a UI tree, a disabled canvas and a component's own state.
#include <gtest/gtest.h>

#include "platform/engine/ui/button.h"
#include "platform/engine/ui/canvas.h"
#include "platform/engine/ui/canvas_scaler.h"
#include "platform/engine/ui/dumped_state.h"
#include "platform/engine/ui/event_system.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/ui_tree.h"
#include "platform/engine/world.h"

namespace {

using namespace engine::ui;
using nlohmann::json;

// A stand-in for a HUD piece that reports its own state.
class Beacon final : public engine::Behaviour, public IDumpedState {
  public:
    // Both defaults appear literally in the lines and JSON that the dump tests expect, so changing
    // one here means changing those too.
    bool blinking = true;
    int pings = 3;
    std::string_view dumpKind() const override { return "Beacon"; }
    // The keys go in as blinking, pings, label, but nlohmann::json keeps object keys sorted, which
    // is why the text dump is expected to show label before pings.
    void dumpState(json& state) const override {
        state["blinking"] = blinking;
        state["pings"] = pings;
        state["label"] = "north";
    }
};

// The screen is 1.5 times the reference size on both axes (1920/1280 and 1080/720), so the scale
// is 1.5 however width is weighed against height. The scope is declared after the world and
// therefore ends before it.
struct UiDump : ::testing::Test {
    engine::World world{engine::WorldOptions::ForTest("dump")};
    engine::World::Scope scope{world};
    engine::GameObject* hud = &CreateCanvas(world, "Hud", 1);
    UiDump() {
        Screen::of(world) = {1920, 1080};
        auto& scaler = hud->AddComponent<CanvasScaler>();
        scaler.uiScaleMode = CanvasScaler::ScaleMode::ScaleWithScreenSize;
        scaler.referenceResolution = {1280, 720};
    }
    // The result points into the dump passed in, so that dump must be a named value that outlives
    // the pointer; a temporary would leave it dangling. A path that is absent gives nullptr.
    const json* element(const json& dump, const std::string& path) {
        for (const json& e : dump)
            if (e["path"] == path) return &e;
        return nullptr;
    }
};

TEST_F(UiDump, TextLinesEndWithScreenRectanglesWhenAsked) {
    auto& pause = CreateWidget<Button>(*hud, "Pause");
    pause.rectTransform()->place({0, 0}, {100, 40});
    pause.gameObject().AddComponent<Image>().sprite = "pause";
    const std::string plain = DumpUi(world);
    // The newline inside the searched string pins the end of the line: without the option nothing
    // may follow the sprite.
    EXPECT_NE(plain.find("Hud/Pause Button Image sprite=pause\n"), std::string::npos) << plain;
    const std::string withRects = DumpUi(world, DumpOptions{.rects = true});
    // 100x40 units at 1.5 pixels each, centred on the 1920x1080 screen.
    EXPECT_NE(withRects.find("Hud/Pause Button Image sprite=pause [885,510 150x60]\n"),
              std::string::npos)
        << withRects;
    // The canvas line is in screen pixels as well, 1920x1080 and not the 1280x720 units its
    // children are laid out in.
    EXPECT_NE(withRects.find("Hud Canvas order=1 [0,0 1920x1080]\n"), std::string::npos)
        << withRects;
}

TEST_F(UiDump, JsonGivesPathKindStateAndRectangle) {
    auto& pause = CreateWidget<Button>(*hud, "Pause");
    pause.rectTransform()->place({0, 0}, {100, 40});
    pause.gameObject().AddComponent<Image>().sprite = "pause";
    pause.interactable = false;
    auto& label = CreateWidget<Text>(pause.gameObject(), "Label");
    label.setText("<b>PAUSE</b>");
    CreatePanel(*hud, "Bar").SetActive(false);
    const json dump = DumpUiJson(world);
    // The three elements are Hud, Hud/Pause and Hud/Pause/Label; the Image adds no element of its
    // own because it sits on the same object as the button.
    ASSERT_EQ(dump.size(), 3u) << dump.dump(1);  // the inactive bar is left out
    const json* p = element(dump, "Hud/Pause");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ((*p)["kind"], "Button");  // the button names the element, the image is a part
    EXPECT_EQ((*p)["state"]["interactable"], false);
    EXPECT_EQ((*p)["parts"]["Image"]["sprite"], "pause");
    // Comparing whole objects ignores key order, and nlohmann::json compares integers with
    // floating-point numbers by value, so 885 matches 885.0. The corner is the centre less half
    // the size: 960 - 75 and 540 - 30.
    EXPECT_EQ((*p)["rect"], (json{{"x", 885}, {"y", 510}, {"w", 150}, {"h", 60}}));
    EXPECT_EQ((*p)["visible"], true);
    const json* l = element(dump, "Hud/Pause/Label");
    ASSERT_NE(l, nullptr);
    EXPECT_EQ((*l)["kind"], "Text");
    // The label was set with bold tags around it; the state holds what a player reads, with the
    // tags gone.
    EXPECT_EQ((*l)["state"]["text"], "PAUSE");
    EXPECT_EQ((*element(dump, "Hud"))["state"]["scale"], 1.5);
    const json all = DumpUiJson(world, {.includeInactive = true});
    const json* bar = element(all, "Hud/Bar");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ((*bar)["kind"], "Panel");
    EXPECT_EQ((*bar)["active"], false);
    EXPECT_EQ((*bar)["visible"], false);
}

TEST_F(UiDump, ADisabledCanvasHidesItsElementsFromTheDumpAndThePointer) {
    auto& map = CreateCanvas(world, "Map", 2);
    auto& zoom = CreateWidget<Button>(map, "Zoom");
    zoom.rectTransform()->place({0, 0}, {200, 200});
    int clicks = 0;
    zoom.onClick.AddListener([&] { ++clicks; });
    // This disables the Canvas component while its object stays active. The canvas therefore keeps
    // its own line, marked disabled, and its children drop out.
    map.GetComponent<Canvas>()->setEnabled(false);
    EXPECT_FALSE(EventSystem::of(world).Click(zoom.gameObject()));
    EXPECT_FALSE(zoom.isVisible());
    const std::string dump = DumpUi(world);
    EXPECT_NE(dump.find("Map (disabled) Canvas order=2\n"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("Map/Zoom"), std::string::npos) << dump;
    // With inactive elements included, Zoom is listed as hidden and not as inactive: its own
    // object is still active, and what hides it is the canvas above.
    EXPECT_NE(DumpUi(world, true).find("Map/Zoom Button hidden\n"), std::string::npos);
    const json all = DumpUiJson(world, {.includeInactive = true});
    const json* z = element(all, "Map/Zoom");
    ASSERT_NE(z, nullptr);
    EXPECT_EQ((*z)["visible"], false);
    map.GetComponent<Canvas>()->setEnabled(true);
    EXPECT_TRUE(EventSystem::of(world).Click(zoom.gameObject()));
    EXPECT_EQ(clicks, 1);
}

TEST_F(UiDump, ComponentsShowTheirOwnState) {
    auto& beacon = CreatePanel(*hud, "Beacon").AddComponent<Beacon>();
    // In the text form a true flag is printed as its bare name, a string in quotes and a number
    // after an equals sign.
    EXPECT_NE(DumpUi(world).find("Hud/Beacon Beacon blinking label=\"north\" pings=3\n"),
              std::string::npos)
        << DumpUi(world);
    beacon.blinking = false;
    // A false flag vanishes from the text line, while the JSON below still carries it as false, so
    // a reader that needs the difference has to use the JSON.
    EXPECT_NE(DumpUi(world).find("Hud/Beacon Beacon label=\"north\" pings=3\n"), std::string::npos);
    const json dump = DumpUiJson(world);
    const json* b = element(dump, "Hud/Beacon");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ((*b)["kind"], "Beacon");
    EXPECT_EQ((*b)["state"], (json{{"blinking", false}, {"pings", 3}, {"label", "north"}}));
}

}  // namespace
