// The coin operations of the staff panel: add or deduct the typed amount on the fetched
// account, after a confirmation.
#pragma once

#include <functional>

#include "account/kx_admin_user_panel.h"

namespace Korvo::Veyra {

class kx_AdminOperations : public kx_VeyraBase {
  public:
    VeyraUI::InputRef coinsInputField;
    engine::Handle<kx_AdminUserPanel> Panel;

    void UpdateCoins(bool add);
    void ConfirmOp(std::function<void()> action);
};

}  // namespace Korvo::Veyra
