// The account screens' input rules.
#include "account/veyra_input_rules.h"

#include "account/kx_veyra_data_base.h"
#include "core/kx_game_data.h"
#include "platform/identity/nickname_rules.h"

namespace VeyraInputRules {
namespace {

// Decides whether a typed user name, e-mail address or nickname is acceptable, and strips a login
// name while it is typed. The character tests cover ASCII alone and ignore the locale; the other
// checks loop over them. CheckNickName uses IsUserName as one of its rules and then consults the
// account settings and game data, so its answer, unlike the others, can change with the state of
// the game.
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The characters a local part may hold besides ".".
bool isLocalChar(char c) {
    if (isLetter(c) || isDigit(c)) return true;
    for (char allowed : std::string_view("-!#$%&'*+/=?^_{|}~"))
        if (c == allowed) return true;
    return false;
}

// "[a-zA-Z](-?[a-zA-Z0-9])*"
bool isDomainLabel(std::string_view label) {
    // Refusing a trailing "-" here lets the loop look just one character back: "a-b" passes,
    // "a--b" fails.
    if (label.empty() || !isLetter(label.front()) || label.back() == '-') return false;
    for (std::size_t i = 1; i < label.size(); ++i) {
        const char c = label[i];
        if (c == '-') {
            if (label[i - 1] == '-') return false;
        } else if (!isLetter(c) && !isDigit(c)) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool IsUserName(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!isLetter(c) && !isDigit(c) && c != '_' && c != ' ') return false;
    return true;
}

bool IsEmail(std::string_view s) {
    if (s.size() > kMaxEmailLength) return false;
    const auto at = s.find('@');
    if (at == std::string_view::npos || at == 0) return false;
    // "[c](\.?[c])*": no leading, trailing or doubled dot.
    const std::string_view local = s.substr(0, at);
    // The local part is not empty here, as at == 0 was refused, so front() is valid. With no
    // leading dot, local[i - 1] below can't reach before the start.
    if (local.front() == '.' || local.back() == '.') return false;
    for (std::size_t i = 0; i < local.size(); ++i) {
        if (local[i] == '.') {
            if (local[i - 1] == '.') return false;
        } else if (!isLocalChar(local[i])) {
            return false;
        }
    }
    std::string_view domain = s.substr(at + 1);
    int labels = 0;
    while (true) {
        const auto dot = domain.find('.');
        if (!isDomainLabel(domain.substr(0, dot))) return false;
        ++labels;
        if (dot == std::string_view::npos) break;
        domain.remove_prefix(dot + 1);
    }
    return labels >= 2;
}

std::string LoginNameTyping(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s)
        if (isLetter(c) || isDigit(c) || c == ' ') out += c;
    return out;
}

std::string CheckNickName(std::string_view nick, const NickNameTexts& texts, bool staff) {
    if (nick.empty()) return std::string(texts.empty);
    if (nick.size() > kMaxNameLength) return std::string(kNickTooLong);
    if (!texts.tooShort.empty() && nick.size() < 3) return std::string(texts.tooShort);
    if (!IsUserName(nick)) return std::string(texts.pattern);
    kx_VeyraDataBase& settings = kx_VeyraDataBase::Instance();
    // The word filter applies to staff as well; they are excused from the reserved names alone.
    // Without game data that last rule is skipped.
    if (settings.FilterUserNames && settings.FilterName(std::string(nick)))
        return std::string(texts.words);
    if (!staff) {
        if (kx_GameData* data = kx_GameData::Instance()) {
            std::vector<std::string> reserved;
            for (const auto& entry : data->GameTeam) reserved.push_back(entry.UserName);
            if (identity::isReservedNickname(nick, reserved)) return std::string(kNickTaken);
        }
    }
    return {};
}

}  // namespace VeyraInputRules
