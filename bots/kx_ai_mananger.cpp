// The bot manager's life cycle, its two calls and their receipt, and the tables.
#include "bots/kx_ai_mananger.h"

#include <algorithm>

#include "bots/bot_probe.h"
#include "bots/bot_tables.h"
#include "bots/bot_view_ids.h"
#include "bots/kx_ai_shooter.h"
#include "core/kx_event_handler.h"
#include "core/kx_game_data.h"
#include "core/kx_game_texts.h"
#include "core/kx_nexo_callbacks.h"
#include "core/kx_nexo_network.h"
#include "core/kx_object_pooling.h"
#include "core/properties_keys.h"
#include "match/kx_game_manager.h"
#include "match/kx_player_scoreboard.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/net/views/network_view.h"
#include "weapons/weapon_prefabs.h"

// Holds the match's bot tables, the stats and the two team slot lists, and keeps them alike on all
// clients. Awake prepares the network view and its two calls; Start, or the room join if that
// comes later, leads to begin, where the master spawns the bots. The master sends whole tables
// through SyncBotsDataToAllOthers and single changes through sendStat. The others apply them in
// SyncAllBotsStats and SyncBotStat, after checking that the call came from the master.
kx_WorldEvent<const std::vector<BotsStats>&> kx_AIMananger::OnMaterStatsReceived;
kx_WorldEvent<const BotsStats&> kx_AIMananger::OnBotStatUpdate;

namespace {
constexpr const char* kSyncAll = "SyncAllBotsStats";
constexpr const char* kSyncOne = "SyncBotStat";

using PropsEvent = kx_Delegate<const net::Player&, const net::NetTable&, const net::MessageInfo&>;
using PlayerEvent = kx_Delegate<const net::Player&>;
}  // namespace

net::NetworkView* kx_AIMananger::View() const {
    return gameObject().GetComponent<net::NetworkView>();
}

bool kx_AIMananger::isTeamMode() { return !isOneTeamMode(); }

// [SECTION] life cycle

void kx_AIMananger::Awake() {
    ClaimInstance(*this);
    GameManager = kx_GameManager::Instance();
    BotsNames.assign(kx_GameTexts::RandomNames.begin(), kx_GameTexts::RandomNames.end());
    net::NetworkView* view = View();
    if (!view) view = &gameObject().AddComponent<net::NetworkView>();
    // An id of 0 means none was given. The fixed scene id is the same on each client, so calls
    // sent from one reach this view on the others. It has to stand before registerRpcs, which uses
    // the view without a null check.
    if (view->viewID() == 0) view->SetSceneViewID(bots::kBotManagerViewId);
    registerRpcs();
    readRoom();
}

// Without a room the earlier values stay, and begin reads again. A room that lacks the bots
// property counts as having no bots. NumberOfBots is the room's full capacity, not the free
// places.
void kx_AIMananger::readRoom() {
    const net::Room* room = CurrentRoom();
    if (!room) return;
    const net::NetValue* withBots = net::find(room->customProperties, PropertiesKeys::WithBotsKey);
    botsActive_ = withBots && withBots->asBool(false);
    NumberOfBots = room->maxPlayers;
}

void kx_AIMananger::OnEnable() {
    // The flag keeps a second enable from subscribing twice, and lets OnDestroy call OnDisable
    // again without harm. Each subscription here needs its matching removal in OnDisable, or the
    // event would keep calling a destroyed manager.
    if (subscribed_) return;
    kx_NexoCallbacks::PlayerPropertiesUpdate +=
        PropsEvent::Bind<&kx_AIMananger::OnNexoPlayerPropertiesChanged>(this);
    kx_NexoCallbacks::PlayerEnteredRoom += PlayerEvent::Bind<&kx_AIMananger::OnPlayerEnter>(this);
    kx_NexoCallbacks::MasterClientSwitched +=
        PlayerEvent::Bind<&kx_AIMananger::OnMasterClientSwitched>(this);
    kx_NexoCallbacks::PlayerLeftRoom += PlayerEvent::Bind<&kx_AIMananger::OnPlayerLeft>(this);
    kx_NexoCallbacks::JoinRoom += kx_Delegate<>::Bind<&kx_AIMananger::onJoinedRoom>(this);
    kx_EventHandler::onMatchStart += kx_Delegate<>::Bind<&kx_AIMananger::onRoundStart>(this);
    match::Links().bots.set(this, this);
    subscribed_ = true;
}

void kx_AIMananger::OnDisable() {
    if (!subscribed_) return;
    kx_NexoCallbacks::PlayerPropertiesUpdate -=
        PropsEvent::Bind<&kx_AIMananger::OnNexoPlayerPropertiesChanged>(this);
    kx_NexoCallbacks::PlayerEnteredRoom -= PlayerEvent::Bind<&kx_AIMananger::OnPlayerEnter>(this);
    kx_NexoCallbacks::MasterClientSwitched -=
        PlayerEvent::Bind<&kx_AIMananger::OnMasterClientSwitched>(this);
    kx_NexoCallbacks::PlayerLeftRoom -= PlayerEvent::Bind<&kx_AIMananger::OnPlayerLeft>(this);
    kx_NexoCallbacks::JoinRoom -= kx_Delegate<>::Bind<&kx_AIMananger::onJoinedRoom>(this);
    kx_EventHandler::onMatchStart -= kx_Delegate<>::Bind<&kx_AIMananger::onRoundStart>(this);
    match::Links().bots.clear(this);
    subscribed_ = false;
}

void kx_AIMananger::OnDestroy() {
    OnDisable();
    ReleaseInstance(*this);
}

void kx_AIMananger::Start() {
    // A scene loaded before its room was joined (a simulated client) begins on the join.
    if (CurrentRoom()) begin();
}

void kx_AIMananger::onJoinedRoom() {
    readRoom();
    begin();
}

// Reached from Start and from the room join, whichever comes first; begun_ makes it run once. The
// pools are prepared before the master check because each client needs them, while only the master
// spawns.
void kx_AIMananger::begin() {
    if (begun_) return;
    begun_ = true;
    if (NumberOfBots == 0) readRoom();
    if (!BotsActive()) return;
    preparePools();
    if (!kx_NexoNetwork::IsMasterClient()) return;
    FirstSpawn();
    const kx_GameData* data = kx_GameData::Instance();
    if (data && data->lobbyJoinMethod == LobbyJoinMethod::WaitingRoom)
        Invoke(
            "SyncBotsDataToAllOthers", [this] { SyncBotsDataToAllOthers(); }, 2.0f);
}

void kx_AIMananger::preparePools() {
    kx_ObjectPooling* pool = kx_ObjectPooling::Instance();
    if (!pool) pool = &gameObject().AddComponent<kx_ObjectPooling>();
    // Every slot of the room may fire at once (mirrored shots take bullets too).
    if (pool->poolSize("bullet") == 0)
        kx_WeaponPrefabs::AddPools(*pool, std::max(NumberOfBots, kx_WeaponPrefabs::kRoomPlayers));
    kx_WeaponPrefabs::Register(world());  // the grenades' templates
}

// The result refers to a buffer kept in the manager, which the next call overwrites; copy it to
// keep it. Names are assigned only when they differ, which spares string writes on each refresh.
const std::vector<MatchBotStat>& kx_AIMananger::Stats() const {
    // Refilled in place: a shown scoreboard reads this every refresh.
    shown_.resize(BotsStatistics.size());
    for (std::size_t i = 0; i < BotsStatistics.size(); ++i) {
        const BotsStats& s = BotsStatistics[i];
        MatchBotStat& m = shown_[i];
        if (m.Name != s.Name) m.Name = s.Name;
        m.team = s.Team;
        m.Kills = s.Kills;
        m.Deaths = s.Deaths;
        m.Score = s.Score;
    }
    return shown_;
}

// [SECTION] tables

const std::string& kx_AIMananger::GetCompiledBotsData() {
    bot_tables::WriteStats(BotsStatistics, compiledStats_);
    return compiledStats_;
}

const std::string& kx_AIMananger::GetCompiledSlotsData() {
    bot_tables::WriteSlots(Team1PlayersSlots, Team2PlayersSlots, isTeamMode(), compiledSlots_);
    return compiledSlots_;
}

// The stats go out as command 0 and the slots as command 1, in that order: the receiver raises
// onBotsInitializated on the slots, when the stats should already be in. The master is not among
// the targets, so it raises the event for itself.
void kx_AIMananger::SyncBotsDataToAllOthers() {
    if (!kx_NexoNetwork::IsMasterClient()) return;
    if (net::NetworkView* view = View()) {
        bot_calls::Send(*view, kSyncAll, net::RpcTarget::Others, GetCompiledBotsData(), 0);
        bot_calls::Send(*view, kSyncAll, net::RpcTarget::Others, GetCompiledSlotsData(), 1);
    }
    kx_EventHandler::onBotsInitializated.Invoke();
}

// The call goes to the others only, so the master must change its own tables separately. What
// value means depends on cmd; SyncBotStat shows how each is read.
void kx_AIMananger::sendStat(const std::string& data, int value, std::uint8_t cmd) {
    // Only the master tells the room; the others apply what it tells them.
    if (!kx_NexoNetwork::IsMasterClient()) return;
    if (net::NetworkView* view = View())
        bot_calls::Send(*view, kSyncOne, net::RpcTarget::Others, data, value, cmd);
}

void kx_AIMananger::showStatChange() {
    kx_PlayerScoreboard* board = kx_PlayerScoreboard::Instance();
    if (board && board->isShowingTables()) board->UpdateTables();
}

// [SECTION] receipt

void kx_AIMananger::registerRpcs() {
    net::NetworkView* view = View();
    view->RegisterRpc<std::string, int>(
        kSyncAll, [this](const std::string& data, int cmd, const net::MessageInfo& info) {
            SyncAllBotsStats(data, cmd, info);
        });
    view->RegisterRpc<std::string, int, std::uint8_t>(
        kSyncOne, [this](const std::string& data, int value, std::uint8_t cmd,
                         const net::MessageInfo& info) { SyncBotStat(data, value, cmd, info); });
}

// Command 0 brings the stats, 1 the slots; another value is refused and changes nothing. Problems
// found while reading are reported only at the end, so they do not hold back the events.
void kx_AIMananger::SyncAllBotsStats(const std::string& data, int cmd,
                                     const net::MessageInfo& info) {
    if (!bot_calls::AcceptFromMaster(info, kSyncAll)) return;
    std::vector<std::string> problems;
    if (cmd == 0) {
        bot_tables::ReadStats(data, BotsStatistics, &problems);
        if (kx_GameManager* gm = GameManager.get()) {
            for (const BotsStats& s : BotsStatistics) {
                // Bots are matched by name against the known actors, so a repeated table does not
                // announce the same bot again once its record is there. The record announced below
                // lives on the stack: a listener that keeps it must copy it, not hold the pointer.
                const bool known =
                    std::any_of(gm->OthersActorsInScene.begin(), gm->OthersActorsInScene.end(),
                                [&](const KorvoPlayer& p) { return p.Name == s.Name; });
                if (known) continue;
                KorvoPlayer record;
                record.Name = s.Name;
                record.Team = s.Team;
                record.isRealPlayer = false;
                kx_EventHandler::OnRemoteActorChange(s.Name, &record, true);
            }
        }
        OnMaterStatsReceived.Invoke(BotsStatistics);
        hasMasterInfo = true;
    } else if (cmd == 1) {
        SetUpSlots(false);
        bot_tables::ReadSlots(data, Team1PlayersSlots, Team2PlayersSlots, isTeamMode(), &problems);
        kx_EventHandler::onBotsInitializated.Invoke();
    } else {
        bot_calls::Refuse(info, kSyncAll, "its command " + std::to_string(cmd) + " is unknown");
        return;
    }
    for (const std::string& p : problems) bot_calls::Refuse(info, kSyncAll, p);
}

// Commands 0 to 3 name an existing bot in data: kill, death, removal and new view id. Command 4
// gives a slot to a player and 5 gives one to a bot; there value is the slot index and data is
// parsed text.
void kx_AIMananger::SyncBotStat(const std::string& data, int value, std::uint8_t cmd,
                                const net::MessageInfo& info) {
    if (!bot_calls::AcceptFromMaster(info, kSyncOne)) return;
    if (cmd <= 3) {
        BotsStats* s = FindStats(data);
        if (!s) {
            // A removal this client already made from the same player's change is no news.
            const bool gone = cmd == 2 && std::find(lastLifeBots.begin(), lastLifeBots.end(),
                                                    data) != lastLifeBots.end();
            if (!gone) bot_calls::Refuse(info, kSyncOne, "no bot is named \"" + data + "\"");
            return;
        }
        switch (cmd) {
            case 0: {
                const kx_GameData* gd = kx_GameData::Instance();
                ++s->Kills;
                // Without game data the kill still counts but earns no score.
                s->Score += gd ? gd->ScoreReward.ScorePerKill : 0;
                showStatChange();
                break;
            }
            case 1:
                ++s->Deaths;
                showStatChange();
                break;
            case 2:
                // s must not be used after this call, as it points into the stats the removal
                // works on.
                RemoveBotInfo(data);
                break;
            case 3:
                s->ViewID = value;
                OnBotStatUpdate.Invoke(*s);
                break;
        }
        return;
    }
    if (cmd == 4) {
        const auto taken = bot_tables::ReadSlotTaken(data);
        if (!taken) {
            bot_calls::Refuse(info, kSyncOne, "slot taken \"" + data + "\" does not fit");
            return;
        }
        std::vector<PlayersSlots>& list = taken->team == 1 ? Team1PlayersSlots : Team2PlayersSlots;
        // An empty list means the slots are not set up here yet, so the change is dropped without
        // a refusal.
        if (list.empty()) return;
        if (value < 0 || value >= static_cast<int>(list.size())) {
            bot_calls::Refuse(info, kSyncOne, "slot " + std::to_string(value) + " is out of range");
            return;
        }
        // A slot holds a player or a bot, not both, so filling one side clears the other; command
        // 5 does the reverse.
        list[static_cast<std::size_t>(value)].Player.assign(taken->nickname);
        list[static_cast<std::size_t>(value)].Bot.clear();
        return;
    }
    if (cmd == 5) {
        const auto joined = bot_tables::ReadBotJoined(data);
        // The team is checked before it is cast to Team below, so a number outside the enum's
        // range does not reach the tables. Team 2 uses the second list; the other values use the
        // first.
        if (!joined || joined->team < 0 || joined->team > static_cast<int>(Team::All)) {
            bot_calls::Refuse(info, kSyncOne, "bot joined \"" + data + "\" does not fit");
            return;
        }
        std::vector<PlayersSlots>& list = joined->team == 2 ? Team2PlayersSlots : Team1PlayersSlots;
        if (list.empty()) {
            engine::Log::Warning("Team slots has not been setup yet.");
            return;
        }
        if (value < 0 || value >= static_cast<int>(list.size())) {
            bot_calls::Refuse(info, kSyncOne, "slot " + std::to_string(value) + " is out of range");
            return;
        }
        PlayersSlots& slot = list[static_cast<std::size_t>(value)];
        slot.Player.clear();
        slot.Bot.assign(joined->bot);
        const std::string name(joined->bot);
        // A bot already listed is updated in place, so a repeated join does not add a second row
        // under the same name.
        if (BotsStats* existing = FindStats(name)) {
            existing->Team = static_cast<Team>(joined->team);
            existing->ViewID = joined->viewId;
        } else {
            BotsStats s;
            s.Name = name;
            s.Team = static_cast<Team>(joined->team);
            s.ViewID = joined->viewId;
            BotsStatistics.push_back(std::move(s));
        }
        // The name is taken off the list of removed bots, so that list no longer excuses a later
        // removal that finds no such bot.
        std::erase(lastLifeBots, name);
        return;
    }
    bot_calls::Refuse(info, kSyncOne, "its command " + std::to_string(cmd) + " is unknown");
}
