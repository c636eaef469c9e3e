// Scenario helpers: a client with a recorder of every callback it got, and a room of such
// clients stepped together until a condition holds.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/client.h"
#include "tests/net/scenario_transports.h"

namespace net::test {

// Keeps what each callback delivered so that a scenario can run first and be checked afterwards.
// Room list updates, refusals, friend lists and stream reads add no line to `log`; they show up in
// their own fields alone.
struct Recorder : ClientListener {
    std::vector<std::string> log;  // readable lines in arrival order
    // Holds the whole event, where `log` gets just its code, as in "event 7".
    std::vector<EventData> events;
    struct Call {
        ViewId view;
        std::string method;
        NetArray args;
        MessageInfo info;
    };
    std::vector<Call> rpcs;
    std::vector<NetObject> instantiated;
    std::vector<std::pair<ViewId, NetArray>> streams;
    std::vector<FriendInfo> friends;
    // Replaced whole by each update, as `friends` is, while `events`, `rpcs`, `instantiated` and
    // `streams` keep growing.
    std::vector<RoomInfo> lastList;
    // Shared by the refusals of creating, joining, random joining, property writes and other
    // operations. Nothing here sets it back to Ok, so after a second attempt it may still hold the
    // first one's error.
    ErrorCode lastError = ErrorCode::Ok;
    DisconnectCause cause = DisconnectCause::None;
    std::string causeMessage;
    int joined = 0, left = 0, kicked = 0, refusedWrites = 0;

    void onConnectedToMaster() override { log.push_back("master"); }
    void onDisconnected(DisconnectCause c, const std::string& m) override {
        cause = c;
        causeMessage = m;
        log.push_back("disconnected");
    }
    void onJoinedLobby() override { log.push_back("lobby"); }
    void onRoomListUpdate(const std::vector<RoomInfo>& r) override { lastList = r; }
    void onCreateRoomFailed(ErrorCode c, const std::string&) override { lastError = c; }
    void onJoinRoomFailed(ErrorCode c, const std::string&) override { lastError = c; }
    void onJoinRandomFailed(ErrorCode c, const std::string&) override { lastError = c; }
    void onJoinedRoom() override {
        ++joined;
        log.push_back("joined");
    }
    void onLeftRoom() override {
        ++left;
        log.push_back("left room");
    }
    void onPlayerEnteredRoom(const Player& p) override {
        log.push_back("entered " + std::to_string(p.actorNumber));
    }
    void onPlayerLeftRoom(const Player& p) override {
        log.push_back("player left " + std::to_string(p.actorNumber));
    }
    void onMasterClientSwitched(const Player& p) override {
        log.push_back("master switched " + std::to_string(p.actorNumber));
    }
    void onPropertiesWriteRefused(ActorNumber, ErrorCode c, const std::string&) override {
        ++refusedWrites;
        lastError = c;
    }
    void onOperationRefused(ErrorCode c, const std::string&) override { lastError = c; }
    void onKicked(ActorNumber) override {
        ++kicked;
        log.push_back("kicked");
    }
    void onEvent(const EventData& e) override {
        events.push_back(e);
        log.push_back("event " + std::to_string(e.code));
    }
    void onRpc(ViewId v, const std::string& m, const NetArray& a, const MessageInfo& i) override {
        rpcs.push_back({v, m, a, i});
        log.push_back("rpc " + m);
    }
    void onInstantiate(const NetObject& o) override {
        instantiated.push_back(o);
        log.push_back("instantiate " + o.templateName);
    }
    void onDestroy(ViewId v, const MessageInfo&) override {
        log.push_back("destroy " + std::to_string(v));
    }
    void onStreamRead(ViewId v, const NetArray& values, const MessageInfo&) override {
        streams.emplace_back(v, values);
    }
    void onFriendListUpdate(const std::vector<FriendInfo>& f) override { friends = f; }

    bool saw(const std::string& line) const {
        // Compares whole lines: "entered 1" does not match "entered 12", and "rpc" alone matches
        // no call.
        return std::find(log.begin(), log.end(), line) != log.end();
    }
    // Lines of the log that start with one of the prefixes, in order.
    std::vector<std::string> only(std::initializer_list<std::string> prefixes) const {
        std::vector<std::string> out;
        // `rfind(p, 0)` can match at position 0 and nowhere else, which makes it a prefix test.
        // The prefix "event 1" therefore also picks up "event 12".
        for (const auto& l : log)
            for (const auto& p : prefixes)
                if (l.rfind(p, 0) == 0) {
                    out.push_back(l);
                    // A line that fits two prefixes, such as "player" and "player left", is added
                    // once.
                    break;
                }
        return out;
    }
};

// One client with its recorder. `client` is declared after `rec` and so is destroyed first, which
// keeps the listener it was given alive for its whole life.
struct TestClient {
    // Null until the client asks for a link, then set again each time it asks, so it points to the
    // newest one.
    ClientLink* link = nullptr;  // owned by the client
    Recorder rec;
    std::unique_ptr<Client> client;
    Client& operator*() { return *client; }
    Client* operator->() { return client.get(); }
};

// Owns the environment and its clients. Add the clients first, then bring them online with
// `connect` or `room`; `until` and `settle` are what move time on.
class Scenario {
  public:
    explicit Scenario(const ScenarioTransport& transport, ServerConfig config = {})
        : env_(transport.make(std::move(config))) {}

    ScenarioEnv& env() { return *env_; }

    // `address`: the server this client connects to, when not the environment's.
    TestClient& add(const std::string& nickname, const std::string& appVersion = "1.0",
                    const std::string& region = "eu", const std::string& address = {}) {
        auto tc = std::make_unique<TestClient>();
        ClientSettings s;
        s.nickname = nickname;
        // The nickname doubles as the user id, so two clients added under one nickname also share
        // their id.
        s.userId = nickname;
        s.appVersion = appVersion;
        s.region = region;
        s.serverAddress = address.empty() ? env_->address() : address;
        // The client reads the environment's time, not the machine's.
        s.clock = [e = env_.get()] { return e->nowMs(); };
        // The link factory outlives the local `tc`, so it captures the object's plain address.
        // Moving the unique_ptr into `clients_` leaves that object where it is.
        TestClient* raw = tc.get();
        tc->client = std::make_unique<Client>(s, [this, raw] {
            auto link = env_->makeLink();
            // Taken before the return hands ownership of the link to the client.
            raw->link = link.get();
            return link;
        });
        tc->client->addListener(&tc->rec);
        clients_.push_back(std::move(tc));
        // The reference stays valid when later clients make the vector grow, because the vector
        // holds pointers.
        return *clients_.back();
    }

    void serviceAll() {
        for (auto& c : clients_) c->client->service();
    }

    // Steps the network and services every client until `done` holds; false on timeout.
    bool until(const std::function<bool()>& done, std::uint32_t maxMs = 3000) {
        // Services before testing, so a condition that is already met costs no network time. With
        // 3000 the loop makes 601 rounds of 5 ms.
        for (std::uint32_t t = 0; t <= maxMs; t += 5) {
            serviceAll();
            if (done()) return true;
            env_->step(5);
        }
        // The last step may have delivered something, so the clients get one more turn before the
        // verdict.
        serviceAll();
        return done();
    }

    void settle(std::uint32_t ms = 100) {
        // Rounds up to whole steps of 5: 100 gives 20 steps, 12 gives 3.
        for (std::uint32_t t = 0; t < ms; t += 5) {
            serviceAll();
            env_->step(5);
        }
        serviceAll();
    }

    bool connect(TestClient& c) {
        if (!c->connect()) return false;
        return until([&] { return c->state() == ClientState::ConnectedToMaster; });
    }

    // A room named `name` created by `creator` and joined by `others`, all in it.
    bool room(const std::string& name, TestClient& creator, std::vector<TestClient*> others,
              RoomOptions options = {}) {
        // Connects the creator itself, so callers pass clients that have not been connected yet.
        if (!connect(creator) || !creator->createRoom(name, options)) return false;
        if (!until([&] { return creator->inRoom(); })) return false;
        // Runs after the creator is in, so the name exists to be joined; each client is in before
        // the next one starts.
        for (auto* o : others) {
            if (!connect(*o) || !(*o)->joinRoom(name)) return false;
            if (!until([&] { return (*o)->inRoom(); })) return false;
        }
        // Being in the room is not enough, since news of a later player reaches the earlier ones
        // separately. With two others, all three clients must count 3 players.
        std::size_t n = others.size() + 1;
        return until([&] {
            if (creator->room()->playerCount() != n) return false;
            for (auto* o : others)
                if ((*o)->room()->playerCount() != n) return false;
            return true;
        });
    }

  private:
    // Declared before `clients_` so that it is destroyed after them: their clocks and link
    // factories point into it.
    std::unique_ptr<ScenarioEnv> env_;
    std::vector<std::unique_ptr<TestClient>> clients_;
};

}  // namespace net::test
