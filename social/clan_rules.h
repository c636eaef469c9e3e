// Who may do what in a clan, as the clan screens offer it (the backend holds the same
// rules): buttons of a member row and of a request row, editing and inviting.
#pragma once

#include "social/kx_clan_info.h"

namespace Korvo::Addon::Clan {

struct MemberRowButtons {
    bool expel = false;
    bool demote = false;
    bool promote = false;
    bool operator==(const MemberRowButtons&) const = default;
};

// A row of a member with role `member`, seen by a player with role `self` (`isSelf`: the
// row is the player's own): nothing for a Member or for a member of the same or a higher
// role; otherwise expel (not oneself), demote above Member, promote while the member stays
// two or more steps below.
MemberRowButtons MemberButtons(ClanMemberRole self, ClanMemberRole member, bool isSelf);
// Accept and refuse on request rows: above Member.
bool RequestButtons(ClanMemberRole self);
// Editing the description and settings: Commanders and the Leader.
bool CanEdit(ClanMemberRole self);
// Inviting: everybody when the clan lets all invite, else the Leader.
bool CanInvite(ClanMemberRole self, bool allCanInvite);

}  // namespace Korvo::Addon::Clan
