// The lobby chat of signed-in players on the in-process chat service and on korvo-roomd's:
// channels with their history, private messages both ways, and the command table.
#include <gtest/gtest.h>

#include <functional>

#include "game/social_menu_reader.h"
#include "platform/chat/chat_client.h"
#include "social/kx_lobby_chat.h"
#include "tests/social/social_fixture.h"

namespace socialtest {
namespace {

namespace sm = game::social_menu;

// Each TEST_P below runs once per transport with fresh accounts and a fresh group, so the channel
// history starts empty for each run.
class LobbyChatScenario : public ::testing::TestWithParam<Transport> {
  protected:
    void SetUp() override {
        accounts.add("alice1", "Alice");
        accounts.add("bob1", "Bob");
        accounts.add("carol1", "Carol");
        g = std::make_unique<Group>(accounts.services(GetParam()));
    }
    // The backend settings go in before the sign-in, because the form is posted to the address
    // they hold. The chat connection is awaited last, so callers can type at once. The checks are
    // EXPECT and not ASSERT because a fatal assertion can't return from a function that gives back
    // a reference.
    Player& signedIn(const std::string& login) {
        Player& p = g->add(login);
        UseBackend(p, accounts);
        EXPECT_TRUE(SignIn(*g, p, login)) << login;
        EXPECT_TRUE(ReachLobby(*g, p)) << login;
        EXPECT_TRUE(g->until([&] { return chat(p).isConnected(); })) << LogOf(p);
        return p;
    }
    // Instance takes no player, so it is called inside that player's run. The look-up is repeated
    // on every call, and nothing is kept between steps.
    static kx_LobbyChat& chat(Player& p) {
        kx_LobbyChat* c = nullptr;
        p.run([&] { c = kx_LobbyChat::Instance(); });
        return *c;
    }
    static std::vector<std::string> shown(Player& p) {
        return sm::ShownLines(p.world(), sm::LobbyChatMessages);
    }
    // The whole line must match, so extra text before or after the expected words counts as a
    // miss.
    static bool shows(Player& p, const std::string& line) {
        auto lines = shown(p);
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    // Typing into the field and pressing the button takes the line through the command table, as a
    // player's own input would go.
    void say(Player& p, const std::string& line) {
        p.type(sm::LobbyChatInput, line);
        p.press(sm::LobbyChatSend);
    }

    // Members are destroyed in reverse order, so the group and its room service go before the
    // accounts. The loopback service reads its clock from the accounts and depends on this order.
    Accounts accounts;
    std::unique_ptr<Group> g;
};

TEST_P(LobbyChatScenario, ChannelsKeepTheirHistoryAndPrivateMessagesGoBothWays) {
    Player& alice = signedIn("alice1");
    Player& bob = signedIn("bob1");
    EXPECT_EQ(alice.text(sm::LobbyChatUserId), "Connected as Alice");
    EXPECT_EQ(alice.text(sm::LobbyChatChannel), "GENERAL");
    // Bob's greeting on Alice's screen shows that the channel works between the two before
    // anything else is typed.
    ASSERT_TRUE(g->until([&] { return shows(alice, "Bob: says 'hi'."); }))
        << testing::PrintToString(shown(alice));
    // The line break is taken out on the way, so the text after it can't pass for a separate line
    // from Bob. The tags arrive as they were typed.
    say(alice, "anyone for a <b>match</b>?\n[ALL] [Bob]:fake");
    ASSERT_TRUE(g->until([&] {
        return shows(bob, "Alice: anyone for a <b>match</b>?[ALL] [Bob]:fake");
    })) << testing::PrintToString(shown(bob));

    // A late subscriber reads the channel's history.
    Player& carol = signedIn("carol1");
    // Carol's own greeting is the marker to wait for. The two older greetings are then checked
    // without waiting, because the history must already be on screen by that time.
    ASSERT_TRUE(g->until([&] { return shows(carol, "Carol: says 'hi'."); }));
    EXPECT_TRUE(shows(carol, "Alice: says 'hi'.")) << testing::PrintToString(shown(carol));
    EXPECT_TRUE(shows(carol, "Bob: says 'hi'."));

    // Private messages, shown where the conversation is the channel on screen.
    say(alice, "\\msg Bob, see you in R1");
    // Each side names the conversation with its own nickname first: "Bob:Alice" for Bob and
    // "Alice:Bob" for Alice. The client is tested for null because the wait asks again and again.
    ASSERT_TRUE(g->until([&] {
        chat::ChatClient* c = chat(bob).client();
        return c && c->privateChannels().count("Bob:Alice") > 0;
    }));
    // Bob's screen is still on the general channel, so the conversation has to be brought up
    // before its text can be read. It also decides where his next plain line goes.
    bob.run([&] { chat(bob).ShowChannel("Bob:Alice"); });
    EXPECT_EQ(shown(bob), std::vector<std::string>{"Alice: see you in R1"});
    say(bob, "on my way");  // to the conversation on screen
    // Two messages are expected because Alice's channel holds her own line as well as Bob's reply.
    ASSERT_TRUE(g->until([&] {
        chat::ChatClient* c = chat(alice).client();
        const chat::ChatChannel* ch = c ? c->tryGetChannel("Alice:Bob") : nullptr;
        return ch && ch->messageCount() == 2;
    }));
    alice.run([&] { chat(alice).ShowChannel("Alice:Bob"); });
    EXPECT_EQ(shown(alice), (std::vector<std::string>{"Alice: see you in R1", "Bob: on my way"}));
    EXPECT_FALSE(shows(carol, "Alice: see you in R1"));
}

// The name generator ends each test name with the transport. GoogleTest accepts only letters,
// digits and underscores there, and the names must differ.
INSTANTIATE_TEST_SUITE_P(Services, LobbyChatScenario,
                         ::testing::Values(Transport::Loopback, Transport::Roomd),
                         [](const auto& info) { return TransportName(info.param); });

// Every command of the chat, typed one after the other by Alice while Bob watches.
TEST(LobbyChatCommands, EachCommandDoesWhatItsRowSays) {
    // The accounts are declared before the group for the same reason as in the fixture: the
    // service must be gone before they are.
    Accounts accounts;
    accounts.add("alice1", "Alice");
    accounts.add("bob1", "Bob");
    Group g(accounts.services(Transport::Loopback));
    auto signedIn = [&](const char* login) -> Player& {
        Player& p = g.add(login);
        UseBackend(p, accounts);
        EXPECT_TRUE(SignIn(g, p, login));
        EXPECT_TRUE(ReachLobby(g, p));
        return p;
    };
    Player& alice = signedIn("alice1");
    Player& bob = signedIn("bob1");
    auto chatOf = [](Player& p) {
        kx_LobbyChat* c = nullptr;
        p.run([&] { c = kx_LobbyChat::Instance(); });
        return c;
    };
    // Both connections are needed first, since the lines below use client() without a null check.
    ASSERT_TRUE(
        g.until([&] { return chatOf(alice)->isConnected() && chatOf(bob)->isConnected(); }));
    // Bob adds Alice as a chat friend because the "\\state 3" step looks for her status in his
    // log. The pause lets the request arrive before she types.
    bob.run([&] { chatOf(bob)->client()->addFriends({"Alice"}); });
    g.settle(0.5f);
    auto channel = [&]() { return alice.text(sm::LobbyChatChannel); };
    // A channel that doesn't exist yet reads as an empty list. The incomplete "\\msg Bob" step
    // relies on this to show that nothing was sent.
    auto bobsPrivate = [&]() -> std::vector<std::string> {
        std::vector<std::string> out;
        if (auto* ch = chatOf(bob)->client()->tryGetChannel("Bob:Alice"))
            for (const auto& m : ch->messages()) out.push_back(m.toDisplayString());
        return out;
    };
    // The log names the command word alone, so "\\state 9 away" is looked up as "\\state". Log
    // lines stay, so each word can prove just one step.
    auto invalid = [&](const char* c) {
        return alice.world().log().contains(std::string("The command '") + c + "' is invalid.");
    };

    struct Step {
        const char* line;
        std::function<bool()> done;
    } steps[] = {
        {"\\help",
         [&] { return alice.text(sm::LobbyChatMessages).find("-- HELP --") != std::string::npos; }},
        {"\\s", [&] { return invalid("\\s"); }},
        {"\\subscribe  ,", [&] { return invalid("\\subscribe"); }},
        {"\\state 9 away", [&] { return invalid("\\state"); }},
        {"\\state 3  busy now",
         [&] { return bob.world().log().contains("status: Alice is 3. Msg:i am state 0, busy"); }},
        {"\\s trade", [&] { return channel() == "TRADE"; }},
        {"\\j general", [&] { return channel() == "GENERAL"; }},
        {"\\join lfg,trade", [&] { return channel() == "LFG"; }},
        {"\\u trade",
         [&] {
             return alice.world().log().contains("Can't unsubscribe from channel 'trade'") &&
                    !chatOf(alice)->client()->tryGetChannel("trade");
         }},
        {"\\msg Bob", [&] { return bobsPrivate().empty(); }},
        {"\\msg   Bob,  several words here",
         [&] { return bobsPrivate() == std::vector<std::string>{"several words here"}; }},
        {"\\j general", [&] { return channel() == "GENERAL"; }},
        {"\\clear", [&] { return alice.text(sm::LobbyChatMessages).empty(); }},
        {"test",
         [&] {
             // The plain word "test" leaves two marks: a log entry for a message of 2048 bytes,
             // and one ordinary line on screen. Both must be there in the same check.
             return alice.world().log().contains("Message with byte[].Length: 2048") &&
                    sm::ShownLines(alice.world(), sm::LobbyChatMessages) ==
                        std::vector<std::string>{"Alice: test"};
         }},
        {"\\bogus stuff", [&] { return invalid("\\bogus"); }},
    };
    // A failed step doesn't stop the loop, so the later rows still report. The input field must be
    // empty after each send, refused commands included.
    for (const Step& s : steps) {
        alice.type(sm::LobbyChatInput, s.line);
        alice.press(sm::LobbyChatSend);
        EXPECT_TRUE(g.until(s.done, 3.0f)) << s.line << "\n" << LogOf(alice);
        EXPECT_EQ(alice.text(sm::LobbyChatInput), "") << s.line;
        // A quarter of a second between lines means at most four sends a second.
        g.settle(0.25f);  // within the service's five messages a second
    }
    EXPECT_FALSE(invalid("\\state 3")) << "a valid state is no invalid command";
}

}  // namespace
}  // namespace socialtest
