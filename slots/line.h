// One pay line: the row it uses on each reel and the colour it is drawn in.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "slots/symbol.h"

namespace Korvo::Slots {

struct LineColor {
    float r = 0, g = 0, b = 0;
    // "RRGGBB" in hexadecimal; nullopt for anything else.
    static std::optional<LineColor> fromHex(std::string_view text);
};

struct Line {
    std::array<int, kMaxReels> Slots{};  // row used on reel i, row 0 lowest
    LineColor color;                     // "000000" for a new line
};

}  // namespace Korvo::Slots
