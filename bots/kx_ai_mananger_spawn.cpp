// The bot manager's spawning, respawning and removal of bots, their kills and deaths, and
// the look-ups the bots and the match ask of it.
#include <algorithm>

#include "bots/bot_probe.h"
#include "bots/bot_tables.h"
#include "bots/kx_ai_mananger.h"
#include "bots/kx_ai_shooter.h"
#include "bots/kx_ai_shooter_health.h"
#include "core/game_mode_settings.h"
#include "core/kx_event_handler.h"
#include "core/kx_extensions.h"
#include "core/kx_game_data.h"
#include "core/kx_nexo_network.h"
#include "match/kx_game_manager.h"
#include "match/kx_spawn_point.h"
#include "match/kx_spawn_point_manager.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/random.h"
#include "platform/engine/time.h"
#include "platform/engine/world.h"
#include "platform/net/views/network_service.h"
#include "platform/net/views/network_view.h"

namespace {
// Moves bots through their life on the master: a new bot gets a name, an object, a statistics
// entry and a slot, and then joins the live lists. Death takes it off those lists and queues its
// corpse, and a delayed call or the next round start builds a new object under the same name
// before the corpse is destroyed. Bots known only by name wait in a second queue. A statistics
// entry marks a bot as still in the match, so removing the entry is what ends its respawning.
// Changes go out through sendStat with a command number: 0 kill, 1 death, 2 removal, 3 new view
// id.
bool isMaster() { return kx_NexoNetwork::IsMasterClient(); }
// A bot whose corpse nobody replaces is taken from every client after the ragdoll's time.
constexpr float kRetiredCorpseSeconds = 5.0f;
}  // namespace

// [SECTION] spawning

void kx_AIMananger::FirstSpawn() {
    if (!isMaster()) return;
    // This runs even with bots switched off, so the slots exist and hold the players already in
    // the room.
    SetUpSlots(true);
    if (!BotsActive()) return;
    if (isTeamMode()) {
        for (Team team : {Team::Team1, Team::Team2}) {
            // The count is read once, because spawning writes only the slot's bot and
            // EmptySlotsCount looks only at its player; a loop that waited for the count to reach
            // zero would not end.
            const int n = EmptySlotsCount(team);
            for (int i = 0; i < n; ++i) SpawnBot(nullptr, team);
        }
    } else {
        const int n = EmptySlotsCount(Team::All);
        for (int i = 0; i < n; ++i) SpawnBot(nullptr, Team::All);
    }
}

std::string kx_AIMananger::pickName() {
    if (BotsNames.empty()) {
        // More bots than names: numbered ones, still unique.
        for (int n = static_cast<int>(BotsStatistics.size()) + 1;; ++n) {
            // With 12 statistics entries the first try is "Bot 13", which SpawnBot turns into "BOT
            // Bot 13". The check uses that full form, and a name in use moves on to 14.
            std::string name = "Bot " + std::to_string(n);
            if (!FindStats("BOT " + name)) return name;
        }
    }
    const int i = engine::Random::Range(0, static_cast<int>(BotsNames.size()));
    std::string name = BotsNames[static_cast<std::size_t>(i)];
    // The chosen name leaves the pool, so it cannot be drawn a second time.
    BotsNames.erase(BotsNames.begin() + i);
    return name;
}

kx_AIShooter* kx_AIMananger::instantiateBot(const std::string& name, Team team, bool newBot) {
    // A new bot in a mode without teams starts at a random point; respawns and team modes go
    // through the team's points in sequence. Without a manager or a point the bot is placed at the
    // default position.
    kx_SpawnPointManager* spawns = kx_SpawnPointManager::Instance();
    kx_SpawnPoint* point = nullptr;
    if (spawns)
        point = newBot && !isTeamMode() ? spawns->GetSingleRandom()
                                        : spawns->GetSpawnPointForTeam(
                                              team, kx_SpawnPointManager::SpawnMode::Sequential);
    engine::Vector3 position{};
    engine::Quaternion rotation{};
    if (point) point->GetSpawnPosition(position, rotation);
    const kx_GameData* data = kx_GameData::Instance();
    // Only Team2 has its own prefab choice; All and Team1 share BotTeam1.
    const std::string prefab = !data                 ? std::string("BotTeam1")
                               : team == Team::Team2 ? data->BotTeam2
                                                     : data->BotTeam1;
    net::NetworkService* service = net::NetworkService::Current();
    engine::GameObject* go =
        service
            ? service->Instantiate(prefab, position, rotation,
                                   {net::NetValue(name), net::NetValue(std::int32_t(team))}, true)
            : nullptr;
    // A missing service, a failed creation and a prefab without kx_AIShooter all end in the same
    // null, which callers must check before touching any table.
    kx_AIShooter* bot = go ? go->GetComponent<kx_AIShooter>() : nullptr;
    if (!bot) {
        engine::Log::Error("The bot " + name + " could not be created from '" + prefab + "'");
        return nullptr;
    }
    // Name and team also travel in the creation data above; setting them here makes them ready for
    // the caller, which uses them for the slot and the announcement.
    bot->setAIName(name);
    bot->AITeam = team;
    return bot;
}

// With an agent, its own team replaces the argument and its statistics entry is kept, so kills and
// deaths survive the respawn. The old object is left alone; SpawnPendingBot destroys it
// afterwards.
kx_AIShooter* kx_AIMananger::SpawnBot(kx_AIShooter* agent, Team team) {
    if (!isMaster()) return nullptr;
    std::string name;
    if (agent) {
        name = agent->AIName();
        team = agent->AITeam;
        if (team == Team::None) engine::Log::Error("bot " + name + " has not team");
        // The slot is checked before anything is created, so a bot whose place went to a player
        // leaves no stray object behind.
        if (!VerifyTeamAffiliation(agent, team)) {
            // No slot left for it: it leaves the match, on every client alike.
            if (FindStats(name)) {
                RemoveBotInfo(name);
                sendStat(name, 0, 2);
            }
            return nullptr;
        }
    } else {
        name = "BOT " + pickName();
    }
    kx_AIShooter* bot = instantiateBot(name, team, agent == nullptr);
    if (!bot) return nullptr;
    const int view = bot->nexoView() ? bot->nexoView()->viewID() : 0;
    if (!agent) {
        BotsStats s;
        s.Name = name;
        s.Team = team;
        s.ViewID = view;
        BotsStatistics.push_back(std::move(s));
        // The slot is claimed only now because a new bot has no name to claim with until it is
        // created.
        VerifyTeamAffiliation(bot, team);
    } else {
        if (BotsStats* s = FindStats(name)) s->ViewID = view;
        // The respawned bot is a new object with a new view id, so the others must be told which
        // one the name now belongs to. A new bot sends nothing here: fillFreedSlot sends its
        // entry.
        sendStat(name, view, 3);
    }
    bot->Init();
    announce(*bot);
    AllBots.emplace_back(bot);
    AllBotsTransforms.emplace_back(bot->AimTarget());
    if (kx_BotProbe::enabled()) {
        BotProbeEvent e;
        e.kind = BotProbeEvent::Kind::Spawn;
        e.time = engine::Time::timeAsDouble();
        e.bot = name;
        kx_BotProbe::Record(std::move(e));
    }
    return bot;
}

void kx_AIMananger::announce(kx_AIShooter& bot) {
    KorvoPlayer record(bot.nexoView(), false, true);
    record.Name = bot.AIName();
    record.Team = bot.AITeam;
    record.Actor = &bot.transform();
    // Without an aim target the bot's own transform stands in, so the record has a position to aim
    // at.
    record.AimPosition = bot.AimTarget() ? bot.AimTarget() : &bot.transform();
    kx_EventHandler::OnRemoteActorChange(record.Name, &record, true);
}

// One call brings back one bot, matching the one call OnBotDeath schedules for each death. Entries
// whose object is gone are dropped on the way and do not use up the call.
void kx_AIMananger::SpawnPendingBot() {
    if (!isMaster()) return;
    while (!SpawningBots.empty()) {
        engine::Handle<kx_AIShooter> entry = SpawningBots.front();
        SpawningBots.erase(SpawningBots.begin());
        kx_AIShooter* old = entry.get();
        if (!old) continue;  // its object went meanwhile
        // SpawnBot reads the name and team from the old object, so that object may be destroyed
        // only after it returns.
        SpawnBot(old, old->AITeam);
        if (net::NetworkService* service = net::NetworkService::Current())
            service->Destroy(old->gameObject());
        else
            engine::Destroy(&old->gameObject());
        return;
    }
}

// Callers must test for a delay of 0 or more, not for a nonzero one: 0 is a valid respawn time,
// and only the negative value means waiting for the round.
float kx_AIMananger::respawnDelay() {
    const kx_GameData* data = kx_GameData::Instance();
    const GameModeSettings* mode = kx_Extensions::GetModeInfo(GetGameMode());
    if (mode && mode->onPlayerDie == PlayerDieSpawn::SpawnAfterRoundFinish) return -1.0f;
    return data ? data->PlayerRespawnTime : 5.0f;
}

void kx_AIMananger::respawnNextPending() {
    if (!isMaster() || pendingNames_.empty()) return;
    // The entry is copied and removed before any work, so a failed creation is not tried again and
    // onRoundStart's loop over this queue comes to an end.
    const PendingName p = pendingNames_.front();
    pendingNames_.erase(pendingNames_.begin());
    std::vector<PlayersSlots>& list = SlotsOf(p.team);
    const bool hasSlot = std::any_of(list.begin(), list.end(),
                                     [&](const PlayersSlots& s) { return s.Bot == p.name; });
    // Its object may exist on other clients: it goes, present here or not.
    if (net::Client* c = kx_NexoNetwork::NexoClient(); c && p.oldView != 0) c->destroy(p.oldView);
    // A player may have taken the slot during the delay. The bot then leaves the match, and the
    // statistics check avoids a second removal message if DeleteBot has already run.
    if (!hasSlot) {
        if (FindStats(p.name)) {
            RemoveBotInfo(p.name);
            sendStat(p.name, 0, 2);
        }
        return;
    }
    kx_AIShooter* bot = instantiateBot(p.name, p.team, false);
    if (!bot) return;
    const int view = bot->nexoView() ? bot->nexoView()->viewID() : 0;
    // The entry may be missing on this client even though the slot names the bot; a new one is
    // then made with its counts at their defaults.
    if (BotsStats* known = FindStats(p.name)) {
        known->ViewID = view;
    } else {
        BotsStats s;
        s.Name = p.name;
        s.Team = p.team;
        s.ViewID = view;
        BotsStatistics.push_back(std::move(s));
    }
    sendStat(p.name, view, 3);
    bot->Init();
    announce(*bot);
    AllBots.emplace_back(bot);
    AllBotsTransforms.emplace_back(bot->AimTarget());
}

void kx_AIMananger::onRoundStart() {
    // Modes with a timed respawn have a call scheduled for each waiting bot, so only the modes
    // that wait for the round empty the queues here.
    if (!isMaster() || respawnDelay() >= 0) return;
    while (!SpawningBots.empty()) SpawnPendingBot();
    while (!pendingNames_.empty()) respawnNextPending();
}

// [SECTION] deaths and kills

void kx_AIMananger::removeLive(kx_AIShooter* bot) {
    std::erase_if(AllBots, [bot](const auto& h) { return !h || h.get() == bot; });
    engine::Transform* aim = bot ? bot->AimTarget() : nullptr;
    std::erase_if(AllBotsTransforms, [aim](const auto& h) { return !h || h.get() == aim; });
}

void kx_AIMananger::OnBotDeath(kx_AIShooter* agent, kx_AIShooter* killer) {
    (void)killer;
    if (!isMaster() || !agent) return;
    // The dead bot leaves the live lists before the others check their targets, so GetOtherBots no
    // longer offers it to them.
    removeLive(agent);
    for (const auto& h : AllBots)
        if (h) h->CheckTargets();
    if (!FindStats(agent->AIName())) {
        // It left the match (its slot went to a player): nobody replaces its corpse.
        engine::Handle<engine::GameObject> corpse(&agent->gameObject());
        // The corpse is held by handle, as it may be destroyed before the delay ends.
        Invoke(
            "RetireBot",
            [corpse] {
                if (!corpse) return;
                if (net::NetworkService* s = net::NetworkService::Current()) s->Destroy(*corpse);
            },
            kRetiredCorpseSeconds);
        return;
    }
    // The bot is queued in every mode; without a delay it stays there until onRoundStart.
    SpawningBots.emplace_back(agent);
    const float delay = respawnDelay();
    if (delay >= 0)
        Invoke(
            "SpawnPendingBot", [this] { SpawnPendingBot(); }, delay);
}

void kx_AIMananger::SetBotKill(const std::string& killer) {
    // Bot kills are counted once, where the bots live.
    if (!isMaster()) return;
    BotsStats* s = FindStats(killer);
    // A killer without an entry is no bot of this match, or one whose slot went to a player, and
    // scores nothing.
    if (!s) return;
    const kx_GameData* data = kx_GameData::Instance();
    ++s->Kills;
    s->Score += data ? data->ScoreReward.ScorePerKill : 0;
    sendStat(killer, 0, 0);
    showStatChange();
    if (kx_GameManager* gm = GameManager.get()) {
        gm->SetPoint(1, GameMode::FFA, Team::All);
        gm->SetPoint(1, GameMode::TDM, s->Team);
    }
}

// True means the bot had already left the match and this was its last life: its actor record is
// dropped and no death is counted or sent. False covers both a counted death and an unknown name.
bool kx_AIMananger::SetBotDeath(const std::string& killed) {
    if (auto it = std::find(lastLifeBots.begin(), lastLifeBots.end(), killed);
        it != lastLifeBots.end()) {
        if (kx_GameManager* gm = GameManager.get())
            std::erase_if(gm->OthersActorsInScene,
                          [&](const KorvoPlayer& p) { return p.Name == killed; });
        // The name is used up here, so a later death under it is handled as an ordinary one.
        lastLifeBots.erase(it);
        return true;
    }
    BotsStats* s = FindStats(killed);
    if (!s) return false;
    kx_EventHandler::EventBotDeath(killed);
    ++s->Deaths;
    sendStat(killed, 0, 1);
    showStatChange();
    return false;
}

// Changes only this client's table; nothing is sent.
void kx_AIMananger::UpdateBotView(kx_AIShooter* bot, int viewID) {
    if (!bot) return;
    if (BotsStats* s = FindStats(bot->AIName())) s->ViewID = viewID;
}

void kx_AIMananger::DeleteBot(const std::string& Name) {
    // The entry doubles as a guard: a second call for the same bot finds none and sends no second
    // removal.
    if (!FindStats(Name)) return;
    RemoveBotInfo(Name);
    sendStat(Name, 0, 2);
}

// Removes the bot from the local tables only; callers send command 2 themselves. Its object may
// still be fighting, so the name is kept in lastLifeBots for SetBotDeath to recognise.
void kx_AIMananger::RemoveBotInfo(const std::string& botName) {
    std::erase_if(BotsStatistics, [&](const BotsStats& s) { return s.Name == botName; });
    if (kx_GameManager* gm = GameManager.get())
        std::erase_if(gm->OthersActorsInScene,
                      [&](const KorvoPlayer& p) { return p.Name == botName && !p.isRealPlayer; });
    // SetBotDeath erases one entry per death, so a duplicate would make it mistake a later death
    // for a last life.
    if (std::find(lastLifeBots.begin(), lastLifeBots.end(), botName) == lastLifeBots.end())
        lastLifeBots.push_back(botName);
}

// [SECTION] look-ups

BotsStats* kx_AIMananger::FindStats(const std::string& name) {
    for (BotsStats& s : BotsStatistics)
        if (s.Name == name) return &s;
    return nullptr;
}

// The pointers lead into the game manager's own list, so they should be used at once and not kept
// past a call that removes actors, such as RemoveBotInfo.
const std::vector<KorvoPlayer*>& kx_AIMananger::GetAllBotsInTeam(Team team) {
    botsInTeam_.clear();
    if (kx_GameManager* gm = GameManager.get())
        for (KorvoPlayer& p : gm->OthersActorsInScene)
            if (!p.isRealPlayer && p.Team == team) botsInTeam_.push_back(&p);
    return botsInTeam_;
}

const std::vector<engine::Handle<engine::Transform>>& kx_AIMananger::GetOtherBots(
    engine::Transform* bot, Team team) {
    otherBots_.clear();
    engine::Transform* ownRoot = bot ? &bot->root() : nullptr;
    const bool teams = isTeamMode();
    for (const auto& h : AllBotsTransforms) {
        engine::Transform* t = h.get();
        if (!t || t == bot) continue;
        engine::Transform& root = t->root();
        // A bot must not target itself: the roots are compared because the aim point may be a
        // child of the bot's object.
        if (&root == ownRoot || IsDeadName(root.gameObject().name())) continue;
        const kx_AIShooter* other = root.gameObject().GetComponent<kx_AIShooter>();
        if (!other || other->isDeath) continue;
        // In a mode without teams the team argument has no effect and every other living bot is a
        // target. In team modes a bot with no team yet is left out as well, since its side is
        // unknown.
        if (teams && (other->AITeam == team || other->AITeam == Team::None)) continue;
        otherBots_.push_back(h);
    }
    return otherBots_;
}

// Searches living bots only; one that is dead and waiting to respawn gives null.
kx_AIShooter* kx_AIMananger::GetBot(int viewID) {
    for (const auto& h : AllBots)
        if (kx_AIShooter* b = h.get(); b && b->nexoView() && b->nexoView()->viewID() == viewID)
            return b;
    return nullptr;
}

BotsStats kx_AIMananger::GetBotWithMoreKills() const {
    if (BotsStatistics.empty()) {
        BotsStats none;
        none.Name = "None";
        return none;
    }
    // The comparison is strict, so the earliest entry wins a tie: kills of 3, 5 and 5 return the
    // second bot.
    const BotsStats* best = &BotsStatistics.front();
    for (const BotsStats& s : BotsStatistics)
        if (s.Kills > best->Kills) best = &s;
    return *best;
}
