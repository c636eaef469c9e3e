// kx_FriendListUI: the lobby's friend panel: one row per friend (online ones first when
// chosen), the empty row, the online count, a log line that fades in and out, and the
// narrow and wide views.
#pragma once

#include <string>
#include <vector>

#include "platform/engine/behaviour.h"
#include "platform/engine/curve.h"
#include "platform/engine/handle.h"
#include "platform/net/client_types.h"

namespace engine {
class GameObject;
}
namespace engine::ui {
class Image;
class RectTransform;
class Text;
}  // namespace engine::ui

namespace Korvo::Runtime::FriendList {

class kx_FriendInfo;
class kx_FriendList;

class kx_FriendListUI : public engine::Behaviour {
  public:
    bool SortOnline = true;
    float minifiedWidth = 260.0f;
    float expandWidth = 420.0f;
    std::string FriendUIPrefab;  // row template
    engine::Handle<engine::GameObject> emptyRow;
    engine::Handle<engine::GameObject> PanelList;
    engine::Handle<engine::ui::Text> FriendsCountText;
    engine::Handle<engine::ui::Image> ArrowImage;
    std::string UpArrowSprite = "ArrowUp";
    std::string BottomArrowSprite = "ArrowDown";
    engine::Handle<engine::ui::Text> LogText;
    engine::Handle<engine::ui::Text> ConnectFriendsText;
    engine::Handle<engine::GameObject> Panel;
    engine::Handle<engine::ui::RectTransform> windowRect;
    std::vector<engine::Handle<engine::GameObject>> expandObjects;
    engine::AnimationCurve transitionCurve = engine::AnimationCurve::EaseInOut(0, 0, 1, 1);
    float transitionSeconds = 0.25f;
    std::vector<engine::Handle<kx_FriendInfo>> cacheFriendsInfo;  // rows on screen
    int OnlineCount = 0;
    bool onlineFirst = false;
    engine::Handle<kx_FriendList> FriendManager;
    bool isExpand = false;

    void UpdateFriendList(bool rebuild);
    void OnUpdatedFriendList();
    void ShowLog(const std::string& text);
    void SetOnlineFirst(bool first);
    void ChangeOnlineFirst();
    void ToggleView() { ExpandView(!isExpand); }
    void ExpandView(bool expand);
    void UpdateCount(const std::vector<net::FriendInfo>& entries);

    // Whether a row of that friend is on screen.
    bool HasRow(const std::string& userId) const;

  protected:
    void Awake() override;

  private:
    // An entry gets a row when its name is still in the list and is not the placeholder.
    bool isShown(const net::FriendInfo& entry) const;
    void addRow(const net::FriendInfo& entry);
    std::string count_;
};

}  // namespace Korvo::Runtime::FriendList
