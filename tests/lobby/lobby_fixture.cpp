// The lobby tests' worlds, room services and widget driving.
#include "tests/lobby/lobby_fixture.h"

#include "account/kx_data_base.h"
#include "game/main_menu_scene.h"
#include "game/map_scene_builder.h"
#include "game/menu_driver.h"
#include "lobby/kx_lobby.h"
#include "lobby/kx_lobby_ui.h"
#include "lobby/kx_waiting_room.h"
#include "platform/connections/local_services.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui/ui_tree.h"
#include "platform/identity/room_ticket.h"
#include "platform/net/loopback_transport.h"
#include "platform/net/views/network_service.h"
#include "tests/room/roomd_env.h"

namespace lobbytest {

namespace {

// Runs the room service inside the test process, with time moved on by pass(). It is the one
// service here whose local() is not null.
class Loopback final : public RoomService {
  public:
    explicit Loopback(net::ServerConfig config) : services_(options(config)) {
        // The clock is optional: without one in the config, the services keep their own.
        if (config.unixNow) services_.setUnixClock(config.unixNow);
    }
    connections::ServiceRoutes routes() override {
        return connections::ServiceRoutes::Local(services_);
    }
    void pass(std::uint32_t ms) override { services_.advance(ms); }
    connections::LocalServices* local() override { return &services_; }

  private:
    static connections::LocalServicesOptions options(const net::ServerConfig& config) {
        connections::LocalServicesOptions o;
        o.room = config;
        o.ticketKey = config.ticketKey;
        o.conditions = net::LinkConditions{2, 0, 0};
        // A fixed seed lets whatever is drawn from it repeat from run to run.
        o.seed = 5;
        return o;
    }
    connections::LocalServices services_;
};

// Talks to a korvo-roomd through its address. It leaves local() at null, so tests that reach into
// the services need the loopback.
class Roomd final : public RoomService {
  public:
    explicit Roomd(std::vector<std::string> flags) : env_(std::move(flags)) {}
    connections::ServiceRoutes routes() override {
        return connections::ServiceRoutes::Remote(env_.address());
    }
    void pass(std::uint32_t ms) override { env_.step(ms); }
    // A wait of 20 simulated seconds is about 1000 frames, so it gives this server about 3 seconds
    // of network time.
    std::uint32_t frameMs() const override { return 3; }

  private:
    roomtest::RoomdEnv env_;
};

void registerScenes() {
    // Every Player calls this, but a static's initializer runs once per process, so the scenes are
    // registered a single time. Maps are checked first because other code may have registered
    // them.
    static const bool done = [] {
        game::RegisterMainMenuScene();
        for (const char* map : {"Yard", "Outpost"})
            if (!engine::SceneRegistry::has(map)) game::RegisterMapScene(map, map);
        return true;
    }();
    (void)done;
}

// One world frame in seconds. It equals the 20 ms default of RoomService::frameMs(), so changing
// one alone would make worlds and loopback drift apart.
constexpr float kFrame = 0.02f;

}  // namespace

std::unique_ptr<RoomService> MakeLoopbackService(net::ServerConfig config) {
    return std::make_unique<Loopback>(std::move(config));
}

std::unique_ptr<RoomService> MakeRoomdService(std::vector<std::string> flags) {
    return std::make_unique<Roomd>(std::move(flags));
}

// [SECTION] tickets
std::unique_ptr<RoomService> Tickets::service() const {
    net::ServerConfig config;
    // The service gets the public half of the key pair; signIn() signs with the secret half, so
    // tickets from another Tickets object do not match.
    config.ticketKey = backend.publicKey;
    config.unixNow = [] { return kNow; };
    return MakeLoopbackService(config);
}

// Can be called again for a player already signed in: it overwrites the record and hands over a
// fresh ticket. It does not reconnect, so a new nickname reaches the service at the next
// connection.
void Tickets::signIn(Player& p, const std::string& nickname) const {
    p.run([&] {
        kx_DataBase* db = kx_DataBase::Instance();
        db->isGuest = false;
        db->isLogged = true;
        db->LocalUser.LoginName = "login-" + nickname;
        db->LocalUser.NickName = nickname;
        // The ticket's time is counted from the same kNow that service() uses as its clock, so it
        // stays 600 ahead however long the test runs.
        db->LocalUser.rawData["roomticket"] = identity::sign(
            identity::RoomTicket{"acct-" + nickname, nickname, 0, kNow + 600}, backend.secretKey);
        // The ticket is read back from the account record, so this must come after the line that
        // stores it.
        connections::ConnectionProvider::Of(p.world()).setRoomTicket(db->LocalUser.RoomTicket());
    });
}

// [SECTION] player
Player::Player(RoomService& service, std::string name, std::uint64_t seed,
               std::filesystem::path dataDir)
    : name_(std::move(name)) {
    // The scenes must be known before the constructor loads the main menu at its end.
    registerScenes();
    engine::WorldOptions options = engine::WorldOptions::ForTest(name_, seed);
    options.frameTime = kFrame;
    if (!dataDir.empty()) {
        options.dataDir = std::move(dataDir);
        // A folder given by the test must outlive this world, or a second Player on the same
        // folder would find nothing.
        options.removeDataDirOnExit = false;
    }
    world_ = std::make_unique<engine::World>(options);
    engine::World::Scope scope(*world_);
    // A guest, as the sign-in scene leaves one behind.
    kx_DataBase::Create(*world_).isGuest = true;
    // Set before the menu scene loads, so that the routes are in place for anything in it that
    // connects.
    connections::ConnectionProvider::Of(*world_).setRoutes(service.routes());
    world_->scenes().loadSceneNow(game::kMainMenuScene);
}

Player::~Player() {
    if (world_) {
        engine::World::Scope scope(*world_);
        // Leaves the service while the world still exists and is current. A player that never
        // connected has no client, hence the check.
        if (auto* c = world_->service<net::NetworkService>().client()) c->disconnect();
    }
}

net::Client& Player::client() {
    net::Client* c = world_->service<net::NetworkService>().client();
    EXPECT_NE(c, nullptr) << name_ << " has no room client yet";
    return *c;
}

bool Player::connected() {
    net::Client* c = world_->service<net::NetworkService>().client();
    // Asks the service directly instead of using client(), which would record a test failure
    // before the first connection.
    return c && c->isConnected();
}

kx_Lobby& Player::lobby() {
    // The scope makes this world current for the look-up and ends on return. Code that does its
    // own Instance() look-ups through the result belongs in run().
    engine::World::Scope scope(*world_);
    return *kx_Lobby::Instance();
}

kx_LobbyUI& Player::ui() {
    engine::World::Scope scope(*world_);
    return *kx_LobbyUI::Instance();
}

kx_WaitingRoom& Player::waiting() {
    engine::World::Scope scope(*world_);
    return *kx_WaitingRoom::Instance();
}

// Calls fn before returning, so lambdas may capture the caller's locals by reference.
void Player::run(const std::function<void()>& fn) {
    engine::World::Scope scope(*world_);
    fn();
}

engine::GameObject* Player::find(std::string_view path) {
    return engine::ui::FindWidget(*world_, path);
}

bool Player::shown(std::string_view path) { return game::menu::Shown(*world_, path); }

std::string Player::text(std::string_view path) {
    // A missing widget gives a visible marker with its path, so it cannot pass for an element
    // whose text is empty.
    if (!find(path)) return "<missing " + std::string(path) + ">";
    return game::menu::TextOf(*world_, path);
}

void Player::press(std::string_view path) {
    // A fatal failure leaves just this helper: the test is marked as failed, but its next
    // statement still runs.
    ASSERT_TRUE(game::menu::Press(*world_, path)) << name_ << " cannot press " << path;
}

bool Player::usable(std::string_view path) { return game::menu::Usable(*world_, path); }

void Player::type(std::string_view path, std::string_view text) {
    ASSERT_TRUE(game::menu::Type(*world_, path, text)) << name_ << " cannot type into " << path;
}

void Player::choose(std::string_view path, int option) {
    ASSERT_TRUE(game::menu::Choose(*world_, path, option))
        << name_ << " cannot choose option " << option << " of " << path;
}

std::vector<std::string> Player::options(std::string_view path) {
    return game::menu::Options(*world_, path);
}

void Player::toggle(std::string_view path, bool on) {
    ASSERT_TRUE(game::menu::SetToggle(*world_, path, on)) << name_ << " cannot switch " << path;
}

// [SECTION] the flow
void Player::enterName(const std::string& name) {
    type(path::NameField, name);
    press(path::NameContinue);
}

void Player::create(const RoomChoice& room) {
    press(path::OpenCreate);
    // The mode goes first because choosing one resets size, goal and time and refills the maps;
    // set later, it would undo the choices below.
    choose(path::Form + "GameMode", room.mode);
    choose(path::Form + "Map", room.map);
    choose(path::Form + "MaxPlayers", room.size);
    choose(path::Form + "Goal", room.goal);
    choose(path::Form + "TimeLimit", room.time);
    choose(path::Form + "MaxPing", room.ping);
    // An empty name keeps the default the form already shows.
    if (!room.name.empty()) type(path::Form + "RoomName", room.name);
    if (!room.password.empty()) type(path::Form + "Password", room.password);
    press(path::Form + "Create");
}

void Player::joinListed(const std::string& roomName) {
    // The entry is looked up at the time of the call, so wait until lists() is true before
    // joining.
    const std::string entry = game::main_menu::ListedRoomPath(*world_, roomName);
    ASSERT_FALSE(entry.empty()) << roomName << " is not listed for " << name_;
    press(entry + "/Join");
}

// connected() comes first so that client() is not reached without a client, which makes this
// usable as a wait condition from the first frame.
bool Player::inWaitingRoom() { return connected() && client().inRoom() && shown(path::Waiting); }

bool Player::inLobby() {
    return connected() && client().inLobby() && shown("MainMenu/Windows/RoomList");
}

// [SECTION] group
Player& Group::add(const std::string& name, std::filesystem::path dataDir) {
    // Players are held by pointer, so references handed out earlier stay valid as the vector
    // grows. Seeds run 11, 12 and so on in order of adding.
    players_.push_back(std::make_unique<Player>(*service_, name, seed_++, std::move(dataDir)));
    return *players_.back();
}

void Group::remove(Player& p) {
    // Matches by address, and destroys the player, so the caller's reference must not be used
    // afterwards.
    std::erase_if(players_, [&](const std::unique_ptr<Player>& q) { return q.get() == &p; });
}

void Group::step() {
    // Network time passes first, then each world takes one frame in the order the players were
    // added.
    service_->pass(service_->frameMs());
    for (auto& p : players_) p->world().step();
}

bool Group::until(const std::function<bool()>& done, float maxSeconds) {
    // Counts simulated seconds, not real ones: the default 20 at 0.02 a frame is about 1000 steps.
    // The condition is tested before each step, so one that already holds costs no frame, and once
    // more after the last.
    for (float t = 0; t < maxSeconds; t += kFrame) {
        if (done()) return true;
        step();
    }
    return done();
}

void Group::settle(float seconds) {
    // Steps without a condition, for checking that something does not happen: 0.5 seconds is about
    // 25 frames.
    for (float t = 0; t < seconds; t += kFrame) step();
}

bool Group::signIn(Player& p, const std::string& name) {
    if (!until([&] { return p.shown(path::NameField); })) return false;
    p.enterName(name);
    // Each of the two waits has its own 20-second limit, and false means that either ran out. The
    // cover is awaited as well because the room list can be shown while it is still fading.
    return until([&] { return p.inLobby() && p.ui().coverAlpha() == 0.0f; });
}

}  // namespace lobbytest
