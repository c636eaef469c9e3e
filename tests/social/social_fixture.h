// The social tests' worlds: players of the main menu (tests/lobby's fixture) signed in with
// accounts of an account backend on loopback, whose room tickets the room and chat services
// check, in process or in a korvo-roomd over ENet.
#pragma once

#include <memory>
#include <string>

#include "tests/backend/test_server.h"
#include "tests/lobby/lobby_fixture.h"

namespace socialtest {

using lobbytest::Group;
using lobbytest::Player;

// Which room and chat services a scenario runs on.
enum class Transport { Loopback, Roomd };
std::string TransportName(Transport t);

// The backend, and services that take a name only with its room tickets.
class Accounts {
  public:
    Accounts();
    backend::testing::TestServer& server() { return server_; }
    std::string url() const;
    std::unique_ptr<lobbytest::RoomService> services(Transport t);
    // Registers `login` with nickname `nick` and password "secret1".
    void add(const std::string& login, const std::string& nick);
    void setCoins(const std::string& login, int coins);

  private:
    backend::testing::TestServer server_;
};

// Points the player's account client at the backend (before any request).
void UseBackend(Player& p, const Accounts& accounts);
// Signs the player in with the game's account client, the clan's basic information
// included, and hands the record to the account data object, as the sign-in scene does.
bool SignIn(Group& g, Player& p, const std::string& login, const std::string& password = "secret1");
// Steps until the player is in the lobby with the cover faded out (a signed-in player
// never sees the name window).
bool ReachLobby(Group& g, Player& p);
// Text of every line of a text element, split at line breaks (empty lines dropped).
std::vector<std::string> Lines(Player& p, std::string_view path);

}  // namespace socialtest

namespace socialtest {
// The player's log, one line per entry (for failure messages).
std::string LogOf(Player& p, std::size_t lastLines = 40);
}  // namespace socialtest
