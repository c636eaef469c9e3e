// Hexadecimal colour text for rich-text tags.
#include "platform/engine/color_utility.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace engine {

namespace {
// Converts colours to upper-case hexadecimal text and back, with eight bits per channel. Writing
// clamps and rounds a float channel to a byte and prints two digits for it. Parsing tries a fixed
// table of names first, then the forms that start with '#'. The parser gathers its result in
// locals and assigns it at the end, so a failure leaves the caller's colour as it was.
int channel(float v) {
    // NaN is replaced before the clamp, which would let it through to lround, where the result is
    // unspecified. Halves round up: 0.5 gives 127.5, then 128.
    return static_cast<int>(std::lround(std::clamp(std::isnan(v) ? 0.0f : v, 0.0f, 1.0f) * 255.0f));
}
// Returns -1 for a character that is not a digit, which the parser tests before using the value.
int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

std::string ColorUtility::ToHtmlStringRGB(Color c) {
    // Six digits and the terminator fit because channel() stays within 0..255, so "%02X" cannot
    // print a third digit.
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02X%02X%02X", channel(c.r), channel(c.g), channel(c.b));
    return buf;
}

std::string ColorUtility::ToHtmlStringRGBA(Color c) {
    char buf[10];
    std::snprintf(buf, sizeof buf, "%02X%02X%02X%02X", channel(c.r), channel(c.g), channel(c.b),
                  channel(c.a));
    return buf;
}

bool ColorUtility::TryParseHtmlString(std::string_view text, Color& out) {
    struct Named {
        std::string_view name;
        Color color;
    };
    static constexpr Named kNames[] = {
        {"red", Color::red()},     {"green", Color::green()}, {"blue", Color::blue()},
        {"white", Color::white()}, {"black", Color::black()}, {"yellow", Color::yellow()},
        {"grey", Color::gray()},   {"gray", Color::gray()},   {"clear", Color::clear()}};
    // Names match exactly, in lower case and without '#'.
    for (const Named& n : kNames) {
        if (text == n.name) {
            out = n.color;
            return true;
        }
    }
    if (text.empty() || text[0] != '#') return false;
    text.remove_prefix(1);
    const std::size_t n = text.size();
    if (n != 3 && n != 4 && n != 6 && n != 8) return false;
    const bool shortForm = n <= 4;
    // Alpha keeps this 1 when the text has only three channels.
    float parts[4] = {1, 1, 1, 1};
    const std::size_t count = shortForm ? n : n / 2;
    for (std::size_t i = 0; i < count; ++i) {
        int v = 0;
        if (shortForm) {
            const int d = hex(text[i]);
            if (d < 0) return false;
            // Multiplying by 17 repeats the digit: 8 becomes 0x88 (136) and F becomes 0xFF (255).
            v = d * 17;
        } else {
            const int hi = hex(text[2 * i]), lo = hex(text[2 * i + 1]);
            if (hi < 0 || lo < 0) return false;
            v = hi * 16 + lo;
        }
        parts[i] = static_cast<float>(v) / 255.0f;
    }
    out = {parts[0], parts[1], parts[2], parts[3]};
    return true;
}

}  // namespace engine
