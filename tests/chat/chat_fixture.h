// A chat server core on the loopback transport with clients whose listener writes every
// callback down as a line of text, so tests compare what a player would see.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/chat/chat_client.h"
#include "platform/chat/chat_server.h"
#include "platform/chat/chat_wire.h"
#include "platform/net/loopback_transport.h"

namespace chat::testing {

class RecordingListener : public ChatListener {
  public:
    void debugReturn(DebugLevel, const std::string& message) override {
        events.push_back("debug " + message);
    }
    void onDisconnected() override { events.push_back("disconnected"); }
    void onConnected() override { events.push_back("connected"); }
    void onChatStateChange(ChatState state) override { states.push_back(toString(state)); }
    void onGetMessages(const std::string& channel, const std::vector<std::string>& senders,
                       const std::vector<ChatValue>& messages) override {
        for (std::size_t i = 0; i < senders.size(); ++i)
            events.push_back("message " + channel + " " + senders[i] + ": " +
                             messages[i].toDisplayString());
    }
    void onPrivateMessage(const std::string& sender, const ChatValue& message,
                          const std::string& channel) override {
        events.push_back("private " + channel + " " + sender + ": " + message.toDisplayString());
    }
    void onSubscribed(const std::vector<std::string>& channels,
                      const std::vector<bool>& results) override {
        std::string line = "subscribed";
        for (std::size_t i = 0; i < channels.size(); ++i)
            line += " " + channels[i] + (results[i] ? "=ok" : "=no");
        events.push_back(line);
    }
    void onUnsubscribed(const std::vector<std::string>& channels) override {
        std::string line = "unsubscribed";
        for (const auto& c : channels) line += " " + c;
        events.push_back(line);
    }
    void onStatusUpdate(const std::string& user, int status, bool gotMessage,
                        const ChatValue& message) override {
        events.push_back("status " + user + " " + std::to_string(status) +
                         (gotMessage ? " " + message.toDisplayString() : std::string()));
    }
    void onUserSubscribed(const std::string& channel, const std::string& user) override {
        events.push_back("joined " + channel + " " + user);
    }
    void onUserUnsubscribed(const std::string& channel, const std::string& user) override {
        events.push_back("left " + channel + " " + user);
    }

    std::vector<std::string> take() { return std::exchange(events, {}); }
    std::vector<std::string> events;
    std::vector<std::string> states;
};

struct TestClient {
    RecordingListener listener;
    net::ClientLink* link = nullptr;
    std::unique_ptr<ChatClient> client;
};

// A connection that speaks the protocol by hand, as a modified client could.
struct RawClient {
    std::unique_ptr<net::ClientLink> link;
    std::vector<net::LinkEvent> received;

    void send(const wire::Frame& f) { link->send(wire::encode(f), net::Delivery::Reliable); }
    void sendBytes(const std::vector<std::uint8_t>& bytes) {
        link->send(bytes, net::Delivery::Reliable);
    }
    // The reasons of every Refused that arrived since the last call.
    std::vector<std::string> refusals() {
        std::vector<std::string> out;
        link->poll(received);
        for (const auto& e : received) {
            wire::Frame f;
            if (e.kind == net::LinkEvent::Kind::Received && wire::decode(e.bytes, f) &&
                f.op == wire::Op::Refused)
                out.push_back(f.reason);
        }
        received.clear();
        return out;
    }
};

class ChatFixture : public ::testing::Test {
  protected:
    explicit ChatFixture(ChatServerOptions options = {}) : server(network, std::move(options)) {
        network.attach(server);
    }

    // Connects and waits for the service's answer; the listener's log starts empty.
    TestClient& connect(const std::string& userId, const std::string& ticket = {}) {
        auto& c = *clients.emplace_back(std::make_unique<TestClient>());
        auto link = network.createLink();
        c.link = link.get();
        c.client = std::make_unique<ChatClient>(c.listener, std::move(link));
        EXPECT_TRUE(c.client->connect("loopback", "korvo", "1.0", {userId, ticket}));
        pump();
        c.listener.take();
        return c;
    }

    // Signs in by hand and, optionally, subscribes to channels.
    RawClient& connectRaw(const std::string& userId,
                          const std::vector<std::string>& channels = {}) {
        auto& r = *raws.emplace_back(std::make_unique<RawClient>());
        r.link = network.createLink();
        r.link->connect("loopback");
        pump();
        wire::Frame hello;
        hello.op = wire::Op::Hello;
        hello.appId = "korvo";
        hello.appVersion = "1.0";
        hello.user = userId;
        r.send(hello);
        if (!channels.empty()) {
            wire::Frame sub;
            sub.op = wire::Op::Subscribe;
            sub.names = channels;
            r.send(sub);
        }
        pump();
        r.link->poll(r.received);
        r.received.clear();
        return r;
    }

    // Delivers everything due and lets every client read it; a few rounds settle a
    // request, its replies and what they trigger.
    void pump() {
        for (int round = 0; round < 3; ++round) {
            network.pump();
            for (auto& c : clients) c->client->service(network.now());
        }
    }

    // Passes time in one-second steps, servicing clients (they ping) and the server.
    void passSeconds(int seconds) {
        for (int i = 0; i < seconds; ++i) {
            network.advance(1000);
            pump();
        }
    }

    net::LoopbackNetwork network;
    ChatServer server;
    std::vector<std::unique_ptr<TestClient>> clients;
    std::vector<std::unique_ptr<RawClient>> raws;
};

}  // namespace chat::testing
