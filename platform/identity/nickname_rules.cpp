// The shared nickname rule and the reader of the game data's staff names.
#include "platform/identity/nickname_rules.h"

#include <fstream>
#include <nlohmann/json.hpp>

namespace identity {
namespace {

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Only ASCII letters are folded: 'A' (65) becomes 'a' (97). Bytes of multi-byte UTF-8
        // characters compare exactly, so "É" and "é" stay different.
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

bool hasForbiddenNicknameCharacter(std::string_view name) {
    for (std::size_t i = 0; i < name.size(); ++i) {
        // Where char is signed, bytes from 0x80 up would be negative and pass the `c < 0x20` test,
        // refusing every non-ASCII name. The cast prevents that.
        const auto c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == 0x7F || c == ',' || c == '|' || c == '&' || c == '/' || c == ':')
            return true;
        // U+0080..U+009F are encoded as 0xC2 0x80..0x9F.
        if (c == 0xC2 && i + 1 < name.size()) {
            // Other characters starting with 0xC2 are allowed: U+00A0 is 0xC2 0xA0 and passes,
            // while U+0085 is 0xC2 0x85 and is refused.
            const auto next = static_cast<unsigned char>(name[i + 1]);
            if (next >= 0x80 && next <= 0x9F) return true;
        }
    }
    return false;
}

bool isReservedNickname(std::string_view name, const std::vector<std::string>& reserved) {
    const std::string_view trimmed = trimBlanks(name);
    // Blank entries in the list are skipped, otherwise an empty name would count as reserved.
    for (const auto& r : reserved)
        if (!trimBlanks(r).empty() && equalsIgnoringCase(trimmed, trimBlanks(r))) return true;
    return false;
}

std::optional<std::vector<std::string>> readStaffNicknames(const std::filesystem::path& gameData,
                                                           std::string* error) {
    auto fail = [&](const std::string& why) -> std::optional<std::vector<std::string>> {
        if (error) *error = gameData.string() + ": " + why;
        return std::nullopt;
    };
    std::ifstream in(gameData);
    if (!in) return fail("cannot be read");
    // With exceptions turned off, bad JSON gives a discarded value, which is not an object and so
    // is caught by the next check.
    const auto j = nlohmann::json::parse(in, nullptr, false);
    if (!j.is_object()) return fail("is not a JSON object");
    std::vector<std::string> names;
    const auto team = j.find("GameTeam");
    // A file without a staff list is valid and gives an empty list, which callers must tell apart
    // from nullopt.
    if (team == j.end()) return names;
    if (!team->is_array()) return fail("/GameTeam: expected a list");
    for (std::size_t i = 0; i < team->size(); ++i) {
        const auto& entry = (*team)[i];
        // find is called only on objects. For any other entry end() merely fills the variable, and
        // the is_object() test below refuses the entry and with it the whole file.
        const auto user = entry.is_object() ? entry.find("UserName") : entry.end();
        if (!entry.is_object() || user == entry.end() || !user->is_string())
            return fail("/GameTeam/" + std::to_string(i) + "/UserName: expected a text");
        names.push_back(user->get<std::string>());
    }
    return names;
}

}  // namespace identity
