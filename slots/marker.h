// The numbered button beside the reels for one pay line: tinted with the line's colour
// while the line is active, grey otherwise.
#pragma once

#include <string>

#include "platform/engine/game_object.h"
#include "platform/engine/handle.h"
#include "platform/engine/math.h"

namespace Korvo::Slots {

struct Marker {
    engine::Handle<engine::GameObject> go;
    int index = 0;
    engine::Color image = engine::Color::gray();  // the button's tint
    std::string text;                             // index + 1
    engine::Color textColor = engine::Color::white();
};

}  // namespace Korvo::Slots
