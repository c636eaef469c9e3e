// The profile window of the lobby: change the nickname (a fresh room ticket comes back)
// or the password, and open the ranking.
#pragma once

#include "account/kx_veyra_base.h"
#include "account/veyra_ui.h"

class kx_UserProfile : public kx_VeyraBase {
  public:
    VeyraUI::InputRef NickNameInput;
    VeyraUI::InputRef NickPasswordInput;  // the current password, for the nickname change
    VeyraUI::InputRef PasswordInput;
    VeyraUI::InputRef NewPasswordInput;
    VeyraUI::InputRef RePasswordInput;
    VeyraUI::ObjectRef NickNameButton;
    VeyraUI::TextRef LogText;

    void ChangeNickName();
    void ChangePassword();
    void OpenRanking();

  protected:
    void Start() override;

  private:
    void show(std::string_view text);
    bool localPasswordMatches(const std::string& typed);
    bool requesting_ = false;
};
