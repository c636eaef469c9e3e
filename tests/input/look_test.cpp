// Which finger turns the view, what the look pad reads from it frame by frame, and the touch
// blocker that keeps fingers on controls from turning it.
#include <gtest/gtest.h>

#include "input/kx_touch_bloquer.h"
#include "touch_fixture.h"

namespace {

using engine::Vector2;
using touch_test::TouchWorld;

class Look : public TouchWorld {};

TEST_F(Look, GetUsableTouchChoosesTheFirstUnblockedFingerAndKeepsIt) {
    // Every row names the finger that turned before and the one that must turn now; -1 stands for
    // none.
    struct Case {
        const char* what;
        std::vector<int> fingers;  // in the order they came down
        std::vector<int> ignored;
        int previous;
        int chosen;
    } cases[] = {
        {"no finger", {}, {}, 4, -1},
        {"one finger", {1}, {}, -1, 1},
        {"the first of two", {1, 2}, {}, -1, 1},
        {"the one already turning keeps it", {1, 2}, {}, 2, 2},
        {"a blocked first finger is passed over", {1, 2}, {1}, -1, 2},
        {"every finger blocked", {1, 2}, {1, 2}, 1, -1},
        {"the old one lifted: the first left", {3, 4}, {}, 5, 3},
        {"arrival order, not id order", {7, 2}, {}, -1, 7},
    };
    for (const Case& c : cases) {
        // The order of these calls is the order of arrival. The id spreads the fingers out: id 7
        // lands at x 670, id 2 at 620.
        for (int id : c.fingers) fingers().touchBegin(id, {600.0f + 10.0f * id, 300});
        step();
        // Set after the step and right before the call, so no frame runs between the setup and the
        // choice.
        helper->ActiveIgnoreTouches = c.ignored;
        kx_TouchHelper::m_Touch() = c.previous;
        EXPECT_EQ(kx_TouchHelper::GetUsableTouch(), c.chosen) << c.what;
        // The choice is stored as well as returned, which is how the same finger is kept on the
        // next call.
        EXPECT_EQ(kx_TouchHelper::m_Touch(), c.chosen) << c.what;
        for (int id : c.fingers) fingers().touchEnd(id);
        // Lets the lifted fingers leave the screen before the next row puts down its own.
        step(2);
    }
}

TEST_F(Look, TheFirstFingerKeepsTheViewUntilItLiftsThenTheSecondTakesOver) {
    show();
    down(1, {700, 300});
    down(2, {900, 300});
    // Both moves fall into one frame. Finger 1 went 10 right and 5 up, and the 50 px of finger 2
    // must not show.
    fingers().touchMove(1, {710, 305});
    fingers().touchMove(2, {950, 300});
    step();
    EXPECT_EQ(pad->m_TouchID, 1);
    EXPECT_FLOAT_EQ(pad->Horizontal, 10.0f);
    EXPECT_FLOAT_EQ(pad->Vertical, 5.0f);
    up(1);
    // Finger 2 was at (950, 300), so the pad reads only this last move, 10 and -10, not its travel
    // since the press.
    move(2, {960, 290});
    EXPECT_EQ(pad->m_TouchID, 2);
    EXPECT_FLOAT_EQ(pad->Horizontal, 10.0f);
    EXPECT_FLOAT_EQ(pad->Vertical, -10.0f);
}

TEST_F(Look, ThePadReadsOnlyAMovingFingerAndNothingOnceNoneTurns) {
    show();
    down(1, {700, 300});
    EXPECT_EQ(pad->Horizontal, 0.0f) << "began";
    move(1, {730, 280});
    EXPECT_EQ(pad->Horizontal, 30.0f) << "moved";
    EXPECT_EQ(pad->Vertical, -20.0f);
    step();
    EXPECT_EQ(pad->Horizontal, 0.0f) << "stationary";
    // This move reads 10, so the 0 after the lift shows that the value is dropped and not kept.
    move(1, {740, 280});
    up(1);
    EXPECT_EQ(pad->Horizontal, 0.0f) << "ended";
    down(2, {700, 300});
    move(2, {720, 300});
    cancel(2);
    EXPECT_EQ(pad->Horizontal, 0.0f) << "cancelled";
    // No finger at all (the device lost them): nothing turns, whatever was read before.
    pad->Horizontal = 25.0f;
    pad->Vertical = -3.0f;
    step();
    EXPECT_EQ(pad->Horizontal, 0.0f);
    EXPECT_EQ(pad->Vertical, 0.0f);
    // The pad's value reaches the look scaled by sensitivity and the frame time.
    down(3, {700, 300});
    move(3, {760, 300});
    const float dt = world().time().deltaTime;
    // The finger moved 60 px, and the sensitivity is 2.
    EXPECT_FLOAT_EQ(pad->GetInput(2.0f).x, 60.0f * 2.0f * dt);
}

TEST_F(Look, NothingTurnsBehindAHiddenTouchHud) {
    down(1, {700, 300});
    move(1, {760, 300});
    EXPECT_EQ(pad->Horizontal, 0.0f) << "hidden until the spawn";
    show();
    // Reads 790 - 760 = 30. The 60 px moved while the HUD was hidden are not made up for.
    move(1, {790, 300});
    EXPECT_EQ(pad->Horizontal, 30.0f);
}

class Blocker : public TouchWorld {
  protected:
    Blocker() {
        button = &element("Jump", {400, -200}, {100, 100}).gameObject();
        blocker = &button->AddComponent<kx_TouchBloquer>();
        show();
    }
    // An event with only an id, for calling the blocker directly without a finger on the screen.
    engine::ui::PointerEventData pointer(int id) {
        engine::ui::PointerEventData e;
        e.pointerId = id;
        return e;
    }
    engine::GameObject* button = nullptr;
    kx_TouchBloquer* blocker = nullptr;
    // The middle of the button: the canvas centre (640, 360) plus its place (400, -200).
    const Vector2 onButton{1040, 160};
};

TEST_F(Blocker, AFingerThatStartsOnAControlNeverTurnsTheViewEvenOffIt) {
    down(5, onButton);
    EXPECT_EQ(helper->ActiveIgnoreTouches, std::vector<int>{5});
    // The id stays in the ignore list until the finger lifts, so where the finger is now does not
    // matter.
    move(5, {700, 400});  // slid off onto the free area
    EXPECT_EQ(pad->m_TouchID, -1);
    EXPECT_EQ(pad->Horizontal, 0.0f);
    // The blocked finger 5 is still down, but a finger that starts on the free area can turn the
    // view beside it.
    down(6, {600, 400});
    move(6, {620, 400});
    EXPECT_EQ(pad->m_TouchID, 6);
    up(5);
    EXPECT_TRUE(helper->ActiveIgnoreTouches.empty()) << "forgotten after its release";
    EXPECT_EQ(warnings(), 0u);
}

TEST_F(Blocker, ADuplicatePressWarnsOnceAndAnUnknownReleaseWarns) {
    auto e = pointer(3);
    blocker->OnPointerDown(e);
    // The repeated press must not list the id twice, or a single release would leave one behind
    // and keep that id blocked.
    blocker->OnPointerDown(e);
    EXPECT_EQ(helper->ActiveIgnoreTouches, std::vector<int>{3});
    EXPECT_TRUE(warned("Touch 3 is already in the list of active touches to ignore!"));
    EXPECT_EQ(warnings(), 1u);
    blocker->OnPointerUp(e);
    EXPECT_TRUE(helper->ActiveIgnoreTouches.empty());
    blocker->OnPointerUp(e);
    EXPECT_TRUE(warned("Touch 3 is not in the list of active touches to ignore!"));
    // The count runs over the whole test: one warning for the second press, one for the second
    // release.
    EXPECT_EQ(warnings(), 2u);
}

}  // namespace
