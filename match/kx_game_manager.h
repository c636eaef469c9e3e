// kx_GameManager: the match-level state of the local client in a map scene. The match
// state (decided by the master client, replicated by call), the local player's team and
// spawned object, the registry of every other actor (remote players and bots), the one
// game mode of the match, the wait for players, late joiners and a lost connection.
//
// [SECTION] index: statics, fields, game mode, waiting, spawning, actor registry, network.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/enums.h"
#include "core/korvo_player.h"
#include "core/kx_nexo_helper.h"
#include "core/kx_scene_instance.h"
#include "match/i_game_mode.h"
#include "match/i_match_player.h"
#include "platform/engine/game_object.h"
#include "platform/engine/handle.h"
#include "platform/engine/math.h"
#include "platform/net/client.h"

class kx_OverridePlayerPrefab;

namespace net {
class NetworkService;
class NetworkView;
}  // namespace net

class kx_GameManager : public kx_NexoHelper,
                       private net::ClientListener,
                       public kx_SceneInstance<kx_GameManager> {
  public:
    // [SECTION] statics (one set per world)
    // The local player's view id, -1 until its health component sets it.
    static int& LocalPlayerViewID();
    static int& SuicideCount();
    // The local player has entered the match once.
    static bool& Joined();
    // While set, opening a selection window leaves the pointer hidden.
    static bool& BlockCursor();

    // [SECTION] fields
    MatchState GameMatchState = MatchState::Starting;
    // Raised when the required players are present (set by game modes).
    std::function<void()> onAllPlayersRequiredIn;
    // Every actor in the scene but the local player: remote players and bots.
    std::vector<KorvoPlayer> OthersActorsInScene;
    KorvoPlayer LocalActor;
    Team LocalPlayerTeam = Team::None;
    bool spawnInQueque = false;  // while set, spawn requests are refused
    int Headshots = 0;           // head-shot kills of the local player this match
    bool GameFinish = false;     // the match is over: no more spawns
    engine::Handle<engine::GameObject> LocalPlayer;
    engine::Handle<kx_OverridePlayerPrefab> OverridePlayerPrefab;
    int WaitingPlayersAmount = 2;
    float StartPlayTime = 0.0f;  // game seconds
    bool registered = false;     // listening to the room service
    // The camera that films the map while the local player is not spawned.
    engine::Handle<engine::GameObject> m_RoomCamera;
    bool m_enterInGame = false;

    // The local player's references, none while not spawned (or a player without them).
    IMatchPlayer* LocalPlayerReferences() const;
    bool FirstSpawnDone() const { return m_enterInGame; }
    float PlayedTime() const;
    bool isLocalAlive() const { return LocalActor.isAlive; }
    void setLocalAlive(bool alive) { LocalActor.isAlive = alive; }

    // [SECTION] match state and game mode
    // Master client only: sends the state to every client, itself included.
    void SetGameState(MatchState state);
    // A mode object asks whether it is the room's mode; the first one that is becomes the
    // match's game mode. `owner` is the mode's component (it goes with it).
    bool IsGameMode(GameMode mode, IGameMode& logic, engine::Component& owner);
    template <class T>
    bool IsGameMode(GameMode mode, T* logic) {
        return logic && IsGameMode(mode, static_cast<IGameMode&>(*logic),
                                   static_cast<engine::Component&>(*logic));
    }
    IGameMode* GameModeLogic() const;
    void OnLocalPlayerKill();
    void SetPointFromLocalPlayer(int points, GameMode mode);
    void SetPoint(int points, GameMode mode, Team team);
    void OnGameTimeFinish(bool gameOver);
    bool isLocalPlayerWinner() const;

    // [SECTION] waiting for players
    // True when the match must wait (and then it is put in Waiting).
    bool WaitForPlayers(int MinPlayers);
    void CheckPlayersInMatch();
    // "WAITING FOR PLAYERS <b>n OF m</b>" with the room's count and WaitingPlayersAmount.
    std::string WaitingPlayersText() const;
    // The waiting text the HUD shows; empty when hidden.
    const std::string& WaitingText() const { return waitingText_; }
    void ShowWaitingText(std::string text);
    void HideWaitingText() { ShowWaitingText({}); }

    // [SECTION] spawning
    bool SpawnPlayer(Team team);
    void SpawnPlayerWithCurrentTeam();
    void SpawnPlayerIfAlreadyInstanced();
    void SpawnPlayerModel(Team team);
    // The template spawned for a team when no selector chooses it.
    std::string PlayerTemplateFor(Team team) const;
    engine::GameObject* InstancePlayer(const std::string& templateName, engine::Vector3 position,
                                       engine::Quaternion rotation, Team team);
    void AfterSpawnSetup();
    void SetLocalPlayerToTeam(Team team);
    // The HUD's crosshair, when the scene has one.
    static void ShowCrosshair(bool shown);
    void DestroyPlayer(bool ActiveCamera);

    // [SECTION] actor registry (entries whose view is gone are skipped; the local player
    // comes last). Pointers stay valid until the registry next changes.
    engine::Transform* FindActor(int viewID) const;
    engine::Transform* FindActor(const net::Player& player) const;
    KorvoPlayer* FindActor(const std::string& name);
    KorvoPlayer* FindKorvoActor(int viewID);
    KorvoPlayer* GetKorvoPlayer(const std::string& nickName);
    // Scratch lists, overwritten by the next call.
    const std::vector<KorvoPlayer*>& GetKorvoPlayerInTeam(Team team);
    const std::vector<KorvoPlayer*>& GetNonTeamMatePlayers(bool includeBots);
    void OnRemoteActorChange(const std::string& actorName, KorvoPlayer* record, bool spawning);

    // [SECTION] network
    net::NetworkView* View() const;

  protected:
    void Awake() override;
    void OnEnable() override;
    void Start() override;
    void OnDisable() override;
    void OnDestroy() override;

  private:
    // Room service callbacks.
    void onPlayerEnteredRoom(const net::Player& player) override;
    void onPlayerLeftRoom(const net::Player& player) override;
    void onMasterClientSwitched(const net::Player& newMaster) override;
    void onDisconnected(net::DisconnectCause cause, const std::string& message) override;
    void onPlayerPropertiesUpdate(const net::Player& player, const net::NetTable& changed,
                                  const net::MessageInfo& info) override;

    void registerRpcs();
    void applyMatchState(int state, const net::MessageInfo& info, bool sync);
    void onRoomPropertiesUpdate(const net::NetTable& changed,
                                const net::MessageInfo& info) override;
    // The registered game mode hears the local player's death through the event hub.
    void modeLocalDeath();
    void unsubscribeMode();
    bool liveEntry(const KorvoPlayer& p) const;

    IGameMode* logic_ = nullptr;
    engine::Handle<engine::Component> logicOwner_;
    bool modeSubscribed_ = false;
    bool listeningActors_ = false;
    net::NetworkService* listeningTo_ = nullptr;
    std::string waitingText_;
    std::vector<KorvoPlayer*> scratch_;
};
