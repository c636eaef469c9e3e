// One room-list entry: what it shows and its join button.
#include "lobby/kx_room_info.h"

#include <optional>

#include "core/kx_extensions.h"
#include "core/properties_keys.h"
#include "lobby/kx_lobby.h"
#include "lobby/lobby_texts.h"
#include "lobby/shown_name.h"
#include "platform/engine/format.h"

namespace Korvo::Runtime::UI {

namespace {

// A property of any other type gives the same nullopt as a missing one, so GetInfo shows "?" for
// both.
std::optional<int> intOf(const net::NetTable& props, std::string_view key) {
    const net::NetValue* v = net::find(props, key);
    if (!v || !(v->is<std::int32_t>() || v->is<std::int64_t>() || v->is<std::uint8_t>()))
        return std::nullopt;
    return v->asInt();
}

// The pointer leads into props, so it is good only while that table lives unchanged; null means
// missing or not a string.
const std::string* stringOf(const net::NetTable& props, std::string_view key) {
    const net::NetValue* v = net::find(props, key);
    return v ? v->get<std::string>() : nullptr;
}

void set(const engine::Handle<engine::ui::Text>& text, std::string_view value) {
    // Writes only on a difference, so refilling an entry with the same room leaves its texts
    // untouched.
    if (auto* t = text.get(); t && t->text() != value) t->setText(value);
}

void show(const engine::Handle<engine::GameObject>& object, bool shown) {
    if (auto* o = object.get(); o && o->activeSelf() != shown) o->SetActive(shown);
}

}  // namespace

void kx_RoomInfo::Awake() {
    // The button's listener holds a handle, not this, and looks the entry up on each click, so a
    // click that finds no entry does nothing.
    engine::Handle<kx_RoomInfo> self(this);
    if (auto* button = JoinButton.get())
        button->onClick.AddListener([self] {
            if (auto* entry = self.get()) entry->JoinRoom();
        });
}

std::string kx_RoomInfo::GetInfo(const net::RoomInfo& room) {
    // JoinRoom() passes this copy to the lobby, so the button joins the room that was last shown
    // here.
    cacheInfo = room;
    std::string malformed;
    auto note = [&](std::string_view key) {
        // Keeps the first key only: with both the map and the goal missing, the result names the
        // map's key, since it is checked earlier.
        if (malformed.empty()) malformed = key;
    };
    const net::NetTable& props = room.customProperties;
    const std::string unknown(kx_LobbyTexts::Unknown);

    set(RoomNameText, kx_ShownName::Plain(room.name));

    const std::string* map = stringOf(props, PropertiesKeys::CustomSceneName);
    if (!map) note(PropertiesKeys::CustomSceneName);
    set(MapNameText, map ? kx_ShownName::Plain(*map) : unknown);

    const std::string* modeName = stringOf(props, PropertiesKeys::GameModeKey);
    const GameModeSettings* settings = nullptr;
    // Kept apart from settings, because a mode can parse and still have no settings. Its name is
    // then shown as usual, but a goal of 50 reads "50 ?".
    bool knownMode = false;
    if (modeName)
        if (std::optional<GameMode> mode = parseEnum<GameMode>(*modeName)) {
            knownMode = true;
            settings = kx_Extensions::GetModeInfo(*mode);
        }
    if (!knownMode) note(PropertiesKeys::GameModeKey);
    set(GameModeText, knownMode ? kx_ShownName::Plain(*modeName) : unknown);

    set(PlayersText, engine::Format("{0}/{1}", room.playerCount, room.maxPlayers));

    const std::optional<int> goal = intOf(props, PropertiesKeys::RoomGoal);
    if (!goal) note(PropertiesKeys::RoomGoal);
    set(MaxKillText,
        goal ? engine::Format("{0} {1}", *goal, settings ? settings->GoalName : unknown) : unknown);

    const std::optional<int> ping = intOf(props, PropertiesKeys::MaxPing);
    if (!ping) note(PropertiesKeys::MaxPing);
    set(PingText, ping ? engine::Format("{0} ms", *ping) : unknown);

    // A maxPlayers of 0 never counts as full. With 8 of 8 players the join button gives way to the
    // full mark.
    const bool full = room.maxPlayers > 0 && room.playerCount >= room.maxPlayers;
    show(PrivateUI, room.hasPassword);
    if (auto* button = JoinButton.get())
        show(engine::Handle<engine::GameObject>(&button->gameObject()), !full);
    show(FullText, full);
    return malformed;
}

void kx_RoomInfo::JoinRoom() {
    if (kx_Lobby* lobby = kx_Lobby::Instance()) lobby->JoinListedRoom(cacheInfo);
}

}  // namespace Korvo::Runtime::UI
