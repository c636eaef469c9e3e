// Test helpers: worlds running the main menu against one room service (the in-process
// loopback, or korvo-roomd over ENet), driven the way a player would, through widgets
// found by their path, and stepped together until a condition holds.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "game/main_menu_reader.h"
#include "platform/connections/connection_provider.h"
#include "platform/engine/world.h"
#include "platform/identity/key_pair.h"
#include "platform/net/client.h"
#include "platform/net/server_config.h"

namespace engine::ui {
class Text;
}
namespace connections {
class LocalServices;
struct ServiceRoutes;
}  // namespace connections
class kx_Lobby;
class kx_LobbyUI;
class kx_WaitingRoom;
class kx_WaitingRoomUI;

namespace lobbytest {

// Where the worlds' connections go: the in-process services, or korvo-roomd over ENet.
class RoomService {
  public:
    virtual ~RoomService() = default;
    virtual connections::ServiceRoutes routes() = 0;
    // Lets `ms` of network time pass.
    virtual void pass(std::uint32_t ms) = 0;
    // Network milliseconds that pass with one frame of the worlds (a real server is not
    // kept waiting for the worlds' simulated 20 ms).
    virtual std::uint32_t frameMs() const { return 20; }
    // The in-process services, for what only they can do (set a latency, read the core).
    virtual connections::LocalServices* local() { return nullptr; }
};

// The in-process services with the room service's `config` (its ticket key and clock too).
std::unique_ptr<RoomService> MakeLoopbackService(net::ServerConfig config = {});
// korvo-roomd on a free loopback port, started with `flags`.
std::unique_ptr<RoomService> MakeRoomdService(std::vector<std::string> flags = {});

// The account backend's room-ticket key, an in-process service that checks tickets against
// it on a fixed clock, and the sign-in that hands a player its ticket.
struct Tickets {
    static constexpr std::int64_t kNow = 1'900'000'000;
    identity::KeyPair backend = identity::KeyPair::generate();
    std::unique_ptr<RoomService> service() const;
    // The account record of a signed-in `nickname` with its ticket, as the sign-in leaves
    // it (the ticket handed to the World's connections).
    void signIn(class Player& p, const std::string& nickname) const;
};

// Widget paths of the main menu, as strings a test can append to.
namespace path {
namespace m = game::main_menu;
inline const std::string NameField{m::NameField};
inline const std::string NameContinue{m::NameContinue};
inline const std::string RememberMe{m::RememberMe};
inline const std::string UserPassword{m::UserPassword};
inline const std::string UserPasswordContinue{m::UserPasswordContinue};
inline const std::string RoomListLabel{m::RoomListLabel};
inline const std::string Rooms{m::Rooms};
inline const std::string PlayerName{m::PlayerName};
inline const std::string Region{m::Region};
inline const std::string OpenCreate{m::OpenCreate};
inline const std::string AutoMatch{m::AutoMatch};
inline const std::string Form{m::Form};
inline const std::string RoomPassword{m::RoomPassword};
inline const std::string RoomPasswordJoin{m::RoomPasswordJoin};
inline const std::string RoomPasswordLog{m::RoomPasswordLog};
inline const std::string Waiting{m::Waiting};
inline const std::string PopUps{m::PopUps};
}  // namespace path

// One client: a world with the main menu, connected through the room service.
class Player {
  public:
    // `dataDir` set: the world keeps its stored preferences there (a restart with the same
    // folder finds them); otherwise a fresh folder that goes with the world.
    Player(RoomService& service, std::string name, std::uint64_t seed,
           std::filesystem::path dataDir = {});
    ~Player();

    engine::World& world() { return *world_; }
    const std::string& name() const { return name_; }
    // The World's room client (made at the first connection; a test that looks before
    // must use connected()).
    net::Client& client();
    bool connected();
    kx_Lobby& lobby();
    kx_LobbyUI& ui();
    kx_WaitingRoom& waiting();
    // Runs game code of this world (its Instance look-ups need the world current).
    void run(const std::function<void()>& fn);

    // [SECTION] widgets
    engine::GameObject* find(std::string_view path);
    bool shown(std::string_view path);        // exists and is active in the hierarchy
    std::string text(std::string_view path);  // a text element's text, or its "Label" child's
    void press(std::string_view path);
    bool usable(std::string_view path);  // a button that can be pressed now
    void type(std::string_view path, std::string_view text);
    void choose(std::string_view path, int option);
    std::vector<std::string> options(std::string_view path);
    void toggle(std::string_view path, bool on);

    // [SECTION] the flow
    // Types the name and continues (the name window must be up).
    void enterName(const std::string& name);
    // The creation form: mode, map, size, goal, time, ping by option index, and a password.
    struct RoomChoice {
        std::string name;
        int mode = 0, map = 0, size = 0, goal = 0, time = 0, ping = 0;
        std::string password;
    };
    void create(const RoomChoice& room);
    std::vector<std::string> listedRooms() { return game::main_menu::ListedRooms(*world_); }
    bool lists(const std::string& roomName) {
        return !game::main_menu::ListedRoomPath(*world_, roomName).empty();
    }
    void joinListed(const std::string& roomName);
    std::string waitingRows() { return game::main_menu::WaitingRows(*world_); }
    bool inWaitingRoom();
    bool inLobby();

  private:
    std::string name_;
    std::unique_ptr<engine::World> world_;
};

// Several players stepped together, one frame each, while network time passes.
class Group {
  public:
    explicit Group(std::unique_ptr<RoomService> service) : service_(std::move(service)) {}
    RoomService& service() { return *service_; }
    Player& add(const std::string& name, std::filesystem::path dataDir = {});
    // Ends the player's world (its connection closes with it).
    void remove(Player& p);
    void step();
    bool until(const std::function<bool()>& done, float maxSeconds = 20.0f);
    void settle(float seconds);
    std::vector<std::unique_ptr<Player>>& players() { return players_; }

    // Steps until the player shows the name window and enters `name`, then until it is in
    // the lobby with the screen cover faded out.
    bool signIn(Player& p, const std::string& name);

  private:
    std::unique_ptr<RoomService> service_;
    std::vector<std::unique_ptr<Player>> players_;
    std::uint64_t seed_ = 11;
};

}  // namespace lobbytest
