// The numbered button beside the reels for one pay line: tinted with the line's colour
// while the line is active, grey otherwise.
#pragma once

#include "platform/engine/game_object.h"
#include "platform/engine/handle.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/text.h"

namespace Korvo::Slots {

struct Marker {
    engine::Handle<engine::GameObject> go;
    int index = 0;
    engine::Handle<engine::ui::Image> image;  // tinted with the line's colour
    engine::Handle<engine::ui::Text> text;    // the line number, index + 1
};

}  // namespace Korvo::Slots
