// The add-friend button of a waiting-room row.
#include "lobby/kx_waiting_player_ui_pro.h"

#include "lobby/kx_lobby.h"

// Controls one add-friend button through the lobby's hooks. Refresh() stores the player and
// decides whether the button shows; a click goes to AddFriend(), which calls the hook and
// refreshes again.
void kx_WaitingPlayerUIPro::Awake() {
    engine::Handle<kx_WaitingPlayerUIPro> self(this);
    if (auto* button = AddFriendButton.get())
        button->onClick.AddListener([self] {
            if (auto* row = self.get()) row->AddFriend();
        });
}

void kx_WaitingPlayerUIPro::Refresh(const std::string& playerNickname, bool local) {
    nickname = playerNickname;
    isLocal = local;
    bool shown = false;
    if (const kx_Lobby* lobby = kx_Lobby::Instance()) {
        const kx_LobbyHooks& hooks = lobby->Hooks;
        // Unset addFriend or haveFriendsSlots hooks hide the button, while an unset
        // haveThisPlayerAsFriend hook counts as "not a friend".
        shown = !local && hooks.addFriend && hooks.haveFriendsSlots && hooks.haveFriendsSlots() &&
                !(hooks.haveThisPlayerAsFriend && hooks.haveThisPlayerAsFriend(nickname));
    }
    if (auto* button = AddFriendButton.get(); button && button->gameObject().activeSelf() != shown)
        button->gameObject().SetActive(shown);
}

void kx_WaitingPlayerUIPro::AddFriend() {
    kx_Lobby* lobby = kx_Lobby::Instance();
    if (!lobby || !lobby->Hooks.addFriend || nickname.empty() || isLocal) return;
    lobby->Hooks.addFriend(nickname);
    // Asks the hooks again, as the new friend may change their answers.
    Refresh(nickname, isLocal);
}
