// The friend panel: rows, counts, the log line and the views.
#include "social/kx_friend_list_ui.h"

#include <charconv>

#include "platform/engine/fade.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/rect_transform.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/world.h"
#include "social/kx_friend_info.h"
#include "social/kx_friend_list.h"

namespace Korvo::Runtime::FriendList {

namespace {
// The 16 characters hold the longest 32-bit int, "-2147483648" with its 11 characters, so the
// conversion can't run out of room. to_chars writes no closing zero, which is why the text is
// appended up to `end`.
void appendNumber(std::string& out, int n) {
    char buf[16];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
    out.append(buf, end);
}
}  // namespace

void kx_FriendListUI::Awake() { onlineFirst = SortOnline; }

// Asks the manager's present list, not the service's answer, since the last answer can still hold
// a friend who has been removed since. Without a manager nothing is shown.
bool kx_FriendListUI::isShown(const net::FriendInfo& entry) const {
    const kx_FriendList* list = FriendManager.get();
    return entry.userId != kx_FriendList::kPlaceholder && list &&
           list->haveThisPlayerAsFriend(entry.userId);
}

bool kx_FriendListUI::HasRow(const std::string& userId) const {
    // A row on its way out can still be reached through its handle, so it is passed over here and
    // doesn't count as being on screen.
    for (const auto& row : cacheFriendsInfo)
        if (const kx_FriendInfo* r = row.get();
            r && !r->isDestroying() && r->cacheInfo.userId == userId)
            return true;
    return false;
}

void kx_FriendListUI::UpdateFriendList(bool rebuild) {
    kx_FriendList* list = FriendManager.get();
    // In a room the rows and counts stay exactly as they were.
    if (!list || list->inRoom()) return;
    const std::vector<net::FriendInfo>& entries = list->FriendList;
    int shown = 0;
    for (const auto& e : entries) shown += isShown(e) ? 1 : 0;
    if (auto* empty = emptyRow.get(); empty && empty->activeSelf() != (shown == 0))
        empty->SetActive(shown == 0);
    // A rebuild makes new rows in sorted order. A refresh only updates the rows that exist: it
    // adds none and doesn't sort them again when a friend comes online.
    if (rebuild) {
        for (auto& row : cacheFriendsInfo)
            if (kx_FriendInfo* r = row.get()) engine::Destroy(r->gameObject());
        cacheFriendsInfo.clear();
        // Two passes keep the service's order within each group: with A off, B on, C off, D on the
        // rows become B, D, A, C.
        if (onlineFirst) {
            for (const auto& e : entries)
                if (isShown(e) && e.isOnline) addRow(e);
            for (const auto& e : entries)
                if (isShown(e) && !e.isOnline) addRow(e);
        } else {
            for (const auto& e : entries)
                if (isShown(e)) addRow(e);
        }
    } else {
        for (auto& row : cacheFriendsInfo)
            if (kx_FriendInfo* r = row.get(); r && !r->isDestroying()) r->RefreshInfo(entries);
        // Dead rows are erased after the loop, because erasing inside it would invalidate its
        // iterators.
        std::erase_if(cacheFriendsInfo, [](const engine::Handle<kx_FriendInfo>& row) {
            return !row.get() || row->isDestroying();
        });
    }
    UpdateCount(entries);
}

void kx_FriendListUI::addRow(const net::FriendInfo& entry) {
    engine::GameObject* made =
        engine::Instantiate(FriendUIPrefab, {}, {}, PanelList ? &PanelList->transform() : nullptr);
    kx_FriendInfo* row = made ? made->GetComponent<kx_FriendInfo>() : nullptr;
    // A wrong template costs only the row: the half-made object is removed again, and the friend
    // still counts, as UpdateCount goes by entries and not by rows.
    if (!row) {
        engine::Log::Error("The friend row template '" + FriendUIPrefab + "' has no friend row");
        if (made) engine::Destroy(*made);
        return;
    }
    made->setName(entry.userId);
    made->SetActive(true);
    row->GetInfo(entry, this);
    // ExpandView reaches only the rows that exist when it runs, so a new row has to take over the
    // current view here.
    row->SetExpanded(isExpand);
    cacheFriendsInfo.emplace_back(row);
}

// Builds both texts in one buffer, so the order matters: with 2 of 5 friends online, "2" goes out
// first, then the buffer grows to "2/5" for the second text.
void kx_FriendListUI::UpdateCount(const std::vector<net::FriendInfo>& entries) {
    int online = 0, shown = 0;
    for (const auto& e : entries)
        if (isShown(e)) {
            ++shown;
            online += e.isOnline ? 1 : 0;
        }
    OnlineCount = online;
    count_.clear();
    appendNumber(count_, online);
    if (auto* t = ConnectFriendsText.get()) t->setText(count_);
    count_ += '/';
    appendNumber(count_, shown);
    if (auto* t = FriendsCountText.get()) t->setText(count_);
}

void kx_FriendListUI::OnUpdatedFriendList() { UpdateFriendList(true); }

void kx_FriendListUI::ShowLog(const std::string& text) {
    engine::ui::Text* t = LogText.get();
    if (!t) return;
    t->setText(text);
    engine::Handle<engine::ui::Text> handle(t);
    auto alpha = [handle](float a) {
        if (auto* x = handle.get()) x->color.a = a;
    };
    // In over 0.7 s, kept for 3 s, out over 1 s.
    auto& fades = engine::Fades::of(world());
    // Starts from the present alpha, so a message that arrives during a fade doesn't make the line
    // jump.
    fades.value(this, "log", t->color.a, 1.0f, 0.7f, true, alpha);
    // Without this the timer of an earlier message would hide the new one too soon: a message 2 s
    // after the first would start to fade 1.7 s later instead of 3.7 s.
    CancelInvoke("HideLog");
    Invoke(
        "HideLog",
        [this, handle, alpha] {
            if (auto* x = handle.get())
                engine::Fades::of(world()).value(this, "log", x->color.a, 0.0f, 1.0f, true, alpha);
        },
        0.7f + 3.0f);
}

// Changes only the flag and the arrow; the rows keep their order until the next rebuild.
void kx_FriendListUI::SetOnlineFirst(bool first) {
    onlineFirst = first;
    if (auto* arrow = ArrowImage.get()) arrow->sprite = first ? UpArrowSprite : BottomArrowSprite;
}

void kx_FriendListUI::ChangeOnlineFirst() {
    SetOnlineFirst(!onlineFirst);
    UpdateFriendList(true);
}

// The width moves from where it is now, so a toggle halfway turns back without a jump: at 340 on
// the way to 420 it goes from 340 to 260. The objects and rows switch at once and don't wait for
// the width.
void kx_FriendListUI::ExpandView(bool expand) {
    isExpand = expand;
    if (engine::ui::RectTransform* rect = windowRect.get()) {
        engine::Handle<engine::ui::RectTransform> handle(rect);
        const float from = rect->sizeDelta.x;
        const float to = expand ? expandWidth : minifiedWidth;
        const engine::AnimationCurve curve = transitionCurve;
        engine::Fades::of(world()).start(
            this, "width", transitionSeconds, true, [handle, from, to, curve](float t) {
                if (auto* r = handle.get()) r->sizeDelta.x = from + (to - from) * curve.Evaluate(t);
            });
    }
    for (auto& o : expandObjects)
        if (auto* x = o.get()) x->SetActive(expand);
    for (auto& row : cacheFriendsInfo)
        if (kx_FriendInfo* r = row.get()) r->SetExpanded(expand);
}

}  // namespace Korvo::Runtime::FriendList
