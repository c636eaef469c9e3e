// The clan record and its text forms.
#include "social/kx_clan_info.h"

#include <charconv>

#include "account/login_user_info.h"
#include "platform/engine/format.h"
#include "platform/engine/log.h"
#include "social/chat_text.h"

namespace Korvo::Addon::Clan {

namespace {
// Turns clan records into short texts and reads them back. The parsers share one splitter that
// hands over every part between separators, empty ones too, so "1,0," yields "1", "0" and "".
// Numbers go through ParseClanInt; member and id lists leave out a bad entry, while a settings
// text fails as a whole. FromAccount and StoreTo use the member list form to move between the
// login record and kx_ClanInfo.
template <class F>
void forEachPart(std::string_view text, char sep, F f) {
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(sep, start);
        if (end == std::string_view::npos) end = text.size();
        f(text.substr(start, end - start));
        start = end + 1;
    }
}
}  // namespace

std::string_view RoleName(ClanMemberRole role) {
    switch (role) {
        case ClanMemberRole::Member:
            return "Member";
        case ClanMemberRole::Officer:
            return "Officer";
        case ClanMemberRole::Commander:
            return "Commander";
        case ClanMemberRole::Leader:
            return "Leader";
    }
    return "Member";
}

std::string ClanMember::GetNameWithRole() const {
    std::string name;
    AppendChatName(name, Name);
    return engine::Format("{0} <size=9><b>[{1}]</b></size>", name, RoleName(Role));
}

// Trailing characters are refused: "12x" stops short of the end and fails. `out` may already hold
// 12 by then, so callers use it only on success.
bool ParseClanInt(std::string_view text, int& out) {
    if (text.empty()) return false;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && p == text.data() + text.size();
}

std::optional<ClanMemberRole> kx_ClanInfo::PlayerRole(int userId) const {
    for (const auto& m : Members)
        if (m.ID == userId) return m.Role;
    return std::nullopt;
}

const ClanMember* kx_ClanInfo::Leader() const {
    for (const auto& m : Members)
        if (m.Role == ClanMemberRole::Leader) return &m;
    return nullptr;
}

// The member list text carries ids and roles only, so the members made here have empty names.
kx_ClanInfo kx_ClanInfo::FromAccount(const LoginClanInfo& account) {
    kx_ClanInfo c;
    c.ID = account.ID;
    c.Name = account.Name;
    c.SourceMembers = account.SourceMembers;
    c.Members = ParseMembers(account.SourceMembers);
    c.MyInvitations = account.MyInvitations;
    return c;
}

void kx_ClanInfo::StoreTo(LoginClanInfo& account) const {
    account.ID = ID;
    account.Name = Name;
    // Rebuilt from Members, not copied from SourceMembers, so a change to Members reaches the
    // account by itself.
    account.SourceMembers = MembersText(Members);
    account.MyInvitations = MyInvitations;
}

std::string MembersText(const std::vector<ClanMember>& members) {
    std::string out;
    for (const auto& m : members)
        out += std::to_string(m.ID) + "-" + std::to_string(static_cast<int>(m.Role)) + ",";
    return out;
}

std::vector<ClanMember> ParseMembers(std::string_view text) {
    std::vector<ClanMember> out;
    forEachPart(text, ',', [&](std::string_view entry) {
        if (entry.empty()) return;
        // Splits at the first dash: "15-3" gives id 15 and role 3, the Leader. "15-4" is out of
        // range and dropped, which keeps the cast below inside the enumeration.
        const std::size_t dash = entry.find('-');
        int id = 0, role = 0;
        if (dash == std::string_view::npos || !ParseClanInt(entry.substr(0, dash), id) ||
            !ParseClanInt(entry.substr(dash + 1), role) || role < 0 || role > kMaxClanRole) {
            engine::Log::Warning("corrupted member data: " + std::string(entry));
            return;
        }
        out.push_back({id, {}, static_cast<ClanMemberRole>(role)});
    });
    return out;
}

std::string SettingsText(bool allCanInvite, bool isPublic) {
    return engine::Format("{0},{1},", allCanInvite ? 1 : 0, isPublic ? 1 : 0);
}

bool ParseSettings(std::string_view text, bool& allCanInvite, bool& isPublic) {
    int values[2] = {0, 0};
    int n = 0;
    bool ok = true;
    forEachPart(text, ',', [&](std::string_view part) {
        // The trailing comma gives a third, empty part; ignoring it keeps it from failing the
        // whole text.
        if (n >= 2) return;
        ok = ok && ParseClanInt(part, values[n]);
        ++n;
    });
    // The outputs are written only past this point, so on failure the caller's values stay as they
    // were.
    if (!ok || n < 2) return false;
    allCanInvite = values[0] != 0;
    isPublic = values[1] != 0;
    return true;
}

std::string IdListText(const std::vector<int>& ids) {
    std::string out;
    for (int id : ids) {
        if (!out.empty()) out += ",";
        out += std::to_string(id);
    }
    return out;
}

std::vector<int> ParseIdList(std::string_view text) {
    std::vector<int> out;
    forEachPart(text, ',', [&](std::string_view part) {
        // An empty text still gives one empty part, which would otherwise log a warning for an
        // empty list.
        if (part.empty()) return;
        int id = 0;
        if (ParseClanInt(part, id))
            out.push_back(id);
        else
            engine::Log::Warning("Clan id is not a number: " + std::string(part));
    });
    return out;
}

}  // namespace Korvo::Addon::Clan
