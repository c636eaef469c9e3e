// Keyboard and mouse reads behind the play gate.
#include "input/kx_game_input.h"

#include "core/kx_game_data.h"
#include "platform/engine/camera.h"

// Puts keyboard and mouse reads behind one gate: the axes and GetButton() ask Accepting() on every
// call and give 0 or false while it refuses. No state is kept between calls.
bool kx_GameInput::Accepting() {
    // The room menu's isCursorLocked mirrors the cursor's lock state every frame.
    if (engine::Cursor::lockState() != engine::CursorLockMode::Locked) return false;
    // Without game data only the cursor lock decides.
    const kx_GameData* data = kx_GameData::Instance();
    return !(data && data->isChating);
}

float kx_GameInput::Horizontal() {
    return Accepting() ? engine::Input::GetAxis("Horizontal") : 0.0f;
}
float kx_GameInput::Vertical() { return Accepting() ? engine::Input::GetAxis("Vertical") : 0.0f; }
float kx_GameInput::MouseX() { return Accepting() ? engine::Input::GetAxis("Mouse X") : 0.0f; }
float kx_GameInput::MouseY() { return Accepting() ? engine::Input::GetAxis("Mouse Y") : 0.0f; }

bool kx_GameInput::GetButton(engine::KeyCode key, GameInputType type) {
    // A key let go while the gate is closed never shows as Up, so callers should not rely on
    // seeing every release.
    if (!Accepting()) return false;
    switch (type) {
        case GameInputType::Down:
            return engine::Input::GetKeyDown(key);
        case GameInputType::Hold:
            return engine::Input::GetKey(key);
        default:
            return engine::Input::GetKeyUp(key);
    }
}
