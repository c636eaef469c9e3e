// The sign-in form: login name, password, the remember toggle, and the signed-in player's
// statistics shown after a sign-in.
#pragma once

#include "account/login_user_info.h"
#include "account/veyra_ui.h"
#include "platform/engine/behaviour.h"

class kx_Veyra;

class kx_SignIn : public engine::Behaviour {
  public:
    VeyraUI::InputRef UserNameInput;
    VeyraUI::InputRef PasswordInput;
    VeyraUI::TextRef KillStatic;
    VeyraUI::TextRef Deathstatic;
    VeyraUI::TextRef ScoreStatic;
    VeyraUI::TextRef PlayTimeStatic;
    VeyraUI::TextRef CoinsText;
    VeyraUI::TextRef ClanNameText;
    VeyraUI::ButtonRef changePassButton;
    VeyraUI::ToggleRef RememberToggle;
    engine::Handle<kx_Veyra> Login;

    // The sign-in button; ignored while the loading window shows.
    void SignIn();
    void ShowStatistics(const LoginUserInfo& user);
    void Clear();

  protected:
    void Start() override;
};
