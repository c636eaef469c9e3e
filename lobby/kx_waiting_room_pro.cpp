// The waiting room's team buttons and the master's room settings editor.
#include "lobby/kx_waiting_room_pro.h"

#include <algorithm>

#include "core/kx_extensions.h"
#include "core/kx_nexo_network.h"
#include "core/properties_keys.h"
#include "lobby/kx_lobby.h"
#include "lobby/kx_lobby_room_creator.h"
#include "lobby/kx_lobby_room_creator_ui.h"
#include "lobby/kx_waiting_room.h"
#include "lobby/lobby_texts.h"
#include "platform/engine/format.h"

namespace {

using engine::Handle;
using engine::ui::Dropdown;

// Refills a dropdown and selects an option in one go. The choice is clamped to the new list, so
// choice 5 with three options selects index 2, and an empty list gives 0. The value is set without
// notifying, so filling a selector from code does not run its change handler.
void setOptions(const Handle<Dropdown>& selector, const std::vector<std::string>& options,
                int choice) {
    Dropdown* d = selector.get();
    if (!d) return;
    d->ClearOptions();
    d->AddOptions(options);
    d->SetValueWithoutNotify(std::clamp(choice, 0, std::max(0, int(options.size()) - 1)));
    d->RefreshShownValue();
}

// Copies the option texts out of a dropdown; a missing one gives an empty list, which setOptions
// accepts.
std::vector<std::string> optionTexts(const Handle<Dropdown>& selector) {
    std::vector<std::string> out;
    if (const Dropdown* d = selector.get())
        for (const auto& o : d->options()) out.push_back(o.text);
    return out;
}

// A missing selector reads as 0, the first option, so callers need no null check of their own.
int valueOf(const Handle<Dropdown>& selector) { return selector ? selector->value() : 0; }

// Turns a stored value into a dropdown index. With 300, 600 and 900 on offer, 600 gives 1, while
// 700 is not found and gives 0, so an unlisted value shows as the first option.
template <class T>
int indexOf(const std::vector<T>& values, const T& wanted) {
    auto it = std::find(values.begin(), values.end(), wanted);
    return it == values.end() ? 0 : static_cast<int>(it - values.begin());
}

// Looks up a property of the current room. Null covers three cases alike: no client, no room, or a
// key the room does not have, so each caller picks its own default.
const net::NetValue* roomProperty(std::string_view key) {
    const net::Client* c = kx_NexoNetwork::NexoClient();
    const net::Room* room = c ? c->room() : nullptr;
    return room ? net::find(room->customProperties, key) : nullptr;
}

// In these modes there are no sides to switch between, so the team buttons stay hidden.
bool oneTeam(GameMode mode) { return mode == GameMode::FFA || mode == GameMode::GR; }

}  // namespace

void kx_WaitingRoomPro::Awake() { ClaimInstance(*this); }
void kx_WaitingRoomPro::OnDestroy() { ReleaseInstance(*this); }

// [SECTION] team buttons
void kx_WaitingRoomPro::UpdateTeamButtons() {
    // Works out both buttons from the current room, team and player counts, with no memory of the
    // last call, so it has to run again whenever one of those changes.
    const kx_WaitingRoom* waiting = kx_WaitingRoom::Instance();
    const net::Client* c = kx_NexoNetwork::NexoClient();
    const net::Room* room = c ? c->room() : nullptr;
    const net::Player* me = c ? c->localPlayer() : nullptr;
    bool teamMode = false;
    // A room without a mode property, or with one that does not parse, counts as a one-team mode
    // and offers no switch.
    if (const net::NetValue* v = roomProperty(PropertiesKeys::GameModeKey))
        teamMode = !oneTeam(parseEnum<GameMode>(v->asString()).value_or(GameMode::FFA));
    // A maxPlayers of 0 means no limit here, so such a room never counts as full.
    const bool full = room && room->maxPlayers > 0 && room->playerCount() >= room->maxPlayers;
    const Team mine = kx_Extensions::GetPlayerTeam(me);
    // Only the first two entries have a team behind them; further buttons are left untouched.
    for (std::size_t i = 0; i < changeTeamButtons.size() && i < 2; ++i) {
        engine::ui::Button* button = changeTeamButtons[i].get();
        if (!button) continue;
        const Team target = i == 0 ? Team::Team1 : Team::Team2;
        const Team other = i == 0 ? Team::Team2 : Team::Team1;
        // A button shows only to a player on the opposite side. A player with no team yet matches
        // neither side and sees neither button.
        const bool shown = waiting && teamMode && !full && mine == other;
        button->gameObject().SetActive(shown);
        if (shown)
            button->interactable = waiting->CountInTeam(target) <= waiting->CountInTeam(mine);
    }
}

// [SECTION] settings editor
void kx_WaitingRoomPro::UpdateSettingsButton() {
    const net::Client* c = kx_NexoNetwork::NexoClient();
    const bool master = c && c->isMasterClient();
    // The editor being open is read from the panel itself, so there is no separate flag to keep in
    // step.
    const bool editing = SettingsPanel && SettingsPanel->activeSelf();
    if (auto* button = RoomSettingsButton.get()) button->gameObject().SetActive(master && !editing);
    // A client that stops being master while editing loses the panel at once.
    if (!master && editing) CloseSettings();
}

// The mode selector's index is used directly as an index into the lobby's GameModes, so its
// options must be in that same order. The result points into the lobby's list and is null when
// there is no lobby or no modes.
const GameModeSettings* kx_WaitingRoomPro::chosenMode() const {
    const kx_Lobby* lobby = kx_Lobby::Instance();
    if (!lobby || lobby->GameModes.empty()) return nullptr;
    const int i = std::clamp(valueOf(gameModeSelector), 0, int(lobby->GameModes.size()) - 1);
    return &lobby->GameModes[static_cast<std::size_t>(i)];
}

// Loads the editor from the room in a fixed order: option lists, mode, the lists that depend on
// the mode, then the selections within those lists. Changing the order would select from lists
// that are not yet built.
void kx_WaitingRoomPro::OpenSettings() {
    const net::Client* c = kx_NexoNetwork::NexoClient();
    const kx_Lobby* lobby = kx_Lobby::Instance();
    if (!c || !c->isMasterClient() || !c->room() || !lobby) return;
    // The mode, ping and switch lists do not depend on the room's state, so they are copied from
    // the creation form once per room name and reused on later openings.
    if (lastRoom != c->room()->name) {
        lastRoom = c->room()->name;
        const kx_LobbyRoomCreatorUI* form = kx_LobbyRoomCreatorUI::Instance();
        if (form) {
            setOptions(gameModeSelector, optionTexts(form->GameModeSelector), 0);
            setOptions(pingSelector, optionTexts(form->MaxPingSelector), 0);
            setOptions(friendlyFireSelector, optionTexts(form->FriendlyFireSelector), 0);
            setOptions(botsActiveSelector, optionTexts(form->BotsActiveSelector), 0);
        }
    }
    // The room as it is now: its mode, map, ping limit and switches.
    int modeIndex = 0;
    // Modes are matched by enum name, the same form ConfirmSettings writes. With no match the
    // index stays 0.
    if (const net::NetValue* v = roomProperty(PropertiesKeys::GameModeKey))
        for (std::size_t i = 0; i < lobby->GameModes.size(); ++i)
            if (enumName(lobby->GameModes[i].gameMode) == v->asString()) modeIndex = int(i);
    // This must come before fillModeDependents, which reads the mode back from this selector
    // through chosenMode.
    if (auto* d = gameModeSelector.get()) d->SetValueWithoutNotify(modeIndex);
    if (const net::NetValue* v = roomProperty(PropertiesKeys::MaxPing))
        if (auto* d = pingSelector.get())
            d->SetValueWithoutNotify(indexOf(lobby->MaxPing, v->asInt()));
    // Option 1 stands for on in both switches, and ConfirmSettings reads them back the same way. A
    // missing property shows as off.
    if (auto* d = friendlyFireSelector.get())
        d->SetValueWithoutNotify(roomProperty(PropertiesKeys::RoomFriendlyFire) &&
                                         roomProperty(PropertiesKeys::RoomFriendlyFire)->asBool()
                                     ? 1
                                     : 0);
    if (auto* d = botsActiveSelector.get())
        d->SetValueWithoutNotify(roomProperty(PropertiesKeys::WithBotsKey) &&
                                         roomProperty(PropertiesKeys::WithBotsKey)->asBool()
                                     ? 1
                                     : 0);
    // Rebuilds sizes_ and maps_ for the room's mode; the searches below rely on them.
    fillModeDependents();
    // Select the room's current map, size, time and goal among what the mode offers.
    if (const net::NetValue* v = roomProperty(PropertiesKeys::SceneNameKey))
        for (std::size_t i = 0; i < maps_.size(); ++i)
            if (maps_[i].RealSceneName == v->asString())
                if (auto* d = mapSelector.get()) d->SetValueWithoutNotify(int(i));
    // If the room's size is not among those the mode offers, the first offered size is selected
    // instead.
    if (auto* d = maxPlayersSelector.get())
        d->SetValueWithoutNotify(indexOf(sizes_, int(c->room()->maxPlayers)));
    if (const GameModeSettings* mode = chosenMode()) {
        if (const net::NetValue* v = roomProperty(PropertiesKeys::TimeRoomKey))
            if (auto* d = timeLimitSelector.get())
                d->SetValueWithoutNotify(indexOf(mode->timeLimits, v->asInt()));
        if (const net::NetValue* v = roomProperty(PropertiesKeys::RoomGoal))
            if (auto* d = goalSelector.get())
                d->SetValueWithoutNotify(indexOf(mode->GameGoalsOptions, v->asInt()));
    }
    // The values above were set silently, so each selector is told to redraw the option it shows.
    for (auto* d : {mapSelector.get(), maxPlayersSelector.get(), timeLimitSelector.get(),
                    goalSelector.get(), gameModeSelector.get(), pingSelector.get(),
                    friendlyFireSelector.get(), botsActiveSelector.get()})
        if (d) d->RefreshShownValue();
    if (auto* panel = SettingsPanel.get()) panel->SetActive(true);
    if (auto* button = RoomSettingsButton.get()) button->gameObject().SetActive(false);
}

void kx_WaitingRoomPro::OnChangeMode(int) {
    // Indexes from the previous mode mean nothing in the new one, so these three go back to the
    // first option. They are reset before the refill because fillModeDependents keeps whatever
    // index it finds.
    for (auto* d : {goalSelector.get(), maxPlayersSelector.get(), timeLimitSelector.get()})
        if (d) d->SetValueWithoutNotify(0);
    fillModeDependents();
}

// The options that depend on the mode. Sizes below the players present and maps that do
// not list the mode are not offered.
void kx_WaitingRoomPro::fillModeDependents() {
    // Values and texts are built side by side, so a dropdown index is also the index into sizes_,
    // maps_ or the mode's own lists. ConfirmSettings depends on that match.
    const GameModeSettings* mode = chosenMode();
    const net::Client* c = kx_NexoNetwork::NexoClient();
    const int present = c && c->room() ? static_cast<int>(c->room()->playerCount()) : 0;
    sizes_.clear();
    maps_.clear();
    std::vector<std::string> sizeTexts, timeTexts, goalTexts, mapTexts;
    if (mode) {
        // With sizes 2, 4 and 8 and three players present, only 4 and 8 are kept, so index 0 then
        // means 4 and not 2.
        for (int size : mode->maxPlayers)
            if (size >= present) {
                sizes_.push_back(size);
                sizeTexts.push_back(std::to_string(size) +
                                    std::string(kx_LobbyTexts::SettingsPlayers));
            }
        // Limits are stored in seconds and shown in whole minutes: 600 reads as 10.
        for (int t : mode->timeLimits)
            timeTexts.push_back(engine::Format(kx_LobbyTexts::SettingsMinutes, t / 60));
        // A mode without goal choices still gets one entry, the bare goal name, so the selector is
        // not empty.
        if (mode->GameGoalsOptions.empty())
            goalTexts.push_back(mode->GoalName);
        else
            goalTexts = kx_Extensions::AsStringArray(mode->GameGoalsOptions, " " + mode->GoalName);
        maps_ = kx_LobbyRoomCreator::MapsFor(mode->gameMode);
        for (const auto& m : maps_) mapTexts.push_back(m.ShowName);
    }
    // Each selector keeps its index where the new list is long enough; index 3 over two options
    // becomes 1.
    setOptions(maxPlayersSelector, sizeTexts, valueOf(maxPlayersSelector));
    setOptions(timeLimitSelector, timeTexts, valueOf(timeLimitSelector));
    setOptions(goalSelector, goalTexts, valueOf(goalSelector));
    setOptions(mapSelector, mapTexts, valueOf(mapSelector));
    // Hiding the switch does not reset its value, which is why ConfirmSettings checks supportBots
    // again.
    if (auto* bots = botsActiveSelector.get())
        bots->gameObject().SetActive(mode && mode->supportBots);
    // Without a mode, a size, a map and a time limit there is nothing complete to send. Goals are
    // not required.
    if (auto* confirm = ConfirmButton.get())
        confirm->interactable =
            mode && !sizes_.empty() && !maps_.empty() && !mode->timeLimits.empty();
}

void kx_WaitingRoomPro::ConfirmSettings() {
    net::Client* c = kx_NexoNetwork::NexoClient();
    const kx_Lobby* lobby = kx_Lobby::Instance();
    const GameModeSettings* mode = chosenMode();
    // The role is checked again here, since the master may have changed after the panel was
    // opened.
    if (!c || !c->isMasterClient() || !c->room() || !lobby || !mode) return;
    auto size = kx_LobbyRoomCreator::Pick(sizes_, valueOf(maxPlayersSelector));
    auto time = kx_LobbyRoomCreator::Pick(mode->timeLimits, valueOf(timeLimitSelector));
    // Returning before anything is sent leaves the room unchanged and the panel open.
    if (!size || !time || maps_.empty()) return;
    const auto& map =
        maps_[static_cast<std::size_t>(std::clamp(valueOf(mapSelector), 0, int(maps_.size()) - 1))];
    // The player limit is set by its own call, not in the table below. The clamp keeps it within
    // one byte and away from 0, which UpdateTeamButtons takes as no limit.
    c->setRoomMaxPlayers(static_cast<std::uint8_t>(std::clamp(*size, 1, 255)));
    net::NetTable props{
        {std::string(PropertiesKeys::SceneNameKey), map.RealSceneName},
        // The map's display name goes with it, or the room would show the old map's name.
        {std::string(PropertiesKeys::CustomSceneName), map.ShowName},
        {std::string(PropertiesKeys::TimeRoomKey), *time},
        {std::string(PropertiesKeys::MaxPing),
         kx_LobbyRoomCreator::Pick(lobby->MaxPing, valueOf(pingSelector)).value_or(0)},
        {std::string(PropertiesKeys::RoomFriendlyFire), valueOf(friendlyFireSelector) == 1},
        {std::string(PropertiesKeys::WithBotsKey),
         mode->supportBots && valueOf(botsActiveSelector) == 1},
        {std::string(PropertiesKeys::RoomGoal), mode->GetGoalValue(valueOf(goalSelector))},
    };
    // The mode is sent only when it differs, so changing just the map or time does not list the
    // mode among the changed properties.
    const net::NetValue* current = roomProperty(PropertiesKeys::GameModeKey);
    const std::string modeName(enumName(mode->gameMode));
    if (!current || current->asString() != modeName)
        props.emplace(std::string(PropertiesKeys::GameModeKey), modeName);
    c->setRoomProperties(props);
    CloseSettings();
}

// Also serves a client that has just lost the master role: the panel closes, and the settings
// button returns only for a master who is still in a room.
void kx_WaitingRoomPro::CloseSettings() {
    if (auto* panel = SettingsPanel.get()) panel->SetActive(false);
    const net::Client* c = kx_NexoNetwork::NexoClient();
    if (auto* button = RoomSettingsButton.get())
        button->gameObject().SetActive(c && c->isMasterClient() && c->inRoom());
}
