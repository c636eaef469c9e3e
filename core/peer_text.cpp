// Shown forms of player-made names and messages.
#include "core/peer_text.h"

#include "platform/engine/ui/rich_text.h"

// Caps text from other players in bytes, then appends it through the engine's plain-text marking.
// Names also lose their line breaks, while messages keep them.
std::string_view CappedPeerText(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    // Here text[end] is the first byte dropped. With a limit of 32 and a three-byte character at
    // bytes 31 to 33, end steps back to 31.
    std::size_t end = maxBytes;
    // Back up to the start of a character: never cut a UTF-8 sequence in two.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

void AppendPeerName(std::string& out, std::string_view name) {
    name = CappedPeerText(name, kMaxPeerNameLength);
    const std::size_t start = out.size();
    engine::ui::AppendPlainText(out, name);
    // Compacts in place from start, so text already in out is untouched.
    std::size_t kept = start;
    for (std::size_t i = start; i < out.size(); ++i)
        if (out[i] != '\n' && out[i] != '\r') out[kept++] = out[i];
    out.resize(kept);
}

void AppendPeerMessage(std::string& out, std::string_view message) {
    engine::ui::AppendPlainText(out, CappedPeerText(message, kMaxPeerMessageLength));
}

std::string PeerName(std::string_view name) {
    std::string out;
    AppendPeerName(out, name);
    return out;
}

std::string PeerMessage(std::string_view message) {
    std::string out;
    AppendPeerMessage(out, message);
    return out;
}
