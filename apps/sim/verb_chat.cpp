// korvo-sim chat: three players (one World each) on the lobby chat service, reached through
// their Worlds' connection providers (in-process): a lobby channel with history, a late
// subscriber, a private message, status to friends, a refusal.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "apps/sim/sim_table.h"
#include "apps/sim/verbs.h"
#include "platform/chat/chat_client.h"
#include "platform/chat/chat_server.h"
#include "platform/identity/key_pair.h"
#include "platform/identity/room_ticket.h"

namespace {

using namespace chat;

constexpr const char* kAppId = "korvo";
constexpr const char* kLobby = "lobby";
constexpr std::int64_t kDemoUnixTime = 1'800'000'000;  // a fixed clock keeps the run repeatable
// Shared by the server's limits, the opening banner and overTheLimit(), which sends 80 bytes more
// than this, 200 in all. The texts the demo expects to arrive have to stay within it.
constexpr std::size_t kMaxMessageBytes = 120;
constexpr std::size_t kHistory = 20;

// Indexes the table with the status code itself, so the names must follow the codes from 0 and
// there must be one for each code up to kPlaying. The checks compare these words too: "status Ann
// is playing (...)" fails if an entry moves. A negative or larger code gives "unknown" and never
// reaches the table.
const char* statusName(int s) {
    static const char* const kNames[] = {"offline",        "invisible",         "online", "away",
                                         "do not disturb", "looking for group", "playing"};
    return s >= 0 && s <= status::kPlaying ? kNames[s] : "unknown";
}

// Prints what one player's chat panel shows and keeps it, so the demo can check it.
struct ChatPanel : ChatListener {
    std::string who;
    // Filled in by join() as soon as the provider returns the client. onConnected and
    // onDisconnected read through it, so it has to be set before either runs.
    ChatClient* client = nullptr;
    std::vector<std::string> seen;  // channel lines "lobby Ann: hi", private and status lines

    void say(const std::string& line) const { std::printf("[%s] %s\n", who.c_str(), line.c_str()); }

    void debugReturn(DebugLevel, const std::string& message) override { say(message); }
    void onConnected() override {
        say("connected to the chat service as " + client->userId() +
            (client->isGuest() ? " (guest)" : ""));
    }
    void onDisconnected() override {
        say(std::string("disconnected (") + toString(client->disconnectedCause()) + ")");
    }
    void onChatStateChange(ChatState) override {}
    void onGetMessages(const std::string& channel, const std::vector<std::string>& senders,
                       const std::vector<ChatValue>& messages) override {
        // The two lists run in parallel: messages[i] was written by senders[i], so messages must
        // be at least as long as senders.
        for (std::size_t i = 0; i < senders.size(); ++i) {
            const std::string line = senders[i] + ": " + messages[i].toDisplayString();
            say("#" + channel + "  " + line);
            // The kept line differs from the printed one: no "#" and a single space. Checks must
            // use this form, such as "lobby Ann: hello lobby".
            seen.push_back(channel + " " + line);
        }
    }
    void onPrivateMessage(const std::string& sender, const ChatValue& message,
                          const std::string& channel) override {
        const std::string line = sender + ": " + message.toDisplayString();
        say("private (" + channel + ")  " + line);
        // The private channel's name is printed but not kept, so a check needs only the sender and
        // the text, as in "private Bob: want to team up?".
        seen.push_back("private " + line);
    }
    void onSubscribed(const std::vector<std::string>& channels,
                      const std::vector<bool>& results) override {
        for (std::size_t i = 0; i < channels.size(); ++i)
            say((results[i] ? "subscribed to #" : "could not subscribe to #") + channels[i]);
    }
    void onUnsubscribed(const std::vector<std::string>& channels) override {
        for (const auto& c : channels) say("left #" + c);
    }
    void onStatusUpdate(const std::string& user, int s, bool gotMessage,
                        const ChatValue& message) override {
        // The brackets appear only when the update carried a message. A status with one reads "Ann
        // is playing (TDM on Warehouse)", one without it just "Ann is offline", and the checks
        // depend on both forms.
        const std::string line = user + " is " + statusName(s) +
                                 (gotMessage ? " (" + message.toDisplayString() + ")" : "");
        say("friend status: " + line);
        seen.push_back("status " + line);
    }
    void onUserSubscribed(const std::string& channel, const std::string& user) override {
        say(user + " joined #" + channel);
    }
    void onUserUnsubscribed(const std::string& channel, const std::string& user) override {
        say(user + " left #" + channel);
    }

    // Compares whole lines, not parts of them. Since seen only grows during the run, a negative
    // answer means the line has not arrived at any point so far.
    bool saw(const std::string& line) const {
        for (const auto& s : seen)
            if (s == line) return true;
        return false;
    }
};

struct ChatPlayer {
    ChatPanel panel;
    ChatClient* client = nullptr;  // made by the player's World's connection provider
};

// Sets the limits the scenarios count on and gives the services only the public half of the key.
// The secret half stays in ChatDemo, where ticketFor() signs with it.
connections::LocalServicesOptions chatServiceOptions(const identity::KeyPair& keys) {
    connections::LocalServicesOptions o;
    o.chat.appId = kAppId;
    o.chat.limits.maxMessageBytes = kMaxMessageBytes;
    o.chat.limits.historyPerChannel = kHistory;
    o.ticketKey = keys.publicKey;
    return o;
}

// The in-process services, the run's ticket key, and one World per player whose connection
// provider hands the player's ticket to the chat service.
struct ChatDemo {
    // Must stay declared above services: members are built in declaration order, and the
    // initializer of services reads the public key from here.
    identity::KeyPair ticketKeys = identity::KeyPair::generate();  // this run's only, in memory
    connections::LocalServices services{chatServiceOptions(ticketKeys)};
    std::vector<std::unique_ptr<ChatPlayer>> players;  // outlive the Worlds' clients
    // Declared last of the objects that depend on each other, so it is destroyed first, while the
    // services it was built on and the panels its clients report to still exist.
    sim::SimTable table{services, 7};
    int failures = 0;

    ChatDemo() {
        // Puts the services on the same clock ticketFor() counts from. With the real time instead,
        // whether a ticket has expired would depend on the day of the run.
        services.setUnixClock([] { return kDemoUnixTime; });
    }
    const ChatServer& server() { return services.chatServer(); }

    // Lets about 20 ms pass, in three frames: the service and every client do their work.
    void step() {
        for (int frame = 0; frame < 3; ++frame) table.step();
    }

    // What the account backend hands a player at sign-in, signed with this run's key.
    std::string ticketFor(int accountId, const std::string& nick) const {
        // The expiry lies one hour past the fixed clock, at 1'800'003'600. That clock never moves,
        // so a ticket cannot run out during the demo however long it takes.
        identity::RoomTicket t{std::to_string(accountId), nick, 0, kDemoUnixTime + 3600};
        return identity::sign(t, ticketKeys.secretKey);
    }

    // Adds a player with a World of its own and connects it to the chat. The returned client
    // belongs to that World's provider, so the reference is good only while the table lives.
    // Players are numbered by the order of these calls, which panel() relies on.
    ChatClient& join(const std::string& nick) {
        // Each player is allocated on its own because the client keeps working with the panel
        // passed to it below. Growing the vector then moves only the pointers, and the panel stays
        // at its address.
        auto& p = *players.emplace_back(std::make_unique<ChatPlayer>());
        p.panel.who = nick;
        engine::World& world = table.add(nick);
        auto& provider = connections::ConnectionProvider::Of(world);
        // The ticket has to be in place before chat() starts the connection that uses it. The
        // account id is the player count after the insertion above, so Ann gets 1, Bob 2 and Cid
        // 3, one more than their panel index.
        provider.setRoomTicket(ticketFor(static_cast<int>(players.size()), nick));
        p.client = &provider.chat(p.panel, kAppId, "1.0", nick);
        p.panel.client = p.client;
        // A failed start is only recorded here. join() still returns the client, and runChat()
        // stops once all three players have been tried.
        if (p.client->disconnectedCause() == DisconnectCause::ConnectFailed)
            expect(false, nick + " could not start a connection");
        step();
        return *p.client;
    }
    // Takes the join order as index, unchecked: 0 is Ann, 1 is Bob and 2 is Cid. The checks below
    // have these numbers written in, so changing the order of the joins breaks them.
    ChatPanel& panel(std::size_t i) { return players[i]->panel; }

    // Reports a failed check and carries on, so a single run can show several failures. The count
    // decides the exit code in runChat(), which is why the result of runFailed is not used here.
    void expect(bool ok, const std::string& what) {
        if (ok) return;
        sim::runFailed("chat", what);
        ++failures;
    }
};

// The later scenarios build on this one: overTheLimit() needs all three players subscribed to the
// lobby. Each message gets a step of its own, so it has time to arrive before the next is sent.
void lobbyWithHistory(ChatDemo& d, ChatClient& ann, ChatClient& bob, ChatClient& cid) {
    std::printf("-- Ann and Bob join the lobby channel and talk\n");
    ann.subscribe({kLobby}, 10);
    bob.subscribe({kLobby}, 10);
    d.step();
    ann.publishMessage(kLobby, ChatValue::text("hello lobby"));
    d.step();
    bob.publishMessage(kLobby, ChatValue::text("hi Ann, ready for a match?"));
    d.step();
    ann.publishMessage(kLobby, ChatValue::text("give me a minute"));
    d.step();
    d.expect(d.panel(1).saw("lobby Ann: hello lobby"), "Bob did not get Ann's message");
    d.expect(d.panel(0).saw("lobby Bob: hi Ann, ready for a match?"),
             "Ann did not get Bob's message");

    std::printf("-- Cid subscribes late and gets the channel's history\n");
    cid.subscribe({kLobby}, 10);
    d.step();
    const ChatChannel* lobby = cid.tryGetChannel(kLobby);
    // The three are Ann's two messages and Bob's one, well within the 20 kept per channel. Adding
    // a message above changes this number. The pointer is tested first because the channel may not
    // be found.
    d.expect(lobby && lobby->messageCount() == 3, "Cid did not get the three earlier messages");
}

void privateMessage(ChatDemo& d, ChatClient& bob, ChatClient& cid) {
    std::printf("-- Bob writes to Cid privately\n");
    bob.sendPrivateMessage("Cid", ChatValue::text("want to team up?"));
    d.step();
    cid.sendPrivateMessage("Bob", ChatValue::text("sure, invite me"));
    d.step();
    d.expect(d.panel(2).saw("private Bob: want to team up?"), "Cid did not get Bob's message");
    d.expect(d.panel(1).saw("private Cid: sure, invite me"), "Bob did not get Cid's answer");
    // This means something only because the same text was found on Cid's panel two checks earlier:
    // the message did go out, and Ann still has no trace of it.
    d.expect(!d.panel(0).saw("private Bob: want to team up?"), "Ann read a private message");
}

void statusToFriends(ChatDemo& d, ChatClient& ann, ChatClient& bob) {
    std::printf("-- Bob has Ann as a friend; Ann starts playing\n");
    // The friend list gets a step to reach the service before Ann changes her status, so that Bob
    // already counts as a friend when the change is sent out.
    bob.addFriends({"Ann"});
    d.step();
    ann.setOnlineStatus(status::kPlaying, ChatValue::text("TDM on Warehouse"));
    d.step();
    d.expect(d.panel(1).saw("status Ann is playing (TDM on Warehouse)"),
             "Bob was not told Ann's status");
    const bool cidTold = d.panel(2).saw("status Ann is playing (TDM on Warehouse)");
    d.expect(!cidTold, "Cid, not a friend, was told Ann's status");
    if (!cidTold) std::printf("[Cid] (no status update: Ann is not on Cid's friend list)\n");
}

void overTheLimit(ChatDemo& d, ChatClient& cid) {
    std::printf("-- Cid pastes a message over the %zu-byte limit\n", kMaxMessageBytes);
    // Counts lines of every kind on Ann's and Bob's panels, so anything that reaches either of
    // them during the next step shows up as a difference, whatever its text. Cid's own panel is
    // left out.
    const std::size_t before = d.panel(0).seen.size() + d.panel(1).seen.size();
    cid.publishMessage(kLobby, ChatValue::text(std::string(kMaxMessageBytes + 80, 'A')));
    d.step();
    d.expect(!cid.lastRefusal().empty(), "the long message was not refused");
    d.expect(d.panel(0).seen.size() + d.panel(1).seen.size() == before,
             "the long message was relayed");
    // Going over the limit should cost the sender the message, not the connection. The short
    // message further down, 28 bytes long, then shows that the same client can still publish.
    d.expect(cid.canChat(), "Cid's connection did not stay up");
    std::printf("[Cid] still connected: %s; refusal reason: %s\n", cid.canChat() ? "yes" : "no",
                cid.lastRefusal().c_str());
    cid.publishMessage(kLobby, ChatValue::text("sorry, the short version: gg"));
    d.step();
    d.expect(d.panel(0).saw("lobby Cid: sorry, the short version: gg"),
             "Cid's next message did not arrive");
}

int runChat() {
    ChatDemo d;
    std::printf(
        "chat service: in-process loopback; room tickets checked with this run's key, "
        "messages up to %zu bytes, %zu kept per channel\n",
        kMaxMessageBytes, kHistory);
    ChatClient& ann = d.join("Ann");
    ChatClient& bob = d.join("Bob");
    ChatClient& cid = d.join("Cid");
    // The scenarios make sense only with all three players connected. Stopping here avoids a trail
    // of failures that follow from the first; expect() has already printed the reason.
    for (auto& p : d.players) d.expect(p->client->canChat(), p->panel.who + " is not connected");
    if (d.failures) return 1;

    lobbyWithHistory(d, ann, bob, cid);
    privateMessage(d, bob, cid);
    statusToFriends(d, ann, bob);
    overTheLimit(d, cid);

    std::printf("-- Ann leaves\n");
    // Bob hears of this through the friend entry made in statusToFriends(), so that scenario has
    // to run first. The expected line has no brackets, as the offline status comes without a
    // message.
    ann.disconnect();
    d.step();
    d.expect(d.panel(1).saw("status Ann is offline"), "Bob was not told Ann went offline");
    const auto& st = d.server().stats();
    // The casts match the arguments to %llu whatever integer type the counters have.
    std::printf(
        "chat service: %llu published, %llu private, %llu refused over a limit, "
        "%llu deliveries\n",
        static_cast<unsigned long long>(st.published),
        static_cast<unsigned long long>(st.privateMessages),
        static_cast<unsigned long long>(st.refusedOverLimit),
        static_cast<unsigned long long>(st.deliveries));
    if (d.failures) return sim::runFailed("chat", std::to_string(d.failures) + " check(s) failed");
    std::printf("chat demo done\n");
    return 0;
}

}  // namespace

// This verb takes no options of its own, so its setup ignores the app and simply hands back
// runChat.
KORVO_SIM_VERB({"chat",
                "three players in the lobby chat: history, private message, friend status, limits",
                [](CLI::App&) { return sim::VerbRun(runChat); }, 50});
