// The friend list: loading and saving, adding and removing, the look-up and its answers.
#include "social/kx_friend_list.h"

#include <algorithm>

#include "account/kx_data_base.h"
#include "account/kx_veyra_korvo.h"
#include "core/kx_game_data.h"
#include "core/kx_nexo_network.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/prefs.h"
#include "platform/engine/ui/input_field.h"
#include "platform/identity/nickname_rules.h"
#include "social/kx_friend_list_ui.h"

namespace Korvo::Runtime::FriendList {

namespace {
// Splits and drops empty pieces. For "a//b/" and '/' it yields "a" and "b": the piece at 2 has no
// length, and neither has the one at 5. An empty text gives an empty list.
std::vector<std::string> splitAt(const std::string& text, char sep) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(sep, start);
        if (end == std::string::npos) end = text.size();
        if (end > start) out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

int maxFriends() {
    const kx_GameData* data = kx_GameData::Instance();
    return data ? data->MaxFriendsAdded : 25;
}
}  // namespace

kx_DataBase* kx_FriendList::DataBase() const { return kx_DataBase::Instance(); }

bool kx_FriendList::onAccount() const { return kx_DataBase::IsUserLogged(); }

// The local name is part of the key, so players sharing a device under different names have
// separate lists.
std::string kx_FriendList::SaveKey() const { return LocalName() + std::string(FriendSaveKey); }

bool kx_FriendList::inRoom() const {
    const net::Client* c = listening_.client();
    return c && c->inRoom();
}

void kx_FriendList::Awake() { ClaimInstance(*this); }

void kx_FriendList::OnEnable() {
    listening_.start(*this);
    // When the component is enabled inside the lobby, the join event has already passed, so the
    // work of onJoinedLobby() is done here.
    if (net::Client* c = listening_.client(); c && c->isConnected() && c->inLobby()) {
        GetFriendsStore();
        startRefresh();
    }
}

void kx_FriendList::OnDisable() {
    stopRefresh();
    listening_.stop();
}

void kx_FriendList::onJoinedLobby() {
    GetFriendsStore();
    startRefresh();
    if (kx_FriendListUI* ui = FriendUI.get())
        if (auto* panel = ui->Panel.get()) panel->SetActive(true);
}

void kx_FriendList::onJoinedRoom() { stopRefresh(); }

void kx_FriendList::onDisconnected(net::DisconnectCause, const std::string&) { stopRefresh(); }

void kx_FriendList::startRefresh() {
    // OnEnable() and onJoinedLobby() can both get here; without this check two timers would run.
    // The first tick waits a full interval because GetFriendsStore() has just asked.
    if (IsInvoking("UpdateList")) return;
    InvokeRepeating(
        "UpdateList", [this] { UpdateList(); }, RefreshSeconds, RefreshSeconds);
}

void kx_FriendList::stopRefresh() { CancelInvoke("UpdateList"); }

// Merges the stored names into Friends, then asks for their state and draws the rows. It runs on
// every lobby entry, so names already present are skipped.
void kx_FriendList::GetFriendsStore() {
    net::Client* c = listening_.client();
    if (!c || !c->isConnectedAndReady() || !c->inLobby()) return;
    std::vector<std::string> stored;
    // The list lives where it is saved: with the account when signed in, else on the device.
    if (onAccount())
        stored = DataBase()->LocalUser.FriendList;
    else
        stored = splitAt(engine::PlayerPrefs::GetString(SaveKey(), kPlaceholder), splitChar);
    // The check sees names added by earlier passes too, so a name stored twice is added once.
    for (auto& name : stored)
        if (!haveThisPlayerAsFriend(name)) Friends.push_back(std::move(name));
    if (Friends.empty()) return;
    lookUp();
    rebuild();
}

// The placeholder keeps an otherwise empty list from being empty, so it goes only when something
// else is there: the placeholder plus "a" becomes just "a" and is saved.
void kx_FriendList::dropPlaceholderIfFriends() {
    if (Friends.size() > 1 && haveThisPlayerAsFriend(kPlaceholder)) {
        std::erase(Friends, std::string(kPlaceholder));
        SaveFriends();
    }
}

void kx_FriendList::UpdateList() {
    net::Client* c = listening_.client();
    // No look-up is made inside a room, which also covers a tick that comes before the timer is
    // stopped.
    if (!c || !c->isConnected() || c->inRoom()) return;
    dropPlaceholderIfFriends();
    lookUp();
}

void kx_FriendList::lookUp() {
    net::Client* c = listening_.client();
    if (!c || Friends.empty()) return;
    // Counts only the look-ups the client accepted. The entries come back through
    // OnLookUpAnswer().
    if (c->findFriends(Friends)) ++LookUps;
}

void kx_FriendList::rebuild() {
    if (kx_FriendListUI* ui = FriendUI.get()) ui->UpdateFriendList(true);
}

// Replaces the shown list with the answer and decides whether the rows are rebuilt or just
// refreshed. Entries without a user id are left out: three entries with one empty id count as two.
void kx_FriendList::OnLookUpAnswer(const std::vector<net::FriendInfo>& entries) {
    std::size_t kept = 0;
    for (const auto& e : entries) {
        if (e.userId.empty()) {
            engine::Log::Warning("Friend look-up entry without a user id dropped");
            continue;
        }
        ++kept;
    }
    // Compared before the list is cleared, since the old size is needed.
    const bool countChanged = kept != FriendList.size();
    FriendList.clear();
    for (const auto& e : entries)
        if (!e.userId.empty()) FriendList.push_back(e);
    // On the first answer a single real friend forces a rebuild even if the count is unchanged.
    const bool firstSingle =
        !firstBuild && FriendList.size() == 1 && FriendList.front().userId != kPlaceholder;
    firstBuild = true;
    // WaitForEvent also forces a rebuild, because adding one friend and removing another leaves
    // the count equal while the names differ.
    if (kx_FriendListUI* ui = FriendUI.get())
        ui->UpdateFriendList(countChanged || firstSingle || WaitForEvent);
    // Only a changed list asks again at once; otherwise the 1 s refresh does.
    if (WaitForEvent) {
        // Reset before asking again, so the answer to that look-up doesn't start another one.
        WaitForEvent = false;
        UpdateList();
    }
}

bool kx_FriendList::haveFriendsSlots() const {
    // The placeholder takes no slot. With a limit of 25, 24 friends plus the placeholder still
    // leave room for one.
    const auto real = std::count_if(Friends.begin(), Friends.end(),
                                    [](const std::string& f) { return f != kPlaceholder; });
    return real < maxFriends();
}

bool kx_FriendList::haveThisPlayerAsFriend(std::string_view name) const {
    return std::find(Friends.begin(), Friends.end(), name) != Friends.end();
}

void kx_FriendList::ShowLog(const std::string& text) {
    if (kx_FriendListUI* ui = FriendUI.get()) ui->ShowLog(text);
}

void kx_FriendList::AddFriend(engine::ui::InputField* field) {
    if (!field) return;
    const std::string name = field->text();
    AddFriend(name);
    // Emptied whatever the outcome, so a refused name has to be typed again.
    field->setText("");
}

void kx_FriendList::AddFriend(const std::string& name) {
    if (haveThisPlayerAsFriend(name)) return;
    if (!haveFriendsSlots()) return ShowLog("Max friends reached!");
    if (name.empty()) return;
    // The panel can still hold a row for a name that is no longer in Friends, so it is asked
    // separately.
    if (kx_FriendListUI* ui = FriendUI.get(); ui && ui->HasRow(name))
        return ShowLog("Already has added this friend.");
    const kx_DataBase* db = DataBase();
    if (name == LocalName() ||
        (db && !db->LocalUser.NickName.empty() && name == db->LocalUser.NickName))
        return ShowLog("You can't add yourself.");
    // Names travel joined by "/": one that holds a separator cannot be anybody's nickname.
    if (identity::hasForbiddenNicknameCharacter(name) || name == kPlaceholder)
        return ShowLog("Player '" + name + "' not exist.");
    // From here on the name is accepted; the placeholder leaves in the same step, so the two
    // aren't saved together.
    std::erase(Friends, std::string(kPlaceholder));
    Friends.push_back(name);
    lookUp();
    rebuild();
    SaveFriends();
    // Makes the next answer rebuild the rows and ask once more without waiting for the timer.
    WaitForEvent = true;
}

void kx_FriendList::RemoveFriend(const std::string& name) {
    if (!haveThisPlayerAsFriend(name)) {
        engine::Log::Info("This user doesn't exist");
        return;
    }
    std::erase(Friends, name);
    // Removing the last friend puts the placeholder back, so the list stays non-empty. The next
    // line leaves it alone, as the size is then 1, and drops it only beside other names.
    if (Friends.empty()) Friends.emplace_back(kPlaceholder);
    if (Friends.size() > 1) std::erase(Friends, std::string(kPlaceholder));
    SaveFriends();
    lookUp();
    rebuild();
    WaitForEvent = true;
}

// Joins the names with the separator GetFriendsStore() splits at, so "a" and "b" become "a/b".
// Names must not contain it, which AddFriend() checks.
void kx_FriendList::SaveFriends() {
    std::string joined;
    for (const auto& f : Friends) {
        if (!joined.empty()) joined += splitChar;
        joined += f;
    }
    if (onAccount()) {
        // The local account record is updated along with the backend, because GetFriendsStore()
        // reads that record on the next lobby entry.
        DataBase()->LocalUser.FriendList = Friends;
        kx_VeyraKorvo::SaveFriendList(joined);
    } else {
        engine::PlayerPrefs::SetString(SaveKey(), joined);
    }
}

}  // namespace Korvo::Runtime::FriendList
