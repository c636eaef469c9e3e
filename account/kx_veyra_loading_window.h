// The busy window of the sign-in scene: shown with a text while the start sequence or a
// provider sign-in waits for the backend.
#pragma once

#include <string_view>

#include "account/veyra_ui.h"
#include "platform/engine/behaviour.h"

class kx_VeyraLoadingWindow : public engine::Behaviour {
  public:
    VeyraUI::ObjectRef Window;
    VeyraUI::TextRef Text;

    void Show(std::string_view text) {
        VeyraUI::SetText(Text, text);
        VeyraUI::SetActive(Window, true);
    }
    void Hide() { VeyraUI::SetActive(Window, false); }
    bool IsShowing() const { return VeyraUI::IsActive(Window); }
};
