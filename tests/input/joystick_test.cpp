// The movement joystick: where the finger is inside the back image gives the stick value and
// the knob's place; one finger holds it; bad input and a broken layout change nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "input/kx_joystick.h"
#include "platform/engine/time.h"
#include "platform/engine/ui/rect_transform.h"
#include "touch_fixture.h"

namespace {

using engine::Vector2;
using Korvo::Mobile::FPSMobileButton;
namespace ui = engine::ui;

// A 200x200 back image with its lower-left corner at screen (100, 100) and an 80x80 knob.
class Joystick : public touch_test::TouchWorld {
  protected:
    Joystick() {
        ui::Image& back = element("Joystick", {-540, -260}, {200, 200});
        backRect = back.rectTransform();
        backRect->pivot = {0, 0};
        ui::Image& knob = engine::ui::CreateWidget<ui::Image>(back.gameObject(), "Stick");
        knobRect = knob.rectTransform();
        knobRect->place({0, 0}, {80, 80});
        stick = &back.gameObject().AddComponent<kx_Joystick>();
        // Set before the step, because a joystick that starts without its knob switches itself
        // off.
        stick->StickRect = knobRect;
        kx_TouchHelper::onMobileButton += kx_TouchHelper::MobileButtonEvent::Of(count);
        show();
        step();
    }
    // Checks the value and the knob together, and that InputVector keeps a zero y throughout. The
    // knob's tolerance is wider because its numbers are a hundred times those of the value.
    void expectStick(Vector2 value, Vector2 knob, const std::string& what) {
        EXPECT_NEAR(stick->Horizontal(), value.x, 1e-3f) << what;
        EXPECT_NEAR(stick->Vertical(), value.y, 1e-3f) << what;
        EXPECT_EQ(stick->InputVector().y, 0.0f) << what;
        EXPECT_NEAR(knobRect->anchoredPosition.x, knob.x, 1e-2f) << what;
        EXPECT_NEAR(knobRect->anchoredPosition.y, knob.y, 1e-2f) << what;
    }
    struct Count {
        int joystick = 0;
        // The comparison adds 1 for the joystick's own button value and 0 for any other.
        void operator()(FPSMobileButton b) { joystick += b == FPSMobileButton::MovementJoystick; }
    } count;
    ui::RectTransform* backRect = nullptr;
    ui::RectTransform* knobRect = nullptr;
    kx_Joystick* stick = nullptr;
    // The corner at 100 plus half of the 200 px side.
    const Vector2 centre{200, 200};
};

TEST_F(Joystick, TheFingersPlaceGivesTheValueAndTheKnobStopsAtTheEdge) {
    // One over the square root of two: each part of a diagonal of length 1.
    constexpr float d = 0.70710678f;
    // The value is the distance from the centre over 100 px, and the knob sits at 100 times the
    // value. (250, 250) gives 0.5 on both axes, while the corner's (1, 1) is longer than 1 and is
    // scaled down to (d, d).
    struct Case {
        const char* what;
        Vector2 at;
        Vector2 value, knob;
    } cases[] = {
        {"centre", {200, 200}, {0, 0}, {0, 0}},
        {"right edge", {300, 200}, {1, 0}, {100, 0}},
        {"left edge", {100, 200}, {-1, 0}, {-100, 0}},
        {"top edge", {200, 300}, {0, 1}, {0, 100}},
        {"bottom edge", {200, 100}, {0, -1}, {0, -100}},
        {"halfway up and right", {250, 250}, {0.5f, 0.5f}, {50, 50}},
        {"halfway back and left", {150, 150}, {-0.5f, -0.5f}, {-50, -50}},
        {"the corner: length 1", {300, 300}, {d, d}, {100 * d, 100 * d}},
        {"beyond the right edge", {520, 200}, {1, 0}, {100, 0}},
        {"beyond the corner", {600, 600}, {d, d}, {100 * d, 100 * d}},
    };
    for (const Case& c : cases) {
        down(1, centre);
        // The press already put the finger at the centre, so that row tests a press without a
        // drag.
        if (!(c.at == centre)) move(1, c.at);
        expectStick(c.value, c.knob, c.what);
        EXPECT_EQ(stick->lastId, 1) << c.what;
        up(1);
        expectStick({0, 0}, {0, 0}, std::string(c.what) + ", released");
        EXPECT_EQ(stick->lastId, kx_Joystick::kFree);
    }
    // Ten rows with one press each; drags and releases must add nothing.
    EXPECT_EQ(count.joystick, 10) << "one per press";
}

TEST_F(Joystick, ASecondFingerChangesNothingAndItsReleaseFreesNothing) {
    down(1, {250, 200});
    down(2, {150, 150});
    // Read as the stick's own finger, this place would give (-0.8, 0.9), far from the expected
    // (0.5, 0).
    move(2, {120, 290});
    expectStick({0.5f, 0}, {50, 0}, "held by the first");
    up(2);
    EXPECT_EQ(stick->lastId, 1);
    expectStick({0.5f, 0}, {50, 0}, "the second lifted");
    EXPECT_EQ(count.joystick, 1);
    move(1, {200, 250});
    expectStick({0, 0.5f}, {0, 50}, "the first still steers");
}

TEST_F(Joystick, BadPointerEventsAreIgnored) {
    down(1, {250, 250});
    ui::PointerEventData e;
    // This finger holds the stick, so the event can be turned down only for its position. It goes
    // straight to the stick, past the scripted fingers.
    e.pointerId = 1;
    e.position = {std::numeric_limits<float>::quiet_NaN(), 200};
    stick->OnDrag(e);
    e.position = {std::numeric_limits<float>::infinity(), 200};
    stick->OnDrag(e);
    expectStick({0.5f, 0.5f}, {50, 50}, "not finite");
    e.pointerId = 7;  // holds nothing here
    // A finite place that would steer to the lower-left corner, so only the foreign id can be the
    // reason to ignore it. The release must not free the stick either.
    e.position = {100, 100};
    stick->OnDrag(e);
    stick->OnPointerUp(e);
    expectStick({0.5f, 0.5f}, {50, 50}, "another pointer");
    EXPECT_EQ(stick->lastId, 1);
}

TEST_F(Joystick, ABackImageWithoutAreaMapsNoPoint) {
    // The height is still 200, yet the vertical value must stay 0 as well: a point is mapped on
    // both axes or not at all.
    backRect->sizeDelta = {0, 200};
    down(1, {100, 200});
    move(1, {100, 280});
    EXPECT_TRUE(std::isfinite(stick->Vertical()));
    expectStick({0, 0}, {0, 0}, "zero width");
}

TEST_F(Joystick, WithoutAKnobItLogsAndStaysOff) {
    ui::Image& back = element("Other", {300, -200}, {200, 200});
    auto& broken = back.gameObject().AddComponent<kx_Joystick>();
    step();
    EXPECT_TRUE(world().log().contains(engine::LogLevel::Error,
                                       "Please add the stick for joystick work!."));
    EXPECT_FALSE(broken.isEnabled());
    down(3, {1040, 160});
    EXPECT_EQ(broken.lastId, kx_Joystick::kFree);
    EXPECT_EQ(broken.Horizontal(), 0.0f);
}

TEST_F(Joystick, ColoursFadeOnUnscaledTimeWhilePaused) {
    stick->PressColor = engine::Color::red();
    stick->Duration = 1.0f;
    // Scaled time stands still from here, so the fades can finish only on unscaled time. Each wait
    // of 1.1 s is a little longer than the 1 s fade.
    engine::Time::setTimeScale(0.0f);
    down(1, centre);
    world().stepFor(1.1f);
    EXPECT_EQ(stick->backImage->color, engine::Color::red());
    EXPECT_EQ(stick->stickImage->color, engine::Color::red());
    up(1);
    world().stepFor(1.1f);
    EXPECT_EQ(stick->backImage->color, engine::Color::white());
}

}  // namespace
