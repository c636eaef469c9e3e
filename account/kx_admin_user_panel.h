// The staff panel of the administration scene: look an account up, ban and restore it,
// change its role and reset its statistics, each after a confirmation. The rules on who
// may do what are checked here for the player's sake and held again by the backend.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "account/kx_confirmation_window.h"
#include "account/kx_veyra_base.h"
#include "account/login_user_info.h"
#include "account/veyra_ui.h"

namespace Korvo::Veyra {

class kx_AdminUserPanel : public kx_VeyraBase {
  public:
    VeyraUI::InputRef SearchInput;
    VeyraUI::InputRef ReasonText;
    VeyraUI::TextRef UserNameText, KillsText, ScoreText, DeathsText, PlayTimeText, IPText,
        StatusText, coinsText, dateText, LogText;
    std::vector<VeyraUI::ObjectRef> BanUI;          // 0, 1: ban controls; 2: restore
    std::vector<VeyraUI::ButtonRef> StatusButtons;  // one per role number
    std::vector<VeyraUI::ObjectRef> opButtons;
    VeyraUI::ObjectRef LoadingUI;
    engine::Handle<kx_ConfirmationWindow> confirmationWindow;
    std::optional<LoginUserInfo> CurrentUser;
    bool isRequesting = false;

    static kx_AdminUserPanel* Instance();
    bool HasUserFetched() const { return CurrentUser && !CurrentUser->LoginName.empty(); }

    void Search();
    void Ban();
    void UnBan();
    void ChangeStatus(int newstatus);
    void ResetStatsOfCurrentUser();
    void ShowUserInfo(const LoginUserInfo* user = nullptr);
    void SetBusy(bool busy);
    void LoadLevel(const std::string& scene);
    void SetLog(std::string_view text) { VeyraUI::SetText(LogText, text); }
    // Asks the confirmation window, or runs the action when the scene has none.
    void Confirm(std::string_view question, std::function<void()> onYes);

    static const char* RoleName(LoginUserInfo::Status role);

  protected:
    void Awake() override;
    void Start() override;

  private:
    // The end of every request: not busy, and the refusal or error shown.
    bool answered(VeyraResult& r);
    void showBanControls(bool banned);
    void showRoleButtons(bool shown, LoginUserInfo::Status current);
    void sendAdmin(http::Form form, std::function<void(VeyraResult&)> onSuccess);
    LoginUserInfo::Status signedInRole() const;
};

}  // namespace Korvo::Veyra
