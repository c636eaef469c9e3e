// Keyboard and mouse input as the player's parts read it, frame by frame, with the gate
// of the cursor lock and the chat input.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/kx_game_data.h"
#include "input/kx_game_input.h"
#include "platform/engine/camera.h"
#include "platform/engine/world.h"

namespace {

using engine::KeyCode;

// One frame's answers side by side. A test can compare what different readers said in the same
// frame, or sum a flag over many frames.
struct Frame {
    bool reloadDown, reloadHold, reloadUp, jumpDown;
    float horizontal, vertical, mouseX, mouseY;
};

// Reads the game input once per frame, as the player's behaviours do.
struct Probe : engine::Behaviour {
    std::vector<Frame> frames;
    void Update() override {
        frames.push_back(
            {kx_GameInput::Reload(GameInputType::Down), kx_GameInput::Reload(GameInputType::Hold),
             kx_GameInput::Reload(GameInputType::Up), kx_GameInput::Jump(GameInputType::Down),
             kx_GameInput::Horizontal(), kx_GameInput::Vertical(), kx_GameInput::MouseX(),
             kx_GameInput::MouseY()});
    }
};

class GameInput : public ::testing::Test {
  protected:
    GameInput() : world(engine::WorldOptions::ForTest("input")), scope(world) {}
    void SetUp() override {
        // The tests dereference the game data to set the chat flag, so a missing instance ends the
        // test here.
        ASSERT_NE(kx_GameData::Instance(), nullptr);
        // Only a locked cursor lets input through, so every test starts with the gate open and
        // closes it itself.
        engine::Cursor::setLockState(engine::CursorLockMode::Locked);
        probe = &engine::GameObject::Create("probe").AddComponent<Probe>();
    }
    engine::ScriptedInput& keys() { return engine::Input::of(world).scripted(); }
    // Needs at least one stepped frame, because back() on an empty vector is undefined.
    const Frame& last() const { return probe->frames.back(); }
    // Declared before scope, which is built from it. Members are built in this order and destroyed
    // in reverse, so the scope ends first.
    engine::World world;
    engine::World::Scope scope;
    Probe* probe = nullptr;
};

TEST_F(GameInput, ReloadDownIsOneFrameAndHoldEveryFrameTheKeyIsDown) {
    keys().keyDown(KeyCode::R);
    world.stepFrames(3);
    keys().keyUp(KeyCode::R);
    world.stepFrames(2);
    const auto& f = probe->frames;
    // Keeps the index f.size() - 5 below from wrapping around.
    ASSERT_GE(f.size(), 5u);
    int downs = 0, holds = 0, ups = 0;
    // Each bool adds 0 or 1: three held frames and two released ones must give 1 down, 3 holds and
    // 1 up.
    for (const Frame& fr : f) downs += fr.reloadDown, holds += fr.reloadHold, ups += fr.reloadUp;
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(holds, 3);
    EXPECT_EQ(ups, 1);
    // Five frames from the end is the first step after the key went down, where Down and Hold must
    // both be true.
    EXPECT_TRUE(f[f.size() - 5].reloadDown && f[f.size() - 5].reloadHold);
}

TEST_F(GameInput, ChatOpenSilencesKeysAndMovement) {
    kx_GameData::Instance()->isChating = true;
    keys().setAxis("Horizontal", 1.0f);
    keys().setAxis("Vertical", -1.0f);
    keys().keyDown(KeyCode::Space);
    world.stepFrames(2);
    for (const Frame& fr : probe->frames) {
        EXPECT_FALSE(fr.jumpDown);
        EXPECT_EQ(fr.horizontal, 0.0f);
        EXPECT_EQ(fr.vertical, 0.0f);
    }
    // The axes still hold 1 and -1, so their return shows that the chat flag alone had zeroed
    // them.
    kx_GameData::Instance()->isChating = false;
    world.step();
    EXPECT_EQ(last().horizontal, 1.0f);
    EXPECT_EQ(last().vertical, -1.0f);
}

TEST_F(GameInput, UnlockedCursorStopsTheLook) {
    keys().setAxis("Mouse X", 0.75f);
    keys().setAxis("Mouse Y", -0.5f);
    world.step();
    EXPECT_EQ(last().mouseX, 0.75f);
    EXPECT_EQ(last().mouseY, -0.5f);
    engine::Cursor::setLockState(engine::CursorLockMode::None);
    world.step();
    EXPECT_EQ(last().mouseX, 0.0f);
    EXPECT_EQ(last().mouseY, 0.0f);
    EXPECT_FALSE(kx_GameInput::Accepting());
}

}  // namespace
