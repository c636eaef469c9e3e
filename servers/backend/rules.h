// Checks of names, texts and values from the forms, shared by the scripts.
#pragma once

#include <string>
#include <vector>

#include "servers/backend/settings.h"

namespace backend {

// "^[a-zA-Z0-9_ ]+$" and at most `maxLength` characters.
bool isUserName(const std::string& s, int maxLength);
// True when the lower-cased name contains a lower-cased filtered word.
bool containsFilteredWord(const std::string& name, const std::vector<std::string>& words);
// The registration rules for a nickname; an error text for the player, empty when fine.
// A staff name (`staffNames`, any letter case) answers "008", as a taken nickname does.
std::string checkNickname(const std::string& nick, const std::string& login,
                          const BackendSettings& s, const std::vector<std::string>& staffNames);
bool isEmail(const std::string& s);

// Removes what would break the answers' separators ("|", "&", line breaks) and other
// control characters from text a player stored.
std::string stripSeparators(const std::string& s);

// A value that goes back as "key|value" on one answer line: no line breaks, no "|".
bool fitsKeyLine(const std::string& s);

std::string today(std::int64_t unixSeconds);

}  // namespace backend
