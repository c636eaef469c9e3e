// The whole way of korvo-sim match's clients, as people would go: the "Login" scene
// (register on first use, then sign in, the account's statistics read off the sign-in
// panel), the lobby (client 1 fills the creation form and creates, the others find the
// room in their list and join, with the password when there is one), the waiting room
// (ready, the master starts) or straight to the map, and after the match the summary, the
// lobby again and a second sign-in that reads the saved statistics back. Everything is
// done through widgets (found by path) and the input device; the map itself is the
// autopilots' or the scripts'.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "apps/sim/flow_task.h"
#include "apps/sim/match_table.h"

namespace sim {
class RunBackend;
}

namespace sim::match {

struct FlowOptions {
    enum class Start { Login, Lobby, Map };
    Start start = Start::Login;
    bool waitingRoom = true;        // the join method: the waiting room, else straight to the map
    std::string password;           // the room's password; empty: an open room
    std::string joinRoom;           // join this room made elsewhere instead of creating one
    std::size_t observer = 0;       // the client whose screens are read
    RunBackend* backend = nullptr;  // none: everyone plays as a guest
};

// What a sign-in panel shows of an account.
struct AccountFigures {
    int kills = 0, deaths = 0, score = 0, coins = 0;
    int playMinutes = 0;  // the panel shows hours and minutes
    std::string playText;
};

// What a summary panel shows.
struct SummaryFigures {
    int kills = 0, deaths = 0, score = 0, coins = 0, timePlayed = 0;
    std::string line;  // "KILLS 14 DEATHS 6 KDR 2 TIME PLAYED 09:41 +1743 TOTAL 2618 COINS +2"
};

class MatchFlow {
  public:
    using Print = std::function<void(const std::string&)>;
    MatchFlow(MatchTable& table, FlowOptions options, Print print);
    ~MatchFlow();

    // The door the table lets clients in by (its own worlds and the way in); install it
    // before any client is added.
    std::unique_ptr<MatchTable::Door> MakeDoor();

    // Every client present signs in (or takes its guest name) and reaches the lobby.
    bool SignIn();
    // The room is made and joined, and everyone is in the map.
    bool Meet();
    // After the match: each client's summary, the way back to the lobby, a second sign-in
    // and what the account saved; false when a figure does not add up.
    bool Settle();

    // The first failure, naming the client and the step; empty while all went well.
    const std::string& failure() const { return failure_; }
    // The room's name as the creator's form gave it (or --join's).
    const std::string& roomName() const { return roomName_; }
    // The summaries read from the panels, in client order.
    const std::vector<std::string>& summaries() const { return summaries_; }

  private:
    struct Person;
    class Door;
    Person& person(const MatchTable::Client& c);
    FlowTask signIn(MatchTable::Client& c, bool again);
    FlowTask register_(MatchTable::Client& c);
    FlowTask create(MatchTable::Client& c);
    FlowTask join(MatchTable::Client& c);
    FlowTask waitAndStart(MatchTable::Client& c, std::size_t expected);
    FlowTask ready(MatchTable::Client& c);
    FlowTask intoMap(MatchTable::Client& c);
    FlowTask backToLobby(MatchTable::Client& c);
    FlowTask lateJoin(MatchTable::Client& c);
    // Runs tasks side by side, a frame at a time, until all are done; false on the first
    // failure (said in failure_ with the client's name).
    bool runAll(std::vector<std::pair<MatchTable::Client*, FlowTask>>& tasks);
    bool fail(const MatchTable::Client& c, const std::string& why);
    void say(const std::string& line) { print_(line); }
    std::string lobbyLine(const std::vector<MatchTable::Client*>& joined);

    MatchTable& table_;
    FlowOptions options_;
    Print print_;
    std::vector<std::unique_ptr<Person>> people_;
    std::string roomName_;
    std::string failure_;
    std::vector<std::string> summaries_;
    int accountsCreated_ = 0;
};

// The figures on a sign-in panel's labels ("Kills: 14", "Play Time: 00h:09m", ...).
std::optional<AccountFigures> ReadAccountFigures(engine::World& world);
// The figures on a summary panel; none while it is not shown.
std::optional<SummaryFigures> ReadSummary(engine::World& world);
// The scoreboard as a screen shows it: "scoreboard Team1 100 : 87 Team2" (or "scoreboard"
// without teams), a header and one row a player or bot, in the board's order (tables in
// team order); empty when no board was ever filled.
std::vector<std::string> ReadScoreboard(engine::World& world, const std::string& teamScores);
// A text as a player reads it: rich-text tags out, line breaks as blanks.
std::string Plain(const std::string& text);

}  // namespace sim::match
