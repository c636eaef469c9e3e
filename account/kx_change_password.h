// The password change window of the signed-in panel.
#pragma once

#include <string>

#include "account/veyra_ui.h"
#include "platform/engine/behaviour.h"

class kx_Veyra;

class kx_ChangePassword : public engine::Behaviour {
  public:
    VeyraUI::InputRef PasswordInput;
    VeyraUI::InputRef NewPasswordInput;
    VeyraUI::InputRef ConfirmPasswordInput;
    engine::Handle<kx_Veyra> Login;

    void Change();
};
