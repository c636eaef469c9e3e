// kx_AddFriend: the add-friend field of the friend panel. The typed nickname is checked
// with the account backend before it joins the list.
#pragma once

#include "account/kx_veyra_base.h"
#include "platform/engine/handle.h"

namespace engine {
class GameObject;
}
namespace engine::ui {
class Button;
class InputField;
}  // namespace engine::ui

namespace Korvo::Runtime::FriendList {

class kx_AddFriend : public kx_VeyraBase {
  public:
    engine::Handle<engine::ui::InputField> NameField;
    engine::Handle<engine::ui::Button> AddButton;
    engine::Handle<engine::GameObject> AddWindow;  // hidden once a friend is added

    // Bound to the add button.
    void AddFriend();
    bool busy() const { return busy_; }

  private:
    void finish();
    bool busy_ = false;
};

}  // namespace Korvo::Runtime::FriendList
