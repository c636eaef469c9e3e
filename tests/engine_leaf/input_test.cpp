// Input from the scripted device: key edges per frame, smoothed and direct axes, named
// buttons, and touch phases with finger ids in arrival order.
#include "platform/engine/input.h"

#include <gtest/gtest.h>

#include "platform/engine/behaviour.h"
#include "platform/engine/game_object.h"
#include "platform/engine/world.h"

namespace {

using engine::Input;
using engine::KeyCode;
using engine::TouchPhase;

// Drives a world's scripted input device and reads the result back through the static Input calls.
// Events queued on the device take effect when the world steps, so the tests follow a queue, step,
// check pattern. The static calls read the current world, which the fixture's scope sets for its
// whole life. Later checks in a test rely on the keys, pointer and fingers left by earlier steps.
class InputTest : public testing::Test {
  protected:
    // Members are initialised in the order they are declared: the world first, then the scope that
    // makes it current, then the references into its input.
    InputTest()
        : world(options()), scope(world), input(Input::of(world)), script(input.scripted()) {}
    // Static because it runs while the fixture's first member is still being built. The 0.1 s
    // frame fixes the numbers below, such as five fixed steps per frame and 0.3 of axis travel.
    static engine::WorldOptions options() {
        auto o = engine::WorldOptions::ForTest("input");
        o.frameTime = 0.1f;
        return o;
    }
    // Must stay ahead of the scope and the references: they depend on it, and reverse destruction
    // ends the scope before the world goes.
    engine::World world;
    engine::World::Scope scope;
    Input& input;
    engine::ScriptedInput& script;
};

TEST_F(InputTest, KeyEdgesLastExactlyOneFrame) {
    struct Frame {
        bool down, held, up;
    };
    script.keyDown(KeyCode::R);
    // The key stays held with no further events, while the down edge shows in the first frame
    // alone.
    const Frame pressed[] = {{true, true, false}, {false, true, false}, {false, true, false}};
    for (const Frame& f : pressed) {
        world.step();
        EXPECT_EQ(f.down, Input::GetKeyDown(KeyCode::R));
        EXPECT_EQ(f.held, Input::GetKey(KeyCode::R));
        EXPECT_EQ(f.up, Input::GetKeyUp(KeyCode::R));
    }
    script.keyUp(KeyCode::R);
    world.step();
    // In the release frame the up edge is set and the key already reads as not held.
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::R));
    EXPECT_FALSE(Input::GetKey(KeyCode::R));
    world.step();
    EXPECT_FALSE(Input::GetKeyUp(KeyCode::R));

    // A tap is one frame down, then one frame up, even when queued in one go.
    script.tap(KeyCode::Space);
    // A key and a mouse button queued together both go down in the next frame; neither waits for
    // the other.
    script.click(0);
    world.step();
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::Space));
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    // Named buttons follow the devices behind them: nothing but Space and mouse button 0 is down
    // here.
    EXPECT_TRUE(Input::GetButtonDown("Jump"));
    EXPECT_TRUE(Input::GetButton("Fire1"));
    EXPECT_TRUE(Input::AnyKeyDown());
    world.step();
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::Space));
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
    EXPECT_FALSE(Input::AnyKey());
}

// Reads the input in both of a frame's passes.
class Reader : public engine::Behaviour {
  public:
    // Each pass adds its true or false reading as 1 or 0, so the totals count how often the edge
    // was seen.
    int fixedDowns = 0, updateDowns = 0;
    void FixedUpdate() override { fixedDowns += Input::GetKeyDown(KeyCode::C); }
    void Update() override { updateDowns += Input::GetKeyDown(KeyCode::C); }
};

TEST_F(InputTest, FixedStepsAndUpdateOfOneFrameSeeTheSameInput) {
    auto& reader = engine::GameObject::Create(world, "reader").AddComponent<Reader>();
    // Steps once with no key queued, so both counters are still zero when the tap arrives.
    world.step();
    script.tap(KeyCode::C);
    world.step();  // 0.1 s: five fixed steps, one Update
    // The down edge is not used up by reading it: each of the five fixed steps sees it, and so
    // does Update.
    EXPECT_EQ(5, reader.fixedDowns);
    EXPECT_EQ(1, reader.updateDowns);
    world.step();
    // This frame holds the release, so neither count grows.
    EXPECT_EQ(5, reader.fixedDowns);
    EXPECT_EQ(1, reader.updateDowns);
}

TEST_F(InputTest, KeyAxesEaseAndDirectAxesDoNot) {
    script.keyDown(KeyCode::D);
    // The axis moves 0.3 per frame and is capped at 1, so the fourth frame gives 1.0 and not 1.2.
    // The raw axis is at full value from the first frame.
    const float expected[] = {0.3f, 0.6f, 0.9f, 1.0f};
    for (float e : expected) {
        world.step();
        EXPECT_NEAR(e, Input::GetAxis("Horizontal"), 1e-5f);
        EXPECT_EQ(1.0f, Input::GetAxisRaw("Horizontal"));
    }
    // Reversing snaps through zero, then eases the other way.
    script.keyUp(KeyCode::D);
    script.keyDown(KeyCode::LeftArrow);
    world.step();
    // Without the snap, easing down from 1.0 would give 0.7 here.
    EXPECT_NEAR(-0.3f, Input::GetAxis("Horizontal"), 1e-5f);
    EXPECT_EQ(0.0f, Input::GetAxis("Vertical"));

    script.mouseMove({40.0f, -10.0f});
    // Moves queued within a frame add up to (50, -10). The mouse axes scale that by 0.1, giving 5
    // and -1, and the scroll of 2 likewise becomes 0.2.
    script.mouseMove({10.0f, 0.0f});
    script.scroll({0.0f, 2.0f});
    world.step();
    EXPECT_FLOAT_EQ(5.0f, Input::GetAxis("Mouse X"));
    EXPECT_FLOAT_EQ(-1.0f, Input::GetAxis("Mouse Y"));
    EXPECT_FLOAT_EQ(0.2f, Input::GetAxis("Mouse ScrollWheel"));
    EXPECT_EQ(50.0f, Input::MousePosition().x);
    world.step();
    EXPECT_EQ(0.0f, Input::GetAxis("Mouse X"));
    // Movement is per frame and returns to zero, but the pointer position stays where it was left.
    EXPECT_EQ(50.0f, Input::MousePosition().x);

    script.setAxis("Vertical", 0.25f);
    world.step();
    // A value set directly reaches the smoothed axis in one frame, with no easing towards it.
    EXPECT_EQ(0.25f, Input::GetAxis("Vertical"));
    EXPECT_EQ(0.25f, Input::GetAxisRaw("Vertical"));
    script.clearAxis("Vertical");
    world.step();
    EXPECT_EQ(0.0f, Input::GetAxisRaw("Vertical"));

    // An unknown axis reads as zero. Asking twice checks that the message is logged once, so a
    // read in each frame would not flood the log.
    EXPECT_EQ(0.0f, Input::GetAxis("Strafe"));
    EXPECT_EQ(0.0f, Input::GetAxis("Strafe"));
    EXPECT_EQ(1u, std::count_if(
                      world.log().entries().begin(), world.log().entries().end(),
                      [](const auto& e) { return e.text == "Input axis 'Strafe' is not set up"; }));
}

TEST_F(InputTest, TouchPhasesFollowTheFinger) {
    // The three events are queued at once, but one finger shows one phase per frame, so a quick
    // touch still passes through Began, Moved and Ended.
    script.touchBegin(3, {100, 100});
    script.touchMove(3, {110, 95});
    script.touchEnd(3);
    struct Frame {
        TouchPhase phase;
        float dx;
    };
    // The delta is the movement in that frame alone: 110 - 100 = 10 when moved, and 0 again at the
    // end. The raw position stays at the starting 100.
    const Frame frames[] = {
        {TouchPhase::Began, 0}, {TouchPhase::Moved, 10}, {TouchPhase::Ended, 0}};
    for (const Frame& f : frames) {
        world.step();
        ASSERT_EQ(1, Input::TouchCount());
        const engine::Touch t = Input::GetTouch(0);
        EXPECT_EQ(3, t.fingerId);
        EXPECT_EQ(f.phase, t.phase);
        EXPECT_EQ(f.dx, t.deltaPosition.x);
        EXPECT_EQ(100.0f, t.rawPosition.x);
    }
    world.step();
    EXPECT_EQ(0, Input::TouchCount());
    // A bad index does not throw: it logs an error and returns a touch whose finger id is -1.
    EXPECT_EQ(-1, Input::GetTouch(0).fingerId);
    EXPECT_TRUE(world.log().contains(engine::LogLevel::Error, "touch index 0 is out of range"));
}

TEST_F(InputTest, FingersKeepTheirArrivalOrderAndCancelledOnesLeave) {
    script.touchBegin(7, {10, 10});
    world.step();
    script.touchBegin(2, {500, 10});
    world.step();
    // Pairs each finger id with its phase in list order, so one comparison checks order, phases
    // and count.
    auto ids = [] {
        std::vector<std::pair<int, TouchPhase>> out;
        for (const auto& t : Input::Touches()) out.emplace_back(t.fingerId, t.phase);
        return out;
    };
    using P = std::vector<std::pair<int, TouchPhase>>;
    // Finger 7 stays first because it arrived first; the list is not sorted by id.
    EXPECT_EQ((P{{7, TouchPhase::Stationary}, {2, TouchPhase::Began}}), ids());
    // Events for different fingers share a frame, so the cancel does not delay the move. The
    // cancelled finger is listed for that one frame and then dropped.
    script.touchCancel(7);
    script.touchMove(2, {505, 12});
    world.step();
    EXPECT_EQ((P{{7, TouchPhase::Canceled}, {2, TouchPhase::Moved}}), ids());
    world.step();
    EXPECT_EQ((P{{2, TouchPhase::Stationary}}), ids());
}

TEST(Input, EachWorldReadsItsOwnDevice) {
    engine::World a(engine::WorldOptions::ForTest("input-a"));
    engine::World b(engine::WorldOptions::ForTest("input-b"));
    // Addresses the device through its world, so no scope is needed for queuing. The static reads
    // below do need one.
    Input::of(a).scripted().keyDown(KeyCode::W);
    a.step();
    b.step();
    {
        engine::World::Scope s(a);
        EXPECT_TRUE(Input::GetKey(KeyCode::W));
    }
    engine::World::Scope s(b);
    EXPECT_FALSE(Input::GetKey(KeyCode::W));
    EXPECT_FALSE(Input::TouchSupported());
}

}  // namespace
