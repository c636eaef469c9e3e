// kx_AIMananger: the bot manager of a map scene. The master client fills every team slot no
// real player holds with a bot, spawns, respawns and removes bots, counts their kills and
// deaths, and keeps the statistics and slot tables equal on every client through
// "SyncAllBotsStats" (whole tables) and "SyncBotStat" (one change); the others apply them.
// When the master leaves, the next master takes the bots over.
//
// [SECTION] index: events and fields, tables, slots, spawning, deaths and kills, look-ups,
// the room's callbacks, receipt of the two calls.
#pragma once

#include <string>
#include <vector>

#include "bots/bots_stats.h"
#include "core/korvo_player.h"
#include "core/kx_event_list.h"
#include "core/kx_nexo_helper.h"
#include "core/kx_scene_instance.h"
#include "match/match_links.h"
#include "platform/engine/handle.h"
#include "platform/engine/transform.h"
#include "player/i_bot_kill_counter.h"

namespace net {
class NetworkView;
struct MessageInfo;
struct Player;
}  // namespace net
class kx_AIShooter;
class kx_GameManager;

class kx_AIMananger : public kx_NexoHelper,
                      public kx_SceneInstance<kx_AIMananger>,
                      public IBotKillCounter,
                      public IMatchBots {
  public:
    // [SECTION] events (one list per world)
    using EEvent = kx_Delegate<const std::vector<BotsStats>&>;
    using StatEvent = kx_Delegate<const BotsStats&>;
    // The master's statistics table was applied here.
    static kx_WorldEvent<const std::vector<BotsStats>&> OnMaterStatsReceived;
    // A bot's view id changed (it respawned as a new object).
    static kx_WorldEvent<const BotsStats&> OnBotStatUpdate;

    // [SECTION] fields, in declared order
    int updateBotsLookAtEach = 50;
    std::vector<engine::Handle<engine::Transform>> AllBotsTransforms;
    std::vector<BotsStats> BotsStatistics;
    engine::Handle<kx_GameManager> GameManager;
    std::vector<PlayersSlots> Team1PlayersSlots;
    std::vector<PlayersSlots> Team2PlayersSlots;
    std::vector<std::string> BotsNames;
    std::vector<engine::Handle<kx_AIShooter>> SpawningBots;
    std::vector<std::string> lastLifeBots;
    int NumberOfBots = 0;
    std::vector<engine::Handle<kx_AIShooter>> AllBots;
    bool hasMasterInfo = false;
    bool isMasterAlredyInTeam = false;

    bool BotsActive() const override { return botsActive_; }
    // The statistics as the scoreboard and the modes read them.
    const std::vector<MatchBotStat>& Stats() const override;
    void setBotsActive(bool active) { botsActive_ = active; }

    net::NetworkView* View() const;

    // [SECTION] tables
    const std::string& GetCompiledBotsData();
    const std::string& GetCompiledSlotsData();
    // Master only: both tables to every other client, then the event hub's
    // onBotsInitializated.
    void SyncBotsDataToAllOthers();

    // [SECTION] slots
    void SetUpSlots(bool addExistingPlayers);
    int EmptySlotsCount(Team team) const;
    bool hasSpaceInTeam(Team team) const;
    bool hasSpaceInTeamForBot(Team team) const;
    bool VerifyTeamAffiliation(kx_AIShooter* agent, Team team);
    std::vector<PlayersSlots>& SlotsOf(Team team);

    // [SECTION] spawning (master client)
    void FirstSpawn();
    // A new bot for `team` (no agent), or `agent` respawned under its name and team.
    kx_AIShooter* SpawnBot(kx_AIShooter* agent, Team team);
    void SpawnPendingBot();

    // [SECTION] deaths and kills (master client)
    void OnBotDeath(kx_AIShooter* agent, kx_AIShooter* killer);
    void SetBotKill(const std::string& killer) override;
    bool SetBotDeath(const std::string& killed);
    void UpdateBotView(kx_AIShooter* bot, int viewID);
    void DeleteBot(const std::string& Name);
    void RemoveBotInfo(const std::string& botName);

    // [SECTION] look-ups
    // The match's actor records of bots in `team` (a scratch list, valid until the next call).
    const std::vector<KorvoPlayer*>& GetAllBotsInTeam(Team team);
    // The aim points of the bots `bot` may shoot at (a scratch list, valid until the next call).
    const std::vector<engine::Handle<engine::Transform>>& GetOtherBots(engine::Transform* bot,
                                                                       Team team);
    kx_AIShooter* GetBot(int viewID);
    BotsStats* FindStats(const std::string& name);
    BotsStats GetBotWithMoreKills() const;
    bool isTeamMode();

    // [SECTION] receipt of the two calls (also for tests)
    void SyncAllBotsStats(const std::string& data, int cmd, const net::MessageInfo& info);
    void SyncBotStat(const std::string& data, int value, std::uint8_t cmd,
                     const net::MessageInfo& info);

    // [SECTION] the room's callbacks
    void OnNexoPlayerPropertiesChanged(const net::Player& player, const net::NetTable& changed,
                                       const net::MessageInfo& info);
    void OnPlayerEnter(const net::Player& player);
    void OnPlayerLeft(const net::Player& player);
    void OnMasterClientSwitched(const net::Player& newMaster);

  protected:
    void Awake() override;
    void OnEnable() override;
    void Start() override;
    void OnDisable() override;
    void OnDestroy() override;

  private:
    void readRoom();
    // Once in the room with the scene loaded: the pools, the first spawn, the tables.
    void begin();
    void onJoinedRoom();
    void preparePools();
    void registerRpcs();
    void sendStat(const std::string& data, int value, std::uint8_t cmd);
    // A bot's kills or deaths changed: a scoreboard on screen shows the new figures now
    // (it follows the players' and the room's properties by itself, not the bots' tables).
    static void showStatChange();
    // A freed slot of `team` gets a new bot, told to the others and to the kill feed.
    void fillFreedSlot(Team team);
    void freeSlotOf(const std::string& nickname, std::vector<PlayersSlots>* keep);
    void takeSlot(const net::Player& player, Team team);
    // Seconds until a dead bot comes back; -1 when it waits for the next round.
    float respawnDelay();
    // The first bot whose object is gone here comes back under its name.
    void respawnNextPending();
    kx_AIShooter* instantiateBot(const std::string& name, Team team, bool newBot);
    void onRoundStart();
    void takeOver();
    void reconcileSlots();
    void dropUsedNames();
    std::string pickName();
    void announce(kx_AIShooter& bot);
    void removeLive(kx_AIShooter* bot);
    Team teamOfSlotList(const std::vector<PlayersSlots>& list) const;

    struct PendingName {
        std::string name;
        Team team = Team::None;
        int oldView = 0;
    };
    std::vector<PendingName> pendingNames_;
    bool botsActive_ = false;
    bool subscribed_ = false;
    bool tookOver_ = false;
    bool begun_ = false;
    std::string compiledStats_, compiledSlots_;
    mutable std::vector<MatchBotStat> shown_;
    std::vector<KorvoPlayer*> botsInTeam_;
    std::vector<engine::Handle<engine::Transform>> otherBots_;
};
