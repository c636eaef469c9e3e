// One friend row.
#include "social/kx_friend_info.h"

#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/text.h"
#include "social/chat_text.h"
#include "social/kx_friend_list.h"
#include "social/kx_friend_list_ui.h"

namespace Korvo::Runtime::FriendList {

// Must run before RefreshInfo(), which finds the row's entry by the user id cached here.
void kx_FriendInfo::GetInfo(const net::FriendInfo& entry, kx_FriendListUI* ui) {
    UIManager = engine::Handle<kx_FriendListUI>(ui);
    show(entry);
}

// The first entry with the cached id wins. An empty list matches nothing, so it removes the row as
// well.
void kx_FriendInfo::RefreshInfo(const std::vector<net::FriendInfo>& entries) {
    for (const net::FriendInfo& e : entries)
        if (e.userId == cacheInfo.userId) {
            show(e);
            return;
        }
    engine::Destroy(gameObject());
}

// Texts are set only when they change, so a refresh of unchanged rows allocates nothing.
void kx_FriendInfo::show(const net::FriendInfo& entry) {
    // Built on the first call and kept, so OnlineText and OffLineText have to be set before the
    // row is first shown.
    if (onlineStatus_.empty()) {
        onlineStatus_ = "[" + OnlineText + "]";
        offlineStatus_ = "[" + OffLineText + "]";
    }
    // All three comparisons need the previous entry, so they must stay above the assignment to
    // cacheInfo. On the first call first_ forces every part to be drawn, even where the entry
    // equals the default values.
    const bool nameChanged = first_ || entry.userId != cacheInfo.userId;
    const bool roomChanged = first_ || entry.room != cacheInfo.room;
    const bool stateChanged =
        first_ || entry.isOnline != cacheInfo.isOnline || entry.isInRoom != cacheInfo.isInRoom;
    first_ = false;
    if (!nameChanged && !roomChanged && !stateChanged) return;
    cacheInfo = entry;
    if (nameChanged)
        if (auto* t = NameText.get()) {
            std::string name;
            AppendChatName(name, entry.userId);
            t->setText(name);
        }
    if (stateChanged) {
        if (auto* t = StatusText.get()) t->setText(entry.isOnline ? onlineStatus_ : offlineStatus_);
        if (auto* i = StatusImage.get()) i->color = entry.isOnline ? OnlineColor : OffLineColor;
        if (auto* b = JoinButton.get()) b->gameObject().SetActive(entry.isInRoom);
    }
    if (roomChanged) {
        // JoinRoom() uses this raw name, while the label gets the text built by AppendChatName().
        roomName = entry.room;
        if (auto* t = RoomText.get()) {
            std::string room;
            if (!entry.room.empty()) AppendChatName(room, entry.room);
            t->setText(room);
        }
    }
}

void kx_FriendInfo::JoinRoom() {
    // Empty when the last entry shown had no room, for example after the friend left it.
    if (roomName.empty()) {
        engine::Log::Info("This room doesn't exits more");
        return;
    }
    // JoinRoomByName is a replaceable callback and may be unset, in which case nothing happens.
    if (kx_FriendList* list = kx_FriendList::Instance(); list && list->JoinRoomByName)
        list->JoinRoomByName(roomName);
}

void kx_FriendInfo::Remove() {
    if (kx_FriendList* list = kx_FriendList::Instance()) list->RemoveFriend(cacheInfo.userId);
}

void kx_FriendInfo::SetExpanded(bool expanded) {
    // Compares with the current state first, so repeated calls don't toggle the object again.
    if (auto* e = expandInfoUI.get(); e && e->activeSelf() != expanded) e->SetActive(expanded);
}

}  // namespace Korvo::Runtime::FriendList
