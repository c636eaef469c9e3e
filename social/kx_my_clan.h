// kx_MyClan: the own-clan screen: the clan's texts, the member rows with the buttons the
// player's role allows, the join requests, leaving, expelling, promoting and demoting, and
// editing the description and settings. It loads once per opening and after each change.
#pragma once

#include <string>

#include "account/kx_veyra_base.h"
#include "platform/engine/handle.h"
#include "social/clan_answers.h"
#include "social/kx_clan_info.h"

namespace engine {
class GameObject;
}
namespace engine::ui {
class Button;
class InputField;
class Text;
class Toggle;
}  // namespace engine::ui

namespace Korvo::Addon::Clan {

class kx_MyClan : public kx_VeyraBase {
  public:
    engine::Handle<engine::ui::Text> ClanNameText, LeaderText, ScoreText, DateText, MembersText,
        LastMembersText, DescriptionText, StateText, InvitationsText, LogText;
    engine::Handle<engine::GameObject> MembersPanel, RequestsPanel, LoadingOverlay;
    std::string MemberPrefab, RequestPrefab;
    engine::Handle<engine::ui::Button> EditButton, InviteButton;
    engine::Handle<engine::GameObject> EditPanel, CannotLeaveWindow;
    engine::Handle<engine::ui::InputField> DescriptionField;
    engine::Handle<engine::ui::Text> EditLog;

    kx_ClanInfo Info;
    bool initialized = false;
    // The settings chosen on the edit panel.
    bool editPublic = false;
    bool editAllCanInvite = false;

    // Loads the clan (code 1), its member names (2) and its join requests' names (6).
    void Refresh();
    void KickMember(const ClanMember& member, bool self);
    void LeaveClan();
    void ChangeMemberRole(const ClanMember& member, bool ascend);
    void EditInfo();
    void SetClanState(bool isPublic) { editPublic = isPublic; }
    void SetClanInvitationSettings(bool allCanInvite) { editAllCanInvite = allCanInvite; }
    void Save();

    // The player's role in the clan shown (Member when not found).
    ClanMemberRole MyRole() const;

  private:
    void showTexts();
    void buildMemberRows();
    void buildRequestRows(const std::vector<RequestName>& names);
    void fetchNames();
    void fetchRequests();
    void overlay(bool on);
    int pending_ = 0;
};

}  // namespace Korvo::Addon::Clan
