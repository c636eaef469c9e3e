// korvo-sim room: three simulated players (one World each) meet in one room of the room
// service, set properties, exchange events, and the master leaves so the next one takes
// over; coming back, it gets the room's cached event with its original stamp. Each World
// reaches the service through its connection provider: in-process by default,
// `--server HOST:PORT` for a running korvo-roomd.
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "apps/sim/sim_table.h"
#include "apps/sim/verbs.h"
#include "platform/net/client.h"

namespace {

using namespace net;

// Prints what one simulated player sees, one readable line per callback.
struct Narrator : ClientListener {
    std::string who;
    // Not owned. RoomDemo::add sets it before registering the listener, and the callbacks use it
    // without a null check, so that order must hold.
    Client* client = nullptr;

    // Falls back to the number when there is no current room or the actor is not in it, so a
    // sender who has left prints as, say, #3.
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
    // The table is wrapped in a NetValue only to borrow its toString; just the changed keys are
    // printed, not the whole set.
    void onRoomPropertiesUpdate(const NetTable& changed, const MessageInfo& i) override {
        say("room properties from " + name(i.sender) + ": " + NetValue(changed).toString());
    }
    void onPlayerPropertiesUpdate(const Player& p, const NetTable& changed,
                                  const MessageInfo&) override {
        // A player's own change is skipped, so when Cid sets his properties the lines come from
        // Ann and Bob.
        if (p.actorNumber != client->localActor())
            say(p.nickName + "'s properties: " + NetValue(changed).toString());
    }
    void onEvent(const EventData& e) override {
        // The sender's name is looked up at delivery, not at sending. A replayed event also prints
        // the server time it carries, which shows that it kept its first stamp.
        say("event " + std::to_string(e.code) + " from " + name(e.info.sender) +
            (e.info.senderWasMaster ? " (master)" : "") +
            (e.info.replayed ? " (replayed from the room's cache, sent at server time " +
                                   std::to_string(e.info.serverTime) + ")"
                             : "") +
            ": " + e.payload.toString());
    }
};

// The players of the demo, one World each, and the table that steps them.
struct RoomDemo {
    // Members are destroyed in reverse order, so this must stay declared before table: the clients
    // hold plain pointers to these listeners.
    std::vector<std::unique_ptr<Narrator>> narrators;  // outlive the Worlds' clients
    sim::SimTable table;
    explicit RoomDemo(sim::SimTable t) : table(std::move(t)) {}

    // The index follows the order of the add calls, and the provider must already have its room
    // client, which add asks for.
    Client& player(std::size_t i) { return *table.provider(i).roomClient(); }
    // Builds one player: a World on the table, a client with the nick as both nickname and user
    // id, and a Narrator listening to it. The Narrator is complete before it is registered, so the
    // first callback finds its name and client.
    void add(const std::string& nick) {
        engine::World& world = table.add(nick);
        ClientSettings s;
        s.nickname = s.userId = nick;
        Client& client = connections::ConnectionProvider::Of(world).room(s);
        // Each Narrator sits in its own allocation, so its address stays valid when the vector
        // grows; addListener is given that address.
        auto& n = *narrators.emplace_back(std::make_unique<Narrator>());
        n.who = nick;
        n.client = &client;
        client.addListener(&n);
    }
};

// Plays the scenes one after another and stops at the first step that fails. Requests only start
// work; until steps the table until the condition holds and returns false if it never does, while
// settle just lets time pass for callbacks to print.
int runDemo(RoomDemo& d, const std::string& roomName) {
    // This order fixes the indices used just below: Ann is 0, Bob 1 and Cid 2.
    for (const char* nick : {"Ann", "Bob", "Cid"}) d.add(nick);
    auto& h = d.table;
    auto& ann = d.player(0);
    auto& bob = d.player(1);
    auto& cid = d.player(2);
    auto fail = [](const char* what) { return sim::runFailed("room", what); };
    for (Client* c : {&ann, &bob, &cid})
        if (!c->connect()) return fail("could not start a connection");
    // All three must be in the connected state at the same check, since creating and joining rooms
    // comes next.
    if (!h.until([&] {
            for (Client* c : {&ann, &bob, &cid})
                if (c->state() != ClientState::ConnectedToMaster) return false;
            return true;
        }))
        return fail("not every client connected");

    RoomOptions options;
    options.maxPlayers = 8;
    options.customRoomProperties = {{"rGm", "TDM"}, {"rLn", "Warehouse"}, {"rTs1", 0}, {"rTs2", 0}};
    // Only these two of the four room properties are named for the lobby; the two scores are left
    // out.
    options.customRoomPropertiesForLobby = {"rGm", "rLn"};
    // A true result means only that the request went out, so the wait that follows is what
    // confirms Ann is in the room before the others try to join it.
    if (!ann.createRoom(roomName, options)) return fail("create");
    if (!h.until([&] { return ann.inRoom(); })) return fail("Ann is not in the room");
    // Joining one at a time, each waiting to be inside, puts Bob in ahead of Cid. The hand-over
    // further down waits for Bob in particular, so this order matters.
    for (Client* c : {&bob, &cid}) {
        c->joinRoom(roomName);
        if (!h.until([&] { return c->inRoom(); })) return fail("a client could not join");
    }
    // Lets the remaining join callbacks print before the next heading, so that each line appears
    // under the scene it belongs to.
    h.settle(50);

    std::printf("-- everyone sets their player properties\n");
    ann.setPlayerProperties({{"Team", "Team1"}, {"Kills", 0}});
    bob.setPlayerProperties({{"Team", "Team2"}, {"Kills", 0}});
    cid.setPlayerProperties({{"Team", "Team1"}, {"Kills", 0}});
    h.settle(50);

    std::printf(
        "-- the master writes the team score; Bob raises a kill feed event to all, kept in the "
        "room's cache\n");
    ann.setRoomProperties({{"rTs1", 1}});
    h.settle(30);
    RaiseEventOptions all;
    all.receivers = ReceiverGroup::All;
    // Keeping the event in the room is what lets Ann receive it on her return; without this the
    // last scene would have nothing to replay.
    all.caching = EventCaching::AddToRoomCache;
    bob.raiseEvent(106, NetTable{{"killer", "Bob"}, {"victim", "Cid"}, {"weapon", 3}}, all);
    h.settle(50);

    std::printf("-- the master leaves\n");
    ann.leaveRoom();
    // The hand-over is judged from Bob's own client, which is the one that writes as master next.
    if (!h.until([&] { return bob.isMasterClient(); })) return fail("no new master");
    h.settle(50);
    std::printf("-- the new master carries on\n");
    bob.setRoomProperties({{"rTs2", 1}});
    h.settle(50);
    std::printf("-- Ann comes back and gets the cached event with its original stamp\n");
    // Ann uses the same client and World as before, so her Narrator is still attached and prints
    // the replayed event.
    ann.joinRoom(roomName);
    if (!h.until([&] { return ann.inRoom(); })) return fail("Ann could not come back");
    h.settle(50);
    std::printf("room demo done: %s is master of '%s' with %zu players\n",
                bob.localPlayer()->nickName.c_str(), bob.room()->name.c_str(),
                bob.room()->playerCount());
    // Disconnecting is followed by a short settle so that the closing callbacks can print while
    // the Worlds still exist.
    for (Client* c : {&ann, &bob, &cid}) c->disconnect();
    h.settle(20);
    return 0;
}

// An empty server runs the demo against a service created here, under the fixed name demo, which
// cannot clash because the service is new each time. Otherwise it joins a running server, if the
// build has the transport.
int runRoom(const std::string& server) {
    if (server.empty()) {
        connections::LocalServicesOptions o;
        o.conditions = LinkConditions{5, 2, 0};
        // Declared before the demo, so it is destroyed after the demo's table and clients.
        connections::LocalServices services(o);
        std::printf("room service: in-process loopback\n");
        RoomDemo d(sim::SimTable(services, 5));
        return runDemo(d, "demo");
    }
#if defined(HAVE_KORVO_NET_ENET)
    std::printf("room service: korvo-roomd at %s\n", server.c_str());
    RoomDemo d(sim::SimTable(server, 5));
    // A running server may still hold rooms from other runs, so the name gets a suffix from the
    // clock, between 0 and 99999: a count ending in 67890 gives demo-67890.
    return runDemo(
        d, "demo-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() %
                                    100000));
#else
    return sim::usageError("room", "this build has no UDP transport for --server");
#endif
}

// The parser fills the string after this returns, so the string is shared with the returned
// callback, which reads it only when the verb runs.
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
