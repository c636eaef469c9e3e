// The canvas scaler: one layout authored at 1280x720 placed on other screens, with the
// pointer, local points and scrolling following the scale.
#include "platform/engine/ui/canvas_scaler.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/engine/ui/button.h"
#include "platform/engine/ui/event_system.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/scroll_rect.h"
#include "platform/engine/ui/ui_tree.h"
#include "platform/engine/world.h"

namespace {

using namespace engine::ui;
using engine::Vector2;
using Mode = CanvasScaler::ScreenMatchMode;

TEST(CanvasScaler, ScaleFollowsTheScreenAndTheMatchRule) {
    struct Case {
        Vector2 screen;
        Mode mode;
        float match;
        float scale;
    } cases[] = {
        {{1280, 720}, Mode::MatchWidthOrHeight, 0.5f, 1.0f},
        {{1920, 1080}, Mode::MatchWidthOrHeight, 0.5f, 1.5f},
        {{1920, 1080}, Mode::MatchWidthOrHeight, 0.0f, 1.5f},
        {{2400, 1080}, Mode::MatchWidthOrHeight, 0.0f, 1.875f},  // the width decides
        {{2400, 1080}, Mode::MatchWidthOrHeight, 1.0f, 1.5f},    // the height decides
        // Halfway in log space: the geometric mean of 1.875 and 1.5.
        {{2400, 1080}, Mode::MatchWidthOrHeight, 0.5f, std::sqrt(1.875f * 1.5f)},
        {{2400, 1080}, Mode::MatchWidthOrHeight, 7.0f, 1.5f},  // clamped to 1
        {{2400, 1080}, Mode::Expand, 0.0f, 1.5f},
        {{2400, 1080}, Mode::Shrink, 0.0f, 1.875f},
        {{0, 1080}, Mode::MatchWidthOrHeight, 0.5f, 1.0f},  // no screen yet: no scale
    };
    engine::World world(engine::WorldOptions::ForTest("scale"));
    engine::World::Scope scope(world);
    CanvasScaler& scaler = CreateCanvas(world, "C").AddComponent<CanvasScaler>();
    scaler.uiScaleMode = CanvasScaler::ScaleMode::ScaleWithScreenSize;
    scaler.referenceResolution = {1280, 720};
    for (const Case& c : cases) {
        scaler.screenMatchMode = c.mode;
        scaler.matchWidthOrHeight = c.match;
        EXPECT_NEAR(scaler.scaleFor(c.screen), c.scale, 1e-4f)
            << c.screen.x << "x" << c.screen.y << " match " << c.match;
    }
    scaler.uiScaleMode = CanvasScaler::ScaleMode::ConstantPixelSize;
    scaler.scaleFactor = 2.0f;
    EXPECT_EQ(scaler.scaleFor({2400, 1080}), 2.0f);
}

// A touch layout authored at 1280x720, matching the height: a joystick in the bottom-left
// corner and a fire button in the bottom-right one.
struct TouchLayout : ::testing::Test {
    engine::World world{engine::WorldOptions::ForTest("scaler")};
    engine::World::Scope scope{world};
    engine::GameObject* canvas = &CreateCanvas(world, "Touch");
    CanvasScaler& scaler = canvas->AddComponent<CanvasScaler>();
    Button* fire = nullptr;
    Image* stick = nullptr;

    TouchLayout() {
        scaler.uiScaleMode = CanvasScaler::ScaleMode::ScaleWithScreenSize;
        scaler.referenceResolution = {1280, 720};
        scaler.matchWidthOrHeight = 1.0f;
        stick = &CreateWidget<Image>(*canvas, "Joystick");
        auto* sr = stick->rectTransform();
        sr->anchorMin = sr->anchorMax = sr->pivot = {0, 0};
        sr->anchoredPosition = {40, 40};
        sr->sizeDelta = {240, 240};
        fire = &CreateWidget<Button>(*canvas, "Fire");
        auto* fr = fire->rectTransform();
        fr->anchorMin = fr->anchorMax = fr->pivot = {1, 0};
        fr->anchoredPosition = {-40, 40};
        fr->sizeDelta = {160, 160};
    }
};

TEST_F(TouchLayout, KeepsItsProportionsAndCornersOnEveryScreen) {
    struct Case {
        Vector2 screen;
        Rect stick, fire;
    } cases[] = {
        {{1280, 720}, {{40, 40}, {240, 240}}, {{1080, 40}, {160, 160}}},
        {{1920, 1080}, {{60, 60}, {360, 360}}, {{1620, 60}, {240, 240}}},
        // A wider phone: the same height scale, the button stays 60 px from the right edge.
        {{2400, 1080}, {{60, 60}, {360, 360}}, {{2100, 60}, {240, 240}}},
    };
    for (const Case& c : cases) {
        Screen::of(world) = {c.screen.x, c.screen.y};
        SCOPED_TRACE(testing::Message() << c.screen.x << "x" << c.screen.y);
        EXPECT_EQ(stick->rectTransform()->screenRect(), c.stick);
        EXPECT_EQ(fire->rectTransform()->screenRect(), c.fire);
        // Layout code reads canvas units, the same on every screen.
        EXPECT_EQ(fire->rectTransform()->rect(), (Rect{{-160, 0}, {160, 160}}));
        Vector2 local;
        ASSERT_TRUE(
            ScreenPointToLocalPointInRectangle(fire->rectTransform(), c.fire.center(), local));
        EXPECT_EQ(local, (Vector2{-80, 80}));
        // The pointer finds the button where it is drawn.
        int clicks = 0;
        fire->onClick.AddListener([&] { ++clicks; });
        auto& events = EventSystem::of(world);
        events.PointerDown(1, c.fire.center());
        events.PointerUp(1, c.fire.center());
        EXPECT_EQ(clicks, 1);
        fire->onClick.RemoveAllListeners();
    }
}

TEST_F(TouchLayout, ScrolledContentFollowsTheFingerInScreenPixels) {
    Screen::of(world) = {1920, 1080};  // 1.5 pixels per unit
    auto& scroll = CreateWidget<ScrollRect>(*canvas, "List");
    scroll.gameObject().GetComponent<RectTransform>()->place({0, 0}, {400, 200});
    scroll.gameObject().AddComponent<Image>();
    auto& content = CreatePanel(scroll.gameObject(), "Content");
    auto* cr = content.GetComponent<RectTransform>();
    cr->anchorMin = {0, 1};
    cr->anchorMax = {1, 1};
    cr->pivot = {0.5f, 1};
    cr->sizeDelta = {0, 600};
    scroll.content = cr;
    const float before = cr->screenRect().position.y;
    ASSERT_TRUE(EventSystem::of(world).Drag(scroll.gameObject(), {0, 150}));
    EXPECT_FLOAT_EQ(cr->screenRect().position.y - before, 150.0f);
    EXPECT_FLOAT_EQ(cr->anchoredPosition.y, 100.0f);
    EXPECT_FLOAT_EQ(scroll.verticalNormalizedPosition(), 0.75f);  // 100 of 400 units of room
}

}  // namespace
