// kx_FriendList: the player's friends by nickname, their online state from the room
// service's friend look-up (asked once a second while in the lobby), and the panel built
// from it. The list is stored with a signed-in account (the account value "friends") or on
// the device, under a key made of the nickname, for a player without an account.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/kx_nexo_helper.h"
#include "core/kx_room_listening.h"
#include "core/kx_scene_instance.h"
#include "platform/engine/handle.h"
#include "platform/net/client.h"

class kx_DataBase;
namespace engine::ui {
class InputField;
}

namespace Korvo::Runtime::FriendList {

class kx_FriendListUI;

class kx_FriendList : public kx_NexoHelper,
                      public kx_SceneInstance<kx_FriendList>,
                      private net::ClientListener {
  public:
    // Stands alone for an empty list; never shown, dropped once a real friend is there.
    static constexpr std::string_view kPlaceholder = "Null";
    static constexpr std::string_view FriendSaveKey = "LSFriendList";

    std::vector<std::string> Friends;
    char splitChar = '/';
    bool WaitForEvent = false;  // the list changed: the next answer rebuilds and asks again
    engine::Handle<kx_FriendListUI> FriendUI;
    std::vector<net::FriendInfo> FriendList;  // the service's last answer, empty ids left out
    bool firstBuild = false;
    float RefreshSeconds = 1.0f;
    // Joins a friend's room by its name the way the lobby joins by name (the password
    // window, a full room, the ping limit); set by the scene.
    std::function<void(const std::string& roomName)> JoinRoomByName;

    kx_DataBase* DataBase() const;
    // The device key for players without an account: nickname + "LSFriendList".
    std::string SaveKey() const;

    void AddFriend(const std::string& name);
    void AddFriend(engine::ui::InputField* field);
    void RemoveFriend(const std::string& name);
    void SaveFriends();
    void GetFriendsStore();
    void UpdateList();
    bool haveFriendsSlots() const;
    bool haveThisPlayerAsFriend(std::string_view name) const;
    void ShowLog(const std::string& text);

    // The service's answer to a look-up: entries without a user id are dropped; the panel is
    // rebuilt when the count changed (or the first answer holds one friend), else refreshed.
    void OnLookUpAnswer(const std::vector<net::FriendInfo>& entries);

    bool inRoom() const;
    // Look-ups asked so far (for tests and the demo).
    int LookUps = 0;

  protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

  private:
    void onJoinedLobby() override;
    void onJoinedRoom() override;
    void onDisconnected(net::DisconnectCause, const std::string&) override;
    void onFriendListUpdate(const std::vector<net::FriendInfo>& entries) override {
        OnLookUpAnswer(entries);
    }
    void startRefresh();
    void stopRefresh();
    void lookUp();
    void rebuild();
    // Signed in with an account (not a guest): the list lives on the backend.
    bool onAccount() const;
    void dropPlaceholderIfFriends();

    kx_RoomListening listening_;
};

}  // namespace Korvo::Runtime::FriendList
