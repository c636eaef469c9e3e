// The lobby controller: start-up, connection and region, the player name, the room list,
// joining, random matchmaking, room creation, sign-out and the move to the map.
//
// [SECTION] life cycle        [SECTION] connection and region   [SECTION] player name
// [SECTION] room list and joining   [SECTION] creating   [SECTION] service callbacks
// [SECTION] other operations
#include "lobby/kx_lobby.h"

#include <algorithm>

#include "account/kx_data_base.h"
#include "account/kx_veyra_data_base.h"
#include "core/kx_game_data.h"
#include "core/kx_game_texts.h"
#include "core/kx_nexo_network.h"
#include "core/properties_keys.h"
#include "lobby/kx_lobby_room_creator.h"
#include "lobby/kx_lobby_room_creator_ui.h"
#include "lobby/kx_lobby_ui.h"
#include "lobby/kx_room_voice.h"
#include "lobby/lobby_texts.h"
#include "lobby/room_setup.h"
#include "lobby/server_region.h"
#include "lobby/shown_name.h"
#include "platform/connections/connection_provider.h"
#include "platform/engine/camera.h"
#include "platform/engine/format.h"
#include "platform/engine/log.h"
#include "platform/engine/prefs.h"
#include "platform/engine/random.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/engine/world.h"
#include "platform/net/views/network_service.h"

namespace {

// Works on its own copy and joins the pieces without a space: "Ab\r\nCd" becomes "AbCd".
std::string withoutLineBreaks(std::string name) {
    std::erase_if(name, [](char c) { return c == '\n' || c == '\r'; });
    return name;
}

// Gives nothing both for a missing key and for a value of another type, so a caller can't tell the
// two apart. Only the three integer types tested here are read.
std::optional<int> intProperty(const net::NetTable& props, std::string_view key) {
    const net::NetValue* v = net::find(props, key);
    if (!v || !(v->is<std::int32_t>() || v->is<std::int64_t>() || v->is<std::uint8_t>()))
        return std::nullopt;
    return v->asInt();
}

// A maxPlayers of 0 means no limit, so such a room is not full. Otherwise 8 players of 8 is full
// and 7 of 8 is not.
bool isFull(const net::RoomInfo& room) {
    return room.maxPlayers > 0 && room.playerCount >= room.maxPlayers;
}

}  // namespace

// [SECTION] life cycle
void kx_Lobby::Awake() { ClaimInstance(*this); }

void kx_Lobby::OnEnable() { listening_.start(*this); }

void kx_Lobby::OnDisable() { listening_.stop(); }

// Listening is stopped before the instance is given up, so the order here mirrors Awake and
// OnEnable in reverse.
void kx_Lobby::OnDestroy() {
    OnDisable();
    ReleaseInstance(*this);
}

void kx_Lobby::Start() {
    // Without an account data base, and with the login scene forced, the lobby hands over to that
    // scene and does none of the start-up below.
    if (!kx_DataBase::Instance() && kx_VeyraDataBase::Instance().ForceLoginScene) {
        engine::SceneManagement::LoadScene("Login");
        return;
    }
    // Coming back from a match, the message queue may still be paused by moveToMap. It has to run
    // again here or the callbacks that lead back into the lobby would not arrive.
    if (net::Client* c = client()) {
        c->setOfflineMode(false);
        c->setMessageQueueRunning(true);
    }
    if (!kx_NexoNetwork::Instance() && kx_GameData::isDataCached()) kx_GameData::Instance();
    kx_RoomVoice::Ensure(world());
    engine::Cursor::setLockState(engine::CursorLockMode::None);
    engine::Cursor::setVisible(true);
    StartCoroutine(fadeIn());
    PlayMusic(true);
    // Modes and settings need the game data. When it is already cached they are built here;
    // otherwise fadeIn builds them after its load, so a change to this step usually belongs in
    // both places.
    if (kx_GameData::isDataCached()) {
        BuildGameModes();
        if (kx_LobbyUI* ui = kx_LobbyUI::Instance()) ui->LoadSettings();
    }
}

// Start-up in sequence: show the loading screen, load the game data if it is not cached, wait half
// a second, lift the cover, let the loading screen fade by itself, then settle the player name.
// GetPlayerName is what leads on to the connection.
engine::Routine kx_Lobby::fadeIn() {
    kx_LobbyUI* ui = kx_LobbyUI::Instance();
    if (ui) ui->SetLoadingText(kx_GameTexts::LoadingLocalContent);
    // One loading routine runs at a time. Without the stop, an earlier auto-hiding one could
    // finish later and switch off the screen this one has just shown.
    StopCoroutine(loadingRoutine_);
    loadingRoutine_ = StartCoroutine(ShowLoadingScreen(false, 0));
    if (!kx_GameData::isDataCached()) {
        co_await kx_GameData::AsyncLoadData();
        co_await engine::NextFrame{};
        kx_GameData::Instance();  // makes the network facade, now that the data is there
        BuildGameModes();
        // The UI is looked up again after each wait, since the pointer taken before the coroutine
        // was suspended may no longer be valid.
        if ((ui = kx_LobbyUI::Instance())) ui->LoadSettings();
    }
    co_await engine::WaitForSeconds{0.5f};
    if ((ui = kx_LobbyUI::Instance())) ui->FadeCover(false, 1.0f);
    StopCoroutine(loadingRoutine_);
    loadingRoutine_ = StartCoroutine(ShowLoadingScreen(true, 2.0f));
    // Does not wait for the loading screen to fade. If this leads to ConnectNexo, that stops the
    // fading routine and shows the screen again with its own text.
    GetPlayerName();
}

// Clears first, so a second call does not double the modes. Without game data the list stays
// empty, and CreateRandomPublicRoom then finds no mode to use.
void kx_Lobby::BuildGameModes() {
    GameModes.clear();
    if (const kx_GameData* data = kx_GameData::Instance())
        for (const auto& mode : data->gameModes)
            if (mode.isEnabled) GameModes.push_back(mode);
}

net::Client* kx_Lobby::client() const { return kx_NexoNetwork::NexoClient(); }

// Without a client the ping counts as 0, which passes a positive room limit.
int kx_Lobby::localPing() const {
    const net::Client* c = client();
    return c ? c->ping() : 0;
}

// The isPlaying tests make repeated calls harmless to the track: start-up, joining the lobby and
// restoreLobby can each ask for music without starting it from the beginning.
void kx_Lobby::PlayMusic(bool on) {
    engine::AudioSource* music = BackgroundMusic.get();
    if (!music) return;
    if (on && !music->isPlaying())
        music->Play();
    else if (!on && music->isPlaying())
        music->Stop();
}

// [SECTION] connection and region
// The World's connections give the room client: a fresh one for each connection, so the
// room ticket the account holds now goes with it.
void kx_Lobby::ConnectNexo() {
    net::Client* c = client();
    // A connection that is up or on its way is left alone, so callers need not test for it.
    if (c && (c->isConnected() || c->state() == net::ClientState::Connecting)) return;
    // The previous client's settings are the starting point, so what it was set up with carries
    // over; only the names and the version are replaced below.
    net::ClientSettings settings = c ? c->settings() : net::ClientSettings{};
    // The name serves as both nickname and user id, so playerName has to be set through
    // applyNickname before connecting.
    settings.nickname = playerName;
    settings.userId = playerName;
    if (const kx_GameData* data = kx_GameData::Instance()) settings.appVersion = data->GameVersion;
    c = &connections::ConnectionProvider::Of(world()).room(std::move(settings));
    // Nothing in this class sets PendingRegion back to -1, so once a region has been chosen later
    // connections go there too, as long as the name server is in use.
    if (PendingRegion == -1 || !ServerSettings.UseNameServer) {
        c->connect();
    } else {
        // Has to be set before the call: with it false, ChangeServerCloud would only note the
        // region and return without connecting.
        FirstConnectionMade = true;
        ChangeServerCloud(PendingRegion);
    }
    if (kx_LobbyUI* ui = kx_LobbyUI::Instance())
        ui->SetLoadingText(kx_LobbyTexts::ConnectingToServer);
    StopCoroutine(loadingRoutine_);
    // Shown without auto-hide, so it stays up until onJoinedLobby replaces this routine with a
    // fading one.
    loadingRoutine_ = StartCoroutine(ShowLoadingScreen(false, 2.0f));
}

void kx_Lobby::ReconnectServices() {
    net::Client* c = client();
    if (!c || !c->isConnected()) {
        ConnectNexo();
        return;
    }
    // Set before disconnecting, because onDisconnected reads it to tell this case from a plain
    // disconnect; it then clears the flag and calls ConnectNexo.
    reconnecting_ = true;
    Disconect();
}

// Has three outcomes. Before the first connection the choice is only stored for ConnectNexo.
// Without a live connection it connects to the region at once. With one it disconnects first and
// is called a second time from onDisconnected. Choosing index 2 while connected sets PendingRegion
// to 2, drops the connection after 0.2 seconds, and the second call with 2 then connects.
void kx_Lobby::ChangeServerCloud(int id) {
    net::Client* c = client();
    if (!c) return;
    if (!c->isConnected() || !FirstConnectionMade) {
        if (ServerSettings.AppId.empty()) {
            engine::Log::Warning(
                "Need your AppId for change server, please add it in NexoServerSettings");
            return;
        }
        if (!FirstConnectionMade) {
            PendingRegion = id;
            serverchangeRequested = true;
            return;
        }
        // The change is now under way, so a later disconnect must not be taken for a pending
        // region change.
        serverchangeRequested = false;
        // The region's enum name is the token the service is given, and the same text is stored as
        // the preferred region. Renaming an enum value therefore changes both.
        const std::string token(enumName(kx_ServerRegion::FromDropdown(id)));
        c->connectToRegion(token);
        engine::PlayerPrefs::SetString(PropertiesKeys::PreferredRegion, token);
        return;
    }
    serverchangeRequested = true;
    if (kx_LobbyUI* ui = kx_LobbyUI::Instance())
        ui->SetLoadingText(kx_GameTexts::ConnectingToGameServer);
    StopCoroutine(loadingRoutine_);
    loadingRoutine_ = StartCoroutine(ShowLoadingScreen(false, 2.0f));
    // Must be stored before the delayed disconnect runs, since onDisconnected takes the region
    // from here.
    PendingRegion = id;
    Invoke(
        "DelayDisconnect", [this] { DelayDisconnect(); }, 0.2f);
}

// The chat is closed even when there is no client. Offline play has no connection to drop, so
// leaving it means switching the mode off.
void kx_Lobby::Disconect() {
    SetLobbyChat(false);
    net::Client* c = client();
    if (!c) return;
    if (c->offlineMode())
        c->setOfflineMode(false);
    else
        c->disconnect();
}

void kx_Lobby::DelayDisconnect() {
    SetLobbyChat(false);
    if (net::Client* c = client()) c->disconnect();
}

// [SECTION] player name
void kx_Lobby::applyNickname(const std::string& name) {
    // Keeps the stored name, the client's nickname and the label in step. Without a client the
    // name is still kept, and ConnectNexo puts it into the settings of the next one. Only the
    // label gets the plain form; the service gets the name as it is.
    playerName = name;
    if (net::Client* c = client()) c->setNickname(name);
    if (kx_LobbyUI* ui = kx_LobbyUI::Instance())
        if (auto* text = ui->PlayerNameText.get()) text->setText(kx_ShownName::Plain(name));
}

// Looks for a name in order: the client's nickname, kept from earlier in this session, then the
// logged-in account, then a remembered or guest name. The first two go straight on to the main
// menu; the last may stop at a window and wait for the player.
void kx_Lobby::GetPlayerName() {
    kx_LobbyUI* ui = kx_LobbyUI::Instance();
    net::Client* c = client();
    const LoginUserInfo* user =
        kx_DataBase::IsUserLogged() ? kx_DataBase::LocalLoggedUser() : nullptr;
    if (c && !c->nickname().empty()) {
        if (ui) ui->UpdateCoinsText();
        if (user && c->isConnected() && user->NickName != c->nickname()) {
            // The account's name changed (with a fresh ticket): the services hear it anew.
            applyNickname(user->NickName);
            ReconnectServices();
            return;
        }
        applyNickname(c->nickname());
        GoToMainMenu();
        return;
    }
    if (user) {
        applyNickname(user->NickName);
        if (ui) ui->UpdateCoinsText();
        GoToMainMenu();
        return;
    }
    GeneratePlayerName();
}

// A remembered name wins over everything else here. If none is stored, rememberMe is switched off,
// so the name confirmed next is not stored under that key unless the player asks for it again.
void kx_Lobby::GeneratePlayerName() {
    if (rememberMe) {
        const std::string remembered = engine::PlayerPrefs::GetString(PropertiesKeys::RememberMe);
        if (!remembered.empty()) {
            useUntypedName(remembered);
            return;
        }
        rememberMe = false;
    }
    kx_GameData* data = kx_GameData::Instance();
    const std::string format = data ? data->guestNameFormat : "Guest {0}";
    const std::string generated = engine::Format(format, engine::Random::Range(1, 9999));
    std::string name = generated;
    // The stored name replaces the generated one only when the game data allows it and the key
    // exists; otherwise the player is offered something like "Guest 57".
    if (data && data->RememberPlayerName && engine::PlayerPrefs::HasKey(PropertiesKeys::PlayerName))
        name = engine::PlayerPrefs::GetString(PropertiesKeys::PlayerName, generated);
    kx_LobbyUI* ui = kx_LobbyUI::Instance();
    if (ui)
        if (auto* field = ui->NameField.get()) field->SetTextWithoutNotify(name);
    // The proposed name is applied at once, before the player confirms it. SetPlayerName
    // overwrites it later and is what moves on to the main menu.
    applyNickname(name);
    if (ui) ui->ChangeWindow(kx_LobbyUI::PlayerNameWindow);
}

// A remembered name passes the same check as a typed one: a staff name still needs its
// password, and a name that is not allowed is not used.
void kx_Lobby::useUntypedName(const std::string& name) {
    kx_GameData* data = kx_GameData::Instance();
    kx_LobbyUI* ui = kx_LobbyUI::Instance();
    // 0 means the name can be used as it is, 1 that it needs a password; any other result empties
    // the field and asks for another name.
    const int check = data ? data->CheckPlayerName(name) : 0;
    if (check == 0) {
        playerName = withoutLineBreaks(name);
        applyNickname(playerName);
        GoToMainMenu();
        return;
    }
    if (check == 1) {
        // EnterPassword receives only the password and takes the name from here, so it must be set
        // before the window opens.
        CachePlayerName = name;
        if (ui) {
            if (auto* field = ui->NameField.get()) field->SetTextWithoutNotify(name);
            if (auto* field = ui->UserPasswordField.get()) field->SetTextWithoutNotify("");
            ui->ChangeWindow(kx_LobbyUI::UserPasswordWindow);
        }
        return;
    }
    if (ui) {
        if (auto* field = ui->NameField.get()) field->SetTextWithoutNotify("");
        ui->ChangeWindow(kx_LobbyUI::PlayerNameWindow);
    }
}

// The name goes on in its cut form without line breaks, while CachePlayerName keeps it as typed.
// It is stored under PlayerName for GeneratePlayerName to offer next time, and also under
// RememberMe when the player wants to skip the name window.
void kx_Lobby::SetPlayerName(const std::string& name) {
    CachePlayerName = name;
    playerName = withoutLineBreaks(kx_ShownName::Cut(name));
    engine::PlayerPrefs::SetString(PropertiesKeys::PlayerName, playerName);
    applyNickname(playerName);
    if (rememberMe) engine::PlayerPrefs::SetString(PropertiesKeys::RememberMe, playerName);
    GoToMainMenu();
}

// The name checked is CachePlayerName, so that must be set beforehand. On false nothing has
// changed, and the caller can let the player try again.
bool kx_Lobby::EnterPassword(const std::string& password) {
    kx_GameData* data = kx_GameData::Instance();
    if (!data || !data->CheckPasswordUse(CachePlayerName, password)) return false;
    playerName = withoutLineBreaks(CachePlayerName);
    applyNickname(playerName);
    // Only the name is remembered, not the password: at the next start useUntypedName checks the
    // name again.
    if (rememberMe) engine::PlayerPrefs::SetString(PropertiesKeys::RememberMe, playerName);
    GoToMainMenu();
    return true;
}

// Takes whichever step the connection still needs, and the service callbacks do the rest:
// ConnectNexo leads to onConnectedToMaster, that to joinLobby, and onJoinedLobby shows the home
// window. While connecting or inside a room it does nothing, as a callback will follow.
void kx_Lobby::GoToMainMenu() {
    net::Client* c = client();
    if (!c) {
        ConnectNexo();
        return;
    }
    if (c->isConnected() && c->inLobby()) {
        // Keeps a repeated call from throwing the player back to the home window. The flag is
        // cleared when the connection is lost for a reason other than our own disconnect.
        if (!alreadyLoadHome) {
            alreadyLoadHome = true;
            if (kx_LobbyUI* ui = kx_LobbyUI::Instance()) ui->Home();
        }
        SetLobbyChat(true);
    } else if (c->isConnectedAndReady() && !c->inRoom()) {
        c->joinLobby();
    } else if (!c->isConnected()) {
        ConnectNexo();
    }
}

// [SECTION] room list and joining
void kx_Lobby::ServerList(const std::vector<net::RoomInfo>& rooms) {
    kx_LobbyUI* ui = kx_LobbyUI::Instance();
    if (!ui) return;
    ui->UpdateCachedRoomList(rooms);
    ui->SetRoomList(justCreatedRoomName);
}

// Only remembers a copy of the room; SetRoomPassworld does the checks and the join once the
// password is typed.
void kx_Lobby::CheckRoomPassword(const net::RoomInfo& room) { checkingRoom = room; }

void kx_Lobby::JoinListedRoom(const net::RoomInfo& room) {
    kx_LobbyUI* ui = kx_LobbyUI::Instance();
    if (!ui) return;
    // A room without the property has no limit. The limit itself is already too high: with 100, a
    // ping of 99 joins and a ping of 100 is refused.
    if (auto maxPing = intProperty(room.customProperties, PropertiesKeys::MaxPing);
        maxPing && localPing() >= *maxPing) {
        ui->ShowPopUpWindow(kx_LobbyUI::MaxRoomPingPopUp);
        return;
    }
    // Comes before the full check on purpose of order: a private room is checked for space in
    // SetRoomPassworld, after the password is typed, when the count is fresher.
    if (room.hasPassword) {
        ui->CheckRoomPassword(room);
        return;
    }
    if (isFull(room)) {
        ui->ShowPopUpWindow(kx_LobbyUI::RoomFullPopUp);
        return;
    }
    joinAsked(room.name, {});
}

// True means the join was asked for, not that it succeeded. A wrong password is reported later
// through onJoinRoomFailed, which opens the password window again.
bool kx_Lobby::SetRoomPassworld(const std::string& pass) {
    if (!checkingRoom) {
        engine::Log::Info("Checking room is not assigned more!");
        return false;
    }
    kx_LobbyUI* ui = kx_LobbyUI::Instance();
    // The room may have filled while the password was being typed, so the copy is refreshed before
    // the checks. A room that is not in the list keeps the copy it had.
    if (net::Client* c = client())
        if (auto it = c->roomList().find(checkingRoom->name); it != c->roomList().end())
            checkingRoom = it->second;  // the latest the list says about it
    if (isFull(*checkingRoom)) {
        if (ui) ui->ShowPopUpWindow(kx_LobbyUI::RoomFullPopUp);
        return false;
    }
    if (auto maxPing = intProperty(checkingRoom->customProperties, PropertiesKeys::MaxPing);
        maxPing && localPing() >= *maxPing) {
        if (ui) ui->ShowPopUpWindow(kx_LobbyUI::MaxRoomPingPopUp);
        return false;
    }
    joinAsked(checkingRoom->name, pass);
    return true;
}

// A listed room goes through the checks of JoinListedRoom; an empty name is ignored.
void kx_Lobby::JoinRoomByName(const std::string& roomName) {
    if (roomName.empty()) return;
    if (net::Client* c = client())
        if (auto it = c->roomList().find(roomName); it != c->roomList().end()) {
            JoinListedRoom(it->second);
            return;
        }
    // A room the list does not show (hidden, or not yet listed): the service checks the
    // password and a private room answers with its own refusal, which asks for it.
    joinAsked(roomName, {});
}

void kx_Lobby::joinAsked(const std::string& roomName, const std::string& password) {
    net::Client* c = client();
    if (!c) return;
    // Both fields are set before the request goes out, because onJoinRoomFailed uses them to name
    // the room and to tell whether a password had been sent.
    joiningRoom_ = roomName;
    joiningPrivate_ = !password.empty();
    if (kx_LobbyUI* ui = kx_LobbyUI::Instance()) ui->FadeCover(true, 1.0f);
    PlayMusic(false);
    // When the request can't be made, the cover and the music are put back here rather than in a
    // callback.
    if (!c->joinRoom(roomName, password)) restoreLobby(kx_LobbyTexts::RoomMissing);
}

void kx_Lobby::AutoMatch() {
    // The flag stays set until seekMatch ends, so pressing again during the wait does not start a
    // second search and a second join.
    if (isSeekingMatch) return;
    isSeekingMatch = true;
    StartCoroutine(seekMatch());
}

// Random matchmaking picks among the listed rooms one that is public, open, not full and
// whose ping limit is above the local ping, so a private room is never joined at random.
engine::Routine kx_Lobby::seekMatch() {
    kx_LobbyUI* ui = kx_LobbyUI::Instance();
    if (ui && ui->SeekingPanel) ui->SeekingPanel->SetActive(true);
    co_await engine::WaitForSeconds{SeekingTime};
    // Holds pointers into the client's room list. They are used before the coroutine suspends
    // again; a wait added between collecting and choosing could leave them dangling.
    std::vector<const net::RoomInfo*> candidates;
    // The connection may have gone during the wait. Then nothing is joined or created and only the
    // panel is closed.
    if (net::Client* c = client(); c && c->inLobby()) {
        const int ping = localPing();
        for (const auto& [name, room] : c->roomList()) {
            // Stricter than JoinListedRoom: a room that states no limit is passed over here. With
            // a ping of 100, a limit of 100 is skipped and one of 200 is taken.
            auto maxPing = intProperty(room.customProperties, PropertiesKeys::MaxPing);
            if (room.isOpen && room.isVisible && !room.removedFromList && !room.hasPassword &&
                !isFull(room) && maxPing && *maxPing > ping)
                candidates.push_back(&room);
        }
        if (candidates.empty()) {
            CreateRandomPublicRoom();
        } else {
            // Relies on the upper bound of Range being exclusive: with 3 candidates the index has
            // to be 0, 1 or 2.
            const auto& chosen = *candidates[static_cast<std::size_t>(
                engine::Random::Range(0, static_cast<int>(candidates.size())))];
            // Set before the join, so that a refusal makes onJoinRoomFailed create a room instead
            // of showing an error.
            randomJoin_ = true;
            joinAsked(chosen.name, {});
        }
    }
    isSeekingMatch = false;
    if ((ui = kx_LobbyUI::Instance()) && ui->SeekingPanel) ui->SeekingPanel->SetActive(false);
}

// [SECTION] creating
void kx_Lobby::CreateRoom() {
    net::Client* c = client();
    kx_LobbyRoomCreator* creator = kx_LobbyRoomCreator::Instance();
    const kx_LobbyRoomCreatorUI* form = kx_LobbyRoomCreatorUI::Instance();
    if (!c || !creator) return;
    // No info means the form's choices don't make a valid room; the reason is logged and the lobby
    // stays as it was.
    std::optional<KorvoRoomInfo> info = creator->BuildRoomInfo();
    if (!info) {
        engine::Log::Warning("The room cannot be created: " +
                             (form ? form->CannotCreateReason() : std::string("no form")));
        return;
    }
    SetLobbyChat(false);
    applyNickname(playerName);
    // Cut before it is copied, so the name sent to the service, the one left out of the room list
    // and the one named in a refusal are the same text.
    info->roomName = kx_ShownName::Cut(info->roomName);
    justCreatedRoomName = info->roomName;
    joiningRoom_ = info->roomName;
    c->createRoom(info->roomName, kx_RoomSetup::Options(*info, true));
    if (kx_LobbyUI* ui = kx_LobbyUI::Instance()) ui->FadeCover(true, 0.3f);
    PlayMusic(false);
}

void kx_Lobby::CreateRandomPublicRoom() {
    net::Client* c = client();
    if (!c) return;
    engine::Log::Info("No games to join found on matchmaking, creating one.");
    // A mode counts only if it has at least one player count, one time limit and one map. Each of
    // these is picked by a random index below, and an empty list would have no valid index.
    std::vector<const GameModeSettings*> playable;
    for (const auto& mode : GameModes)
        if (!mode.maxPlayers.empty() && !mode.timeLimits.empty() &&
            !kx_LobbyRoomCreator::MapsFor(mode.gameMode).empty())
            playable.push_back(&mode);
    if (playable.empty()) {
        engine::Log::Warning("No game mode can make a room: no map offers any enabled mode");
        // After a failed random join the cover is still up and the music off, so the lobby has to
        // be restored and not just left.
        restoreLobby(kx_LobbyTexts::NoMapsForMode);
        return;
    }
    // With a nickname cut to "Ab" and the number 417 the room is called "[PUBLIC] Ab417".
    const std::string name = engine::Format("[PUBLIC] {0}{1}", kx_ShownName::Cut(c->nickname(), 2),
                                            engine::Random::Range(0, 9999));
    justCreatedRoomName = name;
    const GameModeSettings& mode =
        *playable[static_cast<std::size_t>(engine::Random::Range(0, int(playable.size())))];
    const auto maps = kx_LobbyRoomCreator::MapsFor(mode.gameMode);
    const auto& map = maps[static_cast<std::size_t>(engine::Random::Range(0, int(maps.size())))];
    const int sizeIndex = engine::Random::Range(0, int(mode.maxPlayers.size()));
    const int timeIndex = engine::Random::Range(0, int(mode.timeLimits.size()));
    // Unlike the other lists the goals may be empty. The bound is then raised to 1, which gives
    // index 0; with four goals the index runs from 0 to 3.
    const int goalIndex = engine::Random::Range(0, std::max(1, int(mode.GameGoalsOptions.size())));
    KorvoRoomInfo info;
    info.roomName = name;
    info.time = mode.timeLimits[static_cast<std::size_t>(timeIndex)];
    info.gameMode = mode.gameMode;
    info.sceneName = map.RealSceneName;
    info.mapName = map.ShowName;
    info.roundStyle = RoundStyle::OneMacht;
    info.autoTeamSelection = mode.AutoTeamSelection;
    info.goal = mode.GetGoalValue(goalIndex);
    info.friendlyFire = false;
    // With the default values the index 0 stands for the first limit, 100 ms. If Pick gives no
    // entry the limit is written as 0.
    info.maxPing = kx_LobbyRoomCreator::Pick(MaxPing, CurrentMaxPing).value_or(0);
    info.withBots = mode.supportBots;
    info.maxPlayers = mode.maxPlayers[static_cast<std::size_t>(sizeIndex)];
    joiningRoom_ = name;
    c->createRoom(name, kx_RoomSetup::Options(info, false));
    if (kx_LobbyUI* ui = kx_LobbyUI::Instance()) ui->FadeCover(true, 0.3f);
    PlayMusic(false);
}

// [SECTION] service callbacks
void kx_Lobby::onConnected() {
    // From here on ChangeServerCloud acts on a choice of region instead of only storing it.
    FirstConnectionMade = true;
    net::Client* c = client();
    if (!c) return;
    engine::Log::Info("Server connection established to: " + (c->settings().serverAddress.empty()
                                                                  ? c->settings().region
                                                                  : c->settings().serverAddress));
    // The service may have named us otherwise (a guest when tickets are checked).
    if (!c->nickname().empty() && c->nickname() != playerName) {
        playerName = c->nickname();
        applyNickname(playerName);
    }
}

void kx_Lobby::onConnectedToMaster() {
    if (net::Client* c = client()) c->joinLobby();
}

void kx_Lobby::onDisconnected(net::DisconnectCause cause, const std::string& message) {
    kx_LobbyUI* ui = kx_LobbyUI::Instance();
    // A disconnect we asked for is either the first half of a reconnect or region change, or
    // final. Any other cause is a failure the player is told about.
    if (cause == net::DisconnectCause::DisconnectByClientLogic) {
        if (reconnecting_) {
            reconnecting_ = false;
            ConnectNexo();
            return;
        }
        // Tested before the region change, so quitting with a change pending does not open a new
        // connection.
        if (AppQuit) {
            engine::Log::Info("Disconnect from Server!");
        } else if (PendingRegion == -1) {
            engine::Log::Info("Disconnect from cloud!");
        } else if (serverchangeRequested) {
            engine::Log::Info("Changing server!");
            // The second half of a region change: the connection is gone by now, so this call
            // takes the connecting branch.
            ChangeServerCloud(PendingRegion);
        } else {
            engine::Log::Info("Disconnect from Server.");
        }
        return;
    }
    const std::string name(net::causeName(cause));
    if (ui) {
        ui->FadeCover(false, 0.3f);
        std::string text = engine::Format(kx_GameTexts::DisconnectCause, name);
        if (!message.empty()) text += "\n" + kx_ShownName::Plain(message);
        ui->ShowConnectionError(text);
    }
    engine::Log::Warning("Failed to connect to server, cause: " + name);
    // Lets GoToMainMenu show the home window again after the connection is back.
    alreadyLoadHome = false;
}

void kx_Lobby::onJoinedLobby() {
    net::Client* c = client();
    engine::Log::Info("Player <b>" + (c ? c->userId() : std::string()) +
                      "</b> joined to the lobby");
    // Ends the loading screen that ConnectNexo left standing: it stays 2 seconds more and then
    // fades.
    StopCoroutine(loadingRoutine_);
    loadingRoutine_ = StartCoroutine(ShowLoadingScreen(true, 2.0f));
    alreadyLoadHome = true;
    if (kx_LobbyUI* ui = kx_LobbyUI::Instance()) {
        ui->Home();
        // Back from a room: the cover lifts and a kick is told once.
        if (ui->coverAlpha() > 0.0f) ui->FadeCover(false, 0.4f);
        ui->ShowKickNotices();
    }
    PlayMusic(true);
    SetLobbyChat(true);
    if (kx_LobbyRoomCreatorUI* form = kx_LobbyRoomCreatorUI::Instance()) form->SetupSelectors();
}

void kx_Lobby::onRoomListUpdate(const std::vector<net::RoomInfo>& rooms) {
    engine::Log::Info("Room list updated, total rooms: " + std::to_string(rooms.size()));
    ServerList(rooms);
}

// Undoes what joinAsked and the create methods did to the cover, music and chat. An empty reason
// restores without a notice. It clears joiningRoom_, so a caller that still needs that name must
// read it first.
void kx_Lobby::restoreLobby(std::string_view reason) {
    joiningRoom_.clear();
    randomJoin_ = false;
    kx_LobbyUI* ui = kx_LobbyUI::Instance();
    if (ui) ui->FadeCover(false, 0.3f);
    PlayMusic(true);
    SetLobbyChat(true);
    if (ui && !reason.empty()) ui->ShowJoinRefused(reason);
}

void kx_Lobby::onCreateRoomFailed(net::ErrorCode code, const std::string& message) {
    engine::Log::Warning("Could not create the room '" + justCreatedRoomName + "': " + message);
    justCreatedRoomName.clear();  // else a room of that name would be left out of our list
    std::string_view reason = JoinRefusalText(code);
    // A code without a text of its own falls back to the service's message. The view may point
    // into the temporary string that Format returns, which lasts until this call ends; keep it one
    // expression instead of storing the view first.
    restoreLobby(reason.empty() ? engine::Format(kx_LobbyTexts::JoinRefused, message) : reason);
    // Draws the list again with the name now empty, so a room hidden because of the failed
    // creation shows up.
    if (kx_LobbyUI* ui = kx_LobbyUI::Instance()) ui->SetRoomList(justCreatedRoomName);
}

void kx_Lobby::onJoinRoomFailed(net::ErrorCode code, const std::string& message) {
    engine::Log::Warning("Could not join the room '" + joiningRoom_ + "': " + message);
    if (randomJoin_) {
        // The room picked at random filled or closed meanwhile.
        randomJoin_ = false;
        CreateRandomPublicRoom();
        return;
    }
    kx_LobbyUI* ui = kx_LobbyUI::Instance();
    if (code == net::ErrorCode::WrongPassword) {
        // A private room joined by name alone also answers with WrongPassword. Only when a
        // password was really sent does the window say it was wrong; the first time it just asks.
        const bool typed = joiningPrivate_;
        if (!checkingRoom || checkingRoom->name != joiningRoom_) {
            net::RoomInfo room;
            room.name = joiningRoom_;
            room.hasPassword = true;
            checkingRoom = room;
        }
        // Comes after joiningRoom_ has been copied, since this call clears it.
        restoreLobby({});
        if (ui) {
            ui->SetEnableWindow(kx_LobbyUI::RoomPasswordWindow, true);
            if (auto* log = ui->RoomPasswordLog.get())
                log->setText(typed ? kx_LobbyTexts::WrongRoomPassword : "");
        }
        return;
    }
    std::string_view reason = JoinRefusalText(code);
    restoreLobby(reason.empty() ? engine::Format(kx_LobbyTexts::JoinRefused, message) : reason);
}

void kx_Lobby::onJoinRandomFailed(net::ErrorCode, const std::string&) { CreateRandomPublicRoom(); }

void kx_Lobby::onJoinedRoom() {
    net::Client* c = client();
    if (!c || !c->room()) return;
    // The join is over, so its bookkeeping is dropped. With checkingRoom empty, a password
    // submitted late is turned down by SetRoomPassworld.
    joiningRoom_.clear();
    randomJoin_ = false;
    checkingRoom.reset();
    kx_LobbyUI* ui = kx_LobbyUI::Instance();
    if (ui) ui->SetEnableWindow(kx_LobbyUI::RoomPasswordWindow, false);
    const kx_GameData* data = kx_GameData::Instance();
    // With any other join method this controller loads no map and only closes the lobby chat.
    // Missing game data counts as going directly to the map.
    if (data && data->lobbyJoinMethod != LobbyJoinMethod::DirectToMap) {
        SetLobbyChat(false);
        return;
    }
    engine::Log::Info("Local client joined to the room '" + c->room()->name + "'");
    StartCoroutine(moveToMap());
}

engine::Routine kx_Lobby::moveToMap() {
    SetLobbyChat(false);
    net::Client* c = client();
    if (!c || !c->inRoom()) co_return;
    const net::NetValue* scene =
        net::find(c->room()->customProperties, PropertiesKeys::SceneNameKey);
    const std::string sceneName = scene ? scene->asString() : std::string();
    // Paused before the scene changes, so room messages are not handed to objects that are about
    // to go. Start switches the queue on again when the lobby comes back.
    c->setMessageQueueRunning(false);
    if (!engine::SceneManagement::LoadScene(sceneName)) {
        // A map this client does not have: back to the lobby rather than stuck paused.
        engine::Log::Error("The room's map '" + sceneName + "' cannot be loaded");
        // The queue must run before leaving, or the service's answer would wait in it.
        c->setMessageQueueRunning(true);
        c->leaveRoom();
    }
}

// [SECTION] other operations
void kx_Lobby::SignOut() {
    // An empty value counts as no remembered name in GeneratePlayerName, so the next start asks
    // for one.
    engine::PlayerPrefs::SetString(PropertiesKeys::RememberMe, "");
    Disconect();
    if (kx_LobbyUI* ui = kx_LobbyUI::Instance()) ui->ChangeWindow(kx_LobbyUI::PlayerNameWindow);
    if (Hooks.forgetCredentials) Hooks.forgetCredentials();
    if (kx_DataBase* db = kx_DataBase::Instance()) db->SignOut();
    // GetPlayerName prefers the client's nickname over the account, so the old name has to go or
    // the next player would inherit it.
    if (net::Client* c = client()) c->setNickname("");
    engine::SceneManagement::LoadScene("Login");
}

void kx_Lobby::LoadLocalLevel(const std::string& scene) {
    if (kx_LobbyUI* ui = kx_LobbyUI::Instance()) ui->FadeCover(true, 0.75f);
    // Waits as long as the cover takes to close. The scene name is captured by value, because the
    // caller's string may be gone after 0.75 seconds.
    Invoke(
        "LoadLocalLevel", [scene] { engine::SceneManagement::LoadScene(scene); }, 0.75f);
}

void kx_Lobby::ShowLevelList() {
    if (Hooks.showLevelList) Hooks.showLevelList();
}

// Does nothing when the game data turns the chat off or no hook is set, so callers need no test of
// their own. A missing hasLobbyChat hook counts as having a chat.
void kx_Lobby::SetLobbyChat(bool connect) {
    const kx_GameData* data = kx_GameData::Instance();
    if (!data || !data->UseLobbyChat || !Hooks.setLobbyChat) return;
    if (Hooks.hasLobbyChat && !Hooks.hasLobbyChat()) return;
    Hooks.setLobbyChat(connect);
}

// Without autoHide it shows the screen at full strength, ignores showTime and ends, leaving the
// screen up. With it, the screen stays for showTime seconds, fades and is switched off.
engine::Routine kx_Lobby::ShowLoadingScreen(bool autoHide, float showTime) {
    kx_LobbyUI* ui = kx_LobbyUI::Instance();
    if (!ui || !ui->LoadingScreen) co_return;
    engine::Handle<engine::GameObject> screen = ui->LoadingScreen;
    engine::Handle<engine::ui::CanvasGroup> group = ui->LoadingGroup;
    screen->SetActive(true);
    if (group) group->alpha = 1.0f;
    if (!autoHide) co_return;
    co_await engine::WaitForSeconds{showTime};
    float value = 1.0f;
    while (value > 0.0f) {
        // Falls by 2 per second, so the fade takes about half a second. A step from 0.1 with a 0.1
        // second frame gives -0.1, which is clamped to 0 and ends the loop.
        value -= 2.0f * engine::Time::deltaTime();
        if (auto* g = group.get()) g->alpha = std::max(0.0f, value);
        co_await engine::NextFrame{};
    }
    // The handle is asked again, since the screen may have been destroyed during the waits.
    if (auto* s = screen.get()) s->SetActive(false);
}

void kx_Lobby::OnApplicationQuit() {
    // Set before disconnecting, so onDisconnected only logs and starts no region change.
    AppQuit = true;
    kx_GameData::ResetInstance();
    SetLobbyChat(false);
    if (net::Client* c = client()) c->disconnect();
}
