// Asks a provider sign-in for the nickname of the account about to be created.
#pragma once

#include <functional>
#include <string>

#include "account/veyra_ui.h"
#include "platform/engine/behaviour.h"

class kx_NickNamePanel : public engine::Behaviour {
  public:
    VeyraUI::InputRef NickNameInput;
    VeyraUI::TextRef descriptionText;
    std::function<void(const std::string&)> onSet;

    // The panel's button: the nickname rules, then onSet.
    void Set();
};
