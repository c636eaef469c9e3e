// Form value checks.
#include "servers/backend/rules.h"

#include <cctype>
#include <ctime>
#include <regex>

#include "platform/identity/nickname_rules.h"

namespace backend {

// The length is counted in bytes, which equals characters here because only ASCII passes. The test
// for 0x80 and above holds even in a locale whose isalnum accepts such bytes.
bool isUserName(const std::string& s, int maxLength) {
    if (s.empty() || static_cast<int>(s.size()) > maxLength) return false;
    for (unsigned char c : s) {
        if (!(std::isalnum(c) || c == '_' || c == ' ') || c >= 0x80) return false;
    }
    return true;
}

// Matches anywhere inside the name, so the filter "Bot" also refuses "Robotics". Empty filter
// words are skipped, since find would report them in every name.
bool containsFilteredWord(const std::string& name, const std::vector<std::string>& words) {
    std::string lower = name;
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (std::string w : words) {
        for (auto& c : w) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (!w.empty() && lower.find(w) != std::string::npos) return true;
    }
    return false;
}

// The first rule broken decides the answer, so the order of the checks is the order in which a
// player meets the messages.
std::string checkNickname(const std::string& nick, const std::string& login,
                          const BackendSettings& s, const std::vector<std::string>& staffNames) {
    if (nick.empty()) return "Nick name is empty";
    if (nick.size() < 3) return "Nick name need to have at least 3 or more characters length.";
    if (!isUserName(nick, s.maxNameLength)) return "Nick Name contain not allowed characters.";
    if (s.filterUserNames && containsFilteredWord(nick, s.userNameFilters)) {
        return "Your nick name is or contain an word that is not allowed.";
    }
    if (nick == login) return "Nick name can't be same as Login Name.";
    if (identity::isReservedNickname(nick, staffNames)) return "008";
    return {};
}

bool isEmail(const std::string& s) {
    static const std::regex kPattern(
        R"(^[-!#$%&'*+/0-9=?A-Z^_a-z{|}~](\.?[-!#$%&'*+/0-9=?A-Z^_a-z{|}~])*@[a-zA-Z](-?[a-zA-Z0-9])*(\.[a-zA-Z](-?[a-zA-Z0-9])*)+$)");
    // Tested before the pattern, so that the backtracking matcher never runs on a long text.
    if (s.size() > 254) return false;
    return std::regex_match(s, kPattern);
}

std::string stripSeparators(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (unsigned char c : s) {
        // Bytes above 0x7f stay, so UTF-8 text survives; "a|b&c" becomes "abc".
        if (c == '|' || c == '&' || c < 0x20 || c == 0x7f) continue;
        out += static_cast<char>(c);
    }
    return out;
}

bool fitsKeyLine(const std::string& s) {
    for (char c : s) {
        if (c == '\n' || c == '\r' || c == '|') return false;
    }
    return true;
}

std::string today(std::int64_t unixSeconds) {
    std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    // gmtime_r gives the UTC date whatever the server's time zone, and fills the local tm, so
    // threads don't share a result.
    gmtime_r(&t, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
    return buf;
}

}  // namespace backend
