// The clan role rules.
#include "social/clan_rules.h"

namespace Korvo::Addon::Clan {

// Decides from clan roles what a player may do. Roles compare by their enum number: a member of
// equal or higher number gets no buttons, and the third flag needs a gap of two, so 3 over 1 but
// not over 2.
MemberRowButtons MemberButtons(ClanMemberRole self, ClanMemberRole member, bool isSelf) {
    const int r = static_cast<int>(self), m = static_cast<int>(member);
    if (self == ClanMemberRole::Member || m >= r) return {};
    return {!isSelf, m > 0, r - m > 1};
}

bool RequestButtons(ClanMemberRole self) { return self != ClanMemberRole::Member; }

bool CanEdit(ClanMemberRole self) {
    return self == ClanMemberRole::Commander || self == ClanMemberRole::Leader;
}

bool CanInvite(ClanMemberRole self, bool allCanInvite) {
    return allCanInvite || self == ClanMemberRole::Leader;
}

}  // namespace Korvo::Addon::Clan
