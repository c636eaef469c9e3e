// The waiting room's chat on the in-process room service: team colours (a player without a
// team takes the second colour), no colours in a mode without teams, and payloads that
// cannot be read.
#include <gtest/gtest.h>

#include "core/kx_extensions_net.h"
#include "core/kx_game_data.h"
#include "core/properties_keys.h"
#include "game/social_menu_reader.h"
#include "platform/engine/color_utility.h"
#include "social/kx_waiting_room_chat.h"
#include "tests/social/social_fixture.h"

namespace socialtest {
namespace {

namespace sm = game::social_menu;

// Two players share one waiting room over the loopback service, and each chat line is checked on
// the other player's screen as raw rich text, so colour tags and noparse wrapping are part of the
// expected string. The steps build on one another: the room and both teams must be in place before
// Ben gives up his team, and the change to a mode without teams comes last because it removes the
// colours the first check needs. Between steps the test waits for a condition or settles, since
// changes reach the other player with a delay.
TEST(WaitingRoomChat, NamesTakeTheirTeamsColourOnlyInTeamModes) {
    Accounts setup;
    Group g(lobbytest::MakeLoopbackService());
    Player& ann = g.add("Ann");
    Player& ben = g.add("Ben");
    ASSERT_TRUE(g.signIn(ann, "Ann"));
    ASSERT_TRUE(g.signIn(ben, "Ben"));
    Player::RoomChoice r;
    r.name = "Wait";
    r.ping = 2;
    ann.create(r);
    ASSERT_TRUE(g.until([&] { return ann.inWaitingRoom(); }));
    ASSERT_TRUE(g.until([&] { return ben.lists("Wait"); }));
    ben.joinListed("Wait");
    ASSERT_TRUE(g.until([&] { return ben.inWaitingRoom(); }));
    ASSERT_TRUE(g.until([&] { return ann.waitingRows() == "Team1: Ann* | Team2: Ben"; }));
    std::string team2;
    ann.run([&] {
        team2 = engine::ColorUtility::ToHtmlStringRGBA(kx_GameData::Instance()->Team2Color);
    });

    auto say = [&](Player& p, const std::string& text) {
        p.type(sm::WaitingChatInput, text);
        p.press(sm::WaitingChatSend);
    };
    // Ben without a team: the second team's colour.
    ben.run([&] { kx_ExtensionsNet::SetPlayerTeam(ben.client().localPlayer(), Team::None); });
    // The pause lets the team change travel first, so the message is not handled while Ben still
    // counts as a member of the second team.
    g.settle(0.3f);
    say(ben, "no team yet");
    const std::string noTeam =
        "<color=#" + team2 + "><noparse>Ben</noparse></color>: <noparse>no team yet</noparse>";
    ASSERT_TRUE(g.until([&] {
        auto lines = sm::WaitingChatRawLines(ann.world());
        return !lines.empty() && lines.back() == noTeam;
    })) << testing::PrintToString(sm::WaitingChatRawLines(ann.world()));

    // Unreadable payloads are dropped and counted.
    net::RaiseEventOptions all;
    // With All as receivers the events reach Ann, whose chat is the one inspected below.
    all.receivers = net::ReceiverGroup::All;
    // A proper table with a text, but nothing that says who wrote it.
    ben.client().raiseEvent(PropertiesKeys::ChatEvent, net::NetTable{{"chat", std::string("x")}},
                            all);
    // Here the payload is a bare string, so there is no table to look things up in.
    ben.client().raiseEvent(PropertiesKeys::ChatEvent, net::NetValue(std::string("not a table")),
                            all);
    // The writer is valid this time, but the text is a number: the type of the value matters, not
    // just its presence.
    ben.client().raiseEvent(
        PropertiesKeys::ChatEvent,
        net::NetTable{{"chat", 3}, {"player", net::PlayerRef{ben.client().localActor()}}}, all);
    g.settle(0.3f);
    ann.run([&] {
        auto* chat = ann.find(sm::WaitingChatText)->GetComponentInParent<kx_WaitingRoomChat>();
        // One for each of the three events above; Ben's ordinary message did not add to the count.
        EXPECT_EQ(chat->UnreadableDropped, 3u);
    });

    // Free for all: no colours.
    ASSERT_TRUE(
        ann.client().setRoomProperties({{std::string(PropertiesKeys::GameModeKey), "FFA"}}));
    g.settle(0.5f);
    say(ann, "everyone for himself");
    ASSERT_TRUE(g.until([&] {
        auto lines = sm::WaitingChatRawLines(ben.world());
        return !lines.empty() &&
               lines.back() == "<noparse>Ann</noparse>: <noparse>everyone for himself</noparse>";
    })) << testing::PrintToString(sm::WaitingChatRawLines(ben.world()));
}

}  // namespace
}  // namespace socialtest
