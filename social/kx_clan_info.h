// The clan record and its text forms: the member list ("id-role," per member), the
// settings ("1,0,": all can invite, public) and id lists ("3,7"), as the backend's clan
// answers carry them. Member, role and request records live here too.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct LoginClanInfo;

namespace Korvo::Addon::Clan {

enum class ClanMemberRole { Member = 0, Officer = 1, Commander = 2, Leader = 3 };
inline constexpr int kMaxClanRole = 3;
std::string_view RoleName(ClanMemberRole role);

struct ClanMember {
    int ID = 0;  // the account id
    std::string Name;
    ClanMemberRole Role = ClanMemberRole::Member;
    // "{0} <size=9><b>[{1}]</b></size>": the name (shown plain) and the role.
    std::string GetNameWithRole() const;
};

// One answer to a join request or an invitation: the id and what became of it.
struct kx_ClanRequestStatus {
    int RequestID = 0;
    int Status = 0;
};

// Most members a clan holds.
inline constexpr int kClanMemberLimit = 20;

class kx_ClanInfo {
  public:
    int ID = -1;  // -1: no clan
    std::string Name;
    int Score = 0;
    std::string Date;
    std::string Description;
    bool AllCanInvite = false;
    bool isPublic = false;
    std::vector<ClanMember> Members;
    std::string SourceMembers;  // the member list as received
    std::vector<int> ClanJoinRequests;
    std::vector<int> MyInvitations;

    bool haveClan() const { return ID != -1; }
    int MembersCount() const { return static_cast<int>(Members.size()); }
    bool isFull() const { return MembersCount() >= kClanMemberLimit; }
    // The role of the account `userId` among the members; none when it is not one.
    std::optional<ClanMemberRole> PlayerRole(int userId) const;
    // The member with the role Leader, or none.
    const ClanMember* Leader() const;

    // The record of the account (clan id, name, member list, invitations) and back.
    static kx_ClanInfo FromAccount(const LoginClanInfo& account);
    void StoreTo(LoginClanInfo& account) const;
};

// Member list text: every member as "{0}-{1}," (id, role number).
std::string MembersText(const std::vector<ClanMember>& members);
// Parses a member list; an entry whose id or role is not a number (or a role out of range)
// is logged and left out. Empty entries are skipped.
std::vector<ClanMember> ParseMembers(std::string_view text);
// Settings text "{0},{1}," with all-can-invite and public as 1 or 0.
std::string SettingsText(bool allCanInvite, bool isPublic);
// The first two parts of a settings text; false when they are not numbers.
bool ParseSettings(std::string_view text, bool& allCanInvite, bool& isPublic);
// Ids joined with ",", and their reading (entries that are not numbers logged and dropped).
std::string IdListText(const std::vector<int>& ids);
std::vector<int> ParseIdList(std::string_view text);
// A whole decimal integer, nothing else.
bool ParseClanInt(std::string_view text, int& out);

}  // namespace Korvo::Addon::Clan
