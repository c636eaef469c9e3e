// Names that come from other clients (room names, nicknames) as the lobby shows them: cut
// at 64 characters, without line breaks or other control characters, and marked as plain
// text so that a '<' in them opens no markup.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kx_ShownName {

inline constexpr std::size_t kMaxCharacters = 64;

// The name cut to `maxCharacters` characters (never inside one), control characters dropped.
std::string Cut(std::string_view name, std::size_t maxCharacters = kMaxCharacters);
// Cut, then marked as plain text for a text element.
std::string Plain(std::string_view name);

}  // namespace kx_ShownName
