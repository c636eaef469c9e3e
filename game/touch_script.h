// A touch script: what fingers do on a touch World's HUD, line by line at given times, and
// its replay in one touch World of a room on the in-process service (korvo-sim touch). The
// replay prints, for every frame in which something changed, the stick value, the look
// pad's reading, FireDown, isAim and the auto-fire assistant's answer; the same script and
// seed print the same lines.
//
// The script's lines ('#' starts a comment; times in seconds from the start of play,
// points in the HUD's 1280x720 reference units, origin at the bottom left):
//   0.00 down 1 640 300          finger 1 down at a point
//   0.00 down 2 @Joystick        finger 2 down on the centre of the control of that name
//   0.10 move 2 @Joystick 78 0   finger 2 to that offset from the control's centre
//   0.20 move 1 700 310          finger 1 to a point
//   1.00 up 2                    finger 2 lifts (cancel: the system takes it)
//   2.00 auto-fire on            the game setting AutoWeaponFire, on or off
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/math.h"

namespace game {

struct TouchScriptEvent {
    enum class Kind { Down, Move, Up, Cancel, AutoFire };
    Kind kind = Kind::Down;
    double time = 0;
    int finger = 0;
    std::string control;    // "" for a point
    engine::Vector2 point;  // the point, or the offset from the control's centre
    bool on = false;        // auto-fire
    int line = 0;           // in the script, for messages
};

struct TouchScript {
    std::vector<TouchScriptEvent> events;  // in time order

    // Reads a script; none with `error` set ("FILE:LINE: what is wrong").
    static std::optional<TouchScript> Parse(std::string_view text, std::string_view file,
                                            std::string& error);
};

struct TouchReplayOptions {
    std::uint64_t seed = 7;
    std::string file;  // the script's name in messages
    std::function<void(const std::string& line)> print;
};

// Replays the script on Carol's touch World, Dan (a desktop World) standing ten metres ahead
// of her; false with `failure` set when a control the script names is not on the HUD or the
// room could not be set up.
bool RunTouchScript(const TouchScript& script, const TouchReplayOptions& options,
                    std::string& failure);

}  // namespace game
