// The simulated room: worlds, their scenes and connections, the frame loop, spawning.
#include "game/sim_room.h"

#include <algorithm>
#include <cmath>

#include "core/kx_extensions_net.h"
#include "core/kx_game_data.h"
#include "core/kx_nexo_callbacks.h"
#include "core/kx_object_pooling.h"
#include "core/kx_update_manager.h"
#include "core/properties_keys.h"
#include "game/map_scene_builder.h"
#include "game/player_template.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/net/loopback_transport.h"
#include "platform/net/views/network_service.h"
#include "player/kx_health_probe.h"
#include "player/kx_player_health_manager.h"

namespace game {

RoomConnection LoopbackConnection(net::LoopbackService& service) {
    RoomConnection c;
    c.makeLink = [&service] { return service.network().createLink(); };
    c.clock = [&service] { return service.network().now(); };
    c.pass = [&service](std::uint32_t ms) { service.network().advance(ms); };
    return c;
}

SimClient::SimClient(const std::string& playerNick, engine::WorldOptions options)
    : world(std::move(options)), nick(playerNick) {}

net::Client& SimClient::client() { return *world.service<net::NetworkService>().client(); }

namespace {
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
    RegisterPlayerTemplates();
}

SimRoom::~SimRoom() {
    for (auto& c : clients_) {
        engine::World::Scope scope(c->world);
        if (net::Client* client = c->world.service<net::NetworkService>().client())
            client->disconnect();
    }
    for (int i = 0; i < 5 && connection_.pass; ++i) connection_.pass(10);
    clients_.clear();
}

SimClient* SimRoom::find(const std::string& nick) const {
    for (const auto& c : clients_)
        if (c->nick == nick) return c.get();
    return nullptr;
}

SimClient& SimRoom::AddClient(const std::string& nick) {
    engine::WorldOptions o =
        engine::WorldOptions::ForTest(nick, options_.seed + clients_.size() + 1);
    o.frameTime = options_.frameSeconds;
    auto made = std::make_unique<SimClient>(nick, std::move(o));
    SimClient& c = *made;
    clients_.push_back(std::move(made));
    engine::World::Scope scope(c.world);
    kx_GameData::Instance();
    if (engine::GameObject* nexo = kx_GameData::NexoGameObject())
        if (!nexo->GetComponent<kx_NexoCallbacks>()) nexo->AddComponent<kx_NexoCallbacks>();
    if (options_.probeHealth) kx_HealthProbe::Enable();
    LoadMapScene(c.world, options_.map);
    engine::GameObject& managers = engine::GameObject::Create(c.world, "SceneManagers");
    managers.AddComponent<Korvo::Internal::kx_UpdateManager>();
    auto& pool = managers.AddComponent<kx_ObjectPooling>();
    pool.pooledPrefabs.push_back({"deathicon", std::string(kDeathIconTemplate), 4});
    pool.RegisterPools();

    net::ClientSettings s;
    s.nickname = s.userId = nick;
    s.serverAddress = connection_.serverAddress;
    s.clock = connection_.clock;
    c.world.service<net::NetworkService>().start(s, connection_.makeLink);
    c.client().connect();
    return c;
}

bool SimRoom::Join(SimClient& c, float maxSeconds) {
    if (!StepUntil([&] { return c.client().isConnectedAndReady(); }, maxSeconds)) return false;
    const bool first =
        std::none_of(clients_.begin(), clients_.end(),
                     [](const std::unique_ptr<SimClient>& o) { return o->client().inRoom(); });
    if (first) {
        net::RoomOptions o;
        o.maxPlayers = 16;
        o.customRoomProperties = {
            {std::string(PropertiesKeys::GameModeKey), std::string(enumName(options_.mode))},
            {std::string(PropertiesKeys::RoomFriendlyFire), options_.friendlyFire},
            {std::string(PropertiesKeys::SceneNameKey), options_.map}};
        c.client().createRoom(options_.roomName, o);
    } else {
        c.client().joinRoom(options_.roomName);
    }
    return StepUntil([&] { return c.client().inRoom(); }, maxSeconds);
}

void SimRoom::Step() {
    time_ += options_.frameSeconds;
    networkDebtMs_ += options_.frameSeconds * 1000.0;
    const auto ms = static_cast<std::uint32_t>(std::floor(networkDebtMs_));
    networkDebtMs_ -= ms;
    if (connection_.pass && ms > 0) connection_.pass(ms);
    for (auto& c : clients_) c->world.step();
}

void SimRoom::StepFor(float seconds) {
    const int frames = static_cast<int>(std::ceil(seconds / options_.frameSeconds));
    for (int i = 0; i < frames; ++i) Step();
}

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
    kx_ExtensionsNet::SetPlayerTeam(c.client().localPlayer(), team);
    kx_GameData* data = kx_GameData::Instance();
    const std::string& name = team == Team::Team2 ? data->Player2 : data->Player1;
    return c.world.service<net::NetworkService>().Instantiate(
        name, position, engine::Quaternion::Euler(0.0f, yaw, 0.0f),
        net::NetArray{net::NetValue(std::int32_t(static_cast<int>(team)))});
}

}  // namespace game
