// A yes/no window with a question and the action a "yes" runs; nothing runs until the
// player answers.
#pragma once

#include <functional>
#include <string_view>

#include "account/veyra_ui.h"
#include "platform/engine/behaviour.h"

class kx_ConfirmationWindow : public engine::Behaviour {
  public:
    VeyraUI::ObjectRef Window;
    VeyraUI::TextRef Text;

    void Ask(std::string_view question, std::function<void()> onYes) {
        pending_ = std::move(onYes);
        VeyraUI::SetText(Text, question);
        VeyraUI::SetActive(Window, true);
    }
    void Yes() {
        auto action = std::move(pending_);
        pending_ = nullptr;
        VeyraUI::SetActive(Window, false);
        if (action) action();
    }
    void No() {
        pending_ = nullptr;
        VeyraUI::SetActive(Window, false);
    }
    bool IsOpen() const { return static_cast<bool>(pending_); }

  private:
    std::function<void()> pending_;
};
