// Cutting and marking names from other clients for display.
#include "lobby/shown_name.h"

#include <algorithm>

#include "platform/engine/ui/rich_text.h"

namespace kx_ShownName {

// Makes a name fit for display by walking its UTF-8 bytes, where the lead byte tells how many
// bytes belong to one character. Plain runs Cut first and marks the result afterwards, so the
// limit counts only the name's own characters.
std::string Cut(std::string_view name, std::size_t maxCharacters) {
    std::string out;
    out.reserve(std::min(name.size(), maxCharacters * 4));
    std::size_t characters = 0;
    for (std::size_t i = 0; i < name.size();) {
        const auto lead = static_cast<unsigned char>(name[i]);
        std::size_t length = 1;
        if (lead >= 0xF0)
            length = 4;
        else if (lead >= 0xE0)
            length = 3;
        else if (lead >= 0xC0)
            length = 2;
        // A sequence broken off at the end of the name must not reach past it.
        length = std::min(length, name.size() - i);
        if (length == 1 && (lead < 0x20 || lead == 0x7F)) {
            ++i;
            continue;
        }
        if (characters == maxCharacters) break;
        out.append(name.substr(i, length));
        ++characters;
        i += length;
    }
    return out;
}

std::string Plain(std::string_view name) { return engine::ui::PlainText(Cut(name)); }

}  // namespace kx_ShownName
