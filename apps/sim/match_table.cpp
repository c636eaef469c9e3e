// The simulated match's clients: worlds, the room, the map scene, the frame loop.
#include "apps/sim/match_table.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "account/kx_data_base.h"
#include "core/kx_extensions.h"
#include "core/kx_game_data.h"
#include "core/properties_keys.h"
#include "game/map_scene_builder.h"
#include "game/player_template.h"
#include "match/match_probe.h"
#include "platform/engine/scene.h"
#include "platform/net/views/network_service.h"

namespace sim::match {

namespace {
// Real time per frame against a korvo-roomd; the in-process service runs on the frames.
constexpr int kFrameMs = 33;

// Pauses the message queue the moment the room is joined, as the lobby does while the
// map loads; the match manager resumes it.
struct PauseOnJoin final : net::ClientListener {
    net::Client* client = nullptr;
    void onJoinedRoom() override { client->setMessageQueueRunning(false); }
};
}  // namespace

const std::vector<std::string>& ClientNames() {
    static const std::vector<std::string> names = {"Ann", "Bob", "Cid", "Dan", "Eve", "Fay",
                                                   "Gus", "Hal", "Ivy", "Jon", "Kim", "Lea",
                                                   "Max", "Ned", "Oli", "Pam"};
    return names;
}

net::Client* MatchTable::Client::net() const {
    return world->service<::net::NetworkService>().client();
}

MatchTable::MatchTable(const MatchOptions& options) : options_(options), rng_(options.seed) {
    if (options_.server.empty()) {
        connections::LocalServicesOptions so;
        so.seed = options_.seed;
        so.conditions = ::net::LinkConditions{5, 0, 0};
        local_ = std::make_unique<connections::LocalServices>(so);
        routes_ = connections::ServiceRoutes::Local(*local_);
    } else {
        routes_ = connections::ServiceRoutes::Remote(options_.server);
    }
    game::RegisterPlayerTemplates();
    if (!engine::SceneRegistry::has(options_.map))
        game::RegisterMapScene(options_.map, options_.map);
}

MatchTable::~MatchTable() {
    for (auto& c : clients_)
        if (::net::Client* n = c->net()) {
            engine::World::Scope scope(*c->world);
            n->disconnect();
        }
    for (int i = 0; i < 5; ++i) Step();
    clients_.clear();
}

float MatchTable::frameSeconds() const { return kFrameMs / 1000.0f; }

std::string MatchTable::roomName() const { return "sim-" + std::to_string(options_.seed); }

Team MatchTable::teamOf(std::size_t i) const {
    if (options_.mode == GameMode::FFA || options_.mode == GameMode::GR) return Team::All;
    return i % 2 == 0 ? Team::Team1 : Team::Team2;
}

MatchTable::Client& MatchTable::Add(const std::string& nick) {
    auto c = std::make_unique<Client>();
    c->nick = nick;
    engine::WorldOptions wo;
    wo.seed = options_.seed * 1000 + clients_.size();
    wo.frameTime = frameSeconds();
    wo.name = nick;
    wo.dataDir = std::filesystem::temp_directory_path() /
                 ("korvo-sim-match-" + std::to_string(::getpid()) + "-" + nick);
    wo.removeDataDirOnExit = true;
    c->world = std::make_unique<engine::World>(wo);
    engine::World::Scope scope(*c->world);
    kx_DataBase::Create(*c->world).isGuest = true;
    // Where every way out of the match leads; here it only marks the client as gone.
    c->world->scenes().addScene("MainMenu", [](engine::World&) {});
    kx_GameData::Instance();
    ::match::MatchProbe::Current().recordsDisplays = true;
    auto& provider = connections::ConnectionProvider::Of(*c->world);
    provider.setRoutes(routes_);
    ::net::ClientSettings s;
    s.nickname = s.userId = nick;
    provider.room(s).connect();
    clients_.push_back(std::move(c));
    return *clients_.back();
}

bool MatchTable::Enter(Client& c, std::string& error) {
    if (!Until([&] { return c.net()->isConnectedAndReady(); }, 10.0f)) {
        error = c.nick + " could not connect";
        return false;
    }
    PauseOnJoin pause;
    pause.client = c.net();
    c.net()->addListener(&pause);
    const bool first = c.nick == clients_.front()->nick;
    if (first) {
        ::net::RoomOptions o;
        o.maxPlayers = static_cast<std::uint8_t>(options_.size);
        o.customRoomProperties = {
            {std::string(PropertiesKeys::GameModeKey), std::string(enumName(options_.mode))},
            {std::string(PropertiesKeys::RoomGoal), options_.goal},
            {std::string(PropertiesKeys::TimeRoomKey), options_.time},
            {std::string(PropertiesKeys::RoomRoundKey), static_cast<int>(options_.style)},
            {std::string(PropertiesKeys::TeamSelectionKey), false},
            {std::string(PropertiesKeys::SceneNameKey), options_.map},
            {std::string(PropertiesKeys::CustomSceneName), options_.map},
            {std::string(PropertiesKeys::RoomFriendlyFire), false},
            {std::string(PropertiesKeys::MaxPing), 0},
            {std::string(PropertiesKeys::RoomPassword), ""},
            {std::string(PropertiesKeys::WithBotsKey), options_.bots},
            {std::string(PropertiesKeys::Team1Score), 0},
            {std::string(PropertiesKeys::Team2Score), 0}};
        // The clock and the match state are the master's alone.
        o.masterOnlyKeys = {std::string(PropertiesKeys::TimeState), "RoomTime"};
        c.net()->createRoom(roomName(), o);
    } else {
        c.net()->joinRoom(roomName());
    }
    const bool joined = Until([&] { return c.net()->inRoom(); }, 10.0f);
    c.net()->removeListener(&pause);
    if (!joined) {
        error = c.nick + " could not join room \"" + roomName() + "\"";
        return false;
    }
    // The team the waiting room gave, then the map.
    const std::size_t i = static_cast<std::size_t>(
        std::find_if(clients_.begin(), clients_.end(), [&](auto& p) { return p.get() == &c; }) -
        clients_.begin());
    c.in([&] {
        kx_Extensions::SetPlayerTeam(c.net()->localPlayer(), teamOf(i));
        c.world->scenes().loadSceneNow(options_.map);
    });
    return true;
}

void MatchTable::Step() {
    time_ += frameSeconds();
    if (local_)
        local_->advance(static_cast<std::uint64_t>(kFrameMs));
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(kFrameMs));
    for (auto& c : clients_) c->world->step();
}

bool MatchTable::Until(const std::function<bool()>& done, float maxSeconds) {
    const int frames = static_cast<int>(maxSeconds / frameSeconds()) + 1;
    for (int i = 0; i < frames; ++i) {
        if (done()) return true;
        Step();
    }
    return done();
}

void MatchTable::StepFor(float seconds) {
    const int frames = static_cast<int>(seconds / frameSeconds() + 0.5f);
    for (int i = 0; i < frames; ++i) Step();
}

}  // namespace sim::match
