// The lobby tests' worlds, room services and widget driving.
#include "tests/lobby/lobby_fixture.h"

#include "account/kx_data_base.h"
#include "game/main_menu_scene.h"
#include "game/map_scene_builder.h"
#include "lobby/kx_lobby.h"
#include "lobby/kx_lobby_ui.h"
#include "lobby/kx_room_info.h"
#include "lobby/kx_waiting_room.h"
#include "platform/engine/scene.h"
#include "platform/engine/transform.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/dropdown.h"
#include "platform/engine/ui/input_field.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/toggle.h"
#include "platform/engine/ui/ui_tree.h"
#include "platform/net/loopback_transport.h"
#include "platform/net/server_core.h"
#include "platform/net/views/network_service.h"
#include "tests/room/roomd_env.h"

namespace lobbytest {

namespace {

class Loopback final : public RoomService {
  public:
    explicit Loopback(net::ServerConfig config) : service_(std::move(config), 5) {}
    std::unique_ptr<net::ClientLink> makeLink(std::uint32_t latencyMs) override {
        service_.network().setConditions(net::LinkConditions{latencyMs, 0, 0});
        return service_.network().createLink();
    }
    std::string address() const override { return "loopback"; }
    std::uint64_t nowMs() override { return service_.network().now(); }
    void pass(std::uint32_t ms) override { service_.network().advance(ms); }
    net::LoopbackService* loopback() override { return &service_; }

  private:
    net::LoopbackService service_;
};

class Roomd final : public RoomService {
  public:
    explicit Roomd(std::vector<std::string> flags) : env_(std::move(flags)) {}
    std::unique_ptr<net::ClientLink> makeLink(std::uint32_t) override { return env_.makeLink(); }
    std::string address() const override { return env_.address(); }
    std::uint64_t nowMs() override { return env_.nowMs(); }
    void pass(std::uint32_t ms) override { env_.step(ms); }
    std::uint32_t frameMs() const override { return 3; }

  private:
    roomtest::RoomdEnv env_;
};

void registerScenes() {
    static const bool done = [] {
        game::RegisterMainMenuScene();
        for (const char* map : {"Yard", "Outpost"})
            if (!engine::SceneRegistry::has(map)) game::RegisterMapScene(map, map);
        return true;
    }();
    (void)done;
}

constexpr float kFrame = 0.02f;

}  // namespace

std::unique_ptr<RoomService> MakeLoopbackService(net::ServerConfig config) {
    return std::make_unique<Loopback>(std::move(config));
}

std::unique_ptr<RoomService> MakeRoomdService(std::vector<std::string> flags) {
    return std::make_unique<Roomd>(std::move(flags));
}

// [SECTION] player
Player::Player(RoomService& service, std::string name, std::uint64_t seed, std::uint32_t latencyMs)
    : name_(std::move(name)) {
    registerScenes();
    engine::WorldOptions options = engine::WorldOptions::ForTest(name_, seed);
    options.frameTime = kFrame;
    world_ = std::make_unique<engine::World>(options);
    engine::World::Scope scope(*world_);
    // A guest, as the sign-in scene leaves one behind.
    kx_DataBase::Create(*world_).isGuest = true;
    net::ClientSettings settings;
    settings.serverAddress = service.address();
    settings.clock = [&service] { return service.nowMs(); };
    world_->service<net::NetworkService>().start(
        settings, [&service, latencyMs] { return service.makeLink(latencyMs); });
    world_->scenes().loadSceneNow(game::kMainMenuScene);
}

Player::~Player() {
    if (world_) {
        engine::World::Scope scope(*world_);
        if (auto* c = world_->service<net::NetworkService>().client()) c->disconnect();
    }
}

net::Client& Player::client() { return *world_->service<net::NetworkService>().client(); }

kx_Lobby& Player::lobby() {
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

void Player::run(const std::function<void()>& fn) {
    engine::World::Scope scope(*world_);
    fn();
}

engine::GameObject* Player::find(std::string_view path) {
    return engine::ui::FindWidget(*world_, path);
}

bool Player::shown(std::string_view path) {
    engine::GameObject* go = find(path);
    return go && go->activeInHierarchy();
}

std::string Player::text(std::string_view path) {
    engine::GameObject* go = find(path);
    if (!go) return "<missing " + std::string(path) + ">";
    auto* t = go->GetComponent<engine::ui::Text>();
    if (!t) t = go->GetComponentInChildren<engine::ui::Text>(true);
    return t ? t->shownText() : std::string();
}

void Player::press(std::string_view path) {
    engine::World::Scope scope(*world_);
    engine::GameObject* go = find(path);
    ASSERT_NE(go, nullptr) << path;
    auto* button = go->GetComponent<engine::ui::Button>();
    ASSERT_NE(button, nullptr) << path;
    ASSERT_TRUE(button->IsInteractable()) << path << " cannot be pressed";
    button->Press();
}

bool Player::usable(std::string_view path) {
    engine::GameObject* go = find(path);
    auto* button = go ? go->GetComponent<engine::ui::Button>() : nullptr;
    return button && button->IsInteractable();
}

void Player::type(std::string_view path, std::string_view text) {
    engine::World::Scope scope(*world_);
    engine::GameObject* go = find(path);
    ASSERT_NE(go, nullptr) << path;
    auto* field = go->GetComponent<engine::ui::InputField>();
    ASSERT_NE(field, nullptr) << path;
    field->setText(text);
}

void Player::choose(std::string_view path, int option) {
    engine::World::Scope scope(*world_);
    engine::GameObject* go = find(path);
    ASSERT_NE(go, nullptr) << path;
    auto* choice = go->GetComponent<engine::ui::Dropdown>();
    ASSERT_NE(choice, nullptr) << path;
    ASSERT_LT(option, static_cast<int>(choice->options().size())) << path;
    choice->setValue(option);
}

std::vector<std::string> Player::options(std::string_view path) {
    std::vector<std::string> out;
    if (engine::GameObject* go = find(path))
        if (auto* choice = go->GetComponent<engine::ui::Dropdown>())
            for (const auto& o : choice->options()) out.push_back(o.text);
    return out;
}

void Player::toggle(std::string_view path, bool on) {
    engine::World::Scope scope(*world_);
    engine::GameObject* go = find(path);
    ASSERT_NE(go, nullptr) << path;
    auto* t = go->GetComponent<engine::ui::Toggle>();
    ASSERT_NE(t, nullptr) << path;
    t->setIsOn(on);
}

// [SECTION] the flow
void Player::enterName(const std::string& name) {
    type(path::NameField, name);
    press(path::NameContinue);
}

void Player::create(const RoomChoice& room) {
    press(path::OpenCreate);
    choose(path::Form + "GameMode", room.mode);
    choose(path::Form + "Map", room.map);
    choose(path::Form + "MaxPlayers", room.size);
    choose(path::Form + "Goal", room.goal);
    choose(path::Form + "TimeLimit", room.time);
    choose(path::Form + "MaxPing", room.ping);
    if (!room.name.empty()) type(path::Form + "RoomName", room.name);
    if (!room.password.empty()) type(path::Form + "Password", room.password);
    press(path::Form + "Create");
}

std::vector<std::string> Player::listedRooms() {
    std::vector<std::string> out;
    engine::GameObject* list = find(path::Rooms);
    if (!list || !list->activeInHierarchy()) return out;
    for (engine::Transform* child : list->transform().children()) {
        engine::GameObject& entry = child->gameObject();
        if (!entry.activeSelf()) continue;
        const std::string base = engine::ui::WidgetPath(entry) + "/";
        std::string line;
        for (const char* field : {"Name", "Map", "Mode", "Players", "Goal", "Ping"}) {
            if (!line.empty()) line += " | ";
            line += text(base + field);
        }
        if (shown(base + "Private")) line += " | private";
        if (shown(base + "Full")) line += " | full";
        out.push_back(line);
    }
    return out;
}

int Player::entryOf(const std::string& roomName) {
    engine::GameObject* list = find(path::Rooms);
    if (!list) return -1;
    int index = 0;
    for (engine::Transform* child : list->transform().children()) {
        engine::GameObject& entry = child->gameObject();
        if (entry.activeSelf() && text(engine::ui::WidgetPath(entry) + "/Name") == roomName)
            return index;
        ++index;
    }
    return -1;
}

void Player::joinListed(const std::string& roomName) {
    const int index = entryOf(roomName);
    ASSERT_GE(index, 0) << roomName << " is not listed for " << name_;
    engine::GameObject* list = find(path::Rooms);
    engine::GameObject& entry =
        list->transform().children()[static_cast<std::size_t>(index)]->gameObject();
    press(engine::ui::WidgetPath(entry) + "/Join");
}

std::string Player::waitingRows() {
    std::string out;
    const bool oneHeader = !shown(path::Waiting + "Players/Team2");
    for (const char* team : {"Team1", "Team2"}) {
        const std::string header = path::Waiting + "Players/" + team;
        if (!shown(header)) continue;
        std::string line = std::string(oneHeader ? "All" : team) + ":";
        bool first = true;
        if (engine::GameObject* rows = find(header + "/Rows"))
            for (engine::Transform* child : rows->transform().children()) {
                engine::GameObject& row = child->gameObject();
                if (!row.activeSelf()) continue;
                const std::string base = engine::ui::WidgetPath(row) + "/";
                line += first ? " " : ", ";
                first = false;
                line += text(base + "Name");
                if (shown(base + "Master")) line += "*";
                if (const std::string ready = text(base + "Ready"); !ready.empty())
                    line += " " + ready;
            }
        if (!out.empty()) out += " | ";
        out += line;
    }
    return out;
}

bool Player::inWaitingRoom() { return client().inRoom() && shown(path::Waiting); }

bool Player::inLobby() { return client().inLobby() && shown("MainMenu/Windows/RoomList"); }

// [SECTION] group
Player& Group::add(const std::string& name, std::uint32_t latencyMs) {
    players_.push_back(std::make_unique<Player>(*service_, name, seed_++, latencyMs));
    return *players_.back();
}

void Group::step() {
    service_->pass(service_->frameMs());
    for (auto& p : players_) p->world().step();
}

bool Group::until(const std::function<bool()>& done, float maxSeconds) {
    for (float t = 0; t < maxSeconds; t += kFrame) {
        if (done()) return true;
        step();
    }
    return done();
}

void Group::settle(float seconds) {
    for (float t = 0; t < seconds; t += kFrame) step();
}

bool Group::signIn(Player& p, const std::string& name) {
    if (!until([&] { return p.shown(path::NameField); })) return false;
    p.enterName(name);
    return until([&] { return p.inLobby() && p.ui().coverAlpha() == 0.0f; });
}

}  // namespace lobbytest
