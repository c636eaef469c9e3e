// Test helpers: worlds running the main menu against one room service (the in-process
// loopback, or korvo-roomd over ENet), driven the way a player would, through widgets
// found by their path, and stepped together until a condition holds.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/world.h"
#include "platform/net/client.h"
#include "platform/net/server_config.h"

namespace engine::ui {
class Text;
}
namespace net {
class LoopbackService;
}
class kx_Lobby;
class kx_LobbyUI;
class kx_WaitingRoom;
class kx_WaitingRoomUI;

namespace lobbytest {

// Where the worlds' clients connect.
class RoomService {
  public:
    virtual ~RoomService() = default;
    // A link to the service; `latencyMs` one way (loopback only).
    virtual std::unique_ptr<net::ClientLink> makeLink(std::uint32_t latencyMs) = 0;
    virtual std::string address() const = 0;
    virtual std::uint64_t nowMs() = 0;
    // Lets `ms` of network time pass.
    virtual void pass(std::uint32_t ms) = 0;
    virtual net::LoopbackService* loopback() { return nullptr; }
    // Network milliseconds that pass with one frame of the worlds (a real server is not
    // kept waiting for the worlds' simulated 20 ms).
    virtual std::uint32_t frameMs() const { return 20; }
};

std::unique_ptr<RoomService> MakeLoopbackService(net::ServerConfig config = {});
// korvo-roomd on a free loopback port, started with `flags`.
std::unique_ptr<RoomService> MakeRoomdService(std::vector<std::string> flags = {});

// Widget paths of the main menu.
namespace path {
inline constexpr std::string_view Windows = "MainMenu/Windows/";
inline const std::string NameField = "MainMenu/Windows/PlayerName/Name";
inline const std::string NameContinue = "MainMenu/Windows/PlayerName/Continue";
inline const std::string RememberMe = "MainMenu/Windows/PlayerName/RememberMe";
inline const std::string UserPassword = "MainMenu/Windows/UserPassword/Password";
inline const std::string UserPasswordContinue = "MainMenu/Windows/UserPassword/Continue";
inline const std::string RoomListLabel = "MainMenu/Windows/RoomList/Label";
inline const std::string Rooms = "MainMenu/Windows/RoomList/Rooms";
inline const std::string PlayerName = "MainMenu/Windows/TopMenu/PlayerName";
inline const std::string Region = "MainMenu/Windows/TopMenu/Region";
inline const std::string OpenCreate = "MainMenu/Windows/TopMenu/CreateRoom";
inline const std::string AutoMatch = "MainMenu/Windows/TopMenu/AutoMatch";
inline const std::string Form = "MainMenu/Windows/CreateRoom/";
inline const std::string RoomPassword = "MainMenu/Windows/RoomPassword/Password";
inline const std::string RoomPasswordJoin = "MainMenu/Windows/RoomPassword/Join";
inline const std::string RoomPasswordLog = "MainMenu/Windows/RoomPassword/Log";
inline const std::string Waiting = "MainMenu/WaitingRoom/Screen/";
inline const std::string PopUps = "MainMenu/PopUps/";
}  // namespace path

// One client: a world with the main menu, connected through the room service.
class Player {
  public:
    Player(RoomService& service, std::string name, std::uint64_t seed, std::uint32_t latencyMs = 2);
    ~Player();

    engine::World& world() { return *world_; }
    const std::string& name() const { return name_; }
    net::Client& client();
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
    // The shown room-list entries: "name | map | mode | players | goal | ping | private".
    std::vector<std::string> listedRooms();
    // The row entry of a listed room, by its name; -1 when it is not listed.
    int entryOf(const std::string& roomName);
    void joinListed(const std::string& roomName);
    // The waiting room's rows, header by header: "Team1: Ann*, Cid READY | Team2: Ben", or
    // "All: ..." under the one header of a one-team mode.
    std::string waitingRows();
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
    Player& add(const std::string& name, std::uint32_t latencyMs = 2);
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
