// The registration form: its checks in order, each with its message, then the sign-up.
#pragma once

#include <string>

#include "account/veyra_ui.h"
#include "platform/engine/behaviour.h"

class kx_Veyra;

class kx_SignUp : public engine::Behaviour {
  public:
    VeyraUI::InputRef UserNameInput;
    VeyraUI::InputRef NickNameInput;
    VeyraUI::InputRef PasswordInput;
    VeyraUI::InputRef RePasswordInput;
    VeyraUI::InputRef EmailInput;
    engine::Handle<kx_Veyra> Login;

    void SignUp();
    // The first rule the form breaks, as its message; empty when the form may be sent.
    std::string Check() const;

  protected:
    void Start() override;
};
