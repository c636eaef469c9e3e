// Colours as the hexadecimal text of rich-text tags ("<color=#FF8000>"): to and from.
#pragma once

#include <string>
#include <string_view>

#include "platform/engine/math.h"

namespace engine {

class ColorUtility {
  public:
    // Six upper-case hexadecimal digits (red, green, blue), channels clamped to 0..1.
    static std::string ToHtmlStringRGB(Color c);
    // Eight digits, alpha last.
    static std::string ToHtmlStringRGBA(Color c);
    // "#RGB", "#RGBA", "#RRGGBB", "#RRGGBBAA" or a few colour names ("red", "white" ...);
    // false and `out` untouched for anything else.
    static bool TryParseHtmlString(std::string_view text, Color& out);
};

}  // namespace engine
