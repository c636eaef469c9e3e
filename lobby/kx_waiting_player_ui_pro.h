// kx_WaitingPlayerUIPro: the add-friend button of a waiting-room row, shown when the friend
// list has room, the row is another player and that player is not a friend yet.
#pragma once

#include <string>

#include "platform/engine/behaviour.h"
#include "platform/engine/game_object.h"
#include "platform/engine/handle.h"
#include "platform/engine/ui/button.h"

class kx_WaitingPlayerUIPro : public engine::Behaviour {
  public:
    engine::Handle<engine::ui::Button> AddFriendButton;
    std::string nickname;
    bool isLocal = false;

    void Refresh(const std::string& playerNickname, bool local);
    void AddFriend();

    void Awake() override;
};
