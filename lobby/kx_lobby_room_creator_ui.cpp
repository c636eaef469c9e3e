// Filling and reading the room-creation form.
#include "lobby/kx_lobby_room_creator_ui.h"

#include <algorithm>
#include <cctype>

#include "core/kx_extensions.h"
#include "lobby/kx_lobby.h"
#include "lobby/kx_lobby_room_creator.h"
#include "lobby/lobby_texts.h"
#include "platform/engine/format.h"
#include "platform/engine/random.h"

namespace {

using engine::Handle;
using engine::ui::Dropdown;

// A selector the scene did not set, or that is gone, reads as 0, which the callers take as the
// first choice or as "off".
int valueOf(const Handle<Dropdown>& selector) {
    const Dropdown* d = selector.get();
    return d ? d->value() : 0;
}

// Replaces a selector's options, keeping its choice when it is still offered.
void setOptions(const Handle<Dropdown>& selector, const std::vector<std::string>& options) {
    Dropdown* d = selector.get();
    if (!d) return;
    // Taken before the options are cleared, so the choice survives whatever clearing does to it.
    // It is kept by position, not by text.
    const int keep = d->value();
    d->ClearOptions();
    d->AddOptions(options);
    // With position 3 kept and two new options the result is 1; with no options the inner max
    // turns -1 into 0, so the clamp's bounds stay in order. Setting it without notice keeps a
    // refill from running the change handlers.
    d->SetValueWithoutNotify(std::clamp(keep, 0, std::max(0, int(options.size()) - 1)));
    d->RefreshShownValue();
}

void resetChoice(const Handle<Dropdown>& selector) {
    if (Dropdown* d = selector.get()) d->SetValueWithoutNotify(0);
}

std::string upper(std::string text) {
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char can hold for bytes above 127. The text is handled byte by byte, so multi-byte
    // letters are not converted as letters.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

void kx_LobbyRoomCreatorUI::Awake() { ClaimInstance(*this); }
void kx_LobbyRoomCreatorUI::OnDestroy() { ReleaseInstance(*this); }

// [SECTION] values
int kx_LobbyRoomCreatorUI::Map() const { return valueOf(MapSettingsSelector); }
int kx_LobbyRoomCreatorUI::GameMode() const { return valueOf(GameModeSelector); }
int kx_LobbyRoomCreatorUI::MaxPlayer() const { return valueOf(MaxPlayersSelector); }
int kx_LobbyRoomCreatorUI::Goal() const { return valueOf(GameGoalSelector); }
int kx_LobbyRoomCreatorUI::TimeLimit() const { return valueOf(TimeLimitSelector); }
int kx_LobbyRoomCreatorUI::MaxPing() const { return valueOf(MaxPingSelector); }
// Position 1 means on for the yes/no selectors; position 0 or a missing selector means off.
bool kx_LobbyRoomCreatorUI::FriendlyFire() const { return valueOf(FriendlyFireSelector) == 1; }
bool kx_LobbyRoomCreatorUI::BotsActive() const { return valueOf(BotsActiveSelector) == 1; }
bool kx_LobbyRoomCreatorUI::AutoTeamSelection() const {
    return valueOf(TeamSelectionSelector) == 1;
}
RoundStyle kx_LobbyRoomCreatorUI::GamePerRound() const {
    return valueOf(PerRoundSelector) == 1 ? RoundStyle::Rounds : RoundStyle::OneMacht;
}
std::string kx_LobbyRoomCreatorUI::RoomName() const {
    return roomInputField ? roomInputField->text() : std::string();
}
std::string kx_LobbyRoomCreatorUI::RoomPassword() const {
    return roomPasswordInputField ? roomPasswordInputField->text() : std::string();
}

// [SECTION] filling
void kx_LobbyRoomCreatorUI::SetupSelectors() {
    // Done before any selector is filled, because the size and time labels are built from these
    // two words.
    for (std::size_t i = 0; i < endPoints.size(); ++i)
        endPoints[i] = kx_Extensions::Localized(endPoints[i], i == 0 ? "player" : "minute");
    const kx_LobbyRoomCreator* creator = kx_LobbyRoomCreator::Instance();
    // Stored as well as shown: if the player empties the name field, BuildRoomInfo falls back to
    // this same generated name.
    defaultRoomName = engine::Format("{0} {1}", creator ? creator->defaultRoomPrefix : "Room",
                                     engine::Random::Range(10, 9999));
    if (auto* field = roomInputField.get()) field->setText(defaultRoomName);

    std::vector<std::string> modes;
    if (const kx_Lobby* lobby = kx_Lobby::Instance()) {
        for (const auto& m : lobby->GameModes)
            modes.push_back(kx_Extensions::Localized(m.ModeName, enumName(m.gameMode)));
        setOptions(MaxPingSelector, kx_Extensions::AsStringArray(lobby->MaxPing, " ms"));
    }
    // The mode selector must be filled before the steps below, since the map list and the mode's
    // sizes, times and goals are all looked up through its value.
    setOptions(GameModeSelector, modes);
    fillMaps();
    SetupGameModeDependentsSelectors();
    // Filling the selectors sends no change notice, so the preview has to be brought up to date by
    // hand.
    OnChangeMap(Map());
}

void kx_LobbyRoomCreatorUI::fillMaps() {
    std::vector<std::string> names;
    // Names are added in MapList's order, which lets Map() use the selector's position directly as
    // an index.
    if (const kx_LobbyRoomCreator* creator = kx_LobbyRoomCreator::Instance())
        for (const auto& map : creator->MapList()) names.push_back(map.ShowName);
    setOptions(MapSettingsSelector, names);
}

void kx_LobbyRoomCreatorUI::SetupGameModeDependentsSelectors() {
    const kx_LobbyRoomCreator* creator = kx_LobbyRoomCreator::Instance();
    const GameModeSettings* mode = creator ? creator->GameModeInfo() : nullptr;
    const std::string players = endPoints.size() > 0 ? endPoints[0] : "Players";
    const std::string minute = endPoints.size() > 1 ? endPoints[1] : "Minute";
    std::vector<std::string> sizes, times, goals;
    if (mode) {
        sizes = kx_Extensions::AsStringArray(mode->maxPlayers, " " + players);
        // The limits are in seconds and the labels in whole minutes: 300 shows as 5, and 90 would
        // show as 1 because the division drops the remainder.
        for (int t : mode->timeLimits) times.push_back(engine::Format("{0} {1}", t / 60, minute));
        // A mode without goal options still gets one entry, its bare goal name, so the selector is
        // not left blank.
        if (mode->GameGoalsOptions.empty())
            goals.push_back(mode->GoalName);
        else
            goals = kx_Extensions::AsStringArray(mode->GameGoalsOptions, " " + mode->GoalName);
    }
    // Without a mode the three lists are still empty here, which clears the options of an earlier
    // fill.
    setOptions(MaxPlayersSelector, sizes);
    setOptions(TimeLimitSelector, times);
    setOptions(GameGoalSelector, goals);
    if (auto* bots = BotsActiveSelector.get())
        bots->gameObject().SetActive(mode && mode->supportBots);
    refreshCreatable();
}

void kx_LobbyRoomCreatorUI::OnChangeGameMode(int /*id*/) {
    // Reset before the refill, since setOptions would otherwise carry the old mode's position over
    // to the new lists: position 2 of the old sizes would pick the third new size. The map
    // selector is not reset and keeps its position as far as the new map list reaches.
    resetChoice(GameGoalSelector);
    resetChoice(MaxPlayersSelector);
    resetChoice(TimeLimitSelector);
    fillMaps();
    SetupGameModeDependentsSelectors();
    OnChangeMap(Map());
}

void kx_LobbyRoomCreatorUI::OnChangeMap(int /*id*/) {
    const kx_LobbyRoomCreator* creator = kx_LobbyRoomCreator::Instance();
    if (!creator) return;
    // The handler's argument is ignored and the map is read from the selector instead, so the
    // calls made after a refill and those from the widget give the same result. With no map,
    // picture and name are blanked.
    auto map = creator->Map();
    if (auto* image = roomPreview.MapPreview.get()) image->sprite = map ? map->Preview : "";
    if (auto* text = roomPreview.MapNameText.get()) text->setText(map ? upper(map->ShowName) : "");
}

void kx_LobbyRoomCreatorUI::OnChangeRoomPrivate(bool toPrivate) {
    // Emptying the field is what makes the room public, because IsPrivate looks only at the
    // password text. Switching to private changes nothing here until a password is typed.
    if (!toPrivate)
        if (auto* field = roomPasswordInputField.get()) field->setText("");
}

// Nothing to choose in a list the room needs (no mode, no map for the mode, no size or
// time) leaves the create button unusable and says why.
void kx_LobbyRoomCreatorUI::refreshCreatable() {
    const kx_Lobby* lobby = kx_Lobby::Instance();
    const kx_LobbyRoomCreator* creator = kx_LobbyRoomCreator::Instance();
    const GameModeSettings* mode = creator ? creator->GameModeInfo() : nullptr;
    // The first reason that applies wins, from the widest to the narrowest. This check also guards
    // the branches below: a non-null mode implies a creator, so both can be used there without
    // further tests.
    if (!lobby || lobby->GameModes.empty() || !mode)
        cannotCreate_ = kx_LobbyTexts::NoGameModes;
    else if (creator->MapList().empty())
        cannotCreate_ = kx_LobbyTexts::NoMapsForMode;
    else if (mode->maxPlayers.empty())
        cannotCreate_ = kx_LobbyTexts::NoRoomSizes;
    else if (mode->timeLimits.empty())
        cannotCreate_ = kx_LobbyTexts::NoTimeLimits;
    else
        cannotCreate_.clear();
    // The reason text doubles as the flag: empty means the room can be created, and the button and
    // the notice both follow it.
    if (auto* button = CreateButton.get()) button->interactable = cannotCreate_.empty();
    if (auto* notice = NoticeText.get()) notice->setText(cannotCreate_);
}
