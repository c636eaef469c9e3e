// Text that another player wrote, as the three chats show it: the game's rule for peer text
// (names cut to 32 bytes, messages to 160, shown plain so a typed tag never restyles the
// screen) with every line break removed, so one message is one line and nobody can forge a
// "[ALL] [name]:" line of somebody else.
#pragma once

#include <string>
#include <string_view>

// Appends the shown form of a chat message / a sender's name to `out`; no allocation once
// `out` has room.
void AppendChatMessage(std::string& out, std::string_view message);
void AppendChatName(std::string& out, std::string_view name);
