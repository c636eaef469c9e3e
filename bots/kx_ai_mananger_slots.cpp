// The bot manager's team slots and the room's callbacks: players taking and freeing slots,
// entering, leaving, and a new master taking the bots over.
#include <algorithm>

#include "bots/bot_feed.h"
#include "bots/bot_probe.h"
#include "bots/bot_tables.h"
#include "bots/kx_ai_mananger.h"
#include "bots/kx_ai_shooter.h"
#include "bots/kx_ai_shooter_health.h"
#include "bots/kx_ai_shooter_network.h"
#include "core/kx_extensions.h"
#include "core/kx_extensions_net.h"
#include "core/kx_game_data.h"
#include "core/kx_nexo_network.h"
#include "core/properties_keys.h"
#include "platform/engine/format.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/world.h"
#include "platform/net/views/network_service.h"
#include "platform/net/views/network_view.h"

namespace {
// Gives each place in a match to a player or a bot and keeps that true as the room changes. A
// changed team property first frees the player's old slot and then takes one in the new list,
// while leaving the room only frees. On the master a freed slot is refilled through SpawnBot, and
// a taken one pushes its bot out through DeleteBot. A client that becomes master runs takeOver,
// which rebuilds the live and waiting lists from the scene before it compares the slots with them.
// The slot lists, BotsStatistics and AllBots are shared with the spawning code and must change
// together.
bool isMaster() { return kx_NexoNetwork::IsMasterClient(); }

// The team a "Team" property names; None for anything else.
Team teamNamed(const net::NetValue& v) {
    const std::string* s = v.get<std::string>();
    if (!s) return Team::None;
    if (*s == enumName(Team::Team1)) return Team::Team1;
    if (*s == enumName(Team::Team2)) return Team::Team2;
    if (*s == enumName(Team::All)) return Team::All;
    return Team::None;
}
}  // namespace

// [SECTION] slots

std::vector<PlayersSlots>& kx_AIMananger::SlotsOf(Team team) {
    // All and None fall to the first list, which is the only one SetUpSlots fills when the mode
    // has no teams.
    return team == Team::Team2 ? Team2PlayersSlots : Team1PlayersSlots;
}

// The list is recognised by its address, so callers must pass the member itself; a copy of
// Team2PlayersSlots would be taken for the first list.
Team kx_AIMananger::teamOfSlotList(const std::vector<PlayersSlots>& list) const {
    if (&list == &Team2PlayersSlots) return Team::Team2;
    // isTeamMode is not const, hence the cast.
    return const_cast<kx_AIMananger*>(this)->isTeamMode() ? Team::Team1 : Team::All;
}

// Both lists are rebuilt from nothing, so bot names held in them are lost. With addExistingPlayers
// the players already in each team are seated first, in the order GetPlayersInTeam gives them, and
// the slots after them stay empty for bots.
void kx_AIMananger::SetUpSlots(bool addExistingPlayers) {
    Team1PlayersSlots.clear();
    Team2PlayersSlots.clear();
    const bool teams = isTeamMode();
    const std::string first(enumName(teams ? Team::Team1 : Team::All));
    std::vector<const net::Player*> players1 = GetPlayersInTeam(first);
    std::vector<const net::Player*> players2;
    if (teams) players2 = GetPlayersInTeam(std::string(enumName(Team::Team2)));
    const auto fill = [&](std::vector<PlayersSlots>& slots, int count,
                          std::vector<const net::Player*>& players) {
        for (int i = 0; i < count; ++i) {
            PlayersSlots slot;
            if (addExistingPlayers && !players.empty()) {
                slot.Player = players.front()->nickName;
                // Taking the seated player off the front keeps one player from filling two slots.
                players.erase(players.begin());
                if (!teams) engine::Log::Info("Set default player in slot: " + slot.Player);
            }
            slots.push_back(std::move(slot));
        }
    };
    if (teams) {
        // The division is whole: 10 gives five slots a side, 9 gives four a side, and 1 gives
        // none, which is why smaller numbers skip the fill.
        if (NumberOfBots > 1) {
            fill(Team1PlayersSlots, NumberOfBots / 2, players1);
            fill(Team2PlayersSlots, NumberOfBots / 2, players2);
        }
    } else {
        fill(Team1PlayersSlots, NumberOfBots, players1);
    }
}

// A slot held by a bot still counts as empty here, because a player may take it. With five slots,
// two players and three bots the result is 3, while hasSpaceInTeamForBot is false.
int kx_AIMananger::EmptySlotsCount(Team team) const {
    const auto& list = team == Team::Team2 ? Team2PlayersSlots : Team1PlayersSlots;
    return static_cast<int>(std::count_if(list.begin(), list.end(),
                                          [](const PlayersSlots& s) { return s.Player.empty(); }));
}

bool kx_AIMananger::hasSpaceInTeam(Team team) const { return EmptySlotsCount(team) > 0; }

bool kx_AIMananger::hasSpaceInTeamForBot(Team team) const {
    const auto& list = team == Team::Team2 ? Team2PlayersSlots : Team1PlayersSlots;
    return std::any_of(list.begin(), list.end(),
                       [](const PlayersSlots& s) { return s.Player.empty() && s.Bot.empty(); });
}

// This claims as well as checks: a bot without a slot is written into the first one that has
// neither player nor bot. A repeated call for the same name finds the earlier claim and changes
// nothing, so a respawned bot keeps its place.
bool kx_AIMananger::VerifyTeamAffiliation(kx_AIShooter* agent, Team team) {
    if (!agent) return false;
    std::vector<PlayersSlots>& list = SlotsOf(team);
    const std::string& name = agent->AIName();
    for (const PlayersSlots& s : list)
        if (s.Bot == name) return true;
    for (PlayersSlots& s : list)
        if (s.Player.empty() && s.Bot.empty()) {
            s.Bot = name;
            return true;
        }
    return false;
}

// [SECTION] taking and freeing slots

void kx_AIMananger::fillFreedSlot(Team team) {
    if (!isMaster() || !BotsActive()) return;
    kx_AIShooter* bot = SpawnBot(nullptr, team);
    if (!bot) return;
    std::vector<PlayersSlots>& list = SlotsOf(team);
    // SpawnBot does not say which slot it claimed, so the list is searched by name. The index goes
    // out as the value of command 5, with team, name and view id in the text.
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].Bot != bot->AIName()) continue;
        const BotsStats* s = FindStats(bot->AIName());
        sendStat(
            bot_tables::WriteBotJoined(static_cast<int>(team), bot->AIName(), s ? s->ViewID : 0),
            static_cast<int>(i), 5);
        break;
    }
    bot_feed::Message(bot->AIName() + " has joined to " + kx_Extensions::GetTeamName(team));
}

// The list in keep is passed over, so a player who sets the same team again does not lose the slot
// to a new bot. With null, as on leaving the room, both lists are searched.
void kx_AIMananger::freeSlotOf(const std::string& nickname, std::vector<PlayersSlots>* keep) {
    for (std::vector<PlayersSlots>* list : {&Team1PlayersSlots, &Team2PlayersSlots}) {
        if (list == keep) continue;
        for (PlayersSlots& s : *list) {
            if (s.Player != nickname) continue;
            s.Player.clear();
            // SpawnBot writes into this same list during the loop, but only changes a slot's bot
            // name and never adds or removes slots, so the iteration stays valid.
            fillFreedSlot(teamOfSlotList(*list));
        }
    }
}

void kx_AIMananger::takeSlot(const net::Player& player, Team team) {
    std::vector<PlayersSlots>& list = SlotsOf(team);
    const std::string& nick = player.nickName;
    std::string remembered;
    const bool held = std::any_of(list.begin(), list.end(),
                                  [&](const PlayersSlots& s) { return s.Player == nick; });
    // A player already seated in this list keeps the slot, and then no bot is displaced and
    // remembered stays empty.
    if (!held) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            PlayersSlots& s = list[i];
            // Only a player blocks a slot; one with a bot is taken over. If slots 0 and 1 hold
            // players and slot 2 a bot, the newcomer gets slot 2 and that bot loses its
            // statistics.
            if (!s.Player.empty()) continue;
            remembered = s.Bot;
            if (!remembered.empty()) DeleteBot(remembered);
            s.Player = nick;
            s.Bot.clear();
            // Command 4 carries the list number and nickname as text and the slot index as the
            // value.
            sendStat(bot_tables::WriteSlotTaken(team == Team::Team2 ? 2 : 1, nick),
                     static_cast<int>(i), 4);
            break;
        }
    }
    const net::Room* room = CurrentRoom();
    const bool playerIsMaster = room && room->masterClientId == player.actorNumber;
    // Losing its slot does not remove a bot's object: it plays on until it dies, and OnBotDeath
    // then retires the corpse. The master's own first entry is the exception, where the displaced
    // bot goes at once. The flag limits this to one time.
    if (playerIsMaster && isMaster() && !isMasterAlredyInTeam && !remembered.empty()) {
        for (const auto& h : AllBots) {
            kx_AIShooter* bot = h.get();
            if (!bot || bot->AIName() != remembered) continue;
            if (auto* health = bot->gameObject().GetComponent<kx_AIShooterHealth>())
                health->destroyed = true;
            // This erases from AllBots, the list being walked, so the loop must end with the break
            // below and must not touch h again.
            removeLive(bot);
            if (net::NetworkService* service = net::NetworkService::Current())
                service->Destroy(bot->gameObject());
            break;
        }
        isMasterAlredyInTeam = true;
    }
}

// [SECTION] the room's callbacks

void kx_AIMananger::OnNexoPlayerPropertiesChanged(const net::Player& player,
                                                  const net::NetTable& changed,
                                                  const net::MessageInfo&) {
    if (!BotsActive()) return;
    const net::NetValue* value = net::find(changed, PropertiesKeys::TeamKey);
    if (!value) return;
    const Team team = teamNamed(*value);
    // Only a real team takes a slot: "None" (every direct joiner writes it first) holds none.
    const bool takes =
        isTeamMode() ? (team == Team::Team1 || team == Team::Team2) : team != Team::None;
    std::vector<PlayersSlots>* target = takes ? &SlotsOf(team) : nullptr;
    // Freeing comes before taking, so a switch from Team1 to Team2 opens the old slot to a new bot
    // first. A value that takes no slot leaves target null and frees the player from both lists.
    freeSlotOf(player.nickName, target);
    if (takes) takeSlot(player, team);
}

void kx_AIMananger::OnPlayerEnter(const net::Player& player) {
    if (player.isLocal || !isMaster() || !BotsActive()) return;
    if (net::NetworkView* view = View()) {
        // The last argument tells the tables apart: 0 for the statistics, 1 for the slots.
        bot_calls::SendTo(*view, "SyncAllBotsStats", player.actorNumber, GetCompiledBotsData(), 0);
        bot_calls::SendTo(*view, "SyncAllBotsStats", player.actorNumber, GetCompiledSlotsData(), 1);
    }
}

void kx_AIMananger::OnPlayerLeft(const net::Player& player) {
    if (!BotsActive()) return;
    freeSlotOf(player.nickName, nullptr);
}

void kx_AIMananger::OnMasterClientSwitched(const net::Player& newMaster) {
    if (!newMaster.isLocal || !BotsActive()) return;
    takeOver();
}

// [SECTION] the new master takes over

void kx_AIMananger::takeOver() {
    // Slots received earlier are kept, as they record who sits where; empty ones are made only
    // when there are none.
    if (Team1PlayersSlots.empty()) SetUpSlots(false);
    // Rebuilt from what the scene holds, so a second call changes nothing.
    AllBots.clear();
    AllBotsTransforms.clear();
    SpawningBots.clear();
    // Calls scheduled before would run beside the ones made below and bring bots back early, as
    // each call takes one entry from its queue.
    CancelInvoke("SpawnPendingBot");
    CancelInvoke("RespawnUnderName");
    const float respawn = respawnDelay();
    for (kx_AIShooter* bot : engine::FindObjectsOfType<kx_AIShooter>()) {
        if (bot->gameObject().isDestroying()) continue;
        const auto* health = bot->gameObject().GetComponent<kx_AIShooterHealth>();
        if (health && health->destroyed) continue;
        // A dead bot goes to the waiting queue, not to the live lists. Each one schedules its own
        // SpawnPendingBot call, because a call respawns a single bot; the full delay starts again
        // from here.
        if (bot->isDeath) {
            SpawningBots.emplace_back(bot);
            if (respawn >= 0)
                Invoke(
                    "SpawnPendingBot", [this] { SpawnPendingBot(); }, respawn);
            continue;
        }
        if (auto* network = bot->gameObject().GetComponent<kx_AIShooterNetwork>())
            network->TakeOver();
        AllBots.emplace_back(bot);
        AllBotsTransforms.emplace_back(bot->AimTarget());
        bot->Init();
    }
    // This must run before reconcileSlots, which may spawn new bots and would otherwise pick names
    // already in the match.
    dropUsedNames();
    reconcileSlots();
    tookOver_ = true;
}

void kx_AIMananger::dropUsedNames() {
    const auto inUse = [this](const std::string& entry) {
        // BotsNames holds names without the prefix that SpawnBot adds, so it is added before
        // comparing.
        const std::string name = "BOT " + entry;
        if (FindStats(name)) return true;
        for (const auto* list : {&Team1PlayersSlots, &Team2PlayersSlots})
            for (const PlayersSlots& s : *list)
                if (s.Bot == name) return true;
        // Names of bots that left but have not died yet are also barred: SetBotDeath would take
        // the death of a new bot with such a name for that of the old one.
        return std::find(lastLifeBots.begin(), lastLifeBots.end(), name) != lastLifeBots.end();
    };
    std::erase_if(BotsNames, inUse);
}

void kx_AIMananger::reconcileSlots() {
    const float respawn = respawnDelay();
    for (std::vector<PlayersSlots>* list : {&Team1PlayersSlots, &Team2PlayersSlots}) {
        const Team team = teamOfSlotList(*list);
        for (std::size_t i = 0; i < list->size(); ++i) {
            // A copy, because fillFreedSlot may write to the list.
            const PlayersSlots slot = (*list)[i];
            if (!slot.Player.empty()) continue;
            if (slot.Bot.empty()) {
                fillFreedSlot(team);
                continue;
            }
            bool present = false;
            // A corpse counts as present, since takeOver has already queued it for respawning.
            for (kx_AIShooter* bot : engine::FindObjectsOfType<kx_AIShooter>())
                if (!bot->gameObject().isDestroying() && bot->AIName() == slot.Bot) present = true;
            if (present) continue;
            // The corpse is gone here: the bot comes back under its name.
            const std::string name = slot.Bot;
            const BotsStats* s = FindStats(name);
            const int oldView = s ? s->ViewID : 0;
            // There is no object to pass to SpawnBot, so the name, team and last known view id are
            // queued instead. A view id of 0 means none is known.
            pendingNames_.push_back({name, team, oldView});
            if (respawn >= 0)
                Invoke(
                    "RespawnUnderName", [this] { respawnNextPending(); }, respawn);
        }
    }
}
