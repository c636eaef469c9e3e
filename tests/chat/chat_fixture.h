// A chat server core on the in-process transport with clients whose listener writes
// every callback down as a line of text, so tests compare what a player would see.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/chat/chat_client.h"
#include "platform/chat/chat_server.h"
#include "tests/chat/memory_transport.h"

namespace chat::testing {

class RecordingListener : public ChatListener {
public:
    void debugReturn(DebugLevel, const std::string& message) override { events.push_back("debug " + message); }
    void onDisconnected() override { events.push_back("disconnected"); }
    void onConnected() override { events.push_back("connected"); }
    void onChatStateChange(ChatState state) override { states.push_back(toString(state)); }
    void onGetMessages(const std::string& channel, const std::vector<std::string>& senders,
                       const std::vector<ChatValue>& messages) override {
        for (std::size_t i = 0; i < senders.size(); ++i)
            events.push_back("message " + channel + " " + senders[i] + ": " + messages[i].toDisplayString());
    }
    void onPrivateMessage(const std::string& sender, const ChatValue& message, const std::string& channel) override {
        events.push_back("private " + channel + " " + sender + ": " + message.toDisplayString());
    }
    void onSubscribed(const std::vector<std::string>& channels, const std::vector<bool>& results) override {
        std::string line = "subscribed";
        for (std::size_t i = 0; i < channels.size(); ++i) line += " " + channels[i] + (results[i] ? "=ok" : "=no");
        events.push_back(line);
    }
    void onUnsubscribed(const std::vector<std::string>& channels) override {
        std::string line = "unsubscribed";
        for (const auto& c : channels) line += " " + c;
        events.push_back(line);
    }
    void onStatusUpdate(const std::string& user, int status, bool gotMessage, const ChatValue& message) override {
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
    korvo::testing::MemoryHub::Link* link = nullptr;
    std::unique_ptr<ChatClient> client;
};

class ChatFixture : public ::testing::Test {
protected:
    explicit ChatFixture(ChatServerOptions options = {}) : server(hub, std::move(options)) { hub.attach(server); }

    // Connects and waits for the service's answer; the listener's log starts empty.
    TestClient& connect(const std::string& userId, const std::string& ticket = {}) {
        auto& c = *clients.emplace_back(std::make_unique<TestClient>());
        auto link = hub.makeLink();
        c.link = link.get();
        c.client = std::make_unique<ChatClient>(c.listener, std::move(link));
        EXPECT_TRUE(c.client->connect("memory", "korvo", "1.0", {userId, ticket}));
        pump();
        c.listener.take();
        return c;
    }

    // Lets every client read what arrived; requests are answered synchronously, so two
    // rounds settle a request and its replies.
    void pump() {
        for (int round = 0; round < 2; ++round) {
            for (auto& c : clients) c->client->service(hub.now);
            hub.finishCloses();
        }
    }

    // Passes time in one-second steps, servicing clients (they ping) and the server.
    void passSeconds(int seconds) {
        for (int i = 0; i < seconds; ++i) {
            hub.advance(1000);
            pump();
        }
    }

    korvo::testing::MemoryHub hub;
    ChatServer server;
    std::vector<std::unique_ptr<TestClient>> clients;
};

}  // namespace chat::testing
