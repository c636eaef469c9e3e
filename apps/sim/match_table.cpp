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

// Pauses the message queue the moment the room is joined, as the lobby does while the
// map loads; the match manager resumes it.
struct PauseOnJoin final : net::ClientListener {
    // Must be set before the listener is registered, as the callback uses it unchecked.
    net::Client* client = nullptr;
    void onJoinedRoom() override { client->setMessageQueueRunning(false); }
};
// Straight into the room, as a guest, then into the map the way the game does it.
class DirectDoor final : public MatchTable::Door {
  public:
    void Open(MatchTable& t, MatchTable::Client& c) override;
    bool Enter(MatchTable& t, MatchTable::Client& c, std::string& error) override;
};

}  // namespace

// Names by seat order. Each client needs its own, since the nick also serves as user id and as
// part of the data directory's name.
const std::vector<std::string>& ClientNames() {
    static const std::vector<std::string> names = {"Ann", "Bob", "Cid", "Dan", "Eve", "Fay",
                                                   "Gus", "Hal", "Ivy", "Jon", "Kim", "Lea",
                                                   "Max", "Ned", "Oli", "Pam"};
    return names;
}

// Taken from the client's world on each call rather than stored; callers that may run without a
// connection check it for null.
net::Client* MatchTable::Client::net() const {
    return world->service<::net::NetworkService>().client();
}

MatchTable::MatchTable(const MatchOptions& options)
    : options_(options), door_(std::make_unique<DirectDoor>()), rng_(options.seed) {
    // Without a server address the services run inside this process and Step drives their time.
    // Otherwise local_ stays null, which is how Step knows to wait in real time.
    if (options_.server.empty()) {
        connections::LocalServicesOptions so;
        so.seed = options_.seed;
        so.conditions = options_.conditions;
        so.ticketKey = options_.ticketKey;
        local_ = std::make_unique<connections::LocalServices>(so);
        routes_ = connections::ServiceRoutes::Local(*local_);
    } else {
        routes_ = connections::ServiceRoutes::Remote(options_.server);
    }
    game::RegisterPlayerTemplates();
    // The scene registry outlives a single table, so maps already registered are skipped. The
    // chosen map may also be one of the two fixed ones.
    for (const std::string& map : {std::string("Yard"), std::string("Outpost"), options_.map})
        if (!engine::SceneRegistry::has(map)) game::RegisterMapScene(map, map);
}

MatchTable::~MatchTable() {
    for (auto& c : clients_)
        if (::net::Client* n = c->net()) {
            // The disconnect runs with the client's own world as the current one.
            engine::World::Scope scope(*c->world);
            n->disconnect();
        }
    // A few more frames let the disconnects go through while the worlds still exist. Step still
    // calls afterFrame here, so whatever that callback uses must be alive or have cleared it by
    // now.
    for (int i = 0; i < 5; ++i) Step();
    clients_.clear();
}

float MatchTable::frameSeconds() const { return 1.0f / static_cast<float>(options_.fps); }

// Compares addresses, which stay valid as the list grows because each client is held by pointer.
// An unknown client gives size(), one past the last index.
std::size_t MatchTable::indexOf(const Client& c) const {
    for (std::size_t i = 0; i < clients_.size(); ++i)
        if (clients_[i].get() == &c) return i;
    return clients_.size();
}

std::string MatchTable::roomName() const {
    return roomName_.empty() ? "sim-" + std::to_string(options_.seed) : roomName_;
}

// Teams follow the order in which clients were added: even indexes play for Team1, odd ones for
// Team2. The modes without sides give Team::All.
Team MatchTable::teamOf(std::size_t i) const {
    if (options_.mode == GameMode::FFA || options_.mode == GameMode::GR) return Team::All;
    return i % 2 == 0 ? Team::Team1 : Team::Team2;
}

MatchTable::Client& MatchTable::Add(const std::string& nick, bool touch) {
    auto c = std::make_unique<Client>();
    c->nick = nick;
    c->touch = touch;
    engine::WorldOptions wo;
    // Each world gets its own seed that is the same on every run: with seed 3, the third client
    // gets 3002. The size is read before the client is added to the list.
    wo.seed = options_.seed * 1000 + clients_.size();
    wo.frameTime = frameSeconds();
    wo.name = nick;
    wo.touch = touch;
    // The process id keeps runs going on at the same time apart, and the nick keeps the clients of
    // one run apart.
    wo.dataDir = std::filesystem::temp_directory_path() /
                 ("korvo-sim-match-" + std::to_string(::getpid()) + "-" + nick);
    wo.removeDataDirOnExit = true;
    // Answers from outside arrive in send order, the clock waiting for them: the backend's
    // speed never changes a result.
    wo.replayable = true;
    c->world = std::make_unique<engine::World>(wo);
    clients_.push_back(std::move(c));
    Client& added = *clients_.back();
    // The calls below work on the current world, so the new one must be made current first.
    engine::World::Scope scope(*added.world);
    kx_GameData::Instance();
    ::match::MatchProbe::Current().recordsDisplays = true;
    connections::ConnectionProvider::Of(*added.world).setRoutes(routes_);
    // Comes last because the door starts connecting, for which the routes must already be set.
    door_->Open(*this, added);
    return added;
}

bool MatchTable::Enter(Client& c, std::string& error) { return door_->Enter(*this, c, error); }

void DirectDoor::Open(MatchTable&, MatchTable::Client& c) {
    kx_DataBase::Create(*c.world).isGuest = true;
    // Where every way out of the match leads; here it only marks the client as gone.
    c.world->scenes().addScene("MainMenu", [](engine::World&) {});
    ::net::ClientSettings s;
    // The nick doubles as user id, so two clients with the same nick would be the same user to the
    // services.
    s.nickname = s.userId = c.nick;
    // Only starts the connection; Enter waits for it to be ready.
    connections::ConnectionProvider::Of(*c.world).room(s).connect();
}

bool DirectDoor::Enter(MatchTable& t, MatchTable::Client& c, std::string& error) {
    const MatchOptions& options = t.options();
    // The limit is ten seconds of table time. All clients keep stepping during the wait.
    if (!t.Until([&] { return c.net()->isConnectedAndReady(); }, 10.0f)) {
        error = c.nick + " could not connect";
        return false;
    }
    PauseOnJoin pause;
    pause.client = c.net();
    // Registered before the room is asked for, so the pause takes hold in the join callback itself
    // and messages wait until the map's objects exist.
    c.net()->addListener(&pause);
    // The first client creates the room and the others join it by name, so client 0 must enter
    // before the rest.
    const bool first = &c == &t.client(0);
    if (first) {
        ::net::RoomOptions o;
        o.maxPlayers = static_cast<std::uint8_t>(options.size);
        o.customRoomProperties = {
            {std::string(PropertiesKeys::GameModeKey), std::string(enumName(options.mode))},
            {std::string(PropertiesKeys::RoomGoal), options.goal},
            {std::string(PropertiesKeys::TimeRoomKey), options.time},
            {std::string(PropertiesKeys::RoomRoundKey), static_cast<int>(options.style)},
            {std::string(PropertiesKeys::TeamSelectionKey), false},
            {std::string(PropertiesKeys::SceneNameKey), options.map},
            {std::string(PropertiesKeys::CustomSceneName), options.map},
            {std::string(PropertiesKeys::RoomFriendlyFire), false},
            {std::string(PropertiesKeys::MaxPing), 0},
            {std::string(PropertiesKeys::RoomPassword), ""},
            {std::string(PropertiesKeys::WithBotsKey), options.bots},
            {std::string(PropertiesKeys::Team1Score), 0},
            {std::string(PropertiesKeys::Team2Score), 0}};
        // The clock and the match state are the master's alone.
        o.masterOnlyKeys = {std::string(PropertiesKeys::TimeState), "RoomTime"};
        c.net()->createRoom(t.roomName(), o);
    } else {
        c.net()->joinRoom(t.roomName());
    }
    const bool joined = t.Until([&] { return c.net()->inRoom(); }, 10.0f);
    // The listener lives on this function's stack and has to be removed before either return.
    c.net()->removeListener(&pause);
    if (!joined) {
        error = c.nick + " could not join room \"" + t.roomName() + "\"";
        return false;
    }
    // The team the waiting room gave, then the map.
    const std::size_t i = t.indexOf(c);
    // The team is set before the map loads, so it is already known when the scene's objects start.
    c.in([&] {
        kx_Extensions::SetPlayerTeam(c.net()->localPlayer(), t.teamOf(i));
        c.world->scenes().loadSceneNow(options.map);
    });
    return true;
}

// Advances the whole table by one frame: first the network, then each world in seat order, then
// the callback, which therefore sees every client at the same frame.
void MatchTable::Step() {
    time_ += frameSeconds();
    // Whole milliseconds on the network, the fractions carried to the next frame.
    networkDebtMs_ += 1000.0 / options_.fps;
    // At 60 frames a second a frame is 16.67 ms: the first sends 16 and keeps 0.67, the next
    // reaches 17.33 and sends 17. Without the carry the network clock would fall behind the
    // worlds.
    const auto ms = static_cast<std::uint64_t>(networkDebtMs_);
    networkDebtMs_ -= static_cast<double>(ms);
    // In-process services are moved forward by hand, as fast as the machine allows. A remote
    // server keeps real time, so the table has to sleep for the same span.
    if (local_)
        local_->advance(ms);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    for (auto& c : clients_) c->world->step();
    if (afterFrame) afterFrame();
}

// The condition is tested before each frame, so one that already holds costs no step, and once
// more after the last. At 50 frames a second, ten seconds allow 501 frames.
bool MatchTable::Until(const std::function<bool()>& done, float maxSeconds) {
    const int frames = static_cast<int>(maxSeconds / frameSeconds()) + 1;
    for (int i = 0; i < frames; ++i) {
        if (done()) return true;
        Step();
    }
    return done();
}

void MatchTable::StepFor(float seconds) {
    // Rounds to the nearest whole frame: 0.035 seconds at 50 frames a second is 1.75 frames and
    // steps 2. Zero seconds step none.
    const int frames = static_cast<int>(seconds / frameSeconds() + 0.5f);
    for (int i = 0; i < frames; ++i) Step();
}

}  // namespace sim::match
