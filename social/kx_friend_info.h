// kx_FriendInfo: one row of the friend panel: the friend's nickname, online state, the
// room the friend is in with a button to join it, and a remove button.
#pragma once

#include <string>
#include <vector>

#include "platform/engine/behaviour.h"
#include "platform/engine/handle.h"
#include "platform/engine/math.h"
#include "platform/net/client_types.h"

namespace engine {
class GameObject;
}
namespace engine::ui {
class Button;
class Image;
class Text;
}  // namespace engine::ui

namespace Korvo::Runtime::FriendList {

class kx_FriendListUI;

class kx_FriendInfo : public engine::Behaviour {
  public:
    engine::Handle<engine::ui::Text> NameText;
    engine::Handle<engine::ui::Text> StatusText;
    engine::Handle<engine::ui::Image> StatusImage;
    engine::Handle<engine::ui::Button> JoinButton;
    engine::Handle<engine::GameObject> expandInfoUI;
    engine::Handle<engine::ui::Text> RoomText;  // in the expanded part: the friend's room
    engine::Color OnlineColor{0.0f, 0.9f, 0.0f, 0.9f};
    engine::Color OffLineColor{0.9f, 0.0f, 0.0f, 0.9f};
    std::string roomName;
    net::FriendInfo cacheInfo;
    std::string OffLineText = "OFFLINE";
    std::string OnlineText = "ONLINE";
    engine::Handle<kx_FriendListUI> UIManager;

    void GetInfo(const net::FriendInfo& entry, kx_FriendListUI* ui);
    // Finds its entry by user id and shows it; destroys the row when the friend is gone.
    void RefreshInfo(const std::vector<net::FriendInfo>& entries);
    void JoinRoom();
    void Remove();
    void SetExpanded(bool expanded);

  private:
    void show(const net::FriendInfo& entry);
    std::string onlineStatus_, offlineStatus_;  // "[ONLINE]", "[OFFLINE]"
    bool first_ = true;
};

}  // namespace Korvo::Runtime::FriendList
