// The waiting room's chat and the in-match chat of four players (three accounts and a
// guest) in a 2v2 room, on the in-process room service and on korvo-roomd: names coloured by
// team, talk to all and to the team only, forged senders dropped, the line buffer, and the
// master-switch line.
#include <gtest/gtest.h>

#include "core/kx_game_data.h"
#include "core/properties_keys.h"
#include "game/social_menu_reader.h"
#include "lobby/kx_waiting_room.h"
#include "platform/engine/color_utility.h"
#include "platform/engine/input.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui/input_field.h"
#include "social/kx_chat_room.h"
#include "social/kx_waiting_room_chat.h"
#include "tests/social/social_fixture.h"

namespace socialtest {
namespace {

namespace sm = game::social_menu;
namespace path = lobbytest::path;
using engine::KeyCode;

constexpr const char* kRoom = "Chats";

// The All group includes the sender, so Dave's own client also receives his forged events and must
// drop them like the others.
net::RaiseEventOptions toAll() {
    net::RaiseEventOptions o;
    o.receivers = net::ReceiverGroup::All;
    return o;
}

class RoomChats : public ::testing::TestWithParam<Transport> {
  protected:
    // The players are added in a fixed order, and the tests address them by index. A fatal failure
    // here makes GoogleTest skip the test body, so the body can count on four players in the room.
    void SetUp() override {
        accounts.add("alice1", "Alice");
        accounts.add("bob1", "Bob");
        accounts.add("carol1", "Carol");
        g = std::make_unique<Group>(accounts.services(GetParam()));
        for (const char* login : {"alice1", "bob1", "carol1"}) {
            Player& q = g->add(login);
            UseBackend(q, accounts);
            ASSERT_TRUE(SignIn(*g, q, login));
            ASSERT_TRUE(ReachLobby(*g, q));
            p.push_back(&q);
        }
        Player& dave = g->add("dave");
        ASSERT_TRUE(g->signIn(dave, "Dave"));  // a guest
        p.push_back(&dave);
        Player::RoomChoice r;
        r.name = kRoom;
        r.ping = 2;
        p[0]->create(r);
        ASSERT_TRUE(g->until([&] { return p[0]->inWaitingRoom(); }));
        // Each player is in the waiting room before the next one joins. That fixes the teams: the
        // first and third players land in Team1, the second and fourth in Team2.
        for (std::size_t i = 1; i < p.size(); ++i) {
            ASSERT_TRUE(g->until([&] { return p[i]->lists(kRoom); }));
            p[i]->joinListed(kRoom);
            ASSERT_TRUE(g->until([&] { return p[i]->inWaitingRoom(); }));
        }
        // Every client must show the same rows, not just the last one to join, because names are
        // later coloured by team on each client.
        ASSERT_TRUE(g->until([&] {
            for (Player* q : p)
                if (q->waitingRows() != "Team1: Alice*, Carol | Team2: Bob, Guest-Dave")
                    return false;
            return true;
        })) << p[3]->waitingRows();
    }

    // As in the lobby chat, the look-up runs inside the player's own world, since Instance can't
    // tell the players apart.
    static kx_ChatRoom& chat(Player& q) {
        kx_ChatRoom* c = nullptr;
        q.run([&] { c = kx_ChatRoom::Instance(); });
        return *c;
    }
    // Opens the in-match input with `key`, types `text` and sends it with Return.
    void matchSay(Player& q, KeyCode key, const std::string& text) {
        // The key is tapped in this player's input alone. Text may be typed only once the box has
        // opened, hence the wait before the next block.
        q.run([&] { engine::Input::of(q.world()).scripted().tap(key); });
        ASSERT_TRUE(g->until([&] { return chat(q).isChating(); }));
        q.run([&] {
            EXPECT_TRUE(kx_GameData::Instance()->isChating) << "the player's input is held";
            chat(q).chatInputField->Type(text);
            engine::Input::of(q.world()).scripted().tap(KeyCode::Return);
        });
        // Waiting for the box to close lets the next call start from a closed box, so its opening
        // key isn't taken as text. The hold on the player's input must end with it.
        ASSERT_TRUE(g->until([&] { return !chat(q).isChating(); }));
        q.run([&] { EXPECT_FALSE(kx_GameData::Instance()->isChating); });
    }
    // Only the newest line is compared, and an empty chat is a miss. Another message arriving
    // after the expected one would hide it, so the tests send one line at a time.
    bool everyoneShows(const std::vector<Player*>& who, const std::string& line) {
        for (Player* q : who) {
            auto lines = sm::MatchChatLines(q->world());
            if (lines.empty() || lines.back() != line) return false;
        }
        return true;
    }

    Accounts accounts;
    std::unique_ptr<Group> g;
    // The group owns the players and this list merely points at them. Whoever removes a player
    // from the group must take the pointer out here too.
    std::vector<Player*> p;  // Alice, Bob, Carol, Dave
};

TEST_P(RoomChats, WaitingRoomNamesByTeamThenTheMatchTalksToAllAndToTeams) {
    Player &alice = *p[0], &bob = *p[1], &carol = *p[2], &dave = *p[3];
    std::string team1, team2;
    // The colours come from the game data and aren't written into the test, so a change of team
    // colour doesn't break it.
    alice.run([&] {
        team1 = engine::ColorUtility::ToHtmlStringRGBA(kx_GameData::Instance()->Team1Color);
        team2 = engine::ColorUtility::ToHtmlStringRGBA(kx_GameData::Instance()->Team2Color);
    });
    // Eight hex digits, two each for red, green, blue and alpha, without the leading "#". The
    // expected lines add that sign themselves.
    ASSERT_EQ(team1.size(), 8u);
    alice.type(sm::WaitingChatInput, "gl hf");
    alice.press(sm::WaitingChatSend);
    dave.type(sm::WaitingChatInput, "<b>hi</b>");
    dave.press(sm::WaitingChatSend);
    // Dave's build names Alice as the sender: every client drops it.
    dave.client().raiseEvent(PropertiesKeys::ChatEvent,
                             net::NetTable{{"chat", std::string("I am Alice")},
                                           {"player", net::PlayerRef{alice.client().localActor()}}},
                             toAll());
    // The raw text is compared as a full list, so an extra line from the forged message would fail
    // it. The <noparse> pair around Dave's words makes his <b> tags show as typed characters.
    const std::vector<std::string> want = {
        "<color=#" + team1 + "><noparse>Alice</noparse></color>: <noparse>gl hf</noparse>",
        "<color=#" + team2 +
            "><noparse>Guest-Dave</noparse></color>: <noparse><b>hi</b></noparse>"};
    for (Player* q : p)
        EXPECT_TRUE(g->until([&] { return sm::WaitingChatRawLines(q->world()) == want; }))
            << q->name() << ": " << testing::PrintToString(sm::WaitingChatRawLines(q->world()));
    for (Player* q : p)
        q->run([&] {
            // The component sits on the text object or above it, so it is reached through the
            // parents. The count of one shows that the forged event arrived and was refused, not
            // merely that it was late.
            auto* c = q->find(sm::WaitingChatText)->GetComponentInParent<kx_WaitingRoomChat>();
            EXPECT_EQ(c->ForgedDropped, 1u) << q->name();
        });

    p[0]->press(path::Waiting + "Start");
    ASSERT_TRUE(g->until(
        [&] {
            for (Player* q : p)
                if (q->world().scenes().activeSceneName() != "Yard") return false;
            return true;
        },
        30.0f));
    // The scene's name isn't enough: chat travels as room events, and those are handled only while
    // the message queue runs.
    ASSERT_TRUE(g->until([&] {
        for (Player* q : p)
            if (!q->client().isMessageQueueRunning()) return false;
        return true;
    }));
    g->settle(0.5f);

    // T opens the box for everyone and Y for the team, which decides the [ALL] or [TEAM] mark in
    // the line.
    matchSay(bob, KeyCode::T, "hello all");
    ASSERT_TRUE(g->until([&] { return everyoneShows(p, "[ALL] [Bob]:hello all"); }));
    for (Player* q : p) {
        auto lines = sm::MatchChatLines(q->world());
        EXPECT_EQ(lines.front(), "[Server]: Press 'T' or 'Y' for open chat box") << q->name();
    }

    // Team talk goes to the team only: the other team's clients get no event at all.
    std::vector<std::uint64_t> before;
    // The counts are stored in the order of p, so index 0 is Alice and index 2 is Carol, the two
    // on the other team.
    for (Player* q : p) before.push_back(chat(*q).ReceivedMessages);
    matchSay(bob, KeyCode::Y, "push B");
    ASSERT_TRUE(g->until([&] { return everyoneShows({&bob, &dave}, "[TEAM] [Bob]:push B"); }));
    // The half second gives a stray event time to arrive. Without it, unchanged counts would prove
    // little.
    g->settle(0.5f);
    EXPECT_EQ(chat(alice).ReceivedMessages, before[0]);
    EXPECT_EQ(chat(carol).ReceivedMessages, before[2]);
    EXPECT_EQ(sm::MatchChatLines(alice.world()).back(), "[ALL] [Bob]:hello all");

    // A forged sender is dropped and counted everywhere.
    dave.client().raiseEvent(PropertiesKeys::ChatEvent,
                             net::NetTable{{"sender", net::PlayerRef{bob.client().localActor()}},
                                           {"target", 0},
                                           {"chat", std::string("I am Bob")}},
                             toAll());
    // The match chat has a counter of its own, separate from the waiting room's, so one is
    // expected here as well. A second drop would leave the wait unfulfilled.
    ASSERT_TRUE(g->until([&] {
        for (Player* q : p)
            if (chat(*q).ForgedDropped != 1) return false;
        return true;
    }));

    // Seven lines are kept: the start hint goes with Alice's seventh.
    for (int i = 1; i <= 5; ++i) matchSay(carol, KeyCode::T, "msg " + std::to_string(i));
    ASSERT_TRUE(g->until([&] { return everyoneShows({&alice, &carol}, "[ALL] [Carol]:msg 5"); }));
    // Alice's seven are the hint, Bob's "hello all" and Carol's five messages. The forged line and
    // the team line aren't among them. Bob and Dave also got the team line, so they would reach
    // the limit one message earlier.
    EXPECT_EQ(sm::MatchChatLines(alice.world()).size(), 7u);
    EXPECT_EQ(sm::MatchChatLines(alice.world()).front(),
              "[Server]: Press 'T' or 'Y' for open chat box");
    matchSay(carol, KeyCode::T, "msg 6");
    ASSERT_TRUE(g->until([&] { return everyoneShows({&alice}, "[ALL] [Carol]:msg 6"); }));
    // The eighth line pushes out the oldest: the size stays at seven and "hello all" moves to the
    // front.
    EXPECT_EQ(sm::MatchChatLines(alice.world()).size(), 7u);
    EXPECT_EQ(sm::MatchChatLines(alice.world()).front(), "[ALL] [Bob]:hello all");

    // The master leaves: the switch line waits for the next message to show.
    g->remove(alice);
    // The pointer goes as soon as the player does, before the next loop over p. The indices shift,
    // so p[0] is Bob from here on; the references bob, carol and dave still hold, as they refer to
    // the players and not to the list.
    p.erase(p.begin());
    ASSERT_TRUE(g->until([&] {
        for (Player* q : p)
            if (q->client().room()->playerCount() != 3) return false;
        return true;
    }));
    g->settle(0.5f);
    EXPECT_EQ(sm::MatchChatLines(bob.world()).back(), "[ALL] [Carol]:msg 6");
    matchSay(dave, KeyCode::T, "gg");
    ASSERT_TRUE(g->until([&] { return everyoneShows(p, "[ALL] [Guest-Dave]:gg"); }));
    auto lines = sm::MatchChatLines(bob.world());
    ASSERT_GE(lines.size(), 2u);
    // The size check above keeps the unsigned subtraction from wrapping. rfind with position 0
    // tests for a prefix, so the new master's name is left open. The switch line must stand just
    // before Dave's "gg".
    EXPECT_EQ(lines[lines.size() - 2].rfind("We have a new MasterClient: ", 0), 0u) << lines[5];
}

INSTANTIATE_TEST_SUITE_P(Services, RoomChats,
                         ::testing::Values(Transport::Loopback, Transport::Roomd),
                         [](const auto& info) { return TransportName(info.param); });

}  // namespace
}  // namespace socialtest
