// What a nickname may hold, one rule for the game client, the room service and the
// account backend. Nicknames travel inside texts separated by "|", "," and "&", and serve
// as chat ids (no ":"), so those separators, "/" and control characters are refused; the
// staff names of the game data are reserved for staff.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace identity {

// The characters refused in a nickname, as a player reads them in a refusal.
inline constexpr std::string_view kForbiddenNicknameCharacters =
    "\",\" \"|\" \"&\" \"/\" \":\" and control characters";

// True when `name` holds one of the separators above or a control character (C0, DEL, or
// a C1 control in UTF-8).
bool hasForbiddenNicknameCharacter(std::string_view name);

// True when `name` is one of `reserved`, ignoring letter case and surrounding blanks, so
// that "admin " cannot pass for "Admin".
bool isReservedNickname(std::string_view name, const std::vector<std::string>& reserved);

// The staff names ("UserName" of every "GameTeam" entry) of a game data asset file; nullopt
// with `error` set when the file cannot be read or is not a game data object.
std::optional<std::vector<std::string>> readStaffNicknames(const std::filesystem::path& gameData,
                                                           std::string* error = nullptr);

}  // namespace identity
