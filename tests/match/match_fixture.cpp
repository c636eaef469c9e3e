// Match test fixtures.
#include "tests/match/match_fixture.h"

#include "core/kx_nexo_network.h"
#include "core/properties_keys.h"
#include "match/match_scene.h"
#include "platform/engine/game_object.h"
#include "platform/net/views/network_service.h"
#include "tests/match/test_player.h"

namespace match_test {

namespace {
// The lobby pauses the queue as soon as the room is joined, while the map loads; the match
// manager resumes it.
struct PauseOnJoin final : net::ClientListener {
    // Borrowed, not owned. Join sets it before adding the listener, because the callback
    // dereferences it without a check.
    net::Client* client = nullptr;
    void onJoinedRoom() override { client->setMessageQueueRunning(false); }
};
}  // namespace

// The nick doubles as the user id. The clock reads the service's simulated time, which moves when
// advance() is called, not with real time. The lambda captures this, so the transport must outlive
// the clients built from these settings.
net::ClientSettings LoopbackTransport::settings(const std::string& nick) {
    net::ClientSettings s;
    s.nickname = s.userId = nick;
    s.serverAddress = "loopback";
    s.clock = [this] { return service.network().now(); };
    return s;
}

// The factory creates links on the one network inside this transport, which is how separate peers
// meet in the same room service. It captures this, with the same lifetime rule as the clock.
net::Client::LinkFactory LoopbackTransport::links() {
    return [this] { return service.network().createLink(); };
}

// kx_GameData::Instance() takes no world argument, so the scope must be open first for the facade
// to be made in this peer's world. start() gets the settings and link factory here;
// MatchRoomTest::connect later asks the client to connect.
Peer::Peer(Transport& transport, const std::string& nick, std::uint64_t seed) : nick_(nick) {
    world_ = std::make_unique<engine::World>(engine::WorldOptions::ForTest(nick, seed));
    engine::World::Scope scope(*world_);
    RegisterTestPlayerTemplates(*world_);
    kx_GameData::Instance();  // loads the asset and makes the network facade
    world_->service<net::NetworkService>().start(transport.settings(nick), transport.links());
}

// The scope lets the static NexoClient() find this peer's client. The body runs before world_ is
// destroyed, so the disconnect still has a live world to work in.
Peer::~Peer() {
    engine::World::Scope scope(*world_);
    if (net::Client* c = kx_NexoNetwork::NexoClient()) c->disconnect();
}

net::Client& Peer::client() { return *world_->service<net::NetworkService>().client(); }

kx_GameData& Peer::data() {
    engine::World::Scope scope(*world_);
    return *kx_GameData::Instance();
}

// The scope closes on return. A caller that goes on to use the manager in a way that needs a
// current world wraps that call in in(), as SpawnAll does for SpawnPlayer.
kx_GameManager& Peer::manager() {
    engine::World::Scope scope(*world_);
    kx_GameManager* m = kx_GameManager::Instance();
    EXPECT_NE(m, nullptr) << nick_ << " has no match manager";
    return *m;
}

void Peer::EnterMap() {
    engine::World::Scope scope(*world_);
    engine::GameObject& root = engine::GameObject::Create(*world_, "Map");
    struct Spot {
        Team team;
        engine::Vector3 at;
    };
    // Team1 starts at z -10 and Team2 at z 10, facing sides of the map; the two points for
    // Team::All lie on the middle line at x -10 and 10.
    const Spot spots[] = {{Team::Team1, {-4, 1, -10}}, {Team::Team1, {4, 1, -10}},
                          {Team::Team2, {-4, 1, 10}},  {Team::Team2, {4, 1, 10}},
                          {Team::All, {-10, 1, 0}},    {Team::All, {10, 1, 0}}};
    for (const Spot& s : spots) {
        engine::GameObject& go = engine::GameObject::Create(*world_, "SpawnPoint");
        go.transform().setParent(&root.transform(), false);
        go.transform().setPosition(s.at);
        match::PlaceSpawnPoint(go, s.team, 1.0f);
    }
    for (Team t : {Team::Team1, Team::Team2}) {
        engine::GameObject& flag = engine::GameObject::Create(*world_, "Flag");
        flag.transform().setParent(&root.transform(), false);
        // Each flag stands 8 units behind its own team's spawn points: -18 against -10, and 18
        // against 10.
        flag.transform().setPosition({0, 0, t == Team::Team1 ? -18.0f : 18.0f});
        match::PlaceFlag(flag, t);
    }
    engine::GameObject& camera = engine::GameObject::Create(*world_, "RoomCamera");
    camera.transform().setParent(&root.transform(), false);
    // Placed last, when the spawn points, flags and camera already hang under the root that is
    // passed in.
    match::PlaceMatchObjects(root);
}

MatchRoomTest::MatchRoomTest(std::unique_ptr<Transport> transport)
    : transport_(transport ? std::move(transport) : std::make_unique<LoopbackTransport>()) {}

// Peers go first: ~Peer disconnects its client, whose links and clock come from the transport.
MatchRoomTest::~MatchRoomTest() {
    peers_.clear();
    transport_.reset();
}

// Service time moves first, then each peer runs as many of its own frames as fit in the time it
// owes. With frameMs 16 and a peer at 33, the debt grows 16, 32, 48: the peer steps once in the
// third frame and keeps 15. A peer at 8 steps twice per frame.
void MatchRoomTest::Step(int frames) {
    for (int f = 0; f < frames; ++f) {
        transport_->advance(frameMs);
        // Peers added since the last step start with no debt; the others keep their remainder.
        debt_.resize(peers_.size(), 0);
        for (std::size_t i = 0; i < peers_.size(); ++i) {
            // Peers beyond the end of the list use frameMs. A length must be above zero, or the
            // loop below would never pay off the debt.
            const int own = i < frameMsPerPeer.size() ? frameMsPerPeer[i] : frameMs;
            debt_[i] += frameMs;
            while (debt_[i] >= own) {
                peers_[i]->world().step(static_cast<float>(own) / 1000.0f);
                debt_[i] -= own;
            }
        }
    }
}

// Rounds to the nearest whole frame: 0.3 s at 16 ms is 18.75 frames, so 19 run, which is 304 ms.
void MatchRoomTest::StepSeconds(float seconds) {
    Step(static_cast<int>(seconds * 1000.0f / static_cast<float>(frameMs) + 0.5f));
}

// The condition is tested before each step, so one that already holds costs no time, and once more
// after the last step. The default 10 s is 625 frames of 16 ms.
bool MatchRoomTest::Until(const std::function<bool()>& done, float maxSeconds) {
    const int frames = static_cast<int>(maxSeconds * 1000.0f / static_cast<float>(frameMs));
    for (int i = 0; i < frames; ++i) {
        if (done()) return true;
        Step();
    }
    return done();
}

void MatchRoomTest::connect(Peer& p) {
    p.client().connect();
    ASSERT_TRUE(Until([&] { return p.client().isConnectedAndReady(); }))
        << p.nick() << " did not connect";
}

// Needs at least one nick, since peer 0 creates the room. The others join one by one, each waiting
// for the one before, so actor numbers follow the order of nicks; tests that look for an actor
// number in the log rely on this.
void MatchRoomTest::StartRoom(const std::vector<std::string>& nicks, const net::NetTable& roomProps,
                              bool enterMap, std::uint8_t maxPlayers) {
    for (const auto& nick : nicks) {
        peers_.push_back(std::make_unique<Peer>(*transport_, nick, seed_++));
        // Runs before connecting and before EnterMap, so the match objects find the adjusted data
        // when they are placed.
        if (configure) configure(peers_.back()->data());
        connect(*peers_.back());
    }
    net::RoomOptions options;
    options.maxPlayers = maxPlayers;
    options.customRoomProperties = roomProps;
    peers_[0]->client().createRoom(roomName_, options);
    ASSERT_TRUE(Until([&] { return peers_[0]->client().inRoom(); })) << "no room";
    for (std::size_t i = 1; i < peers_.size(); ++i) {
        peers_[i]->client().joinRoom(roomName_);
        ASSERT_TRUE(Until([&] { return peers_[i]->client().inRoom(); }))
            << peers_[i]->nick() << " did not join";
    }
    // Peer 0 must have heard of everybody before the maps are entered.
    ASSERT_TRUE(Until([&] { return peers_[0]->client().room()->playerCount() == peers_.size(); }));
    if (enterMap)
        for (auto& p : peers_) p->EnterMap();
}

// The returned reference stays valid when more peers join, because peers_ holds pointers and the
// Peer itself does not move.
Peer& MatchRoomTest::Join(const std::string& nick, bool enterMap) {
    peers_.push_back(std::make_unique<Peer>(*transport_, nick, seed_++));
    Peer& p = *peers_.back();
    if (configure) configure(p.data());
    connect(p);
    PauseOnJoin pause;
    pause.client = &p.client();
    // Without a map there is no match manager to resume the queue, so then it is not paused.
    if (enterMap) p.client().addListener(&pause);
    p.client().joinRoom(roomName_);
    EXPECT_TRUE(Until([&] { return p.client().inRoom(); })) << nick << " did not join";
    // The listener lives on this stack frame, so it has to be removed before returning.
    p.client().removeListener(&pause);
    if (enterMap) p.EnterMap();
    return p;
}

void MatchRoomTest::SpawnAll(const std::vector<Team>& teams) {
    for (std::size_t i = 0; i < teams.size() && i < peers_.size(); ++i)
        in(i, [&] { return peer(i).manager().SpawnPlayer(teams[i]); });
    // The number of other players each client should see: 2 when three spawn. An empty list wraps
    // this around, but the loop below then has no pass that compares it.
    const std::size_t others = std::min(teams.size(), peers_.size()) - 1;
    ASSERT_TRUE(Until([&] {
        for (std::size_t i = 0; i < teams.size() && i < peers_.size(); ++i) {
            kx_GameManager& m = peer(i).manager();
            std::size_t alive = 0;
            // Counts remote players who are alive and have an object in this world. The local
            // player is checked separately through LocalPlayer.
            for (const auto& a : m.OthersActorsInScene) alive += a.isAlive && a.ActorView ? 1 : 0;
            if (alive != others || !m.LocalPlayer) return false;
        }
        return true;
    })) << "not every client sees every player";
}

// The hit is made in the shooter's world, on its copy of the victim, so that copy must exist
// already; SpawnAll waits for it. No frame is stepped here, so callers wait with Until for the
// outcome.
void MatchRoomTest::Kill(std::size_t shooter, std::size_t victim, bool headshot, int gunId) {
    in(shooter, [&] {
        KorvoPlayer* target = peer(shooter).manager().GetKorvoPlayer(peer(victim).nick());
        ASSERT_NE(target, nullptr) << peer(shooter).nick() << " sees no " << peer(victim).nick();
        ASSERT_TRUE(target->Actor);
        target->Actor->gameObject().GetComponent<TestPlayer>()->Hit(500, headshot, gunId);
    });
}

net::NetTable MatchRoomProps(const std::string& mode, int goal, int seconds, RoundStyle style,
                             bool autoTeam) {
    // Both scores start at 0. The table is returned by value, so a test can overwrite entries by
    // key before creating the room, as MenuRoom::start does.
    return {{std::string(PropertiesKeys::GameModeKey), mode},
            {std::string(PropertiesKeys::RoomGoal), goal},
            {std::string(PropertiesKeys::TimeRoomKey), seconds},
            {std::string(PropertiesKeys::RoomRoundKey), static_cast<int>(style)},
            {std::string(PropertiesKeys::TeamSelectionKey), autoTeam},
            {std::string(PropertiesKeys::SceneNameKey), "TestMap"},
            {std::string(PropertiesKeys::CustomSceneName), "Test Map"},
            {std::string(PropertiesKeys::RoomFriendlyFire), false},
            {std::string(PropertiesKeys::MaxPing), 0},
            {std::string(PropertiesKeys::RoomPassword), ""},
            {std::string(PropertiesKeys::WithBotsKey), false},
            {std::string(PropertiesKeys::Team1Score), 0},
            {std::string(PropertiesKeys::Team2Score), 0}};
}

}  // namespace match_test
