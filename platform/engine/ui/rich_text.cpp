// Plain-marking and reading of rich text. Plain parts are wrapped in <noparse>...</noparse>;
// a closing marker inside the wrapped text is broken up so it cannot end the plain part.
#include "platform/engine/ui/rich_text.h"

#include <array>

namespace engine::ui {

namespace {

constexpr std::string_view kOpen = "<noparse>";
constexpr std::string_view kClose = "</noparse>";
// A zero-width space between '<' and '/' keeps "</noparse>" typed by a player literal.
constexpr std::string_view kBrokenClose = "<\u200B/noparse>";

constexpr std::array<std::string_view, 14> kTags = {"b",    "i",        "u",    "s",      "color",
                                                    "size", "material", "quad", "sprite", "alpha",
                                                    "mark", "sup",      "sub",  "font"};

bool isKnownTag(std::string_view inside) {
    if (!inside.empty() && inside.front() == '/') inside.remove_prefix(1);
    std::size_t end = inside.find_first_of("= ");
    std::string_view name = inside.substr(0, end);
    for (auto t : kTags)
        if (t == name) return true;
    return false;
}

}  // namespace

void AppendPlainText(std::string& out, std::string_view text) {
    out += kOpen;
    for (std::size_t i = 0; i < text.size();) {
        if (text.substr(i, kClose.size()) == kClose) {
            out += kBrokenClose;
            i += kClose.size();
        } else {
            out.push_back(text[i++]);
        }
    }
    out += kClose;
}

std::string PlainText(std::string_view text) {
    std::string out;
    AppendPlainText(out, text);
    return out;
}

std::string VisibleText(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        if (s.substr(i, kOpen.size()) == kOpen) {
            std::size_t end = s.find(kClose, i + kOpen.size());
            std::string_view literal =
                s.substr(i + kOpen.size(), end == std::string_view::npos ? std::string_view::npos
                                                                         : end - i - kOpen.size());
            // Undo the break-up of a typed closing marker.
            for (std::size_t j = 0; j < literal.size();) {
                if (literal.substr(j, kBrokenClose.size()) == kBrokenClose) {
                    out += kClose;
                    j += kBrokenClose.size();
                } else {
                    out.push_back(literal[j++]);
                }
            }
            if (end == std::string_view::npos) break;
            i = end + kClose.size();
            continue;
        }
        if (s[i] == '<') {
            std::size_t close = s.find('>', i + 1);
            if (close != std::string_view::npos && isKnownTag(s.substr(i + 1, close - i - 1))) {
                i = close + 1;
                continue;
            }
        }
        out.push_back(s[i++]);
    }
    return out;
}

}  // namespace engine::ui
