// kx_Lobby: the lobby controller of the main menu. It connects the World to the room
// service through the World's connection provider (region, nickname; the provider adds the
// account's room ticket), and owns the player name, the room list, joining by the list, by
// name and at random, room creation, offline play, sign-out and the hand-over to the
// waiting room or the map.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/enums.h"
#include "core/game_mode_settings.h"
#include "core/kx_nexo_helper.h"
#include "core/kx_room_listening.h"
#include "core/kx_scene_instance.h"
#include "lobby/kx_lobby_hooks.h"
#include "platform/engine/audio.h"
#include "platform/engine/handle.h"
#include "platform/engine/routine.h"
#include "platform/net/client.h"

class kx_Lobby : public kx_NexoHelper,
                 public kx_SceneInstance<kx_Lobby>,
                 private net::ClientListener {
  public:
    // What the lobby knows of the service's settings.
    struct NexoServerSettings {
        std::string AppId = "korvo";  // region changes need one
        bool UseNameServer = true;    // regions are chosen by the player
    };

    // [SECTION] fields, in declared order
    SeverRegionCode DefaultServer = SeverRegionCode::usw;
    bool ShowNexoStatistics = true;
    std::vector<int> MaxPing = {100, 200, 500, 1000};  // ms
    int CurrentMaxPing = 0;                            // index into MaxPing for random rooms
    std::vector<GameModeSettings> GameModes;           // the enabled modes
    bool rememberMe = false;
    std::string justCreatedRoomName;  // left out of this client's room list
    std::string CachePlayerName;      // the typed name, kept while its password is asked
    std::vector<std::function<void()>> onShowMenu;  // each time the home window is shown
    std::optional<net::RoomInfo> checkingRoom;      // the private room being joined
    int PendingRegion = -1;                         // drop-down index waiting to connect
    bool FirstConnectionMade = false;
    bool AppQuit = false;
    bool isSeekingMatch = false;
    bool alreadyLoadHome = false;
    std::string playerName;
    bool serverchangeRequested = false;
    std::vector<engine::Handle<engine::GameObject>> AddonsButtons;  // add-ons' home buttons
    NexoServerSettings ServerSettings;
    kx_LobbyHooks Hooks;
    engine::Handle<engine::AudioSource> BackgroundMusic;
    float SeekingTime = 3.0f;  // seconds the seeking panel shows before a random join

    // [SECTION] connection and region
    void ConnectNexo();
    // Connects the room service again (and so chat and voice after it), for a new ticket
    // or name after the account changed its nickname.
    void ReconnectServices();
    // Switches to the region of drop-down index `id`.
    void ChangeServerCloud(int id);
    void Disconect();
    void DelayDisconnect();

    // [SECTION] player name
    void SetPlayerName(const std::string& name);
    bool EnterPassword(const std::string& password);
    void GetPlayerName();
    void GeneratePlayerName();
    void GoToMainMenu();
    void SetRememberMe(bool on) { rememberMe = on; }

    // [SECTION] rooms
    // Rebuilds the room list from an update of the service.
    void ServerList(const std::vector<net::RoomInfo>& rooms);
    void CheckRoomPassword(const net::RoomInfo& room);
    // Joins the private room being checked with the typed password. False, with the
    // notice shown, when there is no such room, it is full or the ping is too high.
    bool SetRoomPassworld(const std::string& pass);
    // Joins a room of the list: the ping limit, the password and a full room are checked.
    void JoinListedRoom(const net::RoomInfo& room);
    // Joins a room known only by its name (a friend's): a private one asks its password.
    void JoinRoomByName(const std::string& roomName);
    void AutoMatch();
    void CreateRoom();
    // The room made when random matchmaking finds nothing.
    void CreateRandomPublicRoom();

    // [SECTION] other operations
    void SignOut();
    void LoadLocalLevel(const std::string& scene);
    void ShowLevelList();
    void SetLobbyChat(bool connect);
    engine::Routine ShowLoadingScreen(bool autoHide, float showTime);
    // Builds GameModes from the game data (the enabled entries, in catalogue order).
    void BuildGameModes();
    void PlayMusic(bool on);

    // The room service's client of this world, or none before the connection is set up.
    net::Client* client() const;
    // The local ping to the service in milliseconds.
    int localPing() const;

    void Awake() override;
    void OnEnable() override;
    void Start() override;
    void OnDisable() override;
    void OnDestroy() override;
    void OnApplicationQuit() override;

  private:
    // net::ClientListener
    void onConnected() override;
    void onConnectedToMaster() override;
    void onDisconnected(net::DisconnectCause cause, const std::string& message) override;
    void onJoinedLobby() override;
    void onRoomListUpdate(const std::vector<net::RoomInfo>& rooms) override;
    void onCreateRoomFailed(net::ErrorCode code, const std::string& message) override;
    void onJoinRoomFailed(net::ErrorCode code, const std::string& message) override;
    void onJoinRandomFailed(net::ErrorCode code, const std::string& message) override;
    void onJoinedRoom() override;

    engine::Routine fadeIn();
    engine::Routine seekMatch();
    engine::Routine moveToMap();
    // The player gave up a create or join, or the service refused it: the lobby as it was.
    void restoreLobby(std::string_view reason);
    // Tries a name the player did not type just now (remembered or stored) like a typed one.
    void useUntypedName(const std::string& name);
    void applyNickname(const std::string& name);
    void joinAsked(const std::string& roomName, const std::string& password);

    kx_RoomListening listening_;
    engine::RoutineId loadingRoutine_;
    std::string joiningRoom_;  // the room whose join is on its way
    bool joiningPrivate_ = false;
    bool randomJoin_ = false;  // the join on its way came from random matchmaking
    bool reconnecting_ = false;
};
