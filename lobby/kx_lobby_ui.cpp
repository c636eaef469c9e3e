// The lobby's windows, pop-ups, room list, fields and screen cover.
#include "lobby/kx_lobby_ui.h"

#include "account/kx_data_base.h"
#include "core/kx_game_data.h"
#include "core/kx_game_texts.h"
#include "core/kx_nexo_network.h"
#include "core/properties_keys.h"
#include "lobby/kx_lobby.h"
#include "lobby/kx_room_info.h"
#include "lobby/server_region.h"
#include "platform/engine/fade.h"
#include "platform/engine/log.h"
#include "platform/engine/prefs.h"
#include "platform/engine/scene.h"
#include "platform/engine/world.h"

using Korvo::Runtime::UI::kx_RoomInfo;

namespace {
// Does nothing when the object is missing or already in the wanted state, so callers can repeat a
// request without switching the object again.
void show(const engine::Handle<engine::GameObject>& object, bool shown) {
    if (auto* o = object.get(); o && o->activeSelf() != shown) o->SetActive(shown);
}
// Writes only when the text differs, so repeated updates with the same value leave the widget
// alone.
void set(const engine::Handle<engine::ui::Text>& text, std::string_view value) {
    if (auto* t = text.get(); t && t->text() != value) t->setText(value);
}
}  // namespace

void kx_LobbyUI::Awake() { ClaimInstance(*this); }
void kx_LobbyUI::OnDestroy() { ReleaseInstance(*this); }

// [SECTION] windows
kx_LobbyUI::Window* kx_LobbyUI::find(std::vector<Window>& list, std::string_view name) {
    // With two windows of the same name only the first is found. The pointer goes into the vector,
    // so it must not be kept across a change of the list.
    for (auto& w : list)
        if (w.Name == name) return &w;
    return nullptr;
}

const kx_LobbyUI::Window* kx_LobbyUI::find(const std::vector<Window>& list,
                                           std::string_view name) const {
    for (const auto& w : list)
        if (w.Name == name) return &w;
    return nullptr;
}

void kx_LobbyUI::Home() {
    ChangeWindow(RoomListWindow);
    if (kx_Lobby* lobby = kx_Lobby::Instance()) {
        auto listeners = lobby->onShowMenu;  // a listener may add or remove others
        // An empty listener is skipped, since calling an empty std::function throws.
        for (auto& fn : listeners)
            if (fn) fn();
    }
}

void kx_LobbyUI::ChangeWindow(std::string_view name) {
    // Looked up before anything is hidden, so an unknown name leaves the screen as it was instead
    // of blank.
    const Window* target = find(windows, name);
    if (!target) {
        engine::Log::Warning("The lobby has no window named '" + std::string(name) + "'");
        return;
    }
    const bool topMenu = target->withTopMenu;
    // One pass both shows the target and hides the rest. The top menu stays only if the target
    // asks for it: opening a window without withTopMenu hides the menu too. Pop-ups are in another
    // list and are not touched.
    for (auto& w : windows) show(w.UI, w.Name == name || (topMenu && w.Name == TopMenuWindow));
}

// Changes one window and leaves the others alone, which lets a window open over the current one.
// An unknown name is ignored without a warning.
void kx_LobbyUI::SetEnableWindow(std::string_view name, bool active) {
    if (Window* w = find(windows, name)) show(w->UI, active);
}

void kx_LobbyUI::ShowPopUpWindow(std::string_view name) {
    if (Window* w = find(popUps, name))
        show(w->UI, true);
    else
        engine::Log::Warning("The lobby has no pop-up named '" + std::string(name) + "'");
}

void kx_LobbyUI::HideAllWindows() {
    for (auto& w : windows) show(w.UI, false);
}

bool kx_LobbyUI::isWindowShown(std::string_view name) const {
    const Window* w = find(windows, name);
    // Asks for activity in the hierarchy, so a window that is itself active under a hidden parent
    // counts as not shown.
    return w && w->UI && w->UI->activeInHierarchy();
}

bool kx_LobbyUI::isPopUpShown(std::string_view name) const {
    const Window* w = find(popUps, name);
    return w && w->UI && w->UI->activeInHierarchy();
}

void kx_LobbyUI::ShowJoinRefused(std::string_view reason) {
    set(JoinFailedText, reason);
    ShowPopUpWindow(JoinFailedPopUp);
}

void kx_LobbyUI::ShowConnectionError(std::string_view text) {
    set(ConnectionErrorText, text);
    // This window is reached by its own handle, not by name, so showing it leaves the other
    // windows as they are.
    show(ConnectionErrorWindow, true);
}

// [SECTION] room list
void kx_LobbyUI::UpdateCachedRoomList(const std::vector<net::RoomInfo>& rooms) {
    // The list is treated as a set of changes: a cached room that is not mentioned stays. A room
    // is kept only while it is open, visible and not removed; if any of these fails it is erased,
    // which does no harm when it was never cached.
    for (const auto& room : rooms) {
        if (room.isOpen && room.isVisible && !room.removedFromList)
            cachedRoomList.insert_or_assign(room.name, room);
        else
            cachedRoomList.erase(room.name);
    }
}

void kx_LobbyUI::SetRoomList(std::string_view leaveOut) {
    std::size_t used = 0;
    if (cachedRoomList.empty()) {
        set(RoomListLabel, kx_GameTexts::NoRoomsCreated);
    } else {
        set(RoomListLabel, "");
        for (const auto& [name, room] : cachedRoomList) {
            // Skipped without raising `used`, so the next room takes the slot and no gap shows in
            // the list.
            if (name == leaveOut) continue;
            // Existing entries are reused from the front. Null means either that there are more
            // rooms than entries so far or that the entry in this slot is gone; both cases make a
            // new one.
            kx_RoomInfo* entry = used < roomEntries.size() ? roomEntries[used].get() : nullptr;
            if (!entry) {
                engine::GameObject* made = engine::Instantiate(
                    RoomEntryPrefab, {}, {}, RoomListPanel ? &RoomListPanel->transform() : nullptr);
                entry = made ? made->GetComponent<kx_RoomInfo>() : nullptr;
                if (!entry) {
                    engine::Log::Error("The room entry template '" + RoomEntryPrefab +
                                       "' has no room entry");
                    // Later rooms would use the same template and fail the same way, so the loop
                    // stops here. Entries filled so far stay, and the loop at the end hides those
                    // left over.
                    break;
                }
                // A new entry takes the place of a dead one in its slot, or is appended when
                // `used` has reached the end, so slots below `used` stay filled in order.
                if (used < roomEntries.size())
                    roomEntries[used] = entry;
                else
                    roomEntries.emplace_back(entry);
            }
            if (!entry->gameObject().activeSelf()) entry->gameObject().SetActive(true);
            const std::string malformed = entry->GetInfo(room);
            // The insert succeeds only the first time a name is seen, so a room with a malformed
            // listing is reported once and not at each refresh. Thanks to the order of the test,
            // well-formed rooms are never recorded.
            if (!malformed.empty() && warnedRooms_.insert(name).second)
                engine::Log::Warning("The room '" + name + "' is listed without a readable '" +
                                     malformed + "'");
            ++used;
        }
    }
    // With five entries and three rooms shown, entries 3 and 4 are switched off and wait for a
    // longer list.
    for (std::size_t i = used; i < roomEntries.size(); ++i)
        if (auto* entry = roomEntries[i].get(); entry && entry->gameObject().activeSelf())
            entry->gameObject().SetActive(false);
    shownEntries = used;
}

void kx_LobbyUI::CheckRoomPassword(const net::RoomInfo& room) {
    // The lobby is given the room first, because the password typed later in OnEnterPassworld goes
    // to the lobby without naming a room.
    if (kx_Lobby* lobby = kx_Lobby::Instance()) lobby->CheckRoomPassword(room);
    // Clears what was typed for an earlier room, without setting off the field's change handlers.
    if (auto* field = RoomPasswordField.get()) field->SetTextWithoutNotify("");
    set(RoomPasswordLog, "");
    SetEnableWindow(RoomPasswordWindow, true);
}

// [SECTION] fields and selectors
void kx_LobbyUI::OnEnterPassworld(engine::ui::InputField* field) {
    kx_Lobby* lobby = kx_Lobby::Instance();
    if (!field || !lobby) return;
    set(RoomPasswordLog, "");
    lobby->SetRoomPassworld(field->text());
}

void kx_LobbyUI::EnterName(engine::ui::InputField* field) {
    kx_Lobby* lobby = kx_Lobby::Instance();
    kx_GameData* data = kx_GameData::Instance();
    // An empty name is dropped here and never reaches the name check.
    if (!field || !lobby || !data || field->text().empty()) return;
    switch (data->CheckPlayerName(field->text())) {
        case 2:
            field->setText("");
            break;
        case 1:
            // The name is only put aside, not yet set as the player's name: the player must first
            // get through the password window, whose text goes to the lobby's EnterPassword.
            lobby->CachePlayerName = field->text();
            if (auto* password = UserPasswordField.get()) password->SetTextWithoutNotify("");
            ChangeWindow(UserPasswordWindow);
            break;
        default:
            lobby->SetPlayerName(field->text());
            break;
    }
}

void kx_LobbyUI::EnterPassword(engine::ui::InputField* field) {
    kx_Lobby* lobby = kx_Lobby::Instance();
    if (!field || !lobby) return;
    // The field is emptied only when the lobby turns the password down, ready for another try.
    if (!lobby->EnterPassword(field->text())) field->setText("");
}

void kx_LobbyUI::ChangeServerCloud(int id) {
    if (kx_Lobby* lobby = kx_Lobby::Instance()) lobby->ChangeServerCloud(id);
}

void kx_LobbyUI::UpdateCoinsText() {
    auto* text = CoinsText.get();
    if (!text) return;
    const LoginUserInfo* user =
        kx_DataBase::IsUserLogged() ? kx_DataBase::LocalLoggedUser() : nullptr;
    // Without a signed-in user the whole coin label is hidden, so no old amount stays on screen.
    text->gameObject().SetActive(user != nullptr);
    if (user) set(CoinsText, std::to_string(user->Coins));
}

void kx_LobbyUI::LoadSettings() {
    kx_GameData* data = kx_GameData::Instance();
    if (data)
        if (auto* settings = data->RuntimeSettings()) settings->ApplySettings();
    ShowKickNotices();
    if (kx_Lobby* lobby = kx_Lobby::Instance()) {
        // Any non-empty stored value counts as "remember me"; its content is not looked at here.
        lobby->rememberMe = !engine::PlayerPrefs::GetString(PropertiesKeys::RememberMe).empty();
        // Set without notice, so loading the stored state does not act like a click by the player.
        if (auto* toggle = RememberMeToggle.get()) toggle->SetIsOnWithoutNotify(lobby->rememberMe);
    }
    if (data && kx_DataBase::IsUserLogged())
        if (const LoginUserInfo* user = kx_DataBase::LocalLoggedUser())
            data->VirtualCoins.UserCoins = user->Coins;
    SetRegionDropdown();
}

void kx_LobbyUI::ShowKickNotices() {
    // This mark lives in the stored preferences, while the two below are held by the network
    // object. Each is cleared right after its pop-up is asked for, so a later call does not repeat
    // it. The three tests are independent, so more than one pop-up can open.
    if (engine::PlayerPrefs::GetInt(PropertiesKeys::KickKey) == 1) {
        ShowPopUpWindow(KickedPopUp);
        engine::PlayerPrefs::SetInt(PropertiesKeys::KickKey, 0);
    }
    kx_NexoNetwork* facade = kx_NexoNetwork::Instance();
    if (facade && facade->hasPingKick) {
        ShowPopUpWindow(PingKickPopUp);
        facade->hasPingKick = false;
    }
    if (facade && facade->hasAFKKick()) {
        ShowPopUpWindow(AfkKickPopUp);
        facade->setHasAFKKick(false);
    }
}

void kx_LobbyUI::SetRegionDropdown() {
    auto* dropdown = RegionDropdown.get();
    kx_Lobby* lobby = kx_Lobby::Instance();
    if (!dropdown || !lobby) return;
    // The choice of region is shown only when the lobby uses the name server; otherwise the
    // dropdown is hidden and left unfilled.
    dropdown->gameObject().SetActive(lobby->ServerSettings.UseNameServer);
    if (!lobby->ServerSettings.UseNameServer) return;
    // Options are added only to an empty dropdown, so calling this again does not double the list.
    if (dropdown->options().empty()) dropdown->AddOptions(kx_ServerRegion::DropdownOptions());
    const std::string stored = engine::PlayerPrefs::GetString(PropertiesKeys::PreferredRegion,
                                                              enumName(lobby->DefaultServer));
    // With no stored preference the default server's name is used. Setting the value without
    // notice keeps this from being taken for a change of region by the player.
    dropdown->SetValueWithoutNotify(
        kx_ServerRegion::DropdownForStored(stored, lobby->DefaultServer));
    dropdown->RefreshShownValue();
}

// [SECTION] cover and loading screen
void kx_LobbyUI::FadeCover(bool fadeIn, float seconds) {
    auto* cover = Cover.get();
    if (!cover) return;
    const float to = fadeIn ? 1.0f : 0.0f;
    // The fade's callback can run after the cover is gone, so it holds a handle and checks it on
    // each step instead of keeping the raw pointer.
    engine::Handle<engine::ui::CanvasGroup> group(cover);
    // Input is blocked from the first moment of a fade in but given back only when a fade out
    // reaches 0: at alpha 0.3 on the way out, clicks are still held back.
    if (fadeIn) cover->blocksRaycasts = true;
    // Starts from the current alpha rather than from 0 or 1, so turning round halfway through a
    // fade causes no jump.
    engine::Fades::of(world()).value(this, "cover", cover->alpha, to, seconds, true,
                                     [group, fadeIn](float a) {
                                         if (auto* g = group.get()) {
                                             g->alpha = a;
                                             if (!fadeIn && a <= 0.0f) g->blocksRaycasts = false;
                                         }
                                     });
}

// Without a cover this gives 0, the same as a cover that has faded out fully.
float kx_LobbyUI::coverAlpha() const { return Cover ? Cover->alpha : 0.0f; }

void kx_LobbyUI::SetLoadingText(std::string_view text) { set(LoadingText, text); }
