// Peer text for chat lines.
#include "social/chat_text.h"

#include "core/peer_text.h"

// Appends peer text by the shared rules, then closes the gaps left by line breaks in place, from
// `start` on, so earlier text in `out` stays untouched.
void AppendChatMessage(std::string& out, std::string_view message) {
    const std::size_t start = out.size();
    AppendPeerMessage(out, message);
    std::size_t kept = start;
    for (std::size_t i = start; i < out.size(); ++i)
        if (out[i] != '\n' && out[i] != '\r') out[kept++] = out[i];
    out.resize(kept);
}

void AppendChatName(std::string& out, std::string_view name) { AppendPeerName(out, name); }
