// Pay line colours from the author's six hexadecimal digits.
#include "slots/line.h"

#include <charconv>

namespace Korvo::Slots {

// Turns six hexadecimal digits, with or without one leading '#', into red, green and blue from 0
// to 1, or returns nullopt.
std::optional<LineColor> LineColor::fromHex(std::string_view text) {
    if (!text.empty() && text.front() == '#') text.remove_prefix(1);
    if (text.size() != 6) return std::nullopt;
    float parts[3];
    for (int i = 0; i < 3; ++i) {
        unsigned value = 0;
        const char* begin = text.data() + i * 2;
        auto [end, ec] = std::from_chars(begin, begin + 2, value, 16);
        // from_chars stops at a bad digit without an error: "1G" yields 1 but ends one character
        // early.
        if (ec != std::errc() || end != begin + 2) return std::nullopt;
        parts[i] = static_cast<float>(value) / 255.f;
    }
    return LineColor{parts[0], parts[1], parts[2]};
}

}  // namespace Korvo::Slots
