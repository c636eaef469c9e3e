// The rows of the clan screens: a top clan, an invitation or a join request, a member.
#pragma once

#include <string>

#include "platform/engine/behaviour.h"
#include "platform/engine/handle.h"
#include "social/clan_answers.h"
#include "social/clan_rules.h"
#include "social/kx_clan_info.h"

namespace engine::ui {
class Button;
class Text;
}  // namespace engine::ui

namespace Korvo::Addon::Clan {

class kx_MyClan;

// One line of the top list: name, score, "<b>{0}</b> / 20 MEMBERS".
class kx_TopClanUI : public engine::Behaviour {
  public:
    engine::Handle<engine::ui::Text> NameText, ScoreText, MembersText;
    TopClanEntry info;
    void Set(const TopClanEntry& entry);
};

// An invitation of a clan to the player, or a player's request to join the own clan.
class kx_ClanJoinRequestUI : public engine::Behaviour {
  public:
    enum class Kind { Invitation, JoinRequest };
    engine::Handle<engine::ui::Text> NameText, ScoreText;
    engine::Handle<engine::ui::Button> AcceptButton, RefuseButton;
    Kind kind = Kind::Invitation;
    int ID = 0;  // the inviting clan's id, or the requesting account's id
    std::string Name;
    int Score = 0;

    void SetInvitation(const InvitationEntry& entry);
    // `canAnswer`: the player's role may accept and refuse requests.
    void SetRequest(const RequestName& entry, bool canAnswer);
    void Accept();
    void Refuse();
};

// One member of the own clan with the buttons the player's role allows.
class kx_MemberListUI : public engine::Behaviour {
  public:
    engine::Handle<engine::ui::Text> NameText;
    engine::Handle<engine::ui::Button> ExpelButton, PromoteButton, DemoteButton;
    ClanMember member;
    MemberRowButtons buttons;
    engine::Handle<kx_MyClan> owner;

    void Set(const ClanMember& m, ClanMemberRole self, bool isSelf, kx_MyClan* clan);
    void Expel();
    void Promote();
    void Demote();
};

}  // namespace Korvo::Addon::Clan
