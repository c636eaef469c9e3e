// The simulated room: worlds, their scenes and connections, the frame loop, spawning.
#include "game/sim_room.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "core/kx_extensions_net.h"
#include "core/kx_game_data.h"
#include "core/properties_keys.h"
#include "game/bot_scene_hooks.h"
#include "game/map_scene_builder.h"
#include "game/match_scene_hooks.h"
#include "game/player_scene_hooks.h"
#include "game/player_template.h"
#include "game/progression_parts.h"
#include "game/touch_scene_hooks.h"
#include "game/weapon_parts.h"
#include "match/kx_game_manager.h"
#include "platform/connections/local_services.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/net/views/network_service.h"
#include "player/kx_health_probe.h"
#include "player/kx_player_health_manager.h"

namespace game {

// Runs several client worlds side by side and moves them together. Step adds a frame to the room's
// time, lets the network move on and then steps the worlds in the order of clients_. AddClient
// starts a connection, Join waits for it, enters the room and loads the map, and Spawn then puts a
// player into that world. Both waits in Join run through Step, so the other clients keep running
// meanwhile. Code that uses a world's singletons first opens a Scope on that world.
RoomConnection LocalConnection(connections::LocalServices& services) {
    return {connections::ServiceRoutes::Local(services), &services};
}

RoomConnection ServerConnection(const std::string& address) {
    return {connections::ServiceRoutes::Remote(address), nullptr};
}

// With in-process services time passes just by this call, so a caller that wants the network to
// move must come through here. With a server the thread sleeps instead.
void SimRoom::pass(std::uint32_t ms) {
    if (connection_.local)
        connection_.local->advance(ms);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

SimClient::SimClient(const std::string& playerNick, engine::WorldOptions options)
    : world(std::move(options)), nick(playerNick) {}

net::Client& SimClient::client() { return *world.service<net::NetworkService>().client(); }

namespace {
// Only root objects count, so a child that happens to bear a player's nick is passed over, as is a
// player already being destroyed.
bool livePlayer(const engine::GameObject& go) {
    return !go.isDestroying() && go.transform().parent() == nullptr &&
           go.GetComponent<kx_PlayerHealthManager>() != nullptr;
}
}  // namespace

engine::GameObject* SimClient::player() {
    for (const auto& go : world.objects())
        if (livePlayer(*go) && go->CompareTag("Player")) return go.get();
    return nullptr;
}

engine::GameObject* SimClient::copyOf(const std::string& playerNick) {
    for (const auto& go : world.objects())
        if (livePlayer(*go) && go->name() == playerNick) return go.get();
    return nullptr;
}

SimRoom::SimRoom(Options options, RoomConnection connection)
    : options_(std::move(options)), connection_(std::move(connection)) {
    InstallMatchHooks();
    InstallPlayerHooks();
    InstallWeaponHooks();
    InstallTouchHooks();
    InstallProgressionHooks();
    // Rooms with bots: the maps of this process get the bots' pieces from now on.
    if (const net::NetValue* bots = net::find(options_.roomProperties, PropertiesKeys::WithBotsKey);
        bots && bots->asBool(false))
        InstallBotHooks();
}

// Each client disconnects in its own world's scope. The 50 ms that follow pass on the network
// alone, without a world step, so that the services can handle the disconnects before the worlds
// go.
SimRoom::~SimRoom() {
    for (auto& c : clients_) {
        engine::World::Scope scope(c->world);
        if (net::Client* client = c->world.service<net::NetworkService>().client())
            client->disconnect();
    }
    for (int i = 0; i < 5; ++i) pass(10);
    clients_.clear();
}

SimClient* SimRoom::find(const std::string& nick) const {
    for (const auto& c : clients_)
        if (c->nick == nick) return c.get();
    return nullptr;
}

SimClient& SimRoom::AddClient(const std::string& nick, bool touch) {
    // The seed is taken before the client is added: with the default seed 1 the first client gets
    // 2 and the second 3, so the worlds differ but a rerun with the same order of clients repeats
    // them.
    engine::WorldOptions o =
        engine::WorldOptions::ForTest(nick, options_.seed + clients_.size() + 1);
    o.frameTime = options_.frameSeconds;
    o.touch = touch;
    auto made = std::make_unique<SimClient>(nick, std::move(o));
    // The reference stays valid when clients_ grows, because the vector holds pointers and the
    // SimClient itself does not move.
    SimClient& c = *made;
    clients_.push_back(std::move(made));
    engine::World::Scope scope(c.world);
    // Scripted players choose their team and spawn themselves, as from the in-match menu.
    kx_GameData::Instance()->lobbyJoinMethod = LobbyJoinMethod::DirectToMap;
    if (options_.probeHealth) kx_HealthProbe::Enable();

    auto& provider = connections::ConnectionProvider::Of(c.world);
    provider.setRoutes(connection_.routes);
    net::ClientSettings s;
    s.nickname = s.userId = nick;
    // This only starts the connection; the client needs further steps before it is ready, which
    // Join waits for.
    provider.room(s).connect();
    return c;
}

namespace {
// Pauses the queue as soon as the room is joined, while the map loads.
struct PauseOnJoin final : net::ClientListener {
    net::Client* client = nullptr;
    void onJoinedRoom() override { client->setMessageQueueRunning(false); }
};
}  // namespace

// maxSeconds bounds each of the two waits separately, so with the default a failing call can take
// nearly 20 seconds of game time.
bool SimRoom::Join(SimClient& c, float maxSeconds) {
    if (!StepUntil([&] { return c.client().isConnectedAndReady(); }, maxSeconds)) return false;
    PauseOnJoin pause;
    pause.client = &c.client();
    if (!c.mapLoaded && options_.pauseWhileLoading) c.client().addListener(&pause);
    // Decided anew at each call from who is in a room now, not from the order of AddClient: once
    // everyone has left, the next client to join creates the room again.
    const bool first =
        std::none_of(clients_.begin(), clients_.end(),
                     [](const std::unique_ptr<SimClient>& o) { return o->client().inRoom(); });
    if (first) {
        net::RoomOptions o;
        o.maxPlayers = static_cast<std::uint8_t>(options_.maxPlayers);
        // The room's settings as the lobby's room creation writes them.
        o.customRoomProperties = {
            {std::string(PropertiesKeys::GameModeKey), std::string(enumName(options_.mode))},
            {std::string(PropertiesKeys::RoomFriendlyFire), options_.friendlyFire},
            {std::string(PropertiesKeys::SceneNameKey), options_.map},
            {std::string(PropertiesKeys::CustomSceneName), options_.map},
            {std::string(PropertiesKeys::TimeRoomKey), std::int32_t(options_.roundSeconds)},
            {std::string(PropertiesKeys::RoomGoal), std::int32_t(options_.goal)},
            {std::string(PropertiesKeys::RoomRoundKey), std::int32_t(1)},
            {std::string(PropertiesKeys::MaxPing), std::int32_t(2000)},
            {std::string(PropertiesKeys::WithBotsKey), false},
            {std::string(PropertiesKeys::TeamSelectionKey), false},
            {std::string(PropertiesKeys::RoomPassword), std::string()}};
        // Applied last, so an entry here replaces a default with the same key, such as the false
        // written for bots above.
        for (const auto& [key, value] : options_.roomProperties)
            o.customRoomProperties[key] = value;
        c.client().createRoom(options_.roomName, o);
    } else {
        c.client().joinRoom(options_.roomName);
    }
    const bool in = StepUntil([&] { return c.client().inRoom(); }, maxSeconds);
    // The listener lives on this stack frame, so it has to come off before either return below.
    c.client().removeListener(&pause);
    if (!in) {
        // The listener may have paused the queue even though the wait failed, so it is set running
        // again on this path too.
        c.client().setMessageQueueRunning(true);
        return false;
    }
    // The map scene loads once in the room, as the lobby loads it for a player who joined.
    if (!c.mapLoaded) {
        c.mapLoaded = static_cast<bool>(LoadMapScene(c.world, options_.map));
        // Resumed only after the map is built; the step after it gives the held messages a frame
        // to be handled in.
        c.client().setMessageQueueRunning(true);
        Step();
    }
    return c.mapLoaded;
}

void SimRoom::Step() {
    time_ += options_.frameSeconds;
    networkDebtMs_ += options_.frameSeconds * 1000.0;
    // Only whole milliseconds can pass, so the remainder is carried over. At 60 frames a second
    // each frame owes about 16.67 ms and three frames pass 16, 17 and 17, together 50; dropping
    // the fraction would let the network fall behind the worlds.
    const auto ms = static_cast<std::uint32_t>(std::floor(networkDebtMs_));
    networkDebtMs_ -= ms;
    if (ms > 0) pass(ms);
    for (auto& c : clients_) c->world.step();
}

void SimRoom::StepFor(float seconds) {
    const int frames = static_cast<int>(std::ceil(seconds / options_.frameSeconds));
    for (int i = 0; i < frames; ++i) Step();
}

// The condition is looked at before each frame and once more after the last, so one that already
// holds costs no step, and a limit of 0 still checks it once.
bool SimRoom::StepUntil(const std::function<bool()>& done, float maxSeconds) {
    const int frames = static_cast<int>(std::ceil(maxSeconds / options_.frameSeconds));
    for (int i = 0; i < frames; ++i) {
        if (done()) return true;
        Step();
    }
    return done();
}

engine::GameObject* SimRoom::Spawn(SimClient& c, Team team, engine::Vector3 position, float yaw) {
    engine::World::Scope scope(c.world);
    const engine::Quaternion rotation = engine::Quaternion::Euler(0.0f, yaw, 0.0f);
    if (kx_GameManager* match = kx_GameManager::Instance()) {
        match->SetLocalPlayerToTeam(team);
        engine::GameObject* go =
            match->InstancePlayer(match->PlayerTemplateFor(team), position, rotation, team);
        if (go) {
            match->AfterSpawnSetup();
            match->m_enterInGame = true;  // as the game's own spawns mark the first one
        }
        return go;
    }
    // Without a match manager the player is created directly through the network. The team is
    // written first and also travels as a number in the creation data; every team but Team2 gets
    // the Player1 template.
    kx_ExtensionsNet::SetPlayerTeam(c.client().localPlayer(), team);
    kx_GameData* data = kx_GameData::Instance();
    const std::string& name = team == Team::Team2 ? data->Player2 : data->Player1;
    return c.world.service<net::NetworkService>().Instantiate(
        name, position, rotation,
        net::NetArray{net::NetValue(std::int32_t(static_cast<int>(team)))});
}

}  // namespace game
