// The lobby's connections beyond the room list: the room's voice channel follows the room
// (with the voice setting, through the move to the map), and a changed nickname with a
// fresh ticket reaches the services on reconnecting.
#include <gtest/gtest.h>

#include "core/kx_game_data.h"
#include "lobby/kx_lobby.h"
#include "lobby/kx_waiting_room.h"
#include "platform/connections/connection_provider.h"
#include "platform/engine/scene.h"
#include "platform/voice/voice_client.h"
#include "tests/lobby/lobby_fixture.h"

namespace lobbytest {
namespace {

voice::VoiceClient* voiceOf(Player& p) {
    return connections::ConnectionProvider::Of(p.world()).voiceClient();
}

bool inVoice(Player& p, const std::string& room) {
    voice::VoiceClient* v = voiceOf(p);
    return v && v->isJoined() && v->room() == room;
}

TEST(RoomVoice, TheVoiceChannelFollowsTheRoomWhenVoiceChatIsOn) {
    Group g(MakeLoopbackService());
    Player& ann = g.add("Ann");
    Player& ben = g.add("Ben");
    ben.run([] { kx_GameData::Instance()->UseVoiceChat = false; });
    for (Player* p : {&ann, &ben}) ASSERT_TRUE(g.signIn(*p, p->name()));
    Player::RoomChoice r;
    r.name = "Talk";
    ann.create(r);
    ASSERT_TRUE(g.until([&] { return ann.inWaitingRoom() && inVoice(ann, "Talk"); }));
    ASSERT_TRUE(g.until([&] { return ben.lists("Talk"); }));
    ben.joinListed("Talk");
    ASSERT_TRUE(g.until([&] { return ben.inWaitingRoom(); }));
    g.settle(0.5f);
    EXPECT_FALSE(voiceOf(ben) && voiceOf(ben)->isJoined()) << "voice chat off: no channel";

    // The channel stays through the move to the map and goes with the room.
    ann.press(path::Waiting + "Start");
    ASSERT_TRUE(g.until([&] { return ann.world().scenes().activeSceneName() == "Yard"; }));
    EXPECT_TRUE(inVoice(ann, "Talk"));
    ann.client().setMessageQueueRunning(true);  // what the map's match manager does
    ASSERT_TRUE(ann.client().leaveRoom());
    ASSERT_TRUE(g.until([&] { return !voiceOf(ann)->isJoined(); }));
}

TEST(LobbyTickets, ANewNicknameWithAFreshTicketReachesTheServiceOnReconnecting) {
    const Tickets tickets;
    Group g(tickets.service());
    Player& ann = g.add("Ann");
    tickets.signIn(ann, "Ann");
    ASSERT_TRUE(g.until([&] { return ann.inLobby(); }));
    EXPECT_EQ(ann.client().nickname(), "Ann");

    tickets.signIn(ann, "Annie");  // the account scene changed the nickname
    ann.run([&] { ann.lobby().GetPlayerName(); });
    ASSERT_TRUE(g.until([&] { return ann.inLobby() && ann.client().nickname() == "Annie"; }));
    EXPECT_EQ(ann.text(path::PlayerName), "Annie");
}

}  // namespace
}  // namespace lobbytest
