// The window's input device: SDL's keyboard, mouse, text and finger events (and the scripted
// run's actions, which go through the same state) turned into the engine's frame snapshot.
// With --touch the mouse stands in for fingers: the left button is finger 0, the right
// button pins a second finger at the pointer until it is pressed again.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/input.h"

namespace client {

class ClientInput final : public engine::InputDevice {
  public:
    static constexpr int kMouseFinger = 0;
    static constexpr int kPinnedFinger = 1;

    explicit ClientInput(bool touch) : touch_(touch) {}

    // Window size in pixels, for the engine's bottom-left screen points.
    void setWindowSize(int width, int height) {
        width_ = width;
        height_ = height;
    }
    // What the UI drawn by ImGui takes this frame: the mouse over its windows, the keyboard
    // while one of its widgets edits. What it takes does not reach the game.
    void setUiCapture(bool mouse, bool keyboard) {
        uiMouse_ = mouse;
        uiKeyboard_ = keyboard;
    }

    void handle(const SDL_Event& event);

    // The same actions from a script (window pixels, top-left origin, as SDL reports them).
    void keyDown(engine::KeyCode key);
    void keyUp(engine::KeyCode key);
    void mouseTo(float x, float y);
    void mouseRelative(float dx, float dy);
    void mouseButton(int button, bool down);
    void typeText(std::string_view text);
    void fingerDown(int id, float x, float y);
    void fingerMove(int id, float x, float y);
    void fingerUp(int id);
    // The window lost focus: every held key goes up and every finger is cancelled.
    void releaseAll();

    // The pointer in window pixels and the buttons, for the ImGui frame.
    float mouseX() const { return mouseX_; }
    float mouseY() const { return mouseY_; }
    bool buttonHeld(int button) const { return buttons_[static_cast<std::size_t>(button)]; }
    float takeWheel() {
        const float w = wheelForUi_;
        wheelForUi_ = 0.0f;
        return w;
    }
    bool pinned() const { return pinned_; }

    void poll(engine::InputSnapshot& snapshot) override;
    // After the frame's UI: a key or button that went down and up within the frame was
    // seen down once by the game and the UI, and goes up now.
    void endFrame();

    // The engine's key code for an SDL key, or None.
    static engine::KeyCode KeyFor(SDL_Keycode key);
    // A key code by name as scripts write it ("W", "Space", "Return", "LeftShift", "F1" ...).
    static engine::KeyCode KeyNamed(std::string_view name);

  private:
    struct Finger {
        int id;
        float x, y;  // window pixels
        bool cancelled = false;
    };
    Finger* finger(int id);
    engine::Vector2 screenPoint(float x, float y) const {
        return {x, static_cast<float>(height_) - y};
    }

    bool touch_;
    int width_ = 1280, height_ = 720;
    bool uiMouse_ = false, uiKeyboard_ = false;
    std::array<bool, engine::kKeyCodeLimit> keys_{};
    std::array<bool, 5> buttons_{};
    // Went down this frame / came up again before the frame was read.
    std::array<bool, engine::kKeyCodeLimit> keysDown_{}, keysUpLater_{};
    std::array<bool, 5> buttonsDown_{}, buttonsUpLater_{};
    float mouseX_ = 0, mouseY_ = 0;
    float deltaX_ = 0, deltaY_ = 0;
    float wheel_ = 0, wheelForUi_ = 0;
    std::string text_;
    std::vector<Finger> fingers_;  // in the order they came down
    bool pinned_ = false;
    float pinX_ = 0, pinY_ = 0;
    std::vector<std::int64_t> sdlFingers_;  // SDL's finger ids; the index + 2 is ours
};

}  // namespace client
