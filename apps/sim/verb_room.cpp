// korvo-sim room: three simulated clients meet in one room of the room service, set
// properties, exchange events, and the master leaves so the next one takes over.
// In-process loopback by default; `--server HOST:PORT` talks to a running korvo-roomd.
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "apps/sim/verbs.h"
#include "platform/net/client.h"
#include "platform/net/loopback_transport.h"
#include "platform/net/server_core.h"
#if defined(HAVE_KORVO_NET_ENET) && __has_include("platform/net/enet/enet_client_link.h")
#include "platform/net/enet/enet_client_link.h"
#define KORVO_SIM_ROOM_ENET 1
#endif

namespace {

using namespace net;

// Prints what one simulated player sees, one readable line per callback.
struct Narrator : ClientListener {
    std::string who;
    Client* client = nullptr;

    std::string name(ActorNumber actor) const {
        if (auto* r = client->room())
            if (auto* p = r->player(actor)) return p->nickName;
        return "#" + std::to_string(actor);
    }
    void say(const std::string& line) const { std::printf("[%s] %s\n", who.c_str(), line.c_str()); }

    void onConnected() override { say("connected to the room service"); }
    void onDisconnected(DisconnectCause c, const std::string& m) override {
        say("disconnected: " + std::string(causeName(c)) + (m.empty() ? "" : " (" + m + ")"));
    }
    void onCreatedRoom() override { say("created room '" + client->room()->name + "'"); }
    void onJoinedRoom() override {
        say("joined room '" + client->room()->name + "' as actor " +
            std::to_string(client->localActor()) +
            (client->isMasterClient() ? ", master client" : ""));
    }
    void onJoinRoomFailed(ErrorCode c, const std::string& m) override {
        say("could not join: " + m + " (" + std::string(errorName(c)) + ")");
    }
    void onCreateRoomFailed(ErrorCode c, const std::string& m) override {
        say("could not create: " + m + " (" + std::string(errorName(c)) + ")");
    }
    void onLeftRoom() override { say("left the room"); }
    void onPlayerEnteredRoom(const Player& p) override { say(p.nickName + " entered the room"); }
    void onPlayerLeftRoom(const Player& p) override { say("player left: " + p.nickName); }
    void onMasterClientSwitched(const Player& p) override {
        say("master switched: " + p.nickName +
            (p.actorNumber == client->localActor() ? " (that is me)" : ""));
    }
    void onRoomPropertiesUpdate(const NetTable& changed, const MessageInfo& i) override {
        say("room properties from " + name(i.sender) + ": " + NetValue(changed).toString());
    }
    void onPlayerPropertiesUpdate(const Player& p, const NetTable& changed,
                                  const MessageInfo&) override {
        if (p.actorNumber != client->localActor())
            say(p.nickName + "'s properties: " + NetValue(changed).toString());
    }
    void onEvent(const EventData& e) override {
        say("event " + std::to_string(e.code) + " from " + name(e.info.sender) +
            (e.info.senderWasMaster ? " (master)" : "") + ": " + e.payload.toString());
    }
};

struct SimPlayer {
    Narrator narrator;
    std::unique_ptr<Client> client;
};

struct Harness {
    std::function<void(int ms)> step;  // lets time pass
    std::vector<std::unique_ptr<SimPlayer>> players;

    void serviceAll() {
        for (auto& p : players) p->client->service();
    }
    bool until(const std::function<bool()>& done, int maxMs = 5000) {
        for (int t = 0; t <= maxMs; t += 5) {
            serviceAll();
            if (done()) return true;
            step(5);
        }
        return done();
    }
    void settle(int ms) {
        for (int t = 0; t < ms; t += 5) {
            serviceAll();
            step(5);
        }
        serviceAll();
    }
};

int runDemo(Harness& h, const std::string& roomName) {
    auto& ann = *h.players[0]->client;
    auto& bob = *h.players[1]->client;
    auto& cid = *h.players[2]->client;
    auto fail = [](const char* what) { return sim::runFailed("room", what); };
    for (auto& p : h.players)
        if (!p->client->connect()) return fail("could not start a connection");
    if (!h.until([&] {
            for (auto& p : h.players)
                if (p->client->state() != ClientState::ConnectedToMaster) return false;
            return true;
        }))
        return fail("not every client connected");

    RoomOptions options;
    options.maxPlayers = 8;
    options.customRoomProperties = {{"rGm", "TDM"}, {"rLn", "Warehouse"}, {"rTs1", 0}, {"rTs2", 0}};
    options.customRoomPropertiesForLobby = {"rGm", "rLn"};
    if (!ann.createRoom(roomName, options)) return fail("create");
    if (!h.until([&] { return ann.inRoom(); })) return fail("Ann is not in the room");
    for (Client* c : {&bob, &cid}) {
        c->joinRoom(roomName);
        if (!h.until([&] { return c->inRoom(); })) return fail("a client could not join");
    }
    h.settle(50);

    std::printf("-- everyone sets their player properties\n");
    ann.setPlayerProperties({{"Team", "Team1"}, {"Kills", 0}});
    bob.setPlayerProperties({{"Team", "Team2"}, {"Kills", 0}});
    cid.setPlayerProperties({{"Team", "Team1"}, {"Kills", 0}});
    h.settle(50);

    std::printf("-- the master writes the team score; Bob raises a kill feed event to all\n");
    ann.setRoomProperties({{"rTs1", 1}});
    h.settle(30);
    RaiseEventOptions all;
    all.receivers = ReceiverGroup::All;
    bob.raiseEvent(106, NetTable{{"killer", "Bob"}, {"victim", "Cid"}, {"weapon", 3}}, all);
    h.settle(50);

    std::printf("-- the master leaves\n");
    ann.leaveRoom();
    if (!h.until([&] { return bob.isMasterClient(); })) return fail("no new master");
    h.settle(50);
    std::printf("-- the new master carries on\n");
    bob.setRoomProperties({{"rTs2", 1}});
    h.settle(50);
    std::printf("room demo done: %s is master of '%s' with %zu players\n",
                bob.localPlayer()->nickName.c_str(), bob.room()->name.c_str(),
                bob.room()->playerCount());
    for (auto& p : h.players) p->client->disconnect();
    h.settle(20);
    return 0;
}

void addPlayers(Harness& h, const std::function<ClientSettings(const std::string&)>& settings,
                const std::function<std::unique_ptr<ClientLink>()>& makeLink) {
    for (const char* nick : {"Ann", "Bob", "Cid"}) {
        auto p = std::make_unique<SimPlayer>();
        p->client = std::make_unique<Client>(settings(nick), makeLink);
        p->narrator.who = nick;
        p->narrator.client = p->client.get();
        p->client->addListener(&p->narrator);
        h.players.push_back(std::move(p));
    }
}

int runRoom(const std::string& server) {
    Harness h;
    if (server.empty()) {
        LoopbackService service;
        service.network().setConditions(LinkConditions{5, 2, 0});
        h.step = [&](int ms) { service.network().advance(static_cast<std::uint64_t>(ms)); };
        addPlayers(
            h,
            [&](const std::string& nick) {
                ClientSettings s;
                s.nickname = s.userId = nick;
                s.serverAddress = "loopback";
                s.clock = [&service] { return service.network().now(); };
                return s;
            },
            [&] { return service.network().createLink(); });
        std::printf("room service: in-process loopback\n");
        int rc = runDemo(h, "demo");
        h.players.clear();
        return rc;
    }
#if defined(KORVO_SIM_ROOM_ENET)
    h.step = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    addPlayers(
        h,
        [&](const std::string& nick) {
            ClientSettings s;
            s.nickname = s.userId = nick;
            s.serverAddress = server;
            return s;
        },
        [] { return std::make_unique<EnetClientLink>(); });
    std::printf("room service: korvo-roomd at %s\n", server.c_str());
    return runDemo(
        h, "demo-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() %
                                    100000));
#else
    return sim::usageError("room", "this build has no UDP transport for --server");
#endif
}

sim::VerbRun setupRoom(CLI::App& app) {
    auto server = std::make_shared<std::string>();
    app.add_option("--server", *server,
                   "A running korvo-roomd's HOST:PORT (default: the in-process service)");
    return [server] { return runRoom(*server); };
}

}  // namespace

KORVO_SIM_VERB(
    {"room", "three clients in one room: properties, events, master hand-over [--server HOST:PORT]",
     setupRoom, 20});
