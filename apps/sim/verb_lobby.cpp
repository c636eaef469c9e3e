// korvo-sim lobby: clients meet through the main menu. The first creates a private TDM
// room, the second types a wrong password and then the right one, the others join, some
// mark themselves ready and the master starts; every client loads the map. Each client is
// its own World driven only through widgets; one line is printed per change a player sees
// (its room list, a password answer, a pop-up, the waiting room once all in it agree).
// The in-process services by default; `--server HOST:PORT` plays it on a running korvo-roomd.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "account/kx_data_base.h"
#include "apps/sim/verbs.h"
#include "game/main_menu_reader.h"
#include "game/main_menu_scene.h"
#include "game/map_scene_builder.h"
#include "game/menu_driver.h"
#include "platform/connections/connection_provider.h"
#include "platform/connections/local_services.h"
#include "platform/engine/random.h"
#include "platform/engine/scene.h"
#include "platform/engine/world.h"
#include "platform/net/views/network_service.h"

namespace {

namespace mm = game::main_menu;
namespace menu = game::menu;

// Client i is named kNames[i], so the length of this table is the upper limit for --clients. The
// option's help text repeats the limit as a plain 16 and has to follow any change here.
constexpr const char* kNames[] = {"Ann", "Ben", "Cid", "Dee", "Eve", "Fay", "Gus", "Hal",
                                  "Ivy", "Jon", "Kim", "Lou", "Max", "Ned", "Oli", "Pam"};
constexpr int kMaxClients = static_cast<int>(std::size(kNames));
// Simulated seconds in one world frame. Table::until counts its timeout in the same unit, so its
// default 30 s means about 1500 steps, however long those take in real time.
constexpr float kFrame = 0.02f;

struct LobbyOptions {
    int clients = 4;
    std::uint64_t seed = 1;
    std::string server;
};

// std::string_view has no operator+ for two views, so widget paths are joined through this copy.
std::string cat(std::string_view a, std::string_view b) {
    std::string out(a);
    out += b;
    return out;
}

// One simulated player: its world and what it last showed.
struct Client {
    std::string name;
    std::unique_ptr<engine::World> world;
    // The last text of the room list and the names of the pop-ups seen in the previous frame;
    // watch() compares against both to print changes alone.
    std::string roomList;
    std::vector<std::string> popUps;

    void say(const std::string& line) const {
        std::printf("[%s] %s\n", name.c_str(), line.c_str());
    }
    engine::World& w() { return *world; }
    // The room client, none before the first connection.
    net::Client* net() { return world->service<net::NetworkService>().client(); }
    // Asks both the connection and the screen. The network state can change before the menu has
    // drawn it, and play() must not press widgets that are not shown yet. The null test comes
    // first because there is no room client before the first connection.
    bool inLobby() { return net() && net()->inLobby() && menu::Shown(w(), mm::RoomListWindow); }
    bool inWaitingRoom() { return net() && net()->inRoom() && menu::Shown(w(), mm::WaitingScreen); }

    // Prints what changed on this client's screen since the last frame.
    void watch() {
        if (inLobby()) {
            // Two listed rooms A and B become "A ; B". With no rooms, the text of the list's label
            // stands in for them.
            auto rooms = mm::ListedRooms(w());
            std::string shown =
                rooms.empty() ? menu::TextOf(w(), mm::RoomListLabel) : std::string();
            for (const auto& r : rooms) shown += (shown.empty() ? "" : " ; ") + r;
            // An empty text is stored but not printed, so a list that vanishes and comes back the
            // same is reported again.
            if (shown != roomList && !shown.empty()) say("room list: " + shown);
            roomList = shown;
        }
        auto now = mm::ShownPopUps(w());
        // Pop-ups are compared by name, so one that stays open is printed once, and one that
        // closes for at least a frame is printed again when it reopens. A new message in a pop-up
        // that is already open prints nothing.
        for (const auto& p : now)
            if (std::find(popUps.begin(), popUps.end(), p) == popUps.end())
                say("pop-up: " + menu::TextOf(w(), cat(mm::PopUps, p) + "/Message"));
        popUps = now;
    }
};

class Table {
  public:
    // Must be set before the first step(), because calling an empty std::function throws. runLobby
    // sets it to advance the in-process services or to sleep.
    std::function<void(int ms)> pass;  // lets network time pass
    int frameMs = 20;
    std::vector<std::unique_ptr<Client>> clients;
    // The last line all clients in the waiting room agreed on. It is kept when nobody is in the
    // room, and play() searches it to learn that somebody is ready.
    std::string lastWaiting;

    // Network time passes first, so messages that arrive in it can be handled in the same frame.
    // Every world steps before any client is watched, so the screens are compared at the same
    // frame.
    void step() {
        pass(frameMs);
        for (auto& c : clients) c->world->step();
        for (auto& c : clients) c->watch();
        watchWaitingRoom();
    }
    // Steps the whole table until done() holds. A condition that already holds costs no step, and
    // the last call catches one that came true in the final step. With a condition that is always
    // false this is a plain wait: 1.0f gives about 50 steps.
    bool until(const std::function<bool()>& done, float seconds = 30.0f) {
        for (float t = 0; t < seconds; t += kFrame) {
            if (done()) return true;
            step();
        }
        return done();
    }

  private:
    // One line whenever the clients in the waiting room all show the same, new thing.
    void watchWaitingRoom() {
        // While clients show different rows, as when Ann sees a newcomer one frame before Ben
        // does, nothing is printed and lastWaiting stays. Clients outside the room are skipped, so
        // those still joining do not hold the line back.
        std::string agreed;
        for (auto& c : clients) {
            if (!c->inWaitingRoom()) continue;
            const std::string shown = mm::WaitingRows(c->w()) + " | " +
                                      menu::TextOf(c->w(), cat(mm::Waiting, "PlayerCount"));
            // An empty string can mean "none compared yet" because a shown line holds at least the
            // " | " separator.
            if (agreed.empty())
                agreed = shown;
            else if (agreed != shown)
                return;
        }
        if (!agreed.empty() && agreed != lastWaiting) std::printf("[wait] %s\n", agreed.c_str());
        if (!agreed.empty()) lastWaiting = agreed;
    }
};

int fail(const std::string& what) { return sim::runFailed("lobby", what); }

// Plays the whole meeting and returns 0, or the code from fail() at the first step that does not
// come about. It needs at least two clients: the first creates the room and the second mistypes
// the password.
int play(Table& t, const LobbyOptions& o) {
    for (auto& c : t.clients) {
        // The clients are served in turn, but until() steps all of them, so the later ones reach
        // their name window while the first is waited for.
        if (!t.until([&] { return menu::Shown(c->w(), mm::NameField); }))
            return fail(c->name + " never saw the name window");
        menu::Type(c->w(), mm::NameField, c->name);
        menu::Press(c->w(), mm::NameContinue);
    }
    if (!t.until([&] {
            for (auto& c : t.clients)
                if (!c->inLobby()) return false;
            return true;
        }))
        return fail("not every client reached the lobby");

    Client& ann = *t.clients[0];
    // The password comes from the seed, so a run with the same seed types the same one.
    engine::RandomSource secrets(o.seed);
    const std::string password = "pw" + std::to_string(secrets.range(1000, 10000));
    const std::string form(mm::Form);
    menu::Press(ann.w(), mm::OpenCreate);
    // Options are picked by number, and their texts are read back from the form below for the
    // printed line. "TDM" in that line is fixed text and has to change together with the GameMode
    // choice.
    for (auto [field, option] : {std::pair{"GameMode", 0},
                                 {"Map", 0},
                                 {"MaxPlayers", 0},
                                 {"Goal", 2},
                                 {"TimeLimit", 0},
                                 {"MaxPing", 1}})
        if (!menu::Choose(ann.w(), form + field, option))
            return fail("the form has no " + std::string(field));
    menu::Type(ann.w(), form + "Password", password);
    // Read from the form instead of being made up here, because the others find the room in their
    // lists by this name.
    const std::string roomName = menu::TextOf(ann.w(), form + "RoomName");
    std::string line = "create \"" + roomName + "\" TDM";
    for (const char* field : {"Map", "MaxPlayers", "TimeLimit", "Goal", "MaxPing"})
        line += " " + menu::TextOf(ann.w(), form + field);
    ann.say(line + " private");
    if (!menu::Press(ann.w(), form + "Create")) return fail("the room could not be created");
    if (!t.until([&] { return ann.inWaitingRoom(); })) return fail("Ann is not in her room");

    // Everybody else joins through the list and the password window; the second client
    // mistypes the password once.
    for (std::size_t i = 1; i < t.clients.size(); ++i) {
        Client& c = *t.clients[i];
        if (!t.until([&] { return !mm::ListedRoomPath(c.w(), roomName).empty(); }))
            return fail(c.name + " does not see the room");
        // The second client tries "x" first, which cannot match a password starting with "pw". The
        // others type the right one straight away.
        for (const std::string& typed : i == 1 ? std::vector<std::string>{"x", password}
                                               : std::vector<std::string>{password}) {
            // The row's path is looked up again for each try, so it still fits if the list has
            // changed in between.
            menu::Press(c.w(), mm::ListedRoomPath(c.w(), roomName) + "/Join");
            menu::Type(c.w(), mm::RoomPassword, typed);
            menu::Press(c.w(), mm::RoomPasswordJoin);
            if (!t.until([&] {
                    return c.inWaitingRoom() || !menu::TextOf(c.w(), mm::RoomPasswordLog).empty();
                }))
                return fail(c.name + " got no answer to its join");
            c.say("join, password \"" + typed + "\": " +
                  (c.inWaitingRoom() ? "in the room" : menu::TextOf(c.w(), mm::RoomPasswordLog)));
        }
        // Checked after the last try, so the refusal of the wrong password does not end the run.
        if (!c.inWaitingRoom()) return fail(c.name + " could not join");
    }

    // All but the last of the others mark themselves ready.
    for (std::size_t i = 1; i + 1 < t.clients.size(); ++i)
        menu::Press(t.clients[i]->w(), cat(mm::Waiting, "Ready"));
    // lastWaiting changes only when everyone in the room shows the same, so a ready mark found
    // here has reached all of their screens.
    if (!t.until([&] { return t.lastWaiting.find("READY") != std::string::npos; }))
        return fail("nobody is seen ready");
    // One more simulated second lets the remaining ready marks arrive and be printed before the
    // start.
    t.until([] { return false; }, 1.0f);

    if (!menu::Press(ann.w(), cat(mm::Waiting, "Start"))) return fail("Ann cannot start");
    const std::string map = menu::TextOf(ann.w(), cat(mm::Waiting, "MapName"));
    // The map name on the waiting screen is compared with the active scene's name. That works
    // because addClients registers each map's scene under the map's own name.
    if (!t.until([&] {
            for (auto& c : t.clients)
                if (c->w().scenes().activeSceneName() != map) return false;
            return true;
        }))
        return fail("not every client loaded the map");
    ann.say("START -> loading " + map + " (" + std::to_string(t.clients.size()) + " clients)");
    return 0;
}

void addClients(Table& t, const LobbyOptions& o, const connections::ServiceRoutes& routes) {
    game::RegisterMainMenuScene();
    // The scene registry is shared by the process, so a map that is already registered is left
    // alone.
    for (const char* map : {"Yard", "Outpost"})
        if (!engine::SceneRegistry::has(map)) game::RegisterMapScene(map, map);
    for (int i = 0; i < o.clients; ++i) {
        auto c = std::make_unique<Client>();
        c->name = kNames[i];
        engine::WorldOptions wo;
        // Gives every client its own seed: seed 1 yields 1000, 1001 and so on, seed 2 starts at
        // 2000. With at most 16 clients, neighbouring seeds do not overlap.
        wo.seed = o.seed * 1000 + static_cast<std::uint64_t>(i);
        wo.frameTime = kFrame;
        wo.name = c->name;
        // The process id keeps parallel runs apart, and the name keeps the clients of one run
        // apart.
        wo.dataDir = std::filesystem::temp_directory_path() /
                     ("korvo-sim-lobby-" + std::to_string(::getpid()) + "-" + c->name);
        wo.removeDataDirOnExit = true;
        c->world = std::make_unique<engine::World>(wo);
        // Held until the end of the loop body, so the account, the routes and the scene load below
        // all happen within this client's scope. Account and routes come before the scene, so the
        // menu starts with both in place.
        engine::World::Scope scope(*c->world);
        kx_DataBase::Create(*c->world).isGuest = true;  // a guest, as the sign-in leaves one
        connections::ConnectionProvider::Of(*c->world).setRoutes(routes);
        c->world->scenes().loadSceneNow(game::kMainMenuScene);
        t.clients.push_back(std::move(c));
    }
}

int runLobby(const LobbyOptions& o) {
    if (o.clients < 2 || o.clients > kMaxClients)
        return sim::usageError("lobby", "--clients takes 2 to " + std::to_string(kMaxClients));
    Table t;
    int rc = 0;
    if (o.server.empty()) {
        connections::LocalServicesOptions so;
        so.seed = o.seed;
        so.conditions = net::LinkConditions{5, 0, 0};
        connections::LocalServices services(so);
        // Advances the services' own clock without sleeping, so an in-process run goes as fast as
        // the machine allows.
        t.pass = [&](int ms) { services.advance(static_cast<std::uint64_t>(ms)); };
        addClients(t, o, connections::ServiceRoutes::Local(services));
        std::printf("room service: in-process, %d clients, seed %llu\n", o.clients,
                    static_cast<unsigned long long>(o.seed));
        rc = play(t, o);
        // The services were declared after the table and are destroyed before it. The worlds were
        // given routes to them, so they have to go first.
        t.clients.clear();
        return rc;
    }
    // A real server needs real time, so each step sleeps 3 ms while the worlds still advance 20
    // ms. The 30 s timeout of until() is then at least about 4.5 s on the clock.
    t.frameMs = 3;
    t.pass = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    addClients(t, o, connections::ServiceRoutes::Remote(o.server));
    std::printf("room service: korvo-roomd at %s, %d clients, seed %llu\n", o.server.c_str(),
                o.clients, static_cast<unsigned long long>(o.seed));
    rc = play(t, o);
    // Runs after a failed play as well, since rc is returned at the end. The steps that follow,
    // about ten, give the disconnects time to go out before the worlds are destroyed.
    for (auto& c : t.clients)
        if (net::Client* n = c->net()) n->disconnect();
    t.until([] { return false; }, 0.2f);
    return rc;
}

sim::VerbRun setupLobby(CLI::App& app) {
    // Shared, because the parser fills the options and the returned function reads them after this
    // function has ended. The check on --clients tests the lower side alone; runLobby enforces the
    // range from 2 to 16.
    auto o = std::make_shared<LobbyOptions>();
    app.add_option("--clients", o->clients, "How many clients meet (2 to 16)")
        ->check(sim::kPositive)
        ->capture_default_str();
    app.add_option("--seed", o->seed, "Seed of the clients' worlds")
        ->check(sim::kWhole)
        ->capture_default_str();
    app.add_option("--server", o->server,
                   "A running korvo-roomd's HOST:PORT (default: the in-process service)");
    return [o] { return runLobby(*o); };
}

}  // namespace

KORVO_SIM_VERB({"lobby",
                "clients meet in the main menu: a private room, a wrong password, the waiting "
                "room, the start [--clients N] [--seed S] [--server HOST:PORT]",
                setupLobby, 25});
