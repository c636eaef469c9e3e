// Fingers on a touch World's HUD as a scripted player puts them (korvo-sim and the tests):
// taps and holds on the controls by name, the joystick pushed to a value, drags on the free
// screen for the look. Every finger goes through the World's scripted input, so the HUD
// sees exactly what a touch screen would send.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/engine/math.h"

namespace engine {
class GameObject;
class World;
}  // namespace engine

namespace game {

class TouchDriver {
  public:
    static constexpr int kStickFinger = 0;
    static constexpr int kLookFinger = 1;

    explicit TouchDriver(engine::World& world);

    // The control of that name on the touch HUD ("Fire", "Next", "Joystick"), none when the
    // World has no such control.
    engine::GameObject* Control(std::string_view name) const;
    // The screen point at the centre of a control.
    std::optional<engine::Vector2> CentreOf(std::string_view name) const;

    // A finger down on (and later up from) a control; false without that control.
    bool Press(std::string_view name);
    bool Release(std::string_view name);
    // Down now, up a frame later.
    bool Tap(std::string_view name);
    // The stick finger placed where the joystick reads `value` (a press first when free);
    // zero lifts it.
    bool Stick(engine::Vector2 value);
    // The look finger moves by `pixels` (down on the free screen first when it is up).
    void Look(engine::Vector2 pixels);
    void EndLook();

    bool isHeld(std::string_view name) const { return held_.count(std::string(name)) > 0; }
    // Held, or tapped so recently that its lift is still to come: a tap on it now would
    // queue behind that lift.
    bool isBusy(std::string_view name) const;

  private:
    int fingerOf(std::string_view name);

    engine::World& world_;
    std::map<std::string, int, std::less<>> held_;
    std::map<std::string, int, std::less<>> fingers_;
    std::map<std::string, std::int64_t, std::less<>> tappedAt_;  // the World's frame
    int nextFinger_ = 2;
    bool stickDown_ = false;
    bool lookDown_ = false;
    engine::Vector2 lookAt_;
};

}  // namespace game
