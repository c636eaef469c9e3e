// Names and messages that came from other players, as the game shows them: a name cut to
// the account backend's longest name (32 bytes, whole characters) with its line breaks
// removed, a message cut to 160 bytes; both marked as plain text, so a "<" typed by a
// player never opens markup (the game's own templates keep their tags).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

inline constexpr std::size_t kMaxPeerNameLength = 32;
inline constexpr std::size_t kMaxPeerMessageLength = 160;

// The name as it may be shown, not yet plain-marked.
std::string_view CappedPeerText(std::string_view text, std::size_t maxBytes);
// Appends the shown form of a name / message to `out` (no allocation once `out` has room).
void AppendPeerName(std::string& out, std::string_view name);
void AppendPeerMessage(std::string& out, std::string_view message);
std::string PeerName(std::string_view name);
std::string PeerMessage(std::string_view message);
