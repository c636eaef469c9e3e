// The forgotten-password screens: ask for a reset key by login name and e-mail, then set a
// new password with the key the backend mailed.
#pragma once

#include <string>

#include "account/veyra_ui.h"
#include "platform/engine/behaviour.h"

class kx_Veyra;

class kx_ResetPassword : public engine::Behaviour {
  public:
    VeyraUI::InputRef UsernameInput;
    VeyraUI::InputRef EmailInput;
    VeyraUI::InputRef KeyInput;
    VeyraUI::InputRef NewPassInput;
    VeyraUI::InputRef ReNewPassInput;
    engine::Handle<kx_Veyra> Login;
    std::string user;  // the login name the key was asked for

    void SendEmail();
    void ChangePassword();
};
