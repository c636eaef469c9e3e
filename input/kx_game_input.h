// The keyboard and mouse as the player's parts read them: movement and look axes and the
// action keys, each asked as went-down, went-up or held. All of it reads nothing while the
// cursor is free (a menu is open) or the chat input is open.
#pragma once

#include "platform/engine/input.h"

enum class GameInputType : int { Down = 0, Up = 1, Hold = 2 };

class kx_GameInput {
  public:
    kx_GameInput() = delete;

    static float Horizontal();
    static float Vertical();
    static float MouseX();
    static float MouseY();

    static bool GetButton(engine::KeyCode key, GameInputType type);
    static bool Jump(GameInputType type) { return GetButton(engine::KeyCode::Space, type); }
    static bool Crouch(GameInputType type) { return GetButton(engine::KeyCode::C, type); }
    static bool Run(GameInputType type) { return GetButton(engine::KeyCode::LeftShift, type); }
    static bool Interact(GameInputType type) { return GetButton(engine::KeyCode::F, type); }
    static bool Reload(GameInputType type) { return GetButton(engine::KeyCode::R, type); }

    // Whether player input is read at all: the cursor is locked and the chat is closed.
    static bool Accepting();
};
