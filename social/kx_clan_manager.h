// kx_ClanManager: the controller of the clan scene ("ClanMenu"). It opens the windows, asks
// the backend's clan script for the top clans, the player's invitations and join requests,
// shows a clan card, invites players, and runs destructive actions only after the
// confirmation window. Every request shows the loading overlay, which hides on every
// outcome.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "account/kx_veyra_base.h"
#include "core/kx_scene_instance.h"
#include "platform/engine/handle.h"
#include "social/clan_answers.h"
#include "social/clan_requests.h"
#include "social/kx_clan_info.h"

struct LoginClanInfo;
namespace engine {
class GameObject;
}
namespace engine::ui {
class Button;
class CanvasGroup;
class InputField;
class Text;
}  // namespace engine::ui

namespace Korvo::Addon::Clan {

class kx_MyClan;

class kx_ClanManager : public kx_VeyraBase, public kx_SceneInstance<kx_ClanManager> {
  public:
    enum Window { HomeWindow = 0, MyClanWindow = 1, CreateWindow = 2, SearchWindow = 3 };

    std::vector<engine::Handle<engine::GameObject>> Windows;  // by Window
    engine::Handle<engine::GameObject> LoadingUI;
    engine::Handle<engine::ui::CanvasGroup> Cover;  // fades in before the lobby loads
    engine::Handle<engine::ui::Text> LogText;
    // The home window's lists.
    engine::Handle<engine::GameObject> TopClansPanel, InvitationsPanel;
    std::string TopClanPrefab, RequestPrefab;
    // The clan card.
    engine::Handle<engine::GameObject> ClanCard;
    engine::Handle<engine::ui::Text> CardName, CardScore, CardMembers, CardDate, CardState,
        CardDescription, CardLog;
    engine::Handle<engine::ui::Button> CardJoinButton, CardRequestButton;
    // Inviting (own clan window).
    engine::Handle<engine::ui::InputField> InviteField;
    engine::Handle<engine::ui::Text> InviteLog;
    // Confirmation of destructive actions.
    engine::Handle<engine::GameObject> ConfirmationWindow;
    engine::Handle<engine::ui::Text> ConfirmationText;
    engine::Handle<kx_MyClan> MyClan;

    std::optional<kx_ClanInfo> shownClan;  // the clan on the card

    void Initialize();
    void OpenWindow(int id);
    void GetTopClans(bool show);
    void GetUserInvitations();
    void InvitePlayer();
    void AcceptJoinRequest(int id, std::function<void()> callback = {});
    void DenyUserJoinRequest(int id, std::function<void()> callback = {});
    void AcceptClanInvitation(const InvitationEntry& info, bool updateClanInfo = true);
    void DenyClanInvitation(int clanID, std::function<void()> callback = {});
    void RequestJoinToClan(const kx_ClanInfo& info);
    void AskComfirmationFor(std::function<void()> action, const std::string& question = {});
    void ComfirmAction();
    void CancelAction();
    void DisplayClanInfo(const kx_ClanInfo& info);
    void ToLobby();
    void SetLog(const std::string& text);

    // The signed-in player's clan record (in the account record), or none.
    static LoginClanInfo* AccountClan();
    static int UserId();
    // After the player's clan changed: the name prefix shown in rooms follows.
    static void ClanChanged();

    // Requests through the loading overlay: shown while any is on its way.
    void Request(int code, const ClanFields& fields, std::function<void(VeyraResult&)> answer);
    int RequestsRunning() const { return loading_; }

  protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

  private:
    void setLoading(int delta);
    engine::Routine fadeToLobby();
    std::function<void()> pending_;
    int loading_ = 0;
};

}  // namespace Korvo::Addon::Clan
