// The bots' room fixture.
#include "tests/bots/bot_room.h"

#include <sstream>

#include "bots/bot_probe.h"
#include "bots/kx_ai_hit_box.h"
#include "bots/kx_ai_shooter_health.h"
#include "bots/kx_ai_shooter_weapon.h"
#include "core/kx_extensions_net.h"
#include "core/kx_game_data.h"
#include "core/properties_keys.h"
#include "match/kx_game_manager.h"
#include "match/match_probe.h"
#include "platform/connections/local_services.h"
#include "platform/engine/game_object.h"
#include "platform/net/views/network_view.h"
#include "player/damage_data.h"
#include "player/kx_body_part.h"
#include "player/kx_body_part_manager.h"

namespace bots_test {

// Runs several clients, each with a world of its own, through one simulated room and reads from
// them what the tests assert. Open must come first, since it creates the room that the other calls
// use; then come Join, Spawn and the stepping through Until or StepFor. Code that needs a client's
// singletons runs inside In, which makes that client's world current. The master's world is the
// reference: slots are read there, and tables and bot positions on other clients are compared with
// it.
BotRoom::BotRoom() = default;

BotRoom::~BotRoom() {
    // The room may hold a connection made from these services, so it goes first.
    room_.reset();
    services_.reset();
}

void BotRoom::Open(RoomConfig config) {
    // Kept because Join reads the respawn time and the harmless flag, and disarm reads the flag at
    // every check.
    config_ = config;
    game::SimRoom::Options o;
    o.map = config.map;
    o.mode = config.mode;
    o.roomName = "bots";
    o.frameSeconds = 1.0f / 30.0f;
    o.maxPlayers = config.maxPlayers;
    o.pauseWhileLoading = true;
    o.roomProperties = {
        {std::string(PropertiesKeys::WithBotsKey), true},
        {std::string(PropertiesKeys::TimeRoomKey), 900},
        {std::string(PropertiesKeys::RoomGoal), 1000},
        {std::string(PropertiesKeys::MaxPing), 0},
        {std::string(PropertiesKeys::TeamSelectionKey), false},
        {std::string(PropertiesKeys::RoomRoundKey), static_cast<int>(RoundStyle::OneMacht)}};
    if (config.server.empty()) {
        // LocalConnection is handed a reference to the services, so this object owns them for as
        // long as the room lives. With a server address the pointer stays null.
        services_ = std::make_unique<connections::LocalServices>();
        room_ = std::make_unique<game::SimRoom>(o, game::LocalConnection(*services_));
    } else {
        room_ = std::make_unique<game::SimRoom>(o, game::ServerConnection(config.server));
    }
}

bool BotRoom::Join(const std::string& nick) {
    game::SimClient& c = room_->AddClient(nick);
    {
        // The scope comes before Instance(), so that the settings below land in this client's
        // world, and they are made before it joins. A new client needs its own pass through here.
        engine::World::Scope scope(c.world);
        kx_GameData* data = kx_GameData::Instance();
        data->PlayerRespawnTime = config_.respawnSeconds;
        // Only the weapon table is zeroed. The scripted hits put their own damage into the
        // DamageData they build and do not read it from here.
        if (config_.harmless)
            for (kx_GunInfo& gun : data->AllWeapons) gun.Damage = 0;
        kx_BotProbe::Enable();
        // Feed later counts this probe's events in the same world, so recording starts before the
        // client can show anything from the room.
        match::MatchProbe::Current().recordsDisplays = true;
    }
    return room_->Join(c);
}

engine::GameObject* BotRoom::Spawn(const std::string& nick, Team team, engine::Vector3 at) {
    return room_->Spawn(client(nick), team, at);
}

void BotRoom::Leave(const std::string& nick) {
    // The client is not taken off the room's list here, which is why the loops over clients() also
    // ask for inRoom().
    In(nick, [&] { client(nick).client().leaveRoom(); });
}

// Repeated from every Until check, because a bot that appears later, or the bots of a new master,
// would otherwise keep their grenades and head boxes. Only the master's bots are changed; doing it
// again to the same bot has no further effect.
void BotRoom::disarm() {
    if (!config_.harmless) return;
    const std::string m = master();
    if (m.empty()) return;
    // Bots' shots that reach a head deal 100 whatever the weapon: no heads either.
    for (kx_AIShooterAgent* b : bots(m)) {
        b->AIWeapon->Grenades = 0;
        for (kx_AIHitBox* box : b->gameObject().GetComponentsInChildren<kx_AIHitBox>(true))
            box->isHead = false;
    }
}

bool BotRoom::Until(const std::function<bool()>& done, float seconds) {
    // Bots are disarmed before the condition is asked, so each check sees them already changed,
    // including those that appeared in the last step.
    return room_->StepUntil(
        [&] {
            disarm();
            return done();
        },
        seconds);
}

void BotRoom::StepFor(float seconds) {
    // The condition never holds, so the full time runs. Going through Until rather than stepping
    // the room directly keeps disarm working meanwhile.
    Until([] { return false; }, seconds);
}

kx_AIMananger* BotRoom::manager(const std::string& nick) {
    return In(nick, [] { return kx_AIMananger::Instance(); });
}

// The pointers belong to the client's world and may dangle once a step destroys a bot, so fetch
// the list again after stepping.
std::vector<kx_AIShooterAgent*> BotRoom::bots(const std::string& nick) {
    std::vector<kx_AIShooterAgent*> out;
    for (const auto& go : client(nick).world.objects())
        if (!go->isDestroying())
            if (auto* b = go->GetComponent<kx_AIShooterAgent>()) out.push_back(b);
    return out;
}

// Finds live bots only: a dead body that still carries the name is passed over. ObjectOn is the
// variant that accepts it.
kx_AIShooterAgent* BotRoom::bot(const std::string& nick, const std::string& name) {
    for (kx_AIShooterAgent* b : bots(nick))
        if (b->AIName() == name && !b->isDeath) return b;
    return nullptr;
}

// Takes the first client that is in the room and holds itself to be master. The name is empty when
// there is none, which callers have to rule out before using it as a nick.
std::string BotRoom::master() {
    for (const auto& c : room_->clients())
        if (c->client().inRoom() && c->client().isMasterClient()) return c->nick;
    return {};
}

::testing::AssertionResult BotRoom::TablesAgree() {
    const std::string m = master();
    if (m.empty()) return ::testing::AssertionFailure() << "no master";
    kx_AIMananger* mm = manager(m);
    const std::string stats = In(m, [&] { return mm->GetCompiledBotsData(); });
    const std::string slots = In(m, [&] { return mm->GetCompiledSlotsData(); });
    for (const auto& c : room_->clients()) {
        if (!c->client().inRoom()) continue;
        kx_AIMananger* other = manager(c->nick);
        if (!other) return ::testing::AssertionFailure() << c->nick << " has no bot manager";
        const std::string s = In(c->nick, [&] { return other->GetCompiledBotsData(); });
        const std::string t = In(c->nick, [&] { return other->GetCompiledSlotsData(); });
        // The compiled texts are compared whole, so the same records in another order also count
        // as a difference.
        if (s != stats || t != slots)
            return ::testing::AssertionFailure()
                   << c->nick << " differs from " << m << ":\n  " << s << "\n  " << stats << "\n  "
                   << t << "\n  " << slots;
    }
    return ::testing::AssertionSuccess();
}

void BotRoom::PlayerHitsBot(const std::string& shooter, const std::string& botName, int damage,
                            bool head) {
    // An ASSERT inside the lambda leaves only the lambda. The test is marked as failed, but the
    // caller's next statement still runs.
    In(shooter, [&] {
        kx_AIShooterAgent* b = bot(shooter, botName);
        ASSERT_NE(b, nullptr) << shooter << " sees no live " << botName;
        kx_GameManager* gm = kx_GameManager::Instance();
        ASSERT_NE(gm, nullptr);
        DamageData e;
        e.Damage = damage;
        e.GunID = 0;
        e.KorvoActor = gm->LocalActor;
        // The team comes from the player's own record in the room, over whatever LocalActor
        // carried.
        e.KorvoActor->Team =
            kx_ExtensionsNet::GetPlayerTeam(client(shooter).client().localPlayer());
        e.ActorViewID = kx_GameManager::LocalPlayerViewID();
        // Despite its name the field is given the attacker's position, or zero when the shooter
        // has no player object.
        e.Direction = gm->LocalPlayer ? gm->LocalPlayer->transform().position() : engine::Vector3{};
        for (kx_AIHitBox* box : b->gameObject().GetComponentsInChildren<kx_AIHitBox>(true))
            if (box->isHead == head) {
                // The first box of the wanted kind takes the damage and the return ends the
                // search, so one call is one hit. Once disarm has cleared the master's head boxes,
                // a head hit from the master's client matches no box and delivers nothing.
                box->ReceiveDamage(e);
                return;
            }
    });
}

void BotRoom::BotHitsPlayer(const std::string& botName, const std::string& victim, int damage) {
    const std::string m = master();
    In(m, [&] {
        kx_AIShooterAgent* b = bot(m, botName);
        ASSERT_NE(b, nullptr) << "the master has no live " << botName;
        // The victim's object is a copy on the master, unless the victim is the master, whose own
        // player is used instead.
        engine::GameObject* copy = victim == m ? client(m).player() : client(m).copyOf(victim);
        ASSERT_NE(copy, nullptr) << "the master has no copy of " << victim;
        auto* body = copy->GetComponentInChildren<kx_BodyPartManager>(true);
        ASSERT_NE(body, nullptr);
        DamageData e;
        e.Damage = damage;
        e.From = botName;
        e.Cause = DamageCause::Bot;
        e.GunID = 0;
        // The attacker's record is built from the bot's view, name and team, where PlayerHitsBot
        // starts from the local actor.
        KorvoPlayer actor(b->nexoView(), false, true);
        actor.Name = botName;
        actor.Team = b->AITeam;
        e.KorvoActor = actor;
        e.ActorViewID = b->nexoView()->viewID();
        e.Direction = b->transform().position();
        // The first body part stands for the whole body; the list must not be empty, as front()
        // has no meaning then.
        body->HitBoxs.front().collider->GetComponent<kx_BodyPart>()->ReceiveDamage(e);
    });
}

int BotRoom::Kills(const std::string& nick) {
    return In(nick,
              [&] { return kx_ExtensionsNet::GetKills(client(nick).client().localPlayer()); });
}

bool BotRoom::InSlot(const std::string& nick) {
    kx_AIMananger* m = manager(master());
    for (const auto* list : {&m->Team1PlayersSlots, &m->Team2PlayersSlots})
        for (const PlayersSlots& s : *list)
            if (s.Player == nick) return true;
    return false;
}

int BotRoom::EmptySlots() {
    kx_AIMananger* m = manager(master());
    int empty = 0;
    // The bool adds 1 for a slot with both names empty: {"Ann", ""} adds 0 and {"", ""} adds 1.
    for (const auto* list : {&m->Team1PlayersSlots, &m->Team2PlayersSlots})
        for (const PlayersSlots& s : *list) empty += s.Player.empty() && s.Bot.empty();
    return empty;
}

// A failed ASSERT returns from this helper only, so a test that must not go on has to check for a
// fatal failure itself.
void BotRoom::ThreePlayers(RoomConfig config) {
    Open(config);
    for (const char* nick : {"Ann", "Ben", "Cid"}) ASSERT_TRUE(Join(nick)) << nick;
    ASSERT_TRUE(Spawn("Ann", Team::Team1, {-4, 1.1f, -17}));
    ASSERT_TRUE(Spawn("Ben", Team::Team2, {4, 1.1f, 17}));
    ASSERT_TRUE(Spawn("Cid", Team::Team1, {4, 1.1f, -17}));
    // Waits up to 10 s of room time for the tables to settle. On a timeout the tables are compared
    // once more for the message, which stays empty if they agree and a slot was what was missing.
    ASSERT_TRUE(Until(
        [&] {
            return InSlot("Ann") && InSlot("Ben") && InSlot("Cid") && TablesAgree() &&
                   EmptySlots() == 0;
        },
        10.0f))
        << TablesAgree().message();
}

// Bots are paired by view ID. One without a copy on the client adds nothing, so 0 can also mean
// that no pair was found; copies 0.2 and 0.5 away give 0.5.
float BotRoom::WorstCopy(const std::string& nick) {
    float worst = 0;
    for (kx_AIShooterAgent* b : bots(master())) {
        if (b->isDeath) continue;
        const int view = b->nexoView()->viewID();
        for (kx_AIShooterAgent* c : bots(nick))
            if (c->nexoView()->viewID() == view)
                worst = std::max(worst, engine::Vector3::Distance(b->transform().position(),
                                                                  c->transform().position()));
    }
    return worst;
}

int BotRoom::Deaths(const std::string& nick, const std::string& bot) {
    kx_AIMananger* m = manager(nick);
    BotsStats* s = In(nick, [&] { return m->FindStats(bot); });
    // -1 keeps a bot without a record apart from one with no deaths.
    return s ? s->Deaths : -1;
}

int BotRoom::Feed(const std::string& nick, std::initializer_list<std::string> parts) {
    return In(nick, [&] {
        int n = 0;
        for (const match::ProbeEvent& e : match::MatchProbe::Current().events()) {
            if (e.kind != match::ProbeKind::Feed) continue;
            bool all = true;
            // Fragments may stand in any order within the row. With no fragments each feed row
            // counts.
            for (const std::string& p : parts) all = all && e.text.find(p) != std::string::npos;
            n += all;
        }
        return n;
    });
}

bool BotRoom::AliveAnywhere(const std::string& name) {
    for (const auto& c : room_->clients())
        if (c->client().inRoom() && bot(c->nick, name)) return true;
    return false;
}

bool BotRoom::ObjectOn(const std::string& nick, const std::string& name) {
    for (kx_AIShooterAgent* b : bots(nick))
        if (b->AIName() == name) return true;
    return false;
}

int BotRoom::ViewOf(const std::string& nick, const std::string& name) {
    kx_AIShooterAgent* b = bot(nick, name);
    // 0 stands for no live bot of that name on the client.
    return b ? b->nexoView()->viewID() : 0;
}

std::vector<std::string> BotRoom::InRoom() {
    std::vector<std::string> out;
    for (const auto& c : room_->clients())
        if (c->client().inRoom()) out.push_back(c->nick);
    return out;
}

std::string BotRoom::AnyBotOf(Team team) {
    const std::string m = master();
    // Asking for a statistics record as well leaves out a bot that is standing in the world but
    // missing from the table, for which Deaths would give -1.
    for (kx_AIShooterAgent* b : bots(m))
        if (!b->isDeath && b->AITeam == team && manager(m)->FindStats(b->AIName()))
            return b->AIName();
    return {};
}

}  // namespace bots_test
