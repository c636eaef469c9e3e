// What the account screens accept from a player before anything is sent: length caps,
// the user-name and e-mail patterns (matched by loops, never by a backtracking regex that
// would recurse once per character of a long input), and the nickname rules shared by the
// sign-up form, the nickname panel and the profile window.
#pragma once

#include <string>
#include <string_view>

namespace VeyraInputRules {

// One figure for the client and the backend (its max_name_length).
inline constexpr std::size_t kMaxNameLength = 32;
inline constexpr std::size_t kMaxEmailLength = 254;
inline constexpr std::size_t kMaxPasswordLength = 128;
// What a support ticket may hold.
inline constexpr std::size_t kMaxTicketTitle = 64;
inline constexpr std::size_t kMaxTicketContent = 1000;

// "^[a-zA-Z0-9_ ]+$"
bool IsUserName(std::string_view s);
// The sign-up form's e-mail pattern: a dot-separated local part of the allowed characters,
// "@", and two or more labels that start with a letter and hold letters, digits and single
// inner "-".
bool IsEmail(std::string_view s);
// Every character matching "[^a-zA-Z0-9 ]" removed (the login-name field while typing).
std::string LoginNameTyping(std::string_view s);

// The texts one screen shows for each nickname rule; an empty `tooShort` skips the rule of
// 3 or more characters.
struct NickNameTexts {
    std::string_view empty;
    std::string_view tooShort;
    std::string_view pattern;
    std::string_view words;
};
inline constexpr std::string_view kNickTooLong = "Nick name can't be longer than 32 characters.";
inline constexpr std::string_view kNickTaken = "This Nickname is already taken.";

// The first nickname rule `nick` breaks, as the screen's text, or empty. `staff` accounts
// may take the game data's staff names; everyone else is told the name is taken.
std::string CheckNickName(std::string_view nick, const NickNameTexts& texts, bool staff);

}  // namespace VeyraInputRules
